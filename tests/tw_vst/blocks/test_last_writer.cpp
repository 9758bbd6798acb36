// Whatever set a value last, the host or MIDI, is what plays, what the host
// reads back and what a stop and start, a chunk or an idle call keeps.
//
// The project: "Level" follows controller 7 (0.5 x slider volts / 10 at
// the outputs); programs 0..3 store 0, 2, 4 and 6 V. Controller 7 = 100
// comes at sample 0 (7.874 V in program 0); the host acts before the call
// at 2048 (on the plug-in's thread or on one of its own), then makes one
// more call: a stop and start, a chunk taken, an idle call, or nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/tw_vst/StepSequencerProject.h"
#include "tests/tw_vst/blocks/AutomatedSliderProject.h"
#include "tests/tw_vst/blocks/BlockRender.h"
#include "tests/tw_vst/blocks/SoundFontPlayerProject.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {
namespace {

constexpr float kRate = 48000.0f;
const HostCut kHost{"block 1024", 1024, {}};
constexpr float kMidiLevel = 0.5f * float(100 << 7) / 16256.0f;  // controller 7 = 100

std::vector<uint8_t> ProgramsProject() { return AutomatedSliderProject(7, false, 0, {0.0, 2.0, 4.0, 6.0}); }

// The chunk a fresh plug-in gives after `prepare`.
std::vector<uint8_t> ChunkOf(const std::vector<uint8_t>& project, bool preset, const std::function<void(DocPlugin&)>& prepare) {
  DocPlugin p(project);
  p.Resume(kRate, 1024);
  prepare(p);
  void* data = nullptr;
  const VstIntPtr size = p.Dispatch(effGetChunk, preset ? 1 : 0, 0, &data);
  return size > 0 && data ? std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size)
                          : std::vector<uint8_t>();
}

void TakeChunk(DocPlugin& p) {
  void* data = nullptr;
  p.Dispatch(effGetChunk, 0, 0, &data);
}

TEST(LastWriter, WhatTheHostDidAfterMidiWinsThroughEveryLaterCall) {
  const std::vector<uint8_t> project = ProgramsProject();
  // A program chunk with the slider at 4.72 V; a bank chunk of the
  // project as stored (slider at 0 V in program 0).
  std::vector<uint8_t> at472 = ChunkOf(project, true, [](DocPlugin& p) { p.effect->setParameter(p.effect, 0, 0.472f); });
  std::vector<uint8_t> bank = ChunkOf(project, false, [](DocPlugin&) {});
  ASSERT_FALSE(at472.empty());
  ASSERT_FALSE(bank.empty());
  struct Row {
    const char* name;
    std::function<void(DocPlugin&)> act;
    float level;
  };
  auto program = [](int n) { return [n](DocPlugin& p) { p.Dispatch(effSetProgram, 0, n); }; };
  const std::vector<Row> rows = {
      {"nothing", [](DocPlugin&) {}, kMidiLevel},
      {"effSetProgram(1)", program(1), 0.1f},
      {"effSetProgram 1, 2, 1",
       [](DocPlugin& p) {
         for (int n : {1, 2, 1}) p.Dispatch(effSetProgram, 0, n);
       },
       0.1f},
      {"effSetProgram 1, then 0 again",
       [](DocPlugin& p) {
         for (int n : {1, 0}) p.Dispatch(effSetProgram, 0, n);
       },
       kMidiLevel},
      {"setParameter(0, 0.8)", [](DocPlugin& p) { p.effect->setParameter(p.effect, 0, 0.8f); }, 0.4f},
      {"setParameter(0, 0)", [](DocPlugin& p) { p.effect->setParameter(p.effect, 0, 0.0f); }, 0.0f},
      {"program chunk at 4.72 V",
       [&](DocPlugin& p) { p.Dispatch(effSetChunk, 1, VstIntPtr(at472.size()), at472.data()); }, 0.236f},
      {"bank chunk at 0 V", [&](DocPlugin& p) { p.Dispatch(effSetChunk, 0, VstIntPtr(bank.size()), bank.data()); },
       0.0f},
  };
  struct Then {
    const char* name;
    std::function<void(DocPlugin&)> call;
  };
  const std::vector<Then> thens = {
      {"nothing", [](DocPlugin&) {}},
      {"effMainsChanged 0, 1",
       [](DocPlugin& p) {
         p.Dispatch(effMainsChanged, 0, 0);
         p.Dispatch(effMainsChanged, 0, 1);
       }},
      {"effGetChunk", TakeChunk},
      {"effIdle", [](DocPlugin& p) { p.Dispatch(effIdle); }},
  };
  for (const Row& row : rows)
    for (const Then& then : thens)
      for (const bool ownThread : {false, true}) {
        const Rendered r =
            RenderCut(project, {{0, {0xB0, 7, 100}}}, 8192, kHost, kRate, -1, [&](DocPlugin& p, int64_t pos) {
              if (pos != 2048) return;
              if (ownThread) {
                std::thread host([&] {
                  row.act(p);
                  then.call(p);
                });
                host.join();
              } else {
                row.act(p);
                then.call(p);
              }
            });
        EXPECT_NEAR(r.left[8191], row.level, 2e-4f)
            << row.name << ", then " << then.name << (ownThread ? ", from the host's thread" : "");
      }
}

