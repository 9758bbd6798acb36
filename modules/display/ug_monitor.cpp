/*
 * Copies audio from input to output and turns what it observes into console text. MIDI events and
 * plug changes print as they arrive, while PrintValues and StatusPulse are timers that Open starts
 * and that requeue themselves on each run. Lines end up in Print, which drops them when the
 * document supplied no console, so Open fetches the console before printing its first line.
 * OnPlugStateChange and PassThrough share input_check and last_input: the first records an
 * announced input state, the second checks the samples against it.
 */
#include "modules/display/ug_monitor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine/midi/ControllerNames.h"
#include "engine/graph/DocumentLink.h"
#include "modules/display/ConsoleLineRing.h"
#include "modules/display/DisplaySources.h"

namespace {

// A sample period in samples from seconds at a rate: at least 1, bounded
// well inside the wrap-safe range of the sample clock.
uint32_t PeriodSamples(double seconds, float rate) {
  // 0.1 s at 44100 Hz gives 4410. Anything shorter than one sample, and NaN through the negated
  // test, returns 0, which Open treats as no periodic printing.
  const double n = std::floor(seconds * std::floor(double(rate)));
  if (!(n >= 1.0)) return 0;
  return static_cast<uint32_t>(std::min(n, double(1u << 30)));
}

bool IsDenormalPattern(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  // Zero needs its own test because its bits pass the mask test too.
  return x != 0.0f && (bits & 0x7FF00000u) == 0;
}

}  // namespace

ug_monitor::ug_monitor() { m_flags |= UGF_NO_VOICE_MONITOR; }

// The order of this list matters: plugs[2], plugs[3] and plugs[9] in the methods below mean
// "Signal in", "Signal Out" and "Engine Overload test", so inserting an entry before them shifts
// those indices.
void ug_monitor::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&midi_in, DR_IN, DT_MIDI, "MIDI In", "", "", 0, "MIDI Input Plug"));
  list.push_back(
      InterfaceObject::Var(&midi_in.channel, DR_IN, DT_LIST, "Channel", "-1", kMidiChannelList, 3, "MIDI Channel"));
  list.push_back(InterfaceObject::Audio(&input, DR_IN, "Signal in", "0", IO_NO_POLYPHONY,
                                        "Signal to Monitor, passed direct through to Output"));
  list.push_back(InterfaceObject::Audio(&output, DR_OUT, "Signal Out", "", 0));
  list.push_back(InterfaceObject::Var(&print_time, DR_PARAMETER, DT_DOUBLE, "Print Time", "0", "", 0,
                                      "Time in seconds between debug window printouts. (0 for none"));
  list.push_back(InterfaceObject::Var(&print_state_changes, DR_PARAMETER, DT_BOOL, "Print Input Stat Changes", "1", "",
                                      0, "Print changes in input status to debug window"));
  list.push_back(InterfaceObject::Var(&print_ticks, DR_PARAMETER, DT_BOOL, "Print 'tick' processing", "0", "", 0,
                                      "Prints debug info for every processed sample (passthru routine)"));
  list.push_back(InterfaceObject::Var(&disp_mode, DR_IN, DT_LIST, "Disp Mode", "2",
                                      "Func List, Func Changes, In Voltage, Denormal Count", 0));
  list.push_back(InterfaceObject::Var(&use_trace_window, DR_PARAMETER, DT_BOOL, "Use Trace Window", "0", "", 0,
                                      "Prints debug information to the debugger's trace window instead of the "
                                      "module's own window"));
  list.push_back(InterfaceObject::Var(&overload_test, DR_PARAMETER, DT_BOOL, "Engine Overload test", "0", "", 0,
                                      "Overloads audio engine briefly when pressed: stalls the audio thread for "
                                      "300 ms each time it is switched on"));
}

