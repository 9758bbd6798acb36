// The document tree builds its DSP graph: one DSP object per enabled
// module, one connection per live wire, folded sub-containers, the note
// source rule, the MIDI automation links and the patch memory's "init"
// messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>

#include "engine/master/TwAudioMaster.h"
#include "engine/graph/UPlug.h"
#include "engine/graph/ug_container.h"
#include "engine/modules/ug_control.h"
#include "engine/modules/ug_feedback_delay.h"
#include "modules/Modules.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CFeedbackDelay.h"
#include "project/app/doc/CLine2.h"
#include "modules/midi/CMidiAutomator.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "project/app/doc/DocIterators.h"
#include "project/app/doc/DspGraphBuild.h"
#include "engine/patchmem/PatchMessages.h"
#include "project/app/doc/CPatchManager.h"
#include "engine/patchmem/dsp_patch_manager.h"
#include "tests/project/ProjectFixture.h"
#include "tests/project/app/AppFixture.h"
#include "tests/engine/GraphFixture.h"

namespace {

const ModulePinRecord kGainPins[] = {
    {"In", 0, 6, "1", nullptr, 0},
    {"Out", 1, 6, nullptr, nullptr, 0},
};
// "Level" keeps its value in the patch memory.
const ModulePinRecord kPatchPins[] = {
    {"Level", 0, 6, "1", nullptr, 0x10000},
    {"Out", 1, 6, nullptr, nullptr, 0},
};

class GraphBuildTest : public tw::test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    tw::RegisterAppClasses();
    tw::RegisterContainerClass();
    tw::test::RegisterPlainType("Gain", 0x100, kGainPins);
    tw::test::RegisterPlainType("Voice Gain", 0x140, kGainPins);
    tw::test::RegisterPlainType("Notes", 0x160, kGainPins);
    tw::test::RegisterPlainType("Patch Gain", 0x100, kPatchPins);
    app.SetProcessingGate(&gate);
    root = NewContainer("Main");
    top = NewContainer("Synth");
    root->InsertChild(top);
  }
  void TearDown() override {
    app.DestroyEngine();
    delete root;
    ProjectTest::TearDown();
  }
  CContainer* NewContainer(const char* title) {
    auto* c = static_cast<CContainer*>(ModuleRegistry::Instance().CreateModule("Container"));
    c->SetTitle(title);
    return c;
  }
  CUG* Add(CContainer* c, const char* type, const char* title) {
    auto* m = static_cast<CUG*>(ModuleRegistry::Instance().CreateModule(type));
    m->SetTitle(title);
    c->InsertChild(m);
    return m;
  }
  void Wire(CContainer* c, CUG* from, CUG* to) { c->InsertChild(new CLine2(Pin(*from, 1), Pin(*to, 0))); }
  bool Start() {
    root->Attach(nullptr);
    root->Init(true);
    if (!engineRoot) engineRoot = std::make_unique<tw::ContainerEngineRoot>(root);
    return app.StartEngine(engineRoot.get());
  }
  static ug_base* Dsp(CUG* m) { return m->GetDspObject(); }

  tw::test::RecordingApp app;
  tw::test::OpenGate gate;
  CContainer* root = nullptr;
  CContainer* top = nullptr;
  std::unique_ptr<tw::ContainerEngineRoot> engineRoot;
};

}  // namespace

TEST_F(GraphBuildTest, ModulesAndWiresBecomeDspObjectsAndConnections) {
  CUG* a = Add(top, "Gain", "A");
  CUG* b = Add(top, "Gain", "B");
  CUG* off = Add(top, "Gain", "Off");
  off->SetDisabledFlag(true);
  Wire(top, a, b);
  Wire(top, a, off);
  ASSERT_TRUE(Start()) << (app.shown.empty() ? "" : app.shown[0]);
  ASSERT_NE(Dsp(a), nullptr);
  ASSERT_NE(Dsp(b), nullptr);
  EXPECT_EQ(Dsp(off), nullptr);
  UPlug* in = Dsp(b)->GetPlug(0);
  ASSERT_EQ(in->connections.size(), 1u);
  EXPECT_EQ(in->connections[0]->source, Dsp(a)->GetPlug(1));
  EXPECT_EQ(Dsp(a)->GetPlug(1)->connections.size(), 1u) << "nothing goes to the disabled module";
  // Without a voice-driving module the top module is folded into the root.
  EXPECT_EQ(Dsp(a)->GetParentContainer(), Dsp(root));
  EXPECT_EQ(Dsp(a)->GetDocument()->GetTitle(), "A");

  app.DestroyEngine();
  EXPECT_EQ(Dsp(a), nullptr);
  EXPECT_EQ(Dsp(root), nullptr);
}

TEST_F(GraphBuildTest, AVoiceDrivingModuleKeepsItsContainersOwnDspContainer) {
  CUG* v = Add(top, "Voice Gain", "V");
  ASSERT_TRUE(Start());
  EXPECT_EQ(Dsp(v)->GetParentContainer(), Dsp(top));
  EXPECT_NE(Dsp(top), Dsp(root));
}

