/*
 * Hit-tests points against lines with one projection: DistanceToLine takes the length of the
 * perpendicular part that Project returns, and PointOnSegment adds a box test.
 */
#include "panel/controls/SegmentGeometry.h"

#include <algorithm>
#include <cmath>

Projection Project(Vec2 a, Vec2 d) {
  Projection p;
  double dd = d.x * d.x + d.y * d.y;
  double t = dd > 0 ? (a.x * d.x + a.y * d.y) / dd : 0.0;
  p.along = {t * d.x, t * d.y};
  p.across = {a.x - p.along.x, a.y - p.along.y};
  p.alongLength = std::hypot(p.along.x, p.along.y);
  p.acrossLength = std::hypot(p.across.x, p.across.y);
  return p;
}

double DistanceToLine(int x1, int y1, int x2, int y2, int qx, int qy) {
  Vec2 a{double(qx) - x1, double(qy) - y1};
  Vec2 d{double(x2) - x1, double(y2) - y1};
  return Project(a, d).acrossLength;
}

bool PointOnSegment(int x1, int y1, int x2, int y2, int px, int py, int width) {
  int tol = std::max(1, width / 2);
  // In 64 bits: coordinates near the int limits must not overflow.
  long long lo = std::min(x1, x2) - static_cast<long long>(tol), hi = std::max(x1, x2) + static_cast<long long>(tol);
  if (px < lo || px > hi) return false;
  lo = std::min(y1, y2) - static_cast<long long>(tol);
  hi = std::max(y1, y2) + static_cast<long long>(tol);
  if (py < lo || py > hi) return false;
  // The distance is to the endless line; the box tests above are what end the segment. Width 5
  // gives tol 2, so a point 2 pixels off still hits.
  return DistanceToLine(x1, y1, x2, y2, px, py) <= tol;
}
