/*
 * Renders a cosine read through a bent phase. Wave changes go through BuildBreakpoints, which
 * joins the points of one or two waves in one array; pitch changes go through PitchToIncrement,
 * which also decides between sound and silence. ChooseProcessFunction turns that decision and the
 * state of the pitch plug into one of four process functions. ProcessWave finds the curve segment
 * under the phase, reads the table, removes DC and swaps waves where the phase wraps.
 */
#include "modules/oscillators/ug_oscillator_pd.h"

#include <cmath>

namespace {

using Breakpoint = ug_oscillator_pd::Breakpoint;

// In a plain wave c is how far a point moves at full depth: the Saw's middle point sits at 0.5 -
// 0.5 * t, so at t = 0.5 the phase 0.25 already reads the cosine at half a cycle. In a resonant
// wave the points stay put, c is the window and b is not read.
struct WaveDef {
  int count;
  Breakpoint points[6];  // (a, b, c): x = a + t * c, curve value b (window c)
  bool resonant;
};

// Breakpoints of the eight waves, in "Wave1" list order.
const WaveDef kWaves[ug_oscillator_pd::kWaveCount] = {
    {3, {{0, 0, 0}, {0.5f, 0.5f, -0.5f}, {1, 1, 0}}, false},  // Saw
    {6,
     {{0, 0, 0}, {0, 0, 0.25f}, {0.5f, 0.5f, -0.25f}, {0.5f, 0.5f, 0.25f}, {1, 1, -0.25f}, {1, 1, 0}},
     false},                                                             // Square
    {4, {{0, 0, 0}, {0, 0, 0.5f}, {1, 1, -0.5f}, {1, 1, 0}}, false},     // Pulse
    {3, {{0, 0, 0}, {0.5f, 1, -0.5f}, {1, 2, 0}}, false},                // Dbl Sine
    {4, {{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 1, -0.5f}, {1, 1, 0}}, false},  // Saw-Pulse
    {2, {{0, 0, 1}, {1, 1, 0}}, true},                                   // Reso1
    {3, {{0, 0, 0}, {0.5f, 0.5f, 1}, {1, 1, 0}}, true},                  // Reso2
    {3, {{0, 0, 1}, {0.5f, 0.5f, 1}, {1, 1, 0}}, true},                  // Reso3
};

// The 64-bit step keeps values above one cycle defined, and the cut to 32 bits then drops whole
// cycles: 1.25 cycles reads the same place as 0.25.
float CosineAt(const float* t, double cycles) {
  return tw::OscTableRead(t, static_cast<uint32_t>(static_cast<int64_t>(cycles * 4294967296.0)));
}

}  // namespace

ug_oscillator_pd::ug_oscillator_pd() { SET_PROCESS_FUNC(&ug_oscillator_pd::ProcessWave<false>); }

void ug_oscillator_pd::ListPlugs(std::vector<InterfaceObject>& list) {
  InterfaceObject pitch =
      InterfaceObject::Audio(&in_pitch, DR_IN, "Pitch", "5", IO_PLAIN, "1 Volt per Octave, 5V = Middle A");
  pitch.metaData = "100, 0, 10, 0";
  list.push_back(pitch);
  list.push_back(InterfaceObject::Audio(&in_depth, DR_IN, "Modulation Depth", "5", IO_PLAIN,
                                        "Controls Waveshape distortion. 0 to 10 Volts = 0 to 100%"));
  list.push_back(InterfaceObject::Audio(&out, DR_OUT, "Audio Out", "0", 0));
  list.push_back(InterfaceObject::Var(&wave1, DR_IN, DT_LIST, "Wave1", "0",
                                      "Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", IO_PLAIN,
                                      "Selects different wave shapes"));
  list.push_back(InterfaceObject::Var(&wave2, DR_IN, DT_LIST, "Wave2", "0",
                                      "None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", IO_PLAIN,
                                      "Selects different wave shapes"));
  list.push_back(InterfaceObject::Var(&freq_scale, DR_PARAMETER, DT_LIST, "Freq Scale", "0",
                                      "1 Volt/Octave, 1 Volt/kHz ", 0,
                                      "Switches between 1 Volt per Octave or 1 Volt per kHz response."));
}

