// Ctl_FreqAn ("Freq Analyser") and Ctl_FreqResp ("Freq Response Test"):
// panel displays of what their DSP twins compute.
//
// The analyser's twin (ug_freq_anal) owns the buffers it writes on the
// audio thread and publishes a finished pair of spectra with a flag; the
// display copies them into buffers of its own when the application runs
// its refresh (GUI thread), so a paint never reads memory the audio thread
// is writing. Until the first spectrum arrives every level is -100 dB (a
// flat line below the bottom edge).
//
// The response display draws up to ten curves from a table of 100 points
// each, lent to its twin; the twin keeps the address and never writes it,
// so the table stays zero-filled and the curves lie along the bottom edge.
//
// They paint with the device context they are given into the client area
// of their panel object. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "modules/display/DisplaySources.h"
#include "project/app/doc/Ctl_SelfDrawing.h"

class Ctl_FreqAn : public Ctl_SelfDrawing {
  DECLARE_SERIAL(Ctl_FreqAn)

public:
  static constexpr int kLinearSize = 1024;  // bins 0..511 are shown
  static constexpr int kLogSize = tw::ISpectrumSource::kLogBands;

  explicit Ctl_FreqAn(Module_Info* type = nullptr);
  CVisualOb* CreateVisualObject(int32_t kind) override;
  void SendValueToDsp() override {}
  // Takes the newest spectra from the twin, when it has published some,
  // and repaints.
  void Refresh() override;
  void OnPaint(CVisualOb* host, CDC& dc) override;
  void GetSize(int32_t& w, int32_t& h) override {
    w = 128;
    h = 50;
  }
  // Paints the display into an area of w by h pixels.
  void Paint(CDC& dc, int w, int h);

  const float* Linear() const { return m_linear; }
  const float* Log() const { return m_log; }
  // "Frequency Scale" is "0" (linear) or anything else (logarithmic).
  bool IsLogScale();
  // The rate the linear scale is labelled from: that of the engine the
  // twin runs in, else the one the document's application starts its
  // engine with (44100 Hz outside a document).
  float EngineSampleRate();

  // 900 -> "900", 1500 -> "1.5k", 20000 -> "20k".
  static std::string FormatFrequency(double hz);
  // The y of a level in dB in an area h pixels high (5 dB at the top,
  // -70 dB at the bottom), limited to 0..1000.
  static int LevelY(float db, int h);

private:
  float m_linear[kLinearSize];
  float m_log[kLogSize];
};

class Ctl_FreqResp : public Ctl_SelfDrawing {
  DECLARE_SERIAL(Ctl_FreqResp)

public:
  static constexpr int kRows = 100;
  static constexpr int kColumns = 12;
  static constexpr int kCurves = 10;

  explicit Ctl_FreqResp(Module_Info* type = nullptr);
  ug_base* CreateDspObject() override;
  void SendValueToDsp() override {}
  void OnPaint(CVisualOb* host, CDC& dc) override;
  void Paint(CDC& dc, int w, int h);
  // Row j (a point), column i (a curve): height in pixels above the bottom.
  int32_t (&Table())[kRows][kColumns] { return m_table; }

private:
  int32_t m_table[kRows][kColumns] = {};
};

namespace tw {
void RegisterAnalyserDisplays();
}  // namespace tw
