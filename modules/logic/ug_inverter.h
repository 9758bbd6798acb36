// The plain one-in one-out modules: "Inverter" (y = -x), "Rectifier"
// (y = |x|), "Ceil" and "Floor" (round to a whole volt up or down) and
// "Denormal Detector" (5.0 where the input's bit pattern looks denormal).
// Each adds only its per-sample formula to ug_generic_1_1, which runs it
// per sample for a running input and for one engine block after a static
// input's last change, then sleeps. Audio thread.
#pragma once

#include "engine/modules/ug_generic_1_1.h"

namespace tw {
// The formulas, shared by the kernels and the tests. Signal values are
// volts / 10: Ceil and Floor round to a whole volt, treating an input less
// than 6.0e-7 V beyond a whole volt as that volt.
float CeilVolt(float x);
float FloorVolt(float x);
// 5.0 when the float's 32-bit pattern b has (b & 0x7ff00000) == 0 and
// (b & 0x000fffff) != 0, else 0.0. The masks are those of a double's
// high word, so only the lower denormals are seen.
float DenormalLevel(float x);
}  // namespace tw

class ug_inverter : public ug_generic_1_1 {
public:
  ug_base* Create() override { return new ug_inverter; }
  void SubProcess(int offset, int count) override;
};

class ug_rectifier : public ug_generic_1_1 {
public:
  ug_base* Create() override { return new ug_rectifier; }
  void SubProcess(int offset, int count) override;
};

class ug_math_ceil : public ug_generic_1_1 {
public:
  ug_base* Create() override { return new ug_math_ceil; }
  void SubProcess(int offset, int count) override;
};

class ug_math_floor : public ug_generic_1_1 {
public:
  ug_base* Create() override { return new ug_math_floor; }
  void SubProcess(int offset, int count) override;
};

class ug_denormal_detect : public ug_generic_1_1 {
public:
  ug_base* Create() override { return new ug_denormal_detect; }
  void SubProcess(int offset, int count) override;
};
