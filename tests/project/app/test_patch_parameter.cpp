// Patch parameters as the host sees them (position, display text, the
// value variable that follows the patch in use) and the container's own
// parameters "Skin", "Program" and "Program Name".
#include <gtest/gtest.h>

#include <strings.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/master/HandOver.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/master/lock_free_fifo.h"
#include "project/ui/PanelServices.h"
#include "project/ui/SkinCatalogue.h"
#include "engine/patchmem/PatchMessages.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CPatchManager.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "project/app/doc/parameter_cug_xtra.h"
#include "tests/project/ProjectFixture.h"

namespace {

// Every pin keeps its value in the patch memory.
const ModulePinRecord kKnobPins[] = {
    {"Cut", 0, 6, "5", "100,0,20,-20", 0x10000},         // float, range -20..20
    {"Mode", 0, 0, "5", "Off=0,Low=5,High=9", 0x10000},  // list
    {"Label", 0, 1, "hello", nullptr, 0x10000},          // text
    {"Knob", 0, 6, "3", nullptr, 0x8400},                // GUI pin with a value holder
};

// Records each change of a value variable and whether the parameter was
// updating (a change the host must not hear of) at that moment.
class Watch : public control_std<float, MetaData_float> {
public:
  explicit Watch(PatchParameter_base* p) : m_p(p) { Attach(p->GetValueVariable()); }
  void OnValueChanged() override {
    if (!m_ready) return;  // the call made while attaching
    values.push_back(GetBoundValue());
    updating.push_back(m_p->IsUpdating());
  }
  void Arm() { m_ready = true; }
  std::vector<float> values;
  std::vector<bool> updating;

private:
  PatchParameter_base* m_p;
  bool m_ready = false;
};

// Notification codes heard (a class of this file: other fixtures in this
// executable have their own recorders).
struct Heard : Notifiable {
  void OnNotify(Notifier*, int32_t code, intptr_t) override { codes.push_back(code); }
  std::vector<int32_t> codes;
};

struct ByteStream : my_output_stream {
  void Write(const void* b, int n) override {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(b), static_cast<const uint8_t*>(b) + n);
  }
  std::vector<uint8_t> bytes;
};

class PatchParameterTest : public tw::test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    tw::RegisterAppClasses();
    tw::RegisterContainerClass();
    RegisterTestType("Knobs", kKnobPins);
    root = static_cast<CContainer*>(ModuleRegistry::Instance().CreateModule("Container"));
    knobs = static_cast<CUG*>(ModuleRegistry::Instance().CreateModule("Knobs"));
    root->InsertChild(knobs);
    root->Attach(nullptr);
    root->Init(true);
    pm = root->GetOwnPatchManager();
    ASSERT_NE(pm, nullptr);
    cut = dynamic_cast<PatchParameter<float>*>(pm->FindParameterForPlug(Pin(*knobs, 0)));
    mode = dynamic_cast<PatchParameter<short>*>(pm->FindParameterForPlug(Pin(*knobs, 1)));
    label = dynamic_cast<PatchParameter<CString>*>(pm->FindParameterForPlug(Pin(*knobs, 2)));
    ASSERT_TRUE(cut && mode && label);
  }
  void TearDown() override {
    delete root;
    ProjectTest::TearDown();
  }
  // A "ppc" from the DSP twin: flag 1 for a host value, 0 for a controller.
  static void FromDsp(PatchParameter_base* p, uint8_t flag, float v) {
    uint8_t body[5] = {flag};
    std::memcpy(body + 1, &v, 4);
    my_msg_que_input_stream in(body, 5);
    p->OnUiMessage(tw::kMsgPatchValue, in);
  }

  CContainer* root = nullptr;
  CUG* knobs = nullptr;
  CPatchManager* pm = nullptr;
  PatchParameter<float>* cut = nullptr;
  PatchParameter<short>* mode = nullptr;
  PatchParameter<CString>* label = nullptr;
};

