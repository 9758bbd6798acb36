/*
 * Turns gate edges and panel keys into MIDI, merges MIDI lines, and prints received MIDI as
 * console text. The trigger and the keyboard sleep while idle: a running gate selects ScanGate and
 * a queued key selects SendPending, and both return to ProcessSleep when done. The numbers given
 * to GetPlug follow the order of the ListPlugs entries, so the two have to change together.
 */
#include "modules/midi/SmallMidiModules.h"

#include <cmath>
#include <cstdio>

#include "engine/midi/ControllerNames.h"
#include "engine/graph/DocumentLink.h"
#include "modules/display/ConsoleLineRing.h"
#include "modules/display/DisplaySources.h"

// --- Trigger to MIDI --------------------------------------------------------

ug_cv_midi::ug_cv_midi() { SET_PROCESS_FUNC(&ug_base::ProcessSleep); }

void ug_cv_midi::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&gate_ptr, DR_IN, "Gate", "0", 1, "Triggers the Note on message"));
  list.push_back(InterfaceObject::Audio(&pitch_ptr, DR_IN, "Pitch", "5", 1, "Sets the note pitch"));
  list.push_back(InterfaceObject::Audio(&velocity_ptr, DR_IN, "Velocity", "5", 1, "Sets the note velocity"));
  list.push_back(InterfaceObject::Var(&channel, DR_IN, DT_LIST, "Channel", "0", kMidiChannelList, 3, "MIDI Channel"));
  list.push_back(InterfaceObject::Var(&midi_out, DR_OUT, DT_MIDI, "MIDI Out"));
  list.push_back(InterfaceObject::Var(&freq_scale, DR_PARAMETER, DT_LIST, "Freq Scale", "0",
                                      "1 Volt/Octave, 1 Volt/kHz ", 0,
                                      "Switches between 1 Volt per Octave or 1 Volt per kHz response."));
}

// A pitch of 1.0 stands for 10 V. On the octave scale 0.5 is 5 V and gives note 69, and 0.6 gives
// 81. On the kHz scale 0.1 is 1 V or 1000 Hz, which works out at 83.2 and gives note 83.
int ug_cv_midi::NoteOf(float pitch, bool voltPerKHz) {
  const double volts = static_cast<double>(pitch) * 10.0;
  double note;
  if (voltPerKHz) {
    // At or below 0 V there is no frequency: the lowest note.
    if (!(volts > 0.0)) return 0;
    note = 12.0 * (std::log2(1000.0 * volts) - std::log2(440.0)) + 69.0;
  } else {
    // The extra 0.5 makes the later truncation round to the nearest semitone: 5.04 V gives 69.98
    // and note 69, 5.05 V gives 70.1 and note 70.
    note = (volts - 5.0) * 12.0 + 69.5;
  }
  if (!(note >= 0.0)) return 0;  // NaN too
  // The limits are applied before the cast, because converting a double too large for an int is
  // undefined.
  if (note >= 127.0) return 127;
  return static_cast<int>(note);
}

// Only the Gate plug chooses the process function. While it runs, every sample is scanned; once it
// stops, a single evaluation picks up a last change before the module sleeps.
void ug_cv_midi::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type s) {
  Wake();
  if (c->destination != GetPlug(0)) return;
  if (s == ST_RUN) {
    SET_PROCESS_FUNC(&ug_cv_midi::ScanGate);
  } else {
    EvaluateGate();
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  }
}

void ug_cv_midi::ScanGate(int start, int count) {
  const uint32_t base = m_clock;
  const float* g = gate_ptr + start;
  for (int i = 0; i < count; ++i) {
    if ((g[i] > 0.0f) == gate_state) continue;
    // EvaluateGate stamps its message with m_clock, so the clock is moved to the crossing sample:
    // base 1000 and i 5 send at 1005. After the loop it is put back, since the piece itself has
    // not advanced.
    m_clock = base + static_cast<uint32_t>(i);
    EvaluateGate();
  }
  m_clock = base;
}

