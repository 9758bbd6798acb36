/*
 * Drives a threshold lamp and a level meter with one scheme: a scan kernel gathers the period's
 * result in accumulator, and a timer that requeues itself turns it into the display value.
 * SelectMode pairs kernel and timer when the module opens. timer_pending tells whether a timer
 * event is queued, so that OnPlugStateChange can restart a stopped timer without queuing a second
 * one.
 */
#include "modules/display/ug_led.h"

#include <algorithm>
#include <cmath>

ug_led::ug_led() : ug_led(0) {}

ug_led::ug_led(int16_t modeOfClass) : mode(modeOfClass) { m_flags |= UGF_NO_VOICE_MONITOR | UGF_NO_POLYPHONY; }

void ug_led::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&input, DR_IN, "Signal in", "0", IO_NO_POLYPHONY, "Input signal"));
  InterfaceObject thr = InterfaceObject::Audio(&threshold, DR_IN, "Threshold", "3.333", IO_NO_POLYPHONY,
                                               "Voltage where light switches on");
  thr.metaData = "100, 0, 10, 0";
  list.push_back(thr);
  list.push_back(
      InterfaceObject::Var(&appearance, DR_PARAMETER, DT_LIST, "Appearance", "0", "LED", 0, "Not currently Used"));
  list.push_back(InterfaceObject::Var(&unused_midi_in, DR_IN, DT_MIDI, "MIDI In", "0", "", IO_HIDE_WHEN_UNWIRED));
  list.push_back(InterfaceObject::Var(&unused_midi_out, DR_OUT, DT_MIDI, "MIDI Out", "", "", IO_HIDE_WHEN_UNWIRED));
}

void ug_peak_meter::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&input, DR_IN, "Signal in", "0", IO_NO_POLYPHONY, "Input signal"));
  list.push_back(InterfaceObject::Var(&response, DR_IN, DT_LIST, "Response", "0", "Decibel, Linear", 0));
  list.push_back(InterfaceObject::Var(&unused_midi_in, DR_IN, DT_MIDI, "MIDI In", "0", "", IO_HIDE_WHEN_UNWIRED));
  list.push_back(InterfaceObject::Var(&unused_midi_out, DR_OUT, DT_MIDI, "MIDI Out", "", "", IO_HIDE_WHEN_UNWIRED));
}

int ug_led::Open() {
  ug_base::Open();
  SelectMode();
  // 44100 Hz gives 7350 samples. The minimum of 1 keeps a very low rate from requeuing the timer
  // at its own time.
  period = std::max(1, static_cast<int32_t>(std::floor(EngineSampleRate())) / 6);
  // No lamp state equals -1, so the first comparison finds a difference and even a dark lamp
  // requests a refresh.
  display_value.store(-1.0f, std::memory_order_relaxed);
  QueueCallback(m_clock, period_timer);
  timer_pending = true;
  return 0;
}

void ug_led::SelectMode() {
  if (mode == 0) {
    scan_kernel = static_cast<process_func_ptr>(&ug_led::ScanThreshold);
    period_timer = UG_FUNC(&ug_led::OnLedTimer);
  } else {
    scan_kernel = static_cast<process_func_ptr>(&ug_led::ScanPeak);
    period_timer = UG_FUNC(&ug_led::OnMeterTimer);
  }
  SetProcessFunction(scan_kernel);
}

void ug_led::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type s) {
  Wake();
  if (c->destination != plugs[0] || s == ST_STOP) return;
  SetProcessFunction(scan_kernel);
  if (!timer_pending) {
    accumulator = 0.0f;
    timer_pending = true;
    QueueCallback(m_clock + static_cast<uint32_t>(period), period_timer);
  }
  // Gives the new input state a further whole period of scanning before OnLedTimer may sleep.
  input_static = false;
}

void ug_led::SetDisplay(float v) {
  display_value.store(v, std::memory_order_relaxed);
  RequestGuiRefresh();
}

void ug_led::ScanThreshold(int pos, int count) {
  for (int i = pos; i < pos + count; ++i) {
    if (input[i] > threshold[i]) {
      SET_PROCESS_FUNC(&ug_base::ProcessNothing);  // lit for the rest of the period
      // Keeps the lamp lit when OnLedTimer publishes accumulator at the end of the period; the
      // display is also set here so that the light does not wait for that.
      accumulator = 100.0f;
      if (GetDisplayValue() != 100.0f) SetDisplay(100.0f);
      return;
    }
  }
}

void ug_led::OnLedTimer() {
  if (accumulator != GetDisplayValue()) SetDisplay(accumulator);
  if (input_static) {
    timer_pending = false;
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  } else {
    SetProcessFunction(scan_kernel);
    accumulator = 0.0f;
    QueueCallback(m_clock + static_cast<uint32_t>(period), period_timer);
  }
  // Set after the test above, so an input that has stopped running is scanned for one more period
  // and the module sleeps on the next call.
  if (plugs[0]->m_state != ST_RUN) input_static = true;
}

void ug_led::ScanPeak(int pos, int count) {
  // Continues from earlier blocks, so the peak covers the whole period.
  float peak = accumulator;
  for (int i = pos; i < pos + count; ++i) peak = std::max(peak, input[i]);
  accumulator = peak;
}

void ug_led::OnMeterTimer() {
  double target;
  if (response == 1) {
    target = double(accumulator) * 100.0;
  } else {
    double x = 2.0 * double(accumulator);
    // The negated test also catches NaN. Silence gives 22.5 * -12 + 90 = -180, which is held at
    // -100; a peak of 0.5 gives 90.
    if (!(x > 1e-12)) x = 1e-12;
    target = std::max(-100.0, 22.5 * std::log10(x) + 90.0);
  }
  const float display = GetDisplayValue();
  const float delta = static_cast<float>(std::max(target - double(display), -20.0));
  if (delta != 0.0f) SetDisplay(display + delta);
  const float now = plugs[0]->GetCurrentValue();
  if (now != accumulator || delta != 0.0f || plugs[0]->m_state == ST_RUN) {
    QueueCallback(m_clock + static_cast<uint32_t>(period), period_timer);
    // Seeding with the present value instead of 0 lets a constant negative input compare equal
    // next time, which stopping the timer requires.
    accumulator = now;
  } else {
    // Settled on a static input: nothing changes until the input does.
    timer_pending = false;
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  }
}
