// Module title bars: they follow the module's title, disabled state and
// (in the structure view only) its selection, and show their icon at the
// right edge of the parent.
#include <gtest/gtest.h>

#include "panel/views/CUGWndTitle.h"
#include "project/CUG.h"
#include "tests/panel/PanelContentsFixture.h"

namespace {

using tw::test::TestEditor;

class TitleBarTest : public tw::test::PanelContentsTest {
protected:
  // A module and its title bar on a 200 x 20 parent of the given view.
  struct Bar {
    // Members are destroyed in reverse order, so the module declared first outlives the editor
    // that shows its title bar.
    CUG module;
    TestEditor ed{{0, 0, 200, 20}};
    CUGWndTitle* title = new CUGWndTitle(&module);
    explicit Bar(int kind) {
      ed.top.kind = kind;
      module.SetTitle("Env");
      title->SetText("Env");
      title->SetTextColour(RGB(0, 0, 0));
      title->SetBackgroundColour(RGB(255, 255, 0));
      title->CVisualOb::SetRect({0, 0, 200, 20});
      // Added after SetTitle, so the first title does not arrive by notification; that is why the
      // text is also set by hand above.
      module.AddListener(title);
      ed.top.AddOwnedChild(title, false);
      ed.top.Open();
    }
  };
};

TEST_F(TitleBarTest, ADisabledModuleShowsItsIconAtTheParentsRightEdge) {
  Bar bar(tw::VK_PANEL);
  // Measured while no icon is shown, so the later check sees the icon's width alone.
  const int plain = bar.title->GetPreferredSize().x;
  EXPECT_EQ(bar.title->ShownIcon(), 0);
  bar.module.ToggleDisabled();
  EXPECT_EQ(bar.title->ShownIcon(), CUGWndTitle::kIconDisabled);
  EXPECT_EQ(bar.title->GetPreferredSize().x, plain + CUGWndTitle::kSmallIcon);
  auto shot = bar.ed.Snapshot();
  int red = 0;
  // Covers the 16 by 16 square at the right end of the 200 wide parent. More than 50 of its 256
  // pixels must be red, which leaves room for the icon's other colours.
  for (int y = 0; y < 16; ++y)
    for (int x = 184; x < 200; ++x) red += shot->At(x, y) == 0xC80000u;
  EXPECT_GT(red, 50) << "the disabled icon";
  EXPECT_EQ(shot->At(150, 10), 0xFFFF00u) << "the label's background elsewhere";

  bar.module.ToggleDisabled();
  EXPECT_EQ(bar.title->ShownIcon(), 0);
  // The middle of that same square is the label's yellow again.
  EXPECT_EQ(bar.ed.Snapshot()->At(192, 8), 0xFFFF00u);
}

TEST_F(TitleBarTest, SizeHasAFloorAndAnIconIdAddsItsWidth) {
  Bar bar(tw::VK_PANEL);
  bar.title->SetText("");
  EXPECT_GE(bar.title->GetPreferredSize().x, 6);
  // Even with an empty text the icon's width is added on top of the minimum, not absorbed by it.
  const int width = bar.title->GetPreferredSize().x;
  bar.title->SetIconId(CUGWndTitle::kIconContainer);
  EXPECT_EQ(bar.title->GetPreferredSize().x, width + CUGWndTitle::kSmallIcon);
}

TEST_F(TitleBarTest, OnlyTheStructureViewShowsTheSelection) {
  struct Case {
    int kind;
    bool follows;
  } cases[] = {{tw::VK_PANEL, false}, {tw::VK_STRUCTURE, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Bar bar(c.kind);
    const COLORREF before = bar.title->GetBackgroundColour();
    bar.module.SetSelected(true, false);
    const COLORREF selected = bar.title->GetBackgroundColour();
    bar.module.SetSelected(false, false);
    // Two changes are checked, on selecting and on deselecting. In the panel view the colour must
    // stay the same through both.
    EXPECT_EQ(selected != before, c.follows);
    EXPECT_EQ(bar.title->GetBackgroundColour() != selected, c.follows);
    // Unlike the selection, a new title is followed in both views.
    bar.module.SetTitle("Renamed");
    EXPECT_STREQ(bar.title->GetText(), "Renamed");
  }
}

}  // namespace