// The host reads what MIDI gave a control before any idle call, on any
// thread; a value equal to it that the host gives changes nothing, one
// equal to the document's stored value still lands.
TEST(LastWriter, TheHostReadsWhatMidiGaveAtOnce) {
  float read[2] = {-1.0f, -1.0f};
  RenderCut(ProgramsProject(), {{0, {0xB0, 7, 100}}}, 4096, kHost, kRate, -1, [&](DocPlugin& p, int64_t pos) {
    if (pos != 2048) return;
    read[0] = p.effect->getParameter(p.effect, 0);
    std::thread host([&] { read[1] = p.effect->getParameter(p.effect, 0); });
    host.join();
  });
  for (float v : read) EXPECT_NEAR(v, float(100 << 7) / 16256.0f, 1e-5f);
}

// A host value right after a stop and start ramps from where the control
// stands (its value set before), not from 0.
TEST(LastWriter, AHostValueAfterAResumeRampsFromTheControlsValue) {
  const Rendered r = RenderCut(ProgramsProject(), {}, 8192, kHost, kRate, -1, [](DocPlugin& p, int64_t pos) {
    if (pos == 0) p.effect->setParameter(p.effect, 0, 0.5f);
    if (pos != 2048) return;
    p.Dispatch(effMainsChanged, 0, 0);
    p.Dispatch(effMainsChanged, 0, 1);
    p.effect->setParameter(p.effect, 0, 0.8f);
  });
  EXPECT_NEAR(r.left[2048], 0.25f, 1e-3f);
  EXPECT_GT(r.left[2100], 0.25f);
  EXPECT_NEAR(r.left[8191], 0.4f, 1e-5f);
}

// A value MIDI gave comes back from a stop and start exactly, however
// small the slider's range: 0 .. 0.01 V.
TEST(LastWriter, AValueMidiGaveComesBackExactly) {
  const std::vector<uint8_t> project = AutomatedSliderProject(7, false, 0, {}, "0.01");
  for (const int value : {1, 100}) {
    const float level = 0.5f * 0.01f * float(value << 7) / 16256.0f / 10.0f;
    const Rendered r = RenderCut(project, {{0, {0xB0, 7, uint8_t(value)}}}, 8192, kHost, kRate, -1,
                                 [](DocPlugin& p, int64_t pos) {
                                   if (pos != 4096) return;
                                   p.Dispatch(effMainsChanged, 0, 0);
                                   p.Dispatch(effMainsChanged, 0, 1);
                                 });
    EXPECT_NEAR(r.left[8191], level, level * 1e-4f) << "controller 7 = " << value;
  }
}

// "Controllers" (MIDI In, Channel, four types, Aftertouch, Bender, four
// controller outputs) with its bender on the left output and its first
// controller on the right.
std::vector<uint8_t> ControllersProject() {
  using namespace synth_detail;
  std::vector<Module> modules = {
      {"MIDI In", "In", Values({""})},
      {"Controllers", "Controllers", Values({"0", "-1", "1", "7", "74", "11", "", "", "", "", "", ""})},
  };
  return StereoProject("TwCc", "Controllers", std::move(modules), {{0, 0, 1, 0}, {1, 7, 2, 0}, {1, 8, 2, 1}});
}

// With no MIDI at all "Controllers" plays 0 on both, also after a stop and
// start: what it keeps from one engine to the next starts as its own
// state, not as whatever bytes its block was made on.
TEST(LastWriter, TheControllersModuleWithoutMidiPlaysZero) {
  const Rendered r = RenderCut(ControllersProject(), {}, 4096, kHost, kRate, -1, [](DocPlugin& p, int64_t pos) {
    if (pos != 2048) return;
    p.Dispatch(effMainsChanged, 0, 0);
    p.Dispatch(effMainsChanged, 0, 1);
  });
  for (size_t i = 0; i < 4096; ++i) {
    ASSERT_EQ(r.left[i], 0.0f) << "bender at " << i;
    ASSERT_EQ(r.right[i], 0.0f) << "controller 1 at " << i;
  }
}

