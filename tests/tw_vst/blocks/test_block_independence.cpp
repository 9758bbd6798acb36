// The same notes give the same sound however a host cuts its blocks: hosts
// such as Ardour cut a cycle into two process calls (at the start of an
// export, at an automation point) and give the cycle's MIDI once, before
// the first call; others give each call its own events, some past its
// end. Each project is rendered through the plug-in's entry and compared
// with a host that calls once per 1024-sample cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/tw_vst/HostedPluginProject.h"
#include "tests/tw_vst/StepSequencerProject.h"
#include "tests/tw_vst/blocks/BlockRender.h"
#include "tests/tw_vst/demo/SubtractiveInstrumentProject.h"
#include "tests/tw_vst/demo/SubtractiveProject.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {
namespace {

constexpr float kRate = 48000.0f;
const char* const kKars = "/usr/lib/vst/Kars-vst.so";

struct Case {
  std::string name;
  std::vector<uint8_t> project;
  std::vector<TimedMidi> midi;
  int frames;
};

// The instrument demo with its song and with one note; the subtractive
// patch in 16 voices (its filters run in voice groups) with channel
// pressure moving every filter; the synthesizer project (a saw swept by an
// LFO through a filter and a feedback delay); Kars hosted in a project whose
// step sequencer plays it.
std::vector<Case> Cases() {
  std::vector<Case> list;
  list.push_back({"instrument song", SubtractiveInstrumentProject(), SamplesOf(SubtractiveSong(), 480, 120, kRate),
                  int(kRate) * 5});
  list.push_back(
      {"one note", SubtractiveInstrumentProject(), {{24000, {0x90, 60, 100}}, {48000, {0x80, 60, 0}}}, int(kRate) * 2});
  kit::MidiFile chords(0, 480);
  auto& t = chords.AddTrack();
  for (int i = 0; i < 16; ++i)
    t.NoteOn(uint32_t(i * 37), 0, 40 + 3 * i, 80 + i).NoteOff(uint32_t(1500 + i * 11), 0, 40 + 3 * i);
  for (int i = 0; i < 40; ++i) t.ChannelPressure(uint32_t(100 + i * 31), 0, (i * 13) % 128);
  list.push_back({"16 voices", SubtractiveProject("16", true), SamplesOf(chords, 480, 120, kRate), int(kRate) * 2});
  list.push_back({"drone with an LFO and a delay", SynthProject(), {}, int(kRate) * 2});
  if (std::filesystem::exists(kKars)) {
    HostedPluginSpec spec;
    spec.plugin.library = kKars;
    spec.plugin.uniqueId = 0x444b7273;  // 'DKrs'
    spec.plugin.paramCount = 3;
    spec.plugin.programNames = {"Default"};
    spec.plugin.values = {{0.0f, 0.02f, 0.3f}};
    spec.midiSource = SequencerModule(VoicePattern());
    spec.midiSourcePin = 3;
    list.push_back({"Kars and a sequencer", HostedPluginProject(spec), {}, int(kRate) * 3});
  }
  return list;
}

const HostCut kReference{"1024", 1024, {}};

// The first sound comes no earlier than the first note (the sequencer's
// first note is at sample 0).
void ExpectNothingBeforeTheFirstNote(const Case& k, const Rendered& r, const std::string& cut) {
  const int64_t first = k.midi.empty() ? 0 : k.midi.front().sample;
  const int64_t sound = FirstSound(r.left);
  EXPECT_GE(sound, 0) << k.name << ", " << cut << ": silent";
  EXPECT_GE(sound, first) << k.name << ", " << cut << ": sound before the first note";
}

TEST(BlockIndependence, CallsCutAnyWayWithinTheHostsBlockSizeGiveTheSameBits) {
  const std::vector<HostCut> cuts = {
      {"1024 again", 1024, {}},
      {"calls of 100", 1024, {100}},
      {"calls of 33", 1024, {33}},
      {"calls of 7", 1024, {7}},
      {"calls of 1", 1024, {1}},
      {"1011 + 13, MIDI per call", 1024, {1011, 13}},
      {"13 + 1011, MIDI once per cycle", 1024, {13, 1011}, true},
      {"300 + 724, MIDI once per cycle", 1024, {300, 724}, true},
      {"calls of 100, MIDI one call early", 1024, {100}, false, 100},
  };
  for (const Case& k : Cases()) {
    const Rendered ref = RenderCut(k.project, k.midi, k.frames, kReference, kRate);
    ExpectNothingBeforeTheFirstNote(k, ref, kReference.name);
    for (const HostCut& c : cuts) {
      const Rendered r = RenderCut(k.project, k.midi, k.frames, c, kRate);
      for (const auto& [a, b] : {std::pair{&ref.left, &r.left}, std::pair{&ref.right, &r.right}}) {
        const Difference d = Compare(*a, *b);
        EXPECT_EQ(d.first, -1) << k.name << ", " << c.name << ": differs from sample " << d.first << " by up to "
                               << d.maxAbs << " (correlation " << d.correlation << ")";
      }
    }
  }
}

// The engine's block follows the host's block size (512, 1024 and 4096 all
// give 128 samples; 100 and less give that many). Where it is the same the
// bits are; where it differs, idle voices stop at other samples (a voice is
// suspended at the end of an engine block), so an oscillator starts its next
// note at another phase: the notes, their onsets and their loudness (in
// windows of 100 ms) stay.
TEST(BlockIndependence, OtherHostBlockSizesKeepTheNotesTheirOnsetsAndLoudness) {
  const std::vector<HostCut> same = {{"512", 512, {}}, {"4096", 4096, {}}};
  const std::vector<HostCut> other = {{"100", 100, {}}, {"33", 33, {}}, {"7", 7, {}}, {"1", 1, {}}};
  constexpr size_t kWindow = 4800;  // 100 ms
  for (const Case& k : Cases()) {
    const Rendered ref = RenderCut(k.project, k.midi, k.frames, kReference, kRate);
    for (const HostCut& c : same) {
      const Rendered r = RenderCut(k.project, k.midi, k.frames, c, kRate);
      EXPECT_EQ(Compare(ref.left, r.left).first, -1) << k.name << ", host block " << c.name;
    }
    const std::vector<double> loud = Rms(ref.left, kWindow);
    for (const HostCut& c : other) {
      const Rendered r = RenderCut(k.project, k.midi, k.frames, c, kRate);
      ExpectNothingBeforeTheFirstNote(k, r, c.name);
      EXPECT_EQ(FirstSound(r.left), FirstSound(ref.left)) << k.name << ", host block " << c.name;
      const std::vector<double> l = Rms(r.left, kWindow);
      double worst = 0;
      for (size_t w = 0; w < loud.size(); ++w) worst = std::max(worst, std::abs(l[w] - loud[w]));
      // Sixteen saws whose phases moved beat against each other: their
      // loudness in a window moves by up to a quarter of the loudest.
      const double loudest = *std::max_element(loud.begin(), loud.end());
      EXPECT_LE(worst, 0.3 * loudest) << k.name << ", host block " << c.name;
    }
  }
}

}  // namespace
}  // namespace tw::test
