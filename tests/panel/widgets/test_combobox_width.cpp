// A drop-down list's width: as many characters of the skin's font as it is
// given, and always wide enough that its longest entry shows whole beside
// the arrow button (the channel list's "All" in a three-character box).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "panel/widgets/CMyCombobox.h"
#include "tests/panel/StdControlFixture.h"

namespace std_controls_test {
namespace {

class ComboWidth : public Form {};

TEST_F(ComboWidth, TheChosenEntryShowsWholeBesideTheArrow) {
  const struct {
    const char* list;
    const char* value;
    const char* shown;
    int32_t chars;
  } cases[] = {
      {"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", "-1", "All", 3},
      {"Sine,Square,Triangle", "2", "Triangle", 8},
      {"Off,On", "1", "On", 2},
      {"Off,Maximum", "1", "Maximum", 3},
  };
  std::vector<std::unique_ptr<Param>> params;
  std::vector<CMyCombobox*> combos;
  int y = 10;
  for (const auto& c : cases) {
    params.push_back(std::make_unique<Param>(0, c.value, c.list));
    auto* combo = new CMyCombobox;
    combo->SetWidthChars(c.chars);
    combo->Watch(params.back().get());
    top.AddOwnedChild(combo, true);
    const Point size = combo->GetPreferredSize();
    EXPECT_GE(size.x, c.chars * WidgetCharSize(*combo, "control_edit").x) << c.list << ": below the given characters";
    combo->CVisualOb::SetRect(Rect::FromSize(10, y, size.x, size.y));
    combos.push_back(combo);
    y += size.y + 10;
  }
  Open();
  cairo_surface_t* shot = hl().Snapshot(*ctx);
  for (size_t i = 0; i < combos.size(); ++i) {
    SCOPED_TRACE(cases[i].list);
    // The text's ink, left of the arrow button (the button is square to
    // the box's height, at least 12 wide).
    const Rect r = combos[i]->GetRect();
    const int fieldRight = r.right - 2 - std::min(r.Width() / 2, std::max(12, r.Height() - 2));
    int inkLeft = r.right, inkRight = r.left;
    for (int yy = r.top + 2; yy < r.bottom - 2; ++yy)
      for (int x = r.left + 2; x < fieldRight; ++x) {
        const uint32_t px = platform::ui::HeadlessBackend::PixelAt(shot, x, yy);
        if ((px & 0xFF) + (px >> 8 & 0xFF) + (px >> 16 & 0xFF) < 384) {
          inkLeft = std::min(inkLeft, x);
          inkRight = std::max(inkRight, x + 1);
        }
      }
    const int text = WidgetTextExtent(*combos[i], "control_edit", CString(cases[i].shown)).x;
    EXPECT_GE(inkRight - inkLeft, text - 3) << "the entry is cut";
    EXPECT_LT(inkRight, fieldRight) << "the text runs into the button";
  }
  cairo_surface_destroy(shot);
  ctx->PaintPending();
  hl().SavePng(*ctx, std::string(TW_BINARY_DIR) + "/tests/panel/combobox_widths.png");
}

}  // namespace
}  // namespace std_controls_test
