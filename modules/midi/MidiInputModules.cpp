/*
 * Moves timed MIDI between the host, the graph and control outputs. Host messages are queued by
 * QueueMessage and leave in SendDue once the running piece reaches their time. The filter judges
 * each message by itself and passes it on with its time unchanged. The controllers turn messages
 * into output targets, which ProcessOutputs renders until the outputs let the module sleep. Open
 * has to run first, since it sizes the queue, registers the tap and selects the kept controller
 * state.
 */
#include "modules/midi/MidiInputModules.h"

#include "engine/graph/DocumentLink.h"

#include "engine/midi/ControllerNames.h"
#include "engine/master/SampleClock.h"

// --- MIDI In --------------------------------------------------------------

ug_midi_in::ug_midi_in() { SET_PROCESS_FUNC(&ug_midi_in::SendDue); }

ug_midi_in::~ug_midi_in() { Withdraw(); }

void ug_midi_in::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&midi_out, DR_OUT, DT_MIDI, "MIDI Data"));
}

int ug_midi_in::Open() {
  m_queue.SetCapacity(m_audio_master ? m_audio_master->HostEventCapacity() : tw::kHostEventFloor);
  // The master is remembered only when it accepted the tap, so Withdraw never removes one that was
  // not added.
  if (m_audio_master && m_audio_master->AddHostMidiTap(this)) m_tap_master = m_audio_master;
  return ug_base::Open();
}

// Both Close and the destructor come here; clearing the pointer makes a second call do nothing.
void ug_midi_in::Withdraw() {
  if (m_tap_master) m_tap_master->RemoveHostMidiTap(this);
  m_tap_master = nullptr;
}

void ug_midi_in::Close() {
  Withdraw();
  ug_base::Close();
}

void ug_midi_in::QueueMessage(const MidiEvent& e) { m_queue.Push(static_cast<uint32_t>(e.timeStamp), e.message); }

// The piece end is exclusive. With m_clock 1000 and count 64, a message stamped 1063 goes out now,
// one stamped 1064 waits, and one stamped 990 is sent at 1000.
void ug_midi_in::SendDue(int /*start*/, int count) {
  const uint32_t pieceStart = m_clock;
  const uint32_t pieceEnd = m_clock + static_cast<uint32_t>(count);
  bool sent = false;
  // The queue is in time order: the first message not yet due is the
  // earliest of those waiting.
  while (!m_queue.Empty()) {
    const auto taken = m_queue.Front();
    if (tw::ClockDiff(taken.time, pieceEnd) >= 0) break;
    // taken is a copy, so it stays valid after its entry has left the queue.
    m_queue.Pop();
    if (taken.message == 0xFE) continue;  // active sensing
    uint32_t time = taken.time;
    if (tw::ClockDiff(time, pieceStart) < 0) time = pieceStart;
    midi_out.Send(time, taken.message);
    sent = true;
  }
  if (sent && midi_out.plug) midi_out.plug->WakeDestinations();
}

// --- MIDI Filter ------------------------------------------------------------

void ug_midi_filter::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&m_midi_in, DR_IN, DT_MIDI, "MIDI In", "", "", 0, "MIDI Input Plug"));
  list.push_back(InterfaceObject::Var(&midi_out, DR_OUT, DT_MIDI, "MIDI Out", "", "", 0, "MIDI Output Plug"));
  list.push_back(
      InterfaceObject::Var(&channel_lo, DR_IN, DT_LIST, "Channel Lo", "1", "range 1,16", 1, "MIDI Channel Low"));
  list.push_back(
      InterfaceObject::Var(&channel_hi, DR_IN, DT_LIST, "Channel Hi", "16", "range 1,16", 1, "MIDI Channel Hi"));
  list.push_back(InterfaceObject::Var(&note_lo, DR_IN, DT_LIST, "Note Lo", "0", "range 0,127", 1, "Note Low"));
  list.push_back(InterfaceObject::Var(&note_hi, DR_IN, DT_LIST, "Note Hi", "127", "range 0,127", 1, "Note Hi"));
  list.push_back(
      InterfaceObject::Var(&velocity_lo, DR_IN, DT_LIST, "Velocity Lo", "0", "range 0,127", 1, "Velocity Low"));
  list.push_back(
      InterfaceObject::Var(&velocity_hi, DR_IN, DT_LIST, "Velocity Hi", "127", "range 0,127", 1, "Velocity Hi"));
}

// All bounds are inclusive. Channel bounds count from 1 but the status nibble from 0: with
// channel_lo 2 and channel_hi 3, statuses 0x91 and 0x92 pass. A low channel above the high one
// blocks every channel message.
void ug_midi_filter::OnMidiData(uint32_t time, int32_t message) {
  const int status = message & 0xFF;
  if (status < 0xF0) {
    const int channel = status & 0x0F;
    if (channel < channel_lo - 1 || channel > channel_hi - 1) return;
    const int kind = status & 0xF0;
    const int note = (message >> 8) & 0xFF;
    const int velocity = (message >> 16) & 0xFF;
    if (kind == 0x90 || kind == 0x80) {
      if (note < note_lo || note > note_hi) return;
      // Velocity is tested for status 0x90 only, so a 0x80 release passes whatever its velocity.
      if (kind == 0x90 && (velocity < velocity_lo || velocity > velocity_hi)) return;
    }
  }
  midi_out.Send(time, message);
  if (midi_out.plug) midi_out.plug->WakeDestinations();
}

