/*
 * Delays a signal through a circular buffer, with feedback and a read point that a voltage can
 * move. Open allocates for the longest delay, AllocateBuffer sets and clears the length in use,
 * and SetModulation turns the voltage into a read offset. ChooseKernel picks one of eight
 * instances of DelayKernel by which controls are running. Once the input is static,
 * ProcessDelayWatchSilence wraps that kernel until the output has stayed zero for a whole delay
 * length, then puts the module to sleep. ug_delay2 changes the defaults and the modulation range.
 */
#include "modules/filters/ug_delay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "modules/filters/FilterCoefficientTables.h"

ug_delay::ug_delay() = default;

// The buffer comes from calloc, so it must go back through free.
ug_delay::~ug_delay() { std::free(m_buffer); }

void ug_delay::ListDelayPlugs(std::vector<InterfaceObject>& list, const char* modDefault, const char* modRange,
                              const char* modHelp, const char* timeDefault) {
  list.push_back(InterfaceObject::Audio(&m_in, DR_IN, "Signal In", "", IO_NO_POLYPHONY));
  InterfaceObject mod = InterfaceObject::Audio(&m_mod, DR_IN, "Modulation", modDefault, IO_PLAIN, modHelp);
  mod.metaData = modRange;
  list.push_back(mod);
  list.push_back(InterfaceObject::Audio(&m_out, DR_OUT, "Signal Out", "", 0));
  list.push_back(InterfaceObject::Var(&m_delay_time, DR_PARAMETER, DT_FLOAT, "Delay Time (secs)", timeDefault, "", 0,
                                      "Max delay time in Seconds. Limited to maximum 10s."));
  list.push_back(InterfaceObject::Var(&m_interpolate, DR_PARAMETER, DT_BOOL, "Interpolate Output", "0", "", 0,
                                      "Provides smoother modulation of delay time, but increases CPU load"));
  InterfaceObject fb = InterfaceObject::Audio(&m_fb, DR_IN, "Feedback", "0", IO_PLAIN);
  fb.metaData = "10,0,10,0";
  list.push_back(fb);
}

void ug_delay::ListPlugs(std::vector<InterfaceObject>& list) {
  ListDelayPlugs(list, "5", "5,-5,5,-5", "Varies the delay time dynamically ( -5V to +5V )", "0.25");
}

int ug_delay::Open() {
  ug_base::Open();
  if (static_cast<int>(plugs.size()) < kPlugCount) return 0;  // a pin list this class does not know
  plugs[kSignalOut]->TransmitState(m_clock, ST_RUN);
  // Allocated once at full capacity: a later change of delay time only changes m_length and needs
  // no new memory.
  if (!m_buffer) {
    // Room for the longest delay AllocateBuffer allows (sample rate x 10,
    // compared as floats), plus one for rounding.
    const float rate = EngineSampleRate();
    const int32_t cap = static_cast<int32_t>(std::max(rate * 10.0f, std::trunc(rate) * 10.0f)) + 1;
    m_buffer = static_cast<float*>(std::calloc(static_cast<size_t>(cap), sizeof(float)));
    m_capacity = m_buffer ? cap : 0;
  }
  AllocateBuffer();
  // Comes after AllocateBuffer because the read offset is scaled by m_length.
  SetModulation(plugs[kModulation]->GetCurrentValue());
  return 0;
}

// At 44100 Hz, 0.25 s gives 11025 samples and 12 s is cut to 441000. A zero, negative or NaN time
// keeps the length of 1. The clamp to m_capacity keeps the length inside the allocated buffer.
void ug_delay::AllocateBuffer() {
  const float rate = EngineSampleRate();
  const float samples = rate * m_delay_time;
  int32_t length = 1;
  if (samples > rate * 10.0f)
    length = static_cast<int32_t>(std::trunc(rate)) * 10;
  else if (samples >= 1.0f)  // also false for NaN
    length = static_cast<int32_t>(samples);
  length = std::clamp(length, 1, std::max(m_capacity, 1));
  m_length = length;
  if (m_buffer) std::fill(m_buffer, m_buffer + length, 0.0f);
  m_write_index = 0;
}

