// The DSP side of the patch memory: "init" creates and binds parameters,
// values become events on the module feeding the bound plug, MIDI
// controllers (and MIDI learn) drive them, changes go back as "ppc".
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/master/TwAudioMaster.h"
#include "engine/graph/ug_container.h"
#include "engine/patchmem/PatchMessages.h"
#include "engine/patchmem/PersistenceRegistry.h"
#include "engine/patchmem/dsp_patch_manager.h"
#include "tests/project/app/AppFixture.h"

using tw::test::RecordingApp;

namespace {

// Feeds the two patch-parameter inputs of Target (stands in for the
// container's hidden setter).
class Feeder : public ug_base {
public:
  ug_base* Create() override { return new Feeder; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    // Plug numbers follow the order of this list: 0 is the float output, 1 the list output. SetUp
    // connects by these numbers, so the order must match the one in Target.
    l.push_back(InterfaceObject::Var(&f, DR_OUT, DT_FLOAT, "F"));
    l.push_back(InterfaceObject::Var(&s, DR_OUT, DT_LIST, "S"));
  }
  float f = 0;
  int16_t s = 0;
};

// Receives what Feeder sends. An init message names one of these inputs by its index, 0 for the
// float and 1 for the list. The tests never read f or s here; they look at the events queued on
// the feeder instead.
class Target : public ug_base {
public:
  ug_base* Create() override { return new Target; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&f, DR_IN, DT_FLOAT, "F", "0", "", IO_PATCH_TO_DSP));
    l.push_back(InterfaceObject::Var(&s, DR_IN, DT_LIST, "S", "0", "", IO_PATCH_TO_DSP));
  }
  float f = 0;
  int16_t s = 0;
};

// The container's automator output as the patch parameters see it.
struct AutomatorOut : tw::IAutomatorOutput {
  void SendController(uint32_t, int, int, float) override {}
  // Keeps the calls in order, so a test can compare the whole history. The value arrives
  // normalised: 2.5 in a range of 0 to 10 is recorded as 0.25.
  void OnParameterChange(float value, int32_t controllerId, bool fromPatchChange) override {
    changes.push_back({value, controllerId, fromPatchChange});
  }
  struct Change {
    float value;
    int32_t id;
    bool fromPatchChange;
    // Lets EXPECT_EQ compare whole vectors. Floats are compared exactly, which holds for the
    // values used here (0.25, 0.5, 0.75) because binary floats represent them without rounding.
    bool operator==(const Change&) const = default;
  };
  std::vector<Change> changes;
};

struct Message {
  int32_t handle;
  int32_t id;
  int32_t flag;  // ppc only
  float value;   // ppc float, or the learnt id for lern
};

class DspPatchTest : public ::testing::Test {
protected:
  // Handles that messages are addressed by: init goes to kManager and names kModule as the module
  // whose plug is to be bound.
  static constexpr int32_t kManager = 5, kModule = 77;

