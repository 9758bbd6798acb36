// The rates a master runs at and the timer lengths counted from a rate: a
// master keeps its last good rate when given one it cannot run, and a timed
// callback's wait is always at least one sample and within the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "EngineFixture.h"
#include "engine/master/SampleRateRange.h"
#include "engine/master/TwAudioMaster.h"

using namespace tw::test;

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
}  // namespace

TEST(SampleRateRange, MasterKeepsItsLastGoodRate) {
  TestApp app;
  TwAudioMaster master(&app);
  EXPECT_EQ(master.SampleRate(), TwAudioMaster::kDefaultSampleRate);
  for (float bad : {0.0f, -1.0f, -kInf, 0.5f, 999.9f, kNaN, kInf, 1000000.1f, 1e10f}) {
    EXPECT_FALSE(master.SetEngineSampleRate(bad)) << bad;
    EXPECT_EQ(master.SampleRate(), TwAudioMaster::kDefaultSampleRate) << bad;
  }
  for (float good : {1000.0f, 8000.0f, 44100.0f, 48000.5f, 192000.0f, 768000.0f, 1000000.0f}) {
    EXPECT_TRUE(master.SetEngineSampleRate(good)) << good;
    EXPECT_FALSE(master.SetEngineSampleRate(kNaN));
    EXPECT_EQ(master.SampleRate(), good);
  }
}

TEST(SampleRateRange, TimerSamplesAreAtLeastOneAndWithinTheClock) {
  struct Case {
    double seconds, rate;
    uint32_t samples;
  };
  const Case cases[] = {
      {1.0, 44100.0, 44100},
      {1.0, 44100.9, 44100},
      {0.1, 44100.0, 4410},
      {0.25, 768000.0, 192000},
      {1.0, 0.5, 1},
      {1.0, 0.0, 1},
      {1.0, -48000.0, 1},
      {1.0, kNaN, 1},
      {kNaN, 44100.0, 1},
      {1.0, kInf, tw::kMaxTimerSamples},
      {1.0, 1e10, tw::kMaxTimerSamples},
      {1e9, 44100.0, tw::kMaxTimerSamples},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tw::TimerSamples(c.seconds, c.rate), c.samples) << c.seconds << " s at " << c.rate;
}