TEST_F(PatchParameterTest, FloatPositionAndTextFollowThePinsRange) {
  EXPECT_FLOAT_EQ(cut->GetNormalized(), 0.625f);  // 5 in -20..20
  EXPECT_FLOAT_EQ(cut->ValueVariable().GetLower(), -20.0f) << "widgets on the value variable see the range";
  EXPECT_FLOAT_EQ(cut->ValueVariable().GetUpper(), 20.0f);
  EXPECT_EQ(cut->GetDisplayText(), "5.00");
  struct Case {
    float x;
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.25f, -10.0f, "-10.00"}, {1.0f, 20.0f, "20.0"},
      {0.5f, 0.0f, "0.0000"},    {1.5f, 20.0f, "20.0"},  // outside 0..1: the nearest end
      {-3.0f, -20.0f, "-20.0"},  {std::numeric_limits<float>::quiet_NaN(), -20.0f, "-20.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    cut->SetNormalized(c.x);
    EXPECT_FLOAT_EQ(cut->GetValue(), c.value);
    EXPECT_FLOAT_EQ(cut->ValueVariable().GetValue(), c.value);
    EXPECT_EQ(cut->GetDisplayText(), c.text);
    EXPECT_GE(cut->GetNormalized(), 0.0f);
    EXPECT_LE(cut->GetNormalized(), 1.0f);
  }
  cut->SetNormalized(0.8f);
  EXPECT_FLOAT_EQ(cut->GetNormalized(), 0.8f) << "position round trip";
  // A value stored outside the range reads as the nearest end.
  cut->Values()[0] = 99.0f;
  EXPECT_FLOAT_EQ(cut->GetNormalized(), 1.0f);
}

TEST_F(PatchParameterTest, ListPositionAndTextFollowTheEnumList) {
  EXPECT_FLOAT_EQ(mode->GetNormalized(), 0.5f);
  EXPECT_EQ(mode->GetDisplayText(), "Low");
  EXPECT_EQ(mode->ValueVariable().GetEnumList(), "Off=0,Low=5,High=9");
  mode->SetNormalized(1.0f);
  EXPECT_EQ(mode->GetValue(), 9);
  EXPECT_EQ(mode->GetDisplayText(), "High");
  mode->SetNormalized(0.34f);
  EXPECT_EQ(mode->GetValue(), 5);

  // A stored value the list does not hold shows and goes out as the list's
  // first value.
  mode->Values()[0] = 3;
  EXPECT_EQ(mode->GetDisplayText(), "Off");
  EXPECT_FLOAT_EQ(mode->GetNormalized(), 0.0f);
  ByteStream out;
  mode->WriteValue(out);
  EXPECT_EQ(out.bytes, (std::vector<uint8_t>{0, 0}));

  // Texts have no position.
  label->SetNormalized(0.7f);
  EXPECT_EQ(label->GetValue(), "hello");
  EXPECT_EQ(label->GetNormalized(), 0.0f);
  EXPECT_EQ(label->GetDisplayText(), "hello");
}

TEST_F(PatchParameterTest, ValueVariableFollowsThePatchInUseAndSaysWhoChangedIt) {
  cut->Values()[3] = 12.0f;
  Watch w(cut);
  EXPECT_FLOAT_EQ(w.GetBoundValue(), 5.0f);
  w.Arm();

  pm->SetCurrentPatch(3);    // a patch is selected: updating
  FromDsp(cut, 1, -4.0f);    // a host value coming back: updating
  FromDsp(cut, 0, 8.0f);     // a MIDI controller: not updating
  cut->SetNormalized(0.5f);  // the host on the GUI thread: not updating
  EXPECT_EQ(w.values, (std::vector<float>{12.0f, -4.0f, 8.0f, 0.0f}));
  EXPECT_EQ(w.updating, (std::vector<bool>{true, true, false, false}));
  EXPECT_FLOAT_EQ(cut->Values()[3], 0.0f);
  EXPECT_FLOAT_EQ(cut->Values()[0], 5.0f) << "only the patch in use changed";

  // Ignoring program changes, everything lands in patch 0.
  cut->m_ignoreProgramChange.SetValue(true);
  cut->SelectPatch(5);
  EXPECT_FLOAT_EQ(w.values.back(), 5.0f);
  FromDsp(cut, 1, 1.5f);
  EXPECT_FLOAT_EQ(cut->Values()[0], 1.5f);
  EXPECT_FLOAT_EQ(cut->Values()[3], 0.0f);
}

