// The pattern sequencers: pattern data with its clamps, bar filling, note
// names and pattern copy; the engine module's internal clock, MIDI sync,
// transposition, song mode, hostile pattern data, and edits published from
// another thread while the engine plays.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "tests/modules/sequencer/SequencerFixture.h"

namespace {

using tw::MidiBar;
using tw::PatternData;
using tw::SeqStep;
using tw::test::MidiSink;
using tw::test::Msg;
using tw::test::SequencerGraph;

struct At {
  int32_t tick;
  int32_t message;
  bool operator==(const At&) const = default;
};

std::ostream& operator<<(std::ostream& os, const At& a) {
  return os << "{" << a.tick << ", 0x" << std::hex << a.message << std::dec << "}";
}

// The bar's events at absolute ticks.
std::vector<At> Events(const MidiBar& bar) {
  std::vector<At> out;
  int32_t t = 0;
  for (int i = 0; i < bar.count; ++i) {
    t += bar.events[size_t(i)].timeStamp;
    out.push_back({t, bar.events[size_t(i)].message});
  }
  return out;
}

SeqStep Note(int note, bool slide = false, int velocity = 100, int modulation = 0) {
  SeqStep s;
  s.note = note;
  s.velocity = velocity;
  s.modulation = modulation;
  s.slide = slide;
  return s;
}

// Pattern 0 of a step sequencer made of these steps.
PatternData StepPattern(const std::vector<SeqStep>& steps) {
  PatternData d(PatternData::kStepKind);
  d.SetStepCount(0, int32_t(steps.size()));
  for (size_t i = 0; i < steps.size(); ++i) d.SetStep(0, int32_t(i), steps[i]);
  d.SetCurrentPattern(0);
  return d;
}

const int32_t kCc0 = Msg(0xB0, 1, 0);

TEST(SequencerPatterns, StepBarsFollowSlidesRestsAndModulation) {
  const struct Case {
    const char* name;
    std::vector<SeqStep> steps;
    std::vector<At> events;
    int32_t length;
  } cases[] = {
      {"plain steps end 5 ticks in",
       {Note(48), Note(50, false, 90)},
       {{0, kCc0}, {0, Msg(0x90, 48, 100)}, {5, Msg(0x80, 48, 100)}, {6, Msg(0x90, 50, 90)}, {11, Msg(0x80, 50, 90)}},
       12},
      {"a slide into the same note continues it; a third step starts anew",
       {Note(60, true), Note(60, false, 80), Note(60)},
       {{0, kCc0},
        {0, Msg(0x90, 60, 100)},
        {11, Msg(0x80, 60, 80)},
        {12, Msg(0x90, 60, 100)},
        {17, Msg(0x80, 60, 100)}},
       18},
      {"a slide into another note starts it before the held one ends",
       {Note(48, true), Note(50)},
       {{0, kCc0}, {0, Msg(0x90, 48, 100)}, {6, Msg(0x90, 50, 100)}, {6, Msg(0x80, 48, 100)}, {11, Msg(0x80, 50, 100)}},
       12},
      {"a rest ends the held note",
       {Note(48, true), Note(-1)},
       {{0, kCc0}, {0, Msg(0x90, 48, 100)}, {6, Msg(0x80, 48, 100)}},
       12},
      {"a sliding last step ends at 6n + 1",
       {Note(50), Note(52, true)},
       {{0, kCc0}, {0, Msg(0x90, 50, 100)}, {5, Msg(0x80, 50, 100)}, {6, Msg(0x90, 52, 100)}, {13, Msg(0x80, 52, 100)}},
       13},
      {"modulation is sent where it changes, rests included",
       {Note(48, false, 100, 5), Note(-1, false, 100, 5), Note(-1, false, 100, 9)},
       {{0, Msg(0xB0, 1, 5)}, {0, Msg(0x90, 48, 100)}, {5, Msg(0x80, 48, 100)}, {12, Msg(0xB0, 1, 9)}},
       18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiBar bar;
    StepPattern(c.steps).FillBar(0, bar);
    EXPECT_EQ(Events(bar), c.events);
    EXPECT_EQ(bar.length, c.length);
  }
}

TEST(SequencerPatterns, DrumBarsAccentAndEndEachHitOneTickLater) {
  PatternData d(PatternData::kDrumKind);
  d.SetStepCount(3, 3);
  d.SetMask(3, 0, 0x3);            // accent + kick
  d.SetMask(3, 1, 0x2 | 0x10000);  // kick + claves (track 16)
  d.SetMask(3, 2, 0xFFFE0000u);    // bits above track 16 play nothing
  MidiBar bar;
  d.FillBar(3, bar);
  const std::vector<At> expected = {{0, Msg(0x90, 35, 110)}, {1, Msg(0x80, 35, 110)}, {6, Msg(0x90, 35, 90)},
                                    {6, Msg(0x90, 75, 90)},  {7, Msg(0x80, 35, 90)},  {7, Msg(0x80, 75, 90)}};
  EXPECT_EQ(Events(bar), expected);
  EXPECT_EQ(bar.length, 18);

  // Every track on every one of 32 steps fills the bar to capacity.
  d.SetStepCount(4, 32);
  for (int s = 0; s < 32; ++s) d.SetMask(4, s, 0xFFFFFFFFu);
  d.FillBar(4, bar);
  EXPECT_EQ(bar.count, MidiBar::kCapacity);
  EXPECT_EQ(bar.length, 192);
}

TEST(SequencerPatterns, NoPatternOrNoStepsGiveAnEmptySixTickBar) {
  for (PatternData::Kind kind : {PatternData::kStepKind, PatternData::kDrumKind}) {
    PatternData d(kind);
    d.SetStepCount(2, 0);
    for (int32_t p : {-1, 2, 32, -99}) {
      SCOPED_TRACE(p);
      MidiBar bar;
      bar.Append(3, 0x90);  // whatever was there goes
      d.FillBar(p, bar);
      EXPECT_EQ(bar.count, 0);
      EXPECT_EQ(bar.length, 6);
    }
  }
}

TEST(SequencerPatterns, NewDocumentsHoldTheirDefaults) {
  const PatternData steps(PatternData::kStepKind);
  EXPECT_EQ(steps.CurrentPattern(), 1);
  EXPECT_EQ(steps.StepCount(1), 16);
  EXPECT_EQ(steps.Step(1, 7), Note(48));
  EXPECT_EQ(steps.Step(1, 7).reserved, 1);
  EXPECT_EQ(steps.SongEntry(0), 1);
  EXPECT_EQ(steps.SongEntry(1), -1);
  EXPECT_FLOAT_EQ(steps.Tempo(), 120.0f);
  EXPECT_FALSE(steps.SongMode());

  const PatternData drums(PatternData::kDrumKind);
  const uint32_t beat[16] = {0x2, 0, 0x1000, 0, 0x6, 0, 0x1000, 0, 0x2, 0, 0x1000, 0, 0x6, 0, 0x1000, 0};
  for (int p : {0, 1, 31})
    for (int s = 0; s < 32; ++s) EXPECT_EQ(drums.Mask(p, s), s < 16 ? beat[s] : 0u) << p << "/" << s;
  EXPECT_STREQ(PatternData::TrackLabel(0), "AC");
  EXPECT_STREQ(PatternData::TrackLabel(16), "CL");
  EXPECT_EQ(PatternData::TrackNote(12), 46);
}

TEST(SequencerPatterns, StoredValuesAreClampedAndOutOfRangeIndexesIgnored) {
  PatternData d(PatternData::kStepKind);
  d.SetSongEntry(0, 40);
  d.SetSongEntry(1, -5);
  d.SetSongEntry(100, 3);  // ignored
  d.SetSongEntry(-1, 3);   // ignored
  EXPECT_EQ(d.SongEntry(0), 31);
  EXPECT_EQ(d.SongEntry(1), -1);
  EXPECT_EQ(d.SongEntry(100), -1);

  const struct { int32_t given, stored; } counts[] = {{99, 32}, {32, 32}, {0, 0}, {-3, 0}, {7, 7}};
  for (const auto& c : counts) {
    d.SetStepCount(5, c.given);
    EXPECT_EQ(d.StepCount(5), c.stored) << c.given;
  }
  d.SetStepCount(32, 4);  // ignored
  EXPECT_EQ(d.StepCount(32), 0);

  d.SetStep(5, 3, Note(200, false, 300, 999));
  EXPECT_EQ(d.Step(5, 3), Note(127, false, 127, 127));
  d.SetStep(5, 3, Note(-7, false, -4, -1));
  EXPECT_EQ(d.Step(5, 3), Note(-1, false, 0, 0));
  d.SetNote(5, 4, 128);
  d.SetVelocity(5, 4, 128);
  d.SetModulation(5, 4, 500);
  EXPECT_EQ(d.Step(5, 4), Note(127, false, 127, 127));

  d.SetStep(32, 0, Note(1));
  d.SetStep(0, 32, Note(1));
  d.SetStep(-1, -1, Note(1));
  EXPECT_EQ(d.Step(99, 99), SeqStep{});
  d.SetDrumCell(0, 0, 17, true);  // no such track
  EXPECT_EQ(d.Mask(0, 0), 0u);

  for (const auto& [given, stored] : {std::pair{40, 31}, {-5, -1}, {-1, -1}, {0, 0}}) {
    d.SetCurrentPattern(given);
    EXPECT_EQ(d.CurrentPattern(), stored) << given;
  }
}

TEST(SequencerPatterns, CopyPatternCopiesARangeAndRefusesBadRanges) {
  PatternData d(PatternData::kStepKind);
  d.SetStepCount(2, 5);
  d.SetStep(2, 4, Note(72, true, 64, 3));
  const PatternData before = d;

  const struct { int32_t from, first, last; } refused[] = {{2, 6, 5}, {2, 31, 0}, {32, 1, 2}, {2, -1, 3}, {2, 4, 32}};
  for (const auto& r : refused) {
    SCOPED_TRACE(testing::Message() << r.from << " -> " << r.first << ".." << r.last);
    EXPECT_FALSE(d.CopyPattern(r.from, r.first, r.last));
    for (int p = 0; p < 32; ++p) {
      ASSERT_EQ(d.StepCount(p), before.StepCount(p));
      ASSERT_EQ(d.Step(p, 4), before.Step(p, 4));
    }
  }

  EXPECT_TRUE(d.CopyPattern(2, 5, 7));
  for (int p = 5; p <= 7; ++p) {
    EXPECT_EQ(d.StepCount(p), 5);
    EXPECT_EQ(d.Step(p, 4), Note(72, true, 64, 3));
  }
  EXPECT_EQ(d.StepCount(8), 16);
  EXPECT_EQ(d.Step(4, 4), Note(48));

  d.ClearPattern(6);
  EXPECT_EQ(d.StepCount(6), 16);
  EXPECT_EQ(d.Step(6, 4), Note(48));
}

TEST(SequencerPatterns, NoteNamesShowAndParse) {
  const struct {
    int32_t note;
    const char* name;
  } shown[] = {{48, "C4"}, {60, "C5"}, {39, "D#3"}, {0, "C0"}, {127, "G10"}, {-1, "***"}, {-5, "***"}};
  for (const auto& s : shown) EXPECT_EQ(tw::SeqNoteName(s.note), s.name) << s.note;

  const struct {
    const char* text;
    int32_t note;
  } parsed[] = {
      {"D#3", 39}, {"d#3", 39}, {"H4", -1},  {"G9", 115}, {"G10", 127},           {"C", 0},    {"  E2  ", 28}, {"", -1},
      {"   ", -1}, {"C-1", -1}, {"b-0", 11}, {"C#", 1},   {"c#99999999999", 127}, {"A4x", 57},
  };
  for (const auto& p : parsed) EXPECT_EQ(tw::ParseSeqNoteName(p.text), p.note) << '"' << p.text << '"';
}

// --- the engine module ---

TEST(StepSequencer, RegisteredForBothSequencerTypes) {
  tw::RegisterModules();
  for (const char* id : {"Step Sequencer", "Drum Sequencer"}) {
    SCOPED_TRACE(id);
    Module_Info* t = ModuleRegistry::Instance().GetModuleInfo(CString(id));
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->IsDspPending());
    std::vector<std::string> names;
    for (const InterfaceObject& io : t->GetPlugs()) names.push_back(io.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"Channel", "MIDI In", "Ignore Program Change", "MIDI Out", "Clock Sync"}));
    ug_base* m = t->CreateDspObject();
    EXPECT_NE(dynamic_cast<ug_step_sequencer*>(m), nullptr);
    delete m;
  }
}

