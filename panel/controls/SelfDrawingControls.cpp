/*
 * Keeps two tables of looks by class, one for painting owner-drawn objects and one for adding
 * widgets to a module's frame, and offers them together with capture, keyboard and menu calls as
 * one service object. The two registration functions fill the tables; the service's Paint and
 * AddFrameWidgets look the object's class up in them. When no look takes the object, nothing is
 * drawn or added and no error is reported.
 */
#include "panel/controls/SelfDrawingControls.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "panel/CVisualOb.h"
#include "panel/skins/FontSelection.h"
#include "panel/skins/SkinFontInfo.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Context.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "project/ui/OwnerDrawnServices.h"

namespace tw::panel {

// Without a style the height is 12.
int CharHeight(const FontSelection& fs) {
  int32_t cw = 0, ch = 12;
  if (const SkinFontInfo* style = fs.GetStyle()) style->GetCharSize(cw, ch);
  return ch;
}

void Square(CDC& dc, int l, int t) {
  // Polyline does not close a figure, so the first corner is repeated as the fifth point.
  const POINT pts[5] = {{l, t}, {l + 6, t}, {l + 6, t + 6}, {l, t + 6}, {l, t}};
  dc.Polyline(pts, 5);
}

// --- the looks the families register -----------------------------------------------------------

namespace {

// The looks of one kind, by class. An object takes the look of its own
// class; failing that, the look of the latest registered class it derives
// from.
template <class Base, class Call>
class LookTable {
public:
  // A class registered again moves to the end: it is the latest.
  void Add(std::type_index type, Call call) {
    std::erase_if(m_entries, [&](const auto& entry) { return entry.first == type; });
    m_entries.emplace_back(type, std::move(call));
  }
  template <class... Args>
  bool Apply(Base* object, Args&&... args) const {
    // typeid on a null object would throw, so null ends here. A call registered for exactly the
    // object's class is final: its answer is returned even when it is false.
    if (!object) return false;
    const std::type_index own(typeid(*object));
    for (const auto& entry : m_entries)
      if (entry.first == own) return entry.second(object, std::forward<Args>(args)...);
    // Each call tells by its result whether it took the object. The same arguments are forwarded
    // to one call after another, which works because both callers pass lvalues, so nothing is
    // moved out of them.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
      if (it->second(object, std::forward<Args>(args)...)) return true;
    return false;
  }

private:
  std::vector<std::pair<std::type_index, Call>> m_entries;
};

LookTable<hasOwnerDrawn, detail::PainterCall>& Painters() {
  // Made on the first call, so a registration during static initialisation finds the table ready
  // whatever the order of the source files.
  static LookTable<hasOwnerDrawn, detail::PainterCall> table;
  return table;
}

LookTable<CUG, detail::WidgetsCall>& FrameWidgets() {
  static LookTable<CUG, detail::WidgetsCall> table;
  return table;
}

}  // namespace

void detail::AddPainter(std::type_index type, PainterCall call) { Painters().Add(type, std::move(call)); }
void detail::AddFrameWidgets(std::type_index type, WidgetsCall call) { FrameWidgets().Add(type, std::move(call)); }

// --- the services ------------------------------------------------------------------------------

namespace {

class PanelOwnerDrawnServices : public IOwnerDrawnServices {
public:
  void GetAreaSize(CVisualOb* area, int& width, int& height) override {
    const CVisualOb::Rect r = area->GetClientRect();
    width = r.Width();
    height = r.Height();
  }
  void SetCapture(CVisualOb* area) override { area->SetCapture(); }
  bool HasCapture(CVisualOb* area) override { return area->GetCapture() == area; }
  void Invalidate(CVisualOb* area) override { area->Invalidate(true); }
  void SetSelected(CVisualOb* area) override { area->SetSelected(true); }
  void SetKeyboardTarget(CVisualOb* area) override {
    if (VisualState* state = area->GetVisualState()) state->keyboardTarget = area;
  }
  bool IsKeyDown(CVisualOb* area, unsigned vk) override {
    // The object's visual state answers first; the host window's context is asked when that has no
    // ui. Without either the key counts as up.
    VisualState* state = area->GetVisualState();
    if (state && state->ui) return state->ui->IsKeyDown(vk);
    platform::ui::Window* host = area->GetHostWnd();
    return host && host->GetContext() && host->GetContext()->IsKeyDown(vk);
  }
  void OpenMenu(CVisualOb* area, const std::vector<OwnerDrawnMenuItem>& items, int x, int y,
                std::function<void(int id)> chosen) override {
    platform::ui::Window* owner = area->GetHostWnd();
    if (!owner || !owner->GetContext() || items.empty()) return;
    platform::ui::Menu menu;
    for (const OwnerDrawnMenuItem& item : items)
      menu.AppendMenu(platform::ui::MF_STRING | (item.checked ? platform::ui::MF_CHECKED : 0u),
                      static_cast<unsigned>(item.id), item.text);
    owner->GetContext()->OpenPopupMenu(*owner, menu, area->LocalToHost({x, y}),
                                       [life = owner->LifeToken(), chosen = std::move(chosen)](unsigned id) {
                                         // A choice that arrives after the owner window is gone is
                                         // dropped through the expired token. An id of 0 is
                                         // dropped too, so an item numbered 0 would not be
                                         // reported.
                                         if (id != 0 && !life.expired()) chosen(static_cast<int>(id));
                                       });
  }
  void Paint(hasOwnerDrawn* owner, CVisualOb* area, CDC& dc) override {
    int w = 1, h = 1;
    GetAreaSize(area, w, h);
    // An area without extent still gives the look a size of 1 by 1.
    w = std::max(w, 1);
    h = std::max(h, 1);
    SkinInfo* skin = SkinOrDefault(area->GetSkin());
    Painters().Apply(owner, skin, dc, w, h);
  }
  void AddFrameWidgets(CUG* module, CVisualOb* frame) override { FrameWidgets().Apply(module, frame); }
};

}  // namespace

std::unique_ptr<IOwnerDrawnServices> MakeOwnerDrawnServices() { return std::make_unique<PanelOwnerDrawnServices>(); }

}  // namespace tw::panel
