// LN_Stereo_Balance driven through its SDK 1 interface by the test host.
#include "tests/tw_sdk/TestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <set>
#include <string>

namespace {

using tw::test::DspHost;
using tw::test::Library;
using tw::test::PluginPath;

// Pin numbers, in the same order as the expected pin table below; they index the host's buffers
// and queued states, so an entry moved here would drive the wrong pin.
enum { kAudioL, kAudioR, kVolume, kBalance, kLeft, kRight, kMode, kSwap };
constexpr int kBlock = 64;

// Each test gets its own loaded library. The fatal assertion in SetUp keeps a test body from
// running when loading failed.
class StereoBalance : public ::testing::Test {
protected:
  StereoBalance() : library(PluginPath("LN_Stereo_Balance.twp")) {}
  void SetUp() override { ASSERT_TRUE(library.Loaded()) << library.Error(); }

  // Streaming audio on both inputs, controls as given (volts / 10).
  static void Feed(DspHost& host) {
    float* l = host.Buffer(kAudioL);
    float* r = host.Buffer(kAudioR);
    // The channels differ in amplitude, frequency and phase, so crossed or mixed outputs cannot
    // pass: the first sample is 0 on the left and 0.4 on the right.
    for (int i = 0; i < kBlock; ++i) {
      l[i] = 0.5f * std::sin(0.3f * static_cast<float>(i));
      r[i] = 0.4f * std::cos(0.2f * static_cast<float>(i));
    }
  }