  // The parameter classes are registered first because init creates parameters by id. The target
  // gets its handle and the manager is installed here too, so a test can send init straight away.
  void SetUp() override {
    tw::RegisterDspPatchParameters();
    TwAudioMaster::SetBlockSize(512);
    master = std::make_unique<TwAudioMaster>(&app);
    top = std::make_unique<ug_container>();
    top->SetAudioMaster(master.get());
    feeder = Add<Feeder>();
    target = Add<Target>();
    ug_base::ConnectPlugs(feeder->GetPlug(0), target->GetPlug(0));
    ug_base::ConnectPlugs(feeder->GetPlug(1), target->GetPlug(1));
    master->RegisterMessageTarget(target, kModule);
    auto pm = std::make_unique<dsp_patch_manager>(kManager, top.get(), master.get());
    // The raw pointer is taken before the move, since pm is empty afterwards; top owns the manager
    // from then on.
    manager = pm.get();
    top->SetPatchManager(std::move(pm));
    app.SetUiMessageDelivery([this](int32_t handle, int32_t id, my_input_stream& strm) {
      Message m{handle, id, 0, 0};
      if (id == tw::kMsgPatchValue) {
        uint8_t flag = 0;
        strm.Read(&flag, 1);
        m.flag = flag;
        // The flag byte comes before the value, so it must be read first. A value of fewer than
        // four bytes is not read and shows as 0.
        m.value = strm.Remaining() >= 4 ? strm.ReadFloat() : 0;
      } else if (id == tw::kMsgLearn) {
        m.value = static_cast<float>(strm.ReadInt32());
      }
      toUi.push_back(m);
    });
  }
  // Events still queued on the feeder are dropped while its pointer is still good. The container
  // and its modules were given the master's address, so they go before the master does.
  void TearDown() override {
    feeder->DeleteEvents();
    top.reset();
    master.reset();
  }
  template <class T>
  T* Add() {
    // The plugs must exist before SetUp or a test asks for them with GetPlug. The fixture keeps
    // only a plain pointer and never deletes the module itself.
    T* m = new T;
    m->SetAudioMaster(master.get());
    m->CreatePlugsFromDescriptions();
    top->AddModule(m);
    return m;
  }
  // "init" through the engine's queue (handled at once: not running).
  void InitFloat(int32_t handle, float value, int32_t controller = -1) {
    // Fields go out in a fixed order: parameter type, its own handle, module handle, plug index,
    // controller, value, then the two ends of the range. With the range 0 to 10, a value of 2.5
    // normalises to 0.25.
    my_msg_que_output_stream out(master->GetUiQueue(), kManager, tw::kMsgInit);
    out.WriteInt32(tw::kPersistDspFloat);
    out.WriteInt32(handle);
    out.WriteInt32(kModule);
    out.WriteInt32(0);  // plug index
    out.WriteInt32(controller);
    out.WriteFloat(value);
    out.WriteFloat(0.0f);
    out.WriteFloat(10.0f);
    out.Send();
  }
  void InitList(int32_t handle, int16_t value, const std::string& list) {
    my_msg_que_output_stream out(master->GetUiQueue(), kManager, tw::kMsgInit);
    out.WriteInt32(tw::kPersistDspList);
    out.WriteInt32(handle);
    out.WriteInt32(kModule);
    out.WriteInt32(1);
    out.WriteInt32(-1);
    // The value travels as two bytes, low byte first, so 5 is sent as 5, 0. The list text follows
    // where a float parameter has its range.
    const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    out.Write(b, 2);
    out.WriteString(list);
    out.Send();
  }
  void Controller(int32_t handle, int32_t id) {
    // Addressed to the parameter's own handle, not to the manager. The id is a controller to map,
    // or one of the special values for learn and none.
    my_msg_que_output_stream out(master->GetUiQueue(), handle, tw::kMsgController);
    out.WriteInt32(id);
    out.Send();
  }
  // Value events queued on the feeder for its plug n.
  std::vector<ug_event*> EventsFor(int n) {
    // A value event carries the address of its plug in parm2, which tells the two outputs apart.
    // The returned pointers still belong to the feeder's queue and dangle after DeleteEvents.
    std::vector<ug_event*> r;
    for (ug_event* e = feeder->FirstEvent(); e; e = e->next)
      if (e->eventType == UET_PARAM_VALUE && e->parm2 == reinterpret_cast<intptr_t>(feeder->GetPlug(n))) r.push_back(e);
    return r;
  }
  void Drain() {
    // Clearing first means toUi holds just what this one OnIdle delivers.
    toUi.clear();
    app.OnIdle();
  }

  RecordingApp app;
  std::unique_ptr<TwAudioMaster> master;
  std::unique_ptr<ug_container> top;
  Feeder* feeder = nullptr;
  Target* target = nullptr;
  dsp_patch_manager* manager = nullptr;
  std::vector<Message> toUi;
};

}  // namespace

TEST(PersistenceRegistry, CreatesByIdAndKeepsTheFirstFactory) {
  tw::RegisterDspPatchParameters();
  auto& r = tw::PersistanceRegistry::Instance();
  std::unique_ptr<tw::persistent_object> f(r.Create(tw::kPersistDspFloat));
  EXPECT_NE(dynamic_cast<dsp_patch_parameter<float>*>(f.get()), nullptr);
  EXPECT_EQ(r.Create(7), nullptr);
  // The float id is already taken, so adding the short class under it is refused, and the next
  // Create still makes a float parameter.
  EXPECT_FALSE(r.Add<dsp_patch_parameter<short>>(tw::kPersistDspFloat));
  std::unique_ptr<tw::persistent_object> again(r.Create(tw::kPersistDspFloat));
  EXPECT_NE(dynamic_cast<dsp_patch_parameter<float>*>(again.get()), nullptr);
  // The id is known, but its object is not of the requested class, so the result is null.
  EXPECT_EQ(r.CreateAs<dsp_patch_parameter<short>>(tw::kPersistDspFloat), nullptr);
}

