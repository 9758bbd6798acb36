// Helpers shared by the delay and filter modules: the shared coefficient
// tables of the one-pole, all-pass and state-variable filters, the pitch
// conversion of filter cutoff inputs and the per-sample denormal flush.
//
// Cutoff tables have 514 entries: plug values 0 to 1 (0 V to 10 V) in 512
// steps plus guard entries, read with linear interpolation. Tables that
// depend on the sample rate are keyed by the integer rate; the application
// hands every module the same table and the first module that finds it
// unfilled fills it. Tables are acquired at Open (build thread), never in a
// process function.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graph/LookupTable.h"

class ug_base;

namespace tw {

constexpr int kFilterTableSize = 514;
constexpr double kTwoPi = 6.283185307179586476925286766559;

// Frequency in Hz of a pitch in volts/10 at 1 volt per octave (0.5 is
// 5 V = 440 Hz).
double PitchToHz(double v);

// Adds and subtracts 1e-18: a denormal result becomes 0, normal values are
// unchanged within rounding. Keeps recursive filter states out of the slow
// denormal range even when the host leaves flush-to-zero off.
inline float FlushDenormal(float y) {
  constexpr float kTiny = 1.0e-18f;
  return (y + kTiny) - kTiny;
}

typedef void (*LookupFiller)(ULookup& table, double sampleRate);

// The shared table of that name and key from the module's master (the
// application's, or the master's own), filled with fill when unfilled; null
// for a module outside an engine. Not for the audio thread's process path.
ULookup* AcquireFilterTable(ug_base& module, const char* name, int32_t key, LookupFiller fill);

// "1 pole l": e^(-2 pi f / rate), f the pitch of entry i capped at
// 0.495 x rate.
void FillOnePoleTable(ULookup& t, double sampleRate);
// "ug_filter_allpass A": e^(-2 pi i / 512).
void FillAllPassTableA(ULookup& t, double sampleRate);
// "ug_filter_allpass B": 2 cos(2 pi i / 512).
void FillAllPassTableB(ULookup& t, double sampleRate);
// "ug_filter_sv Cutoff": 2 pi f / rate, f the pitch of entry i capped at
// 0.5 x rate.
void FillSvCutoffTable(ULookup& t, double sampleRate);
// "ug_filter_sv Resonance Limit": (7.8 + 0.009 i + 0.000025 i^2) x 0.1.
void FillSvResonanceLimitTable(ULookup& t, double sampleRate);

}  // namespace tw
