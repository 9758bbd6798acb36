#include <string>

#include <gtest/gtest.h>

#include "engine/DocumentLink.h"
#include "engine/ug_control_plugs.h"
#include "tests/engine/EngineFixture.h"

namespace {

using tw::test::Graph;
using tw::test::TestSource;

class CountingRefresh : public Refreshable {
public:
  void Refresh() override { ++count; }
  int count = 0;
};

// The document twin as far as the module reaches it: its refresh hook.
class FakeDoc : public tw::IDspDocument {
public:
  int GetPinCount() const override { return 0; }
  tw::DocPin GetPin(int) const override { return {}; }
  int32_t GetMessageHandle() const override { return 0; }
  std::string GetTitle() const override { return "Control Plugs"; }
  bool PlugsFromModule() const override { return true; }
  Refreshable* GetRefreshable() override { return &refresh; }
  TwAudioMaster* GetAudioMaster() override { return nullptr; }
  CountingRefresh refresh;
};

class TextSource : public ug_base {
public:
  ug_base* Create() override { return new TextSource; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&text, DR_OUT, DT_TEXT, "Text"));
  }
  std::string text;
};

// Source (audio) -> plug 1, TextSource -> plug 2 of a Control Plugs module
// whose plug 0 is its own output pin. 44.1 kHz: a tick every 4410 samples.
struct ControlPlugsGraph {
  ControlPlugsGraph() : g(512, 44100.0f) {
    src = g.Add<TestSource>();
    text = g.Add<TextSource>();
    cp = new ug_control_plugs;
    cp->SetAudioMaster(g.master.get());
    cp->AddPlug(new UPlug(cp, DR_OUT, DT_AUDIO));
    cp->AddPlug(new UPlug(cp, DR_IN, DT_AUDIO));
    cp->AddPlug(new UPlug(cp, DR_IN, DT_TEXT));
    cp->AllocateAudioBuffers();
    cp->SetDocument(&doc);
    g.top->AddModule(cp);
    ug_base::ConnectPlugs(src->GetPlug(0), cp->GetPlug(1));
    ug_base::ConnectPlugs(text->GetPlug(0), cp->GetPlug(2));
    src->value = 0.5f;
    g.Start();
    src->GetPlug(0)->TransmitState(src->m_clock, ST_RUN);
  }
  // Runs up to the given clock (host blocks of at most 512).
  void RunTo(uint32_t clock) {
    while (g.master->m_clock != clock) {
      const uint32_t left = clock - g.master->m_clock;
      g.master->ProcessSamples(static_cast<int>(left < 512 ? left : 512));
    }
  }
  int Refreshes() {
    g.app.refresh.RefreshAll();
    return doc.refresh.count;
  }
  FakeDoc doc;
  Graph g;
  TestSource* src;
  TextSource* text;
  ug_control_plugs* cp;
};

TEST(ControlPlugs, EachPieceMovesTheAverageByItsShareOfAThousandSamples) {
  ControlPlugsGraph t;
  ASSERT_EQ(t.cp->PendingCount(), 1);
  t.RunTo(100);
  EXPECT_NEAR(t.cp->GetAverage(0), 0.05f, 1e-6f);
  t.RunTo(128);  // the rest of the first engine block: 28 more samples
  EXPECT_NEAR(t.cp->GetAverage(0), (28 * 0.5f + 972 * 0.05f) * 0.001f, 1e-6f);
}

TEST(ControlPlugs, TicksReportMovedValuesThenTheModuleSleepsOnceInputsStop) {
  ControlPlugsGraph t;
  int32_t plug = -1;
  float value = 0.0f;

  t.RunTo(4409);
  EXPECT_FALSE(t.cp->TakeChangedValue(0, plug, value)) << "nothing before the first tick after open";
  t.RunTo(4411);
  ASSERT_TRUE(t.cp->TakeChangedValue(0, plug, value));
  EXPECT_EQ(plug, 1);
  EXPECT_GT(value, 0.49f);
  EXPECT_FALSE(t.cp->TakeChangedValue(0, plug, value)) << "taken once";
  EXPECT_EQ(t.Refreshes(), 1);

  // The input stops at 5000 at a new value; the tick at 8820 reports it,
  // the tick at 13230 puts the module to sleep.
  t.RunTo(5000);
  t.src->value = 0.25f;
  t.src->GetPlug(0)->TransmitState(5000, ST_STATIC);
  t.RunTo(8821);
  ASSERT_TRUE(t.cp->TakeChangedValue(0, plug, value));
  EXPECT_TRUE(t.cp->IsQuiet());
  EXPECT_FALSE(t.cp->sleeping);
  t.RunTo(13231);
  EXPECT_FALSE(t.cp->TimerArmed());
  t.RunTo(13231 + 512);
  EXPECT_TRUE(t.cp->sleeping);

  // A running input wakes it and the ticks resume.
  t.src->value = 1.0f;
  t.src->GetPlug(0)->TransmitState(t.g.master->m_clock, ST_RUN);
  t.RunTo(t.g.master->m_clock + 9000);
  EXPECT_FALSE(t.cp->sleeping);
  EXPECT_TRUE(t.cp->TimerArmed());
  EXPECT_TRUE(t.cp->TakeChangedValue(0, plug, value));
}

TEST(ControlPlugs, TextInputReachesTheDocumentAtOnce) {
  ControlPlugsGraph t;
  t.RunTo(1000);
  const int before = t.Refreshes();
  t.text->text = "hello";
  t.text->GetPlug(0)->TransmitState(1000, ST_STATIC);
  t.RunTo(1001);  // far from any tick
  std::string got;
  ASSERT_TRUE(t.cp->TakeChangedText(2, got));
  EXPECT_EQ(got, "hello");
  EXPECT_EQ(t.Refreshes(), before + 1);
  EXPECT_FALSE(t.cp->TakeChangedText(2, got));
  EXPECT_FALSE(t.cp->TakeChangedText(1, got)) << "an audio plug carries no text";
  EXPECT_FALSE(t.cp->TakeChangedText(99, got));
}

}  // namespace