// Sample of tick k at 120 bpm and 44.1 kHz: 918.75 samples a tick.
uint32_t TickSample(uint64_t k) { return uint32_t(k * 91875 / 100); }

TEST(StepSequencer, InternalClockPlaysEveryNoteAtItsExactSampleOverAThousandBars) {
  PatternData d = StepPattern(std::vector<SeqStep>(16, Note(48)));
  for (int i = 0; i < 16; ++i) d.SetNote(0, i, 40 + i);
  SequencerGraph g(d, 4096);
  g.Start();
  constexpr uint64_t kBars = 1000, kTicks = kBars * 96;
  g.RunTo(TickSample(kTicks) + 1, 4096);

  const auto starts = g.Of(0xFA);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].time, 0u);
  EXPECT_EQ(g.sink->got[0].message, 0xFA);  // Start goes before the first clock

  const auto clocks = g.Of(0xF8);
  ASSERT_EQ(clocks.size(), kTicks + 1);
  for (uint64_t k = 0; k <= kTicks; ++k) ASSERT_EQ(clocks[k].time, TickSample(k)) << "tick " << k;

  const auto ons = g.Of(0x90);
  ASSERT_EQ(ons.size(), kBars * 16 + 1);
  for (uint64_t n = 0; n < ons.size(); ++n) {
    ASSERT_EQ(ons[n].time, TickSample(n * 6)) << "note " << n;
    ASSERT_EQ(ons[n].message, Msg(0x90, 40 + int(n % 16), 100)) << "note " << n;
  }
  const auto offs = g.Of(0x80);
  ASSERT_EQ(offs.size(), kBars * 16);
  for (uint64_t n = 0; n < offs.size(); ++n) ASSERT_EQ(offs[n].time, TickSample(n * 6 + 5)) << "note " << n;
}

