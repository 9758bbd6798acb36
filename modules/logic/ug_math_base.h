// Two-input arithmetic: "Divide", "Multiply", "Subtract", the normalising
// multiplier ("Ring Modulator", "Level Adj") and "Quantiser".
//
// ug_math_base picks one of three kernels from the input states (both
// running, input 2 static, input 1 static: a static operand is read once
// per piece); with both inputs static it computes one sample, repeats it
// for one engine block and sleeps. Multipliers treat an input that does
// not run and reads exactly 0.0 as making the output static. The output
// announces the higher of the two input states. Audio thread.
#pragma once

#include <vector>

#include "engine/graph/ug_base.h"

class ug_math_base : public ug_base {
public:
  explicit ug_math_base(bool zeroIsStatic = false) : m_zero_is_static(zeroIsStatic) {}
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  bool HasPolyphonicInput() override;

  virtual void SubProcessRunRun(int offset, int count) = 0;
  virtual void SubProcessRunStatic(int offset, int count) = 0;
  virtual void SubProcessStaticRun(int offset, int count) = 0;

  void ProcessFirstStaticSample(int offset, int count);
  void ProcessHoldValue(int offset, int count);

  float* m_in1 = nullptr;
  float* m_in2 = nullptr;
  float* m_out = nullptr;
  bool m_zero_is_static;
  float m_held = 0.0f;

protected:
  // Lists the three audio plugs.
  void ListThree(std::vector<InterfaceObject>& list, const char* in1, const char* def1, int flags1, const char* help1,
                 const char* in2, const char* def2, int flags2, const char* help2, const char* out,
                 const char* outDefault);
};

// "Divide": V1 / V2. A quotient that is not finite (a divisor of 0 V, or
// an overflow) is written as 0, so no infinity or NaN enters the graph.
class ug_math_div : public ug_math_base {
public:
  ug_base* Create() override { return new ug_math_div; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void SubProcessRunRun(int offset, int count) override;
  void SubProcessRunStatic(int offset, int count) override;
  void SubProcessStaticRun(int offset, int count) override;
};

// "Multiply": V1 x V2.
class ug_math_mult : public ug_math_base {
public:
  ug_math_mult() : ug_math_base(true) {}
  ug_base* Create() override { return new ug_math_mult; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void SubProcessRunRun(int offset, int count) override;
  void SubProcessRunStatic(int offset, int count) override;
  void SubProcessStaticRun(int offset, int count) override;
};

// "Subtract": V1 - V2.
class ug_math_sub : public ug_math_base {
public:
  ug_base* Create() override { return new ug_math_sub; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void SubProcessRunRun(int offset, int count) override;
  void SubProcessRunStatic(int offset, int count) override;
  void SubProcessStaticRun(int offset, int count) override;
};

// "Ring Modulator" and "Level Adj": V1 x V2 / 10.
class ug_multiplier : public ug_math_base {
public:
  ug_multiplier() : ug_math_base(true) {}
  ug_base* Create() override { return new ug_multiplier; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void SubProcessRunRun(int offset, int count) override;
  void SubProcessRunStatic(int offset, int count) override;
  void SubProcessStaticRun(int offset, int count) override;
};

// "Quantiser": V1 rounded to the nearest multiple of the step V2, halves
// upward; a step not above 1.0e-9 (also negative or NaN) becomes 1.0e-9.
class ug_quantiser : public ug_math_base {
public:
  ug_base* Create() override { return new ug_quantiser; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  void SubProcessRunRun(int offset, int count) override;
  void SubProcessRunStatic(int offset, int count) override;
  void SubProcessStaticRun(int offset, int count) override;
};
