// Projects of control modules through the plug-in entry: a comparator, a
// NOT gate and a sample and hold play as their rules predict, sample by
// sample; "random" modules in two instances on two threads share nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/demo/LogicProject.h"

namespace {

using tw::test::DocPlugin;

struct Stereo {
  std::vector<float> left, right;
};

Stereo Render(DocPlugin& p, const Stereo& in, int block) {
  const size_t n = in.left.size();
  Stereo out{std::vector<float>(n, 9.0f), std::vector<float>(n, 9.0f)};
  for (size_t done = 0; done < n; done += size_t(block)) {
    const int k = int(std::min(size_t(block), n - done));
    float* ins[2] = {const_cast<float*>(&in.left[done]), const_cast<float*>(&in.right[done])};
    float* outs[2] = {&out.left[done], &out.right[done]};
    p.effect->processReplacing(p.effect, ins, outs, k);
  }
  return out;
}

TEST(LogicProject, ComparatorGateAndSampleAndHoldPlayAsPredicted) {
  const size_t n = 20000;
  Stereo in{std::vector<float>(n), std::vector<float>(n)};
  for (size_t i = 0; i < n; ++i) {
    in.left[i] = 0.8f * std::sin(0.013f * float(i) + 0.3f) * std::cos(0.0007f * float(i));
    in.right[i] = float(i % 1000) / 1000.0f - 0.5f;
  }
  // Left: 5 V where the comparator reads Left In at or below 0 V. Right:
  // Right In taken where that level rises.
  Stereo want{std::vector<float>(n), std::vector<float>(n)};
  bool armed = true;
  float held = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    want.left[i] = in.left[i] > 0.0f ? 0.0f : 0.5f;
    if ((want.left[i] > 0.0f) == armed) {
      if (armed) held = in.right[i];
      armed = !armed;
    }
    want.right[i] = held;
  }
  for (int block : {64, 441}) {
    SCOPED_TRACE(block);
    DocPlugin p(tw::test::LogicProject());
    ASSERT_NE(p.effect, nullptr) << "the project did not load";
    ASSERT_EQ(p.effect->numInputs, 2);
    ASSERT_EQ(p.effect->numOutputs, 2);
    p.Resume(44100.0f, block);
    const Stereo out = Render(p, in, block);
    for (size_t i = 0; i < n; ++i) {
      ASSERT_EQ(out.left[i], want.left[i]) << i;
      ASSERT_EQ(out.right[i], want.right[i]) << i;
    }
  }
}

// Two instances, each on its own audio thread, draw their random values at
// the same time; under ThreadSanitizer any shared generator state shows.
TEST(RandomProject, TwoInstancesOnTwoThreadsDrawIndependently) {
  DocPlugin a(tw::test::RandomProject(8)), b(tw::test::RandomProject(8));
  ASSERT_NE(a.effect, nullptr);
  ASSERT_NE(b.effect, nullptr);
  a.Resume(44100.0f, 64);
  b.Resume(44100.0f, 64);
  Stereo silence{std::vector<float>(64 * 50), std::vector<float>(64 * 50)};
  Stereo outA, outB;
  std::thread ta([&] { outA = Render(a, silence, 64); });
  std::thread tb([&] { outB = Render(b, silence, 64); });
  ta.join();
  tb.join();
  for (const Stereo* s : {&outA, &outB}) {
    const float v = s->left.back();
    EXPECT_GT(v, 0.0f) << "no value drawn";
    EXPECT_LE(v, 1.0f);
    EXPECT_EQ(s->right.back(), v);
  }
  EXPECT_NE(outA.left.back(), outB.left.back()) << "both instances drew the same sequence";
}

}  // namespace
