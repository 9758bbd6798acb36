#include "modules/filters/ug_denormal_stop.h"

#include <bit>
#include <cstdint>

namespace tw {
float CleanDenormal(float x) {
  // The float exponent field: all zero for 0 and every denormal.
  return (std::bit_cast<uint32_t>(x) & 0x7f800000u) == 0 ? 0.0f : x;
}
}  // namespace tw

void ug_denormal_stop::CleanDenormals(int start, int count) {
  const float* in = m_in + start;
  float* out = m_out + start;
  for (int i = 0; i < count; ++i) out[i] = tw::CleanDenormal(in[i]);
}
