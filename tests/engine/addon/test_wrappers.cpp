// Add-on DSP parts running in engine graphs built in code: the three kinds
// of processing (SDK 1 with its own event list, SDK 2 split by the host),
// sleep and wake, event timing and the call sequence the parts see.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "tests/engine/addon/AddOnFixture.h"
#include "tests/tw_sdk/probe/ProbeLog.h"

inline bool operator==(const ProbeEntry& x, const ProbeEntry& y) {
  return x.kind == y.kind && x.a == y.a && x.b == y.b && x.c == y.c;
}
inline void PrintTo(const ProbeEntry& e, std::ostream* out) {
  *out << static_cast<char>(e.kind) << "(" << e.a << "," << e.b << "," << e.c << ")";
}

namespace {

using tw::test::AddOnGraph;
using tw::test::AddOnPath;
using tw::test::Stepper;
using tw::test::TestSource;

constexpr int kBlock = 64;

ProbeEntry P(int offset, int count, int clock) { return {kProbeProcess, offset, count, clock}; }
ProbeEntry S(int pin, int state, int value) { return {kProbeState, pin, state, value}; }
ProbeEntry D(int opcode, int index = 0, int value = 0) { return {kProbeDispatch, opcode, index, value}; }

// The log of a probe library, kept loaded for the test's duration.
class ProbeAccess {
public:
  explicit ProbeAccess(const std::string& path) : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!m_handle) return;
    if (auto f = reinterpret_cast<ProbeLogFunction>(dlsym(m_handle, "twProbeLog"))) log = f();
  }
  ~ProbeAccess() {
    if (m_handle) dlclose(m_handle);
  }
  std::vector<ProbeEntry> Entries(int first = 0) const {
    return std::vector<ProbeEntry>(log->entries + first, log->entries + log->count);
  }
  ProbeLog* log = nullptr;

private:
  void* m_handle;
};

Module_Info_Plugin MakeType(const char* file) {
  return Module_Info_Plugin(CString(AddOnPath(file)), CString(file), CString("Test"), MI_ON_STRUCTURE, CString(), -1,
                            0);
}

// --- LN_Stereo_Balance (SDK 1) ---------------------------------------------------

enum { kAudioL, kAudioR, kVolume, kBalance, kLeft, kRight, kMode, kSwap };

struct GainCase {
  float balanceVolts, volumeVolts;
  int mode, swap;
  float leftGain, rightGain;  // of the left and right results
};

void PrintTo(const GainCase& c, std::ostream* out) {
  *out << "balance " << c.balanceVolts << " V, volume " << c.volumeVolts << " V, mode " << c.mode << ", swap "
       << c.swap;
}

class StereoBalanceInGraph : public ::testing::TestWithParam<GainCase> {
protected:
  void SetUp() override { platform::MessageSink::SetEchoToStderr(false); }
};

struct BalanceRig {
  explicit BalanceRig(const GainCase& c) : type(MakeType("LN_Stereo_Balance.twp")) {
    module = g.AddAddOn(type);
    if (!module) return;
    left = g.Add<TestSource>();
    right = g.Add<TestSource>();
    volume = g.Add<TestSource>();
    balance = g.Add<TestSource>();
    mode = g.Add<Stepper>();
    swap = g.Add<Stepper>();
    left->value = 0.5f;
    right->value = 0.4f;
    volume->value = c.volumeVolts / 10.0f;
    balance->value = c.balanceVolts / 10.0f;
    mode->choice = static_cast<int16_t>(c.mode);
    swap->choice = static_cast<int16_t>(c.swap);
    AddOnGraph::Connect(left, 0, module, kAudioL);
    AddOnGraph::Connect(right, 0, module, kAudioR);
    AddOnGraph::Connect(volume, 0, module, kVolume);
    AddOnGraph::Connect(balance, 0, module, kBalance);
    AddOnGraph::Connect(mode, Stepper::kList, module, kMode);
    AddOnGraph::Connect(swap, Stepper::kList, module, kSwap);
    g.Start();
  }
  const float* Out(int pin) const { return module->GetPlug(pin)->GetSamplePtr(); }

  Module_Info_Plugin type;  // outlives the graph and its parts
  AddOnGraph g;
  ug_plugin* module = nullptr;
  TestSource *left = nullptr, *right = nullptr, *volume = nullptr, *balance = nullptr;
  Stepper *mode = nullptr, *swap = nullptr;
};

