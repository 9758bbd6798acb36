/*
 * Draws the genetic programmer's state into a device context without changing that state. The
 * entry point finds a skin, sets up pen and font, lets the display mode choose one picture and
 * writes the labels over it. Spectrogram pictures have a pixel pass followed by a curve of the
 * selected band, so the curve stays visible on top.
 */
#include "modules/genprog/GenProgPanel.h"

#include <cmath>
#include <cstdlib>

#include "modules/genprog/Ctl_GenProg.h"
#include "panel/CVisualOb.h"
#include "panel/skins/FontSelection.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/gfx/CDC.h"
#include "platform/gfx/GdiObjects.h"

namespace tw::panel {

namespace {

constexpr int kFrames = Ctl_GenProg::kFrames;
constexpr int kBands = Ctl_GenProg::kBands;
constexpr int kWidth = Ctl_GenProg::kWidth;
constexpr int kHeight = Ctl_GenProg::kHeight;

// The row of band s: several bands share a row, the last drawn stays.
int BandRow(int s) { return s * kHeight / kBands; }

// The population as a 10 x 10 grid of 4-pixel squares coloured by score
// (the current candidate in blue), and the progress bar on row 2.
void PaintPopulation(const Ctl_GenProg& gp, CDC& dc) {
  const auto& ramp = Ctl_GenProg::ColourRamp();
  const auto& scores = gp.Scores();
  for (int i = 0; i < int(scores.size()); ++i) {
    const COLORREF c =
        i == gp.CurrentCandidate() ? RGB(9, 90, 255) : ramp[size_t(Ctl_GenProg::ScoreRampIndex(scores[size_t(i)]))];
    // Candidate 37 lands in column 7, row 3, at x = 38 and y = 22.
    dc.FillSolidRect(10 + 4 * (i % 10), 10 + 4 * (i / 10), 4, 4, c);
  }
  // The bar fills from the right: progress 0.25 gives c = 96, so x from 128 down to 97 is dark.
  // The second loop carries on at the same x in a lighter colour, with a gap at each multiple of
  // 10.
  const double c = (1.0 - gp.Progress()) * kWidth;
  int x = kWidth;
  for (; x > c && x >= 0; --x) dc.SetPixel(x, 2, RGB(0, 0, 155));
  for (; x >= 0; --x)
    if (x % 10 != 0) dc.SetPixel(x, 2, RGB(100, 100, 255));
}

// A curve from (0, 100) through one point per frame.
template <class Value>
void PaintCurve(CDC& dc, Value value) {
  dc.MoveTo(0, kHeight);
  // Heights are in pixels above the bottom edge, so a value over 100 leaves the area at the top.
  // Multiplying before dividing stretches the frames: k = 50 gives x = 64.
  for (int k = 0; k < kFrames; ++k) dc.LineTo(k * kWidth / kFrames, int(std::trunc(kHeight - value(k))));
}

void PaintSpectrogram(const Ctl_GenProg& gp, const std::vector<float>& s, CDC& dc) {
  for (int k = 0; k < kFrames; ++k)
    for (int b = 0; b < kBands; ++b)
      dc.SetPixel(k + 1, BandRow(b), Ctl_GenProg::SpectrogramColour(s[size_t(k) * kBands + size_t(b)]));
  const int bin = gp.SelectedBin();
  PaintCurve(dc, [&](int k) { return Ctl_GenProg::Level(double(s[size_t(k) * kBands + size_t(bin)]) * 100.0); });
}

void PaintDifference(const Ctl_GenProg& gp, CDC& dc) {
  const std::vector<float>& a = gp.Spectrogram(0);
  const std::vector<float>& b = gp.Spectrogram(1);
  auto error = [&](int k, int band) {
    const size_t i = size_t(k) * kBands + size_t(band);
    // A difference of 0.1 gives 25, used both as the red and green level and as the height of the
    // curve.
    return Ctl_GenProg::Level(std::fabs(double(b[i]) - double(a[i])) * 255.0);
  };
  for (int k = 0; k < kFrames; ++k)
    for (int band = 0; band < kBands; ++band) {
      const int g = error(k, band);
      dc.SetPixel(k * kWidth / kFrames, BandRow(band), RGB(g, g, 0));
    }
  const int bin = gp.SelectedBin();
  PaintCurve(dc, [&](int k) { return error(k, bin); });
}

}  // namespace

void PaintGenProg(Ctl_GenProg& gp, CVisualOb* area, CDC& dc) {
  PaintGenProg(gp, SkinOrDefault(area ? area->GetSkin() : nullptr), dc);
}

void PaintGenProg(Ctl_GenProg& gp, SkinInfo* skin, CDC& dc) {
  CPen pen(PS_SOLID, 1, RGB(255, 255, 255));
  const int saved = dc.SaveDC();  // restored whole: no pointer to a pen that is gone
  dc.SelectObject(&pen);
  FontSelection fs(skin, dc, CString("tty"), TA_LEFT);
  switch (gp.DisplayMode()) {
    case 0:
      if (gp.HasPopulation()) PaintPopulation(gp, dc);
      break;
    case 1: PaintSpectrogram(gp, gp.Spectrogram(0), dc); break;
    case 2: PaintSpectrogram(gp, gp.Spectrogram(1), dc); break;
    default: PaintDifference(gp, dc); break;
  }
  dc.TextOut(50, 2, GenProgStatus(gp));
  dc.TextOut(90, 90, "<STOP>");
  dc.TextOut(90, 10, "<NEXT>");
  // The font is undone before the whole state, in the reverse order of setting up.
  fs.Restore();
  dc.RestoreDC(saved);
}

const char* GenProgStatus(const Ctl_GenProg& gp) {
  switch (gp.DisplayMode()) {
    case 0: return gp.HasPopulation() ? "Progress" : "";
    case 1: return "Current test";
    case 2: return "Original";
    default: return "Error";
  }
}

}  // namespace tw::panel