void ug_delay::SetModulation(float m) {
  const ReadPoint r = ModulationReadPoint(m);
  m_offset = r.offset;
  m_fraction = r.fraction;
}

ug_delay::ReadPoint ug_delay::ModulationReadPoint(float m) const {
  // The read index is (write index + offset) mod length: the delay is
  // length - offset samples. Outside 1 .. length the offset is clamped and
  // the read is not interpolated, so out-of-range voltages hold the longest
  // or the shortest delay instead of mixing in an unrelated sample.
  const float x = (m_k - m) * static_cast<float>(m_length);
  // With m_k = 1, length 1001 and m = 0.5, x is 500.5: offset 500 and fraction 0.5, a delay of
  // 500.5 samples. The negated test also sends NaN to the longest delay.
  if (!(x >= 1.0f)) return {1, 0.0f};
  if (x >= static_cast<float>(m_length)) return {m_length, 0.0f};
  const auto offset = static_cast<int32_t>(x);  // truncation toward zero, x > 0
  return {offset, x - static_cast<float>(offset)};
}

void ug_delay::OnPlugStateChange(uint32_t time, connector* c, state_type /*s*/) {
  if (static_cast<int>(plugs.size()) < kPlugCount) return;
  const UPlug* p = c->destination;
  // A new length makes the old read offset wrong, so the modulation is applied again. The kernel
  // choice does not depend on the length, hence the early return.
  if (p == plugs[kDelayTime]) {
    AllocateBuffer();
    SetModulation(plugs[kModulation]->GetCurrentValue());
    return;
  }
  if (p == plugs[kFeedback]) {
    // The static value, used by the kernels without running feedback; the others read the plug's
    // buffer for each sample.
    m_feedback_gain = plugs[kFeedback]->GetCurrentValue();
  } else if (p == plugs[kModulation]) {
    SetModulation(plugs[kModulation]->GetCurrentValue());
  }
  ChooseKernel();
  if (p == plugs[kSignalIn]) {
    // When the input stops, the buffer still holds up to m_length samples to play out, so the
    // silence count starts from the full length.
    m_hold_count = m_length;
    plugs[kSignalOut]->TransmitState(time, ST_RUN);
  }
}

void ug_delay::ChooseKernel() {
  static const process_func_ptr kKernels[8] = {
      static_cast<process_func_ptr>(&ug_delay::DelayPlain),
      static_cast<process_func_ptr>(&ug_delay::DelayModulated),
      static_cast<process_func_ptr>(&ug_delay::DelayFeedback),
      static_cast<process_func_ptr>(&ug_delay::DelayModulatedFeedback),
      static_cast<process_func_ptr>(&ug_delay::DelayInterp),
      static_cast<process_func_ptr>(&ug_delay::DelayInterpModulated),
      static_cast<process_func_ptr>(&ug_delay::DelayInterpFeedback),
      static_cast<process_func_ptr>(&ug_delay::DelayInterpModulatedFeedback),
  };
  if (!m_buffer) return;  // no memory: the output stays silent
  // The weights must follow the table's order: interpolation on, feedback running and modulation
  // static give 4 + 2 = 6, DelayInterpFeedback.
  const int i = (m_interpolate ? 4 : 0) + (plugs[kFeedback]->m_state == ST_RUN ? 2 : 0) +
                (plugs[kModulation]->m_state == ST_RUN ? 1 : 0);
  if (plugs[kSignalIn]->m_state == ST_RUN) {
    SetProcessFunction(kKernels[i]);
  } else {
    // With a static input the kernel still has to run for the stored samples and the feedback, so
    // it is called through the silence watch.
    m_inner = kKernels[i];
    SET_PROCESS_FUNC(&ug_delay::ProcessDelayWatchSilence);
  }
}

