// "Volt Meter": averages "Signal in" (DC) or its square (AC RMS) and
// publishes the result for its panel twin at the update rate (2 or 5 times
// a second), asking for a GUI refresh when it changed. Once the input
// stops running it sleeps after the first update that finds the value
// unchanged. Audio thread; the published value is read on the GUI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "engine/graph/ug_base.h"
#include "modules/display/VoltMeterReading.h"

class ug_volt_meter : public ug_base, public tw::IVoltMeterReading {
public:
  enum { PN_SIGNAL = 0, PN_MODE = 1, PN_UPDATE_RATE = 2 };
  ug_volt_meter();
  ug_base* Create() override { return new ug_volt_meter; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  float GetDisplayValue() const override { return m_display.load(std::memory_order_relaxed); }

  void SelectKernel();
  int UpdateRate() const { return m_update_rate > 0 ? m_update_rate : 2; }
  void UpdateDisplay();
  void ProcessDcAverage(int offset, int count);
  void ProcessMeanSquare(int offset, int count);

  std::atomic<float> m_display{-1.0f};
  int16_t m_mode = 0;
  int16_t m_update_rate = 0;
  bool m_may_sleep = false;
  bool m_timer_armed = false;
  float m_average = 0.0f;
  process_func_ptr m_kernel;
  float* m_in = nullptr;
  midi_input m_midi_in;
  midi_output m_midi_out;
};
