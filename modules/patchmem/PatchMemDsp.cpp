/*
 * Holds the DSP side of the patch-memory modules. The value modules do no work per sample: their
 * input and output plugs share one variable, so a change only has to be announced downstream. The
 * level meter splits its work in two: a kernel chosen by "Response" follows the signal into
 * m_level, and OnTimer publishes that level at the update rate through an atomic float and asks
 * for a GUI refresh. The timer also puts the meter to sleep, and a signal change starts it again.
 */
#include "modules/patchmem/PatchMemDsp.h"

#include <cmath>

#include "engine/registry/ModuleRegistry.h"
#include "modules/filters/FilterCoefficientTables.h"
#include "modules/display/ug_peak_det.h"

namespace {
// The coefficient of a one-pole follower with time constant t seconds.
float TimeCoefficient(double t, double sr) { return static_cast<float>(std::exp(-1.0 / (t * sr))); }
}  // namespace

// --- patch-memory inputs ---------------------------------------------------------

int ug_param_in_base::Open() {
  ug_base::Open();
  SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  return 0;
}

void ug_param_in_base::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type /*s*/) {
  if (m_output_plug >= GetPlugCount()) return;
  UPlug* out = plugs[m_output_plug];
  // The announcement concerns this same plug, so an event from it must not be announced again.
  if (c && c->destination == out) return;
  out->TransmitState(m_clock, ST_STATIC);
}

// The modules' DSP plugs are exactly the two that share the value (every
// other pin belongs to the twin), so each plug of the value's type is bound
// to it, whichever numbering the builder hands over.
void ug_param_enum_in2::AssignPlugVariable(int /*pin*/, UPlug* plug) {
  if (plug->DataType == DT_LIST) plug->io_variable = &m_value;
}

void ug_param_float_in2::AssignPlugVariable(int /*pin*/, UPlug* plug) {
  if (plug->DataType == DT_FLOAT) plug->io_variable = &m_value;
}

void ug_param_float_out2::AssignPlugVariable(int /*pin*/, UPlug* plug) {
  if (plug->DataType == DT_FLOAT) plug->io_variable = &m_value;
}

void ug_param_text_in::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&m_value, DR_IN, DT_TEXT, "Value", "", "", IO_PATCH_TO_DSP | IO_GUI_ONLY));
  list.push_back(InterfaceObject::Var(&m_value, DR_OUT, DT_TEXT, "Text Out", "", "", 0));
  list.push_back(InterfaceObject::Var(&m_file_dialog, DR_IN, DT_BOOL, "File Dialog", "", "", IO_GUI_ONLY));
  list.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_TEXT, "Name", "", "", IO_GUI_ONLY));
}

// --- level meter -----------------------------------------------------------------

ug_param_float_out::ug_param_float_out() { m_flags |= UGF_NO_VOICE_MONITOR | UGF_NO_POLYPHONY; }

void ug_param_float_out::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&m_input, DR_IN, "Signal in", "0", IO_NO_POLYPHONY, "Input signal"));
  list.push_back(InterfaceObject::Var(&m_unused_midi_in, DR_IN, DT_MIDI, "MIDI In", "0", "", IO_HIDE_WHEN_UNWIRED));
  list.push_back(InterfaceObject::Var(&m_unused_midi_out, DR_OUT, DT_MIDI, "MIDI Out", "", "", IO_HIDE_WHEN_UNWIRED));
  // Counting from 0, the default 4 picks DC (Fast).
  list.push_back(InterfaceObject::Var(&m_response, DR_PARAMETER, DT_LIST, "Response", "4",
                                      "VU,PPM,Peak,HeadRoom, DC (Fast), DC Average", 0));
  list.push_back(InterfaceObject::Var(&m_update_rate, DR_PARAMETER, DT_LIST, "Update Rate", "10",
                                      "1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40", 0));
}

// Chooses the kernel and its coefficients but does not install the kernel; Open, a signal event or
// the next timer pass that keeps running does. A coefficient is the share of the old distance kept
// per sample, so 0 follows at once and values near 1 follow slowly.
void ug_param_float_out::SetupResponse() {
  const double sr = EngineSampleRate();
  switch (m_response) {
    case VU:
      m_attack = m_release = TimeCoefficient(0.1, sr);
      m_kernel = static_cast<process_func_ptr>(&ug_param_float_out::ProcessRms);
      break;
    case PPM:
      m_attack = TimeCoefficient(0.017, sr);
      m_release = TimeCoefficient(0.65, sr);
      m_kernel = static_cast<process_func_ptr>(&ug_param_float_out::ProcessRms);
      break;
    case PEAK:
    case HEADROOM:
      // With no attack time a louder sample is taken over whole, and only the fall is smoothed,
      // over 30 ms.
      m_attack = 0.0f;
      m_release = TimeCoefficient(0.03, sr);
      m_kernel = static_cast<process_func_ptr>(&ug_param_float_out::ProcessPeak);
      break;
    case DC_AVERAGE:
      m_attack = TimeCoefficient(0.017, sr);
      m_release = TimeCoefficient(0.65, sr);
      m_kernel = static_cast<process_func_ptr>(&ug_param_float_out::ProcessAverage);
      break;
    default:  // DC (Fast): the timer reads the input itself
      m_attack = 0.0f;
      m_release = TimeCoefficient(0.03, sr);
      m_kernel = static_cast<process_func_ptr>(&ug_base::ProcessNothing);
      break;
  }
}

