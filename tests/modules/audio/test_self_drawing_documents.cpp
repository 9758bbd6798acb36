// The document classes of "Multistage Env", the SoundFont modules and the
// wave shapers: the registry creates them, their DSP twins reach what they
// need through their links, and their values behave as stored in projects.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "modules/envelopes/Ctl_Env_Edit.h"
#include "modules/filters/Ctl_WaveShape.h"
#include "modules/soundfont/Ctl_Soundfont_base.h"
#include "modules/soundfont/SoundFontDocument.h"
#include "modules/envelopes/ug_envelope.h"
#include "project/CPlug2.h"
#include "project/ProjectClasses.h"
#include "tests/kit/SoundFontWriter.h"

namespace {

// Only the TimGm6mb test opens this file, and it skips itself when the file can't be opened, so
// the other tests run without the sound font installed.
const char* const kTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Keeps each text a document shows, in order, so that a test can check how many messages came as
// well as their wording.
struct Messages : tw::IDocumentServices {
  void ShowMessage(const CString& text) override { shown.push_back(text.str()); }
  std::vector<std::string> shown;
};

// Tests build their documents through Make and find their reports in messages. As a fixture
// member, messages outlives the documents, which are locals of the test bodies and hold a pointer
// to it.
class SelfDrawingDocuments : public ::testing::Test {
protected:
  void SetUp() override {
    ModuleRegistry::ResetForTests();
    tw::RegisterProjectClasses();
    tw::RegisterModules();
  }
  void TearDown() override { ModuleRegistry::ResetForTests(); }

  // Asks the registry for a module by its type name and hands ownership to the caller. The result
  // is null when the object made is not a T, so tests check it before use. The message services
  // are set before Init, so that anything reported during Init is recorded too.
  template <class T>
  std::unique_ptr<T> Make(const char* type) {
    CDocOb* d = ModuleRegistry::Instance().CreateModule(CString(type));
    T* t = dynamic_cast<T*>(d);
    // A failed cast leaves t null while d may still point to an object, so d is freed here; if d
    // is null as well, delete does nothing.
    if (!t) delete d;
    if (t) {
      t->SetDocumentServices(&messages);
      t->Init(false);
    }
    return std::unique_ptr<T>(t);
  }
  Messages messages;
};

// Two kinds of name are checked: runtime class names such as "Cosc_sf", and the registry's module
// names such as "Soundfont Oscillator", which must create the matching class.
TEST_F(SelfDrawingDocuments, TheFiveModuleTypesHaveTheirDocumentClasses) {
  for (const char* name : {"Ctl_Env_Edit", "Cosc_sf", "Ctl_SamplePlay2", "Ctl_WaveShape", "Ctl_WaveShape2",
                           "Ctl_SelfDrawing", "Ctl_SelfDrawing2", "Ctl_Soundfont_base"})
    EXPECT_NE(CRuntimeClass::FromName(name), nullptr) << name;
  EXPECT_NE(Make<Ctl_Env_Edit>("Multistage Env"), nullptr);
  EXPECT_NE(Make<Cosc_sf>("Soundfont Oscillator"), nullptr);
  EXPECT_NE(Make<Ctl_SamplePlay2>("Soundfont Player"), nullptr);
  EXPECT_NE(Make<Ctl_WaveShape>("WaveShaper"), nullptr);
  EXPECT_NE(Make<Ctl_WaveShape2>("WaveShaper2"), nullptr);
}

TEST_F(SelfDrawingDocuments, EnvelopeTwinPlaysTheStoredShape) {
  auto env = Make<Ctl_Env_Edit>("Multistage Env");
  ASSERT_NE(env, nullptr);
  // Index -1 addresses the module's own value and not one of its plugs: the shape text here, the
  // file name and channels in the sound font tests.
  EXPECT_EQ(env->GetValueText(-1).str(), tw::EnvelopeShape::kDefaultText);
  const tw::Rect r = env->GetRect(tw::VK_PANEL);
  // A new module's frame: its drawing size and the 16-pixel title strip.
  int w = 0, h = 0;
  env->GetSize(w, h);
  EXPECT_EQ(r.right - r.left, w);
  EXPECT_EQ(r.bottom - r.top, h + 16);

  std::unique_ptr<ug_base> dsp(env->CreateDspObject());
  ASSERT_NE(dsp, nullptr);
  // The segments are read through the twin's document pointer and not through env, so a broken
  // link between the two shows up here.
  auto* source = dynamic_cast<tw::IEnvelopeSegmentSource*>(dsp->GetDocument());
  ASSERT_NE(source, nullptr);
  tw::EnvelopeSegmentBlock* b = source->CurrentSegmentBlock();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->count, 4);
  EXPECT_EQ(b->records[1].kind, tw::EnvelopeSegmentRecord::SUSTAIN);