// "Controllers" keeps what MIDI gave it through a stop and start: the
// bender and controller 1 stand where they stood, and an LSB after the
// start pairs with the MSB given before.
TEST(LastWriter, TheControllersModuleKeepsWhatMidiGaveIt) {
  const std::vector<uint8_t> project = ControllersProject();
  const float bend = float(100 * 128 - 8192) / 8192.0f;
  Rendered r[2];
  for (const bool stop : {false, true})
    r[stop] = RenderCut(project, {{0, {0xE0, 0, 100}}, {0, {0xB0, 1, 100}}, {4200, {0xB0, 33, 64}}}, 8192, kHost, kRate,
                        -1, [stop](DocPlugin& p, int64_t pos) {
                          if (!stop || pos != 4096) return;
                          p.Dispatch(effMainsChanged, 0, 0);
                          p.Dispatch(effMainsChanged, 0, 1);
                        });
  EXPECT_NEAR(r[0].left[4095], bend, 1e-5f);
  EXPECT_GT(r[0].right[4095], 0.7f);
  // From the start on, with the stop as without it (the LSB at 4200 too).
  for (int64_t i : {4096, 4150, 4300, 8191}) {
    EXPECT_NEAR(r[1].left[size_t(i)], r[0].left[size_t(i)], 1e-5f) << "bender at " << i;
    EXPECT_NEAR(r[1].right[size_t(i)], r[0].right[size_t(i)], 1e-5f) << "controller 1 at " << i;
  }
  EXPECT_GT(r[0].right[8191], r[0].right[4095]) << "the LSB raised it";
}

// A note source ("Midi to CV") keeps the channel's bend and pressure
// through a stop and start: a note after it plays bent, with the pressure
// given before, as it would without the stop.
TEST(LastWriter, ANoteSourceKeepsTheChannelsBendAndPressure) {
  using namespace synth_detail;
  auto project = [] {
    // Midi to CV: MIDI In, Channel, Bend Range, Gate, Pitch, Velocity,
    // Aftertouch, Mono Mode, Retrigger, Portamento Time, Mono Note Priority.
    std::vector<Module> modules = {
        {"MIDI In", "In", Values({""})},
        {"Midi to CV", "CV", Values({"0", "-1", "12", "", "", "", "", "0", "1", "0", "3"})},
    };
    // One voice: the outputs carry that voice's pitch and gate alone.
    return StereoProject("TwNb", "Bend", std::move(modules), {{0, 0, 1, 0}, {1, 4, 2, 0}, {1, 6, 2, 1}}, 1, {}, "1");
  }();
  auto render = [&](bool bend, bool stop) {
    std::vector<TimedMidi> midi = {{4200, {0x90, 60, 100}}};
    if (bend) midi.insert(midi.begin(), {TimedMidi{0, {0xE0, 0, 96}}, TimedMidi{0, {0xD0, 100, 0}}});
    return RenderCut(project, midi, 8192, kHost, kRate, -1, [stop](DocPlugin& p, int64_t pos) {
      if (!stop || pos != 4096) return;
      p.Dispatch(effMainsChanged, 0, 0);
      p.Dispatch(effMainsChanged, 0, 1);
    });
  };
  const Rendered straight = render(false, false), bent = render(true, false), stopped = render(true, true);
  ASSERT_GT(std::fabs(bent.left[8191] - straight.left[8191]), 1e-3f) << "the bend moves the pitch";
  EXPECT_NEAR(bent.right[8191], 100.0f / 127.0f, 1e-5f) << "the pressure";
  EXPECT_NEAR(stopped.left[8191], bent.left[8191], 1e-6f) << "pitch";
  EXPECT_NEAR(stopped.right[8191], bent.right[8191], 1e-6f) << "pressure";
}

