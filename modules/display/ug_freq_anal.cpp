/*
 * Collects a frame of input over several process calls, analyses it in one go and hands two
 * spectra to the GUI thread. Capture fills the frame and calls Analyse, which sets the atomic flag
 * published; Wait then ignores the input until TakeSpectra has cleared it. That flag decides which
 * thread may touch the spectrum arrays, so each side must finish with them before changing it.
 */
#include "modules/display/ug_freq_anal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

ug_freq_anal::ug_freq_anal() {
  m_flags |= UGF_NO_POLYPHONY | UGF_NO_VOICE_MONITOR;
  // The linear spectrum is a running average, so it climbs from this floor: a first result of 0 dB
  // shows as -75.
  std::fill(std::begin(linear), std::end(linear), -100.0f);
  std::fill(std::begin(log_bands), std::end(log_bands), -100.0f);
  for (int i = 0; i < kFrame; ++i) {
    const double s = std::sin(std::numbers::pi * i / kFrame);
    window[i] = static_cast<float>(s * s);
  }
}

void ug_freq_anal::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(&input, DR_IN, "Signal in", "0", IO_NO_POLYPHONY));
  list.push_back(InterfaceObject::Var(&frequency_scale, DR_PARAMETER, DT_LIST, "Frequency Scale", "1", "Linear, Log", 0,
                                      "Changes Frequency scaling"));
}

int ug_freq_anal::Open() {
  ug_base::Open();
  capture_count = 0;
  SET_PROCESS_FUNC(&ug_freq_anal::Capture);
  return 0;
}

void ug_freq_anal::Capture(int pos, int count) {
  // Input beyond the end of the frame is dropped: with 1000 samples captured, a block of 64 gives
  // 24.
  const int n = std::min(count, kFrame - capture_count);
  std::memcpy(capture + capture_count, input + pos, sizeof(float) * static_cast<size_t>(n));
  capture_count += n;
  if (capture_count < kFrame) return;
  Analyse();
  SET_PROCESS_FUNC(&ug_freq_anal::Wait);
}

void ug_freq_anal::Wait(int /*pos*/, int /*count*/) {
  if (!published.load(std::memory_order_acquire)) SET_PROCESS_FUNC(&ug_freq_anal::Capture);
}

float ug_freq_anal::MagnitudeAt(double bin) const {
  // The clamp and the early return for the last bin keep magnitude[i + 1] inside the array.
  const double b = std::clamp(bin, 0.0, double(kFrame / 2));
  const int i = static_cast<int>(b);
  if (i >= kFrame / 2) return magnitude[kFrame / 2];
  const double f = b - i;
  return static_cast<float>(magnitude[i] * (1.0 - f) + magnitude[i + 1] * f);
}

void ug_freq_anal::Analyse() {
  capture_count = 0;
  ++analyses;
  for (int i = 0; i < kFrame; ++i) {
    re[i] = window[i] * capture[i];
    im[i] = 0.0f;
  }
  fft.Forward(re, im);
  constexpr int half = kFrame / 2;
  for (int k = 1; k < half; ++k) magnitude[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
  magnitude[0] = std::fabs(re[0]) * 0.5f;
  magnitude[half] = std::fabs(re[half]);

  const double rate = std::max(1.0, double(EngineSampleRate()));
  const double step = 11.0 / kLogBands;
  for (int i = 0; i < kLogBands; ++i) {
    const double p = i * step;
    // Band edges as fractional bins, half a step either side of the centre. At 48 kHz band 480 is
    // centred on 10240 Hz and runs from about 217.4 to 220.5, so it sums part of bin 217, two
    // trapezoids and part of bin 220.
    const double lo = 10.0 * std::exp2(p - step / 2) / rate * kFrame + 0.5;
    const double hi = std::min(10.0 * std::exp2(p + step / 2) / rate * kFrame + 0.5, double(half));
    double value = 0.0;
    // A band starting above half the sample rate keeps 0; the 1e-11 floor below keeps its
    // logarithm finite.
    if (lo <= half) {
      const int q = static_cast<int>(lo), r = static_cast<int>(hi);
      if (q != r) {
        value = MagnitudeAt(lo) * (1.0 - (lo - q));
        for (int k = q + 1; k <= r - 1; ++k) value += (magnitude[k] + magnitude[k + 1]) * 0.5;
        value += (hi - r) * MagnitudeAt(hi);
      } else {
        value = MagnitudeAt((lo + hi) / 2) * (hi - lo);
      }
    }
    log_bands[i] = static_cast<float>(10.0 * std::log10(std::max(value, 1e-11) * 0.1025390625));
  }
  for (int k = 0; k < half; ++k) {
    const double db = 10.0 * std::log10(std::max(double(magnitude[k]), 1e-11) * 0.00839843787252903);
    linear[k] = static_cast<float>((3.0 * linear[k] + db) / 4.0);
  }
  published.store(true, std::memory_order_release);
  RequestGuiRefresh();
}

bool ug_freq_anal::TakeSpectra(float* linearOut, float* logOut) {
  if (!published.load(std::memory_order_acquire)) return false;
  std::memcpy(linearOut, linear, sizeof linear);
  std::memcpy(logOut, log_bands, sizeof log_bands);
  // Cleared only after both copies, since Analyse may overwrite the arrays once Wait sees false.
  published.store(false, std::memory_order_release);
  return true;
}
