// Bases of the control and event modules that the engine calls: one-in
// one-out modules, panel controls, the patch-parameter setter and watcher.
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/graph/DocumentLink.h"
#include "engine/graph/TextEventData.h"
#include "engine/modules/ug_control.h"
#include "engine/modules/ug_generic_1_1.h"
#include "engine/modules/ug_patch_param.h"

using namespace tw::test;

namespace {
// The tests run small real graphs in blocks of 128 samples and check how the engine calls the
// module bases. Each adds its modules, starts the graph, processes whole blocks, and makes its
// changes between those calls, since events take effect only when samples are processed. The small
// classes here stand at the ends of the path and record what reaches them: samples computed,
// patches applied, controller messages sent, parameter values reported.
class Negate : public ug_generic_1_1 {
public:
  ug_base* Create() override { return new Negate; }
  void SubProcess(int offset, int count) override {
    for (int i = 0; i < count; ++i) m_out[offset + i] = -m_in[offset + i];
    computed += count;
  }
  // Total samples computed, not calls. A test zeroes it to measure one stretch by itself.
  int computed = 0;
};

class Ramp : public TestSource {
public:
  Ramp() { SET_PROCESS_FUNC(&Ramp::Go); }
  // Each sample's value is its own time on the engine clock, so a value read later tells when it
  // was computed.
  void Go(int pos, int n) {
    for (int i = 0; i < n; ++i) out[pos + i] = float(m_clock + i);
  }
};
}  // namespace

TEST(OneInOneOut, RunningInputEverySampleStaticInputOneBlockThenSleep) {
  Graph g(128);
  auto* src = g.Add<Ramp>();
  auto* neg = g.Add<Negate>();
  auto* rec = g.Add<Recorder>();
  ug_base::ConnectPlugs(src->GetPlug(0), neg->GetPlug(0));
  ug_base::ConnectPlugs(neg->GetPlug(1), rec->GetPlug(0));
  // Set before the start so that the first state the input receives is running; a static one would
  // let the module fall asleep.
  src->GetPlug(0)->m_state = ST_RUN;
  g.Start();
  g.master->ProcessSamples(512);
  EXPECT_EQ(neg->computed, 512);
  // The buffer holds one block and is reused. After 512 samples it holds the fourth, which starts
  // at 3 * 128 = 384, so index 5 is -389.
  EXPECT_FLOAT_EQ(neg->m_out[5], -(384.0f + 5));
  ASSERT_FALSE(rec->states.empty());
  EXPECT_EQ(rec->states.back(), std::make_pair(0u, int(ST_RUN)));  // the output says what the input said

  // Time 532 lies 20 samples into the next block, which forces that block to be split.
  src->GetPlug(0)->TransmitState(512 + 20, ST_STATIC);
  neg->computed = 0;
  g.master->ProcessSamples(1024);
  // Up to the change (20), then whole pieces until one engine block has
  // passed (108 + 128), then asleep.
  EXPECT_EQ(neg->computed, 20 + 108 + 128);
  EXPECT_TRUE(neg->sleeping);
  EXPECT_EQ(rec->states.back(), std::make_pair(512u + 20, int(ST_STATIC)));
}

namespace {
class Fader : public ug_control {
public:
  ug_base* Create() override { return new Fader; }
  // Keeps the arguments in call order, so a test can tell a notification (patch -1) from a program
  // change (its number).
  void ApplyPatchValue(int patch, bool ramp) override { applied.push_back({patch, ramp}); }
  float GetNormalizedValue() override { return 0.75f; }
  std::vector<std::pair<int, bool>> applied;
};

struct Automator : tw::IAutomatorOutput {
  void SendController(uint32_t time, int controller, int nrpn, float value) override {
    sent.push_back({time, controller, nrpn, value});
  }
  struct Sent {
    uint32_t time;
    int controller, nrpn;
    float value;
  };
  std::vector<Sent> sent;
};
}  // namespace

