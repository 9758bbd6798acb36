/*
 * Paints the drawing areas of the self-drawing modules and answers their requests for size,
 * capture, keys and menus. The services object is the entry point: Paint finds the module's type
 * by dynamic_cast and calls the matching painter, while AddFrameWidgets puts standard labels and
 * edit boxes into the frames of some modules. Painters read the module's state and draw in pixels
 * of the area, with y growing downwards. Pens and brushes are locals, so each painter must restore
 * the device context before they go out of scope.
 */
#include "panel/SelfDrawingControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "modules/audio/SelfDrawingDocuments.h"
#include "modules/audio/WaveShapeText.h"
#include "modules/display/SelfDrawingControlDocuments.h"
#include "panel/CGroup.h"
#include "panel/CMyEdit.h"
#include "panel/CMyTextLabel.h"
#include "panel/CMyTextLabel2.h"
#include "panel/CVisualOb.h"
#include "panel/FontSelection.h"
#include "panel/SkinFontInfo.h"
#include "panel/SkinRegistry.h"
#include "platform/gfx/CDC.h"
#include "platform/gfx/GdiObjects.h"
#include "platform/ui/Context.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "project/CPlug2.h"
#include "project/Evaluator.h"
#include "project/OwnerDrawnServices.h"

namespace tw::panel {

namespace {

constexpr COLORREF kGrid = RGB(0, 100, 0);
constexpr COLORREF kCurve = RGB(0, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Cuts towards zero, so -0.5 and 0.5 both give 0. The value must fit an int, which is why callers
// with unbounded input limit it first.
int Trunc(double v) { return static_cast<int>(v); }

// Height of the selected style's characters, or 12 pixels when the selection has no style.
int CharHeight(const FontSelection& fs) {
  int32_t cw = 0, ch = 12;
  if (const SkinFontInfo* style = fs.GetStyle()) style->GetCharSize(cw, ch);
  return ch;
}

// A 6 x 6 square outline with its top-left corner at (l, t).
void Square(CDC& dc, int l, int t) {
  const POINT pts[5] = {{l, t}, {l + 6, t}, {l + 6, t + 6}, {l, t + 6}, {l, t}};
  dc.Polyline(pts, 5);
}

// --- envelope editor ---------------------------------------------------------------------------

void DrawZoomGlyphs(CDC& dc, int x, int y) {
  // Two magnifiers, 12 x 11 each: plus on the left (narrower span), minus
  // on the right (wider span).
  CPen pen(PS_SOLID, 1, RGB(192, 192, 192));
  const int saved = dc.SaveDC();  // restored whole: no pointer to a pen that is gone
  dc.SelectObject(&pen);
  // The second glyph sits 12 pixels to the right of the first, so the pair covers x to x + 23. The
  // envelope editor's reserved corner of 25 x 13 pixels is sized for this.
  for (int i = 0; i < 2; ++i) {
    const int l = x + 12 * i;
    const POINT lens[9] = {{l + 2, y},     {l + 6, y},     {l + 8, y + 2}, {l + 8, y + 6}, {l + 6, y + 8},
                           {l + 2, y + 8}, {l, y + 6},     {l, y + 2},     {l + 2, y}};
    dc.Polyline(lens, 9);
    dc.MoveTo(l + 7, y + 7);
    dc.LineTo(l + 11, y + 11);
    dc.MoveTo(l + 2, y + 4);
    dc.LineTo(l + 7, y + 4);
    if (i == 0) {
      dc.MoveTo(l + 4, y + 2);
      dc.LineTo(l + 4, y + 7);
    }
  }
  dc.RestoreDC(saved);
}

}  // namespace

void PaintEnvelopeEditor(Ctl_Env_Edit& env, SkinInfo* skin, CDC& dc, int w, int h) {
  const EnvelopeView& view = env.View();
  const EnvelopeShape& shape = env.Shape();
  // Pixels per unit of time: a span of 10 on an area 200 wide gives 20. The span must not be zero.
  const double p = double(w) / double(view.Span());
  const int mid = h / 2;
  dc.FillSolidRect(0, 0, w, h, RGB(0, 0, 0));

  CPen grid(PS_SOLID, 1, kGrid);
  const int saved = dc.SaveDC();
  dc.SelectObject(&grid);
  FontSelection fs(skin, dc, CString("tty"), TA_LEFT);
  const int ch = CharHeight(fs);
  dc.MoveTo(0, mid);
  dc.LineTo(w, mid);
  dc.MoveTo(w / 2, 0);
  dc.LineTo(w / 2, h);

  // The level labels first (every other one where the area is too low for
  // five), then the time labels that keep clear of them, of each other and
  // of the zoom glyphs. Every label lies whole inside the area.
  std::vector<CRect> taken = {CRect(w - 25, 0, w, 13)};
  // Accepts a rectangle that lies inside the area and overlaps none already in taken. It does not
  // record the rectangle: the caller adds it after drawing, so labels drawn earlier win over later
  // ones.
  auto fits = [&](const CRect& r) {
    if (r.left < 0 || r.top < 0 || r.right > w || r.bottom > h) return false;
    CRect overlap;
    for (const CRect& t : taken)
      if (overlap.IntersectRect(r, t)) return false;
    return true;
  };
  char text[32];
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  // With characters 12 high, a height of 100 gives step 5 and five labels (100 / 4 = 25 > 12), a
  // height of 40 gives step 10 and three (40 / 2 = 20 > 12), and a height of 20 leaves only -10
  // and 10.
  const int levelStep = h / 4 > ch ? 5 : h / 2 > ch ? 10 : 20;
  for (int v = -10; v <= 10; v += levelStep) {
    std::snprintf(text, sizeof(text), "%2.1f", double(v));
    const CSize size = dc.GetTextExtent(text);
    // Centres the label on its level, then moves it inside the area. With h = 100 and ch = 12,
    // level 5 gives 50 - 25 - 6 = 19, while level 10 gives -6 and becomes 0. The inner max keeps
    // the upper bound from falling below the lower one, which std::clamp requires.
    const int y = std::clamp(Trunc(mid - v * h * 0.05 - ch / 2), 0, std::max(0, h - ch));
    const CRect box(w / 2 + 2, y, w / 2 + 2 + size.cx, y + ch);
    if (!fits(box)) continue;
    dc.TextOut(box.left, box.top, text);
    taken.push_back(box);
  }
  int decimals = 1;
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  for (const EnvelopeView::Tick& t : view.Ticks(w, decimals)) {
    dc.MoveTo(t.x, mid + t.length);
    dc.LineTo(t.x, mid - t.length);
    if (!t.label) continue;
    std::snprintf(text, sizeof(text), decimals == 2 ? "%2.2f" : "%2.1f", double(t.time));
    const CSize size = dc.GetTextExtent(text);
    // The label stands just above the upper end of its tick, or at the top edge where there is no
    // room for that.
    const int top = std::max(0, mid - t.length - ch);
    const CRect box(t.x - size.cx / 2, top, t.x - size.cx / 2 + size.cx, top + ch);
    if (!fits(box)) continue;
    dc.TextOut(box.left, box.top, text);
    taken.push_back(box);
  }

  CPen green(PS_SOLID, 1, kCurve);
  CPen white(PS_SOLID, 1, kWhite);
  const double offset = view.Offset();
  // The curve starts at time 0 on the middle line, which is level 0.
  dc.MoveTo(Trunc(offset * p), mid);
  for (int i = 0; i < shape.Count(); ++i) {
    // The pen colours the line that leads to this point as well as its square, so the current
    // segment is white from the previous point up to its own.
    dc.SelectObject(i == shape.Current() ? &white : &green);
    const EnvelopeSegment& s = shape.At(i);
    const double x = (double(s.time) + offset) * p;
    // A level of 1 reaches the top edge, where the scale label reads 10. With h = 100, level 0.5
    // gives 50 - 25 = 25, the height of label 5.
    const double y = mid - double(s.level) * h / 2.0;
    dc.LineTo(Trunc(x), Trunc(y));
    const int l = Trunc(x - 3), t = Trunc(y - 3);
    Square(dc, l, t);
    if (i == shape.Sustain()) {
      // The S that marks the sustain point goes above the square, or below it near the top edge.
      // With t = 20 it covers rows 12 to 18 above a square that starts at 20; with t = 4 it starts
      // at 12, below a square that ends at 10.
      const int top = t <= 6 ? t + 8 : t - 8;
      const POINT ess[6] = {{l, top + 6}, {l + 6, top + 6}, {l + 6, top + 3}, {l, top + 3}, {l, top}, {l + 6, top}};
      dc.Polyline(ess, 6);
    }
    // Puts the pen back on the point's centre, so the next line starts there whatever the markers
    // did to the position.
    dc.MoveTo(Trunc(x), Trunc(y));
  }
  // Undone in reverse order: the font selection was made after SaveDC, so it ends before the saved
  // state returns.
  fs.Restore();
  dc.RestoreDC(saved);
  // Drawn last, so the curve cannot cover the glyphs.
  DrawZoomGlyphs(dc, w - 25, 1);
}

// --- SoundFont selectors -----------------------------------------------------------------------

void PaintSoundFontSelector(Ctl_Soundfont_base& sf, SkinInfo* skin, CDC& dc) {
  dc.FillSolidRect(0, 0, 100, 56, RGB(0, 0, 0));
  FontSelection fs(skin, dc, CString("tty"), TA_LEFT);
  // Read while the style is selected, because the arrows take their colours from it.
  const COLORREF textColour = dc.GetTextColor();
  const bool multi = sf.IsMultiChannel();
  char text[96];
  if (SoundFontData* data = sf.GetSoundFont()) {
    const int channel = sf.SelectedChannel();
    const SoundFontData::Channel c = data->GetChannel(channel);
    if (multi) {
      // Channels and patches count from 0 inside and are shown from 1, so channel 0 reads "CH  1".
      // The bank is shown as it is.
      std::snprintf(text, sizeof(text), "CH %2d", channel + 1);
      dc.TextOut(0, 0, text);
      if (c.flag) {
        dc.TextOut(40, 0, "[ON ]");
      } else {
        // A COLORREF keeps red in its lowest byte, so this is red 220, green 80, blue 50. The old
        // colour is put back for the rows that follow.
        const COLORREF previous = dc.SetTextColor(0x3250DC);
        dc.TextOut(40, 0, "[OFF]");
        dc.SetTextColor(previous);
      }
    }
    std::snprintf(text, sizeof(text), "BNK %3d", int(c.bank));
    dc.TextOut(0, 12, text);
    std::string patch;
    std::snprintf(text, sizeof(text), "%d - ", int(c.patch) + 1);
    patch = text;
    // A state other than 0, 1 or 2 leaves just the number and the dash.
    switch (data->GetPresetState(c.bank, c.patch)) {
      case 0: patch += data->GetPresetName(c.bank, c.patch); break;
      case 1: patch += "EMPTY"; break;
      case 2: patch += "ROM SAMPLE NA"; break;
      default: break;
    }
    dc.TextOut(0, 24, patch);
    if (sf.SampleStatus() != 0) {
      const COLORREF previous = dc.SetTextColor(0x0000F0);
      dc.TextOut(50, 12, "ROM SAMPLE");
      dc.SetTextColor(previous);
    }
  } else {
    dc.TextOut(0, 0, "NOT LOADED");
  }
  dc.TextOut(1, 44, "[LOAD]");

  CPen pen(PS_SOLID, 1, textColour);
  // Halves each colour channel for the fill. The mask drops the bit that the shift pushes into the
  // next channel: without it RGB(0, 1, 0) would turn into a red of 128.
  CBrush brush((textColour >> 1) & 0x7F7F7F);
  const int saved = dc.SaveDC();
  dc.SelectObject(&pen);
  dc.SelectObject(&brush);
  // One arrow for each row that can be changed: y = 3, 15 and 27 with several channels, and only
  // 15 and 27 without the channel row.
  for (int y = multi ? 3 : 15; y < 30; y += 12) {
    const POINT tri[3] = {{92, y}, {100, y}, {96, y + 4}};
    dc.Polygon(tri, 3);
  }
  dc.RestoreDC(saved);
}

// --- keyboard ----------------------------------------------------------------------------------

void PaintKeyboard(Ctl_Keyboard2& keyboard, SkinInfo* skin, CDC& dc, int w, int h) {
  const KeyboardNotes& keys = keyboard.Keys();
  const int W = KeyboardNotes::WhiteWidth(w);
  CPen black(PS_SOLID, 1, RGB(0, 0, 0));
  const int saved = dc.SaveDC();
  dc.SelectObject(&black);
  dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
  // White keys from note 36 along the C major scale.
  int note = 36;
  // The loop advances by the key width, so W must be above zero. The last key may run past the
  // right edge.
  for (int k = 0; k * W < w; ++k) {
    const int x = k * W;
    if (keys.Pressed(note)) dc.FillSolidRect(x, 0, W, h, RGB(255, 0, 0));
    dc.MoveTo(x, 0);
    dc.LineTo(x, h);
    // Steps by two semitones, but by one after E (4) and B (11): 36, 38, 40, 41, 43, 45, 47, 48.
    const int inOctave = (note - 36) % 12;
    note += (inOctave == 4 || inOctave == 11) ? 1 : 2;
  }
  // Black keys over the boundaries that have one, notes from 37 on.
  const int bw = 2 * W / 3;
  int black_note = 37;
  // Must follow the white keys, as the black ones are painted over them. The notes run 37, 39,
  // then 41 at the gap between E and F, where the single step leads to 42 for the next black key.
  for (int k = 1; bw + (k - 1) * W < w; ++k) {
    if (!KeyboardNotes::HasBlackKey(k)) {
      ++black_note;  // the semitone step between E and F or B and C
      continue;
    }
    const int x = bw + (k - 1) * W;
    dc.FillSolidRect(x, 0, bw, h / 2, keys.Pressed(black_note) ? RGB(255, 0, 0) : RGB(0, 0, 0));
    black_note += 2;
  }
  FontSelection fs(skin, dc, CString("tty"), TA_LEFT);
  // The hold mark lies on top of the first key, so it gets its own white background to stay
  // readable when that key is red.
  dc.SetBkMode(OPAQUE);
  dc.SetBkColor(RGB(255, 255, 255));
  dc.SetTextColor(keys.Hold() ? 0x00F000 : 0x646464);
  dc.TextOut(0, 0, "T");
  fs.Restore();
  dc.RestoreDC(saved);
}

// --- console -----------------------------------------------------------------------------------

void PaintConsole(Ctl_tty& console, SkinInfo* skin, CDC& dc) {
  FontSelection fs(skin, dc, CString("tty"), TA_LEFT);
  int y = 0;
  for (const std::string& line : console.Display().Lines()) {
    dc.TextOut(0, y, line);
    y += 12;
  }
}

// --- wave-shape editors ------------------------------------------------------------------------

namespace {

// Draws the grid both wave-shape painters share, for values from -5 to 5 on each axis. The scale
// sets how much of the area that range takes: at 0.95 and h = 100, value 5 lies 47.5 pixels from
// the middle. A painter must use the same scale for its curve.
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
  // The diagonal marks output equal to input. It holds for every scale, because both axes shrink
  // alike around the centre.
  dc.MoveTo(0, h);
  dc.LineTo(w, 0);
  // Ticks count in half units, so i = 10 is value 5. The step of 2 puts one on each whole value,
  // and the longer ones fall on -5, 0 and 5.
  for (int i = -10; i <= 10; i += 2) {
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
  // Points are stored on a grid of 0 to 100 from the top-left corner, independent of the area's
  // size: X = 50 lies in the middle, under label 0.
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
    // Turns grid positions into axis values, with y flipped: X = 75 gives 2.5 and Y = 25 gives 5 -
    // 2.5 = 2.5. Cutting to whole grid steps first makes the reading move in tenths.
    std::snprintf(text, sizeof(text), "%3.1f,%3.1f", std::trunc(pts.X(d)) * 0.1 - 5.0, 5.0 - std::trunc(pts.Y(d)) * 0.1);
    dc.TextOut(0, 0, text);
  }
  dc.RestoreDC(saved);
}

void PaintWaveShapeFormula(Ctl_WaveShape2& shape, SkinInfo* skin, CDC& dc, int w, int h) {
  dc.FillSolidRect(0, 0, w, h, RGB(0, 0, 0));
  DrawWaveShapeAxes(skin, dc, w, h, 0.95);
  const int halfW = w / 2, halfH = h / 2;
  // These match the axis scale of 0.95 above: ys is the height of value 5, and xs turns pixels
  // from the middle into input values. The area's edges therefore lie a little beyond 5, at about
  // 5.26.
  const double ys = 0.475 * h, xs = 10.0 / (0.95 * w);
  CPen pen(PS_SOLID, 1, kCurve);
  const int saved = dc.SaveDC();  // restored whole: no pointer to a pen that is gone
  dc.SelectObject(&pen);
  // The panel's own evaluator: its variables are never the DSP side's.
  static Evaluator evaluator;
  const std::string formula = shape.GetShapeText().str();
  for (int px = 0; px < w; ++px) {
    const double v = EvaluateWaveShapeFormula(evaluator, formula.c_str(), (px - halfW) * xs);
    double y = halfH - v * ys * 0.2 + 0.5;
    // Has to come before the limits: fmin and fmax ignore a NaN, which would otherwise end up as
    // 1e6 instead of on the middle line.
    if (!std::isfinite(y)) y = halfH;
    y = std::fmax(-1e6, std::fmin(1e6, y));  // a formula's poles stay drawable
    const int py = Trunc(y);
    if (px == 0) dc.MoveTo(0, py);
    else dc.LineTo(px, py);
  }
  dc.RestoreDC(saved);
}

// --- standard widgets in the frames ------------------------------------------------------------

namespace {

// The volt meter's reading. The frame is sized once, when it opens, so the
// label asks from the start for the width of a wide reading: a reading
// that grows later is not cut off.
class VoltMeterReading : public CMyTextLabel {
 public:
  // Takes the larger of the present text's size and the wide sample's, separately for width and
  // height, so a text larger than the sample still gets its room.
  Point GetPreferredSize() override {
    const Point own = CMyTextLabel::GetPreferredSize();
    const CSize wide = MeasureText(SkinForDrawing(), GetFontStyle(), CString("-88.888"));
    return {std::max(own.x, int(wide.cx)), std::max(own.y, int(wide.cy))};
  }
};

void AddVoltMeterReading(Ctl_VoltMeter& meter, CVisualOb* frame) {
  auto* label = new VoltMeterReading;
  label->SetFlags(VOF_FILL_COLUMN, true);
  label->SetBackgroundColour(RGB(0, 0, 0));
  frame->AddOwnedChild(label, true);
  label->Watch(&meter);
}

void AddEnvelopeSegmentRow(Ctl_Env_Edit& env, CVisualOb* frame) {
  auto* row = new CGroup;
  frame->AddOwnedChild(row, false);
  row->SetTabIndex(1);
  // Columns 0 and 1 stay empty: the boxes line up from the third column.
  int column = 2;
  // Both helpers advance the shared column, so the order of the calls below is the order on the
  // panel: boxes in columns 2, 4 and 6, labels in 3 and 5. Tab indexes go to the boxes only.
  auto addEdit = [&](const char* name, int tabIndex, int32_t widthChars) {
    auto* edit = new CMyEdit;
    edit->SetFlags(VOF_OWNED_CHILD, true);
    edit->SetWidthChars(widthChars);
    row->AddItem(edit, 0, column++);
    edit->Watch(env.FindParameter(name, false));
    edit->SetTabIndex(tabIndex);
  };
  auto addLabel = [&](const char* text) {
    auto* label = new CMyTextLabel(CString(text), {}, true);
    label->SetFlags(VOF_OWNED_CHILD, true);
    row->AddItem(label, 0, column++);
  };
  // Rates and levels show four significant digits: six characters hold
  // them whole ("1.647", "-8.125") and keep the row near the drawing
  // area's width.
  addEdit("Cur Segment", 1, 2);
  addLabel("T");
  addEdit("Segment Rate", 2, 6);
  addLabel("L");
  addEdit("Segment Level", 3, 6);
}

// The label is added even when the module has no plug named "shape"; it is then attached to no
// value.
void AddFormulaLine(Ctl_WaveShape2& shape, CVisualOb* frame) {
  auto* line = new CMyTextLabel3;
  if (CPlug2* plug = shape.FindPlugByName(CString("shape"))) line->TextControl().Attach(plug->GetValueObject());
  frame->AddOwnedChild(line, true);
}

}  // namespace

// --- the services ------------------------------------------------------------------------------

namespace {

class PanelOwnerDrawnServices : public IOwnerDrawnServices {
 public:
  void GetAreaSize(CVisualOb* area, int& width, int& height) override {
    const CVisualOb::Rect r = area->GetClientRect();
    width = r.Width();
    height = r.Height();
  }
  void SetCapture(CVisualOb* area) override { area->SetCapture(); }
  bool HasCapture(CVisualOb* area) override { return area->GetCapture() == area; }
  void Invalidate(CVisualOb* area) override { area->Invalidate(true); }
  void SetSelected(CVisualOb* area) override { area->SetSelected(true); }
  void SetKeyboardTarget(CVisualOb* area) override {
    if (VisualState* state = area->GetVisualState()) state->keyboardTarget = area;
  }
  // Asks the visual state's user interface first and falls back to the host window's context.
  // Without either, the key counts as up.
  bool IsKeyDown(CVisualOb* area, unsigned vk) override {
    VisualState* state = area->GetVisualState();
    if (state && state->ui) return state->ui->IsKeyDown(vk);
    platform::ui::Window* host = area->GetHostWnd();
    return host && host->GetContext() && host->GetContext()->IsKeyDown(vk);
  }
  // Returns the chosen item's id, or 0 when there is no host window, no item or no choice. Items
  // therefore need ids other than 0. The position is given in the area's coordinates and converted
  // to the host's.
  int TrackMenu(CVisualOb* area, const std::vector<OwnerDrawnMenuItem>& items, int x, int y) override {
    platform::ui::Window* owner = area->GetHostWnd();
    if (!owner || items.empty()) return 0;
    platform::ui::Menu menu;
    for (const OwnerDrawnMenuItem& item : items)
      menu.AppendMenu(platform::ui::MF_STRING | (item.checked ? platform::ui::MF_CHECKED : 0u),
                      static_cast<unsigned>(item.id), item.text);
    const CVisualOb::Point at = area->LocalToHost({x, y});
    return static_cast<int>(
        owner->TrackPopupMenu(menu, at, platform::ui::TPM_RIGHTBUTTON | platform::ui::TPM_RETURNCMD));
  }
  // The first matching type wins, so a class derived from another one listed here must be tested
  // before its base. An owner of a different type is not painted.
  void Paint(hasOwnerDrawn* owner, CVisualOb* area, CDC& dc) override {
    int w = 1, h = 1;
    AreaSize(area, w, h);
    SkinInfo* skin = SkinOrDefault(area->GetSkin());
    if (auto* env = dynamic_cast<Ctl_Env_Edit*>(owner)) PaintEnvelopeEditor(*env, skin, dc, w, h);
    else if (auto* sf = dynamic_cast<Ctl_Soundfont_base*>(owner)) PaintSoundFontSelector(*sf, skin, dc);
    else if (auto* keys = dynamic_cast<Ctl_Keyboard2*>(owner)) PaintKeyboard(*keys, skin, dc, w, h);
    else if (auto* tty = dynamic_cast<Ctl_tty*>(owner)) PaintConsole(*tty, skin, dc);
    else if (auto* formula = dynamic_cast<Ctl_WaveShape2*>(owner)) PaintWaveShapeFormula(*formula, skin, dc, w, h);
    else if (auto* points = dynamic_cast<Ctl_WaveShape*>(owner)) PaintWaveShape(*points, skin, dc, w, h);
  }
  void AddFrameWidgets(CUG* module, CVisualOb* frame) override {
    if (auto* meter = dynamic_cast<Ctl_VoltMeter*>(module)) AddVoltMeterReading(*meter, frame);
    else if (auto* env = dynamic_cast<Ctl_Env_Edit*>(module)) AddEnvelopeSegmentRow(*env, frame);
    else if (auto* formula = dynamic_cast<Ctl_WaveShape2*>(module)) AddFormulaLine(*formula, frame);
  }
};

}  // namespace

void InstallSelfDrawingControls() {
  // A function static, so the registered pointer stays valid after this returns, and a repeated
  // call registers the same object.
  static PanelOwnerDrawnServices services;
  SetOwnerDrawnServices(&services);
}

}  // namespace tw::panel
