// PV_Sleeper driven through its SDK 2 interface by the test host.
#include "tests/tw_sdk/TestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>
#include <string>

namespace {

using tw::test::DspHost;
using tw::test::Library;
using tw::test::PluginPath;

// Loads the built plugin into a test host and checks its exports, its description and when it
// copies Input to Output or goes to sleep. Each test gets a fresh fixture that holds the loaded
// library; the audio tests build a host on it, call Start, fill pin buffers, queue pin states and
// then process samples. Output is compared with Input as raw bits. The enumerators are pin numbers
// and follow the pin order that the description test expects.
enum { kInput, kWake, kOutput };
constexpr int kBlock = 64;

class Sleeper : public ::testing::Test {
protected:
  Sleeper() : library(PluginPath("PV_Sleeper.twp")) {}
  // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the library
  // without checking it again.
  void SetUp() override { ASSERT_TRUE(library.Loaded()) << library.Error(); }

  // Input streaming with values that must pass bit for bit.
  static void Feed(DspHost& host, int block) {
    float* in = host.Buffer(kInput);
    // The ramp depends on the block number: block 0 starts at 0 and block 1 at 0.64, so output
    // left from an earlier block does not match.
    for (int i = 0; i < kBlock; ++i) in[i] = 0.01f * static_cast<float>(i + block * kBlock);
    in[1] = -0.0f;
    in[2] = std::numeric_limits<float>::denorm_min();
    in[3] = std::numeric_limits<float>::quiet_NaN();
  }
  static bool SameBits(const float* a, const float* b, int count = kBlock) {
    // Comparing floats with == would reject the NaN in in[3], which never equals itself, and would
    // miss a lost sign in in[1], since -0.0f equals 0.0f.
    return std::memcmp(a, b, sizeof(float) * static_cast<size_t>(count)) == 0;
  }

  Library library;
};

TEST_F(Sleeper, ExportsOnlyTheSdk2EntryPoints) {
  EXPECT_EQ(tw::test::DefinedDynamicSymbols(PluginPath("PV_Sleeper.twp")),
            (std::set<std::string>{"getModuleProperties", "makeModule"}));
}

TEST_F(Sleeper, DescribesOneDspOnlyModule) {
  auto get = library.GetModuleProperties();
  ASSERT_NE(get, nullptr);
  TWModuleProperties p{};
  ASSERT_EQ(get(0, &p), 1);
  EXPECT_STREQ(p.name, "Sleeper");
  EXPECT_STREQ(p.unique_id, "PV_Sleeper");
  EXPECT_NE(p.about_text, nullptr);
  EXPECT_EQ(p.module_flags, 0);
  EXPECT_EQ(p.sdk_version, TW_SDK_VERSION);
  // Past the last module: 0, the record untouched apart from the SDK version.
  TWModuleProperties past{};
  EXPECT_EQ(get(1, &past), 0);
  EXPECT_EQ(past.name, nullptr);
  EXPECT_EQ(past.sdk_version, TW_SDK_VERSION);

  auto make = library.MakeModule();
  // Two refusals: module 0 has no GUI part, and index 1 is past the single module.
  EXPECT_EQ(make(0, TW_PART_GUI, nullptr, nullptr), nullptr);
  EXPECT_EQ(make(1, TW_PART_DSP, nullptr, nullptr), nullptr);

  DspHost host(library);
  ASSERT_EQ(host.Pins().size(), 3u);
  const char* names[] = {"Input", "Wake", "Output"};
  for (int i = 0; i < 3; ++i) {
    const auto& pin = host.Pins()[static_cast<size_t>(i)];
    EXPECT_EQ(pin.name, names[i]);
    EXPECT_EQ(pin.datatype, TWDT_AUDIO);
    EXPECT_EQ(pin.direction, i == kOutput ? TW_PIN_OUTPUT : TW_PIN_INPUT);
    EXPECT_EQ(pin.defaultValue, i == kOutput ? "" : "0");
    EXPECT_EQ(pin.flags, 0);
  }
}

TEST_F(Sleeper, PassesInputWhileWakeIsOn) {
  DspHost host(library, 0, kBlock);
  host.Start();
  host.Fill(kWake, 0.1f);
  host.QueueState(kWake, ST_STATIC, 0);  // constant but non-zero
  host.QueueState(kInput, ST_RUN, 0);
  for (int block = 0; block < 4; ++block) {
    Feed(host, block);
    host.Process(kBlock);
    ASSERT_TRUE(SameBits(host.Buffer(kOutput), host.Buffer(kInput))) << block;
  }
  EXPECT_EQ(host.LastStatus(kOutput), ST_RUN);
  EXPECT_EQ(host.SleepRequests(), 0);
  EXPECT_FALSE(host.Asleep());
}

TEST_F(Sleeper, SleepsOneBlockAfterWakeTurnsConstantZero) {
  DspHost host(library, 0, kBlock);
  host.Start();
  host.QueueState(kWake, ST_RUN, 0);
  host.QueueState(kInput, ST_RUN, 0);
  Feed(host, 0);
  host.Process(kBlock);
  EXPECT_EQ(host.LastStatus(kOutput), ST_RUN);

  host.Fill(kWake, 0.0f);
  host.QueueState(kWake, ST_STATIC, 0);
  // The last block is copied in calls of different lengths.
  for (int count : {20, 30}) {
    Feed(host, 1);
    host.Process(count);
    EXPECT_FALSE(host.Asleep()) << count;
  }
  Feed(host, 2);
  // 20 + 30 + 14 makes 64 samples, one kBlock, so this call completes the last block and sleep is
  // due now, not earlier.
  host.Process(14);
  EXPECT_TRUE(SameBits(host.Buffer(kOutput), host.Buffer(kInput), 14));
  EXPECT_EQ(host.LastStatus(kOutput), ST_STATIC);
  EXPECT_TRUE(host.Asleep());

  // Asleep: nothing is copied until Wake changes.
  host.Fill(kOutput, 7.0f);
  // If the module still copied, the 7.0f marker would be replaced by the first sample of block 2,
  // 1.28.
  host.Process(kBlock);
  EXPECT_EQ(host.Buffer(kOutput)[0], 7.0f);
  host.Fill(kWake, 1.0f);
  host.QueueState(kWake, ST_STATIC, 0);
  // Checked before the next Process call: the queued Wake change must end the sleep by itself.
  EXPECT_FALSE(host.Asleep());
  Feed(host, 3);
  host.Process(kBlock);
  EXPECT_TRUE(SameBits(host.Buffer(kOutput), host.Buffer(kInput)));
  EXPECT_EQ(host.LastStatus(kOutput), ST_RUN);
}

}  // namespace