// --- Controllers ------------------------------------------------------------

void ug_midi_controllers::ListPlugs(std::vector<InterfaceObject>& list) {
  static const char* const kDefaults[4] = {"1", "2", "3", "4"};
  list.push_back(InterfaceObject::Var(&m_midi_in, DR_IN, DT_MIDI, "MIDI In", "0"));
  list.push_back(
      InterfaceObject::Var(&m_midi_in.channel, DR_IN, DT_LIST, "Channel", "-1", kMidiChannelList, 3, "MIDI Channel"));
  for (int i = 0; i < 4; ++i)
    list.push_back(InterfaceObject::Var(&selectors[i], DR_IN, DT_LIST, "Type", kDefaults[i], ControllerNameListText(),
                                        1, "Choose which MIDI controller you want converted to a Voltage output"));
  list.push_back(InterfaceObject::Audio(&out_ptrs[0], DR_OUT, "Aftertouch", ""));
  list.push_back(InterfaceObject::Audio(&out_ptrs[1], DR_OUT, "Bender", ""));
  for (int i = 0; i < 4; ++i) list.push_back(InterfaceObject::Audio(&out_ptrs[2 + i], DR_OUT, "Controller", ""));
}

int ug_midi_controllers::Open() {
  ug_midi_device::Open();
  // A sixtieth of a second: 735 samples at 44100 Hz.
  const int ramp = static_cast<int>(EngineSampleRate()) / 60;
  for (int i = 0; i < 6; ++i) {
    // Plugs 0 to 5 are MIDI In, Channel and the four Type lists, so the outputs start at 6. A plug
    // added before them in ListPlugs shifts this number.
    outputs[static_cast<size_t>(i)].SetPlug(GetPlug(6 + i));
    outputs[static_cast<size_t>(i)].SetCurve(smart_output::CURVE_LINEAR);
    outputs[static_cast<size_t>(i)].SetDefaultRampLength(ramp);
  }
  m_state = KeptFromMidi(m_ownState);
  // The outputs stand where the last engine left them.
  bool moved = false;
  for (int i = 0; i < 6; ++i)
    if (m_state->outputs[i] != 0.0f) {
      outputs[static_cast<size_t>(i)].JumpTo(m_clock, m_state->outputs[i]);
      moved = true;
    }
  if (moved) SET_PROCESS_FUNC(&ug_midi_controllers::ProcessOutputs);
  return 0;
}

void ug_midi_controllers::Resume() {
  ug_base::Resume();
  for (smart_output& o : outputs) o.OnResume();
}

// Writes the value to the kept state too, from which Open restores the output after a rebuild.
// ProcessOutputs is set again on each call because it may have put the module to sleep.
void ug_midi_controllers::SetOutput(uint32_t time, int index, float value) {
  SET_PROCESS_FUNC(&ug_midi_controllers::ProcessOutputs);
  smart_output& o = outputs[static_cast<size_t>(index)];
  m_state->outputs[index] = value;
  o.SetValue(time, value);
  o.m_hold = o.BlockSize();
}

void ug_midi_controllers::ProcessOutputs(int start, int count) {
  bool canSleep = true;
  // All six outputs run before the decision to sleep, since each can clear canSleep.
  for (int i = 5; i >= 0; --i) outputs[static_cast<size_t>(i)].Process(start, count, canSleep);
  if (canSleep) SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}

void ug_midi_controllers::OnMidiData(uint32_t time, int32_t message) {
  const int kind = message & 0xF0;
  const int data1 = (message >> 8) & 0x7F;
  const int data2 = (message >> 16) & 0x7F;
  switch (kind) {
    case 0xB0:
      // The loop does not stop at the first match: selectors set to the same number all follow one
      // message.
      for (int i = 0; i < 4; ++i) {
        const int sel = selectors[i];
        bool changed = false;
        if (data1 == sel) {
          SetDataEntryMsb(m_state->values[i], data2);
          changed = true;
        } else if (sel >= 0 && data1 == sel + 32 && data1 < 64) {
          // Reached for selectors 0 to 31 only. Selector 1 takes its low part from controller 33.
          // Without the test sel >= 0, a selector of -1 would match controller 31.
          SetDataEntryLsb(m_state->values[i], data2);
          changed = true;
        }
        if (changed) SetOutput(time, 2 + i, ControllerValueToFloat(m_state->values[i]));
      }
      break;
    // The factor is about 1/127, so pressure 127 gives about 1.0.
    case 0xD0: SetOutput(time, 0, static_cast<float>(data1) * 0.007874016f); break;
    // The centre, data1 0 and data2 64, gives 0.0. The range runs from -1.0 to 8191/8192, just
    // below 1.0.
    case 0xE0: SetOutput(time, 1, static_cast<float>(data1 + data2 * 128 - 8192) / 8192.0f); break;
    default: break;
  }
}
