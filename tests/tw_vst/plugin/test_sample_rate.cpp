// Host sample rates through the plug-in entry: a rate the engine cannot run
// (zero, negative, NaN, infinite, below a kilohertz, above a megahertz) is
// refused with one message and the plug-in plays on at its last good rate;
// the rates audio interfaces give play. The synth demo holds a "Moog
// Filter", whose settle check once stalled on a rate below one hertz.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "engine/master/TwAudioMaster.h"
#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "tests/kit/HostRates.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/demo/SubtractiveInstrumentProject.h"

namespace {

using tw::test::DocPlugin;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kBlock = 512;

struct Played {
  float keptRate = 0;    // the plug-in's rate after the host's call
  float engineRate = 0;  // the running engine's
  float peak = 0;
  bool finite = true;
  size_t messages = 0;
  std::string firstMessage;
};

// The messages about the sample rate (the first plug-in of the process
// also says that no skins folder is beside it).
void TakeMessages(Played& out) {
  for (const platform::PendingMessage& m : platform::MessageSink::Drain()) {
    if (m.text.find("sample rate") == std::string::npos) continue;
    if (out.messages++ == 0) out.firstMessage = m.text;
  }
}

// Runs f on a thread of its own and gives its result; a call that never
// returns stops the test program at once rather than at ctest's limit.
template <class F>
auto WithinTimeout(const std::string& what, F f) {
  auto result = std::async(std::launch::async, f);
  if (result.wait_for(std::chrono::seconds(120)) == std::future_status::timeout) {
    std::fprintf(stderr, "%s did not return within two minutes\n", what.c_str());
    std::abort();
  }
  return result.get();
}

// Plays a note for a third of a second at the plug-in's rate and notes what
// came out.
void PlayNote(DocPlugin& p, Played& out) {
  out.keptRate = p.Vst()->getSampleRate();
  TwAudioMaster* master = p.Vst()->GetApp().GetMaster();
  out.engineRate = master ? master->SampleRate() : 0.0f;
  platform::vst2::VstEventBlock events(4);
  events.addMidi(0, 0x90, 60, 110);
  p.Dispatch(effProcessEvents, 0, 0, events.events());
  std::vector<float> left(kBlock), right(kBlock);
  float* outs[2] = {left.data(), right.data()};
  float* ins[2] = {nullptr, nullptr};
  const int frames = static_cast<int>(out.keptRate / 3.0f);
  for (int done = 0; done < frames; done += kBlock) {
    p.effect->processReplacing(p.effect, ins, outs, kBlock);
    for (const std::vector<float>* ch : {&left, &right})
      for (float x : *ch) {
        out.finite = out.finite && std::isfinite(x);
        out.peak = std::max(out.peak, std::fabs(x));
      }
  }
}

std::string Name(float rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%g Hz", double(rate));
  return text;
}

class SampleRate : public ::testing::Test {
protected:
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
  }
  void TearDown() override { platform::MessageSink::SetEchoToStderr(true); }
};

// A fresh plug-in told one rate before it starts: a good rate plays at
// itself, any other at 44100 Hz, with one message naming the refused rate.
TEST_F(SampleRate, FirstRateOfAHost) {
  for (const tw::test::HostRate& c : tw::test::HostRates()) {
    const std::string name = Name(c.rate);
    const Played r = WithinTimeout(name, [&] {
      Played out;
      DocPlugin p(tw::test::SubtractiveInstrumentProject());
      p.Resume(c.rate, kBlock);
      PlayNote(p, out);
      TakeMessages(out);
      return out;
    });
    const float expected = c.plays ? c.rate : 44100.0f;
    EXPECT_EQ(r.keptRate, expected) << name;
    EXPECT_EQ(r.engineRate, expected) << name;
    EXPECT_TRUE(r.finite) << name;
    EXPECT_GT(r.peak, 1e-3f) << name;
    EXPECT_EQ(r.messages, c.plays ? 0u : 1u) << name;
    if (!c.plays) {
      EXPECT_NE(r.firstMessage.find(std::string("rate of ") + c.text), std::string::npos) << r.firstMessage;
      EXPECT_NE(r.firstMessage.find("plays 1000 to 1000000 Hz"), std::string::npos) << r.firstMessage;
    }
  }
}

// A plug-in playing at 48 kHz given bad rates, by effSetSampleRate and by
// effSetBlockSizeAndSampleRate: it plays on at 48 kHz and says so once.
TEST_F(SampleRate, BadRatesWhilePlayingKeepTheLastGoodOne) {
  const Played r = WithinTimeout("bad rates at 48 kHz", [] {
    DocPlugin p(tw::test::SubtractiveInstrumentProject());
    p.Resume(48000.0f, kBlock);
    Played out;
    for (float bad : {0.0f, 0.5f, kNaN, kInf, -1.0f, 1e10f}) {
      p.Dispatch(effSetSampleRate, 0, 0, nullptr, bad);
      p.Dispatch(effSetBlockSizeAndSampleRate, 0, kBlock, nullptr, bad);
      Played one;
      PlayNote(p, one);
      out.keptRate = one.keptRate;
      out.engineRate = one.engineRate;
      out.finite = out.finite && one.finite;
      out.peak = std::max(out.peak, one.peak);
      if (one.keptRate != 48000.0f || one.peak <= 1e-3f) break;
    }
    TakeMessages(out);
    return out;
  });
  EXPECT_EQ(r.keptRate, 48000.0f);
  EXPECT_EQ(r.engineRate, 48000.0f);
  EXPECT_TRUE(r.finite);
  EXPECT_GT(r.peak, 1e-3f);
  EXPECT_EQ(r.messages, 1u);
}

}  // namespace
