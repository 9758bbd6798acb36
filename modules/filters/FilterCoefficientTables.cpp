/*
 * Computes the filters' coefficient tables and hands them out shared. AcquireFilterTable finds a
 * table by name and key through the module and runs the given filler only when the table is
 * unfilled or too short; each filler sizes the table before it writes the entries. The two cutoff
 * fillers depend on the sample rate, the other three ignore it.
 */
#include "modules/filters/FilterCoefficientTables.h"

#include <algorithm>
#include <cmath>

#include "engine/graph/ug_base.h"

namespace tw {

double PitchToHz(double v) { return 440.0 * std::exp2(v * 10.0 - 5.0); }

namespace {
// Pitch of table entry i: 0 V to 10 V over 512 steps.
double EntryPitchHz(int i) { return 440.0 * std::exp2(i * 0.01953125 - 5.0); }
}  // namespace

ULookup* AcquireFilterTable(ug_base& module, const char* name, int32_t key, LookupFiller fill) {
  ULookup* t = nullptr;
  module.GetSharedLookup(name, t, key);
  if (t && (!t->filled || t->size < kFilterTableSize)) {
    fill(*t, static_cast<double>(module.EngineSampleRate()));
    t->filled = true;
  }
  return t;
}

void FillOnePoleTable(ULookup& t, double rate) {
  t.SetSize(kFilterTableSize);
  for (int i = 0; i < kFilterTableSize; ++i) {
    // Entry 512 is 440 x 2^5 = 14080 Hz, so the cap acts only at low rates: at 22050 Hz it holds
    // the top entries at about 10915 Hz.
    const double f = std::min(EntryPitchHz(i), 0.495 * rate);
    t.SetValue(i, static_cast<float>(std::exp(-kTwoPi * f / rate)));
  }
}

void FillAllPassTableA(ULookup& t, double) {
  t.SetSize(kFilterTableSize);
  for (int i = 0; i < kFilterTableSize; ++i) t.SetValue(i, static_cast<float>(std::exp(-kTwoPi * i / 512.0)));
}

void FillAllPassTableB(ULookup& t, double) {
  t.SetSize(kFilterTableSize);
  for (int i = 0; i < kFilterTableSize; ++i) t.SetValue(i, static_cast<float>(2.0 * std::cos(kTwoPi * i / 512.0)));
}

void FillSvCutoffTable(ULookup& t, double rate) {
  t.SetSize(kFilterTableSize);
  for (int i = 0; i < kFilterTableSize; ++i) {
    const double f = std::min(EntryPitchHz(i), 0.5 * rate);
    t.SetValue(i, static_cast<float>(kTwoPi * f / rate));
  }
}

void FillSvResonanceLimitTable(ULookup& t, double) {
  t.SetSize(kFilterTableSize);
  for (int i = 0; i < kFilterTableSize; ++i)
    t.SetValue(i, static_cast<float>((7.8 + 0.009 * i + 0.000025 * i * i) * 0.1));
}

}  // namespace tw
