// The same notes give the same sound however a host cuts its blocks: hosts
// such as Ardour cut a cycle into two process calls (at the start of an
// export, at an automation point) and give the cycle's MIDI once, before
// the first call; others give each call its own events, some past its
// end. Each project is rendered through the plug-in's entry and compared
// with a host that calls once per 1024-sample cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "tests/tw_vst/HostedPluginProject.h"
#include "tests/tw_vst/StepSequencerProject.h"
#include "tests/tw_vst/blocks/AutomatedSliderProject.h"
#include "tests/tw_vst/blocks/BlockRender.h"
#include "tests/tw_vst/blocks/MeetingProject.h"
#include "tests/tw_vst/blocks/SoundFontPlayerProject.h"
#include "tests/tw_vst/demo/SubtractiveInstrumentProject.h"
#include "tests/tw_vst/demo/SubtractiveProject.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace tw::test {
namespace {

constexpr float kRate = 48000.0f;

struct Case {
  std::string name;
  std::vector<uint8_t> project;
  std::vector<TimedMidi> midi;
  int frames;
};

// The subtractive voice with MIDI moving every module that carries work
// from one call to the next: channel pressure (through "Midi to CV"
// Aftertouch) sets the ADSR's Attack, the "Moog Filter"'s cutoff and a
// "Multistage Env"'s Overall Level; that envelope, gated with the notes,
// sets the filter's resonance (so the ladder runs static while it holds);
// pitch bend moves the saw across its band tables, which a pulse syncs
// with cross-fades; notes played legato glide from the last one. The
// right channel is the saw made almost silent (about 1e-19) through a
// second filter that pressure moves: its input lies where the ladder's
// per-call flush changes it. In one voice (the filters run alone) or eight
// (voice groups).
std::vector<uint8_t> MovedByMidiProject(const char* polyphony) {
  using namespace synth_detail;
  enum { kIn, kCv, kOsc, kFilter, kEnv, kVca, kStages, kSync, kQuiet, kQuietFilter, kIo };
  std::vector<Module> modules = SubtractiveVoiceModules();
  modules[kCv].pins[9].value = "8";  // Portamento Time
  Module stages{"Multistage Env", "Stages", Values({"0", "10", "", "0"}), "Ctl_Env_Edit"};
  stages.control.present = true;
  stages.control.valueType = 1;
  stages.control.texts = {"(0.05,8.0)S(0.1,3.0)(0.3,0.0)"};
  const int32_t rect[4] = {10, 10, 200, 120};
  std::copy(std::begin(rect), std::end(rect), stages.control.panelRect);
  modules.push_back(stages);
  // Pitch, Pulse Width, Waveform (4: pulse), Audio Out, Sync, Phase Mod,
  // Freq Scale, PM Depth, Smooth Peaks, Sync X-Fade.
  modules.push_back({"Oscillator", "Sync", Values({"2.3", "5", "4", "0", "0", "0", "0", "5", "1", "1"})});
  modules.push_back({"VCA", "Quiet", Values({"0", "0.000000000000000003", "", "2"})});
  modules.push_back({"Moog Filter", "Quiet Filter", Values({"0", "7", "3", "", "0", "0", "0"})});
  std::vector<Wire> wires = SubtractiveVoiceWires(kIo);
  wires.pop_back();  // the right output takes the quiet path
  wires.push_back({kOsc, 3, kQuiet, 0});
  wires.push_back({kQuiet, 2, kQuietFilter, 0});
  wires.push_back({kQuietFilter, 3, kIo, 1});
  wires.push_back({kCv, 6, kQuietFilter, 1});  // Aftertouch -> cutoff
  wires.push_back({kCv, 6, kEnv, 1});          // Aftertouch -> Attack
  wires.push_back({kCv, 6, kFilter, 1});       // Aftertouch -> cutoff
  wires.push_back({kCv, 6, kStages, 1});       // Aftertouch -> Overall Level
  wires.push_back({kCv, 3, kStages, 0});       // Gate
  wires.push_back({kStages, 2, kFilter, 2});   // -> Resonance
  wires.push_back({kSync, 3, kOsc, 4});        // pulse -> Sync
  return StereoProject("TwMm", "Moved", std::move(modules), wires, 1, {}, polyphony);
}

// Notes, channel pressure and pitch bend at samples that are not engine
// block boundaries.
std::vector<TimedMidi> MovingMidi() {
  std::vector<TimedMidi> m = {
      {800, {0x90, 60, 100}}, {1000, {0xD0, 90, 0}},     {1200, {0xE0, 0, 80}},  {1733, {0xD0, 20, 0}},
      {2555, {0xD0, 127, 0}}, {3003, {0xE0, 0, 30}},     {4099, {0xD0, 5, 0}},   {6100, {0x90, 64, 90}},
      {6200, {0xD0, 70, 0}},  {6250, {0xE0, 0, 100}},    {7001, {0xD0, 40, 0}},  {9300, {0x80, 60, 0}},
      {9500, {0xD0, 110, 0}}, {10001, {0xE0, 0, 64}},    {12345, {0xD0, 0, 0}},  {14000, {0x90, 67, 110}},
      {15001, {0xD0, 60, 0}}, {16000, {0xE0, 127, 127}}, {20100, {0x80, 64, 0}}, {21111, {0xD0, 100, 0}},
      {26000, {0x80, 67, 0}},
  };
  return m;
}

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
  list.push_back({"MIDI moving every module, one voice", MovedByMidiProject("1"), MovingMidi(), 30000});
  list.push_back({"MIDI moving every module, voice groups", MovedByMidiProject("8"), MovingMidi(), 30000});
  if (std::filesystem::exists(kKarsLibrary)) {
    HostedPluginSpec spec = HostedKars();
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
      // Hosts cut a cycle where automation moves: every event then comes
      // with the call that starts at its sample.
      {"cut at every event, MIDI per call", 1024, {}, false, 0, true},
      {"calls of 100 and cut at every event", 1024, {100}, false, 0, true},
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

// The engine's block follows the host's block size (256, 512, 1024, 2048 and 4096 give
// 128 samples; 100 and less give that many). Where it is the same the
// bits are; where it differs, idle voices stop at other samples (a voice is
// suspended at the end of an engine block), so an oscillator starts its next
// note at another phase: the notes, their onsets and their loudness (in
// windows of 100 ms) stay.
TEST(BlockIndependence, OtherHostBlockSizesKeepTheNotesTheirOnsetsAndLoudness) {
  const std::vector<HostCut> same = {{"256", 256, {}}, {"512", 512, {}}, {"2048", 2048, {}}, {"4096", 4096, {}}};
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

// Hosts also cut a cycle where their automation moves a parameter. With
// "Pluck" playing a note, "Attack" moved by a hundredth where the host split
// its cycle (1000 + 24) moves the sound no more than the same move at the
// cycle's boundary (1024) does; it once stepped the output by 0.036 at the
// split, where neighbouring samples step by about 0.003.
TEST(BlockIndependence, AParameterMovedWhereTheHostSplitItsCycleMovesTheSoundAsAtTheBoundary) {
  const std::vector<uint8_t> project = SubtractiveInstrumentProject();
  const std::vector<TimedMidi> midi = {{800, {0x90, 60, 100}}};
  constexpr int kFrames = 9600;
  constexpr int kPluck = 1;
  int attack = -1;
  {
    DocPlugin p(project);
    for (int i = 0; i < p.effect->numParams && attack < 0; ++i) {
      char name[64] = {};
      p.Dispatch(effGetParamName, i, 0, name);
      if (std::string(name) == "Attack") attack = i;
    }
  }
  ASSERT_GE(attack, 0) << "no \"Attack\" parameter";
  auto moveAt = [attack](int64_t at) {
    return [attack, at](DocPlugin& p, int64_t pos) {
      if (pos == at) p.effect->setParameter(p.effect, attack, 0.01f);
    };
  };
  const HostCut split{"1000 + 24", 1024, {1000, 24}};
  const Rendered still = RenderCut(project, midi, kFrames, split, kRate, kPluck);
  const Rendered atSplit = RenderCut(project, midi, kFrames, split, kRate, kPluck, moveAt(1000));
  const Rendered atBoundary = RenderCut(project, midi, kFrames, kReference, kRate, kPluck, moveAt(1024));
  const Difference split_ = Compare(still.left, atSplit.left);
  const Difference boundary = Compare(still.left, atBoundary.left);
  ASSERT_GT(boundary.maxAbs, 0.0f) << "the move changed nothing";
  EXPECT_EQ(split_.first, 1000) << "the move took effect elsewhere than at its call";
  // The move made at the split acts on 24 more samples of an attack about
  // 470 samples long, so it may move the sound somewhat more, never by a
  // step: twice the boundary's change is the bound.
  EXPECT_LE(split_.maxAbs, 2.0f * boundary.maxAbs)
      << "at the split: " << split_.maxAbs << ", at the boundary: " << boundary.maxAbs;
}

// Where a host cuts its cycle must not change which voice takes a note nor
// whether it starts afresh: a released voice that fell silent is suspended
// at an engine block's end, and a note later in the next block finds it
// suspended however the block was cut. Each case renders with the reference
// calls and with further cuts, and expects the same bits.
struct VoiceCase {
  std::string name;
  std::vector<uint8_t> project;
  int program;
  float rate;
  std::vector<TimedMidi> midi;
  int frames;
  HostCut reference;
  std::vector<HostCut> cuts;
  std::vector<HostAction> host;  // the reference cuts there too
  int64_t silentFrom = -1;       // when not negative: every note has ended here
};

std::vector<VoiceCase> VoiceCases() {
  const std::vector<uint8_t> instrument = SubtractiveInstrumentProject();
  const std::vector<uint8_t> subtractive = SubtractiveProject("8");
  const HostCut once{"1024", 1024, {}};
  const HostCut ones{"calls of 1", 1024, {1}};
  std::vector<VoiceCase> list;
  // A note in the engine block [32896, 33024) after a released voice fell
  // silent at its start.
  list.push_back({"warm pad, a note after a voice fell silent",
                  instrument,
                  0,
                  48000.0f,
                  {{24031, {0x90, 70, 100}},
                   {26725, {0x80, 70, 0}},
                   {32430, {0x90, 57, 100}},
                   {32526, {0x80, 57, 0}},
                   {32949, {0x90, 52, 100}}},
                  34000,
                  once,
                  {{"cut at 32897", 1024, {}, false, 0, false, {32897}},
                   {"cut at 32920", 1024, {}, false, 0, false, {32920}},
                   {"cut at 32949", 1024, {}, false, 0, false, {32949}}}});
  // Notes in the first engine blocks.
  list.push_back({"subtractive, notes at 3 and 300",
                  subtractive,
                  -1,
                  44100.0f,
                  {{3, {0x90, 60, 100}}, {300, {0x90, 67, 100}}},
                  3000,
                  once,
                  {ones}});
  list.push_back({"subtractive, block 441, notes at 3 and 137",
                  subtractive,
                  -1,
                  44100.0f,
                  {{3, {0x90, 60, 100}}, {137, {0x90, 67, 100}}},
                  2000,
                  {"441", 441, {}},
                  {{"cut at 130", 441, {}, false, 0, false, {130}}, {"cut at 126", 441, {}, false, 0, false, {126}}}});
  // A bend right after a note.
  list.push_back({"instrument, a bend after a note",
                  instrument,
                  0,
                  44100.0f,
                  {{447, {0x90, 60, 100}}, {1182, {0x90, 64, 100}}, {1184, {0xE0, 0, 90}}},
                  3000,
                  once,
                  {ones, {"cut at 159", 1024, {}, false, 0, false, {159}}}});
  // The host's program changed before a call, a note soon after.
  for (int program : {1, 2}) {
    const HostCut cutAt7{"7 + 505", 512, {7, 505}};
    list.push_back({"instrument, program " + std::to_string(program) + " set at 7",
                    instrument,
                    0,
                    44100.0f,
                    {{12, {0x90, 60, 100}}},
                    2000,
                    cutAt7,
                    {{"calls of 1", 512, {1}}},
                    {{7, true, program}}});
  }
  // A parameter's ramp meets a program change that a voice woken later in
  // the same engine block had to take after its wake.
  const HostCut onceAt100{"100, MIDI once per cycle", 100, {}, true, 0, false, {282, 587}};
  HostCut cutAt674 = onceAt100;
  cutAt674.name = "cut at 674";
  cutAt674.cutsAt.push_back(674);
  list.push_back({"instrument, a ramp and a program change before a note",
                  instrument,
                  2,
                  44100.0f,
                  {{688, {0x91, 53, 41}}},
                  2000,
                  onceAt100,
                  {cutAt674},
                  {{282, false, 2, 0.44f}, {587, true, 3}}});
  // All notes off schedules every voice's gate for three samples later,
  // where a new note starts: the gate's call goes first, cut or not.
  list.push_back({"soft bass, all notes off and a note three samples later",
                  instrument,
                  3,
                  44100.0f,
                  {{76, {0x91, 53, 81}}, {102, {0xB1, 123, 77}}, {105, {0x91, 50, 21}}},
                  2000,
                  once,
                  {{"cut at 105", 1024, {}, false, 0, false, {105}}}});
  // A bend sweeps the saw across its band tables: the host cuts a call in
  // which a table fade was chosen, and the call that goes on makes the
  // band choice the uncut call made at its end.
  list.push_back({"bright lead, a bend across band tables",
                  instrument,
                  2,
                  44100.0f,
                  {{325, {0xE0, 107, 1}}, {659, {0x90, 50, 123}}, {2530, {0xE0, 6, 112}}},
                  4000,
                  {"512", 512, {}},
                  {{"cut at 2788", 512, {}, false, 0, false, {2788}}}});
  // The bend range set by data entry two samples after a bent note of a
  // second voice: the note plays with the range it had when it started.
  if (std::filesystem::exists(kTimGm))
    list.push_back({"SoundFont player, the bend range set just after a note",
                    SoundFontPlayerProject(),
                    -1,
                    44100.0f,
                    {{10, {0xE0, 0, 100}},
                     {100, {0x90, 48, 100}},
                     {300, {0x90, 60, 100}},
                     {302, {0xB0, 101, 0}},
                     {302, {0xB0, 100, 0}},
                     {302, {0xB0, 6, 12}},
                     {700, {0x80, 60, 0}},
                     {700, {0x80, 48, 0}}},
                    3000,
                    once,
                    {{"cut at 301", 1024, {}, false, 0, false, {301}}}});
  return list;
}

TEST(BlockIndependence, WhereTheHostCutsDoesNotChangeWhichVoicePlaysANote) {
  for (const VoiceCase& k : VoiceCases()) {
    const auto before = Acting(k.host);
    const Rendered ref = RenderCut(k.project, k.midi, k.frames, k.reference, k.rate, k.program, before);
    ASSERT_GE(FirstSound(ref.left), 0) << k.name << ": silent";
    for (const HostCut& c : k.cuts) {
      const Rendered r = RenderCut(k.project, k.midi, k.frames, c, k.rate, k.program, before);
      for (const auto& [a, b] : {std::pair{&ref.left, &r.left}, std::pair{&ref.right, &r.right}}) {
        const Difference d = Compare(*a, *b);
        EXPECT_EQ(d.first, -1) << k.name << ", " << c.name << ": differs from sample " << d.first << " by up to "
                               << d.maxAbs;
      }
    }
  }
}

// The largest sample from `from` on, both channels.
float LoudestFrom(const Rendered& r, int64_t from) {
  float m = 0.0f;
  for (const std::vector<float>* x : {&r.left, &r.right})
    for (size_t i = size_t(from); i < x->size(); ++i) m = std::max(m, std::fabs((*x)[i]));
  return m;
}

// The SoundFont player on songs whose program changes, bank selects and
// bends fall among its notes: every copy picks a note's zone from the
// preset its channel has at the note's sample, a playing note keeps its
// zone, every note-off ends its note, and nothing moves with the cuts.
std::vector<VoiceCase> SoundFontPlayerCases() {
  const std::vector<uint8_t> player = SoundFontPlayerProject();
  const HostCut once{"1024", 1024, {}};
  const HostCut sevens{"calls of 7", 1024, {7}};
  std::vector<VoiceCase> list;
  // Every voice busy: an organ note (channel 2) holds one voice of two, or
  // fifteen hold fifteen of sixteen; a recorder note (channel 1) is
  // released at 3015 and falls silent at 9098, inside the engine block
  // [9088, 9216), and a note later in that block takes its voice. The
  // note's note-off ends it, and once the organ's release (10,500 samples
  // from 20000) is over the player is silent.
  auto busy = [](int held, int64_t noteOn) {
    auto organ = [held](int i) { return uint8_t(held == 1 ? 69 : 40 + 2 * i); };
    std::vector<TimedMidi> m = {{0, {0xC1, 74, 0}}, {0, {0xC2, 16, 0}}};
    for (int i = 0; i < held; ++i) m.push_back({0, {0x92, organ(i), 21}});
    m.push_back({115, {0x91, 78, 26}});
    m.push_back({3015, {0x81, 78, 78}});
    m.push_back({noteOn, {0x92, 84, 31}});
    m.push_back({9700, {0x82, 84, 41}});
    for (int i = 0; i < held; ++i) m.push_back({20000, {0x82, organ(i), 0}});
    return m;
  };
  const std::vector<HostCut> sevensAndOnes = {sevens, {"calls of 1", 1024, {1}}};
  list.push_back({"2 voices, a note where a released voice fell silent",
                  SoundFontPlayerProject(2),
                  -1,
                  44100.0f,
                  busy(1, 9100),
                  36000,
                  once,
                  sevensAndOnes,
                  {},
                  32000});
  list.push_back({"16 voices, a note where a released voice fell silent",
                  player,
                  -1,
                  44100.0f,
                  busy(15, 9099),
                  36000,
                  once,
                  sevensAndOnes,
                  {},
                  32000});
  // A note just before its channel's program change in the same engine
  // block plays the old program.
  list.push_back({"a note before its channel's program change",
                  player,
                  -1,
                  44100.0f,
                  {{0, {0x90, 76, 49}}, {4121, {0x91, 66, 92}}, {4200, {0xC1, 2, 0}}},
                  6000,
                  once,
                  {sevens}});
  // The same with a bank select.
  list.push_back({"a note before its channel's bank select",
                  player,
                  -1,
                  44100.0f,
                  {{10, {0x90, 53, 101}}, {62, {0x90, 63, 101}}, {63, {0xB0, 0, 1}}},
                  3000,
                  {"512", 512, {}},
                  {{"calls of 63", 512, {63}}}});
  // A bend on one channel, then a program change on another later in the
  // engine block: the bent note keeps its zone.
  list.push_back({"a bend before another channel's program change",
                  player,
                  -1,
                  44100.0f,
                  {{0, {0x91, 60, 101}},
                   {0, {0xC0, 65, 0}},
                   {1000, {0x90, 76, 49}},
                   {4116, {0xE0, 121, 55}},
                   {4200, {0xC1, 2, 0}}},
                  6000,
                  once,
                  {sevens}});
  // One program change long before the notes that differed.
  list.push_back(
      {"a program change far back",
       player,
       -1,
       44100.0f,
       {{2541, {0x91, 59, 99}},   {7781, {0xC1, 74, 0}},    {7888, {0x90, 55, 117}},  {9787, {0x91, 66, 114}},
        {13101, {0x92, 82, 45}},  {45379, {0x92, 42, 120}}, {46954, {0x90, 42, 119}}, {53739, {0x90, 38, 44}},
        {54198, {0x92, 61, 106}}, {56062, {0x92, 43, 91}},  {57278, {0x91, 79, 39}},  {61057, {0x92, 75, 34}},
        {63344, {0x81, 59, 119}}, {63625, {0x90, 44, 88}},  {63812, {0x91, 78, 26}},  {70216, {0x92, 67, 61}},
        {70783, {0x81, 78, 78}},  {71699, {0x92, 78, 56}},  {71765, {0x91, 61, 63}},  {76890, {0x92, 84, 31}}},
       80000,
       once,
       {{"calls of 2", 1024, {2}}}});
  // Notes in the first engine blocks of 63 samples, one in the seventh.
  list.push_back(
      {"block 441, notes at 4 to 6 and 406",
       player,
       -1,
       44100.0f,
       {{4, {0x91, 53, 19}}, {5, {0x90, 53, 3}}, {5, {0x90, 53, 19}}, {6, {0x91, 63, 3}}, {406, {0x90, 48, 2}}},
       2000,
       {"441", 441, {}},
       {{"260 + 181", 441, {260, 181}}}});
  return list;
}

TEST(BlockIndependence, TheSoundFontPlayerPlaysEachNotesPresetUntilItsNoteOffWhereverTheHostCuts) {
  if (!std::filesystem::exists(kTimGm)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
  for (const VoiceCase& k : SoundFontPlayerCases()) {
    const Rendered ref = RenderCut(k.project, k.midi, k.frames, k.reference, k.rate, k.program);
    ASSERT_GE(FirstSound(ref.left), 0) << k.name << ": silent";
    if (k.silentFrom >= 0) EXPECT_LT(LoudestFrom(ref, k.silentFrom), 1e-5f) << k.name << ": a note sounds on";
    for (const HostCut& c : k.cuts) {
      const Rendered r = RenderCut(k.project, k.midi, k.frames, c, k.rate, k.program);
      for (const auto& [a, b] : {std::pair{&ref.left, &r.left}, std::pair{&ref.right, &r.right}}) {
        const Difference d = Compare(*a, *b);
        EXPECT_EQ(d.first, -1) << k.name << ", " << c.name << ": differs from sample " << d.first << " by up to "
                               << d.maxAbs;
      }
    }
  }
}

// A program change on one channel while a note on another is held and then
// bent: the held note sounds the same with and without it (no other note
// plays), cut or not.
TEST(BlockIndependence, AProgramChangeOnOneChannelLeavesANoteHeldOnAnotherAlone) {
  if (!std::filesystem::exists(kTimGm)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
  const std::vector<uint8_t> player = SoundFontPlayerProject();
  const std::vector<TimedMidi> held = {
      {0, {0xC2, 40, 0}}, {2000, {0x92, 64, 100}}, {20000, {0xE2, 0, 80}}, {40000, {0x82, 64, 0}}};
  std::vector<TimedMidi> changed = held;
  changed.insert(changed.begin() + 2, {10000, {0xC0, 1, 0}});
  constexpr int kFrames = 44000;
  const Rendered alone = RenderCut(player, held, kFrames, kReference, kRate);
  ASSERT_GT(FirstSound(alone.left), 0);
  for (const HostCut& c : {kReference, HostCut{"calls of 7", 1024, {7}}}) {
    const Rendered r = RenderCut(player, changed, kFrames, c, kRate);
    const Difference d = Compare(alone.left, r.left);
    EXPECT_EQ(d.first, -1) << c.name << ": differs from sample " << d.first << " by up to " << d.maxAbs;
  }
}

// A voice whose note ended is free from the end of that note's engine
// block on, and a note then takes it and leaves the voices that still
// sound alone: the render with the note is the render without it plus the
// note alone, to rounding, whatever the cuts. Strings ring on after their
// release in every case. With four voices (one held) a key struck again
// cuts its first note short inside the engine block [384, 512): a note at
// 512 takes that voice, as one at 513 does. With two voices a drum note
// whose sound ends while its key is held frees its voice too.
TEST(BlockIndependence, ANoteTakesAVoiceItsNoteFreedAndLeavesSoundingVoicesAlone) {
  if (!std::filesystem::exists(kTimGm)) GTEST_SKIP() << "timgm6mb-soundfont is not installed";
  struct Freed {
    std::string name;
    int voices;
    std::vector<TimedMidi> before;
    TimedMidi note;
  };
  const TimedMidi strings{0, {0xC0, 48, 0}};
  const std::vector<TimedMidi> struckAgain = {strings,
                                              {10, {0x90, 60, 100}},
                                              {20, {0x80, 60, 0}},
                                              {30, {0x90, 64, 100}},
                                              {240, {0x90, 62, 100}},
                                              {250, {0x90, 62, 100}}};
  const std::vector<TimedMidi> heldDrum = {strings, {10, {0x90, 60, 100}}, {20, {0x80, 60, 0}}, {30, {0x99, 42, 100}}};
  const std::vector<Freed> cases = {{"the note at 512", 4, struckAgain, {512, {0x90, 67, 100}}},
                                    {"the note at 513", 4, struckAgain, {513, {0x90, 67, 100}}},
                                    {"a held drum note ended", 2, heldDrum, {3600, {0x90, 67, 100}}}};
  constexpr int kFrames = 5000;
  const HostCut once{"512", 512, {}};
  const std::vector<HostCut> cuts = {once, {"calls of 7", 512, {7}}, {"cut at 500", 512, {}, false, 0, false, {500}}};
  for (const Freed& k : cases) {
    const std::vector<uint8_t> project = SoundFontPlayerProject(k.voices);
    const Rendered without = RenderCut(project, k.before, kFrames, once, 44100.0f);
    const Rendered alone = RenderCut(project, {strings, k.note}, kFrames, once, 44100.0f);
    ASSERT_GE(FirstSound(alone.left), k.note.sample) << k.name;
    std::vector<TimedMidi> with = k.before;
    with.push_back(k.note);
    for (const HostCut& c : cuts) {
      const Rendered r = RenderCut(project, with, kFrames, c, 44100.0f);
      float worst = 0.0f;
      for (size_t i = 0; i < size_t(kFrames); ++i) {
        worst = std::max(worst, std::fabs(r.left[i] - without.left[i] - alone.left[i]));
        worst = std::max(worst, std::fabs(r.right[i] - without.right[i] - alone.right[i]));
      }
      EXPECT_LT(worst, 1e-6f) << k.name << ", " << c.name << ": another voice changed";
    }
  }
}

// A dense song: short and long notes on two channels from the first
// engine block on, so that voices are stolen and taken again right as they
// fall silent, with bends and pressure among them.
std::vector<TimedMidi> DenseSong(uint32_t seed, int frames) {
  std::mt19937 random(seed);
  auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<TimedMidi> song;
  for (int i = 0; i < 90; ++i) {
    const int64_t on = i < 6 ? pick(0, 400) : pick(0, frames - 1);
    const uint8_t channel = uint8_t(pick(0, 1));
    const uint8_t note = uint8_t(pick(45, 60));
    song.push_back({on, {uint8_t(0x90 | channel), note, uint8_t(pick(1, 127))}});
    song.push_back({on + pick(10, 6000), {uint8_t(0x80 | channel), note, 0}});
  }
  for (int i = 0; i < 20; ++i) {
    const uint8_t channel = uint8_t(pick(0, 1));
    song.push_back({pick(0, frames - 1), {uint8_t(0xE0 | channel), uint8_t(pick(0, 127)), uint8_t(pick(0, 127))}});
    song.push_back({pick(0, frames - 1), {uint8_t(0xD0 | channel), uint8_t(pick(0, 127)), 0}});
  }
  std::stable_sort(song.begin(), song.end(),
                   [](const TimedMidi& a, const TimedMidi& b) { return a.sample < b.sample; });
  return song;
}

TEST(BlockIndependence, DenseSongsOnEveryProgramGiveTheSameBitsCutAnyWay) {
  constexpr int kFrames = 48000 * 3;
  const std::vector<uint8_t> instrument = SubtractiveInstrumentProject();
  struct Played {
    std::string name;
    const std::vector<uint8_t>* project;
    int program;
  };
  const std::vector<uint8_t> subtractive = SubtractiveProject("8");
  std::vector<Played> played = {{"subtractive", &subtractive, -1}};
  for (int p = 0; p < int(InstrumentProgramNames().size()); ++p)
    played.push_back({InstrumentProgramNames()[size_t(p)], &instrument, p});
  const std::vector<HostCut> cuts = {
      {"calls of 7", 1024, {7}},
      {"calls of 33, MIDI once per cycle", 1024, {33}, true},
      {"cut at every event, MIDI per call", 1024, {}, false, 0, true},
  };
  for (const Played& k : played) {
    const std::vector<TimedMidi> song = DenseSong(uint32_t(7 + k.program), kFrames);
    const Rendered ref = RenderCut(*k.project, song, kFrames, kReference, kRate, k.program);
    for (const HostCut& c : cuts) {
      const Rendered r = RenderCut(*k.project, song, kFrames, c, kRate, k.program);
      const Difference d = Compare(ref.left, r.left);
      EXPECT_EQ(d.first, -1) << k.name << ", " << c.name << ": differs from sample " << d.first << " by up to "
                             << d.maxAbs;
    }
  }
}

// The host's MIDI and a hosted plug-in's echo meet at one voice with a
// note-off and a note-on of one key at sample 700 (MeetingProject): the
// host's message goes first however the host cuts its calls, as with one
// call per cycle, so the key sounds from 700 to 1500 when the host's is
// the note-off and is silent there when the host's is the note-on.
TEST(BlockIndependence, TheHostsMidiAndAModulesMeetingAtOneSampleKeepOneOrderCutAnyWay) {
  if (!std::filesystem::exists(EchoPluginLibrary())) GTEST_SKIP() << "the echo plug-in is not built";
  const std::vector<uint8_t> project = MeetingProject();
  struct Meeting {
    std::string name;
    std::vector<TimedMidi> midi;
    bool soundsAfter700;
  };
  const std::vector<Meeting> meetings = {
      {"the host's note-off, the echo's note-on",
       {{100, {0x90, 60, 100}}, {700, {0x80, 60, 0}}, {700, {0x91, 60, 90}}, {1500, {0x81, 60, 0}}},
       true},
      {"the host's note-on, the echo's note-off",
       {{100, {0x91, 60, 100}}, {700, {0x81, 60, 0}}, {700, {0x90, 60, 90}}, {1500, {0x80, 60, 0}}},
       false},
  };
  const std::vector<HostCut> cuts = {
      {"cut at 700", 1024, {}, false, 0, false, {700}},
      {"cut at 699 and 700", 1024, {}, false, 0, false, {699, 700}},
      {"calls of 100", 1024, {100}},
      {"cut at every event, MIDI per call", 1024, {}, false, 0, true},
      {"300 + 724, MIDI once per cycle", 1024, {300, 724}, true},
  };
  for (const Meeting& m : meetings) {
    const Rendered ref = RenderCut(project, m.midi, 3000, kReference, 44100.0f);
    ASSERT_GE(FirstSound(ref.left), 100) << m.name << ": silent";
    const std::vector<float> held(ref.left.begin() + 900, ref.left.begin() + 1400);
    EXPECT_EQ(Rms(held, held.size()).front() > 0.01, m.soundsAfter700) << m.name;
    for (const HostCut& c : cuts) {
      const Rendered r = RenderCut(project, m.midi, 3000, c, 44100.0f);
      const Difference d = Compare(ref.left, r.left);
      EXPECT_EQ(d.first, -1) << m.name << ", " << c.name << ": differs from sample " << d.first << " by up to "
                             << d.maxAbs;
    }
  }
}

// A slider that follows MIDI controller 7 through the project's "MIDI
// Automator" moves at the controller's own sample (202, inside an engine
// block of 64) with the same bits whether the project stored the
// controller or the slider was given it while the plug-in played (before
// the call at 64), however the host cuts the cycle that holds the message.
TEST(BlockIndependence, AControlGivenItsControllerWhilePlayingMovesAtTheMessagesSample) {
  const std::vector<TimedMidi> midi = {{202, {0xB0, 7, 127}}};
  constexpr int kFrames = 1024;
  const std::vector<HostCut> cuts = {
      {"whole calls of 64", 64, {}},
      {"cycles cut 20 + 44", 64, {20, 44}},
      {"cycles cut 30 + 34", 64, {30, 34}},
      {"cycles cut 48 + 16", 64, {48, 16}},
  };
  const auto giveController = Acting({{64, false, 7, 0.0f, true}});
  const std::vector<uint8_t> stored = AutomatedSliderProject(7);
  const std::vector<uint8_t> without = AutomatedSliderProject(-1);
  const Rendered ref = RenderCut(stored, midi, kFrames, cuts.front(), 48000.0f);
  ASSERT_EQ(FirstSound(ref.left), 202) << "the stored controller moves the slider at its sample";
  EXPECT_EQ(FirstSound(RenderCut(without, midi, kFrames, cuts.front(), 48000.0f).left), -1)
      << "without a controller the slider stays at 0";
  for (const HostCut& c : cuts) {
    for (const bool whilePlaying : {false, true}) {
      const Rendered r = whilePlaying ? RenderCut(without, midi, kFrames, c, 48000.0f, -1, giveController)
                                      : RenderCut(stored, midi, kFrames, c, 48000.0f);
      const Difference d = Compare(ref.left, r.left);
      EXPECT_EQ(d.first, -1) << c.name << (whilePlaying ? ", given while playing" : ", stored") << ": differs from "
                             << d.first << " by up to " << d.maxAbs << " (first sound " << FirstSound(r.left) << ")";
    }
  }
}

// The same slider takes every message of controller 7 at its sample from
// the first sample it plays: at the plug-in's first sample, inside its
// first engine block, at and after a stop and start, and at and inside the
// engine block of the call before which it was given the controller while
// playing; the bits are those of the project stored with controller 7 in
// whole calls, however the host cuts its calls.
TEST(BlockIndependence, AControlTakesItsControllersMessagesFromItsFirstSampleWhateverTheCuts) {
  constexpr int64_t kAt = 7168;  // a call starts here in every shape below
  constexpr int kFrames = int(kAt) + 1024;
  struct Row {
    const char* name;
    int64_t cc;
    int64_t give = -1;    // given controller 7 before the call here, else stored
    int64_t resume = -1;  // stopped and started before the call here
  };
  const std::vector<Row> rows = {
      {"CC at 0", 0},
      {"CC inside the first engine block", 50},
      {"CC at a resume", kAt, -1, kAt},
      {"CC inside the engine block of a resume", kAt + 40, -1, kAt},
      {"CC at a give", kAt, kAt},
      {"CC inside the engine block of a give", kAt + 40, kAt},
  };
  const std::vector<HostCut> cuts = {
      {"whole calls of 1024", 1024, {}},
      {"calls of 7", 1024, {7}},
      {"calls of 1", 1024, {1}},
      {"cut at the message", 1024, {}, false, 0, true},
      {"whole calls of 64", 64, {}},
  };
  const std::vector<uint8_t> stored = AutomatedSliderProject(7);
  const std::vector<uint8_t> without = AutomatedSliderProject(-1);
  for (const Row& row : rows) {
    const std::vector<TimedMidi> midi = {{row.cc, {0xB0, 7, 127}}};
    std::vector<HostAction> actions;
    if (row.resume >= 0) actions.push_back({row.resume, false, 0, 0.0f, false, true});
    const auto storedActing = Acting(actions);
    if (row.give >= 0) actions.push_back({row.give, false, 7, 0.0f, true});
    const auto acting = Acting(actions);
    for (const HostCut& c : cuts) {
      const Rendered ref = RenderCut(stored, midi, kFrames, {"whole", c.blockSize, {}}, 48000.0f, -1, storedActing);
      EXPECT_EQ(FirstSound(ref.left), row.cc) << row.name << ", whole calls of " << c.blockSize << ", stored";
      const Rendered r =
          RenderCut(row.give >= 0 ? without : stored, midi, kFrames, c, 48000.0f, -1, row.give >= 0 ? acting : storedActing);
      const Difference d = Compare(ref.left, r.left);
      EXPECT_EQ(d.first, -1) << row.name << ", " << c.name << ": differs from " << d.first << " by up to " << d.maxAbs
                             << " (first sound " << FirstSound(r.left) << ")";
    }
  }
}

// The slider given an NRPN or RPN number while playing (before the call at
// 1024) takes that number's data entries from the first sample of that
// call: the parameter is selected at sample 0 (2 x 128 + 44 = 300) and data
// entry 100 comes at 1044, inside the engine block of the give. The bits
// are those of the project stored with that number in whole calls, however
// the host cuts its calls; stored with another number, the slider stays.
TEST(BlockIndependence, AControlGivenAnNrpnWhilePlayingTakesItsDataEntriesFromTheCallItWasGivenBefore) {
  constexpr int64_t kGive = 1024;
  constexpr int64_t kEntry = 1044;
  constexpr int kFrames = 3072;
  struct Row {
    const char* name;
    int controller;  // the number kind: 99 NRPN, 101 RPN
    int storedController, storedNumber;
    int givenController;  // -2: the controller stays, only the number is given
  };
  const std::vector<Row> rows = {
      {"NRPN 300 with controller 99, given to a slider with none", 99, -1, 0, 99},
      {"NRPN 300 given to a slider stored with NRPN 5", 99, 99, 5, -2},
      {"RPN 300 with controller 101, given to a slider with none", 101, -1, 0, 101},
  };
  std::vector<int> sevens(1024 / 7, 7);  // a call starts at the give
  sevens.push_back(1024 % 7);
  const std::vector<HostCut> cuts = {
      {"whole calls of 1024", 1024, {}},
      {"cycles cut into calls of 7", 1024, sevens},
      {"calls of 1", 1024, {1}},
      {"cut at the messages", 1024, {}, false, 0, true},
      {"whole calls of 64", 64, {}},
  };
  for (const Row& row : rows) {
    const uint8_t msb = uint8_t(row.controller), lsb = uint8_t(row.controller - 1);
    const std::vector<TimedMidi> midi = {{0, {0xB0, msb, 2}}, {0, {0xB0, lsb, 44}}, {kEntry, {0xB0, 6, 100}}};
    const std::vector<uint8_t> stored = AutomatedSliderProject(row.controller, false, 300);
    const std::vector<uint8_t> before = AutomatedSliderProject(row.storedController, false, row.storedNumber);
    HostAction give{kGive, false, row.givenController};
    give.controller = true;
    give.nrpn = 300;
    const auto acting = Acting({give});
    EXPECT_EQ(FirstSound(RenderCut(before, midi, kFrames, kReference, 48000.0f).left), -1)
        << row.name << ": the slider moved before it was given the number";
    for (const HostCut& c : cuts) {
      const Rendered ref = RenderCut(stored, midi, kFrames, {"whole", c.blockSize, {}}, 48000.0f);
      EXPECT_EQ(FirstSound(ref.left), kEntry) << row.name << ", whole calls of " << c.blockSize << ", stored";
      const Rendered r = RenderCut(before, midi, kFrames, c, 48000.0f, -1, acting);
      const Difference d = Compare(ref.left, r.left);
      EXPECT_EQ(d.first, -1) << row.name << ", " << c.name << ": differs from " << d.first << " by up to " << d.maxAbs
                             << " (first sound " << FirstSound(r.left) << ")";
    }
  }
}

// A slider whose own MIDI feeds the automator runs before it, so the
// automator hands it controller 7 (given before the call at 64) for sample
// 202 after its piece: the message acts at the engine block's end (256).
// The host sets the slider's parameter to 0.2 before the call at 256, after
// the message's sample: the output settles on the host's value (0.5 x 2 V /
// 10 V), not the message's (0.5), with the same bits however the host cuts
// its calls.
TEST(BlockIndependence, AHostsValueGivenAfterAControllersMessageHoldsWhateverTheCuts) {
  constexpr int kFrames = 2048;  // the slider's ramp has ended
  const std::vector<TimedMidi> midi = {{202, {0xB0, 7, 127}}};
  const std::vector<uint8_t> project = AutomatedSliderProject(-1, true);
  const auto acting = Acting({{64, false, 7, 0.0f, true}, {256, false, 0, 0.2f}});
  const std::vector<HostCut> cuts = {
      {"whole calls of 64", 64, {}},
      {"cycles cut 20 + 44", 64, {20, 44}},
      {"cycles cut 30 + 34", 64, {30, 34}},
      {"cycles cut 48 + 16", 64, {48, 16}},
  };
  const Rendered ref = RenderCut(project, midi, kFrames, cuts.front(), 48000.0f, -1, acting);
  EXPECT_NEAR(ref.left.back(), 0.1f, 1e-6f);
  for (const HostCut& c : cuts) {
    const Rendered r = RenderCut(project, midi, kFrames, c, 48000.0f, -1, acting);
    const Difference d = Compare(ref.left, r.left);
    EXPECT_EQ(d.first, -1) << c.name << ": differs from " << d.first << " by up to " << d.maxAbs;
  }
}

// A host that stops and starts the plug-in (effMainsChanged 0, then 1)
// between two calls, with no idle call before it and no editor, changes
// nothing MIDI gave it: the slider keeps the value its controller gave it
// (also one given after an idle call), the NRPN or RPN selected before the
// stop takes the data entry after it, and a controller's LSB after the
// stop pairs with the MSB given before. From `holdsFrom` on the level is
// 0.5 x the 14-bit value / 16256, with the stop as without it.
TEST(BlockIndependence, AStopAndStartKeepsWhatMidiGaveThePlugIn) {
  constexpr int kFrames = 4096;
  struct Row {
    const char* name;
    int controller;  // the slider's (99: NRPN 300, 101: RPN 300)
    std::vector<TimedMidi> midi;
    int64_t stop;  // before the call here
    int fourteenBits;
    int64_t holdsFrom;
    int64_t idle = -1;  // an idle call before the call here
  };
  const std::vector<Row> rows = {
      {"controller 7, stopped after its ramp", 7, {{0, {0xB0, 7, 100}}}, 2048, 100 << 7, 2048},
      {"controller 7 after an idle call", 7, {{0, {0xB0, 7, 100}}, {2000, {0xB0, 7, 30}}}, 2048, 30 << 7, 3584, 1024},
      {"NRPN 300 selected before the stop",
       99,
       {{0, {0xB0, 99, 2}}, {0, {0xB0, 98, 44}}, {1044, {0xB0, 6, 100}}},
       1024,
       100 << 7,
       3072},
      {"RPN 300 selected before the stop",
       101,
       {{0, {0xB0, 101, 2}}, {0, {0xB0, 100, 44}}, {1044, {0xB0, 6, 100}}},
       1024,
       100 << 7,
       3072},
      {"MSB before the stop, LSB after", 7, {{0, {0xB0, 7, 100}}, {1044, {0xB0, 39, 64}}}, 1024, 100 << 7 | 64, 3072},
  };
  for (const Row& row : rows) {
    const std::vector<uint8_t> project = AutomatedSliderProject(row.controller, false, 300);
    const float level = 0.5f * float(row.fourteenBits) / 16256.0f;
    for (const bool stop : {false, true}) {
      std::vector<HostAction> actions;
      if (row.idle >= 0) actions.push_back({row.idle, false, 0, 0.0f, false, false, -1, true});
      if (stop) actions.push_back({row.stop, false, 0, 0.0f, false, true});
      const Rendered r = RenderCut(project, row.midi, kFrames, kReference, kRate, -1, Acting(actions));
      for (int64_t i = row.holdsFrom; i < kFrames; ++i)
        if (std::fabs(r.left[size_t(i)] - level) > 1e-4f) {
          ADD_FAILURE() << row.name << (stop ? ", stopped" : ", not stopped") << ": " << r.left[size_t(i)] << " at "
                        << i << ", not " << level;
          break;
        }
    }
  }
}

// A chunk the host takes after a controller's message, with no idle call
// between, holds the value the message gave: loaded into a fresh plug-in
// as a bank or as the current program, it moves the slider there (to the
// two decimals of a volt the chunk keeps).
TEST(BlockIndependence, AChunkTakenAfterAControllersMessageHoldsItsValue) {
  const std::vector<uint8_t> project = AutomatedSliderProject(7);
  for (const int preset : {0, 1}) {
    std::vector<uint8_t> chunk;
    RenderCut(project, {{0, {0xB0, 7, 100}}}, 2048, kReference, kRate, -1, [&](DocPlugin& p, int64_t pos) {
      if (pos != 1024) return;
      void* data = nullptr;
      const VstIntPtr size = p.Dispatch(effGetChunk, preset, 0, &data);
      if (size > 0 && data) chunk.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    });
    ASSERT_FALSE(chunk.empty()) << (preset ? "program" : "bank") << " chunk";
    const Rendered r = RenderCut(project, {}, 4096, kReference, kRate, -1, [&](DocPlugin& p, int64_t pos) {
      if (pos == 0) EXPECT_EQ(p.Dispatch(effSetChunk, preset, VstIntPtr(chunk.size()), chunk.data()), 1);
    });
    EXPECT_NEAR(r.left.back(), 0.5f * float(100 << 7) / 16256.0f, 3e-4f) << (preset ? "program" : "bank") << " chunk";
  }
}

}  // namespace
}  // namespace tw::test
