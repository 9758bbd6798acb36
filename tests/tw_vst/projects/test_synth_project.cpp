// The synthesizer project (oscillators, state-variable filter, delay) loads
// through the plug-in entry, builds its engine and plays: a sound on the
// left whose loudness follows the slow cutoff sweep, and on the right the
// same sound delayed by the echo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/blocks/BlockRender.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace {

using tw::test::DocPlugin;

constexpr int kRate = 44100;

struct Render {
  std::vector<float> left, right;
};

Render Play(DocPlugin& p, double seconds, int block) {
  p.Resume(float(kRate), block);
  const int total = int(kRate * seconds);
  Render r{std::vector<float>(size_t(total), 9.0f), std::vector<float>(size_t(total), 9.0f)};
  float* noInputs[1] = {nullptr};
  for (int done = 0; done < total; done += block) {
    const int n = std::min(block, total - done);
    float* outs[2] = {&r.left[size_t(done)], &r.right[size_t(done)]};
    p.effect->processReplacing(p.effect, noInputs, outs, n);
  }
  return r;
}

TEST(SynthProject, PlaysAFilterSweepOnTheLeftAndItsEchoOnTheRight) {
  DocPlugin p(tw::test::SynthProject());
  ASSERT_NE(p.effect, nullptr) << "the project did not load";
  EXPECT_EQ(p.effect->numInputs, 0);
  ASSERT_EQ(p.effect->numOutputs, 2);
  const Render r = Play(p, 1.5, 512);

  for (size_t i = 0; i < r.left.size(); ++i) {
    ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << i;
    ASSERT_LE(std::fabs(r.left[i]), 2.0f) << i;
  }
  const std::vector<double> left = tw::test::Rms(r.left, kRate / 20), right = tw::test::Rms(r.right, kRate / 20);  // 0.05 s windows
  // The LFO starts at 0 V (cutoff 13.75 Hz, below the saw's 110 Hz),
  // reaches +5 V (440 Hz) at 0.625 s and 0 V again at 1.25 s, going on
  // down to 0.43 Hz.
  const double loud = left[12];  // 0.6 s
  EXPECT_GT(loud, 0.1) << "no sound";
  EXPECT_GT(loud, 4 * left.front()) << "the cutoff does not rise";
  EXPECT_GT(loud, 20 * left.back()) << "the cutoff does not fall";
  // The echo: nothing on the right during the first 0.3 s, the left's
  // sound after.
  for (size_t w = 0; w < 5; ++w) EXPECT_LT(right[w], 1e-6) << "window " << w;
  EXPECT_GT(*std::max_element(right.begin(), right.end()), 0.5 * loud);
  const size_t delay = size_t(0.3 * kRate);
  const auto firstSound = std::find_if(r.right.begin(), r.right.end(), [](float s) { return s != 0.0f; });
  EXPECT_NEAR(double(firstSound - r.right.begin()), double(delay), 4.0) << "the echo comes 0.3 s late";
}

TEST(SynthProject, TheSoundDoesNotDependOnTheHostBlockSize) {
  DocPlugin a(tw::test::SynthProject());
  DocPlugin b(tw::test::SynthProject());
  ASSERT_NE(a.effect, nullptr);
  ASSERT_NE(b.effect, nullptr);
  const Render ra = Play(a, 0.5, 64), rb = Play(b, 0.5, 1000);
  // The same samples up to rounding.
  for (size_t i = 0; i < ra.left.size(); ++i) {
    ASSERT_NEAR(ra.left[i], rb.left[i], 1e-5) << i;
    ASSERT_NEAR(ra.right[i], rb.right[i], 1e-5) << i;
  }
}

}  // namespace
