// "SV Filter": a two-integrator state-variable filter with low-pass,
// high-pass, band-pass and band-reject outputs. Per sample:
//   l += f b;  h = x - q b - l;  b += f h;
// outputs l, h, b and h + l. f = 2 pi fc / rate comes from the shared
// table "ug_filter_sv Cutoff" for pitches from 0 V to 10 V at 1 volt per
// octave (else from the formula, or 1 volt per kHz); q = 2 - 2r from the
// resonance r (0 to 0.9992), and f is capped by the table "ug_filter_sv
// Resonance Limit" at that resonance so the filter stays stable.
//
// Kernels: with a static resonance and only the low-pass (or only the
// high-pass, with a static pitch) output connected, a one-output kernel
// runs; otherwise all four outputs are computed. Sleep: as the one-pole
// filters, a settle check once per second of samples; a settled filter
// holds the input's value on the low-pass and band-reject outputs and 0 on
// the others for one engine block, then sleeps. Process functions run on
// the audio thread and do not allocate.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graph/LookupTable.h"
#include "engine/graph/ug_base.h"

class ug_filter_sv : public ug_base {
public:
  ug_base* Create() override { return new ug_filter_sv; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  // Damping q from a resonance in volts/10.
  float SvDamping(float r) const;
  // Cap of f at a resonance in volts/10.
  float SvResonanceLimit(float r) const;
  // f from a pitch in volts/10, at least 0.00001 and at most the latched
  // limit.
  float SvCutoff(float v) const;

  void SvInitState();
  void SvSettleCheck();

  void SvGeneral(int start, int count);
  void SvLowPass(int start, int count);
  void SvHighPass(int start, int count);
  void SvLowPassModulated(int start, int count);
  void SvHold(int start, int count);

  float GetF() const { return m_f; }
  float GetQ() const { return m_q; }
  float GetLimit() const { return m_limit; }
  bool IsSettled() const { return m_settled; }

  float m_b = 0.0f;
  float m_l = 0.0f;
  ULookup* m_cutoff_table = nullptr;
  ULookup* m_limit_table = nullptr;
  float m_limit = 0.78f;
  int16_t m_freq_scale = 0;
  bool m_lp_only = false;
  bool m_hp_only = false;
  const float* m_cutoff = nullptr;  // the cutoff table's data
  float m_f = 0.0f;
  float m_q = 2.0f;
  float* m_signal = nullptr;
  float* m_pitch = nullptr;
  float* m_resonance = nullptr;
  float* m_lp = nullptr;
  float* m_hp = nullptr;
  float* m_bp = nullptr;
  float* m_br = nullptr;
  bool m_settled = true;

private:
  enum { kSignal, kPitch, kResonance, kLowPass, kHiPass, kBandPass, kBandReject, kFreqScale, kPlugCount };
  // f from a pitch without the lower floor (never below 0), before the
  // limit.
  float CutoffUnlimited(float v) const;
  template <bool kHighPass, bool kModulated>
  void SvOneOutputKernel(int start, int count);
  void TransmitAll(uint32_t time, state_type s);
};
