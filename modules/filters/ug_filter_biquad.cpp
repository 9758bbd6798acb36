#include "modules/filters/ug_filter_biquad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/graph/LookupTable.h"
#include "engine/master/SampleRateRange.h"
#include "engine/voices/VoiceGroup.h"

namespace {
constexpr float kAntiDenormal = 1.0e-18f;
constexpr float kSettleLevel = 1.5e-6f;

// Adding and taking away a tiny constant rounds anything far below it to an
// exact zero, so recursive states never turn denormal.
inline float Flush(float v) { return (v + kAntiDenormal) - kAntiDenormal; }

// Above this magnitude Flush returns its argument unchanged (checked for
// every float): the constant is less than half a unit in the last place.
constexpr float kFlushIsExact = 0x1p-35f;

// Flush for a value on the ladder's sample-to-sample dependency chain. The
// kernel's speed is the latency of that chain, and the add and subtract of
// the guard are part of it; a signal's states are nearly always far above
// the guard's reach, so a branch the processor predicts takes them off the
// chain while every result stays the same bits.
inline float FlushOnChain(float v) {
  if (__builtin_expect(std::fabs(v) > kFlushIsExact, 1)) return v;
  return Flush(v);
}

void CoefficientsFromFrequency(double f, double sampleRate, float& k, float& p, float& scale) {
  const double fc = 2.0 * f / sampleRate;
  const double kk = 3.6 * fc - 1.6 * fc * fc - 1.0;
  const double pp = (kk + 1.0) * 0.5;
  k = static_cast<float>(kk);
  p = static_cast<float>(pp);
  scale = static_cast<float>(std::exp((1.0 - pp) * 1.386249));
}
}  // namespace

void ListFilterPlugs(std::vector<InterfaceObject>& list, const FilterPlugBindings& b, int32_t modeFlags,
                     int32_t boostFlags) {
  list.push_back(InterfaceObject::Audio(b.signal, DR_IN, "Signal", "0", IO_NO_POLYPHONY));
  list.push_back(
      InterfaceObject::Audio(b.pitch, DR_IN, "Pitch", "5", IO_PLAIN,
                             "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable"));
  list.push_back(
      InterfaceObject::Audio(b.resonance, DR_IN, "Resonance", "5", IO_PLAIN, "Emphasises the Cutoff frequency"));
  list.push_back(InterfaceObject::Audio(b.output, DR_OUT, "Output", "0", 0));
  list.push_back(
      InterfaceObject::Var(b.mode, DR_IN, DT_LIST, "Mode", "0", "4 Pole LP", modeFlags, "Not used at present"));
  InterfaceObject boost = InterfaceObject::Audio(b.boost, DR_IN, "Boost/Cut", "0", boostFlags,
                                                 "For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT");
  boost.metaData = "10,-10,10,-10";
  list.push_back(boost);
  list.push_back(InterfaceObject::Var(b.freqScale, DR_PARAMETER, DT_LIST, "Freq Scale", "0",
                                      "1 Volt/Octave, 1 Volt/kHz ", 0,
                                      "Switches between 1 Volt per Octave or 1 Volt per kHz response."));
}

void ug_filter_biquad::ListPlugs(std::vector<InterfaceObject>& list) {
  ListFilterPlugs(list, {&m_signal, &m_pitch, &m_resonance, &m_output, &m_mode_unused, &m_boost_unused, &m_freq_scale},
                  IO_HIDE_WHEN_UNWIRED, IO_HIDE_WHEN_UNWIRED | IO_PLAIN);
}

void ug_filter_biquad::FillTables(ULookup* scale, ULookup* kp, float sampleRate) {
  scale->SetSize(514);
  kp->SetSize(514);
  for (int i = 0; i < 514; ++i) {
    const double f = std::min(440.0 * std::pow(2.0, i * 0.01953125 - 5.0), 0.5 * sampleRate);
    float k, p, s;
    CoefficientsFromFrequency(f, sampleRate, k, p, s);
    kp->SetValue(i, k);
    scale->SetValue(i, s);
  }
  scale->filled = true;
  kp->filled = true;
}

