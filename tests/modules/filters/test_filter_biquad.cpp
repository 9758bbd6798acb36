#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/voices/VoiceGroup.h"
#include "modules/filters/ug_filter_biquad.h"
#include "tests/kit/SampleHash.h"
#include "tests/modules/filters/FilterShaperFixture.h"

namespace {

using tw::test::Capture;
using tw::test::FilterGraph;
using tw::test::Graph;
using tw::test::RunSamples;
using tw::test::SequenceSource;

using MoogGraph = FilterGraph<ug_filter_biquad>;

// The ladder written out as a difference equation, for a fixed cutoff
// frequency f (Hz) and resonance res (volts/10).
struct ReferenceLadder {
  ReferenceLadder(double f, double rate, float res) { SetCutoff(f, rate, res); }
  void SetCutoff(double f, double rate, float res) {
    const double fc = 2.0 * f / rate;
    const double kk = 3.6 * fc - 1.6 * fc * fc - 1.0;
    k = static_cast<float>(kk);
    p = (k + 1.0f) * 0.5f;
    r = res * static_cast<float>(std::exp((1.0 - (kk + 1.0) * 0.5) * 1.386249));
  }
  float Step(float x) {
    const float in = x - r * y4;
    y1 = (in + x1) * p - k * y1;
    y2 = (y1 + y1o) * p - k * y2;
    y3 = (y2 + y2o) * p - k * y3;
    const float t = (y3 + y3o) * p - k * y4;
    const float c = t - t * t * t * 0.1666667f;
    y4 = (c < 0) != (t < 0) && c != 0.0f ? 0.0f : c;
    if (y4 == 0.0f && c != 0.0f) ++clipped;
    x1 = in;
    y1o = y1;
    y2o = y2;
    y3o = y3;
    return y4;
  }
  float k, p, r;
  float x1 = 0, y1 = 0, y1o = 0, y2 = 0, y2o = 0, y3 = 0, y3o = 0, y4 = 0;
  int clipped = 0;
};

// "Boost/Cut" runs with a changing signal and "Mode" is set in every case:
// neither may change the result.
TEST(MoogFilter, ImpulseResponseFollowsTheLadder) {
  struct Case {
    float rate;
    int16_t freqScale;
    float pitch;
    float res;
    float amp;
    bool pitchRuns;
    double hz;
  } cases[] = {
      {44100, 0, 0.5f, 0.3f, 1.0f, false, 440.0},        // 5 V = 440 Hz
      {44100, 0, 0.5f, 0.3f, 1.0f, true, 440.0},         // modulated kernel, same cutoff
      {48000, 0, 1.2f, 0.0f, 1.0f, false, 14080.0},      // 10 V and above: the last table entry
      {22050, 0, 1.2f, 0.0f, 1.0f, false, 11025.0},      // ... or half the sample rate
      {44100, 0, -0.1f, 0.5f, 1.0f, false, 440.0 / 64},  // negative pitch: computed directly
      {44100, 1, 0.1f, 0.4f, 1.0f, false, 1000.0},       // 1 V per kHz
      {44100, 0, 0.5f, 0.0f, 40.0f, false, 440.0},       // a huge step: the clip turns the last stage to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, pitch " << c.pitch << ", res " << c.res);
    MoogGraph m(c.rate);
    m.f->m_freq_scale = c.freqScale;
    m.f->GetPlug(ug_filter_biquad::PN_MODE)->ListValue() = 3;
    const bool step = c.amp > 10.0f;
    m.sig->samples = {c.amp};
    if (step) m.sig->hold = c.amp;
    m.pitch->hold = c.pitch;
    m.res->hold = c.res;
    for (int i = 0; i < 600; ++i) m.boost->samples.push_back(0.001f * i);
    m.g.Start();
    m.sig->Run();
    m.boost->Run();
    if (c.pitchRuns) m.pitch->Run();
    RunSamples(m.g, 600);

    ReferenceLadder ref(c.hz, c.rate, c.res);
    ASSERT_EQ(m.cap->got.size(), 600u);
    for (int i = 0; i < 600; ++i) {
      const float want = ref.Step(i == 0 || step ? c.amp : 0.0f);
      ASSERT_NEAR(m.cap->got[i], want, 1e-5f * c.amp) << "sample " << i;
    }
    if (step) {
      EXPECT_GT(ref.clipped, 0);
    }
  }
}

TEST(MoogFilter, PitchChangeTakesEffectAtItsSample) {
  MoogGraph m(44100);
  m.sig->samples = {1.0f};
  m.pitch->samples.assign(300, 0.5f);
  m.pitch->hold = 0.6f;
  m.res->hold = 0.2f;
  m.g.Start();
  m.sig->Run();
  m.pitch->GetPlug(0)->TransmitState(300, ST_STATIC);
  RunSamples(m.g, 512);

  ReferenceLadder ref(440.0, 44100, 0.2f);
  for (int i = 0; i < 512; ++i) {
    if (i == 300) ref.SetCutoff(880.0, 44100, 0.2f);  // 6 V: one octave up
    ASSERT_NEAR(m.cap->got[i], ref.Step(i == 0 ? 1.0f : 0.0f), 1e-5f) << "sample " << i;
  }
}

TEST(MoogFilter, RunningInputKeepsItAwakeAndATailEndsInExactZerosThenSleep) {
  MoogGraph m(44100);
  m.sig->samples.assign(3 * 44100, 0.0f);
  m.sig->samples[0] = 1.0f;
  m.pitch->hold = 0.3f;  // a low cutoff: a long tail
  m.res->hold = 0.9f;    // near self-oscillation
  m.g.Start();
  m.sig->Run();
  RunSamples(m.g, 3 * 44100);
  EXPECT_FALSE(m.f->sleeping);

  m.sig->Stop();
  RunSamples(m.g, 4 * 44100);
  EXPECT_TRUE(m.f->sleeping);
  ASSERT_FALSE(m.cap->states.empty());
  EXPECT_EQ(m.cap->states.back().second, ST_STOP);
  for (float v : m.cap->got) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
  for (size_t i = m.cap->got.size() - 512; i < m.cap->got.size(); ++i) ASSERT_EQ(m.cap->got[i], 0.0f);
}

TEST(MoogFilter, SharedTablesHoldTheCutoffCurvePerSampleRate) {
  for (float rate : {44100.0f, 48000.0f}) {
    MoogGraph m(rate);
    m.g.Start();
    const auto& tables = m.g.app.tables;
    auto* kp = dynamic_cast<ULookup*>(tables.at("Moog LP kp").get());
    auto* scale = dynamic_cast<ULookup*>(tables.at("Moog LP Scale").get());
    ASSERT_TRUE(kp && scale);
    EXPECT_EQ(kp->key, static_cast<int32_t>(rate));
    ASSERT_EQ(kp->size, 514);
    for (int i : {0, 256, 512, 513}) {
      const double f = std::min(440.0 * std::pow(2.0, i / 51.2 - 5.0), 0.5 * rate);
      const double fc = 2 * f / rate, k = 3.6 * fc - 1.6 * fc * fc - 1, p = (k + 1) / 2;
      EXPECT_NEAR(kp->GetValue(i), k, 1e-6) << i;
      EXPECT_NEAR(scale->GetValue(i), std::exp((1 - p) * 1.386249), 1e-5) << i;
    }
  }
}

}  // namespace

