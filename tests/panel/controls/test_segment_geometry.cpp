// Whether a point lies on a line segment of a given width.
#include <gtest/gtest.h>

#include <cmath>

#include "panel/controls/SegmentGeometry.h"

TEST(SegmentGeometry, PointOnSegment) {
  struct Case {
    int x1, y1, x2, y2, px, py, width;
    bool on;
  } cases[] = {
      {0, 0, 100, 0, 50, 2, 4, true},  // tolerance 2
      {0, 0, 100, 0, 50, 3, 4, false},
      {0, 0, 100, 0, 101, 0, 4, true},  // the band is widened by the tolerance
      {0, 0, 100, 0, 103, 0, 4, false},
      {0, 0, 100, 0, 50, 1, 0, true},  // width 0 and 1: tolerance 1
      {0, 0, 100, 0, 50, 2, 1, false},
      {0, 0, 100, 100, 50, 52, 4, true},  // diagonal: distance sqrt(2)
      {0, 0, 100, 100, 50, 54, 4, false},
      // Ends that coincide: a dot of the tolerance's radius, never NaN.
      {5, 5, 5, 5, 5, 6, 4, true},
      {5, 5, 5, 5, 7, 7, 4, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PointOnSegment(c.x1, c.y1, c.x2, c.y2, c.px, c.py, c.width), c.on)
        << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " at " << c.px << "," << c.py << " w" << c.width;
}

TEST(SegmentGeometry, ProjectionOfAZeroDirectionIsFinite) {
  Projection p = Project({3, 4}, {0, 0});
  EXPECT_EQ(p.alongLength, 0.0);
  EXPECT_DOUBLE_EQ(p.acrossLength, 5.0);
  EXPECT_DOUBLE_EQ(DistanceToLine(1, 1, 1, 1, 4, 5), 5.0);
  Projection q = Project({3, 4}, {2, 0});
  EXPECT_DOUBLE_EQ(q.along.x, 3.0);
  EXPECT_DOUBLE_EQ(q.acrossLength, 4.0);
}
