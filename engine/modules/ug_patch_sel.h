// ug_patch_sel: the "Patch Select" module. A program change on "MIDI In"
// (or notification 5 from the document twin, which has written the program
// field first) becomes a MIDI program change on "MIDI Out" and a program
// change event on every module of the container's voices, which makes the
// panel controls take that program's values. The program field is shared
// with the twin: the twin writes it before notifying and reads it when the
// module asks for a refresh.
//
// Every program change has its place in the write timeline
// (tw::TakeTicket), and the container's current program is a cell the
// document and the engine both write (IDspDocument::GetProgramCell): the
// document's half holds the program the host or the editor selected, the
// engine's half the one MIDI selected; the newer is in force. Modules
// follow a change only when it is newer than the one they follow, so two
// changes that reach them in either order leave the newer in force.
//
// When "MIDI In" is fed straight by a module that passes the host's MIDI on
// as it comes (a host MIDI tap), the module takes the host's program
// changes before the block is processed (tw::IHostMidiTap) and every
// module takes them at their own samples: a controller later in the same
// engine block acts in the program selected. A program change reaching
// "MIDI In" any other way takes effect at the engine block's end. The
// document's selection is taken as each call starts (and by notification
// 5, whichever comes first), so a host's program change acts from the
// first sample of the next call.
//
// Threads: audio thread, except the program field (atomic, any thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/graph/WriteTimeline.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/modules/ug_midi_device.h"

class ug_patch_sel : public ug_midi_device, public tw::IHostMidiTap {
public:
  ~ug_patch_sel() override;
  ug_base* Create() override { return new ug_patch_sel; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void Close() override;
  void HandleNotification(int code, int value) override;
  bool TakesNotificationAtOnce(int code) const override { return code == 5; }
  void OnMidiData(uint32_t time, int32_t message) override;
  // tw::IHostMidiTap: the host's program changes, before the block; and
  // the document's selection, as each call starts.
  void OnHostMidi(uint32_t time, int32_t message) override;
  void OnCallStart() override;
  // Sends the stored program (nothing while the module is closed).
  void SendProgramChange();

  uint16_t GetProgramField() const { return m_program.load(std::memory_order_acquire); }
  void SetProgramField(uint16_t program) { m_program.store(program, std::memory_order_release); }

  std::atomic<uint16_t> m_program{0};
  midi_output m_midi_out;

private:
  // Every module of the container takes program at time (null: the
  // common change clock) as the change with ticket.
  void Distribute(int program, uint64_t ticket, const uint32_t* time);
  // The program change on "MIDI Out".
  void SendMidiOut(int program);
  void Withdraw();
  // Distributes the document's selection unless it was followed already.
  void FollowDocument(tw::TimedCell& cell);
  TwAudioMaster* m_tap_master = nullptr;    // the master it taps, while open
  tw::TimedCell* m_program_cell = nullptr;  // the document's current program (set at Open)
  bool m_host_fed = false;                  // "MIDI In" is fed straight by the host's MIDI
  uint64_t m_followed = 0;                  // the ticket of the document's selection followed
};
