/*
 * Gives the document side its panel objects: an adapter turns requests made through base pointers
 * into concrete widgets and windows, and PanelServices hands out that adapter together with its
 * sibling services. The adapter keeps no state, so each call works only on the objects passed to
 * it. The services held in Parts live as long as their PanelServices, and pointers to them must
 * not be used after it is gone. Container panels, portals, tab boxes and the skin catalogue are
 * forwarded to their own functions and use nothing from Parts.
 */
#include "panel/PanelFactories.h"

#include "panel/views/CGraphicWnd.h"
#include "panel/widgets/CMyOwnerDrawn.h"
#include "panel/widgets/CMyTextLabel.h"
#include "panel/widgets/MultiLine.h"
#include "panel/views/CPanelBoxWnd.h"
#include "panel/views/CPlugWnd.h"
#include "panel/views/CUGWndTitle.h"
#include "panel/views/PanelContents.h"
#include "panel/views/ControlGroup.h"
#include "panel/widgets/ControlObWidgets.h"
#include "panel/views/Ctl_Wnd.h"
#include "panel/widgets/ParameterControl.h"
#include "panel/controls/PatchSelector.h"
#include "panel/controls/SelfDrawingControls.h"
#include "panel/skins/SkinFontInfo.h"
#include "panel/skins/SkinInfo.h"
#include "panel/skins/SkinRegistry.h"
#include "panel/views/SubPanel.h"
#include "project/app/doc/panel/CPortal.h"
#include "project/app/doc/panel/CTabBox.h"
#include "panel/views/TabBox.h"
#include "project/CUG.h"
#include "project/app/doc/CUG_with_patches.h"
#include "project/ui/VisualFactory.h"
#include "project/generic_parameter.h"

namespace tw::panel {

namespace {

class PanelVisualFactory : public IVisualFactory {
public:
  int32_t GetViewKind(CVisualOb* ob) override { return ob ? ob->GetViewKind() : 0; }
  void AddOwnedChild(CVisualOb* parent, CVisualOb* child, bool inFront) override {
    if (parent) parent->AddOwnedChild(child, inFront);
  }
  void SetFlags(CVisualOb* ob, uint32_t mask, bool on) override {
    if (ob) ob->SetFlags(mask, on);
  }
  void GetClientSize(CVisualOb* ob, int32_t& w, int32_t& h) override {
    const CVisualOb::Rect r = ob ? ob->GetClientRect() : CVisualOb::Rect{};
    w = r.right - r.left;
    h = r.bottom - r.top;
  }
  // Switching off releases the capture only while this object holds it, so a late call cannot end
  // a capture that has since passed to another object.
  void SetCapture(CVisualOb* ob, bool on) override {
    if (ob && on) ob->SetCapture();
    if (ob && !on && ob->GetCapture() == ob) ob->ReleaseCapture();
  }
  bool HasCapture(CVisualOb* ob) override { return ob && ob->GetCapture() == ob; }
  // Fills the record only on success: without an object, a skin or a font for the style it returns
  // false and leaves out untouched. The style pointer is borrowed from the skin, so the record
  // must not be used after that SkinFontInfo is gone.
  bool GetFontRecord(CVisualOb* ob, const CString& style, SkinFontRecord& out) override {
    SkinInfo* skin = ob ? ob->GetSkin() : nullptr;
    SkinFontInfo* font = skin ? skin->GetFontInfo(style) : nullptr;
    if (!font) return false;
    int32_t charWidth = 0;
    out.size = font->size;
    out.colour = font->colour;
    out.background = font->background;
    out.flags = static_cast<int32_t>(font->flags);
    font->GetCharSize(charWidth, out.charHeight);
    out.style = font;
    return true;
  }
  // Returns 0 both for an object that is not a CWndOb and for one whose window does not exist at
  // the moment.
  unsigned long GetNativeWindow(CVisualOb* ob) override {
    auto* windowed = dynamic_cast<CWndOb*>(ob);
    platform::ui::Window* w = windowed ? windowed->GetWnd() : nullptr;
    return w ? w->NativeHandle() : 0;
  }
  CVisualOb* CreateModuleFrame(CUG* module) override { return new Ctl_Wnd(module); }
  CVisualOb* CreateControlFrame(CUG* module) override { return new control_frame2(module); }
  CVisualOb* CreateAutoSizeGroup(CContainer* container) override { return new control_group_auto_size(container); }
  // Needs a module, as it reads the disabled flag and title without a null check. The title copies
  // the present state first and is then registered as a listener.
  CVisualOb* CreateModuleTitle(CUG* module, const CString& fontStyle, int32_t iconId) override {
    auto* title = new CUGWndTitle(module);
    title->SetIconFlag(module->GetDisabledFlag());
    title->SetText(module->GetTitle());
    title->SetFontStyle(fontStyle);
    title->SetIconId(iconId);
    module->AddListener(title);
    return title;
  }
  CVisualOb* CreateTextLabel(const CString& text) override { return new CMyTextLabel(text); }
  // Objects other than CMyTextLabel are left as they are, without an error.
  void SetLabelLook(CVisualOb* ob, bool transparent, bool centred) override {
    if (auto* label = dynamic_cast<CMyTextLabel*>(ob)) {
      label->SetTransparent(transparent);
      label->SetCentred(centred);
    }
  }
  CVisualOb* CreatePlugWindow(CPlug2* plug) override { return new CPlugWnd(plug); }
  CVisualOb* CreateWireWindow(CLine2* wire) override { return new CLineWnd(wire); }
  CVisualOb* CreatePanelBox(CPanelBox2* box) override { return new CPanelBoxWnd(box); }
  CVisualOb* CreateOwnerDrawnHost(hasOwnerDrawn* owner, CVisualOb* parent) override {
    // The qualified name is needed: the member hides the free function, and an unqualified call
    // would call this method again without end.
    return tw::panel::CreateOwnerDrawnHost(owner, parent);
  }
  CVisualOb* CreateGraphicWindow(CGraphicObject* object) override { return new CGraphicWnd(object); }
  void Delete(CVisualOb* ob) override { delete ob; }
};

}  // namespace

struct PanelServices::Parts {
  PanelVisualFactory visuals;
  PatchSelectorHooks selectors = ProgramSelectorHooks();
  std::unique_ptr<IOwnerDrawnServices> ownerDrawn = MakeOwnerDrawnServices();
  ControlObWidgetFactory widgets;
};

PanelServices::PanelServices() : m_parts(std::make_unique<Parts>()) {}
// Defined here because the header only declares Parts, and unique_ptr needs the complete type to
// delete it.
PanelServices::~PanelServices() = default;

IVisualFactory* PanelServices::GetVisualFactory() { return &m_parts->visuals; }

void PanelServices::OpenContainerPanel(CContainer* container, CVisualOb* view) { BuildContainerPanel(container, view); }

const PatchSelectorHooks* PanelServices::GetPatchSelectorHooks() { return &m_parts->selectors; }

CVisualOb* PanelServices::CreatePortalWindow(CPortal* portal) { return CPortalWnd::Create(portal); }

CVisualOb* PanelServices::CreateTabBoxWindow(CTabBox* box) { return CTabBoxWnd::Create(box); }

ISkinCatalogue* PanelServices::GetSkinCatalogue() { return &SkinCatalogue(); }

IOwnerDrawnServices* PanelServices::GetOwnerDrawnServices() { return m_parts->ownerDrawn.get(); }

IControlWidgetFactory* PanelServices::GetControlWidgetFactory() { return &m_parts->widgets; }

}  // namespace tw::panel