TEST(StepSequencer, TempoIsClampedToOneToThreeHundredBpm) {
  const struct {
    float bpm;
    float tickLength;
  } cases[] = {{120.0f, 918.75f}, {0.0f, 110250.0f}, {-7.0f, 110250.0f}, {NAN, 110250.0f},
               {500.0f, 367.5f},  {300.0f, 367.5f},  {60.0f, 1837.5f}};
  for (const auto& c : cases) {
    SequencerGraph g(StepPattern({Note(48)}));
    g.seq->SetTempo(c.bpm);
    EXPECT_FLOAT_EQ(g.seq->GetTickLength(), c.tickLength) << c.bpm;
  }
  // 500 bpm plays at 300: a clock every 367.5 samples.
  SequencerGraph g(StepPattern({Note(48)}));
  g.seq->SetTempo(500.0f);
  g.Start();
  g.RunTo(3000);
  const auto clocks = g.Of(0xF8);
  ASSERT_GE(clocks.size(), 8u);
  for (uint32_t k = 0; k < 8; ++k) EXPECT_EQ(clocks[k].time, k * 735 / 2) << k;
}

TEST(StepSequencer, SlidingNoteOfTheLastStepEndsWhileTheNextBarPlays) {
  SequencerGraph g(StepPattern({Note(50), Note(52, true)}));
  g.Start();
  g.RunTo(TickSample(30));
  const std::vector<MidiSink::Msg> ons = g.Of(0x90), offs = g.Of(0x80);
  ASSERT_GE(ons.size(), 4u);
  ASSERT_GE(offs.size(), 3u);
  // Bars of 13 ticks: the held 52 ends at tick 13, where the next bar's
  // first note starts.
  EXPECT_EQ(ons[1].time, TickSample(6));
  EXPECT_EQ(offs[1].time, TickSample(13));
  EXPECT_EQ(offs[1].message, Msg(0x80, 52, 100));
  EXPECT_EQ(ons[2].time, TickSample(13));
  EXPECT_EQ(ons[2].message, Msg(0x90, 50, 100));
  EXPECT_EQ(ons[3].time, TickSample(19));
}

