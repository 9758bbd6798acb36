// smart_output: moves an audio output to a new value by a step, a linear
// ramp or an S-shaped cubic ramp, announces the change with plug states
// (ST_RUN while ramping, ST_STATIC at the sample the target is reached)
// and writes the settled value for one more engine block so its module can
// sleep. The ramp costs three additions per sample. Audio thread.
#pragma once

#include <cstdint>

class UPlug;

class smart_output {
public:
  enum { CURVE_STEP = 0, CURVE_LINEAR = 1, CURVE_CUBIC = 2 };

  smart_output(int curve = CURVE_LINEAR, int defaultRampLength = 0)
      : m_ramp_length(defaultRampLength), m_curve(curve) {}

  void SetPlug(UPlug* plug);
  void OnResume();
  void SetValue(uint32_t time, float target) { SetValueRamped(time, target, m_ramp_length); }
  void SetValueRamped(uint32_t time, float target, int n);
  // Stands at v from time on, as a step does, and counts as standing there
  // at once: a ramp set before the next Process starts from v, not from
  // where the output stood before (a module opening at its kept value).
  void JumpTo(uint32_t time, float v) {
    SetValueRamped(time, v, 0);
    m_current = v;
  }
  // Writes count samples from position; clears canSleep while it has work.
  void Process(int position, int count, bool& canSleep);

  void SetCurve(int curve) { m_curve = curve; }
  void SetDefaultRampLength(int n) { m_ramp_length = n; }
  float GetValue() const { return m_current; }
  bool IsSettled() const { return m_settled; }

  // The engine block size of the plug's module's master.
  int BlockSize() const;

  float m_current = 0.0f;
  UPlug* m_plug = nullptr;
  int32_t m_ramp_length;
  int32_t m_curve;
  int32_t m_hold = 0;
  float* m_samples = nullptr;
  bool m_settled = true;
  float m_d1 = 0.0f, m_d2 = 0.0f, m_d3 = 0.0f;
  float m_next = 0.0f;
  int32_t m_left = 0;
  float m_target = 0.0f;
};
