// ug_freq_anal: "Freq Analyser", a spectrum analyser for the panel.
//
// The module captures 1024 input samples, windows them (sin^2), takes a
// 1024-point FFT and turns the magnitudes into two spectra in dB: 512
// linear-frequency bins (bin k at k * rate / 1024, smoothed over frames as
// a = (3a + new) / 4) and 528 log-frequency bands covering 11 octaves up
// from 10 Hz. Both live in buffers the module owns; a finished pair is
// published by a flag (ISpectrumSource) and a GUI refresh is requested.
// The module then waits, without writing, until the twin has taken the
// spectra, so one spectrum is computed per displayed refresh and never more
// often than once per 1024 samples.
//
// It runs once, in voice 0 (no polyphony, no voice monitor in front).
//
// Threads: construction on the build thread; processing on the audio thread
// without heap calls; TakeSpectra on the GUI thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/graph/ug_base.h"
#include "modules/display/DisplaySources.h"
#include "modules/display/Fft.h"

class ug_freq_anal : public ug_base, public tw::ISpectrumSource {
public:
  static constexpr int kFrame = 1024;

  ug_freq_anal();
  ug_base* Create() override { return new ug_freq_anal; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;

  bool TakeSpectra(float* linear, float* log) override;
  // Spectra computed since Open.
  int Analyses() const { return analyses; }

private:
  void Capture(int pos, int count);
  void Wait(int pos, int count);
  void Analyse();
  // m at a fractional bin, interpolated linearly.
  float MagnitudeAt(double bin) const;

  float linear[kLinearBins];
  float log_bands[kLogBands];
  float capture[kFrame];
  int16_t frequency_scale = 1;
  float* input = nullptr;
  int capture_count = 0;
  int analyses = 0;
  float re[kFrame];
  float im[kFrame];
  float magnitude[kFrame / 2 + 1];
  float window[kFrame];
  tw::Fft fft{10};
  std::atomic<bool> published{false};
};
