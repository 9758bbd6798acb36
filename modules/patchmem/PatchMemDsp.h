// The DSP side of the patch-memory end modules:
//   "PatchMemListIn2"     ug_param_enum_in2   a list choice from the patch
//                                             memory on "List Out"
//   "PatchMemFloatIn"     ug_param_float_in2  a float from the patch memory
//                                             on "Value Out"
//   "Patch Mem - Text in" ug_param_text_in    a text from the patch memory
//                                             on "Text Out"
//   "PatchMemFloatOut"/"PatchMemFloatOutB"
//                         ug_param_float_out2 "Value In" reported on "P",
//                                             which the patch memory watches
//   "Patch Parameter - Level Out"
//                         ug_param_float_out  a level meter whose reading
//                                             the panel twin shows
//
// Each of the first four holds one value that both of its DSP plugs share:
// a value arriving on the input is already the output's value, so the
// module only announces it (a static state at its clock) and sleeps
// otherwise. Texts live in a string whose room was made when the plug was
// set up, so copying them on the audio thread needs no heap call.
//
// The level meter runs a kernel per sample (RMS, peak, average or none, by
// "Response") and a timer at the "Update Rate" that publishes the level,
// asks the twin to refresh when it moved, and stops once the input has
// stopped and the reading has settled.
//
// Threads: audio thread, except CurrentReading (any thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/midi/MidiEvent.h"
#include "engine/graph/ug_base.h"
#include "modules/patchmem/LevelOutModule.h"

// Shared by the patch-memory inputs: the output follows the input at once.
class ug_param_in_base : public ug_base {
public:
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

protected:
  explicit ug_param_in_base(int outputPlug) : m_output_plug(outputPlug) {}
  int Open() override;
  int m_output_plug;
};

// Registered from a static descriptor: plugs "Value" and "List Out".
class ug_param_enum_in2 : public ug_param_in_base {
public:
  ug_param_enum_in2() : ug_param_in_base(1) {}
  ug_base* Create() override { return new ug_param_enum_in2; }
  void AssignPlugVariable(int pin, UPlug* plug) override;
  int16_t m_value = 0;
};

// Registered from a static descriptor: plugs "Value" and "Value Out".
class ug_param_float_in2 : public ug_param_in_base {
public:
  ug_param_float_in2() : ug_param_in_base(1) {}
  ug_base* Create() override { return new ug_param_float_in2; }
  void AssignPlugVariable(int pin, UPlug* plug) override;
  float m_value = 0.0f;
};

// Lists its own pins: "Value", "Text Out", then two of the twin only.
class ug_param_text_in : public ug_param_in_base {
public:
  ug_param_text_in() : ug_param_in_base(1) {}
  ug_base* Create() override { return new ug_param_text_in; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  std::string m_value;
  bool m_file_dialog = false;  // held by the twin; the DSP side has no plug for it
};

// Registered from a static descriptor: plugs "P" and "Value In".
class ug_param_float_out2 : public ug_param_in_base {
public:
  ug_param_float_out2() : ug_param_in_base(0) {}
  ug_base* Create() override { return new ug_param_float_out2; }
  void AssignPlugVariable(int pin, UPlug* plug) override;
  float m_value = 0.0f;
};

class ug_param_float_out : public ug_base, public tw::ILevelReading {
public:
  enum { PN_SIGNAL = 0, PN_RESPONSE = 3, PN_RATE = 4 };
  enum : int16_t { VU = 0, PPM = 1, PEAK = 2, HEADROOM = 3, DC_FAST = 4, DC_AVERAGE = 5 };
  ug_param_float_out();
  ug_base* Create() override { return new ug_param_float_out; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  float CurrentReading() const override { return m_output.load(std::memory_order_relaxed); }

  int32_t Interval() const { return m_interval; }
  bool TimerRunning() const { return m_timer_running; }
  float Level() const { return m_level; }

private:
  void SetupResponse();
  void SetupInterval();
  void ProcessRms(int pos, int count);
  void ProcessPeak(int pos, int count);
  void ProcessAverage(int pos, int count);
  void OnTimer();

  std::atomic<float> m_output{-1000.0f};
  int16_t m_response = DC_FAST;
  float* m_input = nullptr;
  bool m_stopped = false;
  bool m_timer_running = false;
  process_func_ptr m_kernel = nullptr;
  int32_t m_interval = 4410;
  float m_attack = 0.0f;
  float m_release = 0.0f;
  float m_level = 0.0f;
  int16_t m_update_rate = 10;
  float m_mean_square = 0.0f;
  float m_ms_coef = 0.0f;
  midi_input m_unused_midi_in;
  midi_output m_unused_midi_out;
};

namespace tw {
// Binds the DSP classes above and the peak follower to their module types.
void RegisterPatchMemDsp();
}  // namespace tw