TEST(StepSequencer, ChannelNibbleFollowsTheChannelPin) {
  for (const auto& [channel, nibble] : {std::pair{-1, 0}, {0, 0}, {9, 9}, {15, 15}}) {
    SequencerGraph g(StepPattern({Note(48, false, 100, 4)}));
    g.seq->GetPlug(SequencerGraph::kChannelPin)->ListValue() = int16_t(channel);
    g.Start();
    g.RunTo(TickSample(6));
    std::vector<int32_t> channelMessages;
    for (const auto& m : g.sink->got)
      if ((m.message & 0xF0) < 0xF0) channelMessages.push_back(m.message);
    EXPECT_EQ(channelMessages, (std::vector<int32_t>{Msg(0xB0 | nibble, 1, 4), Msg(0x90 | nibble, 48, 100),
                                                     Msg(0x80 | nibble, 48, 100)}))
        << channel;
  }
}

TEST(StepSequencer, TranspositionIsClampedAndNoteOffsEndTheNoteThatWasPlayed) {
  SequencerGraph g(StepPattern({Note(100), Note(10)}));  // bars of 12 ticks
  g.Start();
  // Bar 1 untransposed; a note-on of velocity 0 in tick 7 sets +40.
  g.Send(TickSample(7) + 10, Msg(0x90, 100, 0));
  // Bar 2: 100 + 40 plays 127; -30 set while it sounds; its note-off still
  // ends 127. Then 10 - 30 plays 0.
  g.Send(TickSample(14) + 10, Msg(0x90, 30, 64));
  g.RunTo(TickSample(24) + 1);
  std::vector<std::pair<uint32_t, int32_t>> notes;
  for (const auto& m : g.sink->got)
    if ((m.message & 0xE0) == 0x80) notes.push_back({m.time, m.message});
  const std::vector<std::pair<uint32_t, int32_t>> expected = {
      {TickSample(0), Msg(0x90, 100, 100)},  {TickSample(5), Msg(0x80, 100, 100)},
      {TickSample(6), Msg(0x90, 10, 100)},   {TickSample(11), Msg(0x80, 10, 100)},
      {TickSample(12), Msg(0x90, 127, 100)}, {TickSample(17), Msg(0x80, 127, 100)},
      {TickSample(18), Msg(0x90, 0, 100)},   {TickSample(23), Msg(0x80, 0, 100)},
      {TickSample(24), Msg(0x90, 70, 100)},
  };
  EXPECT_EQ(notes, expected);
}