// gate_state is the side last sent. A call that finds no change returns, so the two callers cannot
// send the same edge twice.
void ug_cv_midi::EvaluateGate() {
  const bool on = GetPlug(0)->GetCurrentValue() > 0.0f;
  if (on == gate_state) return;
  gate_state = on;
  // A negative channel falls back to the first one.
  const int ch = channel < 0 ? 0 : (channel & 15);
  int32_t message;
  if (on) {
    int velocity = static_cast<int>(GetPlug(2)->GetCurrentValue() * 127.0f);
    // Velocity stays at 1 or more because a note on with velocity 0 means note off in MIDI. A
    // value of 0.5 gives 63.
    velocity = velocity < 1 ? 1 : velocity > 127 ? 127 : velocity;
    // The note is remembered so that the note off ends the same key even if Pitch has moved since.
    last_note = NoteOf(GetPlug(1)->GetCurrentValue(), freq_scale == 1);
    message = 0x90 | ch | last_note << 8 | velocity << 16;
  } else {
    message = 0x80 | ch | last_note << 8 | 64 << 16;
  }
  midi_out.Send(m_clock, message);
  if (midi_out.plug) midi_out.plug->WakeDestinations();
}

// --- MIDI Adder2 --------------------------------------------------------------

void ug_adder_midi::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&out, DR_OUT, DT_MIDI, "Out"));
  list.push_back(InterfaceObject::Var(&m_midi_in, DR_IN, DT_MIDI, "In", "", "", IO_MULTI_INPUT));
}

// Each message goes straight out with its own time and channel, so merging needs no buffer.
void ug_adder_midi::OnMidiData(uint32_t time, int32_t message) {
  out.Send(time, message);
  if (out.plug) out.plug->WakeDestinations();
}

// --- KeyBoard -----------------------------------------------------------------

ug_midi_keyboard::ug_midi_keyboard() { SET_PROCESS_FUNC(&ug_base::ProcessSleep); }

void ug_midi_keyboard::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&channel, DR_IN, DT_LIST, "Channel", "0",
                                      "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 3, "MIDI Channel"));
  list.push_back(InterfaceObject::Var(&midi_out, DR_OUT, DT_MIDI, "MIDI Out"));
}

// A full ring refuses the new message and counts it; waiting ones are not overwritten. The write
// slot wraps: with read index 62 and count 3 it is 65 % 64 = 1.
void ug_midi_keyboard::Queue(int32_t message) {
  if (m_pending_count == kPending) {
    ++m_dropped;
    return;
  }
  m_pending[static_cast<size_t>((m_pending_read + m_pending_count) % kPending)] = message;
  ++m_pending_count;
  Wake();
  SET_PROCESS_FUNC(&ug_midi_keyboard::SendPending);
}

// Keys carry fixed velocities, 90 for press and 64 for release. Codes other than 3 and 4 go to the
// base class.
void ug_midi_keyboard::HandleNotification(int code, int value) {
  const int ch = channel < 0 ? 0 : (channel & 15);
  if (code == 3)
    Queue(0x90 | ch | (value & 0x7F) << 8 | 90 << 16);
  else if (code == 4)
    Queue(0x80 | ch | (value & 0x7F) << 8 | 64 << 16);
  else
    ug_base::HandleNotification(code, value);
}

// Sends everything waiting in the order it was queued, all with the same m_clock. The module
// sleeps afterwards until Queue selects this function again.
void ug_midi_keyboard::SendPending(int /*start*/, int /*count*/) {
  while (m_pending_count > 0) {
    const int32_t message = m_pending[static_cast<size_t>(m_pending_read)];
    m_pending_read = (m_pending_read + 1) % kPending;
    --m_pending_count;
    midi_out.Send(m_clock, message);
    if (midi_out.plug) midi_out.plug->WakeDestinations();
  }
  SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  SleepIfIdle();
}

// --- MIDI Monitor ---------------------------------------------------------------

ug_midi_monitor::ug_midi_monitor() { SET_PROCESS_FUNC(&ug_base::ProcessSleep); }

