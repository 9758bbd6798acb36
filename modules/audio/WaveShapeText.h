// The two forms of a wave shaper's "shape" text, as its panel editors write
// them: up to 11 points "(x,y)" in volts (-5..+5), or a formula in x.
//
// EvaluateWaveShapeFormula is a small recursive-descent evaluator that
// computes while it parses: + - * / % (C fmod), ^ (one signed primary as
// exponent, a sign binds tighter than ^), parentheses, numbers without
// exponents, the variable x, the constants pi and e, and the functions sin
// cos tan asin acos atan sinh cosh tanh exp log log10 sqrt floor ceil abs
// hypot deg rad sgn min max. Names are matched without regard to case; the
// first 200 characters are read. On an error (syntax, unknown name, division
// by zero, wrong argument count) the value computed before the error is
// returned, or 0. It keeps no state between calls and allocates nothing,
// so it may run on the audio thread.
#pragma once

namespace tw {

// Reads up to 11 "(" x "," y ")" groups into points[2n], points[2n+1] as
// grid units x' = (x + 5) * 10 and y' = (5 - y) * 10. Points without a group
// keep their values.
void ParseWaveShapePoints(float* points, const char* text);

double EvaluateWaveShapeFormula(const char* formula, double x);

}  // namespace tw
