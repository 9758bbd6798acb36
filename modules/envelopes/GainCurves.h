// The shared gain and fade curves of the small gain modules ("Pan",
// "X-Mix", "VCA"): five tables of 514 floats for positions 0..1 in 512
// steps (two guard entries), requested from the application with key -1
// so they never depend on the sample rate, and filled by the first module
// that finds them unfilled. Without an application the modules use a
// process-wide copy built once.
//
// Build or open time only (GetGainCurve may fill a table); the audio thread
// reads filled tables.
#pragma once

class ug_base;
class ULookup;

namespace tw {

enum class GainCurve {
  EqualPower,     // "Equal Power Curve": sqrt(x)
  SinEqualPower,  // "Sin Equal Power Curve": sin(x * pi/2)
  Db,             // "db Curve"
  DbOld,          // "db Curve - old"
  TruncExp,       // "UVCA Trunc Exp Curve"
};

constexpr int kGainCurveSize = 514;

// The filled shared table of the curve for this module.
ULookup* GetGainCurve(ug_base* module, GainCurve curve);
// Entry i (0..513) of the curve, as the tables store it.
double GainCurveEntry(GainCurve curve, int i);
// 10^((v - 1) * 3.8888888 / 2): the "db Curve" law carried above 10 V.
float DbGainAboveUnity(float v);

}  // namespace tw
