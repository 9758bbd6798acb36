// Sample rates a host may set, for the tests of both plug-ins' refusal of
// rates they cannot run: the ones they refuse (with the rate as their
// message names it) and the rates audio interfaces give, which play.
#pragma once

#include <limits>
#include <vector>

namespace tw::test {

struct HostRate {
  float rate;
  bool plays;        // at its own rate
  const char* text;  // the refused rate in the message, as a musician reads it
};

inline const std::vector<HostRate>& HostRates() {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  static const std::vector<HostRate> rates = {{0.0f, false, "0 Hz"},
                                              {-1.0f, false, "-1 Hz"},
                                              {0.5f, false, "0.5 Hz"},
                                              {kNaN, false, "nan Hz"},
                                              {kInf, false, "inf Hz"},
                                              {1e10f, false, "10000000000 Hz"},
                                              {1000001.0f, false, "1000001 Hz"},
                                              {8000.0f, true, ""},
                                              {44100.0f, true, ""},
                                              {192000.0f, true, ""},
                                              {768000.0f, true, ""}};
  return rates;
}

}  // namespace tw::test
