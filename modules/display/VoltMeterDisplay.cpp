/*
 * Picks the number of decimals before rounding, so 0.9999 V prints as 1.000, not 1.00.
 */
#include "modules/display/VoltMeterDisplay.h"

#include <cstdio>

namespace tw {

std::string VoltMeterText(float volts) {
  const char* format = volts < 1.0f ? "%.3f" : volts < 100.0f ? "%.2f" : "%.1f";
  char buf[64];
  std::snprintf(buf, sizeof(buf), format, double(volts));
  return buf;
}

}  // namespace tw