int ug_filter_biquad::Open() {
  const float rate = EngineSampleRate();
  const auto key = static_cast<int32_t>(std::trunc(rate));
  GetSharedLookup("Moog LP Scale", m_scale_table, key);
  GetSharedLookup("Moog LP kp", m_kp_table, key);
  if (m_scale_table && m_kp_table) {
    if (!m_scale_table->filled || !m_kp_table->filled || m_scale_table->size < 514 || m_kp_table->size < 514)
      FillTables(m_scale_table, m_kp_table, rate);
  } else {
    // Without shared tables the cutoff is computed directly.
    m_scale_table = m_kp_table = nullptr;
  }
  ug_base::Open();
  ClearStates();
  SET_PROCESS_FUNC(&ug_filter_biquad::MoogModulated);
  if (plugs.size() <= PN_FREQ_SCALE) SET_PROCESS_FUNC(&ug_base::ProcessNothing);  // a damaged project
  return 0;
}

void ug_filter_biquad::ClearStates() { m_x1 = m_y1 = m_y1_old = m_y2 = m_y2_old = m_y3 = m_y3_old = m_y4 = 0.0f; }

void ug_filter_biquad::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type /*s*/) {
  if (plugs.size() <= PN_FREQ_SCALE) return;
  UPlug* p = c->destination;
  if (p == plugs[PN_RESONANCE] || p == plugs[PN_PITCH] || p == plugs[PN_FREQ_SCALE])
    MoogSetCutoff(plugs[PN_PITCH]->GetCurrentValue(), plugs[PN_RESONANCE]->GetCurrentValue());
  else if (p == plugs[PN_SIGNAL])
    plugs[PN_OUTPUT]->TransmitState(m_clock, ST_RUN);

  if (plugs[PN_PITCH]->m_state == ST_RUN || plugs[PN_RESONANCE]->m_state == ST_RUN)
    SET_PROCESS_FUNC(&ug_filter_biquad::MoogModulated);
  else if (plugs[PN_SIGNAL]->m_state == ST_RUN)
    SET_PROCESS_FUNC(&ug_filter_biquad::MoogPlain);
  else
    SET_PROCESS_FUNC(&ug_filter_biquad::MoogDecay);

  if (m_settled) {
    m_settled = false;
    QueueCallback(m_clock + 50, UG_FUNC(&ug_filter_biquad::MoogSettleCheck));
  }
}

// Audio thread.
ug_filter_biquad::LadderCoefficients ug_filter_biquad::CutoffCoefficients(float v) const {
  LadderCoefficients c;
  if (m_freq_scale == 0 && v >= 0.0f && m_kp_table) {
    const float x = std::min(v, 1.0f);
    c.k = m_kp_table->GetValueInterpolated(x);
    c.p = (c.k + 1.0f) * 0.5f;
    c.scale = m_scale_table->GetValueInterpolated(x);
  } else {
    const double rate = EngineSampleRate();
    double f;
    if (m_freq_scale == 0)
      f = 440.0 * std::pow(2.0, std::min(v, 1.0f) * 10.0 - 5.0);
    else
      f = v * 10000.0;
    // A pitch that is not a number would poison the ladder for good.
    if (!(f == f)) f = 0.0;
    f = std::min(f, 0.495 * rate);
    CoefficientsFromFrequency(f, rate, c.k, c.p, c.scale);
  }
  return c;
}

void ug_filter_biquad::MoogSetCutoff(float v, float res) {
  const LadderCoefficients c = CutoffCoefficients(v);
  m_k = c.k;
  m_p = c.p;
  m_scale = c.scale;
  m_r = res * c.scale;
}

// The ladder's state, copied into locals for the length of a block so the
// compiler keeps it in registers (the output buffer may alias the members,
// which would otherwise force a store and reload of every stage per sample).
struct ug_filter_biquad::LadderState {
  float x1, y1, y1_old, y2, y2_old, y3, y3_old, y4;

