#include "modules/midi/KeyboardPainter.h"

#include "modules/midi/Ctl_Keyboard2.h"
#include "panel/skins/FontSelection.h"
#include "platform/gfx/CDC.h"
#include "platform/gfx/GdiObjects.h"

namespace tw::panel {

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

}  // namespace tw::panel
