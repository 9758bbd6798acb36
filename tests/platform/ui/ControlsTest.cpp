// The standard controls in the headless back end: typing and selecting in
// an edit box, the drop-down list answered through the menu queue, spinner
// steps into a buddy, track-bar moves, push-button clicks and the Tab order.
#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Context.h"
#include "platform/ui/Controls.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/MenuLayout.h"

namespace {

using namespace platform::ui;

struct Edit : EditBox {
  int changes = 0;
  void OnChange() override { ++changes; }
};
struct Combo : ComboBox {
  std::vector<int> picks;
  int closeUps = 0;
  void OnSelChange() override { picks.push_back(GetCurSel()); }
  void OnCloseUp() override { ++closeUps; }
};
struct Spin : SpinButton {
  std::vector<int> steps;
  void OnPosChanged(int pos) override { steps.push_back(pos); }
};
struct Track : TrackBar {
  std::vector<std::pair<unsigned, int>> scrolls;
  void OnScroll(unsigned code, int pos) override { scrolls.emplace_back(code, pos); }
};
struct Button : PushButton {
  int clicks = 0;
  void OnClicked() override { ++clicks; }
};

struct Controls : ::testing::Test {
  std::unique_ptr<Context> ctx = Context::CreateHeadless();
  HeadlessBackend& hl = *ctx->Headless();
  Window top;
  uint32_t now = 1000;

