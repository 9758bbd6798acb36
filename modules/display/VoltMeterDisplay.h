// The text a volt meter's panel label shows for a reading in volts: three
// decimals below 1 V (negative readings included), two below 100 V, else one.
#pragma once

#include <string>

namespace tw {

std::string VoltMeterText(float volts);

}  // namespace tw
