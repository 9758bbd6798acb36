// CUG2: a module that is itself a panel control.
//
// Besides everything a module has it keeps its rectangle on the panel.
// Such modules come only from project streams (no built-in type makes
// one). Its panel contents would be the GUI object of its module type;
// no type of this system makes one, and the panel layer that would hold
// it comes later, so nothing is added to any view here.
//
// Stream (read only): the CUG part, then the panel rectangle (four int32).
//
// Threads: GUI thread only.
#pragma once

#include "project/CUG.h"

class CUG2 : public CUG {
  DECLARE_SERIAL(CUG2)

public:
  explicit CUG2(Module_Info* type = nullptr) : CUG(type) {}

  void Serialize(CArchive& ar) override;
  bool IsPanelControl() override { return true; }
  // The panel (128) rectangle; CUG's answer for other kinds.
  tw::Rect GetRect(int32_t kind) override;
  // Kind 128: a different rectangle is stored and NC_RECT (with 128) sent;
  // then, for every kind, CUG::SetRect.
  void SetRect(int32_t kind, const tw::Rect& r) override;

protected:
  tw::Rect m_panelRect{};
};
