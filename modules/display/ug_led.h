// The display modules "LED Indicator" (ug_led) and "Peak Meter"
// (ug_peak_meter).
//
// Both watch "Signal in" in periods of a sixth of a second: a scan kernel
// looks at every sample, and a timer at the end of each period publishes
// the result as the display value and asks for a GUI refresh. The LED
// lights (100) within the block where the input first rises above the
// "Threshold" input and goes dark (0) at the end of the first whole period
// without such a sample. The meter shows the period's highest sample, in
// decibels (22.5 log10(2 peak) + 90, at least -100, falling by at most 20
// per period) or linearly (peak x 100). A static input is watched for one
// more period, after which the LED sleeps and the meter stops its timer
// once its display has settled; a new input state starts them again.
//
// The display value is an atomic float that the twin reads in its refresh
// (IDisplayReading). Neither module puts out a signal.
//
// Threads: audio thread, except GetDisplayValue (any thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/midi/MidiEvent.h"
#include "engine/graph/ug_base.h"
#include "modules/display/DisplaySources.h"

class ug_led : public ug_base, public tw::IDisplayReading {
public:
  ug_led();
  ug_base* Create() override { return new ug_led; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  float GetDisplayValue() const override { return display_value.load(std::memory_order_relaxed); }
  bool TimerPending() const { return timer_pending; }
  int32_t Period() const { return period; }

protected:
  explicit ug_led(int16_t modeOfClass);
  void SelectMode();
  void ScanThreshold(int pos, int count);
  void ScanPeak(int pos, int count);
  void OnLedTimer();
  void OnMeterTimer();
  void SetDisplay(float v);

  std::atomic<float> display_value{0.0f};
  int16_t mode = 0;      // 0 LED, 1 peak meter
  int16_t response = 0;  // meter: 0 decibel, 1 linear
  float* input = nullptr;
  bool input_static = false;
  bool timer_pending = false;
  float accumulator = 0.0f;
  process_func_ptr scan_kernel = nullptr;
  ug_func period_timer = nullptr;
  int32_t period = 7350;
  float* threshold = nullptr;
  // Pins that only the document side uses.
  int16_t appearance = 0;
  midi_input unused_midi_in;
  midi_output unused_midi_out;
};

class ug_peak_meter : public ug_led {
public:
  ug_peak_meter() : ug_led(1) {}
  ug_base* Create() override { return new ug_peak_meter; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
};