TEST_F(GraphBuildTest, TwoNoteSourcesInOneContainerChainAbortTheBuild) {
  Add(top, "Notes", "N1");
  CContainer* inner = NewContainer("Inner");
  top->InsertChild(inner);
  Add(inner, "Notes", "N2");
  EXPECT_FALSE(Start());
  ASSERT_EQ(app.shown.size(), 1u);
  EXPECT_NE(app.shown[0].find("more than one 'MidiToCv'"), std::string::npos);
  EXPECT_EQ(app.GetMaster(), nullptr);
  EXPECT_EQ(Dsp(root), nullptr);

  // Siblings each holding one are fine.
  app.shown.clear();
  CContainer* other = NewContainer("Other");
  root->InsertChild(other);
  top->RemoveChild(inner);
  other->InsertChild(inner);
  for (CDocOb* c : std::vector<CDocOb*>(top->GetChildren()))
    if (c->GetTitle() == "N1") {
      top->RemoveChild(c);
      delete c;
    }
  CContainer* second = NewContainer("Second");
  root->InsertChild(second);
  Add(second, "Notes", "N3");
  EXPECT_TRUE(Start()) << (app.shown.empty() ? "" : app.shown[0]);
}

TEST_F(GraphBuildTest, PatchMessagesCrossTheQueuesBothWays) {
  CUG* g = Add(top, "Patch Gain", "G");
  root->Attach(nullptr);
  root->Init(true);
  CPatchManager* pm = root->GetOwnPatchManager();
  ASSERT_NE(pm, nullptr);
  // The pin made its parameter while it initialised, with its value in
  // every patch.
  auto* p = dynamic_cast<PatchParameter<float>*>(pm->FindParameterForPlug(Pin(*g, 0)));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->m_name.GetValue(), "G");
  EXPECT_EQ(p->Values()[100], 1.0f);
  p->m_controllerId.SetValue(tw::kControllerMidiCc + 7);
  p->Values()[0] = 7.25f;
  p->Values()[3] = 2.0f;
  app.SetUiMessageDelivery(tw::DeliverUiMessage);
  engineRoot = std::make_unique<tw::ContainerEngineRoot>(root);
  ASSERT_TRUE(app.StartEngine(engineRoot.get()));

  // "init" made the twin and bound it to the module's patch plug.
  auto* dspPm = dynamic_cast<dsp_patch_manager*>(static_cast<ug_container*>(Dsp(root))->GetPatchManager());
  ASSERT_NE(dspPm, nullptr);
  ASSERT_EQ(dspPm->GetParameters().size(), 1u);
  auto* twin = dynamic_cast<dsp_patch_parameter<float>*>(dspPm->GetParameters()[0].get());
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->value, 7.25f);
  EXPECT_EQ(twin->GetBoundPlug(), Dsp(g)->GetParameterPlug(0));

  // A controller moves the twin; "ppc" brings the value to the document.
  dspPm->OnMidiController(0, tw::kControllerMidiCc + 7, 0.5f);
  app.OnIdle();
  EXPECT_EQ(p->Values()[0], 5.0f);

  // Selecting a patch sends its value to the twin at the next block.
  pm->SetCurrentPatch(3);
  app.GetMaster()->ProcessSamples(64);
  EXPECT_EQ(twin->value, 2.0f);

  // The parameter's fields are holders: a new controller id reaches the
  // twin, which then follows that controller and no longer the old one.
  EXPECT_EQ(twin->GetControllerId(), tw::kControllerMidiCc + 7);
  p->m_controllerId.SetValue(tw::kControllerMidiCc + 9);
  app.GetMaster()->ProcessSamples(64);
  EXPECT_EQ(twin->GetControllerId(), tw::kControllerMidiCc + 9);
  // Ignoring program changes puts patch 0's value in use, on both sides.
  p->m_ignoreProgramChange.SetValue(true);
  app.GetMaster()->ProcessSamples(64);
  EXPECT_EQ(twin->value, 5.0f);
  EXPECT_EQ(p->ValueVariable().GetValue(), 5.0f);
  p->m_ignoreProgramChange.SetValue(false);
  app.GetMaster()->ProcessSamples(64);
  EXPECT_EQ(twin->value, 2.0f);
  // A name or the host flag changes nothing the twin holds.
  p->m_name.SetValue("Gain of G");
  p->m_hiddenFromHost.SetValue(true);
  app.GetMaster()->ProcessSamples(64);
  EXPECT_EQ(twin->value, 2.0f);
  EXPECT_TRUE(p->IsHiddenFromHost());
}