TEST_F(PatchParameterTest, AGuiPinIsBoundToThePatchInUse) {
  auto* knob = dynamic_cast<PatchParameter<float>*>(pm->FindParameterForPlug(Pin(*knobs, 3)));
  ASSERT_NE(knob, nullptr);
  auto* holder = dynamic_cast<vb_float*>(Pin(*knobs, 3)->GetValueObject());
  ASSERT_NE(holder, nullptr);
  EXPECT_FLOAT_EQ(holder->GetValue(), 3.0f);

  holder->SetValue(4.0f);  // the user edits the pin
  EXPECT_FLOAT_EQ(knob->Values()[0], 4.0f);
  EXPECT_FLOAT_EQ(knob->ValueVariable().GetValue(), 4.0f);
  EXPECT_FLOAT_EQ(knob->Values()[1], 3.0f);

  knob->Values()[2] = 9.0f;
  pm->SetCurrentPatch(2);
  EXPECT_FLOAT_EQ(holder->GetValue(), 9.0f) << "the pin shows the selected patch";
  knob->SetNormalized(0.5f);
  EXPECT_FLOAT_EQ(holder->GetValue(), 5.0f);
  FromDsp(knob, 0, 7.0f);
  EXPECT_FLOAT_EQ(holder->GetValue(), 7.0f);

  // Binding again (the pin initialises once more) pushes the patch's value
  // into the pin, never the pin's into the patch.
  knob->Values()[2] = 1.0f;
  EXPECT_EQ(pm->GetOrCreateParameter(Pin(*knobs, 3), 0), knob);
  EXPECT_FLOAT_EQ(holder->GetValue(), 1.0f);
  EXPECT_FLOAT_EQ(knob->Values()[2], 1.0f);
}

TEST_F(PatchParameterTest, HostListSkipsHiddenParametersInIdOrder) {
  mode->m_hiddenFromHost.SetValue(true);
  std::vector<PatchParameter_base*> listed;
  pm->ListVstParameters([&](PatchParameter_base* p) { listed.push_back(p); });
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(std::vector<PatchParameter_base*>(listed.begin(), listed.begin() + 2),
            (std::vector<PatchParameter_base*>{cut, label}));
  EXPECT_LT(cut->m_id, label->m_id);
}

TEST_F(PatchParameterTest, ContainerOwnsSkinProgramAndProgramName) {
  std::vector<std::string> names;
  std::unique_ptr<GenericIterator<generic_parameter>> it(root->CreateParameterIterator());
  for (it->First(); !it->IsDone(); it->Next()) names.push_back(it->CurrentItem()->GetName().str());
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
            (std::vector<std::string>{"Title", "Skin", "Program", "Program Name"}))
      << "the module part's pins come first; no panel control lies inside";

  generic_parameter* program = root->FindParameter("Program", false);
  generic_parameter* programName = root->FindParameter("Program Name", false);
  ASSERT_TRUE(program && programName);
  Heard heard;
  program->AddListener(&heard);

  program->SetValueFromText("7");
  EXPECT_EQ(pm->GetCurrentPatch(), 7);
  EXPECT_EQ(program->GetValueAsText(), "7");
  EXPECT_EQ(programName->GetValueAsText(), "Patch   8");
  EXPECT_EQ(heard.codes, std::vector<int32_t>{NC_VALUE_CHANGED});
  for (const char* bad : {"128", "-1", "x"}) {
    program->SetValueFromText(bad);
    EXPECT_EQ(pm->GetCurrentPatch(), bad[0] == 'x' ? 0 : 7) << bad;  // "x" reads as 0
    program->SetValueFromText("7");
  }

  programName->SetValueFromText("Lead");
  EXPECT_EQ(pm->GetPatchName(7), "Lead");
  pm->SetPatchName("Pad", 0);
  const std::string list = programName->GetEnumList().str();
  EXPECT_EQ(list.rfind("Pad=0,Patch   2,", 0), 0u) << list;
  size_t commas = 0;
  for (char c : list) commas += c == ',';
  EXPECT_EQ(commas, 127u) << "128 names";
  EXPECT_NE(list.find(",Lead,"), std::string::npos);
  EXPECT_EQ(programName->GetMaxValue(), 127);
  EXPECT_EQ(programName->GetNormalized(), 0.0f);
  EXPECT_FALSE(programName->IsAutomatable());
  program->RemoveListener(&heard);
}

