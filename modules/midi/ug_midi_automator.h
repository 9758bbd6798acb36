// The MIDI automator: MIDI controllers in both directions for a container's
// panel controls and patch parameters.
//
// Incoming (ug_midi_automator, "MIDI Automator"): every control change on
// "MIDI In" (after the "Channel" filter) becomes a 14-bit value and a
// controller id. Controllers 0..31 keep their MSB and pair with their LSB
// controllers 32..63 (an LSB counts as its MSB controller, so 38 acts as
// data entry 6); others give value << 7. Controllers 98/99 select an NRPN,
// 100/101 an RPN (selecting one kind forgets the other); data entry (6)
// then names that parameter. The value, limited to 16256 and scaled to
// 0..1, goes to the container's controls filed under the controller
// (ug_container::DispatchController) and to the patch memory
// (IDspPatchManager::OnMidiController, which also performs MIDI learn)
// with the id 0x2000000|cc, 0x3000000|rpn or 0x4000000|nrpn.
//
// Outgoing (ug_midi_automator_out, "MIDI Automator Output", made by the
// automator's document object): a panel control with a controller
// (SendController, through ug_container::SendToAutomator) or a patch
// parameter with a controller id (OnParameterChange) is sent out on
// "MIDI Out" as a control change, or as an RPN/NRPN selection followed by
// data entry; 14-bit pairs send MSB then LSB at one time stamp, on the
// automator's channel (channel 1 for "All"). Values restored by a patch
// change are sent only when the automator's "Send All On Patch Change" is
// set; then, one engine block after a program change, every control of
// the container is sent.
//
// The hidden plugs carry nothing: the graph build links controls and patch
// parameter modules through them so the sort runs the automator before
// the controls and the output after them.
//
// What the decoder keeps between messages (the MSBs, the selected RPN or
// NRPN) lives in a MidiControllerState that the document twin keeps
// (IDspDocument::KeptState) for each automator made from it, so a rebuilt engine (a host's suspend
// and resume, an edit) goes on with the stream where the last one left it,
// as a MIDI device would.
//
// Real-time: everything but construction and ListPlugs runs on the audio
// thread; nothing allocates.
#pragma once

#include <cstdint>

#include "engine/graph/DocumentLink.h"
#include "engine/midi/MidiEvent.h"
#include "engine/modules/ug_midi_device.h"

// The incoming decoder's running state: the 14-bit values of controllers
// 0..31 (MSB << 7 | LSB) and the selected RPN and NRPN numbers (-1: none).
// Only the automator of the engine that runs touches it (audio thread);
// engines follow one another behind the plug-in's processing gate.
struct MidiControllerState {
  int16_t values[32] = {};
  int16_t rpn = -1;
  int16_t nrpn = -1;
};

class ug_midi_automator : public ug_midi_device {
public:
  ug_midi_automator();
  ug_base* Create() override { return new ug_midi_automator; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void HandleEvent(ug_event* e) override;
  int Open() override;
  void OnMidiData(uint32_t time, int32_t message) override;

  void SendAllCallback();
  // The controller id of a controller once the decoder has taken it (the
  // RPN/NRPN selection decides for data entry).
  int32_t ControllerIdFor(int controller) const;

  int16_t GetChannel() const { return m_midi_in.channel; }
  bool SendsAllOnPatchChange() const { return m_send_all_on_patch_change; }

  midi_output m_midi_out;    // "MIDI Out": stands for the output module's
  midi_output m_hidden_out;  // "Hidden Output"
  MidiControllerState m_own_state;
  MidiControllerState* m_state = &m_own_state;
  bool m_send_all_on_patch_change = false;
};

class ug_midi_automator_out : public ug_base, public tw::IAutomatorOutput {
public:
  ug_midi_automator_out();
  ug_base* Create() override { return new ug_midi_automator_out; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override { return ug_base::Open(); }

  // tw::IAutomatorOutput
  void SendController(uint32_t time, int controller, int nrpn, float value) override;
  void OnParameterChange(float value, int32_t controllerId, bool fromPatchChange) override;
  void SetPartner(ug_base* automator) override { m_automator = dynamic_cast<ug_midi_automator*>(automator); }

  // Sends controller (data2 = bits 7..13 of v) and, when it has one, its
  // low-byte partner (data2 = bits 0..6) at one time stamp.
  void SendPair(uint32_t time, int controller, int v);

  ug_midi_automator* m_automator = nullptr;
  midi_output m_midi_out;  // "MIDI Out"
  uint32_t m_last_send_time = 0;
  bool m_sent_any = false;   // m_last_send_time is valid
  midi_input m_hidden_in;    // "Hidden Input"; its filter is "Channel"
  midi_output m_hidden_out;  // "Hidden Output"
};