TEST_F(DspPatchTest, InitBindsTheParameterAndAppliesItsValue) {
  InitFloat(100, 2.5f);
  ASSERT_EQ(manager->GetParameters().size(), 1u);
  auto* p = manager->GetParameters()[0].get();
  EXPECT_EQ(p->GetHandle(), 100);
  EXPECT_EQ(p->GetBoundPlug(), target->GetPlug(0));
  EXPECT_FLOAT_EQ(p->GetNormalized(), 0.25f);
  auto ev = EventsFor(0);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_FLOAT_EQ(ev[0]->parm3AsFloat(), 2.5f);

  // An unknown DSP id creates nothing; a module handle nobody has leaves
  // the parameter unbound.
  my_msg_que_output_stream bad(master->GetUiQueue(), kManager, tw::kMsgInit);
  bad.WriteInt32(99);
  bad.Send();
  EXPECT_EQ(manager->GetParameters().size(), 1u);
}

TEST_F(DspPatchTest, MidiLearnTakesTheNextControllerAndAppliesItsValue) {
  InitFloat(100, 0.0f);
  // Init has already queued the starting value; dropping it leaves just the controller's event to
  // count.
  feeder->DeleteEvents();
  Controller(100, tw::kControllerLearn);
  EXPECT_EQ(manager->GetLearnParameter(), manager->GetParameters()[0].get());
  manager->OnMidiController(10, tw::kControllerMidiCc + 7, 0.5f);
  EXPECT_EQ(manager->GetLearnParameter(), nullptr);
  EXPECT_EQ(manager->GetParameters()[0]->GetControllerId(), tw::kControllerMidiCc + 7);
  ASSERT_EQ(EventsFor(0).size(), 1u);
  EXPECT_FLOAT_EQ(EventsFor(0)[0]->parm3AsFloat(), 5.0f);
  Drain();
  // The learnt id is reported before the value it brought, and the earlier init adds no message of
  // its own.
  ASSERT_EQ(toUi.size(), 2u);
  EXPECT_EQ(toUi[0].id, tw::kMsgLearn);
  EXPECT_EQ(toUi[0].value, float(tw::kControllerMidiCc + 7));
  EXPECT_EQ(toUi[1].id, tw::kMsgPatchValue);
  EXPECT_EQ(toUi[1].flag, 0);
  EXPECT_FLOAT_EQ(toUi[1].value, 5.0f);

  // -1 unmaps: the controller reaches nobody.
  Controller(100, tw::kControllerNone);
  manager->OnMidiController(20, tw::kControllerMidiCc + 7, 1.0f);
  Drain();
  EXPECT_TRUE(toUi.empty());
}

TEST_F(DspPatchTest, ParametersOnOneControllerFollowInMappingOrder) {
  // Handle 101 is mapped before 100, so the expected order cannot be mistaken for handle order.
  // 102 listens to another controller and must stay silent.
  InitFloat(101, 0.0f, tw::kControllerMidiCc + 1);
  InitFloat(100, 0.0f, tw::kControllerMidiCc + 1);
  InitFloat(102, 0.0f, tw::kControllerMidiCc + 2);
  manager->OnMidiController(0, tw::kControllerMidiCc + 1, 1.0f);
  Drain();
  ASSERT_EQ(toUi.size(), 2u);
  EXPECT_EQ(toUi[0].handle, 101);
  EXPECT_EQ(toUi[1].handle, 100);
  EXPECT_FLOAT_EQ(toUi[1].value, 10.0f);
}

TEST_F(DspPatchTest, ListValuesPostOnlyChangesFloatsPostEveryValue) {
  InitFloat(100, 0.0f, tw::kControllerMidiCc + 3);
  InitList(200, 0, "Off,Slow=5,Fast");
  Controller(200, tw::kControllerMidiCc + 3);
  feeder->DeleteEvents();
  manager->OnMidiController(0, tw::kControllerMidiCc + 3, 0.5f);
  manager->OnMidiController(1, tw::kControllerMidiCc + 3, 0.5f);
  // The same 0.5 arrives twice: the float posts both times, the list just once because its value
  // did not change the second time.
  EXPECT_EQ(EventsFor(0).size(), 2u);
  ASSERT_EQ(EventsFor(1).size(), 1u);
  EXPECT_EQ(EventsFor(1)[0]->parm3, 5);  // index 1 of 3 -> "Slow=5"
  auto* list = dynamic_cast<dsp_patch_parameter<short>*>(manager->GetParameters()[1].get());
  ASSERT_NE(list, nullptr);
  // Normalising goes by position, not by value: entry 1 of 0 to 2 gives 0.5, although its value is
  // 5.
  EXPECT_FLOAT_EQ(list->GetNormalized(), 0.5f);
  // The last entry has no number of its own and counts on from "Slow=5", giving 6. Below the
  // range, -3 is held to the first entry, 0.
  EXPECT_EQ(list->NormalizedToValue(1.0f), 6);
  EXPECT_EQ(list->NormalizedToValue(-3.0f), 0);
}