  void SetUp() override {
    ctx->SetClock([this] { return now; });
    ASSERT_TRUE(top.Create(*ctx, nullptr, {0, 0, 300, 200}));
  }
  void Type(const std::string& text) {
    for (char c : text) ctx->DispatchChar(static_cast<unsigned char>(c), kModNone);
  }
  void Key(unsigned vk, unsigned mods = kModNone) {
    hl.InjectKeyDown(*ctx, vk, mods);
    hl.InjectKeyUp(*ctx, vk, mods);
  }
  void Click(Point p) { hl.InjectClick(*ctx, MouseButton::Left, p); }
};

TEST_F(Controls, EditBoxTypesSelectsAndUsesTheClipboard) {
  Edit e;
  ASSERT_TRUE(e.Create(*ctx, &top, {10, 10, 150, 32}));
  e.SetWindowText("old");
  e.SetFocus();  // by program: everything selected
  int s, en;
  e.GetSel(s, en);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(en, 3);
  Type("abc");  // replaces the selection
  EXPECT_EQ(e.GetWindowText(), "abc");
  Key(VK_LEFT);
  Key(VK_LEFT, kModShift);  // selects "b"
  e.GetSel(s, en);
  EXPECT_EQ(s, 1);
  EXPECT_EQ(en, 2);
  Type("\x03");  // Ctrl+C
  EXPECT_EQ(GetClipboardText(), "b");
  Key(VK_END);
  Type("\x16");  // Ctrl+V
  EXPECT_EQ(e.GetWindowText(), "abcb");
  Key(VK_HOME);
  Key(VK_DELETE);
  Type("\b");  // nothing before the caret
  EXPECT_EQ(e.GetWindowText(), "bcb");
  Type("\x01\x18");  // Ctrl+A, Ctrl+X
  EXPECT_EQ(e.GetWindowText(), "");
  EXPECT_EQ(GetClipboardText(), "bcb");
  EXPECT_EQ(e.changes, 3 + 1 + 1 + 1);  // typing, paste, delete, cut; the refused Backspace is none

  // Escape puts back the text the box had when it got the focus.
  Type("\x1b");
  EXPECT_EQ(e.GetWindowText(), "old");

  // Read-only: nothing changes.
  e.SetReadOnly(true);
  Type("zz\b");
  EXPECT_EQ(e.GetWindowText(), "old");
}

TEST_F(Controls, EditBoxClickPlacesTheCaretAndDragSelects) {
  Edit e;
  ASSERT_TRUE(e.Create(*ctx, &top, {10, 10, 200, 32}));
  e.SetWindowText("iiiiiiii");
  hl.InjectClick(*ctx, MouseButton::Left, {12, 20});  // before the first character
  EXPECT_TRUE(e.HasFocus());
  EXPECT_EQ(e.GetCaret(), 0);
  int s, en;
  e.GetSel(s, en);
  EXPECT_EQ(s, en) << "a click selects nothing";
  hl.InjectMouseDown(*ctx, MouseButton::Left, {12, 20});
  hl.InjectMouseMove(*ctx, {199, 20});
  hl.InjectMouseUp(*ctx, MouseButton::Left, {199, 20});
  e.GetSel(s, en);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(en, 8);
}

TEST_F(Controls, EditBoxKeepsItsLimitAndOneLineUnlessMultiline) {
  Edit e;
  ASSERT_TRUE(e.Create(*ctx, &top, {10, 10, 200, 60}));
  e.SetFocus();
  e.SetLimitText(4);
  SetClipboardText("12\n345");
  Type("\x16");
  EXPECT_EQ(e.GetWindowText(), "1234");
  Type("5\r");
  EXPECT_EQ(e.GetWindowText(), "1234");
  e.SetLimitText(0);
  e.SetMultiline(true);
  e.SetWindowText("ab");
  Type("\rc");
  EXPECT_EQ(e.GetWindowText(), "ab\nc");
  Key(VK_UP);
  EXPECT_EQ(e.GetCaret(), 1) << "the column is kept on the line above";
}

TEST_F(Controls, DropDownListPicksThroughTheMenuAndStepsByKeyAndWheel) {
  Combo c;
  ASSERT_TRUE(c.Create(*ctx, &top, {10, 10, 110, 32}));
  for (const char* t : {"Sine", "Saw", "Square", "Noise"}) {
    const int i = c.AddString(t);
    c.SetItemData(i, 10 + i);
  }
  c.SetCurSel(0);

  hl.QueueMenuAnswer(3);  // the third entry
  Click({20, 20});
  ASSERT_EQ(hl.ShownMenus().size(), 1u);
  const auto& shown = hl.ShownMenus()[0];
  EXPECT_EQ(shown.menu.GetMenuItemCount(), 4);
  EXPECT_TRUE(shown.menu.Items()[0].IsChecked()) << "the current choice is checked";
  EXPECT_EQ(shown.screen, (Point{10, 32})) << "the list opens below the box";
  EXPECT_EQ(c.GetCurSel(), 2);
  EXPECT_EQ(c.picks, std::vector<int>{2});
  EXPECT_EQ(c.closeUps, 1);
  EXPECT_FALSE(c.GetDroppedState());
  EXPECT_TRUE(c.HasFocus());

  Click({20, 20});  // no answer queued: the list stays open
  EXPECT_TRUE(c.GetDroppedState());
  Key(VK_ESCAPE);  // dismissed: nothing changes
  EXPECT_FALSE(c.GetDroppedState());
  EXPECT_EQ(c.GetCurSel(), 2);
  EXPECT_EQ(c.picks.size(), 1u);
  EXPECT_EQ(c.closeUps, 2);

  Key(VK_DOWN);
  Key(VK_DOWN);  // stays on the last
  Key(VK_HOME);
  hl.InjectWheel(*ctx, -WHEEL_DELTA, {20, 20});
  Type("n");  // first letter
  Type("s");  // the next entry starting with "s" after "Noise": "Sine"
  EXPECT_EQ(c.picks, (std::vector<int>{2, 3, 0, 1, 3, 0}));
  EXPECT_EQ(c.GetItemData(c.GetCurSel()), 10);

  c.ResetContent();
  EXPECT_FALSE(c.ShowDropDown());
  Key(VK_DOWN);
  EXPECT_EQ(c.GetCurSel(), -1);
}

// Opened with no answer queued, the list stays open as on a display: the
// snapshot shows it below the box, over the other windows, and the next
// input is the list's own.
TEST_F(Controls, AnOpenDropDownListIsDrawnAndTakesTheNextInput) {
  Combo c;
  ASSERT_TRUE(c.Create(*ctx, &top, {10, 10, 110, 32}));
  for (const char* t : {"Sine", "Saw", "Square", "Noise"}) c.AddString(t);
  c.SetCurSel(0);
  Button b;  // under the list and beside it
  ASSERT_TRUE(b.Create(*ctx, &top, {10, 40, 290, 190}));
  b.SetWindowText("Under");
  auto open = [&] {
    Click({20, 20});
    ASSERT_TRUE(hl.MenuOpen());
    ASSERT_TRUE(c.GetDroppedState());
  };
  open();
  const Rect list = hl.OpenMenuRect();
  EXPECT_EQ(list.TopLeft(), (Point{10, 32})) << "below the box";
  const MenuLayout layout(hl.ShownMenus().back().menu, 200);
  EXPECT_EQ(list.Width(), layout.size.cx);
  EXPECT_EQ(list.Height(), layout.size.cy);
  {
    ctx->PaintPending();
    cairo_surface_t* shot = hl.Snapshot(*ctx);
    const uint32_t menuColour = GetSysColor(COLOR_MENU);
    const uint32_t rgb = (menuColour & 0xFF) << 16 | (menuColour & 0xFF00) | (menuColour >> 16 & 0xFF);
    EXPECT_EQ(HeadlessBackend::PixelAt(shot, list.right - 3, list.bottom - 2), rgb) << "the list over the button";
    EXPECT_EQ(HeadlessBackend::PixelAt(shot, list.right, list.top + 5), 0u) << "its dark border";
    EXPECT_NE(HeadlessBackend::PixelAt(shot, list.right + 20, list.top + 5), rgb) << "the button beside it";
    cairo_surface_destroy(shot);
  }
  // A click on the third entry where the snapshot shows it chooses it.
  const Rect third = layout.items[2].Offset(list.left, list.top);
  Click({third.left + 30, third.top + 5});
  EXPECT_FALSE(hl.MenuOpen());
  EXPECT_FALSE(c.GetDroppedState());
  EXPECT_EQ(c.picks, std::vector<int>{2});
  EXPECT_EQ(b.clicks, 0);

  // Keys start from the checked entry, the third: Return alone keeps it
  // (nothing new to report), Down then Return chooses the fourth, Up twice
  // then Return the second.
  open();
  Key(VK_RETURN);
  EXPECT_FALSE(hl.MenuOpen());
  EXPECT_EQ(c.picks, std::vector<int>{2});
  open();
  Key(VK_DOWN);
  Key(VK_RETURN);
  open();
  Key(VK_UP);
  Key(VK_UP);
  Key(VK_RETURN);
  EXPECT_EQ(c.picks, (std::vector<int>{2, 3, 1}));

  // Dismissed without a choice, and the dismissing input goes nowhere else.
  struct Dismiss {
    const char* name;
    std::function<void()> input;
  };
  const Dismiss dismissals[] = {
      {"press beside the list",
       [&] {
         Click({250, 100});
       }},
      {"Escape", [&] { Key(VK_ESCAPE); }},
      {"wheel",
       [&] {
         hl.InjectWheel(*ctx, -WHEEL_DELTA, {20, 20});
       }},
  };
  for (const Dismiss& d : dismissals) {
    SCOPED_TRACE(d.name);
    open();
    d.input();
    EXPECT_FALSE(hl.MenuOpen());
    EXPECT_FALSE(c.GetDroppedState());
    EXPECT_EQ(c.picks.size(), 3u);
    EXPECT_EQ(b.clicks, 0);
  }
  Click({250, 100});  // with the list closed the button takes clicks again
  EXPECT_EQ(b.clicks, 1);
}

TEST_F(Controls, SpinnerStepsWithinItsRangeIntoItsBuddy) {
  Edit buddy;
  Spin spin;
  ASSERT_TRUE(buddy.Create(*ctx, &top, {10, 10, 60, 30}));
  ASSERT_TRUE(spin.Create(*ctx, &top, {60, 10, 78, 30}));
  spin.SetBuddy(&buddy);
  spin.SetRange(1, 3);
  spin.SetPos(1);
  EXPECT_EQ(buddy.GetWindowText(), "1");
  for (int i = 0; i < 3; ++i) Click({69, 12});  // up arrow
  EXPECT_EQ(spin.steps, (std::vector<int>{2, 3, 3}));
  EXPECT_EQ(buddy.GetWindowText(), "3");
  Click({69, 28});  // down arrow
  EXPECT_EQ(spin.GetPos(), 2);

  // A typed number counts; Up and Down in the buddy step too.
  buddy.SetFocus();
  Type("1");
  Key(VK_UP);
  EXPECT_EQ(buddy.GetWindowText(), "2");
  hl.InjectWheel(*ctx, WHEEL_DELTA, {20, 20});
  EXPECT_EQ(spin.GetPos(), 3);

  // A held arrow repeats after a pause.
  spin.SetRange(0, 100);
  spin.SetPos(0);
  spin.steps.clear();
  hl.InjectMouseDown(*ctx, MouseButton::Left, {69, 12});
  now += SpinButton::kFirstRepeatMs;
  ctx->Pump();
  now += SpinButton::kRepeatMs;
  ctx->Pump();
  hl.InjectMouseUp(*ctx, MouseButton::Left, {69, 12});
  now += 1000;
  ctx->Pump();
  EXPECT_EQ(spin.steps, (std::vector<int>{1, 2, 3}));

  // A reversed range counts down with the up arrow.
  spin.SetRange(10, 0);
  spin.SetPos(5);
  Click({69, 12});
  EXPECT_EQ(spin.GetPos(), 4);
}

TEST_F(Controls, SpinnerOutlivesItsBuddy) {
  Spin spin;
  ASSERT_TRUE(spin.Create(*ctx, &top, {60, 10, 78, 30}));
  {
    Edit buddy;
    ASSERT_TRUE(buddy.Create(*ctx, &top, {10, 10, 60, 30}));
    spin.SetBuddy(&buddy);
  }
  EXPECT_EQ(spin.GetBuddy(), nullptr);
  spin.Step(1);
  EXPECT_EQ(spin.GetPos(), 1);
}

TEST_F(Controls, TrackBarMovesByKeyDragPageAndWheel) {
  Track t;
  ASSERT_TRUE(t.Create(*ctx, &top, {10, 10, 40, 130}));
  t.SetVertical(true);
  t.SetRange(0, 100);
  t.SetPos(50);
  t.SetPageSize(20);
  const Rect ch = t.GetChannelRect();
  EXPECT_EQ(t.GetThumbRect().top + 5, ch.top + ch.Height() / 2);

  t.SetFocus();
  Key(VK_DOWN);
  Key(VK_HOME);
  EXPECT_EQ(t.GetPos(), 0);
  hl.InjectWheel(*ctx, -WHEEL_DELTA, {20, 50});  // towards the user: down the track
  EXPECT_EQ(t.GetPos(), 1);

  // A drag of the thumb to the channel's bottom end.
  t.SetPos(0);
  t.scrolls.clear();
  const Rect thumb = t.GetThumbRect();
  const Point grab{10 + (thumb.left + thumb.right) / 2, 10 + (thumb.top + thumb.bottom) / 2};
  hl.InjectMouseDown(*ctx, MouseButton::Left, grab);
  hl.InjectMouseMove(*ctx, {grab.x, 10 + ch.bottom + 30});
  hl.InjectMouseUp(*ctx, MouseButton::Left, {grab.x, 10 + ch.bottom + 30});
  ASSERT_GE(t.scrolls.size(), 3u);
  EXPECT_EQ(t.scrolls[0], std::make_pair(unsigned{TB_THUMBTRACK}, 100));
  EXPECT_EQ(t.scrolls[1], std::make_pair(unsigned{TB_THUMBPOSITION}, 100));
  EXPECT_EQ(t.scrolls[2], std::make_pair(unsigned{TB_ENDTRACK}, 100));

  // A click above the thumb pages up.
  Click({grab.x, 10 + ch.top});
  EXPECT_EQ(t.GetPos(), 80);
}

TEST_F(Controls, PushButtonClicksOnReleaseInsideAndBySpace) {
  Button b;
  ASSERT_TRUE(b.Create(*ctx, &top, {10, 10, 90, 34}));
  hl.InjectMouseDown(*ctx, MouseButton::Left, {20, 20});
  EXPECT_TRUE(b.IsPushed());
  EXPECT_TRUE(b.HasFocus());
  hl.InjectMouseUp(*ctx, MouseButton::Left, {20, 20});
  EXPECT_EQ(b.clicks, 1);

  // Dragged off before the release: no click.
  hl.InjectMouseDown(*ctx, MouseButton::Left, {20, 20});
  hl.InjectMouseMove(*ctx, {200, 150});
  EXPECT_FALSE(b.IsPushed());
  hl.InjectMouseUp(*ctx, MouseButton::Left, {200, 150});
  EXPECT_EQ(b.clicks, 1);

  hl.InjectKeyDown(*ctx, VK_SPACE);
  EXPECT_TRUE(b.IsPushed());
  hl.InjectKeyUp(*ctx, VK_SPACE);
  EXPECT_EQ(b.clicks, 2);

  b.EnableWindow(false);
  Click({20, 20});
  EXPECT_EQ(b.clicks, 2);
}

TEST_F(Controls, TabWalksTheSiblingTabStopsAndWraps) {
  Edit first, second;
  StaticText label;  // never a tab stop
  Button third;
  ASSERT_TRUE(first.Create(*ctx, &top, {0, 0, 50, 20}));
  ASSERT_TRUE(label.Create(*ctx, &top, {0, 20, 50, 40}));
  ASSERT_TRUE(second.Create(*ctx, &top, {0, 40, 50, 60}));
  ASSERT_TRUE(third.Create(*ctx, &top, {0, 60, 50, 80}));
  second.EnableWindow(false);
  first.SetFocus();
  Key(VK_TAB);
  EXPECT_TRUE(third.HasFocus());
  Key(VK_TAB);
  EXPECT_TRUE(first.HasFocus());
  Key(VK_TAB, kModShift);
  EXPECT_TRUE(third.HasFocus());
}

}  // namespace
