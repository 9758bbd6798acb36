#include <string>

#include <gtest/gtest.h>

#include "tests/modules/audio/ControlPlugsGraph.h"

namespace {

using tw::test::ControlPlugsGraph;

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
