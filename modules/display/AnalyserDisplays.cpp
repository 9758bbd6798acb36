/*
 * Draws a spectrum with its scales, and a set of response curves, into a panel area. OnPaint goes
 * through PaintInArea, which finds the area's size and passes it to Paint. For the spectrum,
 * Refresh copies what the DSP twin has published into m_linear and m_log and asks for a repaint,
 * and Paint works from those copies. The response display runs the other way: CreateDspObject
 * lends the display's own table to the twin, and Paint reads that table.
 */
#include "modules/display/AnalyserDisplays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/master/TwAudioMaster.h"
#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/ug_base.h"
#include "modules/display/ug_monitor.h"
#include "panel/CVisualOb.h"
#include "platform/classlib/CArchive.h"
#include "platform/gfx/CDC.h"
#include "project/app/CTonewrightAppBase.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"

IMPLEMENT_SERIAL(Ctl_FreqAn, Ctl_SelfDrawing, 1)
IMPLEMENT_SERIAL(Ctl_FreqResp, Ctl_SelfDrawing, 1)

namespace {

// The area size of the host, or the module's own size without a panel.
void AreaSize(CVisualOb* host, hasOwnerDrawn& owner, int32_t& w, int32_t& h) {
  w = h = 0;
  if (host) {
    const CVisualOb::Rect r = host->GetClientRect();
    w = r.right - r.left;
    h = r.bottom - r.top;
  }
  // One missing dimension replaces both: a host of 200 by 0 pixels makes Ctl_FreqAn draw at its
  // own 128 by 50.
  if (w <= 0 || h <= 0) owner.GetSize(w, h);
}

// Paints a display into the area of its host.
template <class Display>
void PaintInArea(Display& display, CVisualOb* host, CDC& dc) {
  int32_t w = 0, h = 0;
  AreaSize(host, display, w, h);
  display.Paint(dc, w, h);
}

// The small fixed-pitch face of the display's labels.
// Made once, by whichever editor draws first (editors of several instances
// may draw on threads of their own), and only read afterwards.
CFont& LabelFont() {
  static CFont font = [] {
    CFont f;
    f.CreateFont(-10, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Courier New");
    return f;
  }();
  return font;
}

void Line(CDC& dc, int x0, int y0, int x1, int y1) {
  dc.MoveTo(x0, y0);
  dc.LineTo(x1, y1);
}

}  // namespace

// --- spectrum analyser -------------------------------------------------------------------------

Ctl_FreqAn::Ctl_FreqAn(Module_Info* type) : Ctl_SelfDrawing(type) {
  SetValueType(VT_INT);
  // TakeSpectra fills only the first 512 of the 1024 linear elements; the rest keep this value,
  // and Paint does not read them.
  std::fill(std::begin(m_linear), std::end(m_linear), -100.0f);
  std::fill(std::begin(m_log), std::end(m_log), -100.0f);
}

CVisualOb* Ctl_FreqAn::CreateVisualObject(int32_t kind) {
  CVisualOb* ob = CUG::CreateVisualObject(kind);
  // The frame keeps its stored size; the display fills it.
  if (ob) ob->SetFlags(0x20, true);
  return ob;
}

void Ctl_FreqAn::Refresh() {
  auto* source = dynamic_cast<tw::ISpectrumSource*>(GetDspObject());
  if (source && source->TakeSpectra(m_linear, m_log)) Repaint();
}

bool Ctl_FreqAn::IsLogScale() { return PlugText("Frequency Scale").str() != "0"; }

float Ctl_FreqAn::EngineSampleRate() {
  if (ug_base* twin = GetDspObject()) return twin->EngineSampleRate();
  CTonewrightDocBase* document = GetDocument();
  CTonewrightAppBase* app = document ? document->GetApp() : nullptr;
  return app ? app->GetEngineSampleRate() : TwAudioMaster::kDefaultSampleRate;
}

std::string Ctl_FreqAn::FormatFrequency(double hz) {
  char text[32];
  if (hz <= 999.0) {
    std::snprintf(text, sizeof text, "%.0f", hz);
    return text;
  }
  std::snprintf(text, sizeof text, "%.1f", hz * 0.001);
  std::string s(text);
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s + "k";
}

int Ctl_FreqAn::LevelY(float db, int h) {
  // With h = 150 a dB takes 2 pixels: 0 dB gives 10, -20 dB gives 50 and -100 dB gives 210, below
  // the area. The limit is applied before the conversion to int, so an infinite level cannot
  // overflow it.
  const double y = std::trunc((5.0 - double(db)) * h / 75.0 + 0.5);
  return int(std::clamp(y, 0.0, 1000.0));
}

void Ctl_FreqAn::OnPaint(CVisualOb* host, CDC& dc) { PaintInArea(*this, host, dc); }

void Ctl_FreqAn::Paint(CDC& dc, int w, int h) {
  CPen grid(PS_SOLID, 1, RGB(0, 80, 0));
  CPen trace(PS_SOLID, 1, RGB(0, 255, 0));
  // The previous objects are kept and selected again at the end, because the local pens are
  // destroyed on return and must not still be selected in dc.
  CPen* oldPen = dc.SelectObject(&grid);
  CFont* oldFont = dc.SelectObject(&LabelFont());
  const COLORREF oldColour = dc.SetTextColor(RGB(0, 200, 0));
  const int oldMode = dc.SetBkMode(TRANSPARENT);
  const unsigned oldAlign = dc.SetTextAlign(TA_LEFT | TA_TOP);

  // Levels: 0 dB at 5/75 of the height, a line every 20 dB.
  for (int k = 0; k < 4; ++k) {
    // The same scale as LevelY, so the lines meet the trace: h = 150 gives 10, 50, 90 and 130.
    const int y = (h * 5 + k * h * 20) / 75;
    Line(dc, 15, y, w, y);
    char text[8];
    std::snprintf(text, sizeof text, "%d", -20 * k);
    dc.TextOut(5, y - 5, text);
  }

  // Frequencies, from high to low; a label only where it does not overlap
  // the one drawn before it, a tick elsewhere.
  const bool logScale = IsLogScale();
  const int rate = int(EngineSampleRate());
  std::vector<std::pair<double, int>> marks;
  if (logScale) {
    for (double f = 20000; f > 10;) {
      // 10 Hz lies at x = 0 and an octave takes an eleventh of the width: 20 Hz at w = 110 gives
      // 10.
      marks.emplace_back(f, int(std::trunc(w * std::log2(f / 10.0) / 11.0 + 0.5)));
      // The step shrinks on the way down: by 1000 to 1000 Hz, by 100 to 100 Hz, then by 10 to 20
      // Hz.
      f -= f > 1000 ? 1000 : f > 100 ? 100 : 10;
    }
  } else if (rate > 0) {
    const int nyquist = rate / 2;
    // At 44100 Hz the marks start at 22050 - 2050 = 20000; a rate below 10000 Hz gives none.
    for (double f = nyquist - nyquist % 5000; f > 10; f -= 1000)
      marks.emplace_back(f, int(std::trunc(2.0 * w * f / rate)));
  }
  double limit = w + 100;
  for (const auto& [f, x] : marks) {
    if (x < limit) {
      const std::string label = FormatFrequency(f);
      const CSize size = dc.GetTextExtent(label);
      dc.TextOut(int(std::trunc(x - size.cx / 2.0)), 0, label);
      Line(dc, x, h, x, size.cy);
      // Leaves half a label's width as a gap. A label 20 wide at x = 400 covers 390 to 410 and
      // sets the limit to 370; one of equal width at 369 ends at 379.
      limit = std::trunc(x - size.cx / 2.0 - size.cx);
    } else {
      Line(dc, x, h, x, h - 8);
    }
  }

  // The spectrum.
  dc.SelectObject(&trace);
  std::vector<POINT> points;
  if (logScale) {
    points.push_back({-100, h});
    for (int k = 0; k < kLogSize; ++k) points.push_back({(k * w) / kLogSize, LevelY(m_log[k], h)});
  } else {
    points.push_back({-1, h});
    // Multiplied before the integer division: at w = 128, bin 100 falls at 25600 / 1024 = 25.
    for (int k = 0; k < kLinearSize / 2; ++k) points.push_back({(k * 2 * w) / kLinearSize, LevelY(m_linear[k], h)});
  }
  dc.Polyline(points.data(), int(points.size()));

  dc.SetTextAlign(oldAlign);
  dc.SetBkMode(oldMode);
  dc.SetTextColor(oldColour);
  dc.SelectObject(oldFont);
  dc.SelectObject(oldPen);
}

// --- frequency response ------------------------------------------------------------------------

Ctl_FreqResp::Ctl_FreqResp(Module_Info* type) : Ctl_SelfDrawing(type) { SetValueType(VT_INT); }

ug_base* Ctl_FreqResp::CreateDspObject() {
  ug_base* dsp = Ctl_SelfDrawing::CreateDspObject();
  // The twin gets the address of a member of this object, so the table can be used only while the
  // display exists. A null or different DSP object fails the cast and is returned without a table.
  if (auto* resp = dynamic_cast<UFreqResp*>(dsp)) resp->SetResponseTable(&m_table[0][0]);
  return dsp;
}

void Ctl_FreqResp::OnPaint(CVisualOb* host, CDC& dc) { PaintInArea(*this, host, dc); }

void Ctl_FreqResp::Paint(CDC& dc, int w, int h) {
  CPen axes(PS_SOLID, 1, RGB(0, 100, 0));
  CPen curves(PS_SOLID, 1, RGB(0, 255, 0));
  CPen* oldPen = dc.SelectObject(&axes);
  Line(dc, 0, h / 2, w, h / 2);
  Line(dc, w / 2, 0, w / 2, h);
  dc.SelectObject(&curves);
  POINT points[kRows];
  for (int i = 0; i < kCurves; ++i) {
    // A point takes one pixel, so the curves span 100 pixels whatever w is. A value of 20 in an
    // area 50 high gives y = 30.
    for (int j = 0; j < kRows; ++j) points[j] = {j, h - m_table[j][i]};
    dc.Polyline(points, kRows);
  }
  dc.SelectObject(oldPen);
}

namespace tw {
void RegisterAnalyserDisplays() {
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(Ctl_FreqAn));
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(Ctl_FreqResp));
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories("Freq Analyser", &MakeDocument<Ctl_FreqAn>, nullptr);
  registry.BindFactories("Freq Response Test", &MakeDocument<Ctl_FreqResp>, nullptr);
}
}  // namespace tw
