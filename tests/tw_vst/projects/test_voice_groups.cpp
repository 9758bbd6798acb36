// Voice groups change who computes a polyphonic container's voices, never
// what they compute: the subtractive patch renders the same bits with its
// filters grouped and one voice at a time, over polyphonies, host block
// sizes, stolen and released voices, notes at odd samples, channel
// pressure and a host parameter ramping within blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/voices/Voice.h"
#include "engine/voices/VoiceGroup.h"
#include "engine/graph/ug_container.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/demo/SubtractiveProject.h"

namespace {

using tw::test::DocPlugin;
using tw::test::HostEvents;
using tw::test::Midi;

constexpr int kRate = 44100;

// Grouping on or off for the engines built in its scope.
struct GroupingScope {
  explicit GroupingScope(bool on) : was(VoiceGroup::Enabled()) { VoiceGroup::SetEnabled(on); }
  ~GroupingScope() { VoiceGroup::SetEnabled(was); }
  bool was;
};

ug_container* SynthContainer(DocPlugin& p) {
  ug_container* root = p.Project()->GetEngineRoot()->GetDspContainer();
  if (!root || root->VoiceCount() == 0) return nullptr;
  for (ug_base* m : root->VoiceAt(0)->m_modules)
    if (auto* c = dynamic_cast<ug_container*>(m)) return c;
  return nullptr;
}

// What the host does, by absolute sample: MIDI messages and host
// parameter values (set before the host block that holds their sample).
struct Script {
  struct Message {
    long at;
    uint8_t status, data1, data2;
  };
  std::vector<Message> midi;
  std::vector<std::pair<long, float>> params;
  long length = 0;
};

// Notes at odd samples, more at once than there are voices (so voices are
// stolen), released ones that ring out and fall silent, channel pressure
// and, after the notes, a silent tail in which the voices go to sleep.
Script MakeScript(long length) {
  Script s;
  s.length = length;
  std::mt19937 random(39);
  std::uniform_int_distribution<int> note(36, 84), gap(300, 2500), coin(0, 3), level(0, 127);
  std::vector<uint8_t> held;
  const long notesEnd = length * 2 / 3;
  for (long t = 17; t < notesEnd; t += gap(random) | 1) {
    const uint8_t n = static_cast<uint8_t>(note(random));
    s.midi.push_back({t, 0x90, n, static_cast<uint8_t>(40 + level(random) / 2)});
    held.push_back(n);
    if (coin(random) == 0) s.midi.push_back({t + 3, 0xD0, static_cast<uint8_t>(level(random)), 0});
    if (held.size() > 5 || coin(random) == 1) {
      s.midi.push_back({t + 101, 0x80, held.front(), 0});
      held.erase(held.begin());
    }
  }
  for (uint8_t n : held) s.midi.push_back({notesEnd + 1, 0x80, n, 0});
  for (long t = 1001; t < notesEnd; t += 7919) s.params.push_back({t, static_cast<float>(coin(random)) * 0.3f});
  return s;
}

struct Rendered {
  std::vector<float> left, right;
  size_t groups = 0;
  uint64_t lanePieces = 0;
};

Rendered Render(const Script& s, const char* polyphony, bool automated, int block, bool grouped) {
  GroupingScope scope(grouped);
  DocPlugin p(tw::test::SubtractiveProject(polyphony, automated));
  Rendered r;
  if (!p.effect) return r;
  p.Resume(static_cast<float>(kRate), block);
  ug_container* synth = SynthContainer(p);
  if (!synth) return r;
  r.left.assign(static_cast<size_t>(s.length), 0.0f);
  r.right.assign(static_cast<size_t>(s.length), 0.0f);
  size_t nextMidi = 0, nextParam = 0;
  float* ins[1] = {nullptr};
  for (long t = 0; t < s.length; t += block) {
    const int n = static_cast<int>(std::min<long>(block, s.length - t));
    while (nextParam < s.params.size() && s.params[nextParam].first < t + n) {
      if (automated) p.effect->setParameter(p.effect, 0, s.params[nextParam].second);
      ++nextParam;
    }
    std::vector<VstMidiEvent> events;
    while (nextMidi < s.midi.size() && s.midi[nextMidi].at < t + n) {
      const Script::Message& m = s.midi[nextMidi++];
      events.push_back(Midi(static_cast<int>(m.at - t), m.status, m.data1, m.data2));
    }
    // The host's events stay valid until the block after them is processed.
    std::unique_ptr<HostEvents> ev;
    if (!events.empty()) {
      ev = std::make_unique<HostEvents>(events);
      p.Dispatch(effProcessEvents, 0, 0, ev->get());
    }
    float* outs[2] = {r.left.data() + t, r.right.data() + t};
    p.effect->processReplacing(p.effect, ins, outs, n);
  }
  r.groups = synth->VoiceGroups().size();
  for (const auto& g : synth->VoiceGroups()) r.lanePieces += g->LanePiecesRun();
  return r;
}

// The first sample at which two renders differ in any bit, or -1.
long FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<long>(i);
  return -1;
}

TEST(VoiceGroups, GroupedVoicesRenderTheSameBitsAsVoicesOneAtATime) {
  const int blocks[] = {1, 7, 64, 256, 1000, 4096};
  const char* polyphonies[] = {"1", "3", "8", "16"};
  for (bool automated : {false, true}) {
    for (int block : blocks) {
      // Block size 1 costs a call per sample: a shorter piece.
      const Script script = MakeScript(block == 1 ? kRate / 2 : kRate * 3 / 2);
      for (const char* polyphony : polyphonies) {
        SCOPED_TRACE(std::string("polyphony ") + polyphony + ", host block " + std::to_string(block) +
                     (automated ? ", automated" : ""));
        const Rendered alone = Render(script, polyphony, automated, block, false);
        const Rendered grouped = Render(script, polyphony, automated, block, true);
        ASSERT_FALSE(alone.left.empty());
        EXPECT_EQ(alone.groups, 0u);
        double energy = 0;
        for (float x : alone.left) energy += double(x) * x;
        EXPECT_GT(energy, 0.0) << "the notes sound";
        if (std::string(polyphony) != "1") {
          // The filter's clones form a group, and it runs.
          EXPECT_GE(grouped.groups, 1u);
          EXPECT_GT(grouped.lanePieces, 0u);
        }
        EXPECT_EQ(FirstDifference(alone.left, grouped.left), -1);
        EXPECT_EQ(FirstDifference(alone.right, grouped.right), -1);
      }
    }
  }
}

}  // namespace
