/*
 * Draws the selector from state it reads afresh on each call and keeps nothing between calls. Text
 * rows lie 12 units apart, the channel row appearing only for multi-channel documents. The load
 * button and the arrows are drawn with or without a file.
 */
#include "modules/soundfont/SoundFontSelectorPainter.h"

#include <cstdio>
#include <string>

#include "modules/soundfont/Ctl_Soundfont_base.h"
#include "panel/skins/FontSelection.h"
#include "platform/gfx/CDC.h"
#include "platform/gfx/GdiObjects.h"

namespace tw::panel {

void PaintSoundFontSelector(Ctl_Soundfont_base& sf, SkinInfo* skin, CDC& dc) {
  dc.FillSolidRect(0, 0, 100, 56, RGB(0, 0, 0));
  FontSelection fs(skin, dc, CString("tty"), TA_LEFT);
  const COLORREF textColour = dc.GetTextColor();
  const bool multi = sf.IsMultiChannel();
  char text[96];
  if (SoundFontData* data = sf.GetSoundFont()) {
    const int channel = sf.SelectedChannel();
    const SoundFontData::Channel c = data->GetChannel(channel);
    if (multi) {
      std::snprintf(text, sizeof(text), "CH %2d", channel + 1);
      dc.TextOut(0, 0, text);
      if (c.flag) {
        dc.TextOut(40, 0, "[ON ]");
      } else {
        const COLORREF previous = dc.SetTextColor(0x3250DC);
        dc.TextOut(40, 0, "[OFF]");
        dc.SetTextColor(previous);
      }
    }
    std::snprintf(text, sizeof(text), "BNK %3d", int(c.bank));
    dc.TextOut(0, 12, text);
    std::string patch;
    // Patches count from 0 in the data and from 1 on the panel; the bank is shown as stored.
    std::snprintf(text, sizeof(text), "%d - ", int(c.patch) + 1);
    patch = text;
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
  // Halves each colour byte; the mask drops the bit shifted in from the byte above. 0xFF8040
  // becomes 0x7FC020, then 0x7F4020.
  CBrush brush((textColour >> 1) & 0x7F7F7F);
  // Restoring the DC deselects the pen and brush before their destructors run.
  const int saved = dc.SaveDC();
  dc.SelectObject(&pen);
  dc.SelectObject(&brush);
  // Arrows stand at y 3, 15 and 27, or only the last two without a channel row.
  for (int y = multi ? 3 : 15; y < 30; y += 12) {
    const POINT tri[3] = {{92, y}, {100, y}, {96, y + 4}};
    dc.Polygon(tri, 3);
  }
  dc.RestoreDC(saved);
}

}  // namespace tw::panel
