/*
 * Implements a panel rectangle that shows a sibling module chosen by its title. Only the title is
 * kept; FindTarget and GetTargetIndex search the parent's children anew on each call, so no stored
 * pointer to the target can go stale. GetChoiceList, GetTargetIndex and SetTargetIndex all work on
 * the list from Choices, so a position means the same in each while the children stay as they are.
 */
#include "project/app/doc/panel/CPortal.h"

#include "base/Notifier.h"
#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "project/FileVersion.h"
#include "project/ui/PanelServices.h"
#include "project/ParamIterators.h"
#include "project/app/doc/CContainer.h"

IMPLEMENT_SERIAL(CPortal, CDocOb, 1)

namespace {
// Files from this version on store the scroll mode.
constexpr int32_t kScrollModeVersion = 68;
// The mode of sub-panels read from older files.
constexpr int32_t kOldFileScrollMode = 3;
}  // namespace

CPortal::CPortal(Module_Info* type)
    : CDocOb(type),
      m_targetParameter(this, "Sub Panel", &CPortal::SetTargetIndex, &CPortal::GetTargetIndex, &CPortal::GetChoiceList),
      m_scrollParameter(this, "Scroll Bars", &CPortal::SetScrollMode, &CPortal::GetScrollMode, "Auto,None,Enable"),
      m_parameters{&m_targetParameter, &m_scrollParameter} {}

CPortal::~CPortal() {
  if (m_parent) DetachAll(NC_GOING_AWAY);
}

void CPortal::Serialize(CArchive& ar) {
  if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly);
  CDocOb::Serialize(ar);
  ar >> m_targetName;
  ar >> m_panelRect.left >> m_panelRect.top >> m_panelRect.right >> m_panelRect.bottom;
  // The scroll mode is the last field. Reading it from an older file would take bytes that belong
  // to whatever follows the portal.
  if (GetArchiveVersion() >= kScrollModeVersion)
    ar >> m_scrollMode;
  else
    m_scrollMode = kOldFileScrollMode;
}

tw::Rect CPortal::GetRect(int32_t kind) { return kind == tw::VK_PANEL ? m_panelRect : tw::Rect{}; }

void CPortal::SetRect(int32_t kind, const tw::Rect& r) {
  if (kind != tw::VK_PANEL || r == m_panelRect) return;
  m_panelRect = r;
  Notify(NC_RECT, tw::VK_PANEL);
}

CVisualOb* CPortal::CreateVisualObject(int32_t kind) {
  if (kind != tw::VK_PANEL) return nullptr;
  tw::IPanelServices* panel = tw::PanelServicesOf(this);
  return panel ? panel->CreatePortalWindow(this) : nullptr;
}

GenericIterator<generic_parameter>* CPortal::CreateParameterIterator() { return new it_parameter_list(m_parameters); }

// A null child is allowed: the cast gives null, the type stays null and the result is false.
bool CPortal::IsCandidate(CDocOb* child) {
  if (dynamic_cast<CContainer*>(child)) return true;
  Module_Info* type = child ? child->GetModuleType() : nullptr;
  return type && type->GetId() == "VST Plugin";
}

std::vector<CString> CPortal::Choices() {
  std::vector<CString> choices{CString("<none>")};
  if (auto* container = dynamic_cast<CContainer*>(m_parent))
    for (CDocOb* child : container->GetChildren())
      if (IsCandidate(child)) choices.push_back(child->GetTitle());
  return choices;
}

CString CPortal::GetChoiceList() {
  CString list;
  for (const CString& choice : Choices()) {
    if (!list.IsEmpty()) list += ",";
    list += choice;
  }
  return list;
}

CUG* CPortal::FindTarget() {
  auto* container = dynamic_cast<CContainer*>(m_parent);
  // An empty name means no target, even if some candidate has an empty title.
  if (m_targetName.IsEmpty() || !container) return nullptr;
  // The first match ends the search, so of two candidates with the same title the earlier child is
  // shown.
  for (CDocOb* child : container->GetChildren())
    if (IsCandidate(child) && child->GetTitle() == m_targetName) return dynamic_cast<CUG*>(child);
  return nullptr;
}

int32_t CPortal::GetTargetIndex() {
  const std::vector<CString> choices = Choices();
  for (size_t i = 1; i < choices.size(); ++i)
    if (choices[i] == m_targetName) return static_cast<int32_t>(i);
  return 0;
}

void CPortal::SetTargetIndex(int32_t index) {
  const std::vector<CString> choices = Choices();
  if (index < 0 || static_cast<size_t>(index) >= choices.size()) return;
  m_targetName = index == 0 ? CString() : choices[static_cast<size_t>(index)];
  Changed();
}

void CPortal::SetScrollMode(int32_t mode) {
  m_scrollMode = mode;
  Changed();
}

void CPortal::Changed() {
  Notify(kSettingsChanged, 0);
  // The pointer is converted to CDocOb* before it becomes an integer, so a receiver must turn the
  // value back into a CDocOb*.
  if (m_parent) m_parent->Notify(NC_PLUGS_CHANGED, reinterpret_cast<intptr_t>(static_cast<CDocOb*>(this)));
}