TEST_F(GraphBuildTest, TheGraphMatchesTheSameGraphBuiltInCode) {
  CUG* a = Add(top, "Gain", "A");
  CUG* b = Add(top, "Gain", "B");
  CUG* c = Add(top, "Gain", "C");
  Wire(top, a, b);
  Wire(top, b, c);
  Wire(top, a, c);
  ASSERT_TRUE(Start());

  // The same patch in code: three modules with the type's plugs, the
  // folded sub-container as a module of its own, the same connections.
  tw::test::RecordingApp codeApp;
  TwAudioMaster master(&codeApp);
  ug_container codeTop;
  codeTop.SetAudioMaster(&master);
  Module_Info* gain = ModuleRegistry::Instance().GetModuleInfo("Gain");
  auto make = [&] {
    auto* m = new ug_base;
    m->SetAudioMaster(&master);
    for (int i = 0; i < gain->GetPlugCount(); ++i) m->AddPlug(new UPlug(m, *gain->GetPlug(i)));
    return m;
  };
  auto* sub = new ug_container;
  sub->SetAudioMaster(&master);
  sub->CreatePlugsFromDescriptions();
  codeTop.AddModule(sub);
  ug_base* ca = make();
  ug_base* cb = make();
  ug_base* cc = make();
  for (ug_base* m : {cc, cb, ca}) {  // the document lists its children newest first
    codeTop.AddModule(m);
    m->AllocateAudioBuffers();
  }
  ug_base::ConnectPlugs(ca->GetPlug(1), cb->GetPlug(0));
  ug_base::ConnectPlugs(ca->GetPlug(1), cc->GetPlug(0));
  ug_base::ConnectPlugs(cb->GetPlug(1), cc->GetPlug(0));
  ca->GetPlug(0)->SetDefaultText("1");  // the only input without a wire keeps its value
  codeTop.ResolveIoConnections();
  codeTop.SortModules();
  codeTop.CreateVoices();

  EXPECT_EQ(Dsp(a)->m_sort_order, ca->m_sort_order);
  EXPECT_EQ(Dsp(b)->m_sort_order, cb->m_sort_order);
  EXPECT_EQ(Dsp(c)->m_sort_order, cc->m_sort_order);
  EXPECT_GT(Dsp(a)->m_sort_order, Dsp(c)->m_sort_order);
  for (int i : {0, 1}) {
    EXPECT_EQ(Dsp(a)->GetPlug(i)->connections.size(), ca->GetPlug(i)->connections.size());
    EXPECT_EQ(Dsp(c)->GetPlug(i)->connections.size(), cc->GetPlug(i)->connections.size());
  }
  EXPECT_EQ(static_cast<ug_container*>(Dsp(root))->VoiceCount(), codeTop.VoiceCount());
}

TEST_F(GraphBuildTest, CopyingAPatchNamesTheCopiesFromTheCurrentName) {
  root->Attach(nullptr);
  root->Init(true);
  CPatchManager* pm = root->GetOwnPatchManager();
  pm->SetPatchName("Lead", 4);
  pm->SetCurrentPatch(4);
  root->CopyPatch(3, 5);
  EXPECT_EQ(pm->GetPatchName(3), "(Copy 1) Lead");
  EXPECT_EQ(pm->GetPatchName(4), "(Copy 2) Lead");
  EXPECT_EQ(pm->GetPatchName(5), "(Copy 3) (Copy 2) Lead");
  root->CopyPatch(126, 400);  // only what the memory holds
  EXPECT_EQ(pm->GetPatchName(126), "(Copy 1) (Copy 2) Lead");
  EXPECT_EQ(pm->GetPatchName(127), "(Copy 2) (Copy 2) Lead");
}

TEST_F(GraphBuildTest, TheRecursiveWalkSkipsContainersThatIgnoreProgramChanges) {
  CUG* a = Add(top, "Gain", "A");
  CContainer* kept = NewContainer("Kept");
  top->InsertChild(kept);
  Add(kept, "Gain", "K");
  CContainer* own = NewContainer("Own");
  top->InsertChild(own);
  own->SetIgnoreProgramChange(true);
  Add(own, "Gain", "Hidden");
  (void)a;
  std::vector<std::string> seen;
  it_imbedded_doc_ob_recursive it(root);
  for (it.First(); !it.IsDone(); it.Next()) seen.push_back(it.CurrentItem()->GetTitle().str());
  // Every container made from its type holds an IO module of its own.
  EXPECT_EQ(seen, (std::vector<std::string>{"Synth", "Own", "Kept", "K", "IO Mod", "A", "IO Mod", "IO Mod"}));
}

TEST_F(GraphBuildTest, ChangingIgnoreProgramChangeRebuildsOnlyARunningEngine) {
  struct Services : tw::IDocumentServices {
    bool running = false;
    int restarts = 0;
    bool IsEngineRunning() override { return running; }
    void RestartEngine() override { ++restarts; }
  } services;
  root->SetDocumentServices(&services);
  top->SetIgnoreProgramChange(true);
  EXPECT_EQ(services.restarts, 0);
  services.running = true;
  top->SetIgnoreProgramChange(false);
  EXPECT_EQ(services.restarts, 1);
  feature_info info;
  ASSERT_TRUE(top->GetFeatureInfo(2, info));
  EXPECT_EQ(info.name, "Ignore Program Change");
  EXPECT_FALSE(top->GetFeatureInfo(3, info));
  root->SetDocumentServices(nullptr);
}

