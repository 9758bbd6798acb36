/*
 * Implements a box that assigns other document objects to pages and keeps that list through
 * loading, editing and deletion. RebuildTabNames splits the page names into tabs and then pulls
 * the held pages and the current page into range. The box does not own what it holds; it listens
 * to the objects so that OnNotify can drop one that goes away. Serialize only fills the list, and
 * Init must follow to attach the listeners.
 */
#include "project/app/doc/panel/CTabBox.h"

#include <algorithm>

#include "base/it_enum_list.h"
#include "platform/classlib/CArchive.h"
#include "project/LoadScope.h"
#include "project/ui/PanelServices.h"
#include "project/ui/VisualFactory.h"

IMPLEMENT_SERIAL(CTabBox, CUG, 1)

namespace {
tw::Rect ReadRect(CArchive& ar) {
  tw::Rect r;
  ar >> r.left >> r.top >> r.right >> r.bottom;
  return r;
}
}  // namespace

CTabBox::CTabBox(Module_Info* type) : CUG(type) {
  m_pageNames.SetValueQuiet(CString("Page 1,Page 2"));
  // Gives "Page" its choices at once; the tab names themselves are filled later by
  // RebuildTabNames.
  m_page.SetEnumList(m_pageNames.GetValue());
}

CTabBox::~CTabBox() {
  // Held objects can outlive the box, so none may keep it as a listener.
  for (const Held& h : m_held) h.object->RemoveListener(this);
}

void CTabBox::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  tw::ReadLinkedObject(ar, RUNTIME_CLASS(CObject));  // the linked object: not used
  m_panelRect = ReadRect(ar);
  // Replaces the rectangle just read; both must be consumed to reach the object list.
  m_panelRect = ReadRect(ar);
  while (CObject* ob = tw::ReadLinkedObject(ar, RUNTIME_CLASS(CObject))) {
    auto* doc = dynamic_cast<CDocOb*>(ob);
    // No page number follows an object that is not a document, so none is read for it.
    if (!doc) continue;
    int32_t page = 0;
    ar >> page;
    // Tested after the page is read, so a repeated object still leaves the stream in step. The
    // first page read for it is kept.
    const bool known = std::any_of(m_held.begin(), m_held.end(), [doc](const Held& h) { return h.object == doc; });
    if (!known) m_held.push_back({doc, page});
  }
}

void CTabBox::Init(bool loaded) {
  if (loaded)
    for (const Held& h : m_held) h.object->AddListener(this);
  CUG::Init(loaded);
  if (loaded) {
    m_page.SetEnumList(m_pageNames.GetValue());
    RebuildTabNames();  // pages read from the file stay within the pages
  } else {
    CreateFeaturePlugs();
    SetRect(tw::VK_PANEL, tw::Rect{0, 0, 200, 100});
    RebuildTabNames();
  }
}

tw::Rect CTabBox::GetRect(int32_t kind) { return kind == tw::VK_PANEL ? m_panelRect : CUG::GetRect(kind); }

void CTabBox::SetRect(int32_t kind, const tw::Rect& r) {
  if (kind != tw::VK_PANEL) return CUG::SetRect(kind, r);
  if (r == m_panelRect) return;
  m_panelRect = r;
  Notify(NC_RECT, tw::VK_PANEL);
}

bool CTabBox::GetFeatureInfo(int index, feature_info& info) {
  // Cleared first, so an index past the last feature returns false with blank info.
  info = feature_info();
  switch (index) {
    case 0:
      info.name = "Page";
      info.datatype = 0;
      info.value = &m_page;
      return true;
    case 1:
      info.name = "Page Names";
      info.datatype = 1;
      info.value = &m_pageNames;
      return true;
    default: return false;
  }
}

void CTabBox::OnFeatureChanged(generic_feature* value) {
  if (value == &m_page) {
    Notify(kPageChanged, 0);
  } else if (value == &m_pageNames) {
    // Must come before the rebuild, which takes the names from the enum list of m_page and not
    // from m_pageNames.
    m_page.SetEnumList(m_pageNames.GetValue());
    RebuildTabNames();
  }
}

void CTabBox::RebuildTabNames() {
  m_tabNames.clear();
  it_enum_list it(m_page.GetEnumList());
  for (it.First(); !it.IsDone(); it.Next()) m_tabNames.push_back(it.CurrentItem()->text);
  // Keeps at least one tab, so the last page is never negative and the clamps below have a valid
  // range.
  if (m_tabNames.empty()) m_tabNames.emplace_back();
  const int32_t last = LastPage();
  // If three names become two, the last page is 1 and an object held on page 2 moves to page 1.
  for (Held& h : m_held) h.page = std::clamp(h.page, 0, last);
  if (m_page.GetValue() > last || m_page.GetValue() < 0)
    m_page.SetValue(static_cast<short>(std::clamp<int32_t>(m_page.GetValue(), 0, last)));
  if (m_parent) m_parent->Notify(NC_PLUGS_CHANGED, reinterpret_cast<intptr_t>(static_cast<CDocOb*>(this)));
}

void CTabBox::Hold(CDocOb* object, int32_t page) {
  if (!object || object == this) return;
  // Before the first rebuild there are no tabs and LastPage gives -1; the inner max keeps the
  // upper bound at 0. With two tabs, page 5 becomes 1.
  page = std::clamp(page, 0, std::max(0, LastPage()));
  // An object held already moves to the page.
  for (Held& h : m_held)
    if (h.object == object) {
      h.page = page;
      return;
    }
  object->AddListener(this);
  m_held.push_back({object, page});
}

void CTabBox::Release(CDocOb* object) {
  auto it = std::find_if(m_held.begin(), m_held.end(), [object](const Held& h) { return h.object == object; });
  if (it == m_held.end()) return;
  object->RemoveListener(this);
  m_held.erase(it);
}

void CTabBox::OnNotify(Notifier* source, int32_t code, intptr_t /*data*/) {
  if (code != NC_DESTROYED && code != NC_GOING_AWAY) return;
  for (const Held& h : m_held)
    if (static_cast<Notifier*>(h.object) == source) {
      // Release erases from the vector being walked, so the loop must be left at once.
      Release(h.object);
      return;
    }
}

void CTabBox::Delete() {
  const tw::Rect box = m_panelRect;
  // Walks a copy, so a change to m_held during these calls cannot upset the loop.
  for (const Held& h : std::vector<Held>(m_held)) {
    tw::Rect r = h.object->GetRect(tw::VK_PANEL);
    // Turns box-relative coordinates into panel ones: with the box at (50, 40), an object at (10,
    // 10, 60, 30) goes to (60, 50, 110, 70), its size unchanged.
    r = tw::Rect{r.left + box.left, r.top + box.top, r.right + box.left, r.bottom + box.top};
    h.object->RemoveListener(this);
    h.object->SetRect(tw::VK_PANEL, r);
    if (m_parent) m_parent->Notify(NC_CHILD_ADDED, reinterpret_cast<intptr_t>(h.object));
  }
  // Emptied before the base deletes, so the destructor has no listeners left to remove.
  m_held.clear();
  CUG::Delete();
}

void CTabBox::AddPanelContents(CVisualOb* ob) {
  // Runs before the factory check, so names and pages are brought up to date even when no window
  // can be made.
  RebuildTabNames();
  tw::IPanelServices* panel = tw::PanelServicesOf(this);
  tw::IVisualFactory* factory = panel ? panel->GetVisualFactory() : nullptr;
  if (!factory || !ob) return;
  if (CVisualOb* wnd = panel->CreateTabBoxWindow(this)) factory->AddOwnedChild(ob, wnd, false);
}
