// "Pan" (ug_pan): a mono input to two outputs with a pan position, a
// volume and a choice of fade law; "X-Mix" (ug_cross_fade): a mix of two
// inputs by the same fade laws.
//
// Both follow the plug-state scheme: while "Pan"/"Mix" or "Volume" runs
// the gains are computed per sample; while only the audio inputs run the
// gains are folded into two constants; when nothing runs the output is
// computed for one engine block and the module sleeps. Fade laws: 0 equal
// intensity (linear), 1 equal power (sine curve), 2 square root. Audio
// thread, except ListPlugs and Open.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graph/ug_base.h"

class ULookup;

class ug_pan : public ug_base {
public:
  enum { kInput = 0, kPan = 1, kLeftOut = 2, kRightOut = 3, kVolume = 4, kFadeLaw = 5 };

  ug_pan();
  ug_base* Create() override { return new ug_pan; }
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  bool HasPolyphonicInput() override;

  // Left and right gains from a pan (or mix) value in volts/10.
  void SetPanGains(float x);
  // Gain of a "Volume" value: the "db Curve" up to 10 V, its law beyond.
  float VolumeToGain(float v) const;
  // Picks the curve of the fade law (an unknown law counts as equal power).
  void SelectCurve();
  float Curve(float a) const;

  void ProcessStatic(int start, int n);
  void ProcessCurve(int start, int n);
  void ProcessLinear(int start, int n);
  void ProcessHold(int start, int n);

  int16_t m_fade_law = 1;
  ULookup* m_curve = nullptr;
  ULookup* m_sin_curve = nullptr;
  ULookup* m_equal_power_curve = nullptr;
  ULookup* m_db_curve = nullptr;
  float m_left_gain = 0.0f;
  float m_right_gain = 0.0f;
  float* m_input = nullptr;
  float* m_pan = nullptr;
  float* m_left_out = nullptr;
  float* m_right_out = nullptr;
  float* m_volume = nullptr;

protected:
  // Buffers of plugs a document left out (see tw::BindMissingOutput).
  void BindMissingBuffers();
  std::unique_ptr<USampBlock> m_spare;
  // Takes the curves from the shared tables.
  void OpenCurves();
  // The hold count-down of the hold kernels; true once the module may sleep.
  bool CountDownHold(int n);
};

class ug_cross_fade : public ug_pan {
public:
  enum { kInputA = 0, kInputB = 1, kMix = 2, kSignalOut = 3, kMixFadeLaw = 4 };

  ug_cross_fade();
  ug_base* Create() override { return new ug_cross_fade; }
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;

  void ProcessMixStatic(int start, int n);
  void ProcessMixCurve(int start, int n);
  void ProcessMixLinear(int start, int n);
  void ProcessMixHold(int start, int n);

  float* m_input_b = nullptr;
};