TEST_F(GraphBuildTest, AContainerMadeFromItsTypeHoldsOneIoModule) {
  CContainer* c = NewContainer("Fresh");
  ASSERT_EQ(c->GetChildren().size(), 1u);
  CUG* io = c->AddIoModule();
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io, c->GetChildren()[0]);
  EXPECT_EQ(io->GetModuleType()->GetId(), "IO Mod");
  EXPECT_EQ(io->GetRect(tw::VK_STRUCTURE), (tw::Rect{20, 20, 40, 40}));
  EXPECT_EQ(c->AddIoModule(), io);
  delete c;
}

// --- MIDI automation links -----------------------------------------------------------------------

namespace {

// The control's pins lead its own plug list.
const ModulePinRecord kControlPins[] = {
    {"Channel", 0, 3, "-1", nullptr, 0},
    {"MIDI In", 0, 2, nullptr, nullptr, 0},
    {"MIDI Out", 1, 2, nullptr, nullptr, 0},
};
const ModulePinRecord kMidiPins[] = {
    {"MIDI In", 0, 2, nullptr, nullptr, 0},
    {"MIDI Out", 1, 2, nullptr, nullptr, 0},
};
// A panel control's document that asks for the automation's MIDI.
class HiddenMidiModule : public CUG {
public:
  explicit HiddenMidiModule(Module_Info* t) : CUG(t) {}
  bool WantsHiddenMidi() override { return true; }
};

template <int Id>
class FixedIdControl : public ug_control {
public:
  ug_base* Create() override { return new FixedIdControl; }
  int16_t GetControllerId() override { return Id; }
};

// A module whose two MIDI plugs are named as its pin records name them.
template <const ModulePinRecord* Pins, uint32_t Flags = 0>
class PinModule : public ug_base {
public:
  PinModule() { m_flags |= Flags; }
  ug_base* Create() override { return new PinModule; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    for (int i = 0; i < 2; ++i) l.push_back(InterfaceObject::Var(nullptr, Pins[i].direction, DT_MIDI, Pins[i].name));
  }
  static ug_base* Make() { return new PinModule; }
};

class MidiAutomationLinkTest : public GraphBuildTest {
protected:
  void SetUp() override {
    GraphBuildTest::SetUp();
    tw::RegisterModules();
    auto hidden = [](Module_Info* t) -> CDocOb* { return new HiddenMidiModule(t); };
    Register("Control CC7", kControlPins, 3, hidden, [] { return static_cast<ug_base*>(new FixedIdControl<7>); });
    Register("Control No CC", kControlPins, 3, hidden, [] { return static_cast<ug_base*>(new FixedIdControl<-1>); });
    Register("Plain Control", kControlPins, 3, nullptr, [] { return static_cast<ug_base*>(new FixedIdControl<7>); });
    Register("Setter", kMidiPins, 2, nullptr, &PinModule<kMidiPins, UGF_PATCH_PARAM_SETTER>::Make);
    Register("Watcher", kMidiPins, 2, nullptr, &PinModule<kMidiPins, UGF_PATCH_PARAM_WATCHER>::Make);
    root->SetDocumentServices(&services);
  }
  static void Register(const char* id, const ModulePinRecord* pins, int pinCount, ModuleDocFactory doc,
                       ModuleDspFactory dsp) {
    ModuleDescriptor d;
    d.id = id;
    d.flags = 0x100;
    d.pins = pins;
    d.pinCount = pinCount;
    d.docFactory = doc;
    d.dspFactory = dsp;
    ModuleRegistry::Instance().RegisterDescriptor(d);
  }
  // Starts the engine with a "MIDI Automator" in the root, which owns the
  // patch memory (withAutomator false: none).
  void Build(bool withAutomator = true) {
    if (withAutomator) automator = dynamic_cast<CMidiAutomator*>(Add(root, "MIDI Automator", "Automator"));
    ASSERT_TRUE(Start()) << (app.shown.empty() ? "" : app.shown[0]);
    if (withAutomator) {
      ASSERT_NE(automator, nullptr);
      ASSERT_NE(HiddenOutput(), nullptr);
      ASSERT_NE(HiddenInput(), nullptr);
    }
  }
  UPlug* HiddenOutput() { return Dsp(automator)->GetPlugByName("Hidden Output"); }
  UPlug* HiddenInput() { return automator->GetAutomatorOutput()->GetPlugByName("Hidden Input"); }
  static std::vector<UPlug*> Destinations(UPlug* p) {
    std::vector<UPlug*> out;
    for (connector* c : p->connections) out.push_back(c->destination);
    return out;
  }
  static UPlug* Plug(CUG* m, const char* name) { return m->GetDspObject()->GetPlugByName(name); }