TEST(StepSequencer, MidiSyncDropsEarlyClocksStopsContinuesAndRestarts) {
  PatternData d = StepPattern(std::vector<SeqStep>(16, Note(48)));
  for (int i = 0; i < 16; ++i) d.SetNote(0, i, 48 + i);
  SequencerGraph g(d);
  g.UseMidiClock();
  g.Start();
  uint32_t t = 100;
  auto send = [&](int32_t message, int times = 1) {
    for (int i = 0; i < times; ++i, t += 100) g.Send(t, message);
    g.RunTo(t);
  };
  send(0xF8, 3);  // before Start: dropped
  EXPECT_TRUE(g.sink->got.empty());

  send(0xFA);
  send(0xF8, 14);  // ticks 0..13: notes of steps 0, 1, 2 start
  send(0xFC);      // the note of step 2 is ended at once
  send(0xF8, 2);   // clocks while stopped are dropped
  send(0xFB);
  send(0xF8, 5);  // ticks 14..18: step 3 starts inside the bar
  send(0xFA);
  send(0xF8, 1);  // tick 0 again: step 0

  std::vector<int32_t> seen;
  for (const auto& m : g.sink->got)
    if (m.message != 0xF8) seen.push_back(m.message);
  const std::vector<int32_t> expected = {
      0xFA,
      Msg(0xB0, 1, 0),
      Msg(0x90, 48, 100),
      Msg(0x80, 48, 100),
      Msg(0x90, 49, 100),
      Msg(0x80, 49, 100),
      Msg(0x90, 50, 100),
      0xFC,
      Msg(0x80, 50, 0),  // all notes off; the bar's own note-off of 50 is then dropped
      0xFB,
      Msg(0x90, 51, 100),
      Msg(0x80, 51, 0),  // Start ends what sounds, then the bar begins again
      0xFA,
      Msg(0xB0, 1, 0),
      Msg(0x90, 48, 100),
  };
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(g.Of(0xF8).size(), 14u + 5u + 1u);
}

