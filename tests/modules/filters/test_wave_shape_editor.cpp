// The point wave-shape editor: its points from the shape text, and dragging.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "modules/filters/WaveShapeEditor.h"

namespace {

using tw::WaveShapePoints;

WaveShapePoints Identity() {
  WaveShapePoints p;
  p.Apply(WaveShapePoints::kIdentityText);
  return p;
}

TEST(WaveShapePoints, IdentityTextIsTheRisingDiagonal) {
  const WaveShapePoints p = Identity();
  for (int i = 0; i < WaveShapePoints::kPoints; ++i) {
    EXPECT_FLOAT_EQ(p.X(i), 10.0f * i) << i;
    EXPECT_FLOAT_EQ(p.Y(i), 100.0f - 10.0f * i) << i;
  }
  EXPECT_EQ(p.Text(), WaveShapePoints::kIdentityText);
}

TEST(WaveShapePoints, EndPointsMoveOnlyVerticallyAndPinAtTheEdges) {
  WaveShapePoints p = Identity();
  std::string text;
  // Area 200 x 100: point 0 is drawn at (0, 100).
  ASSERT_TRUE(p.Press(200, 100, 1, 99));
  EXPECT_EQ(p.DragPoint(), 0);
  ASSERT_TRUE(p.Move(200, 100, 41, 79, text));  // half the movement: +10 x, -10 y
  EXPECT_FLOAT_EQ(p.X(0), 0.0f);
  EXPECT_FLOAT_EQ(p.Y(0), 90.0f);
  ASSERT_TRUE(p.Move(200, 100, 41, -500, text));
  EXPECT_FLOAT_EQ(p.Y(0), 0.0f);  // above the top: +5 V
  EXPECT_TRUE(p.Release());

  ASSERT_TRUE(p.Press(200, 100, 199, 1));
  EXPECT_EQ(p.DragPoint(), 10);
  ASSERT_TRUE(p.Move(200, 100, 100, 1, text));
  EXPECT_FLOAT_EQ(p.X(10), 100.0f);
}

TEST(WaveShapePoints, InnerPointsKeepOneUnitFromTheirNeighbours) {
  WaveShapePoints p = Identity();
  std::string text;
  ASSERT_TRUE(p.Press(100, 100, 50, 50));
  EXPECT_EQ(p.DragPoint(), 5);
  ASSERT_TRUE(p.Move(100, 100, 500, 50, text));
  EXPECT_FLOAT_EQ(p.X(5), 59.0f);
  ASSERT_TRUE(p.Move(100, 100, -500, 50, text));
  EXPECT_FLOAT_EQ(p.X(5), 41.0f);
}

TEST(WaveShapePoints, ADragStepWritesElevenOneDecimalGroups) {
  WaveShapePoints p = Identity();
  std::string text;
  ASSERT_TRUE(p.Press(100, 100, 50, 50));
  ASSERT_TRUE(p.Move(100, 100, 50, 52, text));
  static const std::regex kGroups(R"((\(-?\d+\.\d,-?\d+\.\d\)){11})");
  EXPECT_TRUE(std::regex_match(text, kGroups)) << text;
  EXPECT_NE(text.find("(0.0,-0.1)"), std::string::npos) << text;
  p.Apply(text);  // the editor re-reads what it wrote
  EXPECT_FLOAT_EQ(p.Y(5), 51.0f);
}

TEST(WaveShapePoints, MissesTinyAreasAndShortTextsAreHarmless) {
  WaveShapePoints p = Identity();
  std::string text;
  EXPECT_FALSE(p.Press(100, 100, 30, 5));  // no point there
  EXPECT_FALSE(p.Move(100, 100, 40, 40, text));
  EXPECT_FALSE(p.Release());
  ASSERT_TRUE(p.Press(0, 0, 0, 0));  // a host reporting no size
  ASSERT_TRUE(p.Move(0, 0, 5, 5, text));
  EXPECT_TRUE(std::isfinite(p.X(p.DragPoint())));
  p.Apply("(1.0,2.0)");  // one group: the rest keep their places
  EXPECT_FLOAT_EQ(p.X(0), 60.0f);
  EXPECT_FLOAT_EQ(p.Y(0), 30.0f);
  EXPECT_FLOAT_EQ(p.X(10), 100.0f);
}

}  // namespace