  explicit LadderState(const ug_filter_biquad& f)
      : x1(f.m_x1),
        y1(f.m_y1),
        y1_old(f.m_y1_old),
        y2(f.m_y2),
        y2_old(f.m_y2_old),
        y3(f.m_y3),
        y3_old(f.m_y3_old),
        y4(f.m_y4) {}

  void StoreTo(ug_filter_biquad& f) const {
    f.m_x1 = x1;
    f.m_y1 = y1;
    f.m_y1_old = y1_old;
    f.m_y2 = y2;
    f.m_y2_old = y2_old;
    f.m_y3 = y3;
    f.m_y3_old = y3_old;
    f.m_y4 = y4;
  }

  // One sample through the ladder. The decay kernel also flushes the first
  // three stages so a dying tail reaches exact zeros.
  template <bool kFlushStages>
  float Step(float x, float r, float p, float k) {
    const float in = x - r * y4;
    y1 = (in + x1) * p - k * y1;
    if constexpr (kFlushStages) y1 = FlushOnChain(y1);
    y2 = (y1 + y1_old) * p - k * y2;
    if constexpr (kFlushStages) y2 = FlushOnChain(y2);
    y3 = (y2 + y2_old) * p - k * y3;
    if constexpr (kFlushStages) y3 = FlushOnChain(y3);
    const float t = (y3 + y3_old) * p - k * y4;
    const float c = t - t * t * t * 0.1666667f;
    x1 = in;
    y1_old = y1;
    y2_old = y2;
    y3_old = y3;
    // The cubic's clip: past its peak the output would change sign. Rare,
    // so a predicted branch too (a clipped 0 flushes to itself).
    const bool clipped = (c < 0.0f && t > 0.0f) || (c > 0.0f && t < 0.0f);
    y4 = __builtin_expect(clipped, 0) ? 0.0f : FlushOnChain(c);
    return y4;
  }
};

template <bool kFlushStages>
void ug_filter_biquad::MoogStatic(int start_pos, int sampleframes) {
  const float* in = m_signal + start_pos;
  float* out = m_output + start_pos;
  const float r = m_r, p = m_p, k = m_k;
  LadderState s(*this);
  for (int i = 0; i < sampleframes; ++i) out[i] = s.template Step<kFlushStages>(in[i], r, p, k);
  // Once per call; where only the host's call cut the run, at the end of
  // the call going on from it, or when something reaches the filter at the
  // cut first.
  m_flush_owed = m_run_continued;
  if (!m_flush_owed) s.x1 = Flush(s.x1);
  s.StoreTo(*this);
}

void ug_filter_biquad::OnHostCutSettle() {
  if (!m_flush_owed) return;
  m_flush_owed = false;
  m_x1 = Flush(m_x1);
}

void ug_filter_biquad::MoogPlain(int start_pos, int sampleframes) { MoogStatic<false>(start_pos, sampleframes); }

void ug_filter_biquad::MoogDecay(int start_pos, int sampleframes) { MoogStatic<true>(start_pos, sampleframes); }

void ug_filter_biquad::MoogModulated(int start_pos, int sampleframes) {
  const float* in = m_signal + start_pos;
  const float* pitch = m_pitch + start_pos;
  const float* res = m_resonance + start_pos;
  float* out = m_output + start_pos;
  if (sampleframes <= 0) return;
  // Coefficients in locals too: written to the members once, after the block.
  LadderCoefficients c{};
  float r = 0.0f;
  LadderState s(*this);
  for (int i = 0; i < sampleframes; ++i) {
    c = CutoffCoefficients(pitch[i]);
    r = res[i] * c.scale;
    out[i] = s.Step<false>(in[i], r, c.p, c.k);
  }
  s.StoreTo(*this);
  m_k = c.k;
  m_p = c.p;
  m_scale = c.scale;
  m_r = r;
}