int ug_oscillator_pd::Open() {
  tw::InitOscPitchTable(*this, m_pitch);
  pitch_table = m_pitch.data;
  const tw::OscBandTable* cosine = tw::OscCosineSet().Richest();
  ug_base::Open();
  increment = 0;
  too_high = false;
  cosine_data = cosine->data;
  cosine_upper_bound = cosine->upper_bound;
  BuildBreakpoints();
  // At such small angles this is about 44 / sample rate, near 0.001 at 44.1 kHz, which puts the DC
  // blocker's corner at about 7 Hz.
  dc_coefficient = static_cast<float>(2.0 * std::sin(21.99115 / EngineSampleRate()));
  ChooseProcessFunction();
  if (PN_OUT < static_cast<int>(plugs.size())) plugs[PN_OUT]->TransmitState(m_clock, ST_RUN);
  return 0;
}

// Crossing the table's upper bound also swaps the process function. When ProcessWave makes the
// call, its loop still renders the samples left in its run before the new function can take over.
uint32_t ug_oscillator_pd::PitchToIncrement(float v) {
  const uint32_t inc = tw::OscPitchToIncrement(pitch_table, freq_scale == 1, v, EngineSampleRate());
  const bool high = cosine_upper_bound < inc;
  if (high != too_high) {
    too_high = high;
    ChooseProcessFunction();
  }
  return inc;
}

int ug_oscillator_pd::AppendWave(int value, int at) {
  const WaveDef& w = kWaves[value];
  for (int i = 0; i < w.count; ++i) breakpoints[at + i] = w.points[i];
  return at + w.count;
}

void ug_oscillator_pd::BuildBreakpoints() {
  current_breakpoint = 0;
  current_wave = 0;
  // List values from a plug are checked before they pick a table row.
  const int first = (wave1 >= 0 && wave1 < kWaveCount) ? wave1 : 0;
  const int second = (wave2 >= 0 && wave2 < kWaveCount) ? wave2 : -1;
  int count = AppendWave(first, 0);
  resonant[0] = kWaves[first].resonant;
  wave_starts[0] = 0;
  wave_starts[1] = 0;
  wave_starts[2] = 0;
  if (second >= 0) {
    // The first wave has at least two points, so a nonzero start also tells that a second wave
    // exists. Saw then Square gives starts 0 and 3 and 9 points in all; the longest pair, 12, fits
    // the array of 16.
    wave_starts[1] = count;
    count = AppendWave(second, count);
    resonant[1] = kWaves[second].resonant;
  } else {
    resonant[1] = false;
  }
  breakpoint_count = count;
}

int ug_oscillator_pd::WaveEnd(int wave) const {
  return (wave == 0 && wave_starts[1] != 0) ? wave_starts[1] : breakpoint_count;
}

void ug_oscillator_pd::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type s) {
  const int plug = c->destination->GetIndex();
  if ((plug == PN_PITCH || plug == PN_FREQ_SCALE) && (s == ST_STATIC || s == ST_STOP)) {
    int pos = GetBlockPosition();
    if (pos < 0 || pos >= EngineBlockSize()) pos = 0;
    increment = PitchToIncrement(in_pitch ? in_pitch[pos] : 0.0f);
  }
  if (plug == PN_WAVE1 || plug == PN_WAVE2) BuildBreakpoints();
  ChooseProcessFunction();
}

