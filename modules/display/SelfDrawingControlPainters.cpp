#include "modules/display/SelfDrawingControlPainters.h"

#include <algorithm>
#include <string>

#include "modules/display/SelfDrawingControlDocuments.h"
#include "panel/widgets/CMyTextLabel.h"
#include "panel/skins/FontSelection.h"
#include "panel/controls/SelfDrawingControls.h"
#include "platform/gfx/CDC.h"
#include "platform/gfx/GdiObjects.h"

namespace tw::panel {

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
  for (int k = 0; k * W < w; ++k) {
    const int x = k * W;
    if (keys.Pressed(note)) dc.FillSolidRect(x, 0, W, h, RGB(255, 0, 0));
    dc.MoveTo(x, 0);
    dc.LineTo(x, h);
    const int inOctave = (note - 36) % 12;
    note += (inOctave == 4 || inOctave == 11) ? 1 : 2;
  }
  // Black keys over the boundaries that have one, notes from 37 on.
  const int bw = 2 * W / 3;
  int black_note = 37;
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

namespace {

// The volt meter's reading. The frame is sized once, when it opens, so the
// label asks from the start for the width of a wide reading: a reading
// that grows later is not cut off.
class VoltMeterReading : public CMyTextLabel {
public:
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

}  // namespace

}  // namespace tw::panel

namespace tw {

void RegisterSelfDrawingControlPainters() {
  panel::RegisterOwnerDrawnPainter<Ctl_Keyboard2>(&panel::PaintKeyboard);
  panel::RegisterOwnerDrawnPainter<Ctl_tty>(
      [](Ctl_tty& console, SkinInfo* skin, CDC& dc, int, int) { panel::PaintConsole(console, skin, dc); });
  panel::RegisterFrameWidgets<Ctl_VoltMeter>(&panel::AddVoltMeterReading);
}

}  // namespace tw
