#include "modules/envelopes/EnvelopeEditorPainter.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "modules/envelopes/Ctl_Env_Edit.h"
#include "panel/widgets/CGroup.h"
#include "panel/widgets/CMyEdit.h"
#include "panel/widgets/CMyTextLabel.h"
#include "panel/skins/FontSelection.h"
#include "panel/controls/SelfDrawingControls.h"
#include "platform/gfx/CDC.h"
#include "platform/gfx/GdiObjects.h"

namespace tw::panel {

namespace {

void DrawZoomGlyphs(CDC& dc, int x, int y) {
  // Two magnifiers, 12 x 11 each: plus on the left (narrower span), minus
  // on the right (wider span).
  CPen pen(PS_SOLID, 1, RGB(192, 192, 192));
  const int saved = dc.SaveDC();  // restored whole: no pointer to a pen that is gone
  dc.SelectObject(&pen);
  for (int i = 0; i < 2; ++i) {
    const int l = x + 12 * i;
    const POINT lens[9] = {{l + 2, y},     {l + 6, y}, {l + 8, y + 2}, {l + 8, y + 6}, {l + 6, y + 8},
                           {l + 2, y + 8}, {l, y + 6}, {l, y + 2},     {l + 2, y}};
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

  // The level labels first (every other one, or only the ends, where the
  // area is too low for five: the end labels are held inside the area, so
  // they need a line and a half beside their neighbours), then the time
  // labels that keep clear of them, of each other and of the zoom glyphs.
  // Every label lies whole inside the area.
  std::vector<CRect> taken = {CRect(w - 25, 0, w, 13)};
  auto fits = [&](const CRect& r) {
    if (r.left < 0 || r.top < 0 || r.right > w || r.bottom > h) return false;
    CRect overlap;
    for (const CRect& t : taken)
      if (overlap.IntersectRect(r, t)) return false;
    return true;
  };
  char text[32];
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  const int levelStep = h >= 6 * ch ? 5 : h >= 3 * ch ? 10 : 20;
  for (int v = -10; v <= 10; v += levelStep) {
    std::snprintf(text, sizeof(text), "%2.1f", double(v));
    const CSize size = dc.GetTextExtent(text);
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
    const int top = std::max(0, mid - t.length - ch);
    const CRect box(t.x - size.cx / 2, top, t.x - size.cx / 2 + size.cx, top + ch);
    if (!fits(box)) continue;
    dc.TextOut(box.left, box.top, text);
    taken.push_back(box);
  }

  CPen green(PS_SOLID, 1, kCurve);
  CPen white(PS_SOLID, 1, kWhite);
  const double offset = view.Offset();
  dc.MoveTo(Trunc(offset * p), mid);
  for (int i = 0; i < shape.Count(); ++i) {
    dc.SelectObject(i == shape.Current() ? &white : &green);
    const EnvelopeSegment& s = shape.At(i);
    const double x = (double(s.time) + offset) * p;
    const double y = mid - double(s.level) * h / 2.0;
    dc.LineTo(Trunc(x), Trunc(y));
    const int l = Trunc(x - 3), t = Trunc(y - 3);
    Square(dc, l, t);
    if (i == shape.Sustain()) {
      const int top = t <= 6 ? t + 8 : t - 8;
      const POINT ess[6] = {{l, top + 6}, {l + 6, top + 6}, {l + 6, top + 3}, {l, top + 3}, {l, top}, {l + 6, top}};
      dc.Polyline(ess, 6);
    }
    dc.MoveTo(Trunc(x), Trunc(y));
  }
  fs.Restore();
  dc.RestoreDC(saved);
  DrawZoomGlyphs(dc, w - 25, 1);
}

void AddEnvelopeSegmentRow(Ctl_Env_Edit& env, CVisualOb* frame) {
  auto* row = new CGroup;
  frame->AddOwnedChild(row, false);
  row->SetTabIndex(1);
  // Columns 0 and 1 stay empty: the boxes line up from the third column.
  int column = 2;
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

}  // namespace tw::panel