  struct : tw::IDocumentServices {
    void ShowMessage(const CString& text) override { messages.push_back(text.str()); }
    std::vector<std::string> messages;
  } services;
  CMidiAutomator* automator = nullptr;
};

}  // namespace

TEST_F(MidiAutomationLinkTest, ControlsThatAskAndFlaggedModulesLinkInVoiceOrder) {
  // Modules go to the front of the child list: voice order is C7b, S,
  // Plain, None, C7, W.
  CUG* watcher = Add(top, "Watcher", "W");
  CUG* cc7 = Add(top, "Control CC7", "C7");
  CUG* noCc = Add(top, "Control No CC", "None");
  CUG* plain = Add(top, "Plain Control", "Plain");
  CUG* setter = Add(top, "Setter", "S");
  CUG* cc7b = Add(top, "Control CC7", "C7b");
  ASSERT_NO_FATAL_FAILURE(Build());

  // A control with no controller yet is linked too, once the graph's
  // connections are resolved: given one while the engine runs, it already
  // sorts below the automator.
  EXPECT_EQ(Destinations(HiddenOutput()), (std::vector<UPlug*>{Plug(cc7b, "MIDI In"), Plug(setter, "MIDI In"),
                                                               Plug(cc7, "MIDI In"), Plug(noCc, "MIDI In")}));
  // Several MIDI sources into "Hidden Input" meet in a merger in front of
  // it: each sender reaches it directly or through that one module.
  auto reachesHiddenInput = [&](UPlug* out) {
    if (out->connections.size() != 1) return false;
    UPlug* to = out->connections[0]->destination;
    if (to == HiddenInput()) return true;
    for (UPlug* p : to->UG->plugs)
      for (connector* c : p->connections)
        if (c->source == p && c->destination == HiddenInput()) return true;
    return false;
  };
  for (CUG* m : {cc7b, cc7, noCc, watcher}) EXPECT_TRUE(reachesHiddenInput(Plug(m, "MIDI Out"))) << m->GetTitle().str();
  EXPECT_LT(Dsp(noCc)->m_sort_order, Dsp(automator)->m_sort_order);
  // A document that does not ask: no links; a setter only receives, a
  // watcher only sends.
  for (const char* name : {"MIDI In", "MIDI Out"}) EXPECT_TRUE(Plug(plain, name)->connections.empty()) << name;
  EXPECT_TRUE(Plug(setter, "MIDI Out")->connections.empty());
  EXPECT_TRUE(Plug(watcher, "MIDI In")->connections.empty());
}

// A control with no controller whose own MIDI feeds the automator stays
// unlinked: linked, it would close a feedback path and the project would
// not build.
TEST_F(MidiAutomationLinkTest, AControlWithoutAControllerThatFeedsTheAutomatorStaysUnlinked) {
  CUG* noCc = Add(root, "Control No CC", "None");
  automator = dynamic_cast<CMidiAutomator*>(Add(root, "MIDI Automator", "Automator"));
  ASSERT_NE(automator, nullptr);
  root->InsertChild(new CLine2(Pin(*noCc, 2), Pin(*automator, 1)));  // MIDI Out -> MIDI In
  ASSERT_TRUE(Start()) << (app.shown.empty() ? "" : app.shown[0]);
  EXPECT_TRUE(Plug(noCc, "MIDI In")->connections.empty());
  EXPECT_TRUE(HiddenOutput()->connections.empty());
  EXPECT_GT(Dsp(noCc)->m_sort_order, Dsp(automator)->m_sort_order);
}

TEST_F(MidiAutomationLinkTest, WithoutARegisteredAutomationNothingIsLinked) {
  CUG* cc7 = Add(top, "Control CC7", "C7");
  CUG* setter = Add(top, "Setter", "S");
  ASSERT_NO_FATAL_FAILURE(Build(false));
  EXPECT_TRUE(Plug(cc7, "MIDI In")->connections.empty());
  EXPECT_TRUE(Plug(cc7, "MIDI Out")->connections.empty());
  EXPECT_TRUE(Plug(setter, "MIDI In")->connections.empty());
}