void ug_param_float_out::SetupInterval() {
  // A rate outside the list (a damaged project) still gives a sane period.
  const double rate = m_update_rate > 0 ? m_update_rate : 10;
  // At 44.1 kHz and 10 Hz this gives 44100 / 10.03, cut to 4396 samples. The lower limit of 1
  // keeps the timer from queueing itself again at the same clock.
  m_interval = static_cast<int32_t>(EngineSampleRate() / (rate + 0.03));
  if (m_interval < 1) m_interval = 1;
}

int ug_param_float_out::Open() {
  ug_base::Open();
  SetupResponse();
  SetupInterval();
  SetProcessFunction(m_kernel);
  // Lies far outside normal readings, so the first timer pass publishes even a level of 0.
  m_output.store(-1000.0f, std::memory_order_relaxed);
  QueueCallback(m_clock, UG_FUNC(&ug_param_float_out::OnTimer));
  m_timer_running = true;
  // Smooths the squared signal with a corner near 100 Hz; the coefficient is about 0.986 at 44.1
  // kHz.
  m_ms_coef = static_cast<float>(std::exp(-2.0 * M_PI * 100.0 / EngineSampleRate()));
  return 0;
}

void ug_param_float_out::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type s) {
  Wake();
  if (!c) return;
  if (c->destination == plugs[PN_RESPONSE]) SetupResponse();
  if (c->destination == plugs[PN_RATE]) SetupInterval();
  if (c->destination != plugs[PN_SIGNAL] || s == ST_STOP) return;
  SetProcessFunction(m_kernel);
  // A timer still running must not be queued again, or two chains of callbacks would go on side by
  // side.
  if (!m_timer_running) {
    m_timer_running = true;
    QueueCallback(m_clock + static_cast<uint32_t>(m_interval), UG_FUNC(&ug_param_float_out::OnTimer));
  }
  m_stopped = false;
}

void ug_param_float_out::ProcessRms(int pos, int count) {
  float s = m_mean_square;
  float level = m_level;
  for (int i = pos; i < pos + count; ++i) {
    const float x2 = m_input[i] * m_input[i];
    // The square is smoothed first and its root then followed with attack and release, so a steady
    // 0.5 settles at 0.5 whatever its sign. Flushing denormals keeps the decaying tails from
    // slowing the loop.
    s = tw::FlushDenormal(x2 + m_ms_coef * (s - x2));
    const float r = std::sqrt(s);
    const float d = level - r;
    level = tw::FlushDenormal(r + d * (d < 0.0f ? m_attack : m_release));
  }
  m_mean_square = s;
  m_level = level;
}

void ug_param_float_out::ProcessPeak(int pos, int count) {
  float level = m_level;
  for (int i = pos; i < pos + count; ++i) {
    const float a = std::fabs(m_input[i]);
    const float d = level - a;
    level = tw::FlushDenormal(a + d * (d < 0.0f ? m_attack : m_release));
  }
  m_level = level;
}

void ug_param_float_out::ProcessAverage(int pos, int count) {
  float level = m_level;
  for (int i = pos; i < pos + count; ++i) {
    const float x = m_input[i];
    // The sign is kept, so equal swings above and below zero cancel and the DC part remains.
    level = tw::FlushDenormal(x + (level - x) * m_release);
  }
  m_level = level;
}

void ug_param_float_out::OnTimer() {
  float b = m_level;
  // Headroom is the distance to full level: a peak of 0.25 reads 0.75.
  if (m_response == HEADROOM) b = 1.0f - m_level;
  if (m_response == DC_FAST) b = plugs[PN_SIGNAL]->GetCurrentValue();
  // A NaN reading (from a NaN input) is shown once rather than every period.
  if (std::fabs(CurrentReading() - b) >= 1e-8f || (std::isnan(b) && !std::isnan(CurrentReading()))) {
    m_output.store(b, std::memory_order_relaxed);
    m_stopped = false;
    RequestGuiRefresh();
  }
  // Sleep takes two passes. The first to find the signal not running sets m_stopped at its end; a
  // later pass sleeps only if the reading has not changed, because publishing clears the flag. A
  // falling level is thus followed until it settles. Moving the last line above this test would
  // cut that off.
  if (m_stopped) {
    m_timer_running = false;
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  } else {
    SetProcessFunction(m_kernel);
    QueueCallback(m_clock + static_cast<uint32_t>(m_interval), UG_FUNC(&ug_param_float_out::OnTimer));
  }
  if (plugs[PN_SIGNAL]->m_state != ST_RUN) m_stopped = true;
}

namespace tw {
void RegisterPatchMemDsp() {
  BindDsp<ug_param_enum_in2>("PatchMemListIn2");
  BindDsp<ug_param_float_in2>("PatchMemFloatIn");
  BindDsp<ug_param_text_in>("Patch Mem - Text in");
  // Both float output names share one class, as they differ in nothing on the DSP side.
  BindDsp<ug_param_float_out2>("PatchMemFloatOut");
  BindDsp<ug_param_float_out2>("PatchMemFloatOutB");
  BindDsp<ug_param_float_out>("Patch Parameter - Level Out");
}
}  // namespace tw
