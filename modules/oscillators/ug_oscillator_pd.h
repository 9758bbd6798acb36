// "Phase Dist Osc": a cosine oscillator whose phase passes through a
// piecewise-linear transfer curve before the table read. "Modulation Depth"
// moves the curve's breakpoints, bending a pure cosine (depth 0) towards
// saw, square, pulse and similar shapes; the three resonant waves instead
// window a faster cosine. "Wave2", when set, alternates with "Wave1" cycle
// by cycle. A one-pole DC blocker follows. Above about 0.89 x Nyquist the
// cosine table would alias, so the module writes silence until the pitch
// falls again. Never sleeps; real-time safe after Open.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graph/ug_base.h"
#include "modules/oscillators/OscWaveTables.h"

class ug_oscillator_pd : public ug_base {
public:
  enum PlugIndex { PN_PITCH, PN_DEPTH, PN_OUT, PN_WAVE1, PN_WAVE2, PN_FREQ_SCALE };
  enum { kWaveCount = 8, kMaxBreakpoints = 16 };

  struct Breakpoint {
    float a, b, c;
  };

  ug_oscillator_pd();
  ug_base* Create() override { return new ug_oscillator_pd; }
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;

  uint32_t PitchToIncrement(float v);
  void BuildBreakpoints();
  void ChooseProcessFunction();

  template <bool PitchRuns>
  void ProcessWave(int pos, int n);
  void ProcessSilenceStatic(int pos, int n);
  void ProcessSilenceRunning(int pos, int n);

  uint32_t phase = 0;
  uint32_t increment = 0;
  const uint32_t* pitch_table = nullptr;
  int16_t wave1 = 0;
  int16_t wave2 = 0;
  float dc_state = 0.0f;
  bool too_high = false;
  int32_t wave_starts[3] = {0, 0, 0};
  bool resonant[2] = {false, false};  // per playing wave (0: "Wave1", 1: "Wave2")
  int32_t current_wave = 0;
  Breakpoint breakpoints[kMaxBreakpoints] = {};
  int32_t breakpoint_count = 0;
  int32_t current_breakpoint = 0;
  int16_t freq_scale = 0;
  const float* cosine_data = nullptr;
  uint32_t cosine_upper_bound = 0;
  float dc_coefficient = 0.0f;
  float* in_pitch = nullptr;
  float* in_depth = nullptr;
  float* out = nullptr;

private:
  int AppendWave(int value, int at);
  int WaveEnd(int wave) const;
  tw::OscPitchTable m_pitch;
};
