/*
 * Translates between MIDI control changes and parameter values of 0..1, in both directions.
 * Inbound, OnMidiData folds controller pairs and parameter selections into the state behind
 * m_state, then hands the scaled value to the container and the patch manager. Outbound,
 * OnParameterChange decodes a controller id into a controller and a number, and SendController
 * emits them through SendPair on the partner automator's channel. In both directions a selection
 * has to precede the data entry it applies to.
 */
#include "modules/midi/ug_midi_automator.h"

#include <algorithm>

#include "engine/midi/ControllerNames.h"
#include "engine/master/SampleClock.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/graph/ug_container.h"
#include "engine/graph/ug_event.h"

namespace {

// The top byte holds the kind and the low bits the number: controller 7 is 0x2000007, and
// OnParameterChange recovers the kind 2 by shifting right 24 bits.
constexpr int32_t kIdController = 0x2000000;
constexpr int32_t kIdRpn = 0x3000000;
constexpr int32_t kIdNrpn = 0x4000000;
constexpr int kDataEntry = 6;
// Dividing by this instead of 16383 lets a plain 7-bit 127 reach exactly 1.0; with 16383 it would
// stop near 0.992.
constexpr int kFullScale = 16256;  // 127 << 7: a 14-bit value of 1.0

// Sets the low (lsb) or high 7 bits of a parameter number; "none" (-1)
// starts from 0.
void SetParamNumberHalf(int16_t& number, int data, bool lsb) {
  int n = number < 0 ? 0 : number;
  if (lsb)
    SetParamNumberLsb(n, data);
  else
    SetParamNumberMsb(n, data);
  number = static_cast<int16_t>(n);
}

}  // namespace

// --- ug_midi_automator ------------------------------------------------------------------------

ug_midi_automator::ug_midi_automator() { m_flags |= UGF_HIGH_SORT; }

void ug_midi_automator::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&m_midi_in.channel, DR_IN, DT_LIST, "Channel", "-1", kMidiChannelList, 3,
                                      "MIDI Channel selection"));
  list.push_back(InterfaceObject::Var(&m_midi_in, DR_IN, DT_MIDI, "MIDI In", "0", "", 0,
                                      "Use this to automate the controls from a MIDI sequence"));
  list.push_back(InterfaceObject::Var(&m_midi_out, DR_OUT, DT_MIDI, "MIDI Out", "", "", 0,
                                      "Sends MIDI controller messages when control is changed"));
  list.push_back(InterfaceObject::Var(&m_hidden_out, DR_OUT, DT_MIDI, "Hidden Output", "0", "", 256,
                                      "Allows routing setup to position this ug correctly in sortorder"));
  list.push_back(InterfaceObject::Var(&m_send_all_on_patch_change, DR_PARAMETER, DT_BOOL, "Send All On Patch Change",
                                      "0", "", 0,
                                      "Sends all MIDI Controllers when patch changes, usefull when using TW as a "
                                      "front-end for imbedded VSTs"));
}

// A program change ends here whether or not the option is set; the base class does not see it.
void ug_midi_automator::HandleEvent(ug_event* e) {
  if (e->eventType == UET_PROG_CHANGE) {
    if (m_send_all_on_patch_change)
      QueueCallback(m_clock + static_cast<uint32_t>(EngineBlockSize()), UG_FUNC(&ug_midi_automator::SendAllCallback));
    return;
  }
  ug_midi_device::HandleEvent(e);
}

int ug_midi_automator::Open() {
  ug_midi_device::Open();
  m_state = KeptFromMidi(m_own_state);
  // Opening is treated like a program change: the same callback is queued one block ahead.
  if (m_send_all_on_patch_change)
    QueueCallback(m_clock + static_cast<uint32_t>(EngineBlockSize()), UG_FUNC(&ug_midi_automator::SendAllCallback));
  return 0;
}

void ug_midi_automator::SendAllCallback() {
  if (parent_container) parent_container->SendAllControllers(m_clock);
}

// Only data entry depends on the selection. With RPN 1 selected, controller 6 gives 0x3000001;
// with nothing selected it gives the plain 0x2000006.
int32_t ug_midi_automator::ControllerIdFor(int controller) const {
  if (controller != kDataEntry) return kIdController | controller;
  if (m_state->rpn >= 0) return kIdRpn | m_state->rpn;
  if (m_state->nrpn >= 0) return kIdNrpn | m_state->nrpn;
  return kIdController | kDataEntry;
}

