// "Parametric EQ": one peaking equaliser band (second-order, the usual
// peaking-EQ coefficients). Centre frequency follows "Pitch" (1 V per
// octave with 5 V = 440 Hz, or 1 V per kHz), bandwidth in octaves follows
// "Resonance" (1 V = 1 octave), gain follows "Boost/Cut" (10 dB per volt).
//
// The module settles at Open when its input is not running yet; a running
// input wakes it and a check once per second of samples notices when the
// input has stopped: the module then outputs the input's value (the band
// passes DC unchanged) for one engine block and sleeps.
//
// Real time: kernels, coefficient updates and the settle check run on the
// audio thread; nothing allocates.
#pragma once

#include <cstdint>

#include "engine/graph/ug_base.h"

class ug_filter_eq_parametric : public ug_base {
public:
  ug_base* Create() override { return new ug_filter_eq_parametric; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  // Latches the normalised coefficients for a pitch, a bandwidth and a gain
  // in volts/10. A flat band (no bandwidth, a centre at 0 Hz) and
  // coefficients that come out infinite or undefined give plain
  // pass-through coefficients.
  void EqSetCoefficients(float p, float r, float g);
  struct Coefficients {
    float b0, b1, b2, a1, a2;
  };
  Coefficients EqCoefficients(float p, float r, float g) const;

  void EqStatic(int start_pos, int sampleframes);
  void EqModulated(int start_pos, int sampleframes);
  void EqHold(int start_pos, int sampleframes);
  void EqSettleCheck();

  enum { PN_SIGNAL, PN_PITCH, PN_RESONANCE, PN_OUTPUT, PN_MODE, PN_BOOST, PN_FREQ_SCALE };

  int16_t m_mode = 0;        // read by nothing
  int16_t m_freq_scale = 0;  // 0 volts per octave, 1 volts per kHz
  float m_x0 = 0.0f, m_x1 = 0.0f, m_x2 = 0.0f, m_y1 = 0.0f, m_y2 = 0.0f;
  Coefficients m_c{1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float m_hold = 0.0f;
  float* m_signal = nullptr;
  float* m_pitch = nullptr;
  float* m_resonance = nullptr;
  float* m_output = nullptr;
  float* m_boost = nullptr;
  bool m_settled = false;

private:
  struct Band;
  uint32_t OneSecond() const;
};
