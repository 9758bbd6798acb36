// Playing a slider project through the plug-in entry and checking the
// ramp its DSP module makes after a value change.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "project/app/doc/CContainer.h"
#include "modules/controls/PanelControls.h"
#include "tests/tw_vst/DocPluginFixture.h"

namespace tw::test {

// The project's first slider document.
inline Ctl_Slider* FindSlider(DocPlugin& p) {
  for (CDocOb* d : p.Project()->GetTopModule()->GetChildren())
    if (auto* s = dynamic_cast<Ctl_Slider*>(d)) return s;
  return nullptr;
}

// The left channel of `frames` samples rendered in blocks.
inline std::vector<float> PlayLeft(DocPlugin& p, int frames, int block = 64) {
  std::vector<float> left(size_t(frames), 9.0f), right(size_t(frames), 9.0f);
  float* noInputs[1] = {nullptr};
  for (int done = 0; done < frames; done += block) {
    const int n = std::min(block, frames - done);
    float* outs[2] = {&left[size_t(done)], &right[size_t(done)]};
    p.effect->processReplacing(p.effect, noInputs, outs, n);
  }
  return left;
}

// The output, at `from` before the change, starts to move within the
// first block and goes linearly to `to` over `ramp` samples.
inline void ExpectRamp(const std::vector<float>& after, float from, float to, int ramp, int block = 64) {
  const float step = (to - from) / 4096.0f;
  int first = -1;
  for (int i = 0; i < int(after.size()); ++i)
    if (std::abs(after[size_t(i)] - from) > std::abs(step)) {
      first = i;
      break;
    }
  ASSERT_GE(first, 0) << "the level never moved";
  EXPECT_LT(first, block);
  const int start = first - 1;
  ASSERT_LT(start + ramp + 2, int(after.size()));
  EXPECT_NEAR(after[size_t(start + ramp / 2)], (from + to) / 2, std::abs(to - from) * 0.02f);
  EXPECT_GT(std::abs(after[size_t(start + ramp - 20)] - to), 1e-4f) << "the ramp ended early";
  EXPECT_NEAR(after[size_t(start + ramp + 2)], to, 1e-4f);
  EXPECT_NEAR(after.back(), to, 1e-4f);
}

}  // namespace tw::test