  // A drag's end stores the text; the twin gets a new table.
  env->SetValueFromText(-1, CString("(0.2,0.5)(0.6,0.0)"));
  tw::EnvelopeSegmentBlock* next = source->CurrentSegmentBlock();
  ASSERT_NE(next, b);
  // Two points in the text give three records; the first point's second number, 0.5, is the level
  // of the first record.
  EXPECT_EQ(next->count, 3);
  EXPECT_FLOAT_EQ(next->records[0].level, 0.5f);

  // Menu commands: insert before the first segment, then make it sustain.
  env->Shape().SetCurrent(0);
  env->OnCommand(Ctl_Env_Edit::kInsertSegment);
  // The sustain command works on the current segment, so the first one is selected again and the
  // check does not depend on where the insert left the selection. The insert takes the count from
  // 3 to 4; sustain changes a kind and adds no record.
  env->Shape().SetCurrent(0);
  env->OnCommand(Ctl_Env_Edit::kSustainSegment);
  EXPECT_EQ(source->CurrentSegmentBlock()->count, 4);
  EXPECT_EQ(source->CurrentSegmentBlock()->records[0].kind, tw::EnvelopeSegmentRecord::SUSTAIN);
  env->ReleaseDspObject();
}

TEST_F(SelfDrawingDocuments, BankValuesOutsideTheListDoNotDisableTheModule) {
  auto sf = Make<Cosc_sf>("Soundfont Oscillator");
  ASSERT_NE(sf, nullptr);
  CPlug2* bank = sf->FindPlugByName(CString("Bank"));
  ASSERT_NE(bank, nullptr);
  bank->SetValueText(CString("-9"));  // 34927 - 9 would be "disable"
  // The test makes no twin, so what counts is the effect on the document's own disabled flag.
  sf->SendPlugValueToDsp(bank);
  EXPECT_FALSE(sf->GetDisabledFlag());
}

TEST_F(SelfDrawingDocuments, AMissingFileIsReportedOnceAndLoadsNothing) {
  auto sf = Make<Ctl_SamplePlay2>("Soundfont Player");
  ASSERT_NE(sf, nullptr);
  // Set before the load, because the message begins with the title.
  sf->SetTitle(CString("SF"));
  sf->SetValueFromText(-1, CString("/nonexistent/none.sf2"));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], "SF: Can't load file: /nonexistent/none.sf2");
  EXPECT_EQ(sf->GetSoundFont(), nullptr);
  EXPECT_EQ(sf->PlugList(true), "<none>");
  EXPECT_EQ(sf->GetValueText(-1).str(), "/nonexistent/none.sf2");  // kept for the next attempt
}

TEST_F(SelfDrawingDocuments, ADamagedFileLoadsWhatItCanAndSaysWhatWasLeftOut) {
  const std::string path = ::testing::TempDir() + "/overlapping_bags.sf2";
  // Without the file the load would report it as missing, and the message check below would fail
  // for the wrong reason.
  ASSERT_TRUE(tw::kit::writeBytes(path, tw::kit::overlappingBags(8)));
  auto sf = Make<Ctl_SamplePlay2>("Soundfont Player");
  ASSERT_NE(sf, nullptr);
  sf->SetTitle(CString("SF"));
  sf->SetValueFromText(-1, CString(path));
  // Both faults in the file arrive in one message, with title and path given once.
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0], "SF: " + path +
                                   ": The preset bags' generator indices go back at record 2: the records from there "
                                   "on are left out. The instrument bags' generator indices go back at record 2: the "
                                   "records from there on are left out.");
  ASSERT_NE(sf->GetSoundFont(), nullptr);
  EXPECT_EQ(sf->LoadedFileName(), path);
}

