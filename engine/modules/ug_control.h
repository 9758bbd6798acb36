// ug_control: DSP base of modules whose value is set on the panel. A value
// arrives as a notification from the document twin (code 1 ramped and sent
// to MIDI automation, code 2 stepped), as a MIDI controller event (type 15)
// filed by controller number in the container's lists, as a program change
// (unless "Ignore Program Change"), or from a host parameter through
// OnControllerValue. Subclasses put the value on their outputs.
//
// The control plays one program slot (m_slot) of its twin's store, which
// holds the newest write of every slot (tw::IControlValues). A program
// change moves it to another slot unless the control already follows a
// newer one (tickets: tw::TakeTicket); a value it takes itself (a
// controller, a host value) goes into the slot it plays with the ticket of
// its place in the timeline, and a host value set for another program
// only into that program's slot. A notification from the twin reads the
// slot it plays again.
// Audio thread.
#pragma once

#include <string>

#include "engine/graph/ControlTarget.h"
#include "engine/graph/DocumentLink.h"
#include "engine/graph/ug_base.h"

class ug_control : public ug_base, public ControlTarget {
public:
  ug_control();
  ug_base* Create() override { return new ug_control; }
  void HandleNotification(int code, int value) override;
  void HandleEvent(ug_event* e) override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  // Makes room for this control in its container's controller lists, so
  // that learning a controller while the engine runs never allocates.
  // Files the control under its controller at once too, so that it takes
  // the controller's messages from its first sample on.
  int Open() override;
  // A controller number or NRPN/RPN number given on the GUI side is taken,
  // and the control refiled, at the next block start, before the walk
  // (OnUiMessage), so the control takes that controller's messages from
  // the first sample of the call before which it was given.
  void OnValueGiven(UPlug* plug, const std::string& text) override;
  void OnUiMessage(int32_t id, my_input_stream& strm) override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void OnProgramChange(int channel, int program) override { FollowProgram(program, 0); }
  // Plays `program` from now on unless it follows a newer change already
  // (ticket 0: a change without a place in the timeline, always taken).
  void FollowProgram(int program, uint64_t ticket);

  int16_t GetControllerId() override { return m_controller; }
  int16_t GetNrpn() override { return m_nrpn; }
  // Queues the value as a controller event on this control.
  void QueueControllerValue(uint32_t time, int controller, float value) override;
  // Plays slot `patch` (a negative patch: the slot it plays) as the store
  // holds it.
  virtual void ApplyPatchValue(int /*patch*/, bool /*ramp*/) {}
  // Takes position x as the write with `ticket` (0: a new ticket, the
  // write's place being now) into the slot it plays; false when the value
  // played did not change.
  virtual bool OnControllerValue(float /*x*/, uint64_t /*ticket*/ = 0) { return false; }
  // The ticket of the newest write of a slot of the store (0 without one).
  virtual uint64_t NewestTicket(int /*slot*/) { return 0; }
  // Keeps position x as the write with `ticket` in another program's slot
  // of the store, when nothing newer is there.
  virtual void KeepForSlot(int /*slot*/, float /*x*/, uint64_t /*ticket*/) {}
  // A host value for the panel control this module plays goes in as a
  // controller value, in the program it was set for.
  void SetValueFromHost(float x, uint64_t ticket, int32_t slot) override;
  virtual std::string GetValueText() { return std::string(); }
  // True: the control writes every value it takes into its twin's store
  // itself (IControlValues::TakeDoubleFromDsp), so the twin's refresh need not read it back.
  virtual bool KeepsDocumentValues() { return false; }
  float GetNormalizedValue() override { return 0.0f; }
  // The enum list a list control chooses from; the document twin writes it
  // once, before the graph runs. Other controls ignore it.
  virtual void SetListText(const std::string& /*text*/) {}

  void SendToAutomation();
  void RegisterWithContainer();
  // The message that gives a control a number given on the GUI side: int32
  // which (the plug index kPlugControllerId or kPlugNrpn), int32 value.
  static constexpr int32_t kMsgFileUnder = 0x66696C65;  // "file"
  // The indexes of the "MIDI Controller ID" and "MIDI NRPN" plugs.
  static constexpr int32_t kPlugControllerId = 3;
  static constexpr int32_t kPlugNrpn = 5;
  // The values the document twin stores, or null (no twin, or a twin that
  // is not a panel control).
  tw::IControlValues* ControlValues() const { return m_document ? m_document->GetControlValues() : nullptr; }
  // The container whose controller lists and automation the control uses.
  ug_container* PatchOwner() const;

  // The store slot of the value in use (IControlValues::ResolveSlot of the
  // slot last read): what the control takes goes back there.
  int m_slot = 0;
  // The ticket of the program change it follows.
  uint64_t m_slotTicket = 0;
  int16_t m_controller = -1;
  int16_t m_nrpn = 0;
  bool m_ignore_program_change = false;
};
