// Plane geometry for hit testing lines on the panel: projecting a vector
// onto a direction, the distance of a point from a line, and whether a
// point lies on a segment drawn with a given width.
#pragma once

struct Vec2 {
  double x = 0, y = 0;
};

// The projection of a vector onto a direction and what is left of it.
struct Projection {
  Vec2 along;   // the projection
  Vec2 across;  // the perpendicular: the vector minus the projection
  double alongLength = 0;
  double acrossLength = 0;
};

// Projects a onto d. A zero direction projects nothing: the whole vector
// is perpendicular (so its length is the distance to the point).
Projection Project(Vec2 a, Vec2 d);

// The distance of q from the line through p1 and p2; from p1 itself when
// the two coincide.
double DistanceToLine(int x1, int y1, int x2, int y2, int qx, int qy);

// True when (px, py) lies on the segment drawn width pixels wide: within
// half the width (at least 1) of its line, inside its bounding box widened
// by that much. A segment whose ends coincide is a dot of that radius.
bool PointOnSegment(int x1, int y1, int x2, int y2, int px, int py, int width);