// Two notifications lead to two applied values but just one controller message, and the ramp flag
// differs between them.
TEST(PanelControl, NotificationsApplyTheProgramValueAndOnlyPanelChangesAutomate) {
  Graph g(128);
  Automator automator;
  g.top->SetAutomatorOutput(&automator);
  auto* f = g.Add<Fader>();
  f->GetPlug(3)->SetDefaultText("7");  // "MIDI Controller ID"
  g.Start();
  g.master->ProcessSamples(128);
  EXPECT_EQ(g.top->ControllerList(7).size(), 1u);  // filed when the pin's first state arrived
  f->SendNotification(2, 0);
  f->SendNotification(1, 0);
  g.master->ProcessSamples(128);
  EXPECT_EQ(f->applied, (std::vector<std::pair<int, bool>>{{-1, false}, {-1, true}}));
  ASSERT_EQ(automator.sent.size(), 1u);
  EXPECT_EQ(automator.sent[0].controller, 7);
  EXPECT_FLOAT_EQ(automator.sent[0].value, 0.75f);
  g.top->SendProgramChange(nullptr, 9);
  g.master->ProcessSamples(128);
  EXPECT_EQ(f->applied.back(), std::make_pair(9, false));
  EXPECT_EQ(automator.sent.size(), 1u);  // a program change is not automation
}

namespace {
struct Param : tw::IDspPatchParameter {
  int32_t GetDataType() const override { return DT_FLOAT; }
  // Copies the value at the time of the call, so later writes to the plug don't alter what was
  // recorded.
  void SendValueToUiFrom(UPlug* p) override { values.push_back(p->FloatValue()); }
  std::vector<float> values;
};

class FloatOut : public ug_base {
public:
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&value, DR_OUT, DT_FLOAT, "P", "0", "", IO_DSP_TO_PATCH));
  }
  float value = 0.0f;
};
}  // namespace

TEST(PatchParameterModules, SetterPassesValuesOnAndWatcherReportsThem) {
  Graph g(128);
  auto* out = g.Add<FloatOut>();
  Param param;
  auto* watcher = static_cast<ug_patch_param_watcher*>(g.top->GetPatchParamWatcher());
  // Asking again must return the same watcher, or parameters would be spread over several.
  EXPECT_EQ(g.top->GetPatchParamWatcher(), watcher);
  // Added before the start; this is how the opening value gets reported in the first block.
  watcher->AddParameterOutput(&param, out->GetPlug(0));
  auto* setter = g.top->GetPatchParamSetter();
  EXPECT_TRUE(setter->m_flags & UGF_NEVER_SUSPEND);
  g.Start();
  g.master->ProcessSamples(128);
  ASSERT_EQ(param.values.size(), 1u);  // the value at open
  // Writing the variable alone tells nobody. The value must be in place before the state change
  // that makes the watcher read it.
  out->value = 0.5f;
  out->GetPlug(0)->TransmitState(g.master->m_clock, ST_STATIC);
  g.master->ProcessSamples(128);
  ASSERT_EQ(param.values.size(), 2u);
  EXPECT_FLOAT_EQ(param.values[1], 0.5f);

  // A parameter value event on the setter's output sets it and passes it on.
  auto* rec = g.Add<Recorder>();
  UPlug* hidden = new UPlug(setter, DR_OUT, DT_TEXT);
  // Gives the plug its text storage, which the event below fills.
  hidden->CreateVariable();
  setter->AddPlug(hidden);
  TextEventData hello("hello");  // the maker keeps the payload; the event only points at it
  // The event carries the target plug as an integer-cast pointer, so the plug and the text must
  // both outlive the block that handles it.
  setter->AddEvent(
      setter->MakeEvent(g.master->m_clock, UET_PARAM_VALUE, 0, reinterpret_cast<intptr_t>(hidden), 0, &hello), true);
  g.master->ProcessSamples(128);
  EXPECT_EQ(hidden->TextValue(), "hello");
  (void)rec;
}