void ug_midi_monitor::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&midi_in, DR_IN, DT_MIDI, "MIDI In", "", "", 0, "MIDI Input Plug"));
  list.push_back(
      InterfaceObject::Var(&midi_in.channel, DR_IN, DT_LIST, "Channel", "-1", kMidiChannelList, 3, "MIDI Channel"));
}

int ug_midi_monitor::Open() {
  ug_base::Open();
  BuildControllerNameList();
  auto* target = dynamic_cast<tw::IConsoleDocument*>(GetDocument());
  // Without a console document the pointer is null, and Print then does nothing.
  m_console = target ? target->GetConsoleLines() : nullptr;
  Print("Sound ON\n");
  return 0;
}

void ug_midi_monitor::Print(const char* line) {
  if (!m_console) return;
  m_console->Put(line);
  RequestGuiRefresh();
}

// MIDI events end here; all others must still reach the base class.
void ug_midi_monitor::HandleEvent(ug_event* e) {
  if (e->eventType != UET_MIDI) {
    ug_base::HandleEvent(e);
    return;
  }
  char line[tw::ConsoleLineRing::kLineBytes];
  FormatMessage(e->parm1, line, sizeof line);
  Print(line);
}

// The status is the lowest byte, then the two data bytes. Message 0x643C90 prints "C 1Note On  (
// 60,100)".
void ug_midi_monitor::FormatMessage(int32_t message, char* out, size_t size) {
  const int status = message & 0xFF;
  int kind = status & 0xF0;
  const int d1 = (message >> 8) & 0xFF;
  const int d2 = (message >> 16) & 0xFF;
  // By MIDI convention a note on with velocity 0 is a note off, and it is shown as one.
  if (kind == 0x90 && d2 == 0) kind = 0x80;
  char text[80];
  switch (kind) {
    case 0x00: std::snprintf(text, sizeof text, "Zeros bytes!"); break;
    case 0x80: std::snprintf(text, sizeof text, "Note Off (%3d,%3d)", d1, d2); break;
    case 0x90: std::snprintf(text, sizeof text, "Note On  (%3d,%3d)", d1, d2); break;
    case 0xA0: std::snprintf(text, sizeof text, "Pattern (%d)", d1); break;
    case 0xB0:
      // Data bytes are masked to eight bits, not seven, so a value above 127 can occur and is kept
      // from the name lookup.
      if (d1 <= 127)
        std::snprintf(text, sizeof text, "Cntlr: %s (%d)", GetControllerName(d1).c_str(), d2);
      else
        std::snprintf(text, sizeof text, "Cntlr: ILEGAL CNTRLR");
      break;
    case 0xC0: std::snprintf(text, sizeof text, "Prg change (%3d)", d1 + 1); break;
    case 0xD0: std::snprintf(text, sizeof text, "Channel Pressure (%3d)", d1); break;
    // Shows only the high seven bits; the centre value 64 prints as 0.
    case 0xE0: std::snprintf(text, sizeof text, "Bender (%3d)", d2 - 64); break;
    case 0xF0:
      switch (status) {
        case 0xF8: std::snprintf(text, sizeof text, "CLOCK"); break;
        case 0xFA: std::snprintf(text, sizeof text, "CLOCK - Start"); break;
        case 0xFB: std::snprintf(text, sizeof text, "CLOCK - Continue"); break;
        case 0xFC: std::snprintf(text, sizeof text, "CLOCK - Stop"); break;
        default: std::snprintf(text, sizeof text, "SYSTEM (%x)", static_cast<unsigned>(message)); break;
      }
      break;
    default: std::snprintf(text, sizeof text, "Byte = %02x %02x %02x", kind, d1, d2); break;
  }
  // The low nibble of a system message is part of its type, so no channel is printed.
  if (kind == 0xF0)
    std::snprintf(out, size, "%s\n", text);
  else
    std::snprintf(out, size, "C%2d%s\n", (status & 0x0F) + 1, text);
}