TEST(StepSequencer, SongModePlaysTheSongOnceThenItsEnd) {
  PatternData d = tw::test::ShortSong(PatternData(PatternData::kStepKind));
  d.SetCurrentPattern(-1);  // the document follows the song to its -1 entry
  SequencerGraph g(d);
  g.Start();
  g.RunTo(TickSample(6 * 6) + 1);
  const auto ons = g.Of(0x90);
  ASSERT_EQ(ons.size(), 2u);
  EXPECT_EQ(ons[0].message, Msg(0x90, 62, 100));
  EXPECT_EQ(ons[1].message, Msg(0x90, 60, 100));
  EXPECT_EQ(ons[1].time, TickSample(6));
  EXPECT_EQ(g.seq->GetSongPosition(), 2);
  EXPECT_EQ(g.Of(0xF8).size(), 37u);  // the clock goes on through the silent bars

  // A song that begins with -1 ends at once and plays silence.
  d.SetSongEntry(0, -1);
  d.SetCurrentPattern(0);
  SequencerGraph silent(d);
  silent.Start();
  silent.RunTo(TickSample(5));
  EXPECT_TRUE(silent.Of(0x90).empty());
  // After the end, bar starts play the current pattern.
  silent.RunTo(TickSample(7));
  ASSERT_EQ(silent.Of(0x90).size(), 1u);
  EXPECT_EQ(silent.Of(0x90)[0].time, TickSample(6));
}

TEST(StepSequencer, HostilePatternDataPlaysOnlyValidBytes) {
  // What a loader that stores through the setters makes of a hostile
  // project: song entries 40 and -5, step count 99, velocity 300, note 200.
  PatternData d(PatternData::kStepKind);
  d.SetSongMode(true);
  d.SetSongEntry(0, 40);
  d.SetSongEntry(1, 31);
  d.SetSongEntry(2, -5);
  d.SetStepCount(31, 99);
  for (int s = 0; s < 40; ++s) d.SetStep(31, s, Note(s % 2 ? 200 : -300, s % 3 == 0, 300, 1000 + s));
  d.SetCurrentPattern(40);
  SequencerGraph g(d);
  g.Start();
  // Two song bars of 192 ticks, the empty 6-tick bar where the song ends,
  // then the current pattern.
  g.RunTo(TickSample(192 * 2 + 6 + 192));
  EXPECT_EQ(g.seq->GetSongPosition(), 2);
  int notes = 0;
  for (const auto& m : g.sink->got) {
    const uint32_t u = uint32_t(m.message);
    ASSERT_GE(u & 0xFF, 0x80u);
    ASSERT_LE(u >> 8 & 0xFF, 0x7Fu);
    ASSERT_LE(u >> 16 & 0xFF, 0x7Fu);
    ASSERT_EQ(u >> 24, 0u);
    if ((u & 0xF0) == 0x90) {
      EXPECT_EQ(u, uint32_t(Msg(0x90, 127, 127)));
      ++notes;
    }
  }
  EXPECT_EQ(notes, 16 * 3);  // two song bars and the current pattern (31) after the end
}

