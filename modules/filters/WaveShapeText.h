// The two forms of a wave shaper's "shape" text, as its panel editors write
// them: up to 11 points "(x,y)" in volts (-5..+5), or a formula in x.
#pragma once

#include <cstddef>

#include "project/Evaluator.h"

namespace tw {

// Reads up to 11 "(" x "," y ")" groups into points[2n], points[2n+1] as
// grid units x' = (x + 5) * 10 and y' = (5 - y) * 10. Points without a group
// keep their values.
void ParseWaveShapePoints(float* points, const char* text);

// The formula text's first 200 characters evaluated by the caller's own
// evaluator with its variable "x" set to x. Errors are not reported: the
// value computed before the error is returned, or 0. Allocates nothing, so
// the formula wave shaper may call it on the audio thread.
constexpr std::size_t kMaxFormula = 200;
double EvaluateWaveShapeFormula(Evaluator& evaluator, const char* formula, double x);

}  // namespace tw
