/*
 * Computes the entries of the shared gain curves and hands out their tables. GetGainCurve asks the
 * module for the table under the curve's name; Fill writes it from GainCurveEntry only when it is
 * unfilled or too short, so later callers find it ready.
 */
#include "modules/envelopes/GainCurves.h"

#include <cmath>

#include "engine/graph/LookupTable.h"
#include "engine/graph/ug_base.h"

namespace tw {

namespace {

const char* CurveName(GainCurve c) {
  switch (c) {
    case GainCurve::EqualPower: return "Equal Power Curve";
    case GainCurve::SinEqualPower: return "Sin Equal Power Curve";
    case GainCurve::Db: return "db Curve";
    case GainCurve::DbOld: return "db Curve - old";
    case GainCurve::TruncExp: return "UVCA Trunc Exp Curve";
  }
  return "";
}

void Fill(ULookup* t, GainCurve c) {
  t->SetSize(kGainCurveSize);
  for (int i = 0; i < kGainCurveSize; ++i) t->SetValue(i, static_cast<float>(GainCurveEntry(c, i)));
  t->filled = true;
}

}  // namespace

double GainCurveEntry(GainCurve curve, int i) {
  const double x = i / 512.0;
  switch (curve) {
    case GainCurve::EqualPower: return std::sqrt(x);
    case GainCurve::SinEqualPower: return std::sin(i * 0.0030679617);
    // The exponent bends at x = 0.1, where a is -3.5; below that it falls twice as fast. Entry 512
    // gives a = 0 and gain 1. Entry 0 is forced to 0, as the formula would leave about 0.007.
    case GainCurve::Db: {
      if (i == 0) return 0.0;
      double a = (x - 1.0) * 3.8888888;
      if (a < -3.5) a = (a + 3.5) * 2.0 - 3.5;
      return std::pow(10.0, a / 2.0);
    }
    case GainCurve::DbOld: {
      if (i == 0) return 0.0;
      double a = i * 0.09765625 - 50.0;
      // Below -40 the fall is three times as steep: i = 64 gives -43.75, which becomes -51.25.
      if (a < -40.0) a = (a + 40.0) * 3.0 - 40.0;
      return std::pow(10.0, a / 10.0);
    }
    case GainCurve::TruncExp: return 1.0 - (1.0 - std::exp(-3.0 * (1.0 - x))) / (1.0 - std::exp(-3.0));
  }
  return 0.0;
}

ULookup* GetGainCurve(ug_base* module, GainCurve curve) {
  ULookup* t = nullptr;
  if (module) module->GetSharedLookup(CurveName(curve), t, -1);
  if (t && (!t->filled || t->size < kGainCurveSize)) Fill(t, curve);
  return t;
}

float DbGainAboveUnity(float v) { return static_cast<float>(std::pow(10.0, (v - 1.0) * 3.8888888 / 2.0)); }

}  // namespace tw
