// A module's link to its DSP twin: which pins have DSP plugs, when a twin
// is made, notifications to the twin and its voice clones, and the
// commands every module answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/master/TwAudioMaster.h"
#include "project/CPlugFeature.h"
#include "project/CUG.h"
#include "project/variable.h"
#include "engine/master/EngineApp.h"
#include "engine/graph/ug_base.h"
#include "tests/project/ProjectFixture.h"

namespace {

const ModulePinRecord kLinkPins[] = {
    {"A", 0, 6, "0", nullptr, 0},
    {"Spare1", 0, 5, nullptr, nullptr, 0xC},
    {"Spare2", 0, 5, nullptr, nullptr, 0xC},
    {"Gui", 0, 6, nullptr, nullptr, 0x400},
    {"GuiPatch", 0, 6, nullptr, nullptr, 0x8400},
    {"B", 1, 6, nullptr, nullptr, 0},
    {"Program", 0, 1, "5", nullptr, 0},
};

struct NoApp : tw::IEngineApp {
  tw::LookupTable* GetLookupTable(const std::string&, int32_t, tw::LookupKind) override { return nullptr; }
  void PostMessageBox(const char*) override {}
};

class NotificationLog : public ug_base {
public:
  ug_base* Create() override { return new NotificationLog; }
  void HandleNotification(int code, int value) override { heard.push_back({code, value}); }
  std::vector<std::pair<int, int>> heard;
};

struct Services : tw::IDocumentServices {
  void ShowHelp(const CString& page, int32_t) override { help.push_back(page.str()); }
  void OpenView(CDocOb* object, int32_t kind, const CString& caption, int32_t value) override {
    views.push_back({object, kind, caption.str(), value});
  }
  struct View {
    CDocOb* object;
    int32_t kind;
    std::string caption;
    int32_t value;
  };
  std::vector<std::string> help;
  std::vector<View> views;
};

class ModuleDspLinkTest : public tw::test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    ModuleDescriptor d;
    d.id = "Linked";
    d.flags = 0x100;
    d.pins = kLinkPins;
    d.pinCount = static_cast<int32_t>(std::size(kLinkPins));
    d.dspFactory = [] { return static_cast<ug_base*>(new NotificationLog); };
    ModuleRegistry::Instance().RegisterDescriptor(d);
    module.reset(static_cast<CUG*>(ModuleRegistry::Instance().CreateModule("Linked")));
    module->SetTitle("Mod");
    module->SetDocumentServices(&services);
  }
  void TearDown() override {
    if (module) module->ReleaseDspObject();
    module.reset();
    ProjectTest::TearDown();
  }
  CPlug2* Named(const char* name) { return module->FindPlugByName(name); }

  Services services;
  std::unique_ptr<CUG> module;
};

}  // namespace

TEST_F(ModuleDspLinkTest, DspPlugIndexesSkipUnusedSparesAndGuiOnlyPins) {
  const std::pair<const char*, int> expected[] = {
      {"A", 0}, {"Spare1", 1}, {"Spare2", 1}, {"Gui", 1}, {"GuiPatch", 1}, {"B", 2}, {"Program", 3},
  };
  for (auto [name, index] : expected) EXPECT_EQ(module->GetDspPlugIndex(Named(name)), index) << name;
  CPlug2 stranger;
  EXPECT_EQ(module->GetDspPlugIndex(&stranger), -1);

  // The twin has plugs for exactly the pins that count.
  ug_base* dsp = module->CreateDspObject();
  ASSERT_NE(dsp, nullptr);
  ASSERT_EQ(dsp->GetPlugCount(), 4);
  EXPECT_EQ(module->GetDspPlug(Named("B")), dsp->GetPlug(2));
  EXPECT_EQ(module->GetDspPlug(Named("GuiPatch")), dsp->GetPlug(1));
  EXPECT_EQ(module->GetDspPlug(Named("Spare1")), nullptr) << "an index, but no plug of its own";
  EXPECT_EQ(module->GetDspPlug(Named("Gui")), nullptr);
  EXPECT_EQ(dsp->GetDocument()->GetTitle(), "Mod");
  module->ReleaseDspObject();
  EXPECT_EQ(module->GetDspObject(), nullptr);
  EXPECT_EQ(module->GetDspPlug(Named("B")), nullptr);
  delete dsp;
}

TEST_F(ModuleDspLinkTest, DisabledModulesAndModulesInDisabledContainersMakeNoTwin) {
  NotificationLog earlier;
  module->SetDspObject(&earlier);
  module->SetDisabledFlag(true);
  module->m_refresh_queued.store(true);
  EXPECT_EQ(module->CreateDspObject(), nullptr);
  EXPECT_FALSE(module->m_refresh_queued.load());
  EXPECT_EQ(module->GetDspObject(), &earlier) << "the stored twin is left as it was";
  module->ReleaseDspObject();

  module->SetDisabledFlag(false);
  CUG parent(ModuleRegistry::Instance().GetModuleInfo("Linked"));
  parent.SetDisabledFlag(true);
  module->SetContainer(&parent);
  EXPECT_EQ(module->CreateDspObject(), nullptr);
  module->SetContainer(nullptr);
}

// What a module keeps from MIDI through a rebuilt engine
// (ug_base::KeptFromMidi): the document's block comes with every byte zero,
// the first engine's copy starts as the module's own initial state and
// the next engine takes it up as the last one left it. The two types are
// shaped like the "VST Plugin" module's selected numbers and the
// "Controllers" state, whose blocks once read their "made" mark from bytes
// never written.
struct SelectedNumbers {
  int32_t rpn = -1;
  int32_t nrpn = -1;
  bool operator==(const SelectedNumbers&) const = default;
};
struct ControllerOutputs {
  int32_t values[4] = {1, 2, 3, 4};
  float outputs[6] = {0.5f, 0, 0, 0, 0, -1};
  bool operator==(const ControllerOutputs&) const = default;
};

