// "VCA" (ug_vca): a signal times a volume control through one of four
// response curves (0 decibel (old), 1 exponential, 2 linear, 3 decibel);
// "Clipper" (ug_clipper): limits a signal between two control voltages.
//
// Both compute per sample while an input runs and hold a settled output
// for one engine block, then sleep, when every input is static. Audio
// thread, except ListPlugs and Open.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graph/ug_base.h"

class ULookup;

class ug_vca : public ug_base {
public:
  enum { kSignal = 0, kVolume = 1, kOutput = 2, kResponseCurve = 3 };
  enum { CURVE_DB_OLD = 0, CURVE_EXPONENTIAL = 1, CURVE_LINEAR = 2, CURVE_DB = 3 };

  ug_vca();
  ug_base* Create() override { return new ug_vca; }
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  bool HasPolyphonicInput() override;

  // Gain of a "Volume" value (volts/10) by the response curve: the curve's
  // table up to 10 V, its formula beyond; the same in every kernel.
  float VolumeToGain(float v) const;
  // The response curve, an unknown value counting as exponential.
  int Curve() const;
  // Takes the table of the response curve.
  void SelectTable();

  void ProcessStatic(int start, int n);
  void ProcessLinear(int start, int n);
  void ProcessCurve(int start, int n);
  void ProcessHold(int start, int n);

  float m_gain = 0.0f;
  int16_t m_response_curve = 1;
  ULookup* m_trunc_exp_curve = nullptr;
  ULookup* m_db_old_curve = nullptr;
  ULookup* m_db_curve = nullptr;
  ULookup* m_table = nullptr;
  float* m_signal = nullptr;
  float* m_volume = nullptr;
  float* m_output = nullptr;
  std::unique_ptr<USampBlock> m_spare;  // output buffer when no plug gives one
};

class ug_clipper : public ug_base {
public:
  enum { kSignalIn = 0, kHiLimit = 1, kLoLimit = 2, kSignalOut = 3 };

  ug_clipper();
  ug_base* Create() override { return new ug_clipper; }
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;

  void ProcessClip(int start, int n);
  void ProcessHold(int start, int n);

  float* m_in = nullptr;
  float* m_out = nullptr;
  float* m_hi = nullptr;
  float* m_lo = nullptr;
  std::unique_ptr<USampBlock> m_spare;  // output buffer when no plug gives one
};