TEST_F(MidiAutomationLinkTest, AnAutomatorWhereItCannotServePatchMemoryWarnsAndStaysOut) {
  // The automator drives voices, so "Synth" keeps its own DSP container,
  // while the patch memory it would serve is the root's.
  CUG* a = Add(top, "MIDI Automator", "Automator");
  ASSERT_TRUE(Start());
  EXPECT_EQ(Dsp(a), nullptr);
  auto* synth = dynamic_cast<ug_container*>(Dsp(top));
  ASSERT_NE(synth, nullptr);
  EXPECT_NE(synth, Dsp(root));
  EXPECT_EQ(synth->GetMidiAutomator(), nullptr);
  EXPECT_EQ(synth->GetAutomatorOutput(), nullptr);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0], CMidiAutomator::WarningText().str());
  EXPECT_FALSE(services.messages[0].empty());

  // Once per build; a disabled automator says nothing.
  app.DestroyEngine();
  ASSERT_TRUE(Start());
  EXPECT_EQ(services.messages.size(), 2u);
  app.DestroyEngine();
  a->SetDisabledFlag(true);
  ASSERT_TRUE(Start());
  EXPECT_EQ(services.messages.size(), 2u);

  // A container that ignores program changes owns the memory below it:
  // the automator works there, registered as the container's pair.
  app.DestroyEngine();
  a->SetDisabledFlag(false);
  top->SetIgnoreProgramChange(true);
  ASSERT_TRUE(Start());
  EXPECT_EQ(services.messages.size(), 2u);
  ASSERT_NE(Dsp(a), nullptr);
  synth = dynamic_cast<ug_container*>(Dsp(top));
  EXPECT_EQ(synth->GetMidiAutomator(), Dsp(a));
  ug_base* output = static_cast<CMidiAutomator*>(a)->GetAutomatorOutput();
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(synth->GetMidiAutomatorOutput(), output);
  EXPECT_EQ(output->GetParentContainer(), synth);
  EXPECT_EQ(output->patch_control_container, synth);
  EXPECT_EQ(dynamic_cast<tw::IAutomatorOutput*>(output), synth->GetAutomatorOutput());
  // Wires from the automator's "MIDI Out" start at the output module.
  EXPECT_EQ(Dsp(a)->GetPlugByName("MIDI Out")->EndOfProxyChain(), output->GetPlugByName("MIDI Out"));
}

namespace {
const ModulePinRecord kAudioPins[] = {
    {"In", 0, 5, "0", nullptr, 0},
    {"Out", 1, 5, nullptr, nullptr, 0},
};
}  // namespace

TEST_F(GraphBuildTest, AFeedbackDelayClosesALoopWithTwoHalves) {
  tw::test::RegisterPlainType("Audio Gain", 0x100, kAudioPins);
  CUG* a = Add(top, "Audio Gain", "A");
  auto* fd = dynamic_cast<CFeedbackDelay*>(Add(top, "Feedback Delay", "FD"));
  ASSERT_NE(fd, nullptr);
  Wire(top, a, fd);  // A.Out -> "Audio In"
  Wire(top, fd, a);  // "Audio Out" -> A.In: a loop only the delay may close
  ASSERT_TRUE(Start()) << (app.shown.empty() ? "" : app.shown[0]);
  ug_feedback_delay_out* half = fd->GetOutputHalf();
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(static_cast<ug_feedback_delay*>(Dsp(fd))->m_partner, half);
  EXPECT_EQ(half->m_partner, Dsp(fd));
  EXPECT_EQ(half->GetParentContainer(), Dsp(fd)->GetParentContainer());
  EXPECT_EQ(half->patch_control_container, Dsp(fd)->patch_control_container);
  ASSERT_EQ(Dsp(a)->GetPlug(0)->connections.size(), 1u);
  EXPECT_EQ(Dsp(a)->GetPlug(0)->connections[0]->source, half->GetPlugByName("Audio Out"));
  EXPECT_GT(Dsp(a)->m_sort_order, Dsp(fd)->m_sort_order) << "the input half runs late";
  EXPECT_GT(half->m_sort_order, Dsp(a)->m_sort_order) << "the output half runs early";

  app.DestroyEngine();
  EXPECT_EQ(fd->GetOutputHalf(), nullptr) << "the half went with its engine";
  fd->SetDisabledFlag(true);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Dsp(fd), nullptr);
  EXPECT_EQ(fd->GetOutputHalf(), nullptr);
  auto* c = static_cast<ug_container*>(Dsp(a)->GetParentContainer());
  for (ug_base* m : c->VoiceAt(0)->m_modules) {
    EXPECT_EQ(dynamic_cast<ug_feedback_delay*>(m), nullptr);
    EXPECT_EQ(dynamic_cast<ug_feedback_delay_out*>(m), nullptr);
  }
}

TEST_F(GraphBuildTest, PinValuesReachTheDspPlugOnlyWhereNothingLiveDrivesThem) {
  CUG* m = Add(top, "Gain", "M");
  CUG* off = Add(top, "Gain", "Off");
  off->SetDisabledFlag(true);
  Wire(top, off, m);  // a wire from a disabled module is not live
  ASSERT_TRUE(Start());
  UPlug* in = Dsp(m)->GetPlug(0);
  ASSERT_EQ(in->connections.size(), 1u) << "the value's hidden setter";
  Pin(*m, 0)->SetValueText("3");
  EXPECT_FLOAT_EQ(in->connections[0]->source->FloatValue(), 3.0f);

  // A live wire drives the input: its value stays on the document side.
  CUG* src = Add(top, "Gain", "Src");
  app.DestroyEngine();
  Wire(top, src, m);
  off->SetDisabledFlag(false);
  ASSERT_TRUE(Start());
  const std::vector<connector*> before = Dsp(m)->GetPlug(0)->connections;
  Pin(*m, 0)->SetValueText("4");
  EXPECT_EQ(Dsp(m)->GetPlug(0)->connections, before);
  for (connector* c : before) EXPECT_NE(c->source->FloatValue(), 4.0f);
}

