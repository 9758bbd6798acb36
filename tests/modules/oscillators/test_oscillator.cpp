/*
 * Checks the oscillator against waveforms computed here from their formulas: first the wavetables
 * and the pitch lookup alone, then the running module, then the registered plug lists. Phase is a
 * 32-bit fraction of a cycle that wraps by itself, and pitch becomes the increment added to it per
 * sample. The module tests build a graph, set the waveform and feed inputs before Start(), run
 * until the tape holds enough samples, and compare sample by sample. An input that varies per
 * sample also needs its Run() after Start(). Noise draws on a state shared between oscillators, so
 * those tests set it themselves.
 */
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "modules/oscillators/OscWaveTables.h"
#include "modules/oscillators/ug_oscillator2.h"
#include "tests/modules/oscillators/OscFixture.h"

namespace {

using tw::test::osc::OscGraph;
using tw::test::osc::Signal;
using O = ug_oscillator2;

// One cycle in radians; expected values are computed in double, so that the tolerances cover the
// module's float error.
constexpr double kTwoPi = 6.283185307179586;
// The number of phase steps in one cycle, as the phase fills 32 bits.
constexpr double k2To32 = 4294967296.0;

// Phase step per sample for a frequency, rounded to the nearest integer: 440 Hz at 44.1 kHz gives
// 42852281.
uint32_t Inc(double hz, double rate = 44100.0) { return static_cast<uint32_t>(std::floor(hz * k2To32 / rate + 0.5)); }

// The richest table of a set that plays an increment without aliasing.
const tw::OscBandTable* TableFor(const tw::OscTableSet& set, uint32_t inc) {
  // Tables are ordered richest first, with upper_bound growing along the list, so the first one
  // that reaches the increment has the most harmonics allowed. The set keeps ownership of the
  // returned table.
  for (auto& t : set.tables)
    if (t->upper_bound >= inc) return t.get();
  // Reached when even the poorest table would alias.
  return &tw::OscSilenceTable();
}

// --- tables ---

TEST(OscTables, BandSetsSplitTheHarmonicsAsDesigned) {
  // The expected harmonics run poorest first but the sets store richest first, which is why the
  // loop indexes with n - 1 - k.
  struct Case {
    const tw::OscTableSet* set;
    std::vector<int> highest;  // highest harmonic of each table, poorest first
  } cases[] = {
      {&tw::OscSawSet(true), {1, 2, 3, 5, 8, 12, 17, 25, 36, 51, 73, 104, 148, 210, 256}},
      {&tw::OscSawSet(false), {1, 2, 3, 5, 8, 12, 17, 25, 36, 51, 73, 104, 148, 210, 256}},
      {&tw::OscTriangleSet(), {1, 3, 5, 9, 13, 19, 27, 39, 57, 81, 115, 163, 231, 255}},
      {&tw::OscSineSet(), {1}},
  };
  // Two semitones below the point where the highest harmonic would reach half the sample rate.
  const double belowNyquist = std::pow(2.0, -1.0 / 6.0);
  for (const Case& c : cases) {
    const auto& t = c.set->tables;
    ASSERT_EQ(t.size(), c.highest.size());
    const size_t n = t.size();
    for (size_t k = 0; k < n; ++k) {
      const auto& table = *t[n - 1 - k];
      // 2147483648 is half the sample rate as an increment. With 36 harmonics at 44.1 kHz the
      // bound is 22050 / 36 * 0.891, about 546 Hz.
      const uint32_t bound = static_cast<uint32_t>(2147483648.0 / c.highest[k] * belowNyquist);
      EXPECT_EQ(table.upper_bound, bound) << "harmonic " << c.highest[k];
      EXPECT_EQ(table.size, tw::kOscTableSize);
      // The richest table has no richer neighbour; its two lower limits are checked to be 0 after
      // the loop.
      if (k + 1 < n) {
        // Hands over to the next richer table at that table's bound, with a
        // semitone of hysteresis below it.
        EXPECT_EQ(table.switch_threshold, t[n - 2 - k]->upper_bound);
        // The 36-harmonic table, for example, has its threshold at about 385 Hz, the bound of the
        // 51-harmonic one, and its lower bound at about 364 Hz. A pitch wavering around 385 Hz
        // therefore doesn't switch back and forth.
        EXPECT_EQ(table.lower_bound, static_cast<uint32_t>(table.switch_threshold * std::pow(2.0, -1.0 / 12.0)));
      }
    }
    EXPECT_EQ(t[0]->lower_bound, 0u);
    EXPECT_EQ(t[0]->switch_threshold, 0u);
  }
  // Silence begins just where the one-harmonic sine table ends and reaches to the largest
  // increment, so no increment is left without a table.
  EXPECT_EQ(tw::OscSilenceTable().lower_bound, tw::OscSineSet().Richest()->upper_bound);
  EXPECT_EQ(tw::OscSilenceTable().upper_bound, 0xFFFFFFFFu);
}

TEST(OscTables, TableEntriesAreTheScaledSeries) {
  // Entries computed here from the series, not from the builder.
  auto saw = [](int j, int top, bool smooth) {
    // The negative weights give a saw that jumps down at phase 0 and then rises. Smoothing scales
    // each harmonic by a raised cosine, from 1 at the first to about 0.08 at the top one, which
    // damps the ripple beside the jump.
    double s = 0;
    for (int h = 1; h <= top; ++h) {
      double w = -0.32 / h;
      if (smooth) w *= 0.54 + 0.46 * std::cos((h - 1) * double(3.1415927f) / top);
      s += w * std::sin(j * kTwoPi / 512 * h);
    }
    return s;
  };
  auto tri = [](int j) {
    // Only odd harmonics take part, with alternating signs and weights falling by the square. A
    // quarter cycle in, the terms all add up: 0.405 * (1 + 1/9 + 1/25 + ...) is close to 0.5.
    double s = 0;
    for (int h = 1; h <= 255; h += 2)
      s += (h % 4 == 1 ? 0.405 : -0.405) / (double(h) * h) * std::sin(j * kTwoPi / 512 * h);
    return s;
  };
  // Step 513 lies past the 512 steps of a cycle, so its entry has to equal that of step 1.
  for (int j : {0, 37, 128, 300, 511, 513}) {
    EXPECT_NEAR(tw::OscSineSet().Richest()->data[j], 0.5 * std::sin(j * kTwoPi / 512), 1e-6) << j;
    EXPECT_NEAR(tw::OscCosineSet().Richest()->data[j], 0.5 * std::cos(j * kTwoPi / 512), 1e-6) << j;
    EXPECT_NEAR(tw::OscSawSet(false).Richest()->data[j], saw(j, 256, false), 1e-5) << j;
    EXPECT_NEAR(tw::OscSawSet(true).Richest()->data[j], saw(j, 256, true), 1e-5) << j;
    // Index 6 counts from the richest of 15 tables, which is the ninth in the poorest-first list
    // above: 36 harmonics.
    EXPECT_NEAR(tw::OscSawSet(true).tables[6]->data[j], saw(j, 36, true), 1e-5) << j;  // harmonics 1..36
    EXPECT_NEAR(tw::OscTriangleSet().Richest()->data[j], tri(j), 1e-5) << j;
  }
  // The triangle peaks at about 0.5 a quarter cycle in.
  EXPECT_NEAR(tw::OscTriangleSet().Richest()->data[128], 0.5, 0.002);
}

TEST(OscTables, PitchToIncrement) {
  std::vector<uint32_t> table(tw::kOscTableSize);
  // The entries climb by pitch, starting from 3520 Hz; lower octaves are had by shifting an entry
  // right.
  for (int i = 0; i < tw::kOscTableSize; ++i) table[i] = tw::OscPitchTableEntry(i, 44100.0);
  EXPECT_EQ(table[0], Inc(3520.0));
  // 3520 Hz is three octaves above 440 Hz, and each right shift halves the frequency.
  const uint32_t a440 = table[0] >> 3;
  struct Case {
    bool perKhz;
    // Volts divided by ten, as on a plug.
    float v;
    uint32_t want;
  } cases[] = {
      {false, 0.5f, a440},      // 5 V = 440 Hz
      {false, 0.6f, a440 * 2},  // one volt, one octave
      {false, 0.4f, a440 >> 1},
      {false, -50.0f, 0u},          // far below: frozen
      {false, 50.0f, 0xFFFFFFFFu},  // far above: saturates
      {false, NAN, 0u},
      {true, 0.1f, Inc(1000.0)},  // 1 V = 1 kHz
      {true, -0.1f, 0u},          // negative: 0 Hz
      {true, 5.0f, 0x80000000u},  // clamped to half the rate
      {true, NAN, 0u},
  };
  // Plug values like 0.6f are not exact: allow their float error.
  for (const Case& c : cases)
    EXPECT_NEAR(double(tw::OscPitchToIncrement(table.data(), c.perKhz, c.v, 44100.0f)), double(c.want),
                c.want * 1e-6 + 0.5)
        << c.v << " " << c.perKhz;
  // Between table points: a semitone above A (5 + 1/12 V).
  const double semitone = tw::OscPitchToIncrement(table.data(), false, 0.5f + 1.0f / 120.0f, 44100.0f);
  // A semitone is 512 / 12 = 42.67 entries, so this pitch can only come out right if neighbouring
  // entries are interpolated.
  EXPECT_NEAR(semitone / Inc(440.0 * std::pow(2.0, 1.0 / 12.0)), 1.0, 2e-6);
}

// --- the module ---

struct OscRig : OscGraph {
  // Sets the waveform and connects pitch and output but doesn't start the engine, so a test can
  // still feed more inputs or change settings before Start().
  explicit OscRig(int16_t wave, float pitch = 0.5f, float rate = 44100.0f) : OscGraph(rate) {
    osc = g.Add<O>();
    osc->waveform = wave;
    pitchIn = Feed(osc, O::PN_PITCH, pitch);
    Record(osc, O::PN_OUT);
  }
  O* osc;
  // Kept so that a test can move the pitch while the oscillator runs.
  Signal* pitchIn;
};

TEST(Oscillator, SineStartsAtPhaseZeroAndKeepsItsPitch) {
  for (float rate : {44100.0f, 48000.0f}) {
    OscRig r(O::WS_SINE, 0.5f, rate);
    r.Start();
    r.RunTo(2048);
    // A whole number held in a double: i * inc stays exact, and the fmod below wraps it just as
    // the 32-bit phase wraps.
    const double inc = tw::OscPitchTableEntry(0, rate) >> 3;
    for (size_t i = 0; i < 2048; ++i)
      ASSERT_NEAR(r.Out()[i], 0.5 * std::sin(kTwoPi * std::fmod(i * inc, k2To32) / k2To32), 2e-5) << i << " @" << rate;
    // A steady pitch must not put the oscillator to sleep, as its output still changes with every
    // sample.
    EXPECT_FALSE(r.osc->sleeping);
    // The pitch table is the application's shared one, filled for this rate.
    auto* shared = dynamic_cast<ULookup_Integer*>(r.g.app.tables["osc pitch lookup"].get());
    // A null here means that the table is absent under this name or has another type.
    ASSERT_NE(shared, nullptr);
    EXPECT_TRUE(shared->filled);
    ASSERT_EQ(shared->size, tw::kOscTableSize);
    EXPECT_EQ(static_cast<uint32_t>(shared->data[0]), Inc(3520.0, rate));
    // 512 entries further on the frequency has doubled, so an octave spans 512 entries.
    EXPECT_EQ(static_cast<uint32_t>(shared->data[512]), Inc(7040.0, rate));
  }
}

TEST(Oscillator, SawPlaysTheBandLimitedSeriesForItsPitch) {
  // 440 Hz at 44.1 kHz is served by the table holding harmonics 1..36, read
  // at 512 points with linear interpolation. (The first block fades in from
  // the richest table, chosen while the pitch input was still 0.)
  OscRig r(O::WS_SAW);
  r.Start();
  r.RunTo(512);
  // The smoothed saw at a position in cycles, cut off at the 36 harmonics of the table in use.
  auto series = [](double cycles) {
    double s = 0;
    for (int h = 1; h <= 36; ++h)
      s += -0.32 / h * (0.54 + 0.46 * std::cos((h - 1) * double(3.1415927f) / 36)) * std::sin(kTwoPi * h * cycles);
    return s;
  };
  const uint32_t inc = tw::OscPitchTableEntry(0, 44100.0) >> 3;
  // Starting at 128 leaves the opening fade behind.
  for (uint32_t i = 128; i < 512; ++i) {
    const uint32_t ph = i * inc;
    // The top 9 bits pick one of 512 points and the lower 23 are the fraction towards the next. At
    // i = 128 the phase has wrapped to 1190124672, which gives point 141 and a fraction of about
    // 0.874.
    const uint32_t k = ph >> 23;
    const double x = (ph & 0x7FFFFF) / 8388608.0;
    // The expected value is interpolated too: the exact series would differ from what a table read
    // gives between two points.
    const double want = series(k / 512.0) + (series((k + 1) / 512.0) - series(k / 512.0)) * x;
    ASSERT_NEAR(r.Out()[i], want, 2e-6) << i;
  }
}

TEST(Oscillator, RampIsTheInvertedSaw) {
  OscRig saw(O::WS_SAW), ramp(O::WS_RAMP);
  saw.Start();
  ramp.Start();
  saw.RunTo(512);
  ramp.RunTo(512);
  // Both rigs start at phase 0 with the same pitch, so the comparison holds from the first sample,
  // opening fade included.
  for (size_t i = 0; i < 512; ++i) ASSERT_FLOAT_EQ(ramp.Out()[i], -saw.Out()[i]) << i;
}

TEST(Oscillator, PitchesAboveThePoorestTableFallSilent) {
  OscRig r(O::WS_SAW, 2.0f);  // 20 kHz at 1 V/kHz
  // Selects 1 V/kHz, where 2.0 means 20 V and so 20 kHz. The poorest saw table ends near 19.6 kHz.
  r.osc->freq_scale = 1;
  r.Start();
  r.RunTo(256);
  // Exact zeros are expected once the opening fade is over, not merely a faint signal.
  for (size_t i = 128; i < 256; ++i) ASSERT_EQ(r.Out()[i], 0.0f) << i;
}

TEST(Oscillator, CrossingATableBoundaryFadesOverTwentySamplesAcrossBlocks) {
  // Saw from 440 Hz up an octave at sample 182: the fade starts 10 samples
  // before a block end and finishes in the next block.
  OscRig r(O::WS_SAW);
  // Ten samples short of the block end at 192, so that the 20-sample fade splits into two halves.
  const uint32_t change = 182;
  r.pitchIn->SettleAt(change, 0.6f);
  r.Start();
  r.RunTo(320);
  const auto& set = tw::OscSawSet(true);
  std::vector<uint32_t> table(tw::kOscTableSize);
  for (int i = 0; i < tw::kOscTableSize; ++i) table[i] = tw::OscPitchTableEntry(i, 44100.0);
  // The second increment goes through the lookup with 0.6f because float error keeps it from being
  // exactly twice the first.
  const uint32_t inc1 = table[0] >> 3, inc2 = tw::OscPitchToIncrement(table.data(), false, 0.6f, 44100.0f);
  const tw::OscBandTable* oldT = TableFor(set, inc1);
  const tw::OscBandTable* newT = TableFor(set, inc2);
  // Without two different tables there would be no fade to check. Here the saw goes from 36
  // harmonics to 17.
  ASSERT_NE(oldT, newT);
  uint32_t ph = 0;
  // Adds up in 32 bits, so it wraps like the module's phase; the phase carries on across the
  // change without a jump.
  for (uint32_t i = 0; i < change; ++i) ph += inc1;
  int count = 20;
  float x = 0;
  for (uint32_t i = change; i < 320; ++i) {
    const float a = tw::OscTableRead(newT->data, ph), b = tw::OscTableRead(oldT->data, ph);
    float want = a;
    if (count > 0) {
      // At sample 192 ten steps remain, so x restarts at 0.5, where plain stepping would have left
      // it at about 0.524.
      if (i == change || i % 64 == 0) x = count * 0.05f;  // each call restarts x from the count
      // The step is 1/21 and comes before the mix, so the first faded sample already holds about
      // 5% of the new table.
      x -= 0.047619049f;
      want = (1.0f - x) * a + x * b;
      --count;
    }
    ASSERT_NEAR(r.Out()[i], want, 1e-6) << i;
    ph += inc2;
  }
}

TEST(Oscillator, PulseWidthSetsTheDutyCycleAndIsClamped) {
  struct Case {
    float width;  // volts / 10
    double duty;
  } cases[] = {{0.0f, 0.5}, {0.5f, 0.25}, {-0.5f, 0.75}, {1.0f, 0.005}, {-1.0f, 0.995}};
  for (const Case& c : cases) {
    // 2 V is three octaves below the 5 V of 440 Hz. At this pitch the narrowest pulse still lasts
    // about four samples.
    OscRig r(O::WS_PULSE, 0.2f);  // 55 Hz: about 802 samples a cycle
    r.Feed(r.osc, O::PN_PULSE_WIDTH, c.width);
    r.Start();
    // Twenty cycles, so that a cut-off cycle at the end hardly moves the averages.
    const size_t n = 802 * 20;
    r.RunTo(n + 64);
    double mean = 0, sq = 0;
    int high = 0;
    // Leaves out the first block, where the start-up fade would disturb the count.
    for (size_t i = 64; i < n + 64; ++i) {
      const float v = r.Out()[i];
      mean += v;
      sq += v * v;
      high += v > 0.0f ? 1 : 0;
    }
    mean /= n;
    EXPECT_NEAR(double(high) / n, c.duty, 0.01) << c.width;
    EXPECT_NEAR(mean, 0.0, 0.01) << c.width;        // the pulse carries no DC
    EXPECT_GT(std::sqrt(sq / n), 0.02) << c.width;  // never silent
  }
}

TEST(Oscillator, SyncResetsThePhaseAtTheInterpolatedRise) {
  // Sync low, then -0.25 -> 0.75 between samples 99 and 100 (a quarter of a
  // sample before 100); an input of exactly 0 counts as low, so 0 -> 0.5 at
  // 300 rises a whole sample before.
  OscRig r(O::WS_SINE);
  // With the cross-fade on, samples after each reset would be mixed with the old phase and hide
  // the exact restart point.
  r.osc->sync_xfade = false;
  Signal* sync = r.Feed(r.osc, O::PN_SYNC, 0.0f);
  sync->fn = [](uint32_t t) {
    if (t < 99) return -0.5f;
    if (t == 99) return -0.25f;
    if (t < 200) return 0.75f;
    if (t < 300) return 0.0f;
    return 0.5f;
  };
  r.Start();
  // Announces sync as a running signal; it comes after Start() and before the first block.
  sync->Run();
  r.RunTo(400);
  const uint32_t inc = tw::OscPitchTableEntry(0, 44100.0) >> 3;
  auto sine = [](uint32_t ph) { return 0.5 * std::sin(kTwoPi * ph / k2To32); };
  EXPECT_NEAR(r.Out()[99], sine(99u * inc), 2e-5);
  // The line from -0.25 to 0.75 crosses zero a quarter of the way, so 0.75 of a sample has passed
  // since the crossing by sample 100, and the phase is 0.75 * inc.
  EXPECT_NEAR(r.Out()[100], sine(static_cast<uint32_t>(inc * 0.75)), 2e-5);
  EXPECT_NEAR(r.Out()[101], sine(static_cast<uint32_t>(inc * 0.75) + inc), 2e-5);
  EXPECT_NEAR(r.Out()[250], sine(static_cast<uint32_t>(inc * 0.75) + 150u * inc), 2e-5);  // the fall does nothing
  // From 0 to 0.5 the crossing lies at the earlier sample itself, so a full increment has passed.
  EXPECT_NEAR(r.Out()[300], sine(inc), 2e-5);
}

TEST(Oscillator, SyncCrossFadeMixesTheOldPhaseOutOverFourSamples) {
  OscRig r(O::WS_SINE);
  Signal* sync = r.Feed(r.osc, O::PN_SYNC, 0.0f);
  // Going from -0.5 to 0.5 crosses zero midway, which is why the fresh phase starts at half an
  // increment. The rise at 130 leaves room for the whole fade inside one block.
  sync->fn = [](uint32_t t) { return t < 130 ? -0.5f : 0.5f; };
  r.Start();
  sync->Run();
  r.RunTo(200);
  const uint32_t inc = tw::OscPitchTableEntry(0, 44100.0) >> 3;
  const uint32_t fresh = static_cast<uint32_t>(inc * 0.5);
  auto sine = [](uint32_t ph) { return float(0.5 * std::sin(kTwoPi * ph / k2To32)); };
  float x = 1.0f;
  for (uint32_t k = 0; k < 6; ++k) {
    // The old phase runs on as though no sync had come, and both phases advance by the same
    // increment.
    const float now = sine(fresh + k * inc), old = sine((130u + k) * inc);
    // Stepping before the mix leaves the old phase shares of 0.8, 0.6, 0.4 and 0.2, then none.
    x -= 0.2f;
    const float want = k < 4 ? (1.0f - x) * now + x * old : now;
    EXPECT_NEAR(r.Out()[130 + k], want, 3e-5) << k;
  }
}

TEST(Oscillator, PhaseModulationShiftsThePhase) {
  // Static: 2.5 V at full depth is a quarter cycle back from the start.
  {
    // The offset is subtracted from the phase, so the sine starts at minus a quarter cycle, at its
    // lowest value of -0.5.
    OscRig r(O::WS_SINE);
    r.Feed(r.osc, O::PN_PHASE_MOD, 0.25f);
    r.Feed(r.osc, O::PN_PM_DEPTH, 1.0f);
    r.Start();
    r.RunTo(64);
    EXPECT_NEAR(r.Out()[0], -0.5f, 1e-5);
  }
  // Running: each sample's offset takes effect at the next sample.
  OscRig r(O::WS_SINE);
  auto pm = [](uint32_t t) { return 0.3f * float(std::sin(t * 0.05)); };
  Signal* mod = r.Feed(r.osc, O::PN_PHASE_MOD, 0.0f);
  mod->fn = pm;
  r.Feed(r.osc, O::PN_PM_DEPTH, 0.5f);
  r.Start();
  mod->Run();
  r.RunTo(256);
  const uint32_t inc = tw::OscPitchTableEntry(0, 44100.0) >> 3;
  auto offset = [&](uint32_t t) {
    // The product is formed in float and rounded to nearest. Going through a signed 64-bit integer
    // lets a negative offset wrap into 32 bits, where a direct conversion to unsigned would be
    // undefined.
    return static_cast<uint32_t>(static_cast<int64_t>(std::nearbyint(double(pm(t) * 0.5f * 4294967296.0f))));
  };
  // The first sample already uses its own offset, as there is none before it; sample 1 then uses
  // offset(0) once more.
  EXPECT_NEAR(r.Out()[0], 0.5 * std::sin(kTwoPi * uint32_t(0u - offset(0)) / k2To32), 2e-5);
  for (uint32_t i = 1; i < 256; ++i)
    ASSERT_NEAR(r.Out()[i], 0.5 * std::sin(kTwoPi * uint32_t(i * inc - offset(i - 1)) / k2To32), 2e-5) << i;
}

TEST(Oscillator, NoiseFollowsOneSharedSequence) {
  // One step of a 32-bit linear congruential sequence, whose low 23 bits become a value from -0.5
  // up to just under 0.5. From state 0 the first step gives 1013904223 and a value of about 0.367.
  // The state is passed by reference so that draws follow on.
  auto white = [](uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return float(1.0 + (s & 0x7FFFFF) / 8388608.0) - 1.5f;
  };
  OscGraph gr;
  O* a = gr.g.Add<O>();
  O* b = gr.g.Add<O>();
  a->waveform = b->waveform = O::WS_WHITE_NOISE;
  gr.Record(a, O::PN_OUT);
  tw::test::osc::Tape* tapeB = gr.g.Add<tw::test::osc::Tape>();
  ug_base::ConnectPlugs(b->GetPlug(O::PN_OUT), tapeB->GetPlug(0));
  gr.Start();
  // The state belongs to the class, not to one oscillator, so it is set right before the block
  // whose draws are compared.
  O::SetNoiseState(0);
  gr.RunTo(64);
  uint32_t s = 0;
  std::vector<float> seq(128);
  for (float& v : seq) v = white(s);
  // One block of each: the two oscillators took consecutive stretches.
  const std::vector<float> ta = gr.Out(), tb = tapeB->samples;
  ASSERT_EQ(ta.size(), 64u);
  ASSERT_EQ(tb.size(), 64u);
  // The test doesn't fix which oscillator runs first; whichever does takes draws 0 to 63 and the
  // other 64 to 127.
  const bool aFirst = ta[0] == seq[0];
  for (size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(ta[i], seq[aFirst ? i : i + 64]) << i;
    EXPECT_EQ(tb[i], seq[aFirst ? i + 64 : i]) << i;
  }

  // Pink noise: the six filters start at rest.
  OscRig p(O::WS_PINK_NOISE);
  p.Start();
  // The oscillators above have already used up 128 draws, so the sequence has to start over.
  O::SetNoiseState(0);
  p.RunTo(64);
  s = 0;
  float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0;
  for (size_t i = 0; i < 64; ++i) {
    const float n = white(s);
    // Six one-pole low-pass filters share each draw, and every one is updated before the sum is
    // taken. A slower decay, such as 0.997, keeps the lower frequencies.
    b0 = 0.997f * b0 + 0.029591f * n;
    b1 = 0.985f * b1 + 0.032534f * n;
    b2 = 0.95f * b2 + 0.048056f * n;
    b3 = 0.85f * b3 + 0.090579f * n;
    b4 = 0.62f * b4 + 0.10899f * n;
    b5 = 0.25f * b5 + 0.255784f * n;
    ASSERT_FLOAT_EQ(p.Out()[i], b0 + b1 + b2 + b3 + b4 + b5) << i;
  }
}

TEST(Oscillator, WaveformChangeWhileRunningFadesFromTheNewSetsRichestTable) {
  OscRig r(O::WS_SINE);
  tw::test::osc::ListSignal* wave = r.FeedList(r.osc, O::PN_WAVEFORM, O::WS_SINE);
  r.Start();
  r.RunTo(128);
  // The clock stands at 128, a block start, so the fade begins with the first sample of the next
  // block.
  wave->Set(O::WS_TRIANGLE);
  r.RunTo(256);
  const uint32_t inc = tw::OscPitchTableEntry(0, 44100.0) >> 3;
  const tw::OscBandTable* richest = tw::OscTriangleSet().Richest();
  // For 440 Hz this is the 39-harmonic triangle; the fade leads to it from the richest one, not
  // from the old sine.
  const tw::OscBandTable* target = TableFor(tw::OscTriangleSet(), inc);
  float x = 1.0f;
  for (uint32_t k = 0; k < 24; ++k) {
    // The phase isn't reset by the change, so it still counts from sample 0.
    const uint32_t ph = (128u + k) * inc;
    const float a = tw::OscTableRead(target->data, ph), b = tw::OscTableRead(richest->data, ph);
    // All 20 samples fit in this block, so x is never restarted and ends near 0.048 before the
    // target plays alone.
    x -= 0.047619049f;
    ASSERT_NEAR(r.Out()[128 + k], k < 20 ? (1.0f - x) * a + x * b : a, 1e-6) << k;
  }
}

// --- registration ---

TEST(OscillatorModules, PlugListsMatchTheirTypes) {
  // Fills the registry, so it has to run before the lookups below.
  tw::RegisterModules();
  struct Plug {
    const char* name;
    int32_t dir, type;
    const char* def;
    const char* meta;
    int32_t flags;
    // Only the beginning of the help text; an empty string accepts any text.
    const char* helpStart;
  };
  struct Type {
    const char* id;
    // The order matters, since a plug's position is the index by which it is fetched and
    // connected.
    std::vector<Plug> plugs;
  } types[] = {
      {"Oscillator",
       {{"Pitch", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1, "1 Volt per Octave, 5V = Middle A"},
        {"Pulse Width", DR_IN, DT_AUDIO, "5", "", 1, "Width of rectangular pulse."},
        {"Waveform", DR_IN, DT_LIST, "1", "Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise", 1, "Selects"},
        {"Audio Out", DR_OUT, DT_AUDIO, "0", "", 0, ""},
        {"Sync", DR_IN, DT_AUDIO, "0", "100, 0, 5, -5", 1, "Syncs this Oscillator"},
        {"Phase Mod", DR_IN, DT_AUDIO, "0", "100, 0, 10, 0", 1, "Varies the phase (-5 to +5 Volts), used for"},
        {"Freq Scale", DR_PARAMETER, DT_LIST, "0", "1 Volt/Octave, 1 Volt/kHz ", 0, "Switches between"},
        {"PM Depth", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1, "Varies the phase modulation depth"},
        {"Smooth Peaks (Gibbs Effect)", DR_PARAMETER, DT_BOOL, "1", "", 0, "Improves the Wave"},
        {"Sync X-Fade (Anti Alias)", DR_PARAMETER, DT_BOOL, "1", "", 0, "Reduces Alias noise"}}},
      {"Phase Dist Osc",
       {{"Pitch", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1, "1 Volt per Octave"},
        {"Modulation Depth", DR_IN, DT_AUDIO, "5", "", 1, "Controls Waveshape distortion."},
        {"Audio Out", DR_OUT, DT_AUDIO, "0", "", 0, ""},
        {"Wave1", DR_IN, DT_LIST, "0", "Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 1, "Selects"},
        {"Wave2", DR_IN, DT_LIST, "0", "None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 1, "Selects"},
        {"Freq Scale", DR_PARAMETER, DT_LIST, "0", "1 Volt/Octave, 1 Volt/kHz ", 0, "Switches between"}}},
      {"1 KHz Tone", {{"Signal Out", DR_OUT, DT_AUDIO, "0", "", 0, "Output Signal"}}},
  };
  for (const Type& t : types) {
    Module_Info* info = ModuleRegistry::Instance().GetModuleInfo(CString(t.id));
    ASSERT_NE(info, nullptr) << t.id;
    // The caller owns the created object, so it is freed at the end of each pass.
    std::unique_ptr<ug_base> dsp(info->CreateDspObject());
    ASSERT_NE(dsp, nullptr) << t.id;
    // Stops the test on a wrong count, so that the loop below never asks for a plug that isn't
    // there.
    ASSERT_EQ(info->GetPlugCount(), static_cast<int>(t.plugs.size())) << t.id;
    for (size_t i = 0; i < t.plugs.size(); ++i) {
      const InterfaceObject* p = info->GetPlug(static_cast<int>(i));
      const Plug& w = t.plugs[i];
      EXPECT_EQ(p->GetName(), w.name) << t.id << " " << i;
      EXPECT_EQ(p->GetDirection(), w.dir) << w.name;
      EXPECT_EQ(p->datatype, w.type) << w.name;
      EXPECT_EQ(p->GetDefault(), w.def) << w.name;
      EXPECT_EQ(p->GetMetaData(), w.meta) << w.name;
      EXPECT_EQ(p->flags, w.flags) << w.name;
      // Searching backwards from position 0 can match only there, so this tests for a prefix.
      EXPECT_EQ(p->GetHelpText().rfind(w.helpStart, 0), 0u) << w.name;
    }
  }
}

}  // namespace

namespace {

// Guards against the two pitch paths drifting apart when only one of them is changed.
TEST(Oscillator, RunningPitchKernelsMatchTheStaticOnes) {
  // The per-sample pitch path (a glide source that happens to hold still)
  // plays the same samples as the static one, table fades included.
  for (int16_t wave : {O::WS_SINE, O::WS_SAW, O::WS_PULSE}) {
    OscRig still(wave), moving(wave);
    // Returns the pitch the other rig holds as a static value, so only the state sent by Run()
    // sets the two apart.
    moving.pitchIn->fn = [](uint32_t) { return 0.5f; };
    still.Start();
    moving.Start();
    moving.pitchIn->Run();
    still.RunTo(512);
    moving.RunTo(512);
    // Compares from sample 0, so the opening fade has to agree as well.
    for (size_t i = 0; i < 512; ++i) ASSERT_FLOAT_EQ(moving.Out()[i], still.Out()[i]) << wave << " " << i;
  }
}

}  // namespace
