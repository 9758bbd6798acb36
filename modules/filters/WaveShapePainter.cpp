/*
 * Draws the two wave-shape editors: a black ground, axes in volts, then the curve. PaintWaveShape
 * joins the document's points and marks each with a square, while PaintWaveShapeFormula evaluates
 * the formula once per pixel column. Each drawing function brackets its work with SaveDC and
 * RestoreDC, so its local pen leaves the context before it is destroyed. AddFormulaLine attaches a
 * text line to the value of the plug whose text the formula curve is drawn from.
 */
#include "modules/filters/WaveShapePainter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "modules/filters/Ctl_WaveShape.h"
#include "modules/filters/WaveShapeText.h"
#include "panel/widgets/CMyTextLabel2.h"
#include "panel/skins/FontSelection.h"
#include "panel/controls/SelfDrawingControls.h"
#include "platform/gfx/CDC.h"
#include "platform/gfx/GdiObjects.h"
#include "project/CPlug2.h"
#include "project/Evaluator.h"

namespace tw::panel {

namespace {

// scale is the share of the area that -5 V to +5 V spans. It must match the factors the caller
// plots with (1.0 for points, 0.95 for the formula), or the ticks and labels no longer fit the
// curve.
void DrawWaveShapeAxes(SkinInfo* skin, CDC& dc, int w, int h, double scale) {
  const int halfW = w / 2, halfH = h / 2;
  const double hs = h * scale * 0.5, ws = w * scale * 0.5;
  CPen pen(PS_SOLID, 1, kGrid);
  const int saved = dc.SaveDC();  // restored whole: no pointer to a pen that is gone
  dc.SelectObject(&pen);
  dc.MoveTo(0, halfH);
  dc.LineTo(w, halfH);
  dc.MoveTo(halfW, 0);
  dc.LineTo(halfW, h);
  dc.MoveTo(0, h);
  dc.LineTo(w, 0);
  for (int i = -10; i <= 10; i += 2) {
    // A step of 2 in i is one volt. The remainder is 0 only at -10, 0 and 10, which gives longer
    // ticks at -5, 0 and +5 V.
    const int b = i % 5 == 0 ? 4 : 2;
    const int Y = Trunc(halfH + i * hs * 0.1);
    dc.MoveTo(halfW - b, Y);
    dc.LineTo(halfW + b, Y);
    const int X = Trunc(halfW + i * ws * 0.1);
    dc.MoveTo(X, halfH + b);
    dc.LineTo(X, halfH - b);
  }
  FontSelection fs(skin, dc, CString("tty"), TA_LEFT);
  const int ch = CharHeight(fs);
  const double T = halfH - ch / 2.0;
  char text[16];
  // The labels at the ends stay whole inside the area.
  for (int v : {-5, -3, 1, 3, 5}) {
    std::snprintf(text, sizeof(text), "%2.0f", double(v));
    // At scale 1 the 5 V label would start half a character above the area, so it is clamped to 0.
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow, when the area is shorter than a character.
    dc.TextOut(halfW + 4, std::clamp(Trunc(T - v * hs * 0.2), 0, std::max(0, h - ch)), text);
  }
  dc.SetTextAlign(TA_CENTER | TA_TOP);
  for (int v : {-4, -2, 0, 2, 4}) {
    std::snprintf(text, sizeof(text), "%2.0f", double(v));
    dc.TextOut(Trunc(halfW + v * ws * 0.2), halfH + 4, text);
  }
  fs.Restore();
  dc.RestoreDC(saved);
}

}  // namespace

void PaintWaveShape(Ctl_WaveShape& shape, SkinInfo* skin, CDC& dc, int w, int h) {
  dc.FillSolidRect(0, 0, w, h, RGB(0, 0, 0));
  DrawWaveShapeAxes(skin, dc, w, h, 1.0);
  const WaveShapePoints& pts = shape.Points();
  const double sx = 0.01 * w, sy = 0.01 * h;
  CPen pen(PS_SOLID, 1, kCurve);
  const int saved = dc.SaveDC();  // restored whole: no pointer to a pen that is gone
  dc.SelectObject(&pen);
  dc.MoveTo(Trunc(sx * pts.X(10)), Trunc(sy * pts.Y(10)));
  for (int i = 9; i >= 0; --i) dc.LineTo(Trunc(sx * pts.X(i)), Trunc(sy * pts.Y(i)));
  for (int i = 0; i < WaveShapePoints::kPoints; ++i) Square(dc, Trunc(sx * pts.X(i) - 3), Trunc(sy * pts.Y(i) - 3));
  if (const int d = pts.DragPoint(); d >= 0) {
    FontSelection fs(skin, dc, CString("tty"), TA_LEFT);
    char text[48];
    // The label cuts to whole grid units while the stored text rounds: x = 62.7 shows 1.2 here and
    // is written as 1.3.
    std::snprintf(text, sizeof(text), "%3.1f,%3.1f", std::trunc(pts.X(d)) * 0.1 - 5.0,
                  5.0 - std::trunc(pts.Y(d)) * 0.1);
    dc.TextOut(0, 0, text);
  }
  dc.RestoreDC(saved);
}

void PaintWaveShapeFormula(Ctl_WaveShape2& shape, SkinInfo* skin, CDC& dc, int w, int h) {
  dc.FillSolidRect(0, 0, w, h, RGB(0, 0, 0));
  DrawWaveShapeAxes(skin, dc, w, h, 0.95);
  const int halfW = w / 2, halfH = h / 2;
  // xs is volts per pixel and ys is the pixels for 5 V. At w = 200, column 195 lies 95 pixels
  // right of the centre, which is 95 x 10 / 190 = 5 V.
  const double ys = 0.475 * h, xs = 10.0 / (0.95 * w);
  CPen pen(PS_SOLID, 1, kCurve);
  const int saved = dc.SaveDC();  // restored whole: no pointer to a pen that is gone
  dc.SelectObject(&pen);
  // The panel's own evaluator: its variables are never the DSP side's, nor
  // another thread's (editors of several instances may draw at once).
  thread_local Evaluator evaluator;
  // A copy of the text, so that the pointer passed to the evaluator stays valid for the whole
  // loop.
  const std::string formula = shape.GetShapeText().str();
  for (int px = 0; px < w; ++px) {
    const double v = EvaluateWaveShapeFormula(evaluator, formula.c_str(), (px - halfW) * xs);
    double y = halfH - v * ys * 0.2 + 0.5;
    // NaN and infinity are drawn on the centre line; this must come before the conversion to int,
    // which is undefined for them.
    if (!std::isfinite(y)) y = halfH;
    y = std::fmax(-1e6, std::fmin(1e6, y));  // a formula's poles stay drawable
    const int py = Trunc(y);
    if (px == 0)
      dc.MoveTo(0, py);
    else
      dc.LineTo(px, py);
  }
  dc.RestoreDC(saved);
}

void AddFormulaLine(Ctl_WaveShape2& shape, CVisualOb* frame) {
  auto* line = new CMyTextLabel3;
  // Without a "shape" plug the line is still added to the frame, but attached to nothing.
  if (CPlug2* plug = shape.FindPlugByName(CString("shape"))) line->TextControl().Attach(plug->GetValueObject());
  frame->AddOwnedChild(line, true);
}

}  // namespace tw::panel
