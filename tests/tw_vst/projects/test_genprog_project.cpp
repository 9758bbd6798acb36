// The genetic programmer in a project: "GenProg" measures a saw (on
// "Original") and a sine (on "Clone") played by oscillators beside a
// "GenProg Trigger"; after both passes the host's idle call brings the two
// spectrograms into the panel module, whose area in the structure view
// shows the clone's spectrogram (saved as tests/tw_vst/genprog_structure.png
// under the build folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/genprog/Ctl_GenProg.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/win/MessageSink.h"
#include "project/app/doc/CContainer.h"
#include "tests/panel/PanelContentsFixture.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {
namespace {

using synth_detail::Module;
using synth_detail::Values;
using synth_detail::Wire;

std::vector<uint8_t> GenProgProject(const char* mode, bool cloneWired = true) {
  enum { kOriginal, kClone, kTrigger, kGenProg, kIo };
  // Oscillator: Pitch, Pulse Width, Waveform, Audio Out, Sync, Phase Mod,
  // Freq Scale, PM Depth, Smooth Peaks, Sync X-Fade. 5 V is 440 Hz.
  Module gp{"GenProg", "GenProg", Values({"0", "0", mode}), "Ctl_GenProg"};
  gp.control.present = true;
  gp.control.valueType = 0;
  gp.control.ints = {0};
  const std::vector<Module> modules = {
      {"Oscillator", "Original", Values({"5", "5", "1", "0", "0", "0", "0", "5", "1", "1"})},
      {"Oscillator", "Clone", Values({"6", "5", "0", "0", "0", "0", "0", "5", "1", "1"})},
      {"GenProg Trigger", "Trigger", Values({"", ""})},
      gp,
  };
  std::vector<Wire> wires = {{kOriginal, 3, kGenProg, 0}, {kClone, 3, kIo, 0}};
  if (cloneWired) wires.push_back({kClone, 3, kGenProg, 1});
  return StereoProject("TwGp", "Programmer", modules, wires);
}

Ctl_GenProg* FindGenProg(CContainer* top) {
  for (CDocOb* child : top->GetChildren())
    if (auto* gp = dynamic_cast<Ctl_GenProg*>(child)) return gp;
  return nullptr;
}

class GenProgProjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
    GetSkinRegistry().Clear();
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
  }
  void TearDown() override {
    platform::MessageSink::Drain();
    platform::MessageSink::SetEchoToStderr(true);
    GetSkinRegistry().Clear();
  }
  // Plays n samples in blocks of 512, then runs the host's idle work.
  static void Play(DocPlugin& p, int n) {
    std::vector<float> left(512), right(512);
    float* noInputs[1] = {nullptr};
    float* outs[2] = {left.data(), right.data()};
    for (int done = 0; done < n; done += 512) p.effect->processReplacing(p.effect, noInputs, outs, 512);
    p.Vst()->RunIdleWork();
  }
  static int LoudestBand(const std::vector<float>& s, int k) {
    const float* row = &s[size_t(k) * 256];
    return int(std::max_element(row, row + 256) - row);
  }
};

TEST_F(GenProgProjectTest, BothSynthsAreMeasuredAndTheStructureViewShowsTheClone) {
  DocPlugin p(GenProgProject("0"));
  ASSERT_NE(p.effect, nullptr) << "the project did not load";
  CContainer* top = p.Project()->GetTopModule();
  Ctl_GenProg* gp = FindGenProg(top);
  ASSERT_NE(gp, nullptr);
  p.Resume(44100.0f, 512);
  ASSERT_NE(gp->GetDspObject(), nullptr);
  ASSERT_NE(gp->GetCloneModule(), nullptr);
  EXPECT_STREQ(gp->GetCloneModule()->GetTitle(), "Clone");
  EXPECT_TRUE(gp->HasPopulation());
  EXPECT_TRUE(gp->Parameters().empty()) << "an oscillator keeps nothing in patch memory";

  Play(p, 2 * (100 * 512 + 1024));
  // The original's saw at 440 Hz and the clone's sine an octave higher:
  // the loudest bands lie apart, the sine's above.
  const int original = LoudestBand(gp->Spectrogram(1), 50), clone = LoudestBand(gp->Spectrogram(0), 50);
  EXPECT_GT(gp->Spectrogram(0)[size_t(50) * 256 + size_t(clone)], 0.5f);
  EXPECT_GT(clone, original + 10);

  TestEditor ed({0, 0, 400, 240});
  ed.top.kind = VK_STRUCTURE;
  ed.top.skin = SkinOrDefault(GetSkinRegistry().FindSkin(top->GetSkinName()));
  top->AddChildVisualObjects(&ed.top, VK_STRUCTURE);
  ed.top.Open();
  ed.ctx->PaintPending();
  ed.Headless().SavePng(*ed.ctx, std::string(TW_BINARY_DIR) + "/tests/tw_vst/genprog_structure.png");
  ed.top.Close();
}

TEST_F(GenProgProjectTest, CompareModeBuildsNoPopulation) {
  DocPlugin p(GenProgProject("1"));
  ASSERT_NE(p.effect, nullptr);
  Ctl_GenProg* gp = FindGenProg(p.Project()->GetTopModule());
  ASSERT_NE(gp, nullptr);
  p.Resume(44100.0f, 512);
  ASSERT_NE(gp->GetDspObject(), nullptr);
  EXPECT_FALSE(gp->HasPopulation());
}

TEST_F(GenProgProjectTest, WithNothingOnCloneTheRestOfTheProjectPlays) {
  DocPlugin p(GenProgProject("0", false));
  ASSERT_NE(p.effect, nullptr);
  Ctl_GenProg* gp = FindGenProg(p.Project()->GetTopModule());
  ASSERT_NE(gp, nullptr);
  platform::MessageSink::Drain();
  p.Resume(44100.0f, 512);
  EXPECT_EQ(gp->GetDspObject(), nullptr);
  const auto shown = platform::MessageSink::Drain();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "GenProg needs a synth connected to 'Clone' input");
  // The clone's sine still reaches the output.
  std::vector<float> left(512), right(512);
  float* noInputs[1] = {nullptr};
  float* outs[2] = {left.data(), right.data()};
  float peak = 0.0f;
  for (int i = 0; i < 8; ++i) {
    p.effect->processReplacing(p.effect, noInputs, outs, 512);
    for (float x : left) peak = std::max(peak, std::fabs(x));
  }
  EXPECT_GT(peak, 0.1f);
}

}  // namespace
}  // namespace tw::test