// Exact output of each ladder kernel for a fixed noisy input, pinned so that
// a rewrite of the kernels for speed keeps every bit: the static kernel
// while the input runs, the decay kernel once it stops, and the modulated
// kernel with pitch and resonance moving every sample; a loud input drives
// the last stage past its clip point.
TEST(MoogFilter, KernelsKeepTheirExactOutput) {
  struct Case {
    const char* name;
    bool modulated;
    float amp;
    float pitch;  // held when not modulated
    uint64_t hash;
  } cases[] = {
      {"static then decay", false, 0.8f, 0.55f, 15761538337688489787ull},
      {"modulated", true, 0.8f, 0.55f, 1366827181985693644ull},
      {"loud static, clipping", false, 10.0f, 0.8f, 4334286027678118223ull},
      {"loud modulated, clipping", true, 20.0f, 0.55f, 2382872332672141023ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoogGraph m(44100);
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
      seed = seed * 1664525u + 1013904223u;
      m.sig->samples.push_back(static_cast<float>(static_cast<int32_t>(seed)) * (c.amp / 2147483648.0f));
      if (c.modulated) {
        m.pitch->samples.push_back(0.45f + 0.3f * std::sin(i * 0.001f));
        m.res->samples.push_back(0.5f + 0.45f * std::sin(i * 0.0003f));
      }
    }
    m.pitch->hold = c.pitch;
    m.res->hold = 0.85f;
    m.g.Start();
    m.sig->Run();
    if (c.modulated) {
      m.pitch->Run();
      m.res->Run();
    }
    RunSamples(m.g, 20000);
    m.sig->Stop();
    RunSamples(m.g, 20000);
    ASSERT_EQ(m.cap->got.size(), 40000u);
    EXPECT_EQ(tw::kit::HashSampleBits(m.cap->got), c.hash);
    // A clipped last stage gives an exact zero while the noise runs.
    const long zeros = std::count(m.cap->got.begin(), m.cap->got.begin() + 20000, 0.0f);
    if (c.amp > 1.0f) {
      EXPECT_GT(zeros, 0);
    }
  }
}