TEST_F(GraphBuildTest, DebugCaptionsShowSortOrderVoiceAndPolyphonyMarks) {
  struct Case {
    int32_t order, voice;
    uint32_t flags;
    const char* caption;
  };
  const Case cases[] = {
      {-1, -1, 0, "?Osc"},
      {-2, 2, 0, "?v2 Osc"},
      {0, -1, 0, "0Osc"},
      {12, 3, UGF_POLYPHONIC, "+12v3 Osc"},
      {12, 3, UGF_POLYPHONIC | UGF_STAR_MARK, "*12v3 Osc"},
      {5, 0, UGF_STAR_MARK, "5v0 Osc"},
  };
  CUG* osc = Add(top, "Gain", "Osc");
  EXPECT_EQ(tw::DebugCaptionOf(osc), "") << "no twin, no caption";
  // The caption text lives only during the notification.
  struct : Notifiable {
    void OnNotify(Notifier*, int32_t code, intptr_t data) override {
      if (code == NC_TITLE) titles.emplace_back(reinterpret_cast<const char*>(data));
    }
    std::vector<std::string> titles;
  } heard;
  osc->AddListener(&heard);
  for (const Case& c : cases) {
    ug_base dsp;
    dsp.m_sort_order = c.order;
    dsp.m_voice_number = c.voice;
    dsp.m_flags |= c.flags;
    osc->SetDspObject(&dsp);
    EXPECT_EQ(tw::DebugCaptionOf(osc), c.caption);
    osc->UpdateDebugCaption();
    ASSERT_FALSE(heard.titles.empty());
    EXPECT_EQ(heard.titles.back(), c.caption);
    EXPECT_EQ(osc->GetTitle(), "Osc") << "the title itself stays";
    osc->SetDspObject(nullptr);
  }
  osc->RemoveListener(&heard);
}

// A sub-container that brought patch memory of its own but serves the
// patch memory above it (no "Patch Select" left, programs not ignored)
// adds its parameters to the patch container's DSP patch memory instead
// of replacing it: both twins live and take host values.
TEST_F(GraphBuildTest, ASubContainersOwnPatchMemoryJoinsThePatchContainers) {
  ModuleRegistry::Instance().BindFactories(
      "Patch Select", [](Module_Info* t) -> CDocOb* { return new CUG(t); }, [] { return new ug_base; });
  CUG* outer = Add(top, "Patch Gain", "Outer");
  CContainer* sub = NewContainer("Sub");
  top->InsertChild(sub);
  CUG* inner = Add(sub, "Patch Gain", "Inner");
  CUG* select = Add(sub, "Patch Select", "PS");
  root->Attach(nullptr);
  root->Init(true);
  ASSERT_NE(sub->GetOwnPatchManager(), nullptr);
  sub->RemoveChild(select);
  delete select;
  ASSERT_FALSE(sub->HasPatchSelect());

  auto* pOuter = dynamic_cast<PatchParameter<float>*>(root->GetOwnPatchManager()->FindParameterForPlug(Pin(*outer, 0)));
  auto* pInner = dynamic_cast<PatchParameter<float>*>(sub->GetOwnPatchManager()->FindParameterForPlug(Pin(*inner, 0)));
  ASSERT_NE(pOuter, nullptr);
  ASSERT_NE(pInner, nullptr);
  app.SetUiMessageDelivery(tw::DeliverUiMessage);
  engineRoot = std::make_unique<tw::ContainerEngineRoot>(root);
  ASSERT_TRUE(app.StartEngine(engineRoot.get()));
  app.GetMaster()->ProcessSamples(64);

  auto* dspPm = dynamic_cast<dsp_patch_manager*>(static_cast<ug_container*>(Dsp(root))->GetOwnPatchManager());
  ASSERT_NE(dspPm, nullptr);
  ASSERT_EQ(dspPm->GetParameters().size(), 2u);
  for (CUG* m : {outer, inner}) {
    PatchParameter_base* p = m == outer ? static_cast<PatchParameter_base*>(pOuter) : pInner;
    auto* twin = dynamic_cast<dsp_patch_parameter<float>*>(app.GetMaster()->FindMessageTarget(p->GetMessageHandle()));
    ASSERT_NE(twin, nullptr) << m->GetTitle().str();
    EXPECT_EQ(twin->GetBoundPlug(), Dsp(m)->GetParameterPlug(0));
    twin->SetValueFromHost(0.25f, 0, 0);
  }
  app.OnIdle();
}

