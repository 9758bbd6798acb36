// CFeedbackDelay: the document object of "Feedback Delay", one module that
// makes two DSP objects so that a signal loop can be closed without a
// feedback error.
//
// The module type makes the input half (ug_feedback_delay); this class adds
// the output half (ug_feedback_delay_out), which gets its plugs from the
// same document object (so both halves share the message handle). No
// connection joins the halves, so each sorts on its own. The input half's
// "Audio Out" and "Delay Time Out" stand for the output half's plugs of the
// same names: wires drawn from those pins start at the output half. Both
// halves go into the same DSP container with the same patch container; a
// disabled module adds neither.
//
// The output half belongs to the engine; the document only points at it
// between CreateDspObject and the engine's end.
//
// Threads: GUI thread / engine build.
#pragma once

#include "project/CUG.h"

class ug_feedback_delay_out;

class CFeedbackDelay : public CUG {
  DECLARE_SERIAL(CFeedbackDelay)

public:
  explicit CFeedbackDelay(Module_Info* type = nullptr) : CUG(type) {}

  void Serialize(CArchive& ar) override { CUG::Serialize(ar); }
  ug_base* CreateDspObject() override;
  void AddToDspContainer(ug_container* dspContainer, ug_container* patchContainer) override;
  // The engine that owned the output half is going: forget it with the twin.
  void ReleaseDspObject() override {
    m_out = nullptr;
    CUG::ReleaseDspObject();
  }

  // The output half made by the last CreateDspObject, or null.
  ug_feedback_delay_out* GetOutputHalf() const { return m_out; }

private:
  ug_feedback_delay_out* m_out = nullptr;
};

namespace tw {
// Registers CFeedbackDelay with the class library and as the document class
// of "Feedback Delay".
void RegisterFeedbackDelayClass();
}  // namespace tw
