// The multistage envelope editor's model: segment text, drags and keys,
// the table the DSP module plays, the view's limits and ticks, and the
// hand-over of tables to the DSP modules.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/envelopes/EnvelopeShape.h"

namespace {

using tw::EnvelopeSegmentBlock;
using tw::EnvelopeSegmentRecord;
using tw::EnvelopeShape;
using tw::EnvelopeShapeList;
using tw::EnvelopeView;

EnvelopeShape Default() {
  EnvelopeShape s;
  s.Parse(EnvelopeShape::kDefaultText);
  return s;
}

TEST(EnvelopeShape, DefaultTextParsesAndPrintsBackWithSixDecimals) {
  EnvelopeShape s = Default();
  ASSERT_EQ(s.Count(), 3);
  EXPECT_EQ(s.Sustain(), 1);
  EXPECT_EQ(s.Current(), 0);
  EXPECT_FLOAT_EQ(s.At(0).time, 0.1f);
  EXPECT_FLOAT_EQ(s.At(0).level, 1.0f);
  EXPECT_FLOAT_EQ(s.At(1).time, 0.4f);
  EXPECT_FLOAT_EQ(s.At(1).level, 0.8f);
  s.MoveCurrent(0.0f, 0.0f);  // a drag that changes nothing
  EXPECT_EQ(s.Print(), "(0.100000,1.000000)S(0.400000,0.800000)(1.000000,0.000000)");
}

TEST(EnvelopeShape, MalformedTextsNeverReadPastTheirGroup) {
  struct Case {
    const char* text;
    int count;
    float time0, level0;
  } cases[] = {
      {"", 0, 0, 0},
      {")", 0, 0, 0},
      {"garbage", 0, 0, 0},
      {"(0.5)", 1, 0, 0},                  // no comma: both fields 0
      {"(abc,def)(1,0)", 2, 0, 0},         // unreadable numbers give 0
      {"x(0.2,0.3)y(1,0", 1, 0.2f, 0.3f},  // an unclosed group ends the list
      {"(0.2,0.3))", 1, 0.2f, 0.3f},       // a ")" first ends the list
  };
  for (const Case& c : cases) {
    EnvelopeShape s;
    s.Parse(c.text);
    EXPECT_EQ(s.Count(), c.count) << c.text;
    if (c.count) {
      EXPECT_FLOAT_EQ(s.At(0).time, c.time0) << c.text;
      EXPECT_FLOAT_EQ(s.At(0).level, c.level0) << c.text;
    }
  }
  // A very long number is cut, not overrun.
  EnvelopeShape s;
  s.Parse("(" + std::string(5000, '1') + ",0.5)");
  ASSERT_EQ(s.Count(), 1);
  EXPECT_FLOAT_EQ(s.At(0).level, 0.5f);
}

TEST(EnvelopeShape, CurrentSegmentSurvivesReparseOrBecomesNone) {
  EnvelopeShape s = Default();
  ASSERT_TRUE(s.SetCurrent(2));
  s.Parse(s.Print());
  EXPECT_EQ(s.Current(), 2);
  s.Parse("(0.1,0.5)");
  EXPECT_EQ(s.Current(), -1);
  s.MoveCurrent(1.0f, 1.0f);  // nothing without a current segment
  EXPECT_FALSE(s.DeleteCurrent());
  EXPECT_FALSE(s.InsertBeforeCurrent());
  EXPECT_FLOAT_EQ(s.CurrentRate(), 0.0f);
}

TEST(EnvelopeShape, DragsStayBetweenNeighboursAndTheLastLevelStaysZero) {
  EnvelopeShape s = Default();
  s.SetCurrent(2);
  s.MoveCurrent(5000.0f, -0.7f);
  EXPECT_FLOAT_EQ(s.At(2).time, EnvelopeShape::kLastTime);
  EXPECT_FLOAT_EQ(s.At(2).level, 0.0f);
  s.MoveCurrent(-5000.0f, 0.3f);
  EXPECT_FLOAT_EQ(s.At(2).time, 0.4f);  // not below the previous segment
  EXPECT_FLOAT_EQ(s.At(2).level, 0.0f);

  s.SetCurrent(1);
  s.MoveCurrent(10.0f, -5.0f);  // past the next segment, above the top
  EXPECT_FLOAT_EQ(s.At(1).time, 0.4f);
  EXPECT_FLOAT_EQ(s.At(1).level, 1.0f);
  s.MoveCurrent(-10.0f, 5.0f);
  EXPECT_FLOAT_EQ(s.At(1).time, 0.1f);
  EXPECT_FLOAT_EQ(s.At(1).level, -1.0f);
  s.SetCurrent(0);
  s.MoveCurrent(-1.0f, 0.0f);
  EXPECT_FLOAT_EQ(s.At(0).time, 0.0f);
}

TEST(EnvelopeShape, MenuCommandsDeleteInsertAndToggleSustain) {
  EnvelopeShape s = Default();
  s.SetCurrent(2);
  EXPECT_FALSE(s.DeleteCurrent());  // never the last segment
  s.SetCurrent(1);
  ASSERT_TRUE(s.DeleteCurrent());
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(s.Sustain(), -1);
  EXPECT_EQ(s.Current(), 1);

  s.SetCurrent(0);  // (0.1, 1.0): inserts halfway from level 0 at time 0
  ASSERT_TRUE(s.InsertBeforeCurrent());
  EXPECT_EQ(s.Count(), 3);
  EXPECT_EQ(s.Current(), 1);
  EXPECT_FLOAT_EQ(s.At(0).time, 0.05f);
  EXPECT_FLOAT_EQ(s.At(0).level, 0.5f);

  s.ToggleSustain();
  EXPECT_EQ(s.Sustain(), 1);
  s.ToggleSustain();
  EXPECT_EQ(s.Sustain(), -1);
}

TEST(EnvelopeShape, SegmentParametersAndTabs) {
  EnvelopeShape s = Default();
  s.SetCurrent(1);
  EXPECT_NEAR(s.CurrentRate(), 0.3f, 1e-6);
  s.SetCurrentRate(0.5f);
  EXPECT_FLOAT_EQ(s.At(1).time, 0.6f);  // without limits
  s.SetCurrentLevel(0.25f);
  EXPECT_FLOAT_EQ(s.At(1).level, 0.25f);
  s.SetCurrent(2);
  s.SetCurrentLevel(0.25f);  // not for the last segment
  EXPECT_FLOAT_EQ(s.At(2).level, 0.0f);
  EXPECT_FALSE(s.SetCurrent(3));
  s.StepCurrent(false);
  EXPECT_EQ(s.Current(), 2);
  s.StepCurrent(true);
  EXPECT_EQ(s.Current(), 1);
}

TEST(EnvelopeShape, RecordsEndWithTheExtraRecord) {
  EnvelopeShape s;
  s.Parse("(0.5,1.0)S(0.5,0.0)");  // a vertical second segment
  const std::vector<EnvelopeSegmentRecord> r = s.BuildRecords();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_FLOAT_EQ(r[0].rate, 2.0f);
  EXPECT_EQ(r[0].kind, EnvelopeSegmentRecord::PLAIN);
  EXPECT_FLOAT_EQ(r[1].rate, 1.0f / 0.0001f);
  EXPECT_EQ(r[1].kind, EnvelopeSegmentRecord::END);  // the last, though also sustain
  EXPECT_FLOAT_EQ(r[2].level, 0.0f);
  EXPECT_FLOAT_EQ(r[2].rate, 10.0f);
  EXPECT_EQ(r[2].kind, EnvelopeSegmentRecord::END);
  EXPECT_EQ(Default().BuildRecords()[1].kind, EnvelopeSegmentRecord::SUSTAIN);
  EXPECT_EQ(EnvelopeShape().BuildRecords().size(), 1u);
}

TEST(EnvelopeShape, HitTestUsesSevenPixelBoxesShiftedByTheOffset) {
  EnvelopeShape s = Default();
  // w 300, h 100, span 3: segment 0 at (10, 0), box x 7..13, y -3..3.
  EXPECT_EQ(s.HitTest(10, 0, 300, 100, 3.0f, 0.0f), 0);
  EXPECT_EQ(s.HitTest(13, 3, 300, 100, 3.0f, 0.0f), 0);
  EXPECT_EQ(s.HitTest(14, 0, 300, 100, 3.0f, 0.0f), -1);
  EXPECT_EQ(s.HitTest(40, 10, 300, 100, 3.0f, 0.0f), 1);
  EXPECT_EQ(s.HitTest(50, 0, 300, 100, 3.0f, 0.4f), 0);  // offset 0.4 s = 40 px
}

TEST(EnvelopeView, ZoomIsBoundedAndTicksStayFiniteAndVisible) {
  EnvelopeView v;
  for (int i = 0; i < 500; ++i) v.ZoomOut();  // the minus glyph held for 500 idle calls
  EXPECT_FLOAT_EQ(v.Span(), EnvelopeView::kMaxSpan);
  int decimals = 0;
  for (int w : {1, 100, 4000}) {
    const auto ticks = v.Ticks(w, decimals);
    EXPECT_LE(ticks.size(), size_t(w) + 1);
  }
  for (int i = 0; i < 500; ++i) v.ZoomIn();
  EXPECT_FLOAT_EQ(v.Span(), EnvelopeView::kMinSpan);
  const auto fine = v.Ticks(100, decimals);
  EXPECT_EQ(decimals, 2);
  EXPECT_FALSE(fine.empty());
  EXPECT_TRUE(v.Ticks(0, decimals).empty());
  v.SetSpan(std::nanf(""));
  EXPECT_FLOAT_EQ(v.Span(), EnvelopeView::kMinSpan);
  EXPECT_GT(v.Step(0), 0.0f);  // a 1 x 1 host reporting 0

  // Scrolled far to later times only the visible ticks are made.
  EnvelopeView far;
  far.Scroll(900.0f);
  const auto ticks = far.Ticks(300, decimals);
  ASSERT_FALSE(ticks.empty());
  EXPECT_LE(ticks.size(), 301u);
  EXPECT_GE(ticks.front().x, 0);
  EXPECT_NEAR(ticks.front().time, 900.0f, 0.01f);
}

TEST(EnvelopeView, DefaultTicksAreATenthApartWithLongTenths) {
  EnvelopeView v;  // span 3 s over 300 px: a tick every 10 px
  int decimals = 0;
  const auto t = v.Ticks(300, decimals);
  ASSERT_EQ(t.size(), 30u);
  EXPECT_EQ(decimals, 1);
  EXPECT_EQ(t[10].x, 100);
  EXPECT_EQ(t[10].length, 4);
  EXPECT_EQ(t[3].length, 2);
  EXPECT_TRUE(t[0].label);
  EXPECT_TRUE(t[5].label);  // L = 5 * ((5 + 3) / 5)
  EXPECT_FALSE(t[4].label);
}

TEST(EnvelopeView, PanningKeepsTheOriginNearTheLeftEdge) {
  EnvelopeView v;
  v.Pan(1000, 300);
  EXPECT_FLOAT_EQ(v.Offset(), 3.0f * 10.0f / 300.0f);
  v.Pan(-600, 300);
  EXPECT_LT(v.Offset(), 0.0f);
}

// A DSP module as ug_envelope_ms handles notification 7: it takes the
// newest block and gives up the one it held.
struct FakeDsp {
  EnvelopeSegmentBlock* held = nullptr;
  void Take(EnvelopeShapeList& list) {
    EnvelopeSegmentBlock* b = list.Newest();
    b->refcount.fetch_add(1);
    if (held) held->refcount.fetch_sub(1);
    held = b;
  }
};

TEST(EnvelopeShapeList, SixSendsKeepTheTwoNewestAndReferencedOnes) {
  EnvelopeShapeList list;
  FakeDsp dsp;
  EnvelopeShape s = Default();
  for (int i = 0; i < 6; ++i) {
    list.Post(s.BuildRecords());
    dsp.Take(list);
  }
  EXPECT_LE(list.Size(), 3u);  // two newest, the one a posting still guards
  EXPECT_EQ(dsp.held, list.Newest());
  EXPECT_EQ(dsp.held->count, 4);
  dsp.held->refcount.fetch_sub(1);
}

TEST(EnvelopeShapeList, ABlockPostedButNotYetTakenIsNeverFreed) {
  EnvelopeShapeList list;
  FakeDsp dsp;
  EnvelopeShape s = Default();
  list.Post(s.BuildRecords());
  dsp.Take(list);
  // The audio thread is busy: it read the newest block pointer of the
  // second send but has not counted it yet while the editor sends on.
  EnvelopeSegmentBlock* seen = list.Post(s.BuildRecords());
  for (int i = 0; i < 6; ++i) list.Post(s.BuildRecords());
  EXPECT_GE(seen->refcount.load(), 1);  // still guarded by its posting
  EXPECT_EQ(seen->count, 4);            // readable, not freed
  // Once the DSP module took a newer block, pruning resumes.
  dsp.Take(list);
  list.Post(s.BuildRecords());
  dsp.Take(list);
  list.Post(s.BuildRecords());
  EXPECT_LE(list.Size(), 4u);
  dsp.held->refcount.fetch_sub(1);
}

TEST(EnvelopeShapeList, WithoutDspModulesForgettingLetsTheListShrink) {
  EnvelopeShapeList list;
  EnvelopeShape s = Default();
  for (int i = 0; i < 6; ++i) list.Post(s.BuildRecords());
  list.ForgetDsp();
  list.Post(s.BuildRecords());
  EXPECT_EQ(list.Size(), 3u);
}

}  // namespace
