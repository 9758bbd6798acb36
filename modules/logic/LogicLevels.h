// What the logic, math and conversion modules share: the logic levels and
// the samples of an input plug by index.
#pragma once

#include "engine/graph/ug_base.h"

namespace tw {

// A logic output: 0.5 (5 V) for true, 0.0 for false.
inline constexpr float kLogicHigh = 0.5f;
inline constexpr float kLogicLow = 0.0f;
// The thresholds of GateHysteresis: a low level rises above kLogicOn
// (3.33 V), a high one falls below kLogicOff (1.67 V).
inline constexpr float kLogicOn = 0.33333334f;
inline constexpr float kLogicOff = 0.16666667f;

// The sample buffer of an audio plug; for an input without a source, the
// master's silent block. Build thread (Open).
const float* InputSamples(ug_base* module, UPlug* plug);

}  // namespace tw