int ug_monitor::Open() {
  if (auto* doc = dynamic_cast<tw::IConsoleDocument*>(m_document)) console = doc->GetConsoleLines();
  ug_base::Open();
  BuildControllerNameList();
  SET_PROCESS_FUNC(&ug_monitor::PassThrough);
  // Unlike the print timer, the status timer always runs, so its period must not be 0: it would
  // requeue itself at its own time.
  status_period = std::max<uint32_t>(1, PeriodSamples(0.1, EngineSampleRate()));
  print_period = PeriodSamples(print_time, EngineSampleRate());
  if (print_period > 0) QueueCallback(m_clock + print_period, UG_FUNC(&ug_monitor::PrintValues));
  QueueCallback(m_clock + status_period, UG_FUNC(&ug_monitor::StatusPulse));
  Print("Open");
  return 0;
}

void ug_monitor::HandleEvent(ug_event* e) {
  // MIDI is used up here as text; other event types go on to the base class.
  if (e->eventType == UET_MIDI) {
    char text[96];
    FormatMidi(text, sizeof text, e->parm1);
    Print(text);
    return;
  }
  ug_base::HandleEvent(e);
}

void ug_monitor::OnPlugStateChange(uint32_t time, connector* c, state_type s) {
  if (c->destination == plugs[2]) {
    // A stop is stored as 1, which lets PassThrough accept one differing sample without complaint.
    // Other states keep their own number, and PassThrough checks the input only while it is below
    // 2.
    input_check = s == ST_STOP ? 1 : s;
    last_input = plugs[2]->GetCurrentValue();
    if (print_state_changes) {
      char text[96];
      std::snprintf(text, sizeof text, "Inp Status %s.   %.3g V", GetStatString(s), double(last_input) * 10.0);
      PrintWithTime(text);
      status_to_show = s;
      RequestGuiRefresh();
    }
    // The output carries the same samples as the input, so it takes on the same state.
    plugs[3]->TransmitState(m_clock, s);
  } else if (c->destination == plugs[9] && overload_test) {
    // The test's purpose: an engine that misses its deadline once.
    std::this_thread::sleep_for(kOverloadStall);
  }
  (void)time;
}

void ug_monitor::PassThrough(int pos, int count) {
  for (int i = 0; i < count; ++i) {
    const float x = input[pos + i];
    output[pos + i] = x;
    if (IsDenormalPattern(x)) ++denormal_count;
    // Example: with input_check at 1 and last_input at 0.2, the samples 0.5, 0.5, 0.7 first settle
    // silently on 0.5, then report 5.00 V -> 7.00 V.
    if (input_check < 2 && x != last_input) {
      if (input_check == 1) {
        input_check = 0;  // the change that came with the announcement
      } else {
        char text[96];
        std::snprintf(text, sizeof text, "Inp Status ERR. Input %.2f V ->  %.2f V", double(last_input) * 10.0,
                      double(x) * 10.0);
        const uint32_t now = m_clock;
        // PrintWithTime stamps from m_clock, so the clock is moved to this sample for the one line
        // and then put back; leaving it shifted would also shift timers queued from it.
        m_clock += static_cast<uint32_t>(i);
        PrintWithTime(text);
        m_clock = now;
      }
    }
    last_input = x;
  }
}

void ug_monitor::PrintValues() {
  char text[64];
  if (disp_mode == 2) {
    const float v = plugs[2]->GetCurrentValue();
    // Prints only on a change. As last_printed_value starts at 0, an input resting at 0 prints
    // nothing, whereas the denormal count starts from -1 and so reports even a first count of 0.
    if (v != last_printed_value) {
      last_printed_value = v;
      std::snprintf(text, sizeof text, "%f Volts\n", double(v) * 10.0);
      Print(text);
    }
  } else if (disp_mode == 3 && denormal_count != last_printed_denormals) {
    last_printed_denormals = denormal_count;
    std::snprintf(text, sizeof text, "%d Denormals\n", denormal_count);
    Print(text);
  }
  // Requeued in every display mode, including those that print nothing here, so that a later
  // change of disp_mode takes effect at the next period.
  QueueCallback(m_clock + print_period, UG_FUNC(&ug_monitor::PrintValues));
}

void ug_monitor::StatusPulse() {
  if (status_to_show != last_shown_status) {
    RequestGuiRefresh();
    last_shown_status = status_to_show;
    // A static status lasts for one pulse: falling back to ST_STOP makes the next pulse see a
    // difference and request a second refresh.
    if (last_shown_status == ST_STATIC) status_to_show = ST_STOP;
  }
  QueueCallback(m_clock + status_period, UG_FUNC(&ug_monitor::StatusPulse));
}