void ug_oscillator_pd::ChooseProcessFunction() {
  const bool pitchRuns = PN_PITCH < static_cast<int>(plugs.size()) && plugs[PN_PITCH]->m_state == ST_RUN;
  if (too_high) {
    // While the pitch runs, the silent function has to keep reading it to notice its fall; a
    // static pitch is converted again in OnPlugStateChange.
    if (pitchRuns)
      SET_PROCESS_FUNC(&ug_oscillator_pd::ProcessSilenceRunning);
    else
      SET_PROCESS_FUNC(&ug_oscillator_pd::ProcessSilenceStatic);
  } else if (pitchRuns) {
    SET_PROCESS_FUNC(&ug_oscillator_pd::ProcessWave<true>);
  } else {
    SET_PROCESS_FUNC(&ug_oscillator_pd::ProcessWave<false>);
  }
}

template <bool PitchRuns>
void ug_oscillator_pd::ProcessWave(int pos, int n) {
  const float* cosine = cosine_data;
  const float m = dc_coefficient;
  uint32_t ph = phase;
  uint32_t inc = increment;
  float dc = dc_state;
  int s = current_breakpoint;
  for (int i = 0; i < n; ++i) {
    float t = in_depth[pos + i];
    // Written this way round, the test also turns NaN into 0. The 0.97 cap keeps segments from
    // closing up: the Square's points at 0.25 * t and 0.5 - 0.25 * t would meet at t = 1, but stop
    // at 0.2425 and 0.2575.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 0.97f) t = 0.97f;
    const float v = static_cast<float>(ph >> 9) * (1.0f / 8388608.0f);
    const bool reso = resonant[current_wave];
    const int start = current_wave == 0 ? 0 : wave_starts[1];
    const int end = WaveEnd(current_wave);
    auto x = [&](int k) { return reso ? breakpoints[k].a : breakpoints[k].a + t * breakpoints[k].c; };
    // The search starts from the last sample's segment and goes both ways, because a change of
    // depth can move points past the phase. The limit end - 2 leaves a point s + 1 to interpolate
    // to.
    if (s < start) s = start;
    if (s > end - 2) s = end - 2;
    while (s + 2 < end && x(s + 1) <= v) ++s;
    while (s > start && v < x(s)) --s;
    const float x0 = x(s);
    const float span = x(s + 1) - x0;
    const float f = span > 0.0f ? (v - x0) / span : 0.0f;
    float value;
    if (!reso) {
      const float y = breakpoints[s].b + (breakpoints[s + 1].b - breakpoints[s].b) * f;
      value = CosineAt(cosine, y);
    } else {
      const float w = breakpoints[s].c + (breakpoints[s + 1].c - breakpoints[s].c) * f;
      // At w = 1 this is the bare cosine, at w = 0 a constant 0.5. A depth of 0.5 runs 6 cosine
      // cycles per phase cycle.
      value = 0.5f - 0.5f * w + w * CosineAt(cosine, v * (10.0f * t + 1.0f));
    }
    out[pos + i] = value - dc;
    dc += m * (value - dc);
    if (PitchRuns) inc = PitchToIncrement(in_pitch[pos + i]);
    const uint32_t next = ph + inc;
    // The unsigned sum wraps at the end of a cycle. wave_starts[2] stays 0, so the second wave
    // leads back to the first.
    if (next < ph) {  // a new cycle: the other wave, if any
      if (current_wave + 1 < 3 && wave_starts[current_wave + 1] != 0) {
        ++current_wave;
        s = wave_starts[current_wave];
      } else {
        current_wave = 0;
        s = 0;
      }
    }
    ph = next;
  }
  phase = ph;
  dc_state = dc;
  current_breakpoint = s;
}

void ug_oscillator_pd::ProcessSilenceStatic(int pos, int n) {
  for (int i = 0; i < n; ++i) out[pos + i] = 0.0f;
}

void ug_oscillator_pd::ProcessSilenceRunning(int pos, int n) {
  ProcessSilenceStatic(pos, n);
  increment = PitchToIncrement(in_pitch[pos]);
}

template void ug_oscillator_pd::ProcessWave<true>(int, int);
template void ug_oscillator_pd::ProcessWave<false>(int, int);
