// "All Pass": a second-order all-pass filter,
//   H(z) = (b - a z^-1 + z^-2) / (1 - a z^-1 + b z^-2),
// with a = 2 cos(2 pi fn) e^(-pi fn q) and b = e^(-2 pi fn q), fn the
// cutoff over the sample rate ("Pitch", 1 volt per octave or per kHz) and q
// the bandwidth from "Resonance" (0.5 to 4). For pitches from 0 V up the
// coefficients come from the shared tables "ug_filter_allpass A" and
// "ug_filter_allpass B". Settling and sleep work as in the one-pole filter:
// once the input has stopped and the state has settled, the filter holds
// its steady output (the input's value) for one engine block and sleeps. Process functions run
// on the audio thread and do not allocate.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graph/LookupTable.h"
#include "engine/graph/ug_base.h"

class ug_filter_allpass : public ug_base {
public:
  ug_base* Create() override { return new ug_filter_allpass; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  void AllPassSetCoefficients(float p, float r);
  struct Coefficients {
    float a, b;
  };
  Coefficients AllPassCoefficients(float p, float r) const;
  void AllPassSettleCheck();

  void AllPassStatic(int start, int count);
  void AllPassModulated(int start, int count);
  void AllPassHold(int start, int count);

  float GetA() const { return m_c.a; }
  float GetB() const { return m_c.b; }
  bool IsSettled() const { return m_settled; }

  float m_w1 = 0.0f;
  float m_w2 = 0.0f;
  Coefficients m_c{0.0f, 0.0f};
  int16_t m_freq_scale = 0;
  ULookup* m_table_a = nullptr;
  ULookup* m_table_b = nullptr;
  float* m_signal = nullptr;
  float* m_pitch = nullptr;
  float* m_resonance = nullptr;
  float* m_output = nullptr;
  bool m_settled = true;
  float m_hold_value = 0.0f;  // the input the filter settled on

private:
  enum { kSignal, kPitch, kResonance, kOutput, kFreqScale, kPlugCount };
  template <bool kModulated>
  void AllPassKernel(int start, int count);
};
