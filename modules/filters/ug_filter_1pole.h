// "1 Pole LP" and "1 Pole HP": one-pole filters, y := x + (y - x) k, with
// k = e^(-2 pi f / rate). The cutoff follows "Pitch" at 1 volt per octave
// (5 V = 440 Hz) or 1 volt per kHz; from 0 V to 10 V at volts per octave k
// comes from the shared table "1 pole l", elsewhere from the formula. The
// high-pass outputs x - y.
//
// Sleep: the first plug-state change after Open starts a settle check that
// repeats once per second of samples; once the input has stopped and the
// next step would move the state by less than 1e-6, the filter holds its
// settled output for one engine block and sleeps until a plug-state change
// wakes it. Process functions run on the audio thread and do not allocate.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/graph/LookupTable.h"
#include "engine/graph/ug_base.h"

class ug_filter_1pole : public ug_base {
public:
  ug_base* Create() override { return new ug_filter_1pole; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  void OnePoleSetCutoff(float v);
  float OnePoleCoefficient(float v) const;
  void OnePoleInitState();
  void OnePoleSettleCheck();

  void OnePoleLowPass(int start, int count);
  void OnePoleHighPass(int start, int count);
  void OnePoleLowPassModulated(int start, int count);
  void OnePoleHighPassModulated(int start, int count);
  void OnePoleHold(int start, int count);

  float GetCoefficient() const { return m_k; }
  float GetState() const { return m_y; }
  bool IsSettled() const { return m_settled; }

  int16_t m_freq_scale = 0;  // 0 volts per octave, 1 volts per kHz
  bool m_low_pass = true;
  float m_y = 0.0f;
  float m_k = 0.0f;
  ULookup* m_table = nullptr;
  float* m_signal = nullptr;
  float* m_pitch = nullptr;
  float* m_output = nullptr;
  bool m_settled = true;

private:
  enum { kSignal, kPitch, kOutput, kFreqScale, kPlugCount };
  template <bool kHighPass, bool kModulated>
  void OnePoleKernel(int start, int count);
  void ChooseKernel();
};

class ug_filter_1pole_hp : public ug_filter_1pole {
public:
  ug_filter_1pole_hp() { m_low_pass = false; }
  ug_base* Create() override { return new ug_filter_1pole_hp; }
};
