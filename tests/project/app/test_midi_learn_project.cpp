// MIDI learn end to end: a project read from a stream, with a "MIDI
// Automator" and a module whose pin keeps its value in patch memory, both
// in a top container that owns the memory of what it holds ("Ignore Program
// Change"). Controller 7 arriving at the automator teaches the waiting
// patch parameter its controller and sets its value, on both sides.
#include <gtest/gtest.h>

#include <memory>

#include "engine/midi/MidiEvent.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/graph/ug_container.h"
#include "modules/Modules.h"
#include "project/app/doc/CContainer.h"
#include "modules/midi/CMidiAutomator.h"
#include "project/app/doc/CPatchManager.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "project/app/doc/DspGraphBuild.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/project/ProjectFixture.h"
#include "tests/project/app/AppFixture.h"

using tw::kit::ModuleSpec;
using tw::kit::PinSpec;
using tw::kit::ProjectStreamWriter;

namespace {

constexpr int32_t kVersion = 95710;

// "Level" keeps its value in the patch memory.
const ModulePinRecord kLevelPins[] = {
    {"Level", 0, 6, "1", nullptr, 0x10000},
    {"Out", 1, 6, nullptr, nullptr, 0},
};

// The project's top level for this file version, with no embedded files.
void WriteHeader(ProjectStreamWriter& w) {
  w.I32(kVersion);
  w.Count(0);
  w.Text("");
  for (int32_t v : {0, 0}) w.I32(v);
  w.Text("ab");
  w.Text("");
  w.I32(0);
  w.Text("");
  for (int32_t v : {1, 400, 300, 1, 128}) w.I32(v);
  for (int i = 0; i < 3; ++i) w.Text("");
  w.I32(0);  // skins
  w.U8(0);
}

// A container's module part and, when given, its own feature pins.
void BeginContainer(ProjectStreamWriter& w, const std::string& title, const std::vector<PinSpec>& pins = {}) {
  w.NewObject("CContainer", 1);
  w.Text("Container");
  w.Count(static_cast<uint32_t>(pins.size()));
  for (const PinSpec& p : pins) w.WritePin(p);
  w.Text(title);
  w.I16(0);
  for (int32_t r : {0, 0, 20, 20}) w.I32(r);
}

void EndContainer(ProjectStreamWriter& w) {
  w.Null();  // end of the children
  for (int32_t r : {0, 0, 0, 0, 30, 30, 530, 330, 0, 0, 500, 400, 0, 0, 0, 0, 0x100}) w.I32(r);
  w.Text("default");
  w.U8(1);
}

PinSpec Pin(int16_t index, const std::string& value = "") {
  PinSpec p;
  p.index = index;
  p.value = value;
  return p;
}

std::vector<uint8_t> LearnProject() {
  ProjectStreamWriter w(kVersion);
  WriteHeader(w);
  BeginContainer(w, "Main");
  w.Null();  // the root makes its own patch memory
  PinSpec ignoreProgramChange;
  ignoreProgramChange.cls = "CPlugFeature";
  ignoreProgramChange.index = -1;
  ignoreProgramChange.value = "1";
  ignoreProgramChange.featureIndex = 2;
  ignoreProgramChange.datatype = 4;
  ignoreProgramChange.name = "Ignore Program Change";
  BeginContainer(w, "Synth", {ignoreProgramChange});
  w.NewObject("CPatchManager", 1);
  for (int32_t v : {0, 0, -1}) w.I32(v);  // current patch, no names, no parameters
  ModuleSpec automator;
  automator.cls = "CMidiAutomator";
  automator.typeId = "MIDI Automator";
  automator.title = "Automator";
  automator.pins = {Pin(0, "-1"), Pin(1), Pin(2), Pin(3), Pin(4, "0")};
  w.WriteModule(automator);
  ModuleSpec level;
  level.typeId = "Level";
  level.title = "Level";
  level.pins = {Pin(0, "1"), Pin(1)};
  w.WriteModule(level);
  EndContainer(w);
  EndContainer(w);
  return w.Bytes();
}

class MidiLearnProjectTest : public tw::test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    tw::RegisterAppClasses();
    tw::RegisterModules();
    tw::test::RegisterPlainType("Level", 0x100, kLevelPins);
    app.SetProcessingGate(&gate);
    app.SetUiMessageDelivery(tw::DeliverUiMessage);
  }
  void TearDown() override {
    app.DestroyEngine();
    engineRoot.reset();
    doc.reset();
    ProjectTest::TearDown();
  }
  CUG* Child(CContainer* c, const char* title) {
    for (CDocOb* d : c->GetChildren())
      if (d->GetTitle() == title) return dynamic_cast<CUG*>(d);
    return nullptr;
  }

  tw::test::RecordingApp app;
  tw::test::OpenGate gate;
  std::unique_ptr<CTonewrightDocVST> doc = std::make_unique<CTonewrightDocVST>(&app);
  std::unique_ptr<tw::ContainerEngineRoot> engineRoot;
};

}  // namespace

TEST_F(MidiLearnProjectTest, ControllerSevenIsLearntAndApplied) {
  const std::vector<uint8_t> bytes = LearnProject();
  ASSERT_TRUE(doc->LoadProjectBytes(bytes.data(), bytes.size()));
  CContainer* top = doc->GetTopModule();
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(top->IgnoresProgramChange());
  CUG* automator = Child(top, "Automator");
  CUG* level = Child(top, "Level");
  ASSERT_TRUE(automator && level);
  ASSERT_NE(dynamic_cast<CMidiAutomator*>(automator), nullptr);
  ASSERT_NE(top->GetOwnPatchManager(), nullptr);
  auto* p = dynamic_cast<PatchParameter<float>*>(top->GetOwnPatchManager()->FindParameterForPlug(Pin(*level, 0)));
  ASSERT_NE(p, nullptr);
  p->m_controllerId.SetValue(-2);  // waiting for MIDI learn

  engineRoot = std::make_unique<tw::ContainerEngineRoot>(doc->GetRoot());
  ASSERT_TRUE(app.StartEngine(engineRoot.get())) << (app.shown.empty() ? "" : app.shown[0]);
  TwAudioMaster* master = app.GetMaster();
  master->ProcessSamples(64);  // the "init" messages
  ug_base* dsp = automator->GetDspObject();
  ASSERT_NE(dsp, nullptr) << "the automator serves the memory of the container it sits in";
  EXPECT_EQ(static_cast<ug_container*>(top->GetDspObject())->GetMidiAutomator(), dsp);

  dsp->QueueMidiEvent(master->m_clock + 5, PackMidi(0xB0, 7, 64), dsp->GetPlugByName("MIDI In"));
  master->ProcessSamples(64);
  app.OnIdle();
  EXPECT_EQ(p->m_controllerId.GetValue(), 0x2000007);
  EXPECT_NEAR(p->GetValue(), 10.0f * 8192 / 16256, 1e-4);

  // Learnt: the next controller 7 moves it again, controller 10 does not.
  dsp->QueueMidiEvent(master->m_clock, PackMidi(0xB0, 10, 127), dsp->GetPlugByName("MIDI In"));
  dsp->QueueMidiEvent(master->m_clock + 1, PackMidi(0xB0, 7, 127), dsp->GetPlugByName("MIDI In"));
  master->ProcessSamples(64);
  app.OnIdle();
  EXPECT_EQ(p->m_controllerId.GetValue(), 0x2000007);
  EXPECT_FLOAT_EQ(p->GetValue(), 10.0f);
}