void ug_monitor::FormatTime(char* out, size_t size, uint32_t t, float sampleRate) {
  // The stamp divides by the whole rate; a rate below 1 Hz counts as 1 Hz.
  const double whole = std::floor(double(sampleRate));
  const uint64_t r = whole >= 1.0 ? static_cast<uint64_t>(whole) : 1;
  // At 44100 Hz, t = 66150 leaves 22050 samples after 1 s and prints as 1.500 sec. The 64-bit type
  // keeps rest * 1000 from overflowing at high rates.
  const uint64_t rest = t % r;
  std::snprintf(out, size, "%3d.%03d sec (%05d samps) ", static_cast<int>(t / r), static_cast<int>(rest * 1000 / r),
                static_cast<int>(rest));
}

void ug_monitor::FormatMidi(char* out, size_t size, int32_t message) {
  // The status byte is lowest: 0x403C90 splits into 0x90, 60 and 64 and prints as a Note On. The
  // channel bits are masked off, so the text does not show the channel.
  const int s = message & 0xFF, d1 = (message >> 8) & 0xFF, d2 = (message >> 16) & 0xFF;
  int kind = s & 0xF0;
  // In MIDI a Note On with velocity 0 means Note Off.
  if (kind == 0x90 && d2 == 0) kind = 0x80;
  switch (kind) {
    case 0x00: std::snprintf(out, size, "Zeros bytes!\n"); break;
    case 0x80: std::snprintf(out, size, "Note Off (%3d,%3d)\n", d1, d2); break;
    case 0x90: std::snprintf(out, size, "Note On  (%3d,%3d)\n", d1, d2); break;
    case 0xA0: std::snprintf(out, size, "Patern (%d)\n", d1); break;
    case 0xB0: std::snprintf(out, size, "Control (%.20s 0x%02x )\n", GetControllerName(d1).c_str(), d2); break;
    case 0xC0: std::snprintf(out, size, "Prg change (%3d)\n", d1); break;
    case 0xD0: std::snprintf(out, size, "Channel Pressure (%3d)\n", d1); break;
    case 0xE0: std::snprintf(out, size, "Bender (%3d)\n", d1); break;
    default: std::snprintf(out, size, "Byte = %02x %02x %02x\n", kind, d1, d2); break;
  }
}

void ug_monitor::Print(const char* text) {
  if (!console) return;
  console->Put(text);
  RequestGuiRefresh();
}

void ug_monitor::PrintWithTime(const char* text) {
  char line[tw::ConsoleLineRing::kLineBytes];
  FormatTime(line, sizeof line, m_clock, EngineSampleRate());
  const size_t used = std::strlen(line);
  // Stamp and text share one buffer of the ring's line size. Text that does not fit is cut off,
  // and the line stays terminated.
  std::snprintf(line + used, sizeof line - used, "%s", text);
  Print(line);
}

// --- test modules ---------------------------------------------------------------

void UFreqResp::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&input, DR_IN, "Signal in", "0", IO_NO_POLYPHONY));
  list.push_back(InterfaceObject::Audio(&osc_freq, DR_OUT, "Osc Freq", ""));
  list.push_back(InterfaceObject::Audio(&flt_freq, DR_OUT, "Flt Freq", ""));
  list.push_back(InterfaceObject::Var(&test_points, DR_PARAMETER, DT_DOUBLE, "Number of test points", "20"));
}

void UThrasher::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&input, DR_IN, "Signal in", "0", IO_PLAIN));
  list.push_back(InterfaceObject::Audio(&freq, DR_OUT, "Freq", "", IO_PLAIN));
  list.push_back(InterfaceObject::Audio(&resonance, DR_OUT, "Resonance", "", IO_PLAIN));
  list.push_back(InterfaceObject::Var(&test_points, DR_PARAMETER, DT_DOUBLE, "Number of test points", "20"));
}

int UThrasher::Open() {
  ug_base::Open();
  // This class has no process method of its own, so the base class's sleep function is installed.
  SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  return 0;
}
