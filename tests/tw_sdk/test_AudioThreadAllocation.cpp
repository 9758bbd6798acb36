// No heap use on the audio path once a part runs: the SDK frameworks and the
// add-on libraries are driven block by block with events every block, and
// every allocation made while the host processes a block is counted.
#include "tests/tw_sdk/TestHost.h"
#include "tests/kit/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <ostream>

namespace {
std::atomic<bool>& g_counting = tw::kit::AllocationCounting();
std::atomic<long>& g_allocations = tw::kit::AllocationCount();
}  // namespace

namespace {

using tw::test::DspHost;
using tw::test::Library;
using tw::test::PluginPath;

struct Case {
  const char* file;
  int eventsPerBlock;  // state changes queued before each block
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.file; }

class AudioThreadAllocation : public ::testing::TestWithParam<Case> {};

// The count is real: an allocation the add-on makes inside a block (the SDK 1
// probe posts a new call object when its gate opens) is seen.
TEST(AudioThreadAllocationCounter, SeesAllocationsInsideTheAddOn) {
  Library library(PluginPath("tw_probe_sdk1.twp"));
  ASSERT_TRUE(library.Loaded()) << library.Error();
  DspHost host(library, 0, 64);
  host.Start();
  host.Process(64);
  host.QueueState(2 /* Gate */, ST_STATIC, 5, 1);
  g_allocations = 0;
  g_counting = true;
  host.Process(64);
  g_counting = false;
  EXPECT_GT(g_allocations.load(), 0);
  host.Process(64);  // runs and frees the call object
}

TEST_P(AudioThreadAllocation, NoneAfterWarmUp) {
  const Case c = GetParam();
  Library library(PluginPath(c.file));
  ASSERT_TRUE(library.Loaded()) << library.Error();
  DspHost host(library, 0, 64);
  ASSERT_NE(host.Part(), nullptr);
  host.Start();
  const int pins = static_cast<int>(host.Pins().size());
  // Audio and enum inputs of the module, in turn, change state every block
  // at spread-out times, so blocks are split and events pass through.
  std::vector<int> inputs;
  for (int i = 0; i < pins; ++i) {
    const auto& p = host.Pins()[static_cast<size_t>(i)];
    if (p.direction == TW_PIN_INPUT &&
        (p.datatype == TWDT_AUDIO || p.datatype == TWDT_ENUM || p.datatype == TWDT_FLOAT))
      inputs.push_back(i);
  }
  ASSERT_FALSE(inputs.empty());

  auto block = [&](int n) {
    for (int e = 0; e < c.eventsPerBlock; ++e) {
      const int pin = inputs[static_cast<size_t>((n + e) % static_cast<int>(inputs.size()))];
      host.Fill(pin, 0.1f * static_cast<float>((n + e) % 7));
      host.QueueState(pin, (n + e) % 3 == 0 ? ST_RUN : ST_STATIC, (e * 61) % 64, (n + e) % 2);
    }
    host.Process(64);
  };

  // Warm-up, with one burst that makes an SDK 1 module's event pool grow.
  for (int n = 0; n < 8; ++n) block(n);
  for (int e = 0; e < 150; ++e) host.QueueState(inputs[0], ST_STATIC, e % 64, 0);
  host.Process(64);

  g_allocations = 0;
  for (int n = 0; n < 200; ++n) {
    if (n % 2 == 0)
      for (int e = 0; e < 150; ++e) host.QueueState(inputs[0], ST_STATIC, e % 64, 0);
    g_counting = true;
    block(n);
    g_counting = false;
  }
  EXPECT_EQ(g_allocations.load(), 0) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Libraries, AudioThreadAllocation,
                         ::testing::Values(Case{"tw_probe_sdk1.twp", 3}, Case{"tw_probe_sdk2.twp", 3},
                                           Case{"LN_Stereo_Balance.twp", 4}, Case{"PV_Sleeper.twp", 2}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