TEST(StepSequencer, EditsReachTheNextBarOnlyWithAReloadOrAPatternChange) {
  PatternData d = StepPattern({Note(48), Note(48)});
  d.SetStepCount(1, 2);
  d.SetNote(1, 0, 70);
  d.SetNote(1, 1, 70);
  SequencerGraph g(d);
  g.Start();
  auto noteOfBar = [&](int bar) {
    g.RunTo(TickSample(bar * 12) + 1);
    return g.Of(0x90).back().message >> 8 & 0x7F;
  };
  EXPECT_EQ(noteOfBar(0), 48);
  d.SetNote(0, 0, 50);
  g.exchange.Publish(d);
  EXPECT_EQ(noteOfBar(1), 48);  // an unchanged pattern replays its bar
  g.seq->SetReload();
  EXPECT_EQ(noteOfBar(2), 50);
  d.SetCurrentPattern(1);
  g.exchange.Publish(d);
  EXPECT_EQ(noteOfBar(3), 70);
  d.SetCurrentPattern(0);
  g.exchange.Publish(d);
  EXPECT_EQ(noteOfBar(4), 50);
  g.exchange.Collect();
  EXPECT_EQ(g.exchange.RetiredCount(), 0u);
}

// The GUI thread edits and publishes while the audio thread plays: under
// ThreadSanitizer any unsynchronised access between the two shows; in
// every build each bar comes whole from one snapshot.
TEST(StepSequencer, PatternsEditedOnAnotherThreadWhileTheEnginePlays) {
  PatternData d = StepPattern(std::vector<SeqStep>(4, Note(40)));
  SequencerGraph g(d, 256);
  g.seq->SetTempo(300.0f);  // short bars: many bar starts
  g.Start();
  std::atomic<bool> done{false};
  std::atomic<int> rounds{0};
  std::thread gui([&] {
    PatternData edit = d;
    for (int round = 0; !done.load(); ++round) {
      // Every step of a snapshot carries the same note.
      for (int s = 0; s < 4; ++s) edit.SetNote(0, s, 40 + round % 60);
      g.exchange.Publish(edit);
      g.seq->SetReload();
      g.seq->SetTempo(round % 2 ? 300.0f : 290.0f);
      (void)g.seq->GetBeatIndicator();
      (void)g.seq->GetSongPosition();
      rounds = round + 1;
      std::this_thread::yield();
    }
  });
  // Play at least 40 bars, and on until the GUI side has published often.
  uint64_t end = TickSample(24 * 40);
  // After each stretch the audio side waits (bounded) for the GUI side to publish
  // again, so a starved GUI thread cannot leave every bar with the first pattern.
  int seen = rounds.load();
  for (int i = 0; i < 50000 && (g.processed < end || rounds.load() < 300); ++i) {
    g.RunTo(g.processed + 2048, 256);
    for (int k = 0; k < 200000 && rounds.load() == seen; ++k) std::this_thread::yield();
    seen = rounds.load();
  }
  done = true;
  gui.join();
  g.exchange.Collect();
  EXPECT_EQ(g.exchange.RetiredCount(), 0u);
  EXPECT_GE(rounds.load(), 50);  // the loop aims at 300; a starved machine gives fewer

  // Notes of one bar (4 steps, 24 ticks) are all alike.
  const auto ons = g.Of(0x90);
  ASSERT_GE(ons.size(), 100u);
  std::set<int32_t> distinct;
  for (size_t i = 0; i + 3 < ons.size(); i += 4) {
    for (size_t j = 1; j < 4; ++j) ASSERT_EQ(ons[i + j].message, ons[i].message) << "bar " << i / 4;
    distinct.insert(ons[i].message);
  }
  EXPECT_GT(distinct.size(), 1u);  // the edits were played
}

}  // namespace
