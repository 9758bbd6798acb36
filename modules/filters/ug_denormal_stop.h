// "Denormal Cleaner": passes its input with every denormal sample (and -0)
// replaced by +0, so the modules it feeds never compute with denormals.
// One input, one output on ug_generic_1_1: a running input is cleaned per
// block, a static one for one engine block, then the module sleeps. Audio
// thread.
#pragma once

#include "engine/modules/ug_generic_1_1.h"

class ug_denormal_stop : public ug_generic_1_1 {
public:
  ug_base* Create() override { return new ug_denormal_stop; }
  void SubProcess(int offset, int count) override { CleanDenormals(offset, count); }
  void CleanDenormals(int start, int count);
};

namespace tw {
// x with a zero exponent field (denormals, +0 and -0) becomes +0.
float CleanDenormal(float x);
}  // namespace tw
