// Plugs: state transmission, connecting (with summing modules), value
// texts and hidden setter outputs.
#include <gtest/gtest.h>

#include <stdexcept>

#include "EngineFixture.h"
#include "engine/modules/ug_adder.h"

using namespace tw::test;

namespace {
int CountStateEvents(ug_base* m) {
  int n = 0;
  for (ug_event* e = m->FirstEvent(); e; e = e->next) n += e->eventType == UET_STAT_CHANGE;
  return n;
}
}  // namespace

TEST(PlugState, RepeatsAreFilteredAsTheProtocolSays) {
  struct Step {
    uint32_t time;
    state_type s;
    bool delivered;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"run twice reaches once", {{10, ST_RUN, true}, {20, ST_RUN, false}}},
      {"static at two times reaches twice", {{10, ST_STATIC, true}, {20, ST_STATIC, true}}},
      {"static twice at one sample reaches once", {{10, ST_STATIC, true}, {10, ST_STATIC, false}}},
      {"stop after static is not sent", {{10, ST_STATIC, true}, {11, ST_STOP, false}}},
      {"static after run at one sample is sent", {{10, ST_RUN, true}, {10, ST_STATIC, true}}},
  };
  for (const Case& c : cases) {
    Graph g(128);
    auto* src = g.Add<TestSource>();
    auto* rec = g.Add<Recorder>();
    ug_base::ConnectPlugs(src->GetPlug(0), rec->GetPlug(0));
    src->GetPlug(0)->m_state = ST_STOP;
    int expected = 0;
    for (const Step& s : c.steps) {
      src->GetPlug(0)->TransmitState(s.time, s.s);
      expected += s.delivered;
      EXPECT_EQ(CountStateEvents(rec), expected) << c.name;
    }
  }
  EXPECT_STREQ(GetStatString(ST_RUN), "ST_RUN");
  Graph g(128);
  EXPECT_THROW(g.Add<TestSource>()->GetPlug(1), std::out_of_range);
  EXPECT_STREQ(GetStatString(7), "GetStatString ERROR");
}

TEST(Connecting, ThreeSourcesOnOneInputShareOneFloatAdder) {
  Graph g(128);
  auto* a = g.Add<TestSource>();
  auto* b = g.Add<TestSource>();
  auto* c = g.Add<TestSource>();
  auto* rec = g.Add<Recorder>();
  for (TestSource* s : {a, b, c}) ug_base::ConnectPlugs(s->GetPlug(0), rec->GetPlug(0));
  UPlug* in = rec->GetPlug(0);
  ASSERT_EQ(in->connections.size(), 1u);
  auto* adder = dynamic_cast<ug_adder*>(in->connections[0]->source->UG);
  ASSERT_NE(adder, nullptr);
  EXPECT_EQ(adder->GetPlug(1)->connections.size(), 3u);
  EXPECT_EQ(adder->m_inputs.Count(), 3);
  int adders = 0;
  for (ug_base* m : g.top->VoiceAt(0)->m_modules) adders += dynamic_cast<ug_adder*>(m) != nullptr;
  EXPECT_EQ(adders, 1);

  a->value = 0.1f;
  b->value = 0.2f;
  c->value = 0.3f;
  for (TestSource* s : {a, b, c}) s->GetPlug(0)->m_state = ST_RUN;
  g.Start();
  g.master->ProcessSamples(128);
  EXPECT_NEAR(rec->out[127], 0.6f, 1e-6);
}

