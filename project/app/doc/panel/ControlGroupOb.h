// Panel-only modules that keep control objects.
//
// control_ob_base is the document base of a control object: a module with
// no DSP object that lies on the panel at a rectangle of its own and shows
// there in a panel frame (control_frame2). It also names a document object
// it was linked to, which is read and kept but not used.
//
// control_group_ob ("Control Group") keeps a group of control objects: it
// owns them, initialises them with itself and gives them its container.
// Its own panel frame stays empty.
//
// Stream (read only): control_ob_base: the CUG part, the linked object (an
// object reference of class CDocOb, null allowed), the panel rectangle
// (four int32). control_group_ob: the control_ob_base part, then object
// references of class control_ob_base, each a member, until a null one.
//
// GUI thread only.
#pragma once

#include <vector>

#include "project/app/doc/CUG2.h"

// A panel control module with a panel rectangle of its own (CUG2's).
class control_ob_base : public CUG2 {
  DECLARE_SERIAL(control_ob_base)

public:
  explicit control_ob_base(Module_Info* type = nullptr) : CUG2(type) { m_panelRect = {0, 0, 20, 20}; }

  void Serialize(CArchive& ar) override;
  // On the panel, a panel frame for the module.
  CVisualOb* CreateVisualObject(int32_t kind) override;

  CDocOb* GetLinkedObject() const { return m_linked; }

private:
  CDocOb* m_linked = nullptr;  // not owned
};

class control_group_ob : public control_ob_base {
  DECLARE_SERIAL(control_group_ob)

public:
  explicit control_group_ob(Module_Info* type = nullptr) : control_ob_base(type) {}
  ~control_group_ob() override;

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  void SetContainer(CDocOb* container) override;
  // The group's frame stays empty.
  void AddPanelContents(CVisualOb*) override {}
  void PopulateVisualObject(CVisualOb* frame) override { AddPanelContents(frame); }

  const std::vector<control_ob_base*>& GetMembers() const { return m_members; }

private:
  std::vector<control_ob_base*> m_members;  // owned
};

namespace tw {
// Registers both classes and the "Control Group" module type's document.
void RegisterControlGroupClasses();
}  // namespace tw
