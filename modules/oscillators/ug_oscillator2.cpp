#include "modules/oscillators/ug_oscillator2.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/graph/HostCut.h"

using tw::OscBandTable;
using tw::OscTableRead;

namespace {

enum Shape { SHAPE_PLAIN, SHAPE_RAMP, SHAPE_PULSE, SHAPE_PULSE_PWM };

// One noise sequence for the process. Relaxed loads and stores: two engines
// on two threads may repeat a stretch of the sequence, which is harmless.
std::atomic<uint32_t> g_noise_state{0};

float ClampPulseWidth(float w) {
  if (!(w >= -0.99f)) return -0.99f;  // also NaN
  return w > 0.99f ? 0.99f : w;
}

uint32_t PulseOffset(float w) { return static_cast<uint32_t>((1.0f - ClampPulseWidth(w)) * 2147483648.0f); }

float WhiteNoise(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  const uint32_t bits = 0x3F800000u | (s & 0x7FFFFFu);  // 1 + (s & 0x7FFFFF) / 2^23
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f - 1.5f;
}

// dst = (1 - x) * dst + x * old, x falling by step before each sample;
// returns x after the last sample.
float MixFade(float* dst, const float* old, int n, float x, float step) {
  for (int i = 0; i < n; ++i) {
    x -= step;
    dst[i] = (1.0f - x) * dst[i] + x * old[i];
  }
  return x;
}

InterfaceObject AudioIn(float** ptr, const char* name, const char* def, const char* meta, const char* help) {
  InterfaceObject io = InterfaceObject::Audio(ptr, DR_IN, name, def, IO_PLAIN, help);
  io.metaData = meta;
  return io;
}

}  // namespace

ug_oscillator2::ug_oscillator2() {
  SET_PROCESS_FUNC(&ug_oscillator2::ProcessKernel);
  kernel_fade = kernel_sync = &ug_oscillator2::TableKernel<SHAPE_PLAIN, false, false>;
}

void ug_oscillator2::SetNoiseState(uint32_t s) { g_noise_state.store(s, std::memory_order_relaxed); }

void ug_oscillator2::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(AudioIn(&in_pitch, "Pitch", "5", "100, 0, 10, 0", "1 Volt per Octave, 5V = Middle A"));
  list.push_back(
      AudioIn(&in_pulse_width, "Pulse Width", "5", "", "Width of rectangular pulse. -10 to 10 Volts = 0 to 100%"));
  list.push_back(InterfaceObject::Var(&waveform, DR_IN, DT_LIST, "Waveform", "1",
                                      "Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise", IO_PLAIN,
                                      "Selects different wave shapes"));
  list.push_back(InterfaceObject::Audio(&out, DR_OUT, "Audio Out", "0", 0));
  list.push_back(AudioIn(&in_sync, "Sync", "0", "100, 0, 5, -5",
                         "Syncs this Oscillator to an external signal, usually another oscillator to produce a "
                         "gnarly sound."));
  list.push_back(AudioIn(&in_phase_mod, "Phase Mod", "0", "100, 0, 10, 0",
                         "Varies the phase (-5 to +5 Volts), used for yamaha style frequency modulation.  Don't "
                         "work on Pulse waveform."));
  list.push_back(InterfaceObject::Var(&freq_scale, DR_PARAMETER, DT_LIST, "Freq Scale", "0",
                                      "1 Volt/Octave, 1 Volt/kHz ", 0,
                                      "Switches between 1 Volt per Octave or 1 Volt per kHz response."));
  list.push_back(
      AudioIn(&in_pm_depth, "PM Depth", "5", "100, 0, 10, 0", "Varies the phase modulation depth (0 to 10 Volts)"));
  list.push_back(InterfaceObject::Var(&smooth_peaks, DR_PARAMETER, DT_BOOL, "Smooth Peaks (Gibbs Effect)", "1", "", 0,
                                      "Improves the Wave Appearance by rolling off upper harmonics, reduces wave "
                                      "'brightness' though."));
  list.push_back(InterfaceObject::Var(&sync_xfade, DR_PARAMETER, DT_BOOL, "Sync X-Fade (Anti Alias)", "1", "", 0,
                                      "Reduces Alias noise when Syncing at Audio rates. Can be disabled to provide "
                                      "precise note-on phase sync (usefull for phase modulation patches)"));
}

// --- helpers ---

bool ug_oscillator2::Running(int plug) const {
  return plug < static_cast<int>(plugs.size()) && plugs[plug]->m_state == ST_RUN;
}

