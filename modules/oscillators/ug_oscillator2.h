// "Oscillator": a band-limited wavetable oscillator (sine, saw, ramp,
// triangle, pulse, white and pink noise) with 1 V/octave or 1 V/kHz pitch,
// hard sync with sub-sample timing and phase modulation.
//
// The per-sample work is done by kernels picked whenever an input's state
// changes: one of sixteen table kernels (shape x pitch static or running x
// phase modulation static or running) or a noise kernel. Two wrappers sit
// on top of a table kernel when needed:
// - the table cross-fade: when the pitch moves into another band table, 20
//   samples are rendered with both tables and mixed, so the change of
//   harmonics does not click;
// - the sync scanner: splits the block at rising edges of "Sync" and resets
//   the phase at the interpolated crossing; with "Sync X-Fade (Anti Alias)"
//   the 4 samples after a reset mix the old phase into the new one.
// Both render the kernel twice over a few samples into small member
// buffers, so nothing allocates after Open. The output always runs: the
// module never sleeps.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graph/ug_base.h"
#include "modules/oscillators/OscWaveTables.h"

class ug_oscillator2 : public ug_base {
public:
  typedef void (ug_oscillator2::*kernel_ptr)(float* dst, int pos, int n);

  enum Waveform : int16_t { WS_SINE, WS_SAW, WS_RAMP, WS_TRIANGLE, WS_PULSE, WS_WHITE_NOISE, WS_PINK_NOISE };
  enum PlugIndex {
    PN_PITCH,
    PN_PULSE_WIDTH,
    PN_WAVEFORM,
    PN_OUT,
    PN_SYNC,
    PN_PHASE_MOD,
    PN_FREQ_SCALE,
    PN_PM_DEPTH,
    PN_SMOOTH,
    PN_SYNC_XFADE
  };
  static constexpr int kTableFadeLength = 20;
  static constexpr int kSyncFadeLength = 4;

  ug_oscillator2();
  ug_base* Create() override { return new ug_oscillator2; }
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;

  uint32_t PitchToIncrement(float v) const;
  void SelectTableSet();
  void SelectBandTable(uint32_t increment);
  void ChooseProcessFunction();

  // Process functions (audio thread).
  void ProcessKernel(int pos, int n);
  void SelectBandFromPendingFade(int pitchPos);
  void OnHostCutSettle() override;
  void StartKernelAfreshAfterFade();
  void ProcessTableFade(int pos, int n);
  void ProcessSync(int pos, int n);
  void ProcessWhiteNoise(int pos, int n);
  void ProcessPinkNoise(int pos, int n);

  // Kernels: write n samples to dst, reading the inputs from block
  // position pos (audio thread).
  template <int Shape, bool PitchRuns, bool PmRuns>
  void TableKernel(float* dst, int pos, int n);
  void TableCrossFade(float* dst, int pos, int n);
  void SyncCrossFade(float* dst, int pos, int n);

  // Process-wide state of the noise generator (one sequence for every
  // oscillator); exposed for tests.
  static void SetNoiseState(uint32_t s);

  // State (public for tests, as the engine's modules keep theirs).
  uint32_t phase = 0;
  uint32_t increment = 0;
  uint32_t upper_bound = 0;
  uint32_t lower_bound = 0;
  const tw::OscBandTable* current_table = nullptr;
  const tw::OscBandTable* target_table = nullptr;
  int16_t waveform = WS_SAW;
  int16_t freq_scale = 0;
  const tw::OscTableSet* table_set = nullptr;
  float pink[6] = {};
  float last_sync = 0.0f;
  bool smooth_peaks = true;
  bool sync_xfade = true;
  uint32_t pulse_offset = 0;
  uint32_t sync_phase_diff = 0;
  int32_t sync_fade_count = 0;
  int32_t table_fade_count = 0;
  float m_table_fade_x = 0.0f;         // the table fade's mix where its last call ended
  float m_sync_fade_x = 0.0f;          // the same for the sync fade
  bool m_band_select_pending = false;  // a cut fade's choice of band, made by the call going on
  // A fade ended exactly where only the host's call cut the run: uncut, the
  // kernel would have been called afresh there, so the call going on does
  // not continue the kernel's call.
  bool m_fade_ended_at_cut = false;
  kernel_ptr kernel_fade = nullptr;
  kernel_ptr kernel_sync = nullptr;
  kernel_ptr m_sync_fade_inner = nullptr;  // the kernel the sync fade in progress runs
  bool sync_low = false;
  int32_t pm_offset = 0;
  const float* table_data = nullptr;
  float* in_pitch = nullptr;
  float* in_pulse_width = nullptr;
  float* in_sync = nullptr;
  float* in_phase_mod = nullptr;
  float* in_pm_depth = nullptr;
  float* out = nullptr;

private:
  void OnOpenClock();
  void SyncReset(float prev, float cur, int pos);
  bool Running(int plug) const;
  float CurrentValue(const float* buffer) const;
  tw::OscPitchTable m_pitch;
  float m_fade_scratch[kTableFadeLength] = {};
  float m_sync_scratch[kSyncFadeLength] = {};
};
