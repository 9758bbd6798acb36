#include "modules/filters/WaveShapeText.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tw {

namespace {

// strtod of at most len characters from s (len <= 0: the empty text, 0).
double ParsePart(const char* s, long len) {
  if (len <= 0) return 0.0;
  char buf[64];
  const size_t n = static_cast<size_t>(len < 63 ? len : 63);
  std::memcpy(buf, s, n);
  buf[n] = '\0';
  return std::strtod(buf, nullptr);
}

}  // namespace

void ParseWaveShapePoints(float* points, const char* text) {
  if (!points || !text) return;
  const char* rest = text;
  for (int n = 0; *rest && n < 11; ++n) {
    const char* open = std::strchr(rest, '(');
    const char* comma = std::strchr(rest, ',');
    const char* close = std::strchr(rest, ')');
    const long a = open ? open - rest : -1;
    const long c = comma ? comma - rest : -1;
    const long e = close ? close - rest : -1;
    if (e < 1) return;
    const long xs = a + 1 < 0 ? 0 : a + 1;
    const long ys = c + 1 < 0 ? 0 : c + 1;
    const double x = ParsePart(rest + xs, c - a - 1);
    const double y = ParsePart(rest + ys, e - c - 1);
    points[2 * n] = static_cast<float>((x + 5.0) * 10.0);
    points[2 * n + 1] = static_cast<float>((5.0 - y) * 10.0);
    rest += e + 1;
  }
}

double EvaluateWaveShapeFormula(Evaluator& evaluator, const char* formula, double x) {
  char cut[kMaxFormula + 1];
  std::size_t n = 0;
  for (; formula && formula[n] && n < kMaxFormula; ++n) cut[n] = formula[n];
  cut[n] = '\0';
  evaluator.SetVariable("x", &x);
  // An error leaves the value computed before it (or 0): a half-typed
  // formula still draws what it can.
  double result = 0.0;
  evaluator.Evaluate(cut, &result, nullptr);
  return result;
}

}  // namespace tw