// The ladder's voice-group kernel against each voice's own kernel, form by
// form, for group sizes around the vector widths: voices with their own
// cutoffs and resonances, stretches of random lengths, some cut in two
// where the voice's own call would not have ended (another voice's event),
// and a decay long enough that the tail reaches the flushes. Every output
// sample and every state must be the same bits.
TEST(MoogFilter, VoiceGroupKernelEqualsEachVoiceAlone) {
  constexpr int kLength = 12000;
  const ug_base::process_func_ptr forms[] = {
      static_cast<ug_base::process_func_ptr>(&ug_filter_biquad::MoogPlain),
      static_cast<ug_base::process_func_ptr>(&ug_filter_biquad::MoogDecay),
      static_cast<ug_base::process_func_ptr>(&ug_filter_biquad::MoogModulated),
  };
  const char* names[] = {"plain", "decay", "modulated"};
  struct Avx2Scope {
    ~Avx2Scope() { VoiceGroup::SetAvx2Allowed(true); }
  } restore;
  // AVX2 where the processor has it, and the baseline instructions.
  for (bool avx2 : {true, false}) {
    VoiceGroup::SetAvx2Allowed(avx2);
    for (int f = 0; f < 3; ++f) {
      for (int count : {1, 3, 8, 9, 16, 19}) {
        SCOPED_TRACE(std::string(names[f]) + ", voices " + std::to_string(count) + (avx2 ? "" : ", baseline"));
        std::mt19937 random(static_cast<uint32_t>(f * 100 + count));
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::vector<std::vector<float>> in(count), pitch(count), res(count), outAlone(count), outGrouped(count);
        std::vector<std::unique_ptr<ug_filter_biquad>> alone, grouped;
        std::vector<ug_base*> lanes;
        for (int v = 0; v < count; ++v) {
          const float amp = v % 4 == 3 ? 12.0f : 0.9f;  // some voices loud enough to clip
          for (int i = 0; i < kLength; ++i) {
            // The decay form's input has stopped: silence after a short
            // burst. The plain form's input falls silent after a quarter, so
            // its tail too comes within the flushes' reach.
            const bool silent = (f == 1 && i >= 300) || (f == 0 && i >= kLength / 4);
            in[v].push_back(silent ? 0.0f : amp * unit(random));
            pitch[v].push_back(0.45f + 0.3f * std::sin(0.001f * i + v));
            res[v].push_back(0.5f + 0.45f * std::sin(0.0003f * i + v));
          }
          outAlone[v].assign(kLength, 0.0f);
          outGrouped[v].assign(kLength, 0.0f);
          for (auto* set : {&alone, &grouped}) {
            auto filter = std::make_unique<ug_filter_biquad>();
            // Decaying voices with a high cutoff and little resonance, so
            // much of their run is a tail within the flushes' reach.
            if (f == 1 || (f == 0 && v % 2 == 0))
              filter->MoogSetCutoff(0.7f + 0.01f * v, 0.2f);
            else
              filter->MoogSetCutoff(0.3f + 0.05f * v, 0.6f + 0.035f * v);
            filter->m_signal = in[v].data();
            filter->m_pitch = pitch[v].data();
            filter->m_resonance = res[v].data();
            filter->m_output = (set == &alone ? outAlone : outGrouped)[v].data();
            filter->SetProcessFunction(forms[f]);
            set->push_back(std::move(filter));
          }
          lanes.push_back(grouped.back().get());
        }
        const VoiceGroupKernel* kernel = alone[0]->GroupKernel();
        ASSERT_NE(kernel, nullptr);
        ASSERT_EQ(kernel->FormOf(alone[0].get()), f);
        std::unique_ptr<bool[]> notEnding(new bool[count]()), ending(new bool[count]);
        for (int v = 0; v < count; ++v) ending[v] = true;
        std::uniform_int_distribution<int> stretch(1, 300), cut(0, 2);
        for (int pos = 0; pos < kLength;) {
          const int n = std::min(stretch(random), kLength - pos);
          for (auto& a : alone) (a.get()->*forms[f])(pos, n);
          const int first = cut(random) == 0 ? n / 2 : 0;
          if (first > 0) kernel->Run(f, lanes.data(), notEnding.get(), count, pos, first);
          kernel->Run(f, lanes.data(), ending.get(), count, pos + first, n - first);
          pos += n;
        }
        for (int v = 0; v < count; ++v) {
          SCOPED_TRACE("voice " + std::to_string(v));
          ASSERT_EQ(std::memcmp(outAlone[v].data(), outGrouped[v].data(), kLength * sizeof(float)), 0);
          const ug_filter_biquad& a = *alone[v];
          const ug_filter_biquad& g = *grouped[v];
          const float sa[] = {a.m_x1,     a.m_y1, a.m_y1_old, a.m_y2, a.m_y2_old, a.m_y3,
                              a.m_y3_old, a.m_y4, a.m_k,      a.m_p,  a.m_r};
          const float sg[] = {g.m_x1,     g.m_y1, g.m_y1_old, g.m_y2, g.m_y2_old, g.m_y3,
                              g.m_y3_old, g.m_y4, g.m_k,      g.m_p,  g.m_r};
          EXPECT_EQ(std::memcmp(sa, sg, sizeof sa), 0);
        }
        if (f < 2) {
          // The tail came far within the flushes' reach (below 2^-35 they
          // change values).
          EXPECT_LT(std::fabs(outAlone[0].back()), 1e-20f);
        }
      }
    }
  }
}