float ug_oscillator2::CurrentValue(const float* buffer) const {
  if (!buffer) return 0.0f;
  int pos = GetBlockPosition();
  if (pos < 0 || pos >= EngineBlockSize()) pos = 0;
  return buffer[pos];
}

uint32_t ug_oscillator2::PitchToIncrement(float v) const {
  return tw::OscPitchToIncrement(m_pitch.data, freq_scale == 1, v, EngineSampleRate());
}

// --- open and state changes ---

int ug_oscillator2::Open() {
  tw::InitOscPitchTable(*this, m_pitch);
  // The process-wide sets are built here, off the process path.
  tw::OscSineSet();
  tw::OscSilenceTable();
  tw::OscSawSet(true);
  tw::OscSawSet(false);
  tw::OscTriangleSet();
  ug_base::Open();
  SelectTableSet();
  ChooseProcessFunction();
  if (PN_OUT < static_cast<int>(plugs.size())) plugs[PN_OUT]->TransmitState(m_clock, ST_RUN);
  QueueCallback(m_clock, UG_FUNC(&ug_oscillator2::OnOpenClock));
  return 0;
}

void ug_oscillator2::OnOpenClock() {
  pm_offset = tw::OscPhaseOffset(CurrentValue(in_phase_mod) * CurrentValue(in_pm_depth));
  phase = 0u - static_cast<uint32_t>(pm_offset);
  sync_low = CurrentValue(in_sync) <= 0.0f;
}

void ug_oscillator2::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type s) {
  const int plug = c->destination->GetIndex();
  const bool settled = s == ST_STATIC || s == ST_STOP;
  if (plug == PN_PHASE_MOD && settled) {
    const int32_t next = tw::OscPhaseOffset(CurrentValue(in_phase_mod) * CurrentValue(in_pm_depth));
    phase += static_cast<uint32_t>(pm_offset) - static_cast<uint32_t>(next);
    pm_offset = next;
  }
  if (plug == PN_SYNC && settled) {
    const float v = CurrentValue(in_sync);
    if ((v <= 0.0f) != sync_low) {
      sync_low = !sync_low;
      if (!sync_low) {
        pm_offset = tw::OscPhaseOffset(CurrentValue(in_phase_mod) * CurrentValue(in_pm_depth));
        const uint32_t next = 0u - static_cast<uint32_t>(pm_offset);
        sync_phase_diff = phase - next;
        phase = next;
        if (sync_xfade) sync_fade_count = kSyncFadeLength;
      }
    }
  }
  if ((plug == PN_PITCH || plug == PN_FREQ_SCALE) && settled && waveform < WS_WHITE_NOISE) {
    increment = PitchToIncrement(CurrentValue(in_pitch));
    SelectBandTable(increment);
  }
  if (plug == PN_WAVEFORM || plug == PN_SMOOTH) SelectTableSet();
  ChooseProcessFunction();
}

void ug_oscillator2::SelectTableSet() {
  if (waveform < WS_SINE || waveform > WS_PINK_NOISE) waveform = WS_SAW;
  switch (waveform) {
    case WS_SINE: table_set = &tw::OscSineSet(); break;
    case WS_TRIANGLE: table_set = &tw::OscTriangleSet(); break;
    case WS_SAW:
    case WS_RAMP:
    case WS_PULSE: table_set = &tw::OscSawSet(smooth_peaks); break;
    default: table_set = nullptr; break;
  }
  lower_bound = upper_bound = 0xFFFFFFFFu;
  if (table_set) {
    current_table = target_table = table_set->Richest();
    increment = PitchToIncrement(CurrentValue(in_pitch));
    SelectBandTable(increment);
  } else {
    current_table = target_table = tw::OscSineSet().Richest();
    increment = 0;
  }
  table_data = current_table->data;
}

void ug_oscillator2::SelectBandTable(uint32_t a) {
  if (table_fade_count <= 0 && !(lower_bound <= a && a <= upper_bound) && table_set && !table_set->Empty()) {
    size_t i = table_set->tables.size() - 1;
    const OscBandTable* target;
    if (table_set->tables[i]->upper_bound < a) {
      target = &tw::OscSilenceTable();
    } else {
      while (i > 0 && a < table_set->tables[i]->switch_threshold) --i;
      target = table_set->tables[i].get();
    }
    target_table = target;
    table_fade_count = kTableFadeLength;
    ChooseProcessFunction();
    lower_bound = target->lower_bound;
    upper_bound = target->upper_bound;
  }
  if (current_table) table_data = current_table->data;
}

