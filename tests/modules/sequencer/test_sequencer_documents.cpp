// The step and drum sequencer documents: what a new one shows, what each
// file version stores, the parameters they add to the module, the
// pattern buttons and their link to the DSP module.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "modules/sequencer/PatternExchange.h"
#include "modules/sequencer/SequencerDocuments.h"
#include "modules/sequencer/parameter_sequencer.h"
#include "modules/sequencer/ug_step_sequencer.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "project/FileVersion.h"
#include "project/ProjectClasses.h"
#include "project/control_mapper.h"
#include "tests/kit/ModuleFromStream.h"
#include "tests/kit/ProjectStreamWriter.h"

namespace {

using tw::PatternData;

// Gives each test a freshly filled module registry and two ways to get a document: Make creates
// one through the registry as a new module, and Read loads one from a stream written for a chosen
// file version.
class SequencerDocuments : public ::testing::Test {
protected:
  void SetUp() override {
    // Cleared before registering as well as after the test, so types left by an earlier test can't
    // mix with these.
    ModuleRegistry::ResetForTests();
    tw::RegisterProjectClasses();
    tw::RegisterModules();
  }
  void TearDown() override { ModuleRegistry::ResetForTests(); }
  template <class T>
  std::unique_ptr<T> Make(const char* type) {
    // The registry hands over a raw pointer. If the object isn't a T it is deleted here and the
    // caller gets null; otherwise it is initialised and passes to the returned unique_ptr.
    CDocOb* d = ModuleRegistry::Instance().CreateModule(CString(type));
    T* t = dynamic_cast<T*>(d);
    if (!t) delete d;
    if (t) t->Init(false);
    return std::unique_ptr<T>(t);
  }
  // A sequencer read from a stream of the given file version; the whole
  // stream must be read.
  std::unique_ptr<CPattSeq> Read(const tw::kit::SequencerSpec& seq, int32_t version) {
    tw::kit::ModuleSpec spec;
    // The drum flag picks both the stored class name and the type id, so the two always agree with
    // the kind of pattern data in the spec.
    spec.cls = seq.drum ? "CDrumSeq" : "CStepSeq2";
    spec.typeId = seq.drum ? "Drum Sequencer" : "Step Sequencer";
    spec.control.present = true;
    spec.control.valueType = 0;
    spec.sequencer = seq;
    return tw::kit::ReadModuleFromStream<CPattSeq>(spec, version);
  }
};

// A note value of 48 is shown as "C4". In the drum sequencer, step 4 of pattern 1 starts with mask
// 0x6, that is, with bits 1 and 2 set.
TEST_F(SequencerDocuments, NewSequencersShowPatternOneWithTheirDefaults) {
  auto step = Make<CStepSeq2>("Step Sequencer");
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->GetPanelKind(), 0);
  const PatternData& s = step->Editor().Data();
  EXPECT_EQ(s.CurrentPattern(), 1);
  EXPECT_EQ(s.StepCount(1), 16);
  EXPECT_EQ(step->Editor().CurrentStep(), (tw::SeqStep{48, 100, 1, 0, false}));
  EXPECT_EQ(step->FindParameter("Note", false)->GetValueAsText().str(), "C4");

  auto drum = Make<CDrumSeq>("Drum Sequencer");
  ASSERT_NE(drum, nullptr);
  EXPECT_EQ(drum->GetPanelKind(), 1);
  EXPECT_EQ(drum->Editor().SelectedTrack(), 1);
  EXPECT_EQ(drum->Editor().Data().Mask(1, 4), 0x6u);
  EXPECT_EQ(CDrumSeq::GetBeatSlotCount(), 17);
  EXPECT_STREQ(CDrumSeq::GetDrumTrackName(1), "BD");
}