TEST_F(DspPatchTest, HostValuesAreAppliedAndReportedWithTheHostFlag) {
  InitFloat(100, 0.0f);
  feeder->DeleteEvents();
  manager->GetParameters()[0]->SetValueFromHost(0.75f, 0, 0);
  ASSERT_EQ(EventsFor(0).size(), 1u);
  EXPECT_FLOAT_EQ(EventsFor(0)[0]->parm3AsFloat(), 7.5f);
  Drain();
  ASSERT_EQ(toUi.size(), 1u);
  // Flag 1 marks a change that came from the host; the controller change in the learn test carries
  // 0.
  EXPECT_EQ(toUi[0].flag, 1);

  // Text parameters ignore controllers and host values and stay away from
  // the automator (no normalised form).
  dsp_patch_parameter<std::string> text;
  text.value = "a.wav";
  text.SetFromController(0, 0.5f);
  text.SetValueFromHost(0.5f, 0, 0);
  EXPECT_EQ(text.value, "a.wav");
  EXPECT_EQ(text.GetNormalized(), -1.0f);
}

TEST_F(DspPatchTest, AppliedValuesReachTheContainersAutomatorOutput) {
  AutomatorOut out;
  // Attached before init, because binding already reports a change. The output is a local object,
  // so it must be detached before the test ends.
  top->SetAutomatorOutput(&out);
  InitFloat(100, 2.5f, tw::kControllerMidiCc + 7);  // binding applies as a patch change
  manager->GetParameters()[0]->SetValueFromHost(0.75f, 0, 0);
  using C = AutomatorOut::Change;
  EXPECT_EQ(out.changes,
            (std::vector<C>{{0.25f, tw::kControllerMidiCc + 7, true}, {0.75f, tw::kControllerMidiCc + 7, false}}));
  top->SetAutomatorOutput(nullptr);
}

// The automation that hears a parameter is the patch container's (the
// manager's), even when the module sits in a container of its own.
TEST_F(DspPatchTest, AppliedValuesReachThePatchContainersAutomationNotTheModulesContainer) {
  auto* inner = new ug_container;
  inner->SetAudioMaster(master.get());
  inner->CreatePlugsFromDescriptions();
  top->AddModule(inner);
  auto* deep = new Target;
  deep->SetAudioMaster(master.get());
  deep->CreatePlugsFromDescriptions();
  inner->AddModule(deep);
  ug_base::ConnectPlugs(feeder->GetPlug(0), deep->GetPlug(0));
  // A handle of its own, since kModule already names the fixture's target. InitFloat writes
  // kModule, which is why the init message below is spelled out.
  master->RegisterMessageTarget(deep, 78);
  AutomatorOut patchContainers, modulesContainer;
  top->SetAutomatorOutput(&patchContainers);
  inner->SetAutomatorOutput(&modulesContainer);

  my_msg_que_output_stream out(master->GetUiQueue(), kManager, tw::kMsgInit);
  out.WriteInt32(tw::kPersistDspFloat);
  out.WriteInt32(101);
  out.WriteInt32(78);
  out.WriteInt32(0);
  out.WriteInt32(tw::kControllerMidiCc + 10);
  out.WriteFloat(5.0f);
  out.WriteFloat(0.0f);
  out.WriteFloat(10.0f);
  out.Send();
  ASSERT_EQ(manager->GetParameters().size(), 1u);
  manager->GetParameters()[0]->SetValueFromHost(0.25f, 0, 0);
  using C = AutomatorOut::Change;
  // 5 in a range of 0 to 10 is reported as 0.5 with the patch-change mark, then the host's 0.25
  // without it.
  EXPECT_EQ(patchContainers.changes,
            (std::vector<C>{{0.5f, tw::kControllerMidiCc + 10, true}, {0.25f, tw::kControllerMidiCc + 10, false}}));
  EXPECT_TRUE(modulesContainer.changes.empty());
  top->SetAutomatorOutput(nullptr);
  inner->SetAutomatorOutput(nullptr);
}