void ug_oscillator2::ChooseProcessFunction() {
  if (waveform == WS_WHITE_NOISE) {
    SET_PROCESS_FUNC(&ug_oscillator2::ProcessWhiteNoise);
    return;
  }
  if (waveform == WS_PINK_NOISE) {
    SET_PROCESS_FUNC(&ug_oscillator2::ProcessPinkNoise);
    return;
  }
  const bool pwmRuns = Running(PN_PULSE_WIDTH);
  if (waveform == WS_PULSE && !pwmRuns) pulse_offset = PulseOffset(CurrentValue(in_pulse_width));

  static const kernel_ptr kKernels[4][2][2] = {
      {{&ug_oscillator2::TableKernel<SHAPE_PLAIN, false, false>,
        &ug_oscillator2::TableKernel<SHAPE_PLAIN, false, true>},
       {&ug_oscillator2::TableKernel<SHAPE_PLAIN, true, false>, &ug_oscillator2::TableKernel<SHAPE_PLAIN, true, true>}},
      {{&ug_oscillator2::TableKernel<SHAPE_RAMP, false, false>, &ug_oscillator2::TableKernel<SHAPE_RAMP, false, true>},
       {&ug_oscillator2::TableKernel<SHAPE_RAMP, true, false>, &ug_oscillator2::TableKernel<SHAPE_RAMP, true, true>}},
      {{&ug_oscillator2::TableKernel<SHAPE_PULSE, false, false>,
        &ug_oscillator2::TableKernel<SHAPE_PULSE, false, true>},
       {&ug_oscillator2::TableKernel<SHAPE_PULSE, true, false>, &ug_oscillator2::TableKernel<SHAPE_PULSE, true, true>}},
      {{&ug_oscillator2::TableKernel<SHAPE_PULSE_PWM, false, false>,
        &ug_oscillator2::TableKernel<SHAPE_PULSE_PWM, false, true>},
       {&ug_oscillator2::TableKernel<SHAPE_PULSE_PWM, true, false>,
        &ug_oscillator2::TableKernel<SHAPE_PULSE_PWM, true, true>}},
  };
  int shape = SHAPE_PLAIN;
  if (waveform == WS_RAMP) shape = SHAPE_RAMP;
  if (waveform == WS_PULSE) shape = pwmRuns ? SHAPE_PULSE_PWM : SHAPE_PULSE;
  const kernel_ptr k = kKernels[shape][Running(PN_PITCH) ? 1 : 0][Running(PN_PHASE_MOD) ? 1 : 0];
  kernel_fade = kernel_sync = k;
  SET_PROCESS_FUNC(&ug_oscillator2::ProcessKernel);
  if (Running(PN_SYNC) || sync_fade_count > 0) {
    SET_PROCESS_FUNC(&ug_oscillator2::ProcessSync);
    if (table_fade_count > 0) kernel_sync = &ug_oscillator2::TableCrossFade;
  } else if (table_fade_count > 0) {
    SET_PROCESS_FUNC(&ug_oscillator2::ProcessTableFade);
  }
}

// --- kernels ---

template <int Shape, bool PitchRuns, bool PmRuns>
void ug_oscillator2::TableKernel(float* dst, int pos, int n) {
  // The band follows a running pitch at each call's start; a call that
  // goes on across the host's cut is no new start.
  if (PitchRuns && !m_run_continues) SelectBandTable(PitchToIncrement(in_pitch[pos]));
  // The sample rate is asked for once per block (an out-of-line call).
  const float rate = PitchRuns ? EngineSampleRate() : 0.0f;
  const bool perKhz = freq_scale == 1;
  const float* t = table_data;
  uint32_t ph = phase;
  uint32_t inc = increment;
  int32_t pm = pm_offset;
  const uint32_t fixedOffset = pulse_offset;
  for (int i = 0; i < n; ++i) {
    float v;
    if (Shape == SHAPE_PLAIN) {
      v = OscTableRead(t, ph);
    } else if (Shape == SHAPE_RAMP) {
      v = -OscTableRead(t, ph);
    } else if (Shape == SHAPE_PULSE) {
      v = OscTableRead(t, ph - fixedOffset) - OscTableRead(t, ph);
    } else {
      v = OscTableRead(t, ph - PulseOffset(in_pulse_width[pos + i])) - OscTableRead(t, ph);
    }
    dst[i] = v;
    if (PitchRuns) inc = tw::OscPitchToIncrement(m_pitch.data, perKhz, in_pitch[pos + i], rate);
    if (PmRuns) {
      const int32_t p = tw::OscPhaseOffset(in_phase_mod[pos + i] * in_pm_depth[pos + i]);
      ph += inc + (static_cast<uint32_t>(pm) - static_cast<uint32_t>(p));
      pm = p;
    } else {
      ph += inc;
    }
  }
  phase = ph;
  pm_offset = pm;
}