TEST_F(SelfDrawingDocuments, TimGm6mbLoadsWithDefaultChannelsAndATwinSharesIt) {
  if (!std::ifstream(kTimGm)) GTEST_SKIP() << "timgm6mb-soundfont is not installed (" << kTimGm << ")";
  auto sf = Make<Ctl_SamplePlay2>("Soundfont Player");
  ASSERT_NE(sf, nullptr);
  sf->SetValueFromText(-1, CString(kTimGm));  // what [LOAD] does
  ASSERT_NE(sf->GetSoundFont(), nullptr);
  EXPECT_TRUE(messages.shown.empty());
  const std::string value = sf->GetValueText(-1).str();
  // After the file name come 16 channel records of 10 characters, then a closing comma. A record
  // is a comma, the bank and the patch padded to three places, and a flag. The tenth record,
  // channel index 9, has bank 128.
  EXPECT_EQ(value, std::string(kTimGm) +
                       ",  0   0 1,  0   0 1,  0   0 1,  0   0 1,  0   0 1,  0   0 1,  0   0 1,  0   0 1,"
                       "  0   0 1,128   0 1,  0   0 1,  0   0 1,  0   0 1,  0   0 1,  0   0 1,  0   0 1,");
  EXPECT_EQ(sf->GetSoundFont()->GetChannel(9).bank, 128);
  EXPECT_NE(sf->PlugList(true).find("Bank 128=128"), std::string::npos);

  // A stored value restores the channels; the same name does not reload.
  SoundFontData* first = sf->GetSoundFont();
  std::string stored = value;
  // Overwrites exactly the first 10-character record behind the file name: bank 0, patch 40, flag
  // 0. A replacement of another length would shift the records after it.
  stored.replace(std::string(kTimGm).size(), 10, ",  0  40 0");
  sf->SetValueFromText(-1, CString(stored));
  // An unchanged pointer shows that the file was kept and only its channels were set.
  EXPECT_EQ(sf->GetSoundFont(), first);
  EXPECT_EQ(sf->CachedChannel(0).patch, 40);
  EXPECT_EQ(sf->CachedChannel(0).flag, 0);

  std::unique_ptr<ug_base> dsp(sf->CreateDspObject());
  ASSERT_NE(dsp, nullptr);
  auto* doc = dynamic_cast<tw::ISoundFontDocument*>(dsp->GetDocument());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetSoundFontData(), first);
  EXPECT_EQ(doc->GetChannelRecord(0).patch, 40);

  // Unloading while a twin may still hold the file: freed at idle, once
  // only the retire list holds it.
  first->AddRef();  // the twin's reference
  sf->OnCommand(tw::kSoundFontUnload);
  EXPECT_EQ(sf->GetSoundFont(), nullptr);
  EXPECT_EQ(sf->RetiredFiles(), 1u);
  // OnIdle returns true while a retired file is still waiting. The extra reference keeps the file
  // alive through this call; once it is released, the next OnIdle frees the file and returns
  // false, and first must not be used again.
  EXPECT_TRUE(sf->OnIdle());
  first->Release();  // the twin took the next file
  EXPECT_FALSE(sf->OnIdle());
  EXPECT_EQ(sf->RetiredFiles(), 0u);
  sf->ReleaseDspObject();
}

TEST_F(SelfDrawingDocuments, WaveShapersStartWithTheirDefaultShapes) {
  auto ws = Make<Ctl_WaveShape>("WaveShaper");
  ASSERT_NE(ws, nullptr);
  EXPECT_EQ(ws->GetShapeText().str(), tw::WaveShapePoints::kIdentityText);
  EXPECT_FLOAT_EQ(ws->Points().X(0), 0.0f);
  // Y runs against the values in the text: the identity shape starts at 100, while a first point
  // with value 5.0 lands at 0.
  EXPECT_FLOAT_EQ(ws->Points().Y(0), 100.0f);
  ws->SetShapeText(CString("(-5.0,5.0)"));
  EXPECT_FLOAT_EQ(ws->Points().Y(0), 0.0f);  // the change is applied

  auto ws2 = Make<Ctl_WaveShape2>("WaveShaper2");
  ASSERT_NE(ws2, nullptr);
  EXPECT_EQ(ws2->GetShapeText().str(), "5 * sin(x/PI)");
}

}  // namespace