TEST_F(PatchParameterTest, SkinParameterOffersTheCatalogue) {
  struct ThreeSkins : tw::ISkinCatalogue {
    int Count() override { return 3; }
    CString NameAt(int i) override { return i == 0 ? "default" : i == 1 ? "Dark" : i == 2 ? "Light" : ""; }
    int IndexOf(const CString& n) override {
      for (int i = 0; i < 3; ++i)
        if (strcasecmp(NameAt(i), n) == 0) return i;
      return -1;
    }
  } skins;
  generic_parameter* skin = root->FindParameter("Skin", false);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->GetEnumList(), "default");
  EXPECT_EQ(skin->GetDataType(), 0);

  // A document whose panel offers the three.
  struct Panel : tw::IPanelServices {
    tw::ISkinCatalogue* skins = nullptr;
    tw::ISkinCatalogue* GetSkinCatalogue() override { return skins; }
  } panel;
  panel.skins = &skins;
  struct Document : tw::IDocumentServices {
    tw::IPanelServices* panel = nullptr;
    tw::IPanelServices* GetPanelServices() override { return panel; }
  } document;
  document.panel = &panel;
  root->SetDocumentServices(&document);
  Heard heard;
  root->AddListener(&heard);
  EXPECT_EQ(skin->GetEnumList(), "default,Dark,Light");
  EXPECT_EQ(skin->GetMaxValue(), 2);
  skin->SetValueFromText("2");
  EXPECT_EQ(root->GetSkinName(), "Light");
  EXPECT_EQ(skin->GetValueAsText(), "2");
  EXPECT_EQ(heard.codes, std::vector<int32_t>{NC_SKIN});
  skin->SetValueFromText("3");  // no such skin
  EXPECT_EQ(root->GetSkinName(), "Light");
  root->SetSkin("gone");  // a name the catalogue does not know reads as the default
  EXPECT_EQ(skin->GetValueAsText(), "0");
  root->RemoveListener(&heard);
  root->SetDocumentServices(nullptr);
}

}  // namespace

namespace {

// The document side writes a text longer than the engine's text holders
// hold as a hand-over block (the queue could not carry it), a short one in
// the message.
TEST_F(PatchParameterTest, LongTextsGoToTheDspTwinThroughTheHandOver) {
  TwAudioMaster master(nullptr);
  auto countAt20 = [](const ByteStream& s) {
    int32_t count = 0;
    std::memcpy(&count, s.bytes.data() + 20, 4);  // after ids, handles, plug index and controller
    return count;
  };
  ByteStream shortText;
  label->WriteInit(shortText, &master);
  EXPECT_EQ(countAt20(shortText), 6);  // "hello" and its terminator
  EXPECT_EQ(master.GetHandOver().HeldCount(), 0u);

  label->Values()[0] = CString(std::string(3000, 'x').c_str());
  ByteStream longText;
  label->WriteInit(longText, &master);
  EXPECT_EQ(countAt20(longText), tw::kHandOverText);
  EXPECT_EQ(master.GetHandOver().HeldCount(), 1u);
  ByteStream noEngine;
  label->WriteInit(noEngine);
  EXPECT_EQ(countAt20(noEngine), 3001);
}

}  // namespace