// Timed callback, audio thread.
void ug_filter_biquad::MoogSettleCheck() {
  if (!std::isfinite(m_y4)) ClearStates();
  if (m_settled) return;
  const uint32_t oneSecond = tw::TimerSamples(1.0, EngineSampleRate());
  if (plugs[PN_SIGNAL]->m_state == ST_RUN) {
    QueueCallback(m_clock + oneSecond, UG_FUNC(&ug_filter_biquad::MoogSettleCheck));
    return;
  }
  if (std::fabs(m_x1) < kSettleLevel) {
    m_x1 = 0.0f;
    bool y4Cleared = false;
    if (std::fabs(m_y4) < kSettleLevel && m_y4 != 0.0f && plugs[PN_SIGNAL]->GetCurrentValue() == 0.0f) {
      m_y4 = 0.0f;
      y4Cleared = true;
    }
    for (float* y : {&m_y1, &m_y2, &m_y3})
      if (std::fabs(*y) < kSettleLevel) *y = 0.0f;
    if (y4Cleared) {
      QueueCallback(m_clock + oneSecond, UG_FUNC(&ug_filter_biquad::MoogSettleCheck));
      return;
    }
  }
  const int n = EngineBlockSize();
  const float first = m_output[0];
  bool constant = true;
  for (int i = 1; i < n && constant; ++i) constant = m_output[i] == first;
  if (constant) {
    m_settled = true;
    plugs[PN_OUTPUT]->TransmitState(m_clock, ST_STOP);
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  } else {
    QueueCallback(m_clock + oneSecond, UG_FUNC(&ug_filter_biquad::MoogSettleCheck));
  }
}

// --- voice groups ---

namespace {
// Lanes of voices side by side: W floats, compiled as two or four SSE
// registers on the baseline instruction set and as one or two AVX ones
// where the processor has AVX2.
// Eight voices side by side: two SSE registers on the baseline
// instruction set, one AVX register where the processor has AVX2.
typedef float Lanes8 __attribute__((vector_size(8 * sizeof(float))));

// Samples per stretch gathered from the voices' buffers into lane order.
constexpr int kChunk = 32;

enum LadderForm { kFormPlain, kFormDecay, kFormModulated, kLadderForms };

// Flush over lanes; the same operations as Flush (FlushOnChain returns
// Flush's value for every float, it only takes a shortcut). Vectors go by
// reference: these compile for both instruction sets.
template <class V>
inline void FlushLanes(V& v) {
  const V tiny = V{} + kAntiDenormal;
  v = (v + tiny) - tiny;
}

// True when any lane of a comparison's mask is set.
template <class M>
inline bool AnyLane(const M& m) {
  int64_t words[sizeof(M) / sizeof(int64_t)];
  std::memcpy(words, &m, sizeof m);
  int64_t any = 0;
  for (int64_t w : words) any |= w;
  return any != 0;
}

// True when some lane is within Flush's reach (Flush returns every other
// value unchanged).
template <class V>
inline bool AnyWithinFlush(const V& v) {
  const V edge = V{} + kFlushIsExact;
  return AnyLane(~((v > edge) | (v < -edge)));
}

// FlushLanes for a value on the ladder's dependency chain: as the scalar
// kernel's FlushOnChain, a predicted branch takes the add and subtract off
// the chain while no lane needs them.
template <class V>
inline void FlushLanesOnChain(V& v) {
  if (__builtin_expect(AnyWithinFlush(v), 0)) FlushLanes(v);
}
}  // namespace

class LadderGroupKernel final : public VoiceGroupKernel {
public:
  int FormCount() const override { return kLadderForms; }
  int FormOf(const ug_base* m) const override {
    const ug_base::process_func_ptr f = m->process_function;
    if (f == static_cast<ug_base::process_func_ptr>(&ug_filter_biquad::MoogPlain)) return kFormPlain;
    if (f == static_cast<ug_base::process_func_ptr>(&ug_filter_biquad::MoogDecay)) return kFormDecay;
    if (f == static_cast<ug_base::process_func_ptr>(&ug_filter_biquad::MoogModulated)) return kFormModulated;
    return -1;
  }
  void Run(int form, ug_base* const* lanes, const bool* ends, int count, int pos, int n) const override {
    const bool avx2 = VoiceGroup::UseAvx2();
    for (int first = 0; first < count; first += 16) {
      const int c = count - first < 16 ? count - first : 16;
      if (avx2)
        RunAvx2(form, lanes + first, ends + first, c, pos, n);
      else
        RunBaseline(form, lanes + first, ends + first, c, pos, n);
    }
  }

private:
  static void RunBaseline(int form, ug_base* const* lanes, const bool* ends, int count, int pos, int n) {
    Dispatch(form, lanes, ends, count, pos, n);
  }
  __attribute__((target("avx2"))) static void RunAvx2(int form, ug_base* const* lanes, const bool* ends, int count,
                                                      int pos, int n) {
    Dispatch(form, lanes, ends, count, pos, n);
  }

