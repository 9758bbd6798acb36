// CMidiAutomator: the document object of "MIDI Automator", one module that
// makes two DSP objects: the automator (made by its module type), which
// turns incoming controllers into values for the container's panel
// controls and patch memory, and the automator output (made through the
// registered type "MIDI Automator Output"), which sends control and patch
// changes out as MIDI. The output gets its plugs from this document object
// and records the automator as its partner; the automator's "MIDI Out"
// stands for the output's "MIDI Out", so wires from the automator's pin
// carry what the output sends.
//
// It keeps the automator's running MIDI state (the controllers' MSBs, the
// selected RPN or NRPN) for every automator it makes (CUG::KeptDspState),
// so the state outlives each engine as it would a MIDI device's stop and
// start.
//
// The automator serves the patch memory of the container it is built into.
// When that DSP container is not its patch container (a kept sub-container
// that owns no patch memory), it shows a warning (string resource 149) and
// takes no part in the engine. Otherwise both DSP objects join the
// container, which records them as its MIDI automation pair: the graph
// build links the container's panel controls and patch-parameter modules to
// them.
//
// Threads: GUI thread / engine build.
#pragma once

#include "modules/midi/ug_midi_automator.h"
#include "project/CUG.h"

class CMidiAutomator : public CUG {
  DECLARE_SERIAL(CMidiAutomator)

public:
  static constexpr uint32_t kWarningStringId = 149;

  explicit CMidiAutomator(Module_Info* type = nullptr) : CUG(type) {}

  void Serialize(CArchive& ar) override { CUG::Serialize(ar); }
  ug_base* CreateDspObject() override;
  void AddToDspContainer(ug_container* dspContainer, ug_container* patchContainer) override;
  // The engine that owned the automator output is going: forget it with the twin.
  void ReleaseDspObject() override {
    m_output = nullptr;
    CUG::ReleaseDspObject();
  }

  // The automator output made by the last CreateDspObject, or null.
  ug_base* GetAutomatorOutput() const { return m_output; }
  // The text of the warning shown when the automator cannot serve its
  // container's patch memory.
  static CString WarningText();

private:
  ug_base* m_output = nullptr;
};

namespace tw {
// Registers CMidiAutomator with the class library and as the document class
// of "MIDI Automator".
void RegisterMidiAutomatorClass();
}  // namespace tw
