// ug_patch_sel: the "Patch Select" module. A program change on "MIDI In"
// (or notification 5 from the document twin, which has written the program
// field first) becomes a MIDI program change on "MIDI Out" and a program
// change event on every module of the container's voices, which makes the
// panel controls take that program's values. The program field is shared
// with the twin: the twin writes it before notifying and reads it when the
// module asks for a refresh.
//
// Threads: audio thread, except the program field (atomic, any thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/modules/ug_midi_device.h"

class ug_patch_sel : public ug_midi_device {
public:
  ug_base* Create() override { return new ug_patch_sel; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void HandleNotification(int code, int value) override;
  void OnMidiData(uint32_t time, int32_t message) override;
  // Sends the stored program (nothing while the module is closed).
  void SendProgramChange();

  uint16_t GetProgramField() const { return m_program.load(std::memory_order_acquire); }
  void SetProgramField(uint16_t program) { m_program.store(program, std::memory_order_release); }

  std::atomic<uint16_t> m_program{0};
  midi_output m_midi_out;
};
