/*
 * Keeps a running average of the input, or of its square, and hands it to the panel through an
 * atomic float. The process function chosen by SelectKernel() updates m_average, and
 * UpdateDisplay(), a callback that queues itself again until the meter sleeps, copies it to
 * m_display when the two differ. m_timer_armed records that such a callback is pending, so a pin
 * change does not start a second one. VoltMeterVolts() turns the published number into volts.
 */
#include "modules/display/ug_volt_meter.h"

#include <cmath>

// Mode 1 publishes a mean square, so the root is taken here: 0.25 becomes 0.5 and reads 5 V. In
// that mode fmax() turns a negative value, such as the initial -1, or a NaN into 0 before the
// root.
float tw::VoltMeterVolts(float displayValue, int mode) {
  const float v = mode == 1 ? std::sqrt(std::fmax(displayValue, 0.0f)) : displayValue;
  return v * 10.0f;
}

ug_volt_meter::ug_volt_meter() : m_kernel(static_cast<process_func_ptr>(&ug_volt_meter::ProcessDcAverage)) {
  m_flags |= UGF_NO_VOICE_MONITOR | UGF_NO_POLYPHONY;
}

void ug_volt_meter::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_in, DR_IN, "Signal in", "0", IO_NO_POLYPHONY, "Input signal"));
  list.push_back(InterfaceObject::Var(&m_mode, DR_PARAMETER, DT_LIST, "Mode", "0", "DC,AC RMS", 0,
                                      "Choose between DC Average Voltage, or AC RMS Voltage Readout"));
  list.push_back(InterfaceObject::Var(&m_update_rate, DR_PARAMETER, DT_LIST, "Update Rate", "0", "Regular=2, Fast=5", 0,
                                      "Chooses how often the display is updated"));
  list.push_back(InterfaceObject::Var(&m_midi_in, DR_IN, DT_MIDI, "MIDI In", "0", "", IO_HIDE_WHEN_UNWIRED));
  list.push_back(InterfaceObject::Var(&m_midi_out, DR_OUT, DT_MIDI, "MIDI Out", "", "", IO_HIDE_WHEN_UNWIRED));
}

void ug_volt_meter::SelectKernel() {
  m_kernel = m_mode == 1 ? static_cast<process_func_ptr>(&ug_volt_meter::ProcessMeanSquare)
                         : static_cast<process_func_ptr>(&ug_volt_meter::ProcessDcAverage);
  SetProcessFunction(m_kernel);
}

int ug_volt_meter::Open() {
  ug_base::Open();
  SelectKernel();
  // -1 differs from an average of 0, so the first update publishes even when the input is silent.
  m_display.store(-1.0f, std::memory_order_relaxed);
  QueueCallback(m_clock, UG_FUNC(&ug_volt_meter::UpdateDisplay));
  m_timer_armed = true;
  return 0;
}

void ug_volt_meter::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type s) {
  Wake();
  const int pin = c ? c->destination->GetIndex() : -1;
  if (pin == PN_MODE) {
    SelectKernel();
    return;
  }
  // A stopping input needs no action here, because UpdateDisplay() reads the signal pin's state
  // itself when it decides about sleep.
  if (s == ST_STOP) return;
  SetProcessFunction(m_kernel);
  if (!m_timer_armed) {
    m_timer_armed = true;
    const double n = std::trunc(double(EngineSampleRate()) / UpdateRate());
    QueueCallback(m_clock + static_cast<uint32_t>(n >= 1.0 ? n : 1.0), UG_FUNC(&ug_volt_meter::UpdateDisplay));
  }
  m_may_sleep = false;
}

void ug_volt_meter::UpdateDisplay() {
  // At least one sample, so the timer always moves on.
  int32_t interval = static_cast<int32_t>(EngineSampleRate()) / UpdateRate();
  if (interval < 1) interval = 1;
  const float shown = m_display.load(std::memory_order_relaxed);
  bool published = false;
  if (m_average != shown) {
    // A NaN average is unequal even to itself. It is published once; at the next update both
    // values are NaN and the average restarts at 0, since the averaging would otherwise carry the
    // NaN on for good.
    if (std::isfinite(shown) || std::isfinite(m_average)) {
      m_display.store(m_average, std::memory_order_relaxed);
      RequestGuiRefresh();
      published = true;
    } else {
      m_average = 0.0f;
    }
  }
  if (m_may_sleep && !published) {
    m_timer_armed = false;
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  } else {
    SetProcessFunction(m_kernel);
    QueueCallback(m_clock + static_cast<uint32_t>(interval), UG_FUNC(&ug_volt_meter::UpdateDisplay));
  }
  // Read after the sleep decision above, so an input that has stopped still gets a further
  // interval of averaging before the meter can sleep.
  m_may_sleep = GetPlugCount() > PN_SIGNAL && plugs[PN_SIGNAL]->m_state != ST_RUN;
}

namespace {
// avg = (sum + (1000 - n) x avg) / 1000 over pieces of at most 500 samples:
// an engine block can be longer than 1000 samples, where the weight of
// the old average would turn negative.
template <class F>
float Average(const float* in, int offset, int count, float avg, F f) {
  // With a constant input of 1 and an old average of 0, a block of 1200 samples runs as pieces of
  // 500, 500 and 200, and the average goes to 0.5, 0.75 and 0.8.
  while (count > 0) {
    const int n = count < 500 ? count : 500;
    float sum = 0.0f;
    for (int i = offset; i < offset + n; ++i) sum += f(in[i]);
    avg = (sum + float(1000 - n) * avg) * 0.001f;
    offset += n;
    count -= n;
  }
  return avg;
}
}  // namespace

void ug_volt_meter::ProcessDcAverage(int offset, int count) {
  if (m_in) m_average = Average(m_in, offset, count, m_average, [](float x) { return x; });
}

void ug_volt_meter::ProcessMeanSquare(int offset, int count) {
  if (m_in) m_average = Average(m_in, offset, count, m_average, [](float x) { return x * x; });
}