// The flags are compile-time constants in each instance, so the tests on them inside the loop need
// no run-time decision.
template <bool kInterp, bool kMod, bool kFb>
void ug_delay::DelayKernel(int start, int count) {
  const float* in = m_in + start;
  const float* mod = m_mod + start;
  const float* fb = m_fb + start;
  float* out = m_out + start;
  float* buf = m_buffer;
  const int32_t len = m_length;
  // Write index, read point and gain in locals for the block (the buffers
  // may alias the members), written back once.
  int32_t w = m_write_index;
  float y = m_last_out;
  ReadPoint point{m_offset, m_fraction};
  const float gain = m_feedback_gain;
  for (int i = 0; i < count; ++i) {
    if (kMod) point = ModulationReadPoint(mod[i]);
    // The write comes before the read: at offset len the read index equals w and returns the
    // sample just written, a delay of 0. y still holds the previous output here, so feedback adds
    // one sample to the loop.
    buf[w] = in[i] + y * (kFb ? fb[i] : gain);
    // w is at most len - 1, so r stays below 2 x len and one subtraction wraps it. With len 4, w 2
    // and offset 1, r is 3, the sample written three steps ago.
    int32_t r = w + point.offset;  // offset is 1 .. len
    if (r >= len) r -= len;
    if (kInterp) {
      int32_t r1 = r + 1;
      if (r1 >= len) r1 -= len;
      // At offset len the fraction is 0, so buf[r1], then the oldest sample, gets no weight.
      y = (1.0f - point.fraction) * buf[r] + point.fraction * buf[r1];
    } else {
      y = buf[r];
    }
    // Besides avoiding slow denormals, this lets a fading feedback tail reach exactly 0, which
    // ProcessDelayWatchSilence tests for.
    y = tw::FlushDenormal(y);
    out[i] = y;
    if (++w >= len) w = 0;
  }
  m_write_index = w;
  m_last_out = y;
  // Stores the last modulated point, so a kernel without modulation can go on from it.
  m_offset = point.offset;
  m_fraction = point.fraction;
}

void ug_delay::DelayPlain(int s, int n) { DelayKernel<false, false, false>(s, n); }
void ug_delay::DelayModulated(int s, int n) { DelayKernel<false, true, false>(s, n); }
void ug_delay::DelayFeedback(int s, int n) { DelayKernel<false, false, true>(s, n); }
void ug_delay::DelayModulatedFeedback(int s, int n) { DelayKernel<false, true, true>(s, n); }
void ug_delay::DelayInterp(int s, int n) { DelayKernel<true, false, false>(s, n); }
void ug_delay::DelayInterpModulated(int s, int n) { DelayKernel<true, true, false>(s, n); }
void ug_delay::DelayInterpFeedback(int s, int n) { DelayKernel<true, false, true>(s, n); }
void ug_delay::DelayInterpModulatedFeedback(int s, int n) { DelayKernel<true, true, true>(s, n); }

// Runs the chosen kernel, then counts down the silent samples. One nonzero sample restarts the
// count, because feedback can bring it round again after a full pass of the buffer.
void ug_delay::ProcessDelayWatchSilence(int start, int count) {
  (this->*m_inner)(start, count);
  const float* out = m_out + start;
  const bool silent = std::all_of(out, out + count, [](float v) { return v == 0.0f; });
  if (!silent) {
    m_hold_count = m_length;
    return;
  }
  m_hold_count -= count;
  // With length 11025 and calls of 100 samples, this is reached on the 111th silent call in a row.
  // The static state is stamped after the samples just written, which are still part of the
  // running output.
  if (m_hold_count <= 0) {
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
    plugs[kSignalOut]->TransmitState(m_clock + static_cast<uint32_t>(count), ST_STATIC);
  }
}

ug_delay2::ug_delay2() {
  // Makes the modulation run from 0 to 10 V: 0 V gives no delay, 2.5 V a quarter of the length,
  // and 10 V the longest, one sample short of the length.
  m_k = 1.0f;
  m_delay_time = 1.0f;
}

void ug_delay2::ListPlugs(std::vector<InterfaceObject>& list) {
  ListDelayPlugs(list, "10", "10,0,10,0", "Varies the delay time dynamically ( 0 to 10V )", "1.0");
}
