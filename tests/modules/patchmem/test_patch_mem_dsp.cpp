// The DSP side of the patch-memory end modules: the level output's meter
// (update period, readings per response, sleeping once the input has
// stopped), the peak follower's rise and fall, and a text from the patch
// memory reaching "Text Out".
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "modules/patchmem/PatchMemDsp.h"
#include "modules/display/ug_peak_det.h"
#include "tests/engine/registry/PlugTable.h"
#include "tests/modules/display/MeterTestFixture.h"

namespace {

using namespace tw::test::mt;
using tw::test::Graph;

constexpr double kTwoPi = 6.283185307179586;

// Builds the smallest graph that can drive a level meter: one signal source wired into plug 0 of
// the module, and a twin made from that module whose refresh count shows when a redraw was
// requested. The constructor leaves the graph unstarted, so each test calls g.Start() itself,
// after the list values are in place.
struct MeterGraph {
  MeterGraph(int16_t response, int16_t rate, float sr = 44100.0f) : g(512, sr) {
    in = g.Add<Signal>();
    m = g.Add<ug_param_float_out>();
    twin = std::make_unique<Twin>(m);
    ug_base::ConnectPlugs(in->GetPlug(0), m->GetPlug(0));
    // Both list plugs are written before the graph starts; Interval() is read straight after
    // Start, so a value set later would miss that check.
    m->GetPlug(ug_param_float_out::PN_RESPONSE)->ListValue() = response;
    m->GetPlug(ug_param_float_out::PN_RATE)->ListValue() = rate;
  }
  // Only replaces the function of the source. The callers follow it with in->Run(), which makes
  // the signal count as running. The phase comes from the absolute sample time t, and at 44100 Hz
  // a 1000 Hz tone takes 44.1 samples per cycle.
  void Sine(float amplitude, double hz = 1000.0) {
    const double sr = g.master->SampleRate();
    in->f = [=](uint32_t t) { return amplitude * float(std::sin(kTwoPi * hz * double(t) / sr)); };
  }
  void RunFor(long n) { Play(g, n, 512, true); }
  Graph g;
  Signal* in;
  ug_param_float_out* m;
  std::unique_ptr<Twin> twin;
};

// The expected values equal the sample rate divided by (rate + 0.03), cut to whole samples: 44100
// / 10.03 = 4396.8 gives 4396, 44100 / 1.03 gives 42815 and 48000 / 40.03 gives 1199. A rate of 0
// gives the same interval as a rate of 10, so it never leads to a division by zero.
TEST(LevelOut, UpdatesAtTheRateInSamples) {
  const struct {
    float sr;
    int16_t rate;
    int32_t interval;
  } rows[] = {{44100, 10, 4396}, {44100, 1, 42815}, {48000, 40, 1199}, {44100, 0, 4396}};
  for (const auto& r : rows) {
    MeterGraph d(ug_param_float_out::DC_FAST, r.rate, r.sr);
    d.g.Start();
    EXPECT_EQ(d.m->Interval(), r.interval) << r.sr << " Hz, rate " << r.rate;
  }
}

// A held -0.5 reads 0.5 on PEAK, so the sign is dropped. A full-scale sine reads 1 / sqrt(2) =
// 0.7071 on VU and PPM, its RMS level. HEADROOM is the distance from the peak to 1, so an
// amplitude of 0.25 reads 0.75.
TEST(LevelOut, ReadsTheLevelOfEachResponse) {
  const struct {
    int16_t response;
    float amplitude;
    bool sine;
    float reading;
    float tolerance;
  } rows[] = {
      {ug_param_float_out::DC_FAST, 0.5f, false, 0.5f, 1e-6f},
      {ug_param_float_out::DC_AVERAGE, 0.3f, false, 0.3f, 2e-3f},
      {ug_param_float_out::PEAK, -0.5f, false, 0.5f, 1e-6f},
      {ug_param_float_out::VU, 1.0f, true, 0.7071f, 0.01f},
      // The attack follows the ripple that the 100 Hz mean square leaves.
      {ug_param_float_out::PPM, 1.0f, true, 0.7071f, 0.02f},
      {ug_param_float_out::HEADROOM, 0.25f, true, 0.75f, 0.01f},
  };
  for (const auto& r : rows) {
    // Each row gets a new graph, so no level decays over from the response before it.
    MeterGraph d(r.response, 10);
    d.g.Start();
    if (r.sine) {
      d.Sine(r.amplitude);
      d.in->Run();
    } else {
      d.in->Hold(r.amplitude);
    }
    // Five seconds is about 50 update periods of 4396 samples, which leaves the averaging
    // responses time to settle within their tolerances.
    d.RunFor(5 * 44100);
    EXPECT_NEAR(d.m->CurrentReading(), r.reading, r.tolerance) << "response " << r.response;
    EXPECT_GT(d.twin->refreshes, 0) << "the twin is asked to show it";
  }
}

// Walks the meter through running, stopped but still falling, asleep, and awake again. At rate 40
// one update period is about 1101 samples, which sets the scale for the run lengths below.
TEST(LevelOut, SleepsOnceTheStoppedInputHasSettledAndWakesWhenItRuns) {
  MeterGraph d(ug_param_float_out::PEAK, 40);
  d.g.Start();
  d.Sine(0.8f);
  d.in->Run();
  d.RunFor(44100);
  EXPECT_TRUE(d.m->TimerRunning());
  d.in->Hold(0.0f);
  // 4410 samples cover about four update periods, enough for new readings but too few for the peak
  // to fall to zero. The timer must outlast the input here, or the display would freeze above the
  // true level.
  d.RunFor(4410);
  EXPECT_TRUE(d.m->TimerRunning()) << "the reading still falls";
  EXPECT_GT(d.m->CurrentReading(), 0.0f);
  d.RunFor(5 * 44100);
  EXPECT_FALSE(d.m->TimerRunning());
  EXPECT_TRUE(d.m->sleeping);
  // Taken after the meter has gone to sleep, so any refresh in the following second would change
  // the count.
  const int refreshes = d.twin->refreshes;
  d.RunFor(44100);
  EXPECT_EQ(d.twin->refreshes, refreshes) << "a sleeping meter asks for nothing";
  d.Sine(0.8f);
  d.in->Run();
  // 512 samples is less than one update period, so the timer has to be restarted by the input
  // starting to run, not by a later reading.
  d.RunFor(512);
  EXPECT_TRUE(d.m->TimerRunning());
  d.RunFor(44100);
  EXPECT_NEAR(d.m->CurrentReading(), 0.8f, 0.01f);
}

struct FollowerGraph {
  // Wires three sources into the follower and its output into a recording sink. The source
  // functions are set after g.Start() but before the caller plays any samples, so sample 0 already
  // sees the input at -1.
  FollowerGraph(float attackVolts, float decayVolts, bool running) {
    in = g.Add<Signal>();
    attack = g.Add<Signal>();
    decay = g.Add<Signal>();
    m = g.Add<ug_peak_det>();
    out = g.Add<Sink>();
    ug_base::ConnectPlugs(in->GetPlug(0), m->GetPlug(ug_peak_det::PN_SIGNAL));
    ug_base::ConnectPlugs(attack->GetPlug(0), m->GetPlug(ug_peak_det::PN_ATTACK));
    ug_base::ConnectPlugs(decay->GetPlug(0), m->GetPlug(ug_peak_det::PN_DECAY));
    ug_base::ConnectPlugs(m->GetPlug(ug_peak_det::PN_OUT), out->GetPlug(0));
    g.Start();
    in->f = [](uint32_t t) { return t < 300 ? -1.0f : 0.0f; };  // magnitude 1, then silence
    in->Run();
    // A signal level of 1.0 stands for 10 V, so 8 V on the attack plug is sent as 0.8.
    const float a = attackVolts / 10.0f, k = decayVolts / 10.0f;
    attack->f = [a](uint32_t) { return a; };
    decay->f = [k](uint32_t) { return k; };
    // Attack and decay carry the same constant values either way; only their state differs. The
    // follower must therefore give the same curve whether its time inputs are running or held.
    if (running) {
      attack->Run();
      decay->Run();
    } else {
      attack->Hold(a);
      decay->Hold(k);
    }
  }
  Graph g;
  Signal *in, *attack, *decay;
  ug_peak_det* m;
  Sink* out;
};

// Compares the output with a one-pole follower in closed form. At 8 V, 100 / (0.8 * 44100) =
// 0.00283, a time constant of 352.8 samples or 8 ms. Values at or below 0.01 V, including zero and
// negative ones, are raised to a floor of 0.01 ms, which keeps the exponent finite and the factor
// below 1.
TEST(PeakFollower, RisesAndFallsWithItsTimeConstants) {
  const struct {
    float attack, decay;  // volts: milliseconds of time constant
    bool running;
  } rows[] = {{8, 7, false}, {8, 7, true}, {1, 20, false}, {0, 0, false}, {-3, 2, true}};
  for (const auto& r : rows) {
    FollowerGraph d(r.attack, r.decay, r.running);
    Play(d.g, 1024);
    // The highest index read below is 599, so a shorter recording must end the test here.
    ASSERT_GE(d.out->got.size(), 600u);
    const double ka = std::exp(-100.0 / (std::max(r.attack / 10.0, 0.001) * 44100.0));
    const double kd = std::exp(-100.0 / (std::max(r.decay / 10.0, 0.001) * 44100.0));
    for (int n : {0, 10, 100, 299}) {
      // Sample n has already had n + 1 updates, so even sample 0 has risen: to about 0.0028 with
      // an 8 V attack.
      const double expected = 1.0 - std::pow(ka, n + 1);
      EXPECT_NEAR(d.out->got[size_t(n)], expected, 1e-4) << r.attack << " V attack, sample " << n;
    }
    // The level after the 300 loud samples, where the fall begins; with an 8 V attack it has only
    // reached about 0.57. Sample 300 is the first silent one and gets one decay step, hence the
    // exponent n - 299.
    const double top = 1.0 - std::pow(ka, 300);
    for (int n : {300, 350, 599}) {
      const double expected = top * std::pow(kd, n - 299);
      EXPECT_NEAR(d.out->got[size_t(n)], expected, 1e-4) << r.decay << " V decay, sample " << n;
      EXPECT_FALSE(std::isnan(d.out->got[size_t(n)]));
    }
  }
}

// The input has been silent since sample 300 and both time inputs are held, yet after a second the
// module must still be awake with its output marked as running.
TEST(PeakFollower, TheOutputAlwaysRuns) {
  FollowerGraph d(8, 7, false);
  Play(d.g, 44100);
  EXPECT_FALSE(d.m->sleeping);
  EXPECT_EQ(d.m->GetPlug(ug_peak_det::PN_OUT)->m_state, ST_RUN);
}

TEST(PatchMemTextIn, TheValueIsOnTextOutAtOnce) {
  Graph g;
  auto* src = g.Add<TextSource>();
  auto* m = g.Add<ug_param_text_in>();
  auto* dst = g.Add<TextSource>();  // an input of text type stands in for a reader
  ASSERT_EQ(m->GetPlugCount(), 2) << "the twin's pins have no DSP plug";
  // The extra input is added to its module and given its variable before it is connected, and all
  // of that happens before the graph starts.
  UPlug* reader = new UPlug(dst, DR_IN, DT_TEXT);
  dst->AddPlug(reader);
  reader->CreateVariable();
  ug_base::ConnectPlugs(src->GetPlug(0), m->GetPlug(0));
  ug_base::ConnectPlugs(m->GetPlug(1), reader);
  g.Start();
  // Stamped with the current clock, so the text is due at the start of the 64 samples played next.
  src->Set("drums.wav", g.master->m_clock);
  Play(g, 64);
  EXPECT_EQ(m->m_value, "drums.wav");
  EXPECT_EQ(reader->TextValue(), "drums.wav");
}

TEST(PatchMemRegistration, TheTypesCreateTheirDspClasses) {
  tw::RegisterModules();
  const struct {
    const char* id;
    const char* dspClass;
  } classes[] = {{"PatchMemListIn2", "ug_param_enum_in2"},
                 {"PatchMemFloatIn", "ug_param_float_in2"},
                 {"Patch Mem - Text in", "ug_param_text_in"},
                 {"PatchMemFloatOut", "ug_param_float_out2"},
                 {"PatchMemFloatOutB", "ug_param_float_out2"},
                 {"Patch Parameter - Level Out", "ug_param_float_out"},
                 {"Peak Follower", "ug_peak_det"}};
  for (const auto& c : classes) {
    Module_Info* info = ModuleRegistry::Instance().GetModuleInfo(c.id);
    ASSERT_NE(info, nullptr) << c.id;
    ASSERT_TRUE(info->HasDspFactory()) << c.id;
    // The factory's object is owned here and freed after each row. Dereferencing it in typeid
    // yields the dynamic class, and since the form of that name depends on the compiler, the class
    // name is only searched for within it.
    std::unique_ptr<ug_base> m(info->GetDspFactory()());
    EXPECT_NE(std::string(typeid(*m).name()).find(c.dspClass), std::string::npos) << c.id;
  }
  // The registered type lists four pins, while the DSP object has only the first two as plugs;
  // "File Dialog" and "Name" belong to the twin.
  tw::test::ExpectPlugs(*ModuleRegistry::Instance().GetModuleInfo("Patch Mem - Text in"),
                        {{"Value", DR_IN, DT_TEXT, "", "", 0x8400},
                         {"Text Out", DR_OUT, DT_TEXT, "", "", 0},
                         {"File Dialog", DR_IN, DT_BOOL, "", "", 0x400},
                         {"Name", DR_IN, DT_TEXT, "", "", 0x400}});
  // The "Update Rate" entries carry explicit values, so the plug holds the rate in Hz and not a
  // list position. Counted from zero, the default response 4 is "DC (Fast)".
  tw::test::ExpectPlugs(*ModuleRegistry::Instance().GetModuleInfo("Patch Parameter - Level Out"),
                        {{"Signal in", DR_IN, DT_AUDIO, "0", "", 0x200, "Input signal"},
                         {"MIDI In", DR_IN, DT_MIDI, "0", "", 0x100},
                         {"MIDI Out", DR_OUT, DT_MIDI, "", "", 0x100},
                         {"Response", DR_PARAMETER, DT_LIST, "4", "VU,PPM,Peak,HeadRoom, DC (Fast), DC Average", 0},
                         {"Update Rate", DR_PARAMETER, DT_LIST, "10", "1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40", 0}});
  tw::test::ExpectPlugs(
      *ModuleRegistry::Instance().GetModuleInfo("Peak Follower"),
      {{"Signal in", DR_IN, DT_AUDIO, "0", "", 1, "Input signal"},
       {"Attack", DR_IN, DT_AUDIO, "8", "", 1, "Rate at which current_level rises to track input level"},
       {"Decay", DR_IN, DT_AUDIO, "7", "", 1, "Rate at which current_level falls to track input level"},
       {"Signal Out", DR_OUT, DT_AUDIO, "0", "", 0, "current_level Signal"}});
}

}  // namespace