template <class T>
void KeptStateLivesFromEngineToEngine(CUG& module, TwAudioMaster& master, T changed) {
  T own{};
  // Each engine has its own link to the document, as a build makes it.
  auto keptOfNewEngine = [&] {
    std::unique_ptr<tw::IDspDocument> link = module.MakeDspLink(&master);
    NotificationLog engine;
    engine.SetDocument(link.get());
    return engine.KeptFromMidi(own);
  };
  T* first = keptOfNewEngine();
  ASSERT_NE(first, &own);
  EXPECT_EQ(*first, own) << "the first engine starts from the module's own state";
  *first = changed;
  EXPECT_EQ(*keptOfNewEngine(), changed) << "the next engine goes on from there";
}

TEST_F(ModuleDspLinkTest, KeptStateStartsAsTheModulesOwnAndOutlivesItsEngine) {
  for (size_t bytes : {1u, 12u, 44u, 100u}) {
    CUG fresh(ModuleRegistry::Instance().GetModuleInfo("Linked"));
    const auto* block = static_cast<const unsigned char*>(fresh.KeptDspState(bytes));
    ASSERT_NE(block, nullptr);
    for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], 0) << "byte " << i << " of " << bytes;
  }
  NoApp app;
  TwAudioMaster master(&app);
  KeptStateLivesFromEngineToEngine(*module, master, SelectedNumbers{5, -1});
  // A kept type of another size makes the block anew, from its own state.
  KeptStateLivesFromEngineToEngine(*module, master, ControllerOutputs{{9, 9, 9, 9}, {1, 2, 3, 4, 5, 6}});
}

TEST_F(ModuleDspLinkTest, NotificationsReachTheTwinAndEveryVoiceClone) {
  NoApp app;
  TwAudioMaster master(&app);
  NotificationLog voices[3];
  for (NotificationLog& v : voices) v.SetAudioMaster(&master);
  voices[0].m_next_clone = &voices[1];
  voices[1].m_next_clone = &voices[2];
  module->SetDspObject(&voices[0]);
  module->NotifyDspObjects(7, 3);
  for (NotificationLog& v : voices) EXPECT_EQ(v.heard, (std::vector<std::pair<int, int>>{{7, 3}}));

  // Command 34920 notifies the twin alone.
  module->OnCommand(34920);
  EXPECT_EQ(voices[0].heard.back(), std::make_pair(0, 0));
  EXPECT_EQ(voices[1].heard.size(), 1u);
  module->SetDspObject(nullptr);
  module->NotifyDspObjects(1, 0);  // no twin: nothing
  EXPECT_EQ(voices[0].heard.size(), 2u);
}

TEST_F(ModuleDspLinkTest, CommandsSetTheProgramOpenViewsAndFallBackToTheDocumentObject) {
  struct Case {
    int32_t id;
    const char* program;  // the "Program" pin afterwards
  };
  const Case cases[] = {{34927, "0"}, {35126, "199"}, {35127, "199"}, {34913, "199"}, {34930, "3"}};
  for (const Case& c : cases) {
    module->OnCommand(c.id);
    EXPECT_EQ(Named("Program")->GetValueText(), c.program) << c.id;
  }
  EXPECT_TRUE(services.help.empty());
  EXPECT_TRUE(services.views.empty());

  module->OnCommand(34921);  // help, answered by the document object
  EXPECT_EQ(services.help.size(), 1u);
  module->OnCommand(34926);
  ASSERT_EQ(services.views.size(), 1u);
  EXPECT_EQ(services.views[0].object, module.get());
  EXPECT_EQ(services.views[0].kind, 2048);
  EXPECT_EQ(services.views[0].caption, "Mod");
  EXPECT_EQ(services.views[0].value, -1);

  module->OnCommand(34918);
  EXPECT_TRUE(module->GetDisabledFlag());
  module->OnCommand(34918);
  EXPECT_FALSE(module->GetDisabledFlag());
}

TEST_F(ModuleDspLinkTest, GuiInputsAskTheSourceModuleToBindAndReleaseItsControl) {
  CUG a(type), b(type);
  a.Init(false);
  b.Init(false);
  CPlug2* out = Pin(a, 11);  // GUI output with a control
  CPlug2* in = Pin(b, 10);   // GUI input with a value holder
  tw::test::FakeWire& w = Wire(out, in);
  generic_control* control = out->GetControl();
  generic_feature* holder = in->GetValueObject();
  ASSERT_NE(control, nullptr);
  ASSERT_NE(holder, nullptr);
  ASSERT_EQ(holder->CountControls(), 1) << "wiring the output bound it";
  control->Detach();
  ASSERT_EQ(holder->CountControls(), 0);
  EXPECT_FALSE(control->IsAttached()) << "a detached control keeps no reference to its holder";

  in->SyncGuiPlugValue();  // query 53 reaches a through the wire
  EXPECT_EQ(holder->CountControls(), 1);
  EXPECT_EQ(control->GetFeature(), holder);

  in->RemoveLine(&w);  // query 54: the control lets go
  EXPECT_EQ(holder->CountControls(), 0);
  EXPECT_FALSE(control->IsAttached());
  w.Cut();

  // Other pins and codes do nothing.
  EXPECT_EQ(a.RoutePlugQuery(Pin(a, 1), in, tw::PQ_BIND_GUI), 0);
  EXPECT_EQ(a.RoutePlugQuery(out, in, tw::PQ_AUTO_LIST), 0);
  EXPECT_EQ(holder->CountControls(), 0);
}