  Library library;
};

TEST_F(StereoBalance, ExportsOnlyMain) {
  const std::string path = PluginPath("LN_Stereo_Balance.twp");
  // Comparing whole sets also fails on any extra exported symbol.
  EXPECT_EQ(tw::test::DefinedDynamicSymbols(path), std::set<std::string>{"main"});
  EXPECT_FALSE(library.IsSdk2());
}

TEST_F(StereoBalance, DescribesItselfAndItsPins) {
  DspHost host(library);
  ASSERT_NE(host.Part(), nullptr);
  TWModuleProperties properties{};
  // The properties call answers 1, while the separate name and identifier calls below answer 0, so
  // the texts are available through the structure alone.
  ASSERT_EQ(host.Dispatch(DSP_GET_MODULE_PROPERTIES, 0, 0, &properties), 1);
  EXPECT_STREQ(properties.name, "LN_Stereo_Balance");
  EXPECT_STREQ(properties.unique_id, "ST_Bal_Vol_LN2003");
  // Finding the text at position 0 makes this a test of how the description begins.
  EXPECT_EQ(std::string(properties.about_text).rfind("Stereo Balance", 0), 0u);
  EXPECT_NE(std::string(properties.about_text).find("Ver:1.0"), std::string::npos);
  EXPECT_EQ(properties.module_flags, 0);
  char buffer[TW_NAME_BUFFER_SIZE] = {};
  EXPECT_EQ(host.Dispatch(DSP_GET_NAME, 0, 0, buffer), 0);
  EXPECT_EQ(host.Dispatch(DSP_GET_UNIQUE_ID, 0, 0, buffer), 0);

  struct Pin {
    const char* name;
    int direction, datatype;
    const char *defaultValue, *list;
    int flags;
  };
  const Pin expected[] = {
      {"Audio_L", 0, TWDT_AUDIO, "0", "", 0x200},
      {"Audio_R", 0, TWDT_AUDIO, "0", "", 0x200},
      {"Volume +/-10", 0, TWDT_AUDIO, "10.00", "", 0},
      {"Balance +/-5", 0, TWDT_AUDIO, "0.00", "5,-5,5,-5", 0},
      {"Left", 1, TWDT_AUDIO, "", "", 0},
      {"Right", 1, TWDT_AUDIO, "", "", 0},
      {"Mode", 0, TWDT_ENUM, "0", "Linear,Analogue", 0},
      {"Swap Outputs", 0, TWDT_ENUM, "0", "Inline,Swap", 0},
  };
  // Fatal on purpose: with fewer pins the loop below would index past the host's list.
  ASSERT_EQ(host.Pins().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto& p = host.Pins()[i];
    EXPECT_EQ(p.name, expected[i].name);
    EXPECT_EQ(p.direction, expected[i].direction) << i;
    EXPECT_EQ(p.datatype, expected[i].datatype) << i;
    EXPECT_EQ(p.defaultValue, expected[i].defaultValue) << i;
    EXPECT_EQ(p.listText, expected[i].list) << i;
    EXPECT_EQ(p.flags, expected[i].flags) << i;
    EXPECT_NE(p.variable, nullptr) << i;
  }
}

// One row of the gain table. The gains leave the volume out; the test multiplies it in.
struct GainCase {
  float balanceVolts, volumeVolts;
  int mode, swap;
  float leftGain, rightGain;  // of the left and right results
};

// Found by the test framework through its argument type, so a failing row is printed readably
// instead of as raw bytes.
void PrintTo(const GainCase& c, std::ostream* out) {
  *out << "balance " << c.balanceVolts << " V, volume " << c.volumeVolts << " V, mode " << c.mode << ", swap "
       << c.swap;
}

class StereoBalanceGains : public StereoBalance, public ::testing::WithParamInterface<GainCase> {};

// Runs one block with steady controls and compares every sample with input times volume times
// gain. Balance 2.5 V is 0.25 in the buffer and doubles to d = 0.5: the linear mode gives the left
// 1 - d = 0.5, the analogue mode its square, 0.25. Negative balance does the same to the right.
TEST_P(StereoBalanceGains, MatchTheBalanceLaw) {
  const GainCase c = GetParam();
  DspHost host(library, 0, kBlock);
  host.Start();
  Feed(host);
  host.Fill(kVolume, c.volumeVolts / 10.0f);
  host.Fill(kBalance, c.balanceVolts / 10.0f);
  // The two list pins take their value from the queued state itself, not from a sample buffer as
  // volume and balance do.
  host.QueueState(kMode, ST_STATIC, 0, c.mode);
  host.QueueState(kSwap, ST_STATIC, 0, c.swap);
  host.QueueState(kAudioL, ST_RUN, 0);
  host.QueueState(kAudioR, ST_RUN, 0);
  host.QueueState(kVolume, ST_STATIC, 0);
  host.QueueState(kBalance, ST_STATIC, 0);
  host.Process(kBlock);

  const float* l = host.Buffer(kAudioL);
  const float* r = host.Buffer(kAudioR);
  // With swap on, the left result is expected on the right pin, so the gains in the table keep
  // their meaning.
  const float* outL = host.Buffer(c.swap ? kRight : kLeft);
  const float* outR = host.Buffer(c.swap ? kLeft : kRight);
  const float v = c.volumeVolts / 10.0f;
  for (int i = 0; i < kBlock; ++i) {
    // The tolerance allows for rounding when the module multiplies in another order.
    ASSERT_NEAR(outL[i], l[i] * v * c.leftGain, 1e-6f) << i;
    ASSERT_NEAR(outR[i], r[i] * v * c.rightGain, 1e-6f) << i;
  }
  EXPECT_EQ(host.LastStatus(kLeft), ST_RUN);
  EXPECT_EQ(host.LastStatus(kRight), ST_RUN);
}

INSTANTIATE_TEST_SUITE_P(Table, StereoBalanceGains,
                         ::testing::Values(GainCase{0.0f, 10.0f, 0, 0, 1.0f, 1.0f},   // copy
                                           GainCase{2.5f, 10.0f, 0, 0, 0.5f, 1.0f},   // linear
                                           GainCase{2.5f, 10.0f, 1, 0, 0.25f, 1.0f},  // analogue
                                           GainCase{-2.5f, 10.0f, 1, 0, 1.0f, 0.25f},
                                           GainCase{-5.0f, 10.0f, 0, 0, 1.0f, 0.0f},  // right silent
                                           GainCase{0.0f, 5.0f, 0, 0, 1.0f, 1.0f},    // volume only
                                           GainCase{2.5f, 5.0f, 0, 0, 0.5f, 1.0f},
                                           GainCase{6.0f, 10.0f, 0, 0, -0.2f, 1.0f},   // beyond the range: not clamped
                                           GainCase{2.5f, 10.0f, 0, 1, 0.5f, 1.0f}));  // swapped outputs

// Ramps both controls within the block, so a module that read them once per block would fail from
// the second sample on.
TEST_F(StereoBalance, StreamingControlsApplyPerSample) {
  DspHost host(library, 0, kBlock);
  host.Start();
  Feed(host);
  float* b = host.Buffer(kBalance);
  float* v = host.Buffer(kVolume);
  for (int i = 0; i < kBlock; ++i) {
    // The last sample is at 63/64 of the ramp, about +4.84 V, so the upper end itself is not
    // reached.
    b[i] = -0.5f + static_cast<float>(i) / kBlock;  // -5 V .. +5 V
    v[i] = 1.0f - 0.5f * static_cast<float>(i) / kBlock;
  }
  host.QueueState(kAudioL, ST_RUN, 0);
  host.QueueState(kAudioR, ST_RUN, 0);
  host.QueueState(kVolume, ST_RUN, 0);
  host.QueueState(kBalance, ST_RUN, 0);
  host.QueueState(kMode, ST_STATIC, 0, 1);  // analogue
  host.Process(kBlock);
  const float* l = host.Buffer(kAudioL);
  const float* r = host.Buffer(kAudioR);
  for (int i = 0; i < kBlock; ++i) {
    // At sample 48 the balance is 0.25, so d = 0.5 and the left gain is 0.25; the volume there is
    // 0.625.
    const float d = 2.0f * b[i];
    const float gl = d >= 0 ? (1 - d) * (1 - d) : 1.0f;
    const float gr = d >= 0 ? 1.0f : (1 + d) * (1 + d);
    ASSERT_NEAR(host.Buffer(kLeft)[i], l[i] * v[i] * gl, 1e-6f) << i;
    ASSERT_NEAR(host.Buffer(kRight)[i], r[i] * v[i] * gr, 1e-6f) << i;
  }
}

TEST_F(StereoBalance, SleepsOneBlockAfterItsOutputTurnsConstantAndWakesOnChange) {
  DspHost host(library, 0, kBlock);
  host.Start();
  Feed(host);
  host.Fill(kVolume, 0.0f);  // 0 V: silence
  // The audio keeps streaming, so it is the zero volume alone that makes the output constant.
  host.QueueState(kAudioL, ST_RUN, 0);
  host.QueueState(kAudioR, ST_RUN, 0);
  host.QueueState(kVolume, ST_STATIC, 0);
  host.QueueState(kBalance, ST_STATIC, 0);
  // A marker value: zeros found afterwards must have been written by the module.
  host.Fill(kLeft, 9.0f);
  host.Process(kBlock);
  EXPECT_EQ(host.LastStatus(kLeft), ST_STATIC);
  EXPECT_EQ(host.LastStatus(kRight), ST_STATIC);
  for (int i = 0; i < kBlock; ++i) ASSERT_EQ(host.Buffer(kLeft)[i], 0.0f);
  EXPECT_TRUE(host.Asleep());

  // The marker is set again, and its survival shows that the sleeping module left the buffer
  // alone.
  host.Fill(kLeft, 9.0f);
  host.Process(kBlock);  // asleep: nothing written
  EXPECT_EQ(host.Buffer(kLeft)[0], 9.0f);

  host.Fill(kVolume, 1.0f);
  // Filling the buffer alone signals nothing; the queued state tells the module that the volume
  // has changed.
  host.QueueState(kVolume, ST_STATIC, 0);  // wakes it
  EXPECT_FALSE(host.Asleep());
  host.Process(kBlock);
  EXPECT_EQ(host.LastStatus(kLeft), ST_RUN);
  // Exact equality is intended: at full volume and centred balance the samples must come through
  // unchanged.
  for (int i = 0; i < kBlock; ++i) ASSERT_EQ(host.Buffer(kLeft)[i], host.Buffer(kAudioL)[i]);
  EXPECT_FALSE(host.Asleep());
}

TEST_F(StereoBalance, ConstantInputsSleepAfterAFullBudgetEvenAcrossBlocks) {
  DspHost host(library, 0, kBlock);
  host.Start();
  host.Fill(kAudioL, 0.3f);
  host.Fill(kAudioR, 0.3f);
  host.Fill(kVolume, 1.0f);
  // All four start static at sample 0, so without the later mode change the countdown would begin
  // there.
  for (int pin : {kAudioL, kAudioR, kVolume, kBalance}) host.QueueState(pin, ST_STATIC, 0);
  host.QueueState(kMode, ST_STATIC, 30, 1);  // a late change restarts the countdown
  host.Process(kBlock);
  EXPECT_EQ(host.LastStatus(kLeft), ST_STATIC);
  EXPECT_FALSE(host.Asleep());  // only 34 samples since the last change
  // The constant stretch now reaches 34 + 64 = 98 samples, more than one block, so the module may
  // sleep.
  host.Process(kBlock);
  EXPECT_TRUE(host.Asleep());
  // The mode change leaves the level alone, since a centred balance gives a gain of 1 in either
  // mode.
  EXPECT_EQ(host.Buffer(kLeft)[kBlock - 1], 0.3f);
}

}  // namespace