void ug_oscillator2::TableCrossFade(float* dst, int pos, int total) {
  if (m_run_continues && table_fade_count == kTableFadeLength) {
    // A fade chosen in the call that the host's cut split starts at the
    // next call, as it would uncut: this call goes on with the old table,
    // and at its end makes the band choice the uncut call made there.
    (this->*kernel_fade)(dst, pos, total);
    m_run_continues = false;
    if (m_band_select_pending && !m_run_continued) SelectBandFromPendingFade(pos + total - 1);
    return;
  }
  const int n = std::min(total, table_fade_count);
  const kernel_ptr inner = kernel_fade;
  const uint32_t ph = phase;
  const int32_t pm = pm_offset;
  const OscBandTable* old = current_table;
  (this->*inner)(m_fade_scratch, pos, n);
  phase = ph;
  pm_offset = pm;
  current_table = target_table;
  table_data = current_table->data;
  (this->*inner)(dst, pos, n);
  // A fade that a host's call cut goes on where it stopped; every other
  // call starts it from what is left of it.
  const float x = m_run_continues && table_fade_count < kTableFadeLength ? m_table_fade_x
                                                                         : static_cast<float>(table_fade_count) * 0.05f;
  m_run_continues = false;  // later calls in this run start afresh, as they would uncut
  m_table_fade_x = MixFade(dst, m_fade_scratch, n, x, 0.047619049f);
  table_fade_count -= n;
  if (table_fade_count > 0) {
    current_table = old;  // the fade goes on in the next call
    table_data = current_table->data;
    return;
  }
  const bool hostCut = tw::EndsAtHostCut(*this, pos + total);
  if (n < total)
    (this->*inner)(dst + n, pos + n, total - n);
  else
    m_fade_ended_at_cut = hostCut;
  // The band is chosen again from the call's last "Pitch" sample; where
  // only the host's call ends the run, from the last sample of the call
  // that goes on from it (ProcessKernel).
  if (hostCut)
    m_band_select_pending = true;
  else
    SelectBandTable(PitchToIncrement(in_pitch[pos + total - 1]));
  ChooseProcessFunction();
}

void ug_oscillator2::SyncCrossFade(float* dst, int pos, int total) {
  const int n = std::min(total, sync_fade_count);
  const bool continues = m_run_continues;
  // One call's fade runs one inner kernel to its end; a fade that the
  // host's call cut goes on with the kernel it started with.
  const bool fadeGoesOn = continues && sync_fade_count < kSyncFadeLength && m_sync_fade_inner;
  const kernel_ptr inner = fadeGoesOn ? m_sync_fade_inner : kernel_sync;
  m_sync_fade_inner = inner;
  // The inner kernel may be the table cross-fade: both runs start from the
  // same table state.
  const uint32_t ph = phase;
  const int32_t pm = pm_offset;
  const OscBandTable* table = current_table;
  const int32_t fade = table_fade_count;
  const float fadeX = m_table_fade_x;
  phase = ph + sync_phase_diff;
  (this->*inner)(m_sync_scratch, pos, n);
  phase = ph;
  pm_offset = pm;
  current_table = table;
  table_data = table->data;
  table_fade_count = fade;
  m_table_fade_x = fadeX;
  m_run_continues = continues;
  (this->*inner)(dst, pos, n);
  // As the table fade: a sync fade cut by the host's call goes on.
  const float x = fadeGoesOn ? m_sync_fade_x : static_cast<float>(sync_fade_count) * 0.25f;
  m_run_continues = false;
  m_sync_fade_x = MixFade(dst, m_sync_scratch, n, x, 0.2f);
  sync_fade_count -= n;
  if (n < total)
    (this->*kernel_sync)(dst + n, pos + n, total - n);
  else if (sync_fade_count <= 0)
    m_fade_ended_at_cut = tw::EndsAtHostCut(*this, pos + total);
}

