// "Moog Filter" (also the legacy "Filter2 obsolete" and "Filter obs"): a
// four-pole resonant low-pass built as four one-pole sections with
// inverted feedback and a cubic soft clip on the last stage. Cutoff follows
// "Pitch" at 1 V per octave (5 V = 440 Hz) or 1 V per kHz; "Mode" and
// "Boost/Cut" exist for old projects and change nothing.
//
// Cutoff for non-negative pitches at 1 V/octave comes from two shared
// tables per sample rate ("Moog LP kp", "Moog LP Scale"), so the audio-rate
// modulated kernel needs no exponential. Once the input stops, the decay
// kernel flushes every stage so the tail reaches exact zeros; a timed check
// (50 samples after a state change, then once per second of samples) puts
// the module to sleep when its output has become constant.
//
// The voice clones of a polyphonic container run as one voice group
// (engine/voices/VoiceGroup.h): eight or sixteen voices in the lanes of vectors,
// each lane doing the scalar kernel's operations in the same order, so
// every output keeps its bits.
//
// Real time: tables are filled in Open; the kernels and the settle check
// run on the audio thread and neither allocate nor lock.
#pragma once

#include <cstdint>

#include "engine/graph/ug_base.h"

// The plug list this filter shares with "Parametric EQ": the same plugs
// bound to each module's members, with their own flags on "Mode" and
// "Boost/Cut".
struct FilterPlugBindings {
  float** signal;
  float** pitch;
  float** resonance;
  float** output;
  int16_t* mode;
  float** boost;
  int16_t* freqScale;
};
void ListFilterPlugs(std::vector<InterfaceObject>& list, const FilterPlugBindings& b, int32_t modeFlags,
                     int32_t boostFlags);

class ug_filter_biquad : public ug_base {
public:
  ug_base* Create() override { return new ug_filter_biquad; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  // Voice clones run side by side in each of the three kernels' forms.
  const VoiceGroupKernel* GroupKernel() const override;

  // Sets k, p and the feedback r from a pitch and a resonance in volts/10.
  void MoogSetCutoff(float v, float res);
  struct LadderCoefficients {
    float k, p, scale;
  };
  LadderCoefficients CutoffCoefficients(float v) const;

  void MoogPlain(int start_pos, int sampleframes);
  void MoogDecay(int start_pos, int sampleframes);
  void MoogModulated(int start_pos, int sampleframes);
  void MoogSettleCheck();
  void OnHostCutSettle() override;

  // Fills the two shared tables for a sample rate (514 entries each).
  static void FillTables(ULookup* scale, ULookup* kp, float sampleRate);

  enum { PN_SIGNAL, PN_PITCH, PN_RESONANCE, PN_OUTPUT, PN_MODE, PN_BOOST, PN_FREQ_SCALE };

  int16_t m_freq_scale = 0;  // 0 volts per octave, 1 volts per kHz
  float m_r = 0.0f;
  float m_x1 = 0.0f;
  float m_p = 0.0f;
  float m_k = 0.0f;
  float m_y1 = 0.0f, m_y1_old = 0.0f, m_y2 = 0.0f, m_y2_old = 0.0f, m_y3 = 0.0f, m_y3_old = 0.0f;
  float m_y4 = 0.0f;
  float m_scale = 0.0f;
  ULookup* m_scale_table = nullptr;
  ULookup* m_kp_table = nullptr;
  float* m_signal = nullptr;
  float* m_pitch = nullptr;
  float* m_resonance = nullptr;
  float* m_output = nullptr;
  bool m_settled = true;
  bool m_flush_owed = false;  // a static ladder's end-of-call flush of x1, left at a host cut

private:
  struct LadderState;
  friend class LadderGroupKernel;
  template <bool kFlushStages>
  void MoogStatic(int start_pos, int sampleframes);
  void ClearStates();
  int16_t m_mode_unused = 0;
  float* m_boost_unused = nullptr;
};