TEST_F(GraphBuildTest, AContainersPolyphonyReachesItsTwinWhenItHasNoIoPins) {
  // Without IO pins the container's unused "Spare" has no DSP plug, so its
  // "Polyphony" is the first DSP plug but still the second description.
  CPlug2* poly = top->FindPlugByName("Polyphony");
  ASSERT_NE(poly, nullptr);
  poly->SetValueText("3");
  ASSERT_TRUE(Start());
  auto* dsp = dynamic_cast<ug_container*>(Dsp(top));
  ASSERT_NE(dsp, nullptr);
  EXPECT_EQ(dsp->m_polyphony, 3);
  // The root never takes its pin's value: it keeps the polyphony it starts with.
  EXPECT_EQ(dynamic_cast<ug_container*>(Dsp(root))->m_polyphony, 8);
}

// --- the feedback guard -------------------------------------------------------------------------

namespace {

// A module with the MIDI plugs of the automation links, four audio inputs
// and an audio output.
class GuardNode : public ug_base {
public:
  ug_base* Create() override { return new GuardNode; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    for (const char* name : {"Hidden Output", "MIDI Out"})
      l.push_back(InterfaceObject::Var(nullptr, DR_OUT, DT_MIDI, name));
    for (const char* name : {"Hidden Input", "MIDI In"})
      l.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_MIDI, name));
    for (int i = 0; i < 4; ++i) l.push_back(InterfaceObject::Audio(&in[i], DR_IN, kInputs[i], "0"));
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Output", "0"));
  }
  static constexpr const char* kInputs[4] = {"In0", "In1", "In2", "In3"};
  float* in[4] = {};
  float* out = nullptr;
};

bool Reaches(ug_base* from, ug_base* to) {
  std::vector<ug_base*> stack{from};
  std::set<ug_base*> seen{from};
  while (!stack.empty()) {
    ug_base* m = stack.back();
    stack.pop_back();
    if (m == to) return true;
    for (UPlug* p : m->plugs)
      if (p->Direction == DR_OUT)
        for (connector* c : p->connections)
          if (seen.insert(c->destination->UG).second) stack.push_back(c->destination->UG);
  }
  return false;
}

// A random acyclic graph of GuardNodes (seeded), two automation pairs
// among them and the controls that ask to join them, first pair first.
struct GuardGraph {
  explicit GuardGraph(uint32_t seed) {
    std::mt19937 rng(seed);
    constexpr int kNodes = 24;
    for (int i = 0; i < kNodes; ++i) nodes.push_back(g.Add<GuardNode>());
    std::vector<int> used(kNodes, 0);
    for (int i = 0; i < kNodes; ++i)
      for (int j = i + 1; j < kNodes; ++j)
        if (used[size_t(j)] < 4 && rng() % 6 == 0)
          ug_base::ConnectPlugs(nodes[size_t(i)]->GetPlugByName("Output"),
                                nodes[size_t(j)]->GetPlugByName(GuardNode::kInputs[used[size_t(j)]++]));
    std::vector<size_t> order(kNodes);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    ug_base* pairs[2][2] = {{nodes[order[0]], nodes[order[1]]}, {nodes[order[2]], nodes[order[3]]}};
    for (size_t k = 4; k < order.size(); ++k)
      if (rng() % 3 != 0) links.push_back({pairs[k % 2][0], pairs[k % 2][1], nodes[order[k]]});
    std::stable_partition(links.begin(), links.end(), [&](const auto& l) { return l.automator == pairs[0][0]; });
  }
  // Which controls of the list have been linked.
  std::vector<bool> Linked() const {
    std::vector<bool> linked;
    for (const auto& l : links) linked.push_back(!l.control->GetPlugByName("MIDI In")->connections.empty());
    return linked;
  }
  tw::test::BasicGraph<tw::test::NullApp> g;
  std::vector<ug_base*> nodes;
  std::vector<tw::ContainerEngineRoot::LaterLink> links;
};

}  // namespace

// The guard links the same controls as asking, for each control in turn,
// whether its links would close a feedback path in the graph as the links
// before it left it (the second pair's walks may pass through the first
// pair's links).
TEST(FeedbackGuard, LinksWhatAskingEachControlInTurnLinks) {
  int linkedSome = 0, leftSome = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    GuardGraph guarded(seed), asked(seed);
    tw::ContainerEngineRoot::LinkUnlessFeedback(guarded.links);
    for (const auto& l : asked.links)
      if (!Reaches(l.control, l.automator) && !Reaches(l.output, l.control) && !Reaches(l.output, l.automator)) {
        ug_base::ConnectPlugs(l.automator->GetPlugByName("Hidden Output"), l.control->GetPlugByName("MIDI In"));
        ug_base::ConnectPlugs(l.control->GetPlugByName("MIDI Out"), l.output->GetPlugByName("Hidden Input"));
      }
    const std::vector<bool> linked = asked.Linked();
    EXPECT_EQ(guarded.Linked(), linked) << "seed " << seed;
    linkedSome += std::count(linked.begin(), linked.end(), true) > 0;
    leftSome += std::count(linked.begin(), linked.end(), false) > 0;
  }
  EXPECT_GT(linkedSome, 10);
  EXPECT_GT(leftSome, 10);
}