// Every module that keeps a running value from MIDI keeps it through a stop
// and start at 4096: from there on each row's outputs equal those of the
// render without the stop, and the MIDI before the stop mattered (the
// render without it differs at `proof`).
TEST(LastWriter, EveryModuleKeepsWhatMidiGaveItThroughAStopAndStart) {
  using namespace synth_detail;
  // Midi to CV's Gate on both outputs, one voice.
  const std::vector<uint8_t> gate =
      StereoProject("TwSu", "Sustain",
                    {{"MIDI In", "In", Values({""})},
                     {"Midi to CV", "CV", Values({"0", "-1", "12", "", "", "", "", "0", "1", "0", "3"})}},
                    {{0, 0, 1, 0}, {1, 3, 2, 0}, {1, 3, 2, 1}}, 1, {}, "1");
  // The voice pattern (69, rest, 76, rest at 60 bpm: a step is 12000
  // samples) transposed by "MIDI In"; Midi to CV's Pitch on both outputs.
  auto sequencerProject = [](Module seq) {
    return StereoProject("TwSt", "Sequencer",
                         {{"MIDI In", "In", Values({""})},
                          std::move(seq),
                          {"Midi to CV", "CV", Values({"0", "-1", "12", "", "", "", "", "0", "1", "0", "3"})}},
                         {{0, 0, 1, 1}, {1, 3, 2, 0}, {2, 4, 3, 0}, {2, 4, 3, 1}}, 1, {}, "1");
  };
  const std::vector<uint8_t> sequencer = sequencerProject(SequencerModule(VoicePattern()));
  // The same on the MIDI clock ("Clock Sync": MIDI In).
  Module clocked = SequencerModule(VoicePattern());
  clocked.pins[4].value = "1";
  const std::vector<uint8_t> onMidiClock = sequencerProject(clocked);
  std::vector<TimedMidi> clocks;  // 20 ticks after the stop: steps 0 to 3
  for (int64_t k = 0; k < 20; ++k) clocks.push_back({4100 + 100 * k, {0xF8, 0, 0}});
  const std::vector<uint8_t> soundFont = SoundFontPlayerProject(2);
  std::vector<int64_t> everyFew;  // the SoundFont rows' samples
  for (int64_t i = 4200; i < 8192; i += 37) everyFew.push_back(i);
  struct Row {
    const char* name;
    std::vector<uint8_t> project;
    std::vector<TimedMidi> before, after;
    int frames;
    std::vector<int64_t> checks;
    int64_t proof;
  };
  const std::vector<Row> rows = {
      // A pedal held through the stop holds a note struck and let go after
      // it, and its release after the stop releases the note.
      {"sustain pedal",
       gate,
       {{0, {0xB0, 64, 127}}},
       {{4200, {0x90, 60, 100}}, {5000, {0x80, 60, 0}}, {7000, {0xB0, 64, 0}}},
       8192,
       {4300, 6000, 7500, 8191},
       6000},
      // A program change on the Patch Select's MIDI In: program 2 (4 V).
      {"program change", AutomatedSliderProject(7, false, 0, {0.0, 2.0, 4.0, 6.0}, "10", true),
       {{0, {0xC0, 2, 0}}}, {}, 8192, {4300, 8191}, 8191},
      // Note 62 transposes the sequence by 2: the 76 of step 2 (played at
      // 24000, or 24000 after the stop) sounds as 78.
      {"sequencer transposition", sequencer, {{100, {0x90, 62, 100}}, {200, {0x80, 62, 0}}}, {}, 30720, {30000}, 30000},
      // MIDI Start before the stop: the clocks after it play the bar.
      {"sequencer started by MIDI", onMidiClock, {{0, {0xFA, 0, 0}}}, clocks, 8192, {4200, 6000, 8191}, 8191},
      // The SoundFont player: a program change (a violin, not the piano)
      // and a held pedal act on a note struck after the stop.
      {"SoundFont program", soundFont, {{0, {0xC0, 40, 0}}}, {{4200, {0x90, 60, 100}}}, 8192, everyFew, 6000},
      // A bank select on channel 10 (bank 1: no drum kit there) outlives
      // the stop too.
      {"SoundFont bank on channel 10", soundFont, {{0, {0xB9, 0, 1}}}, {{4200, {0x99, 38, 100}}}, 8192, everyFew, 4600},
      {"SoundFont sustain pedal",
       soundFont,
       {{0, {0xB0, 64, 127}}},
       {{4200, {0x90, 60, 100}}, {4400, {0x80, 60, 0}}},
       8192,
       everyFew,
       7000},
  };
  for (const Row& row : rows) {
    auto render = [&](bool before, bool stop) {
      std::vector<TimedMidi> midi = row.after;
      if (before) midi.insert(midi.begin(), row.before.begin(), row.before.end());
      return RenderCut(row.project, midi, row.frames, kHost, kRate, -1, [stop](DocPlugin& p, int64_t pos) {
        if (!stop || pos != 4096) return;
        p.Dispatch(effMainsChanged, 0, 0);
        p.Dispatch(effMainsChanged, 0, 1);
      });
    };
    const Rendered straight = render(true, false), stopped = render(true, true), bare = render(false, false);
    EXPECT_GT(std::fabs(straight.left[size_t(row.proof)] - bare.left[size_t(row.proof)]), 1e-3f)
        << row.name << ": the MIDI before the stop matters";
    for (int64_t i : row.checks)
      EXPECT_NEAR(stopped.left[size_t(i)], straight.left[size_t(i)], 1e-5f) << row.name << " at " << i;
  }
}

}  // namespace
}  // namespace tw::test