void ug_oscillator2::SyncReset(float prev, float cur, int pos) {
  const uint32_t inc = PitchToIncrement(in_pitch[pos]);
  pm_offset = tw::OscPhaseOffset(in_phase_mod[pos] * in_pm_depth[pos]);
  // Fraction of a sample since the crossing; an input that is not a number
  // resets to the crossing itself.
  double frac = static_cast<double>(cur) / (static_cast<double>(cur) - prev);
  if (!(frac >= 0.0)) frac = 0.0;
  if (frac > 1.0) frac = 1.0;
  const uint32_t next = static_cast<uint32_t>(inc * frac) - static_cast<uint32_t>(pm_offset);
  sync_phase_diff = phase - next;
  phase = next;
  if (sync_xfade) sync_fade_count = kSyncFadeLength;
}

// --- process functions ---

void ug_oscillator2::StartKernelAfreshAfterFade() {
  if (!m_fade_ended_at_cut) return;
  m_fade_ended_at_cut = false;
  m_run_continues = false;
}

void ug_oscillator2::ProcessKernel(int pos, int n) {
  StartKernelAfreshAfterFade();
  (this->*kernel_fade)(out + pos, pos, n);
  if (m_band_select_pending && !m_run_continued) SelectBandFromPendingFade(pos + n - 1);
}

// A choice of band left by a fade that the host's call cut, when the run
// does not go on from the cut: made from the sample before the cut, as the
// uncut call would have made it at its end.
void ug_oscillator2::OnHostCutSettle() {
  m_fade_ended_at_cut = false;  // the next call starts afresh anyway
  const int pos = GetBlockPosition();
  if (m_band_select_pending && pos > 0) SelectBandFromPendingFade(pos - 1);
}

void ug_oscillator2::SelectBandFromPendingFade(int pitchPos) {
  m_band_select_pending = false;
  SelectBandTable(PitchToIncrement(in_pitch[pitchPos]));
  ChooseProcessFunction();
}

void ug_oscillator2::ProcessTableFade(int pos, int n) {
  StartKernelAfreshAfterFade();
  TableCrossFade(out + pos, pos, n);
}

void ug_oscillator2::ProcessSync(int pos, int n) {
  const float* s = in_sync;
  const int end = pos + n;
  int i = pos;
  for (;;) {
    int j = i;
    while (j < end && (s[j] <= 0.0f) == sync_low) ++j;
    if (j > i) {
      StartKernelAfreshAfterFade();
      if (sync_fade_count > 0)
        SyncCrossFade(out + i, i, j - i);
      else
        (this->*kernel_sync)(out + i, i, j - i);
    }
    m_run_continues = false;  // what follows a sync edge starts afresh
    if (j >= end) break;
    // A band choice left by a fade that the host's call cut is made where
    // the uncut fade's call ends: at this edge.
    if (m_band_select_pending && j > 0) SelectBandFromPendingFade(j - 1);
    sync_low = !sync_low;
    if (!sync_low) SyncReset(j > 0 ? s[j - 1] : last_sync, s[j], j);
    i = j;
  }
  last_sync = s[end - 1];
  if (m_band_select_pending && !m_run_continued) SelectBandFromPendingFade(end - 1);
  if (sync_fade_count <= 0 && PN_SYNC < static_cast<int>(plugs.size()) && plugs[PN_SYNC]->m_state == ST_STOP)
    ChooseProcessFunction();
}

void ug_oscillator2::ProcessWhiteNoise(int pos, int n) {
  uint32_t s = g_noise_state.load(std::memory_order_relaxed);
  float* o = out + pos;
  for (int i = 0; i < n; ++i) o[i] = WhiteNoise(s);
  g_noise_state.store(s, std::memory_order_relaxed);
}

void ug_oscillator2::ProcessPinkNoise(int pos, int n) {
  uint32_t s = g_noise_state.load(std::memory_order_relaxed);
  float* o = out + pos;
  float b0 = pink[0], b1 = pink[1], b2 = pink[2], b3 = pink[3], b4 = pink[4], b5 = pink[5];
  for (int i = 0; i < n; ++i) {
    const float w = WhiteNoise(s);
    b0 = 0.997f * b0 + 0.029591f * w;
    b1 = 0.985f * b1 + 0.032534f * w;
    b2 = 0.95f * b2 + 0.048056f * w;
    b3 = 0.85f * b3 + 0.090579f * w;
    b4 = 0.62f * b4 + 0.10899f * w;
    b5 = 0.25f * b5 + 0.255784f * w;
    o[i] = b0 + b1 + b2 + b3 + b4 + b5;
  }
  pink[0] = b0, pink[1] = b1, pink[2] = b2, pink[3] = b3, pink[4] = b4, pink[5] = b5;
  g_noise_state.store(s, std::memory_order_relaxed);
}