void ug_midi_automator::OnMidiData(uint32_t time, int32_t message) {
  if ((message & 0xF0) != 0xB0) return;  // control changes only
  int c = (message >> 8) & 0x7F;
  const int v = (message >> 16) & 0x7F;
  MidiControllerState& state = *m_state;
  int value;
  // Selections only update the state and return, as they carry no value to dispatch. Setting the
  // other kind to -1 means that at most one is selected, so the order of the tests in
  // ControllerIdFor does not matter.
  switch (c) {
    case 98:
    case 99:
      SetParamNumberHalf(state.nrpn, v, c == 98);
      state.rpn = -1;
      return;
    case 100:
    case 101:
      SetParamNumberHalf(state.rpn, v, c == 100);
      state.nrpn = -1;
      return;
    default: break;
  }
  if (c < 32) {
    // The stored value supplies the half that this message does not carry. The slot is copied to
    // an int for the helper and then written back.
    int x = state.values[c];
    SetDataEntryMsb(x, v);
    state.values[c] = static_cast<int16_t>(x);
    value = x;
  } else if (c < 64) {
    // From here on c is the MSB's number, so the dispatch and the id below treat both halves as
    // one controller: 38 becomes 6 and follows the selected parameter.
    c -= 32;
    int x = state.values[c];
    SetDataEntryLsb(x, v);
    state.values[c] = static_cast<int16_t>(x);
    value = x;
  } else {
    value = v << 7;
  }
  // An LSB can lift a value to 16257..16383; the limit keeps x from passing 1.0.
  const float x = static_cast<float>(std::min(value, kFullScale)) / static_cast<float>(kFullScale);
  if (parent_container) parent_container->DispatchController(time, c, state.rpn, state.nrpn, x);
  if (tw::IDspPatchManager* pm = GetPatchManager()) pm->OnMidiController(time, ControllerIdFor(c), x);
}

// --- ug_midi_automator_out --------------------------------------------------------------------

ug_midi_automator_out::ug_midi_automator_out() { SET_PROCESS_FUNC(&ug_base::ProcessSleep); }

void ug_midi_automator_out::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&m_hidden_in.channel, DR_IN, DT_LIST, "Channel", "0", kMidiChannelList, 3,
                                      "MIDI Channel selection"));
  list.push_back(InterfaceObject::Var(&m_hidden_in, DR_IN, DT_MIDI, "Hidden Input", "0"));
  list.push_back(InterfaceObject::Var(&m_midi_out, DR_OUT, DT_MIDI, "MIDI Out", ""));
  list.push_back(InterfaceObject::Var(&m_hidden_out, DR_OUT, DT_MIDI, "Hidden Output", "0", "", 256));
}

// Values from a patch change pass only if an automator is linked and has its option set; other
// changes always go on to the id check.
void ug_midi_automator_out::OnParameterChange(float value, int32_t controllerId, bool fromPatchChange) {
  if (fromPatchChange && !(m_automator && m_automator->SendsAllOnPatchChange())) return;
  int controller;
  int number = 0;
  switch (controllerId >> 24) {
    case 2:
      controller = controllerId & 0xFF;
      if (controller > 127) return;  // names no MIDI controller
      break;
    case 3:
      // 101, like 99 below, tells SendController to select a parameter first. The mask keeps the
      // 14-bit number, so 0x4000081 means NRPN 129.
      controller = 101;
      number = controllerId & 0x3FFF;
      break;
    case 4:
      controller = 99;
      number = controllerId & 0x3FFF;
      break;
    default: return;  // none (-1), learning (-2) or an unknown kind
  }
  Wake();
  SendController(m_clock, controller, number, value);
}

// Nothing is sent, and the time of the last message stays as it was, if the controller is out of
// range, the output is unconnected or the module is not open.
void ug_midi_automator_out::SendController(uint32_t time, int controller, int nrpn, float value) {
  if (controller < 0 || controller > 127 || !m_midi_out.plug || m_midi_out.plug->connections.empty() || !IsOpen())
    return;
  Wake();
  // The clock is wrap-safe: a late message (earlier than one already sent,
  // or than this module's time) is dropped.
  if ((m_sent_any && tw::ClockBefore(time, m_last_send_time)) || tw::ClockBefore(time, m_clock)) return;
  m_last_send_time = time;
  m_sent_any = true;
  // The value itself travels as data entry, after the selection. An RPN change therefore sends
  // four messages: 101, 100, 6 and 38.
  if (controller == 99 || controller == 101) {
    SendPair(time, controller, nrpn);
    controller = kDataEntry;
  }
  const float x = std::clamp(value, 0.0f, 1.0f);
  // Adding 0.5 rounds to the nearest step: 0.25 gives 4064.5, cut to 4064, whose MSB is 31.
  SendPair(time, controller, static_cast<int>(x * kFullScale + 0.5f));
  m_midi_out.plug->TransmitState(m_clock, ST_STATIC);
  m_midi_out.plug->WakeDestinations();
}

void ug_midi_automator_out::SendPair(uint32_t time, int controller, int v) {
  const int channel = m_automator ? m_automator->GetChannel() : 0;
  // A negative channel, such as the -1 default of the automator's list, is sent as channel nibble
  // 0; 9 gives the status 0xB9.
  const uint8_t status = static_cast<uint8_t>(0xB0 | (channel < 0 ? 0 : (channel & 0x0F)));
  m_midi_out.Send(time, PackMidi(status, static_cast<uint8_t>(controller), static_cast<uint8_t>(v >> 7)));
  // Controllers 0..31 pair with the number 32 higher, while the selectors pair with the number
  // just below. Others, such as 64, send their upper seven bits alone. The MSB goes first because
  // a MIDI receiver may reset the LSB when a new MSB arrives.
  int partner = -1;
  if (controller < 32)
    partner = controller + 32;
  else if (controller == 99)
    partner = 98;
  else if (controller == 101)
    partner = 100;
  if (partner >= 0) m_midi_out.Send(time, PackMidi(status, static_cast<uint8_t>(partner), static_cast<uint8_t>(v)));
}