// Which fields each file version stores: 16 more bytes before 18, the
// extra word per step of 14, the slide from 23 on, the current pattern
// from 25 on.
TEST_F(SequencerDocuments, EachFileVersionReadsItsOwnFields) {
  struct Case {
    int32_t version;
    bool slide;
    int32_t currentPattern;
  } cases[] = {{14, false, 1}, {17, false, 1}, {22, false, 1},  {23, true, 1},
               {24, true, 1},  {25, true, 5},  {95710, true, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    tw::kit::SequencerSpec seq;
    seq.present = true;
    seq.tempo = 133.5f;
    seq.mode = 1;
    seq.song = {3, 4, -1, 7};
    // Written as 5 so that it differs from the default: versions before 25 must come back with
    // pattern 1, as in a new sequencer.
    seq.currentPattern = 5;
    // Patterns 0 to 5 are in the stream. Pattern 6 is not, so it must keep its default of 16
    // steps.
    seq.patterns.resize(6);
    tw::kit::SeqStepSpec a;
    a.note = 60;
    a.velocity = 90;
    a.modulation = 12;
    a.reserved = 3;
    a.slide = 1;
    // Three equal steps, of which the last is checked: a wrong step size for the version would
    // shift the reading position by the time it gets there.
    seq.patterns[5].steps = {a, a, a};
    auto doc = Read(seq, c.version);
    ASSERT_NE(doc, nullptr);
    const PatternData& d = doc->Editor().Data();
    EXPECT_EQ(d.Tempo(), 133.5f);
    EXPECT_TRUE(d.SongMode());
    EXPECT_EQ(d.SongEntry(1), 4);
    EXPECT_EQ(d.SongEntry(3), 7);
    EXPECT_EQ(d.CurrentPattern(), c.currentPattern);
    EXPECT_EQ(d.StepCount(5), 3);
    EXPECT_EQ(d.StepCount(6), 16);
    // The fields of SeqStep are not in the order of the spec: the stored reserved value 3 comes
    // third and the modulation 12 fourth. Slide is written as 1 in every case but only comes back
    // as true from version 23 on.
    EXPECT_EQ(d.Step(5, 2), (tw::SeqStep{60, 90, 3, 12, c.slide}));
  }
}

// The older step sequencer: its defaults, and each version's step size
// (the extra word of 14) read to the end of the stream; a stream that ends
// early is refused.
TEST_F(SequencerDocuments, OlderStepSequencerLoadsItsOwnStream) {
  // Made directly, without the registry. Unlike the newer sequencer it starts with steps in
  // pattern 0, while pattern 1 is empty, and an unused song entry is -1.
  CStepSeq fresh;
  EXPECT_EQ(fresh.StoredValues(), (std::array<int32_t, 4>{10, 10, 100, 100}));
  EXPECT_EQ(fresh.Data().StepCount(0), 8);
  EXPECT_EQ(fresh.Data().StepCount(1), 0);
  EXPECT_EQ(fresh.Data().SongEntry(0), -1);
  EXPECT_EQ(fresh.Data().Tempo(), 120.0f);

  tw::kit::OldSequencerSpec seq;
  seq.present = true;
  seq.tempo = 100.0f;
  seq.patterns.resize(3);
  tw::kit::SeqStepSpec a;
  // Only the note and the reserved word are set; the velocity of 100 and modulation of 0 expected
  // after loading are the spec's own defaults.
  a.note = 50;
  a.reserved = 4;
  seq.patterns[2].steps = {a, a};
  seq.song = {2};
  for (int32_t version : {14, 22, 95710}) {
    SCOPED_TRACE(version);
    tw::kit::ModuleSpec spec;
    spec.cls = "CStepSeq";
    spec.typeId = "Step Sequencer";
    spec.oldSequencer = seq;
    tw::kit::ProjectStreamWriter w(version);
    w.WriteModule(spec);
    std::vector<uint8_t> bytes = w.Bytes();
    {
      // The file reads directly from the bytes vector. The inner block ends the file, the archive
      // and the version scope before the vector is shortened for the second read.
      CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
      CArchive ar(&file, CArchive::load);
      // Puts the version in force for the read that follows, and only until the end of the block,
      // so it has to come before ReadNewObject.
      tw::ScopedArchiveVersion scope(version);
      std::unique_ptr<CObject> ob(ar.ReadNewObject(nullptr));
      EXPECT_EQ(file.GetPosition(), bytes.size()) << "the stream was not read to its end";
      auto* doc = dynamic_cast<CStepSeq*>(ob.get());
      ASSERT_NE(doc, nullptr);
      EXPECT_EQ(doc->Data().Tempo(), 100.0f);
      EXPECT_EQ(doc->Data().StepCount(2), 2);
      EXPECT_EQ(doc->Data().Step(2, 1), (tw::SeqStep{50, 100, 4, 0, false}));
      EXPECT_EQ(doc->Data().SongEntry(0), 2);
    }
    // Cut inside the song list.
    bytes.resize(bytes.size() - 2);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    tw::ScopedArchiveVersion scope(version);
    // If the read did return an object, the temporary unique_ptr would free it, so a failing check
    // doesn't leak.
    EXPECT_ANY_THROW(std::unique_ptr<CObject>(ar.ReadNewObject(nullptr)));
  }
}

// Counts and values beyond the limits are clamped: song entry 40 becomes 31 and 40 steps become
// 32. The surplus entries must still be consumed, because Read expects the whole stream to be
// read.
TEST_F(SequencerDocuments, DrumMasksAndClampedCountsLoad) {
  tw::kit::SequencerSpec seq;
  seq.present = true;
  seq.drum = true;
  seq.song.assign(120, 40);  // 20 entries too many, each out of range
  seq.patterns.resize(3);
  seq.patterns[2].masks.assign(40, 0x1003u);
  auto doc = Read(seq, tw::kCurrentFileVersion);
  ASSERT_NE(dynamic_cast<CDrumSeq*>(doc.get()), nullptr);
  const PatternData& d = doc->Editor().Data();
  EXPECT_EQ(d.SongEntry(99), 31);
  EXPECT_EQ(d.StepCount(2), 32);
  // Step 31 is the last one kept, and it must still hold its own mask after the cut.
  EXPECT_EQ(d.Mask(2, 31), 0x1003u);
}

// The lookup by name must return the very object the editor holds, not a copy; that is how a text
// typed into "BPM" ends up as the tempo in the pattern data.
TEST_F(SequencerDocuments, ParametersJoinTheModuleAndFollowTheEditor) {
  auto doc = Make<CStepSeq2>("Step Sequencer");
  generic_parameter* bpm = doc->FindParameter("BPM", false);
  ASSERT_NE(bpm, nullptr);
  EXPECT_EQ(bpm, static_cast<generic_parameter*>(doc->Editor().Parameters()[0].get()));
  bpm->SetValueFromText("97");
  EXPECT_EQ(doc->Editor().Data().Tempo(), 97.0f);
  for (const char* name : {"StepCount", "Bar", "Pattern", "Mode", "Beat", "StepNum", "Velocity", "Modulation", "Slide"})
    EXPECT_NE(doc->FindParameter(name, false), nullptr) << name;
  // The document's own value is not one to edit or automate.
  EXPECT_FALSE(doc->IsEditable());
  EXPECT_EQ(doc->GetSlotCount(), 0);
}

TEST_F(SequencerDocuments, PatternButtonsClearAndOpenTheCopyDialog) {
  auto doc = Make<CStepSeq2>("Step Sequencer");
  // Changes the first step and the step count of pattern 1 away from 48 and 16, so that clearing
  // has something visible to restore.
  doc->Editor().SetCurrentNote(70);
  doc->Editor().SetStepCount(5);
  control_mapper_bmc_menu clear(control_mapper_bmc_menu::kClearPattern, doc.get());
  clear.SetSequencer(doc.get());
  clear.SetValue(1.0f);  // pressed: nothing yet
  EXPECT_EQ(doc->Editor().Data().StepCount(1), 5);
  // The button acts on release, when its value returns to 0. Clearing brings back the defaults of
  // a new pattern, 16 steps with note 48, rather than an empty one.
  clear.SetValue(0.0f);
  EXPECT_EQ(doc->Editor().Data().StepCount(1), 16);
  EXPECT_EQ(doc->Editor().CurrentStep().note, 48);

  // The copy button asks its sequencer to open the copy dialog.
  struct WatchedSequencer : CStepSeq2 {
    using CStepSeq2::CStepSeq2;
    // Replaces the dialog with a record of which sequencer was asked, so no window opens during
    // the test.
    void ShowPatternCopyDialog() override { opened = this; }
    CPattSeq* opened = nullptr;
  } watched(doc->GetModuleType());
  control_mapper_bmc_menu copy(control_mapper_bmc_menu::kCopyPattern, &watched);
  copy.SetSequencer(&watched);
  // No press is sent first: a value of 0 alone is enough to trigger the copy button.
  copy.SetValue(0.0f);
  EXPECT_EQ(watched.opened, &watched);
}

// CopyPattern takes the source pattern, then the first and last target, both included. With 5 to 3
// it returns false and leaves pattern 3 alone; with 3 to 5 it writes patterns 3, 4 and 5.
TEST_F(SequencerDocuments, CopyWithFirstAfterLastCopiesNothing) {
  auto doc = Make<CStepSeq2>("Step Sequencer");
  doc->Editor().SetCurrentNote(70);
  // A copy by value, so it keeps the old contents to compare with after the refused call.
  const PatternData before = doc->Editor().Data();
  EXPECT_FALSE(doc->CopyPattern(1, 5, 3));
  EXPECT_EQ(doc->Editor().Data().Step(3, 0).note, before.Step(3, 0).note);
  EXPECT_TRUE(doc->CopyPattern(1, 3, 5));
  for (int p = 3; p <= 5; ++p) EXPECT_EQ(doc->Editor().Data().Step(p, 0).note, 70) << p;
}

// Creating the DSP object links both sides: the editor keeps a pointer to it, and the module can
// reach the document's pattern exchange through GetDocument().
TEST_F(SequencerDocuments, TheDspModuleReadsTheEditorsExchange) {
  auto doc = Make<CDrumSeq>("Drum Sequencer");
  std::unique_ptr<ug_base> dsp(doc->CreateDspObject());
  auto* seq = dynamic_cast<ug_step_sequencer*>(dsp.get());
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(doc->Editor().GetDsp(), seq);
  auto* link = dynamic_cast<tw::ISequencerDocument*>(dsp->GetDocument());
  ASSERT_NE(link, nullptr);
  // The addresses are compared, because both sides must share one exchange for published patterns
  // to arrive.
  EXPECT_EQ(link->GetPatternExchange(), &doc->Editor().Exchange());
  doc->Editor().SetTempo(240.0f);
  // The new tempo reaches the module without any audio being processed. 240 BPM is 4 beats a
  // second, and at 24 ticks per beat that makes 96 ticks a second, so at 44100 Hz a tick lasts
  // 459.375 samples.
  EXPECT_FLOAT_EQ(seq->GetTickLength(), seq->EngineSampleRate() / 96.0f);
  // The test still owns the DSP object at this point; the call only has to make the editor drop
  // its pointer, so that it holds none once the object is destroyed.
  doc->ReleaseDspObject();
  EXPECT_EQ(doc->Editor().GetDsp(), nullptr);
}

}  // namespace
