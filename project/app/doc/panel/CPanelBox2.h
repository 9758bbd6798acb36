// CPanelBox2: a titled group box drawn on the panel behind controls.
//
// Not a module: it has no pins and no DSP side, only a title ("Group" at
// first), its rectangle on the panel ((0, 0, 200, 150) at first) and one
// parameter, "Title", through which the editor renames it. Made by the
// "Panel Group" type, by class name while a project is read, or by the
// container from an old panel box of a very old project.
//
// Stream (read only; v = file version): v <= 40: no module type is stored
// and the type becomes "Panel Group"; otherwise the CDocOb part. Then the
// title (a text) and the panel rectangle (four int32).
//
// On the panel it shows as a framed box with its title (the panel's
// group-box object, made through the installed visual factory).
//
// Threads: GUI thread only.
#pragma once

#include "project/CDocOb.h"
#include "project/parameter_cug_xtra2.h"

class CPanelBox2 : public CDocOb {
  DECLARE_SERIAL(CPanelBox2)

public:
  explicit CPanelBox2(Module_Info* type = nullptr);
  // Listeners are told NC_GOING_AWAY until none is left.
  ~CPanelBox2() override;

  void Serialize(CArchive& ar) override;

  // The panel (128) rectangle; empty for other kinds.
  tw::Rect GetRect(int32_t kind) override;
  // Kind 128 only: a different rectangle is stored and NC_RECT (with 128)
  // sent.
  void SetRect(int32_t kind, const tw::Rect& r) override;
  CString GetTitle() override { return m_title; }
  // Stores the title and sends NC_TITLE.
  void SetTitle(const CString& title) override;
  // On the panel (128): the group-box drawing; null in other views.
  CVisualOb* CreateVisualObject(int32_t kind) override;
  // One element: the "Title" parameter.
  GenericIterator<generic_parameter>* CreateParameterIterator() override;

  generic_parameter& GetTitleParameter() { return m_titleParameter; }

private:
  CString m_title = "Group";
  tw::Rect m_panelRect{0, 0, 200, 150};
  parameter_cug_xtra2 m_titleParameter;
};
