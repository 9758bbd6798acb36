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
  panel::RegisterOwnerDrawnPainter<Ctl_tty>(
      [](Ctl_tty& console, SkinInfo* skin, CDC& dc, int, int) { panel::PaintConsole(console, skin, dc); });
  panel::RegisterFrameWidgets<Ctl_VoltMeter>(&panel::AddVoltMeterReading);
}

}  // namespace tw
