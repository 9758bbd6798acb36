// The sequencer documents' editing operations and named parameters: value
// texts, text entry with its range checks, enabled states, drum cells and
// track buttons, song mode, and following the engine module's song.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/Notifier.h"
#include "modules/sequencer/SequencerEditor.h"
#include "modules/sequencer/parameter_sequencer.h"
#include "tests/modules/sequencer/SequencerFixture.h"

namespace {

using tw::PatternData;
using tw::SequencerEditor;

// The index counts down over the parameters sharing a name: && tests the name first, so index--
// runs for matching names alone. Find(e, "BB", 1) passes the first BB (1 == 0 fails, index becomes
// 0) and returns the second. Text and Type dereference the result unchecked, so they need a name
// the editor has.
parameter_sequencer* Find(SequencerEditor& e, const std::string& name, int index = 0) {
  for (const auto& p : e.Parameters())
    if (p->GetName().str() == name && index-- == 0) return p.get();
  return nullptr;
}

std::string Text(SequencerEditor& e, const char* name) { return Find(e, name)->GetValueAsText().str(); }
void Type(SequencerEditor& e, const char* name, const char* text) { Find(e, name)->SetValueFromText(text); }

// Counts the notifications each parameter name received.
struct Watch : Notifiable {
  void Attach(SequencerEditor& e) {
    for (const auto& p : e.Parameters()) {
      // OnNotify is told the sender but not its name, so the name is kept here by address.
      p->AddListener(this);
      names[p.get()] = p->GetName().str();
    }
  }
  void OnNotify(Notifier* sender, int32_t code, intptr_t) override {
    // Counts are per name and code, so parameters that share a name, such as the drum cells, would
    // add up in one entry.
    if (code != NC_DESTROYED) ++count[{names[sender], code}];
  }
  std::map<Notifier*, std::string> names;
  std::map<std::pair<std::string, int32_t>, int> count;
};

// The step of pattern p the DSP side would read now.
tw::SeqStep Published(SequencerEditor& e, int p, int step) {
  // The scope holds the snapshot while the step is read; the step is returned by value, so nothing
  // refers to the snapshot once the scope ends.
  tw::PatternExchange::ReadScope scope(&e.Exchange());
  return scope.Get()->Step(p, step);
}

TEST(SequencerParameters, StepSequencerParametersInOrderWithTheirTexts) {
  SequencerEditor e(PatternData::kStepKind);
  std::vector<std::string> names;
  for (const auto& p : e.Parameters()) names.push_back(p->GetName().str());
  EXPECT_EQ(names, (std::vector<std::string>{"BPM", "StepCount", "Bar", "Pattern", "Mode", "Beat", "StepNum", "Note",
                                             "Velocity", "Modulation", "Slide"}));
  const std::pair<const char*, const char*> texts[] = {
      {"BPM", "120.0"}, {"StepCount", "16"}, {"Bar", "0"},        {"Pattern", "1"},    {"Mode", "0"},  {"Beat", ""},
      {"StepNum", "0"}, {"Note", "C4"},      {"Velocity", "100"}, {"Modulation", "0"}, {"Slide", "0"},
  };
  for (const auto& [name, text] : texts) EXPECT_EQ(Text(e, name), text) << name;
  EXPECT_EQ(Find(e, "BPM")->GetDataType(), 3);
  EXPECT_EQ(Find(e, "Slide")->GetDataType(), 4);
  // The list runs to 99, but a stored pattern stops at 31: typing 40 in the next test shows 31.
  EXPECT_EQ(Find(e, "Pattern")->GetEnumList().str(), "range -1,99");
  EXPECT_EQ(Find(e, "StepCount")->GetEnumList().str(), "range 1,32");
  // Display texts, as property views show them.
  EXPECT_EQ(Find(e, "Note")->GetDisplayText().str(), "C4");
  EXPECT_EQ(Find(e, "Velocity")->GetDisplayText().str(), "100");
  EXPECT_EQ(Find(e, "Mode")->GetDisplayText().str(), "Patt Mode");
  EXPECT_FALSE(Find(e, "BPM")->IsAutomatable());
  EXPECT_FLOAT_EQ(Find(e, "BPM")->GetNormalized(), 120.0f);  // bpm, not scaled
}

TEST(SequencerParameters, TypedValuesAreRangeCheckedAndReachTheSnapshot) {
  SequencerEditor e(PatternData::kStepKind);
  // With pattern 1 current at the start, the note, velocity and modulation rows below all edit
  // step 3 of pattern 1.
  Type(e, "StepNum", "3");
  const struct {
    const char* name;
    const char* typed;
    const char* shown;
  } cases[] = {
      {"Note", "D#3", "D#3"},     {"Note", "d#3", "D#3"},        {"Note", "H4", "***"},
      {"Note", "G10", "G10"},     {"Velocity", "300", "127"},    {"Velocity", "-5", "0"},
      {"Velocity", "64.9", "64"}, {"Modulation", "1000", "127"}, {"Modulation", "1e30", "127"},
      {"StepCount", "99", "32"},  {"StepCount", "0", "1"},       {"StepCount", "-3", "1"},
      {"StepCount", "nan", "1"},  {"StepCount", "12", "12"},     {"Pattern", "40", "31"},
      {"Pattern", "-7", "-1"},    {"Pattern", "2", "2"},         {"BPM", "95.26", "95.3"},
      {"Mode", "0.4", "0"},       {"Mode", "0.6", "1"},
  };
  // The rows share one editor, so their order matters. Modulation is typed before the Pattern rows
  // leave pattern 1, and its 127 is expected there again at the end. "H4" is no note name and
  // leaves a rest, shown as "***"; "nan" ends at the lower bound, 1.
  for (const auto& c : cases) {
    Type(e, c.name, c.typed);
    EXPECT_EQ(Text(e, c.name), c.shown) << c.name << " := " << c.typed;
  }
  // What the user typed into step 3 of pattern 2 is what the module reads.
  Type(e, "Pattern", "1");
  // Pattern and step are both chosen afresh, since the rows above left pattern 2 current and had
  // cut pattern 1 to a single step on the way.
  Type(e, "StepNum", "3");
  Type(e, "Note", "G9");
  Type(e, "Velocity", "90");
  Find(e, "Slide")->SetNormalized(1.0f);
  tw::SeqStep expected;
  // Twelve notes an octave counted from C0 = 0: G9 is 9 * 12 + 7 = 115.
  expected.note = 115;
  expected.velocity = 90;
  expected.modulation = 127;  // typed as 1e30 above
  expected.slide = true;
  EXPECT_EQ(Published(e, 1, 3), expected);
  // The step number stays inside the pattern's steps.
  Type(e, "StepCount", "4");
  // Four steps are numbered 0 to 3, so 9 becomes 3.
  Type(e, "StepNum", "9");
  EXPECT_EQ(Text(e, "StepNum"), "3");
}

TEST(SequencerParameters, NoPatternDisablesTheStepParameters) {
  // Locals are destroyed in reverse order, so the watcher outlives the editor and can still take
  // what its parameters send as they go.
  Watch w;
  SequencerEditor e(PatternData::kStepKind);
  w.Attach(e);
  Type(e, "Pattern", "-1");
  EXPECT_EQ(Text(e, "StepCount"), "0");
  for (const char* name : {"StepNum", "StepCount", "Note", "Velocity", "Modulation", "Slide"}) {
    EXPECT_FALSE(Find(e, name)->IsEditable()) << name;
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    // At least one notification is asked for, so repeated ones do not fail the test.
    EXPECT_GE((w.count[{name, NC_ENABLED_CHANGED}]), 1) << name;
  }
  EXPECT_TRUE(Find(e, "Pattern")->IsEditable());
  Type(e, "Note", "C5");  // nothing to store into
  // Pattern 1 was current before -1 was typed; its first step still holds the default C4, 48.
  EXPECT_EQ(Published(e, 1, 0).note, 48);
  Type(e, "Pattern", "0");
  EXPECT_TRUE(Find(e, "Note")->IsEditable());
  EXPECT_EQ(Text(e, "StepCount"), "16");
}

TEST(SequencerParameters, SongModeWritesChosenPatternsIntoTheSong) {
  SequencerEditor e(PatternData::kStepKind);
  EXPECT_FALSE(Find(e, "Bar")->IsEditable());
  Type(e, "Mode", "1");
  EXPECT_TRUE(Find(e, "Bar")->IsEditable());
  Type(e, "Bar", "1");
  EXPECT_EQ(Text(e, "Pattern"), "-1");  // the song's entry 1
  // In song mode a chosen pattern is stored at the current bar, so entry 1 changes from -1 to 7.
  Type(e, "Pattern", "7");
  EXPECT_EQ(e.Data().SongEntry(1), 7);
  Type(e, "Bar", "250");
  EXPECT_EQ(Text(e, "Bar"), "99");
}

TEST(SequencerParameters, DrumCellsAndTrackButtons) {
  SequencerEditor e(PatternData::kDrumKind);
  int cells = 0, tracks = 0;
  for (const auto& p : e.Parameters()) {
    // The comparison adds 1 for a match and 0 otherwise. Cells and track buttons carry the same
    // name within their group, so the index passed to Find tells them apart.
    cells += p->GetName().str() == "DB";
    tracks += p->GetName().str() == "BB";
  }
  EXPECT_EQ(cells, 16);
  EXPECT_EQ(tracks, 17);
  EXPECT_EQ(Find(e, "BB", 1)->GetNormalized(), 1.0f);  // "BD" selected
  EXPECT_EQ(Find(e, "DB", 0)->GetNormalized(), 1.0f);  // the default kick
  EXPECT_EQ(Find(e, "DB", 1)->GetNormalized(), 0.0f);

  // A cell is on above one half: exactly 0.5 clears it, 0.51 sets it.
  Find(e, "DB", 0)->SetNormalized(0.5f);
  EXPECT_EQ(Find(e, "DB", 0)->GetNormalized(), 0.0f);
  Find(e, "DB", 1)->SetNormalized(0.51f);
  EXPECT_EQ(Find(e, "DB", 1)->GetNormalized(), 1.0f);
  {
    tw::PatternExchange::ReadScope scope(&e.Exchange());
    // Bit n of a step's mask is track n. Step 1 is empty by default, so setting it for track 1
    // leaves just 0x2.
    EXPECT_EQ(scope.Get()->Mask(1, 1), 0x2u);
  }
  Find(e, "BB", 12)->SetNormalized(0.0f);  // any value selects the track
  EXPECT_EQ(e.SelectedTrack(), 12);
  EXPECT_EQ(Find(e, "BB", 1)->GetNormalized(), 0.0f);
  // The cells now show track 12, whose bit 0x1000 is in the default mask of step 2.
  EXPECT_EQ(Find(e, "DB", 2)->GetNormalized(), 1.0f);  // open hi-hat on step 2
  Find(e, "DB", 0)->SetValueFromText("1");             // texts are ignored
  EXPECT_EQ(Find(e, "DB", 0)->GetNormalized(), 0.0f);
}

TEST(SequencerParameters, CopyWithFirstAboveLastCopiesNothing) {
  SequencerEditor e(PatternData::kStepKind);
  Type(e, "StepNum", "0");
  // A2 is 2 * 12 + 9 = 33, which tells a copied step from the default 48.
  Type(e, "Note", "A2");
  EXPECT_FALSE(e.CopyPattern(1, 5, 4));
  EXPECT_EQ(e.Data().Step(4, 0).note, 48);
  EXPECT_EQ(e.Data().Step(5, 0).note, 48);
  EXPECT_TRUE(e.CopyPattern(1, 4, 5));
  // Read through the exchange, so the copy must have been published as well as stored.
  EXPECT_EQ(Published(e, 5, 0).note, 33);
}

TEST(SequencerParameters, TheDocumentFollowsTheSongTheModulePlays) {
  SequencerEditor e(PatternData::kStepKind);
  const PatternData d = tw::test::ShortSong(e.Data());
  e.LoadData(d);
  tw::test::SequencerGraph g(d);
  // The two links run opposite ways: the module reads patterns from the editor's exchange, and the
  // editor reads position and beat back from the module.
  g.seq->SetPatternExchange(&e.Exchange());
  e.AttachDsp(g.seq);
  e.SetTempo(60.0f);
  g.Start();
  const uint32_t tick = 1837;  // 60 bpm: 1837.5 samples a tick
  // Dropping the half sample stops the run just short of the tick: 1837 * 7 = 12859 lies between
  // tick 6 (11025) and tick 7 (12862.5). Song bars are 6 ticks long, so the second one is playing.
  g.RunTo(tick * 7);
  e.RefreshFromDsp();
  EXPECT_EQ(e.SongPosition(), 1);
  EXPECT_EQ(Text(e, "Pattern"), "0");
  EXPECT_EQ(e.Beat(), 1.0f);  // lit for the first 12 ticks of 48
  // The song ends at its -1 entry; the document follows it there, so the
  // module falls silent.
  g.RunTo(tick * 13);
  // Without this refresh the document would keep pattern 0 current, and the module plays the
  // current pattern once its song has ended.
  e.RefreshFromDsp();
  EXPECT_EQ(Text(e, "Pattern"), "-1");
  g.RunTo(tick * 40);
  const auto ons = g.Of(0x90);
  ASSERT_EQ(ons.size(), 2u);
  EXPECT_EQ(ons[0].message, tw::test::Msg(0x90, 62, 100));
  EXPECT_EQ(ons[1].message, tw::test::Msg(0x90, 60, 100));
  EXPECT_EQ(g.seq->GetTickLength(), 1837.5f);
}

}  // namespace
