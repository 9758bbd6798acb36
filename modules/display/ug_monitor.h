// The monitor and test modules.
//
// "Monitor" (ug_monitor) passes its audio input straight to its output and
// prints what it sees to its console twin: MIDI messages as text, changes
// of the input's plug state, the input voltage or the number of denormal
// samples every "Print Time" seconds, all with sample-clock time stamps.
// It also checks that an input announced as static keeps its value, and
// "Engine Overload test" stalls the audio thread on purpose (see
// kOverloadStall) to show how a host copes with an overloaded engine.
//
// Lines are formatted into a stack buffer and put into the twin's
// ConsoleLineRing (DisplaySources.h), so printing neither locks nor
// allocates; a GUI refresh is requested with each line.
//
// "Freq Response Test" (UFreqResp) and "Thrasher" (UThrasher) list their
// plugs and do no work.
//
// Threads: construction and Open on the build thread; the rest on the
// audio thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "engine/midi/MidiEvent.h"
#include "engine/graph/ug_base.h"

namespace tw {
class ConsoleLineRing;
}

class ug_monitor : public ug_base {
public:
  // The stall of "Engine Overload test": once per change to on, never more.
  static constexpr std::chrono::milliseconds kOverloadStall{300};

  ug_monitor();
  ug_base* Create() override { return new ug_monitor; }
  void HandleEvent(ug_event* e) override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;

  // The time stamp "%3d.%03d sec (%05d samps) " of sample time t at the
  // given rate, into out (at least 64 bytes). A rate below 1 Hz stamps
  // seconds as 0 and samples as t.
  static void FormatTime(char* out, size_t size, uint32_t t, float sampleRate);
  // The text of one MIDI message (without the line end).
  static void FormatMidi(char* out, size_t size, int32_t message);

  int StatusToShow() const { return status_to_show; }
  int32_t DenormalCount() const { return denormal_count; }

private:
  void PassThrough(int pos, int count);
  void PrintValues();
  void StatusPulse();
  void Print(const char* text);
  void PrintWithTime(const char* text);

  // Plug variables.
  midi_input midi_in;
  float* input = nullptr;
  float* output = nullptr;
  double print_time = 0.0;
  bool print_state_changes = true;
  bool print_ticks = false;
  int16_t disp_mode = 2;
  bool use_trace_window = false;
  bool overload_test = false;

  tw::ConsoleLineRing* console = nullptr;
  int32_t denormal_count = 0;
  int32_t last_printed_denormals = -1;
  float last_printed_value = 0.0f;
  std::atomic<int32_t> status_to_show{0};  // read by the twin's refresh
  int32_t last_shown_status = 0;
  int32_t input_check = 0;  // 2 running, 1 right after a change, 0 settled
  float last_input = 0.0f;
  uint32_t status_period = 4410;
  uint32_t print_period = 0;
};

class UFreqResp : public ug_base {
public:
  ug_base* Create() override { return new UFreqResp; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  // Does nothing: the module never enters the active list.
  int Open() override { return 0; }
  // The twin's response table; kept, never written.
  void SetResponseTable(int32_t* table) { response_table = table; }

private:
  float* input = nullptr;
  float* osc_freq = nullptr;
  float* flt_freq = nullptr;
  double test_points = 20.0;
  int32_t* response_table = nullptr;
};

class UThrasher : public ug_base {
public:
  ug_base* Create() override { return new UThrasher; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  // Opens and sleeps: the module has nothing to compute.
  int Open() override;

private:
  float* input = nullptr;
  float* freq = nullptr;
  float* resonance = nullptr;
  double test_points = 20.0;
};