TEST_P(StereoBalanceInGraph, GainsFollowBalanceVolumeAndSwap) {
  const GainCase c = GetParam();
  BalanceRig rig(c);
  ASSERT_NE(rig.module, nullptr);
  rig.g.Run(kBlock);
  const float v = c.volumeVolts / 10.0f;
  const float* outL = rig.Out(c.swap ? kRight : kLeft);
  const float* outR = rig.Out(c.swap ? kLeft : kRight);
  for (int i = 0; i < kBlock; ++i) {
    ASSERT_NEAR(outL[i], 0.5f * v * c.leftGain, 1e-6f) << i;
    ASSERT_NEAR(outR[i], 0.4f * v * c.rightGain, 1e-6f) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StereoBalanceInGraph,
                         ::testing::Values(GainCase{0.0f, 10.0f, 0, 0, 1.0f, 1.0f},    // copy
                                           GainCase{2.5f, 10.0f, 0, 0, 0.5f, 1.0f},    // linear
                                           GainCase{2.5f, 10.0f, 1, 0, 0.25f, 1.0f},   // analogue
                                           GainCase{-2.5f, 10.0f, 1, 0, 1.0f, 0.25f},  // analogue, right
                                           GainCase{-5.0f, 10.0f, 0, 0, 1.0f, 0.0f},   // right silent
                                           GainCase{2.5f, 5.0f, 0, 0, 0.5f, 1.0f},     // with volume
                                           GainCase{2.5f, 10.0f, 0, 1, 0.5f, 1.0f}));  // swapped

TEST(StereoBalanceSleep, StaticInputsSleepAndAChangeWakesIt) {
  platform::MessageSink::SetEchoToStderr(false);
  BalanceRig rig(GainCase{0.0f, 10.0f, 0, 0, 1.0f, 1.0f});
  ASSERT_NE(rig.module, nullptr);
  for (int i = 0; i < 4; ++i) rig.g.Run(kBlock);
  EXPECT_TRUE(rig.module->sleeping);

  // The volume halves: its source says so at the next sample.
  rig.volume->value = 0.5f;
  rig.volume->GetPlug(0)->TransmitState(rig.g.Master()->m_clock, ST_STATIC);
  EXPECT_FALSE(rig.module->sleeping);
  rig.g.Run(kBlock);
  EXPECT_NEAR(rig.Out(kLeft)[0], 0.25f, 1e-6f);
  EXPECT_NEAR(rig.Out(kRight)[kBlock - 1], 0.2f, 1e-6f);
}

// --- PV_Sleeper (SDK 2) --------------------------------------------------------

TEST(SleeperInGraph, PassesItsInputAndSleepsOneBlockAfterWakeTurnsConstantZero) {
  platform::MessageSink::SetEchoToStderr(false);
  Module_Info_Plugin type = MakeType("PV_Sleeper.twp");
  AddOnGraph g;
  ug_plugin* sleeper = g.AddAddOn(type);
  ASSERT_NE(sleeper, nullptr);
  auto* input = g.Add<TestSource>();
  auto* wake = g.Add<Stepper>();
  input->value = 0.3f;
  wake->audioValue = 1.0f;
  wake->changes.push_back({2 * kBlock + 10, Stepper::kAudio, 0.0f, {}});
  AddOnGraph::Connect(input, 0, sleeper, 0);
  AddOnGraph::Connect(wake, Stepper::kAudio, sleeper, 1);
  g.Start();

  g.Run(2 * kBlock);
  const float* out = sleeper->GetPlug(2)->GetSamplePtr();
  for (int i = 0; i < kBlock; ++i) ASSERT_EQ(out[i], 0.3f) << i;
  EXPECT_FALSE(sleeper->sleeping);

  g.Run(kBlock);  // Wake drops to 0 at sample 138: one more block of output
  EXPECT_FALSE(sleeper->sleeping);
  g.Run(kBlock);  // the block ends at 202 inside this piece
  EXPECT_TRUE(sleeper->sleeping);

  wake->changes.push_back({5 * kBlock, Stepper::kAudio, 1.0f, {}});
  input->value = 0.7f;
  g.Run(kBlock);  // wake stays 0 during this block
  EXPECT_TRUE(sleeper->sleeping);
  g.Run(kBlock);  // at 320 Wake turns on again
  EXPECT_FALSE(sleeper->sleeping);
  EXPECT_EQ(out[kBlock - 1], 0.7f);
}

// --- probes: call sequence and event timing -------------------------------------

enum { kIn, kOut, kGate, kLevel, kMidiIn, kName, kRep };

struct ProbeRig {
  explicit ProbeRig(const char* file) : probe(AddOnPath(file)), type(MakeType(file)) {
    module = g.AddAddOn(type);
    if (!module || !probe.log) return;
    source = g.Add<Stepper>();
    source->audioValue = 0.25f;
    source->text = "hello";
    source->choice = 3;
    AddOnGraph::Connect(source, Stepper::kAudio, module, kIn);
    AddOnGraph::Connect(source, Stepper::kBool, module, kGate);
    AddOnGraph::Connect(source, Stepper::kFloat, module, kLevel);
    AddOnGraph::Connect(source, Stepper::kMidi, module, kMidiIn);
    AddOnGraph::Connect(source, Stepper::kText, module, kName);
    AddOnGraph::Connect(source, Stepper::kList, module, kRep);
    // Block 2: a list change at offset 0, gate and level at offset 10.
    // Block 3: a MIDI message at offset 33.
    source->changes = {{kBlock, Stepper::kList, 5.0f, {}},
                       {kBlock + 10, Stepper::kBool, 1.0f, {}},
                       {kBlock + 10, Stepper::kFloat, 0.5f, {}},
                       {2 * kBlock + 33, Stepper::kMidi, static_cast<float>(0x403C90), {}}};
    probe.log->count = 0;
  }

  ProbeAccess probe;
  Module_Info_Plugin type;  // outlives the graph and its parts
  AddOnGraph g;
  ug_plugin* module = nullptr;
  Stepper* source = nullptr;
};

class ProbeInGraph : public ::testing::Test {
protected:
  void SetUp() override { platform::MessageSink::SetEchoToStderr(false); }
};

TEST_F(ProbeInGraph, Sdk2PartSeesOpenThenStatesThenStretchesSplitAtEvents) {
  ProbeRig rig("tw_probe_sdk2.twp");
  ASSERT_NE(rig.module, nullptr);
  ASSERT_NE(rig.probe.log, nullptr);
  rig.g.Start();
  // Sample rate, block size, open: in this order and nothing else.
  const auto open = rig.probe.Entries();
  ASSERT_GE(open.size(), 3u);
  EXPECT_EQ(open[0].kind, kProbeDispatch);
  EXPECT_EQ(open[0].a, DSP_SET_SAMPLE_RATE);
  EXPECT_EQ(open[1], D(DSP_SET_BLOCK_SIZE, 0, kBlock));
  EXPECT_EQ(open[2], D(DSP_OPEN, 0, 1));
  const int afterOpen = rig.probe.log->count;

  // Block 1: one state per connected input, all before the first stretch.
  rig.g.Run(kBlock);
  auto block1 = rig.probe.Entries(afterOpen);
  ASSERT_FALSE(block1.empty());
  EXPECT_EQ(block1.back(), P(0, kBlock, 0));
  std::vector<ProbeEntry> states(block1.begin(), block1.end() - 1);
  for (const ProbeEntry& e : states) EXPECT_EQ(e.kind, kProbeState);
  EXPECT_NE(std::find(states.begin(), states.end(), S(kName, ST_STATIC, 'h')), states.end());
  EXPECT_NE(std::find(states.begin(), states.end(), S(kLevel, ST_STATIC, 0)), states.end());
  EXPECT_NE(std::find(states.begin(), states.end(), S(kIn, ST_STATIC, 250)), states.end());

  // Block 2: events at offsets 0, 10, 10; the gate schedules a callback 5
  // samples on.
  int mark = rig.probe.log->count;
  rig.g.Run(kBlock);
  EXPECT_EQ(rig.probe.Entries(mark), (std::vector<ProbeEntry>{S(kRep, ST_STATIC, 0),
                                                              P(0, 10, 64),
                                                              S(kGate, ST_STATIC, 1),
                                                              S(kLevel, ST_STATIC, 500),
                                                              P(10, 5, 74),
                                                              {kProbeTimed, 79, 0, 0},
                                                              P(15, 49, 79)}));

  // Block 3: MIDI at its exact sample, input index 0.
  mark = rig.probe.log->count;
  rig.g.Run(kBlock);
  EXPECT_EQ(rig.probe.Entries(mark),
            (std::vector<ProbeEntry>{P(0, 33, 128), {kProbeMidi, 161, 0x403C90, 0}, P(33, 31, 161)}));

  // Taking the graph down ends the part.
  mark = rig.probe.log->count;
  rig.g.graph.top.reset();
  EXPECT_EQ(rig.probe.Entries(mark), (std::vector<ProbeEntry>{D(DSP_CLOSE)}));
  EXPECT_EQ(rig.type.LivePartCount(), 0);
}

TEST_F(ProbeInGraph, Sdk1PartGetsEachPieceOnceAndSplitsItAtTheEvents) {
  ProbeRig rig("tw_probe_sdk1.twp");
  ASSERT_NE(rig.module, nullptr);
  ASSERT_NE(rig.probe.log, nullptr);
  rig.g.Start();
  const int afterOpen = rig.probe.log->count;
  rig.g.Run(kBlock);
  int mark = rig.probe.log->count;
  (void)afterOpen;
  rig.g.Run(kBlock);
  // Each event is handed over (DSP_ADD_EVENT) before the one process call;
  // the part's own call 3 samples after the gate runs at its sample.
  std::vector<ProbeEntry> got;
  for (const ProbeEntry& e : rig.probe.Entries(mark))
    if (e.kind != kProbeDispatch) got.push_back(e);
  EXPECT_EQ(got, (std::vector<ProbeEntry>{S(kRep, ST_STATIC, 5),
                                          P(0, 10, 64),
                                          S(kGate, ST_STATIC, 1),
                                          S(kLevel, ST_STATIC, 500),
                                          P(10, 3, 74),
                                          {kProbeRun, 77, 0, 0},
                                          P(13, 51, 77)}));
  int handed = 0;
  for (const ProbeEntry& e : rig.probe.Entries(mark)) handed += e == D(DSP_ADD_EVENT);
  EXPECT_EQ(handed, 4);  // list, gate, level, and the posted call

  mark = rig.probe.log->count;
  rig.g.Run(kBlock);
  got.clear();
  for (const ProbeEntry& e : rig.probe.Entries(mark))
    if (e.kind != kProbeDispatch) got.push_back(e);
  EXPECT_EQ(got, (std::vector<ProbeEntry>{P(0, 33, 128), {kProbeMidi, 161, 0x403C90, 0}, P(33, 31, 161)}));
}

// A part in a voice that was suspended while its inputs changed: the
// changes wait with their own samples (138 and 148), and at resume (clock
// 256) the part is handed them dated at its clock, never before it, as the
// SDK promises (a part built on it asserts that).
TEST_F(ProbeInGraph, Sdk1PartResumedLateGetsNoEventDatedBeforeItsClock) {
  ProbeRig rig("tw_addon_stampcheck.twp");
  ASSERT_NE(rig.module, nullptr);
  ASSERT_NE(rig.probe.log, nullptr);
  rig.source->changes = {{2 * kBlock + 10, Stepper::kFloat, 0.5f, {}}, {2 * kBlock + 20, Stepper::kFloat, 0.75f, {}}};
  rig.g.Start();
  rig.g.Run(2 * kBlock);
  rig.module->Suspend();
  rig.g.Run(2 * kBlock);  // the changes come while the part is suspended
  const int mark = rig.probe.log->count;
  rig.module->Resume();
  ASSERT_EQ(rig.module->m_clock, 4u * kBlock);
  rig.g.Run(kBlock);
  std::vector<ProbeEntry> handed;
  for (const ProbeEntry& e : rig.probe.Entries(mark))
    if (e.kind == 'E') handed.push_back(e);
  ASSERT_EQ(handed.size(), 2u) << "both changes are handed over";
  for (const ProbeEntry& e : handed) {
    EXPECT_EQ(e.b, 4 * kBlock) << "the part's clock";
    EXPECT_EQ(e.a, 4 * kBlock) << "an event dated before the part's clock";
    EXPECT_EQ(e.c, UET_STAT_CHANGE);
  }
}

}  // namespace