  __attribute__((always_inline)) static inline void Dispatch(int form, ug_base* const* lanes, const bool* ends,
                                                             int count, int pos, int n) {
    // Sixteen voices as two independent chains of eight, interleaved.
    if (count > 8) {
      Forms<2>(form, lanes, ends, count, pos, n);
    } else {
      Forms<1>(form, lanes, ends, count, pos, n);
    }
  }
  template <int B>
  __attribute__((always_inline)) static inline void Forms(int form, ug_base* const* lanes, const bool* ends, int count,
                                                          int pos, int n) {
    if (form == kFormPlain)
      Ladder<B, false, false>(lanes, ends, count, pos, n);
    else if (form == kFormDecay)
      Ladder<B, true, false>(lanes, ends, count, pos, n);
    else
      Ladder<B, false, true>(lanes, ends, count, pos, n);
  }

  // count voices (1..8*B) through the ladder over samples pos .. pos+n-1,
  // in B vectors of eight. Lanes past count repeat the first voice and are
  // thrown away.
  template <int B, bool kFlushStages, bool kModulated>
  __attribute__((always_inline)) static inline void Ladder(ug_base* const* lanes, const bool* ends, int count, int pos,
                                                           int n) {
    typedef Lanes8 V;
    constexpr int W = 8 * B;
    ug_filter_biquad* f[W];
    for (int j = 0; j < W; ++j) f[j] = static_cast<ug_filter_biquad*>(lanes[j < count ? j : 0]);
    V x1[B], y1[B], y1_old[B], y2[B], y2_old[B], y3[B], y3_old[B], y4[B], r[B], p[B], k[B];
    for (int b = 0; b < B; ++b)
      for (int j = 0; j < 8; ++j) {
        const ug_filter_biquad& s = *f[b * 8 + j];
        x1[b][j] = s.m_x1;
        y1[b][j] = s.m_y1;
        y1_old[b][j] = s.m_y1_old;
        y2[b][j] = s.m_y2;
        y2_old[b][j] = s.m_y2_old;
        y3[b][j] = s.m_y3;
        y3_old[b][j] = s.m_y3_old;
        y4[b][j] = s.m_y4;
        r[b][j] = s.m_r;
        p[b][j] = s.m_p;
        k[b][j] = s.m_k;
      }
    const V zero{};
    const V sixth = zero + 0.1666667f;
    alignas(64) float in[kChunk * W];
    alignas(64) float out[kChunk * W];
    alignas(64) float kIn[kModulated ? kChunk * W : 1];
    alignas(64) float pIn[kModulated ? kChunk * W : 1];
    alignas(64) float rIn[kModulated ? kChunk * W : 1];
    ug_filter_biquad::LadderCoefficients last[W];
    float lastR[W];
    for (int at = 0; at < n; at += kChunk) {
      const int m = n - at < kChunk ? n - at : kChunk;
      for (int j = 0; j < W; ++j) {
        const float* src = f[j]->m_signal + pos + at;
        for (int i = 0; i < m; ++i) in[i * W + j] = src[i];
      }
      if constexpr (kModulated) {
        // Coefficients per voice and sample, as the scalar kernel makes
        // them (off the ladder's dependency chain).
        for (int j = 0; j < count; ++j) {
          const float* pitch = f[j]->m_pitch + pos + at;
          const float* res = f[j]->m_resonance + pos + at;
          ug_filter_biquad::LadderCoefficients c{};
          float rr = 0.0f;
          for (int i = 0; i < m; ++i) {
            c = f[j]->CutoffCoefficients(pitch[i]);
            rr = res[i] * c.scale;
            kIn[i * W + j] = c.k;
            pIn[i * W + j] = c.p;
            rIn[i * W + j] = rr;
          }
          last[j] = c;
          lastR[j] = rr;
        }
        for (int j = count; j < W; ++j)
          for (int i = 0; i < m; ++i) {
            kIn[i * W + j] = kIn[i * W];
            pIn[i * W + j] = pIn[i * W];
            rIn[i * W + j] = rIn[i * W];
          }
      }
      for (int i = 0; i < m; ++i) {
        V c[B];
        decltype(zero < zero) clipped[B];
        bool rare = false;
        for (int b = 0; b < B; ++b) {
          V x;
          std::memcpy(&x, in + i * W + b * 8, sizeof x);
          if constexpr (kModulated) {
            std::memcpy(&k[b], kIn + i * W + b * 8, sizeof(V));
            std::memcpy(&p[b], pIn + i * W + b * 8, sizeof(V));
            std::memcpy(&r[b], rIn + i * W + b * 8, sizeof(V));
          }
          const V inp = x - r[b] * y4[b];
          y1[b] = (inp + x1[b]) * p[b] - k[b] * y1[b];
          if constexpr (kFlushStages) FlushLanesOnChain(y1[b]);
          y2[b] = (y1[b] + y1_old[b]) * p[b] - k[b] * y2[b];
          if constexpr (kFlushStages) FlushLanesOnChain(y2[b]);
          y3[b] = (y2[b] + y2_old[b]) * p[b] - k[b] * y3[b];
          if constexpr (kFlushStages) FlushLanesOnChain(y3[b]);
          const V t = (y3[b] + y3_old[b]) * p[b] - k[b] * y4[b];
          c[b] = t - t * t * t * sixth;
          x1[b] = inp;
          y1_old[b] = y1[b];
          y2_old[b] = y2[b];
          y3_old[b] = y3[b];
          // The cubic's clip as a lane select: past its peak the output
          // is 0. Rare, as are values within the flush's reach: a
          // predicted branch keeps both off the chain while no lane needs
          // them.
          clipped[b] = ((c[b] < zero) & (t > zero)) | ((c[b] > zero) & (t < zero));
          rare = rare || AnyLane(clipped[b]) || AnyWithinFlush(c[b]);
        }
        for (int b = 0; b < B; ++b) {
          if (__builtin_expect(rare, 0)) {
            y4[b] = clipped[b] ? zero : c[b];
            FlushLanes(y4[b]);
          } else {
            y4[b] = c[b];
          }
          std::memcpy(out + i * W + b * 8, &y4[b], sizeof(V));
        }
      }
      for (int j = 0; j < count; ++j) {
        float* dst = f[j]->m_output + pos + at;
        for (int i = 0; i < m; ++i) dst[i] = out[i * W + j];
      }
    }
    for (int j = 0; j < count; ++j) {
      ug_filter_biquad& d = *f[j];
      const int b = j / 8, l = j % 8;
      // The static kernels flush x1 at the end of each of their calls.
      d.m_x1 = (!kModulated && ends[j]) ? Flush(x1[b][l]) : x1[b][l];
      d.m_flush_owed = !kModulated && !ends[j];
      d.m_y1 = y1[b][l];
      d.m_y1_old = y1_old[b][l];
      d.m_y2 = y2[b][l];
      d.m_y2_old = y2_old[b][l];
      d.m_y3 = y3[b][l];
      d.m_y3_old = y3_old[b][l];
      d.m_y4 = y4[b][l];
      if constexpr (kModulated) {
        if (n > 0) {
          d.m_k = last[j].k;
          d.m_p = last[j].p;
          d.m_scale = last[j].scale;
          d.m_r = lastR[j];
        }
      }
    }
  }
};

const VoiceGroupKernel* ug_filter_biquad::GroupKernel() const {
  static const LadderGroupKernel kernel;
  return &kernel;
}