TEST(Connecting, ValueTextOnUnconnectedInputMakesOneHiddenSetter) {
  Graph g(128);
  auto* rec = g.Add<Recorder>();
  rec->GetPlug(0)->SetDefaultText("-2.5");
  ug_base* io = g.top->VoiceAt(0)->FindIoModule();
  ASSERT_NE(io, nullptr);
  ASSERT_EQ(io->GetPlugCount(), 1);  // one hidden output ("Spare" makes no plug)
  UPlug* out = io->GetPlug(0);
  ASSERT_EQ(rec->GetPlug(0)->connections.size(), 1u);
  EXPECT_EQ(rec->GetPlug(0)->connections[0]->source, out);
  for (int i = 0; i < out->GetSampleBlock()->GetSize(); ++i) ASSERT_FLOAT_EQ(out->GetSampleBlock()->Get(i), -0.25f);

  rec->GetPlug(0)->SetDefaultText("3");  // goes to the same output
  EXPECT_EQ(io->GetPlugCount(), 1);
  EXPECT_EQ(g.top->VoiceAt(0)->FindIoModule(), io);
  EXPECT_FLOAT_EQ(out->GetSampleBlock()->Get(5), 0.3f);

  g.Start();
  g.master->ProcessSamples(128);
  EXPECT_FLOAT_EQ(rec->out[0], 0.3f);
  ASSERT_FALSE(rec->states.empty());
  EXPECT_EQ(rec->states[0].second, int(ST_STATIC));
}

TEST(Connecting, AudioOutputValueTextFillsTheBlock) {
  Graph g(128);
  auto* src = g.Add<TestSource>();
  auto* rec = g.Add<Recorder>();
  ug_base::ConnectPlugs(src->GetPlug(0), rec->GetPlug(0));
  src->GetPlug(0)->m_state = ST_STOP;
  src->GetPlug(0)->SetDefaultText("-2.5");
  EXPECT_FLOAT_EQ(src->GetPlug(0)->GetSampleBlock()->Get(100), -0.25f);
  // The engine is stopped, so notification 1 ran at once: ST_STATIC went out.
  EXPECT_FALSE(src->GetPlug(0)->flags & PF_VALUE_CHANGED);
  EXPECT_EQ(CountStateEvents(rec), 1);
}

TEST(InterfaceObjectTest, RangeValuesNeedExactlyFourNumbers) {
  InterfaceObject io;
  double a, b, c, d;
  io.metaData = "10, 0 ,5,-5";
  io.GetRangeValues(a, b, c, d);
  EXPECT_EQ(std::vector<double>({a, b, c, d}), std::vector<double>({10, 0, 5, -5}));
  io.metaData = "range 1,200";
  io.GetRangeValues(a, b, c, d);
  EXPECT_EQ(std::vector<double>({a, b, c, d}), std::vector<double>({100, 0, 10, 0}));
  // Audio inputs without a polyphony flag are marked plain.
  EXPECT_EQ(InterfaceObject::Audio(nullptr, DR_IN, "x", "0").flags, IO_PLAIN);
  EXPECT_EQ(InterfaceObject::Audio(nullptr, DR_IN, "x", "0", IO_NO_POLYPHONY).flags, IO_NO_POLYPHONY);
}

TEST(Connecting, APlugNeverFeedsItself) {
  // A damaged project's IO pins can resolve both ends to one plug; the
  // connector would be listed twice on it and deleted twice.
  Graph g(128);
  auto* rec = g.Add<Recorder>();
  UPlug* in = rec->GetPlug(0);
  EXPECT_EQ(ug_base::ConnectPlugs(in, in), nullptr);
  EXPECT_TRUE(in->connections.empty());
}

TEST(Connecting, OnlyAnIncomingConnectionMakesASecondSourceSummed) {
  // A plug that already feeds another (as a container's IO plug does) but
  // has no source of its own takes its first source directly. Counting the
  // outgoing connection inserted an adder fed by the plug itself, and then
  // an adder in front of every adder until the stack ran out.
  Graph g(128);
  auto* src = g.Add<TestSource>();
  auto* rec = g.Add<Recorder>();
  auto* far = g.Add<Recorder>();
  UPlug* middle = rec->GetPlug(0);
  ug_base::ConnectPlugs(middle, far->GetPlug(0));
  connector* c = ug_base::ConnectPlugs(src->GetPlug(0), middle);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->source, src->GetPlug(0));
  EXPECT_EQ(c->destination, middle);
  EXPECT_EQ(middle->connections.size(), 2u);
  for (ug_base* m : g.top->VoiceAt(0)->m_modules) EXPECT_EQ(dynamic_cast<ug_adder*>(m), nullptr);
}
