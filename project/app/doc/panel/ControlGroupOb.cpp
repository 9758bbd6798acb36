/*
 * Implements a panel control that records a linked object and a rectangle, and a group that owns a
 * list of such controls. The group handles Init and SetContainer for itself and then passes them
 * to its members, which it deletes in its destructor. Members are added while loading, so either
 * call reaches only those read before it.
 */
#include "project/app/doc/panel/ControlGroupOb.h"

#include "engine/registry/ModuleRegistry.h"
#include "project/LoadScope.h"
#include "project/ui/VisualFactory.h"

IMPLEMENT_SERIAL(control_ob_base, CUG2, 1)
IMPLEMENT_SERIAL(control_group_ob, control_ob_base, 1)

// --- control_ob_base ---------------------------------------------------------------------------

void control_ob_base::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  // A storing archive gets the CUG part alone; the link and the rectangle are only ever read.
  if (!ar.IsLoading()) return;
  m_linked = static_cast<CDocOb*>(tw::ReadLinkedObject(ar, RUNTIME_CLASS(CDocOb)));
  ar >> m_panelRect.left >> m_panelRect.top >> m_panelRect.right >> m_panelRect.bottom;
}

CVisualOb* control_ob_base::CreateVisualObject(int32_t kind) {
  if (kind != tw::VK_PANEL) return CUG::CreateVisualObject(kind);
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  return factory ? factory->CreateControlFrame(this) : nullptr;
}

// --- control_group_ob --------------------------------------------------------------------------

control_group_ob::~control_group_ob() {
  for (control_ob_base* member : m_members) delete member;
}

void control_group_ob::Serialize(CArchive& ar) {
  // The group's own link and rectangle precede the members in the stream, and a null object ends
  // the member list.
  control_ob_base::Serialize(ar);
  if (!ar.IsLoading()) return;
  // Each member is owned as soon as it is read, so a stream that fails
  // later leaves nothing behind.
  while (CObject* member = tw::ReadOwnedObject(ar, RUNTIME_CLASS(control_ob_base)))
    m_members.push_back(static_cast<control_ob_base*>(member));
}

void control_group_ob::Init(bool loaded) {
  CUG::Init(loaded);
  for (control_ob_base* member : m_members) member->Init(loaded);
}

void control_group_ob::SetContainer(CDocOb* container) {
  control_ob_base::SetContainer(container);
  // Members get the same container as the group, not the group itself.
  for (control_ob_base* member : m_members) member->SetContainer(container);
}

namespace tw {
void RegisterControlGroupClasses() {
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(control_ob_base));
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(control_group_ob));
  // Only the group is bound to a module type; control_ob_base is registered by class alone.
  ModuleRegistry::Instance().BindFactories(
      "Control Group", [](Module_Info* t) -> CDocOb* { return new control_group_ob(t); }, nullptr);
}
}  // namespace tw
