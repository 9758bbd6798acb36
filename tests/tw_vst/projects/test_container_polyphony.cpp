// A container's stored "Polyphony" reaches its DSP twin: the subtractive
// patch with four notes held sounds as many of them as the container's
// polyphony allows, the newest ones, and a damaged value stays in range.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/master/TwAudioMaster.h"
#include "engine/voices/Voice.h"
#include "engine/graph/ug_container.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/demo/SubtractiveProject.h"

namespace {

using tw::test::DocPlugin;
using tw::test::HostEvents;
using tw::test::Midi;

// The DSP container of "Subtractive" (the one holding voices).
ug_container* SynthContainer(DocPlugin& p) {
  ug_container* root = p.Project()->GetEngineRoot()->GetDspContainer();
  if (!root || root->VoiceCount() == 0) return nullptr;
  for (ug_base* m : root->VoiceAt(0)->m_modules)
    if (auto* c = dynamic_cast<ug_container*>(m)) return c;
  return nullptr;
}

TEST(ContainerPolyphony, TheStoredValueLimitsTheVoicesThatSound) {
  struct Case {
    const char* stored;  // null: not stored, the pin's default
    int voices;
  } cases[] = {
      {"2", 2},
      {"8", 8},
      {"1", 1},
      // Not stored: the container keeps the polyphony it starts with.
      {nullptr, 8},
      // Damaged values stay within 1..200.
      {"0", 1},
      {"-7", 1},
      {"4000", 200},
      {"junk", 1},
  };
  const int notes[] = {48, 52, 55, 60};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(not stored)");
    DocPlugin p(tw::test::SubtractiveProject(c.stored));
    ASSERT_NE(p.effect, nullptr);
    p.Resume(44100.0f, 256);
    ug_container* synth = SynthContainer(p);
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->VoiceCount(), c.voices);

    std::vector<VstMidiEvent> on;
    int delta = 10;
    for (int n : notes) on.push_back(Midi(delta += 10, 0x90, static_cast<uint8_t>(n), 100));
    HostEvents ev(on);
    std::vector<float> left(256), right(256);
    float* outs[2] = {left.data(), right.data()};
    float* ins[1] = {nullptr};
    double energy = 0;
    p.Dispatch(effProcessEvents, 0, 0, ev.get());
    for (int b = 0; b < 40; ++b) {
      p.effect->processReplacing(p.effect, ins, outs, 256);
      for (float x : left) energy += double(x) * x;
    }
    EXPECT_GT(energy, 0.0) << "the held notes sound";
    EXPECT_EQ(synth->m_audio_master->GetEventPool()->Overflows(), 0) << "no event was lost";

    std::vector<int> held;
    for (int i = 0; i < synth->VoiceCount(); ++i) {
      const Voice* v = synth->VoiceAt(i);
      if (!v->m_free && !v->m_released && !v->m_suspended) held.push_back(v->m_note);
    }
    std::sort(held.begin(), held.end());
    // The newest notes keep their voices.
    const int sounding = std::min(c.voices, 4);
    EXPECT_EQ(held, std::vector<int>(std::end(notes) - sounding, std::end(notes)));
  }
}

}  // namespace
