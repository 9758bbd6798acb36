/*
 * Applies a one-sample formula across a piece of audio. Each SubProcess hands its formula to Map,
 * which keeps no state between calls, so the result does not depend on how a block is cut.
 */
#include "modules/logic/ug_inverter.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace tw {

// The small bias keeps a whole volt from climbing: 0.5 gives ceil(4.9999994) = 5 and stays 0.5,
// while 0.51 gives 6 and becomes 0.6.
float CeilVolt(float x) { return static_cast<float>(double(0.1f) * std::ceil(double(10.0f) * x - double(6.0e-7f))); }

float FloorVolt(float x) { return static_cast<float>(double(0.1f) * std::floor(double(10.0f) * x + double(6.0e-7f))); }

float DenormalLevel(float x) {
  const uint32_t b = std::bit_cast<uint32_t>(x);
  // Neither mask covers the sign bit, so negative values are judged like positive ones, and both
  // zeros give 0.0.
  return ((b & 0x7ff00000u) == 0 && (b & 0x000fffffu) != 0) ? 5.0f : 0.0f;
}

namespace {
// Applies f to count samples from offset.
template <class F>
void Map(const float* in, float* out, int offset, int count, F f) {
  in += offset;
  out += offset;
  for (int i = 0; i < count; ++i) out[i] = f(in[i]);
}
}  // namespace

}  // namespace tw

void ug_inverter::SubProcess(int offset, int count) {
  tw::Map(m_in, m_out, offset, count, [](float x) { return -x; });
}

void ug_rectifier::SubProcess(int offset, int count) {
  tw::Map(m_in, m_out, offset, count, [](float x) { return std::fabs(x); });
}

void ug_math_ceil::SubProcess(int offset, int count) { tw::Map(m_in, m_out, offset, count, tw::CeilVolt); }

void ug_math_floor::SubProcess(int offset, int count) { tw::Map(m_in, m_out, offset, count, tw::FloorVolt); }

void ug_denormal_detect::SubProcess(int offset, int count) { tw::Map(m_in, m_out, offset, count, tw::DenormalLevel); }
