// Input through the headless back end: which window an event reaches, in
// which coordinates, with which flags; capture, focus, double clicks,
// timers, tooltips; two editors side by side.
#include <gtest/gtest.h>

#include "UiTestWindows.h"

namespace ui_test {
namespace {

// Fixture with one window tree in a headless context whose top window sits at screen position
// 100,50. The windows log each event as text and the tests compare what Take() returns, which also
// empties the log, so every check covers only what came since the last one. ctx is declared first
// because hl is bound from it, and so that the windows are destroyed before the context.
struct Input : ::testing::Test {
  std::unique_ptr<Context> ctx = Context::CreateHeadless({100, 50});
  HeadlessBackend& hl = *ctx->Headless();
  RecordingWindow top{"top"}, a{"a"}, b{"b"}, inner{"inner"};

  void SetUp() override {
    ASSERT_TRUE(top.Create(*ctx, nullptr, {0, 0, 300, 200}));
    ASSERT_TRUE(a.Create(*ctx, &top, {10, 10, 110, 110}, kStyleDoubleClicks));
    ASSERT_TRUE(b.Create(*ctx, &top, {100, 100, 200, 200}));  // over a's corner
    // Child rectangles are relative to the parent, so inner covers 30,30 to 50,50 in top's
    // coordinates. Of the windows here only a asks for double clicks.
    ASSERT_TRUE(inner.Create(*ctx, &a, {20, 20, 40, 40}));
  }
};

// Each point is given in top's coordinates and must arrive in the coordinates of the deepest
// window under it: 35,35 less a's 10,10 and inner's 20,20 is 5,5. At 105,105 a and b overlap, and
// b, created later, gets the event.
TEST_F(Input, MouseEventsReachTheWindowUnderThePointInItsCoordinates) {
  struct Case {
    Point top;
    RecordingWindow* expected;
    Point local;
  } cases[] = {
      {{5, 5}, &top, {5, 5}},   {{10, 10}, &a, {0, 0}},    {{35, 35}, &inner, {5, 5}},
      {{105, 105}, &b, {5, 5}}, {{109, 50}, &a, {99, 40}}, {{299, 199}, &top, {299, 199}},
  };
  for (const Case& c : cases) {
    hl.InjectMouseDown(*ctx, MouseButton::Left, c.top);
    const std::string expected = "ldown " + std::to_string(c.local.x) + "," + std::to_string(c.local.y) + " f=1";
    EXPECT_EQ(c.expected->Take(), expected) << c.expected->name;
    hl.InjectMouseUp(*ctx, MouseButton::Left, c.top);
    EXPECT_EQ(c.expected->Take(), "lup " + std::to_string(c.local.x) + "," + std::to_string(c.local.y) + " f=0");
  }
  // The cursor position is in screen coordinates: the last point, 299,199, plus the origin 100,50.
  EXPECT_EQ(ctx->GetCursorPos(), (Point{399, 249}));
  hl.InjectMouseMove(*ctx, {400, 10});  // outside the editor: nobody
  for (RecordingWindow* w : {&top, &a, &b, &inner}) EXPECT_EQ(w->Take(), "") << w->name;

  // With b hidden the same point falls through to a, as 105 - 10 = 95.
  b.Show(false);
  hl.InjectMouseMove(*ctx, {105, 105});
  EXPECT_EQ(a.Take(), "move 95,95 f=0");
  hl.InjectWheel(*ctx, -WHEEL_DELTA, {105, 105}, kModCtrl);
  EXPECT_EQ(a.Take(), "wheel-120 95,95 f=8");
}

// Flags are logged in hex: left 1, right 2, Shift 4, Ctrl 8. The left button is never released
// here, so it stays in the later events: the move has 1 + 4 + 8 = d and the right press 1 + 2 + 8
// = b.
TEST_F(Input, ModifierStateAndButtonsShowInTheMouseFlags) {
  hl.InjectMouseDown(*ctx, MouseButton::Left, {50, 5}, kModShift);
  hl.InjectMouseMove(*ctx, {51, 5}, kModShift | kModCtrl);
  hl.InjectMouseDown(*ctx, MouseButton::Right, {51, 5}, kModCtrl);
  EXPECT_EQ(top.Take(), "ldown 50,5 f=5; move 51,5 f=d; rdown 51,5 f=b");
}

TEST_F(Input, RightButtonReleaseAsksForTheContextMenuAtTheScreenPoint) {
  // The menu request follows the release and is in screen coordinates, 35 + 100 and 35 + 50, while
  // the button events are local to inner.
  hl.InjectClick(*ctx, MouseButton::Right, {35, 35});
  EXPECT_EQ(inner.Take(), "rdown 5,5 f=2; rup 5,5 f=0; menu 135,85");
  // A window that does not handle it passes the request to its parent.
  struct Plain : Window {
  } plain;
  ASSERT_TRUE(plain.Create(*ctx, &top, {250, 0, 300, 50}));
  hl.InjectClick(*ctx, MouseButton::Right, {260, 10});
  // Only the menu request climbs to the parent; the press and release that plain ignored do not
  // show up in top's log. The point stays a screen point, so it needs no conversion on the way.
  EXPECT_EQ(top.Take(), "menu 360,60");
}

// Captured events are still given in the holder's own coordinates, which may lie outside it: inner
// starts at 30,30, so 150,150 becomes 120,120 and 5,5 becomes -25,-25.
TEST_F(Input, CaptureTakesEveryMouseEventUntilReleased) {
  inner.SetCapture();
  EXPECT_TRUE(inner.HasCapture());
  hl.InjectMouseMove(*ctx, {150, 150});  // over b
  hl.InjectMouseDown(*ctx, MouseButton::Left, {5, 5});
  EXPECT_EQ(b.Take(), "");
  EXPECT_EQ(inner.Take(), "move 120,120 f=0; ldown -25,-25 f=1");
  b.SetCapture();  // taken by another window: the first hears of it
  EXPECT_EQ(inner.Take(), "capturechanged");
  // Giving up the capture by its own call notifies the holder too, just as losing it to another
  // window does.
  b.ReleaseCapture();
  EXPECT_EQ(b.Take(), "capturechanged");
  EXPECT_EQ(ctx->GetCapture(), nullptr);
  hl.InjectMouseMove(*ctx, {150, 150});
  // The flag is 1 because the left button pressed earlier in this test is still down.
  EXPECT_EQ(b.Take(), "move 50,50 f=1");
  // A destroyed capture holder leaves no capture behind.
  inner.SetCapture();
  inner.Destroy();
  EXPECT_EQ(ctx->GetCapture(), nullptr);
}

// The key flags are the high word of the Windows key message: 4000 means the key was already down,
// 8000 a release and 2000 that Alt is held. A release therefore shows c000, and the first press of
// a key 0.
TEST_F(Input, KeysReachTheFocusWindowWithVirtualKeysRepeatFlagAndModifiers) {
  // Without a focus window the top window hears the keys.
  hl.InjectKeyDown(*ctx, 'A');
  EXPECT_EQ(top.Take(), "keydown 65 f=0; char 97");
  hl.InjectKeyUp(*ctx, 'A');
  EXPECT_EQ(top.Take(), "keyup 65 f=c000");

  inner.SetFocus();
  EXPECT_EQ(inner.Take(), "setfocus");
  hl.InjectKeyDown(*ctx, 'A', kModShift);
  EXPECT_TRUE(inner.shiftSeen);
  EXPECT_FALSE(inner.ctrlSeen);
  hl.InjectKeyDown(*ctx, 'A', kModShift);  // held: an auto-repeat
  hl.InjectKeyUp(*ctx, 'A', kModShift);
  EXPECT_EQ(inner.Take(), "keydown 65 f=0; char 65; keydown 65 f=4000; char 65; keyup 65 f=c000");
  hl.InjectKeyDown(*ctx, 'C', kModCtrl);
  EXPECT_TRUE(inner.ctrlSeen);
  // Modifiers come with each injected event, so the Shift of the earlier keys does not linger.
  EXPECT_FALSE(inner.shiftSeen);
  hl.InjectKeyDown(*ctx, VK_TAB, kModShift);
  hl.InjectKeyDown(*ctx, VK_LEFT);
  hl.InjectKeyDown(*ctx, 'X', kModAlt);
  // Ctrl+C gives character 3 and Shift+Tab still gives 9. The arrow key and the Alt combination
  // give no character at all.
  EXPECT_EQ(inner.Take(), "keydown 67 f=0; char 3; keydown 9 f=0; char 9; keydown 37 f=0; keydown 88 f=2000");
  EXPECT_EQ(top.Take(), "");

  // Moving the focus tells both windows.
  b.SetFocus();
  EXPECT_EQ(inner.Take(), "killfocus");
  EXPECT_EQ(b.Take(), "setfocus");
  b.Destroy();
  EXPECT_EQ(ctx->GetFocus(), nullptr);
}

TEST_F(Input, TheKeyboardTargetAlsoHearsKeysButNotCharacters) {
  a.SetFocus();
  // Drops the setfocus entry so that the next check sees keys only.
  a.Take();
  ctx->SetKeyboardTarget(&b);
  hl.InjectKeyDown(*ctx, 'Q');
  hl.InjectKeyUp(*ctx, 'Q');
  EXPECT_EQ(a.Take(), "keydown 81 f=0; char 113; keyup 81 f=c000");
  EXPECT_EQ(b.Take(), "keydown 81 f=0; keyup 81 f=c000");
  // The target with the focus hears each key once.
  b.SetFocus();
  b.Take();
  hl.InjectKeyDown(*ctx, 'Q');
  EXPECT_EQ(b.Take(), "keydown 81 f=0; char 113");
}

// Elapsed time has to be taken modulo 2^32. In the first case the clock goes from FFFFFF80 to 71,
// which is still 199 ms and under the limit of 200; a gap of exactly 200 is too long.
TEST_F(Input, DoubleClicksUseTheContextClockAndSurviveItsWrap) {
  uint32_t now = 0;
  ctx->SetClock([&] { return now; });
  ctx->SetDoubleClickTime(200);
  struct Case {
    uint32_t first;
    uint32_t gap;
    Point second;
    RecordingWindow* window;
    const char* expected;
  } cases[] = {
      {0xFFFFFF80u, 199, {20, 20}, &a, "ldown 10,10 f=1; ldbl 10,10 f=1"},   // across the wrap
      {0xFFFFFF80u, 200, {20, 20}, &a, "ldown 10,10 f=1; ldown 10,10 f=1"},  // 200 ms: two presses
      {1000, 199, {22, 18}, &a, "ldown 10,10 f=1; ldbl 12,8 f=1"},           // within 2 pixels
      {1000, 10, {23, 20}, &a, "ldown 10,10 f=1; ldown 13,10 f=1"},          // 3 pixels away
      {1000, 10, {155, 155}, &b, "ldown 10,10 f=1"},  // b does not ask for double clicks; see below
  };
  for (const Case& c : cases) {
    now = c.first;
    hl.InjectClick(*ctx, MouseButton::Left, {20, 20});
    now = c.first + c.gap;
    hl.InjectMouseDown(*ctx, MouseButton::Left, c.second);
    hl.InjectMouseUp(*ctx, MouseButton::Left, c.second);
    std::string got;
    for (auto& e : a.events) {
      // Leaves out the releases, so the expected strings list presses and double clicks only.
      if (e.rfind("lup", 0) != 0) got += (got.empty() ? "" : "; ") + e;
    }
    a.events.clear();
    EXPECT_EQ(got, c.expected) << c.first << "+" << c.gap;
    // Discards what the last case sent to b, since b's log is compared from empty further down.
    b.Take();
  }
  // A window without the style never gets double clicks.
  now = 5000;
  hl.InjectClick(*ctx, MouseButton::Left, {150, 150});
  hl.InjectClick(*ctx, MouseButton::Left, {150, 150});
  EXPECT_EQ(b.Take(), "ldown 50,50 f=1; lup 50,50 f=0; ldown 50,50 f=1; lup 50,50 f=0");
  // A third quick press after a double click is a press again.
  hl.InjectClick(*ctx, MouseButton::Left, {20, 20});
  hl.InjectClick(*ctx, MouseButton::Left, {20, 20});
  hl.InjectClick(*ctx, MouseButton::Left, {20, 20});
  EXPECT_EQ(a.Take(), "ldown 10,10 f=1; lup 10,10 f=0; ldbl 10,10 f=1; lup 10,10 f=0; ldown 10,10 f=1; lup 10,10 f=0");
}

// Timers repeat until killed: b, at 50 ms, fires at 50 and again at 100, when a fires for the
// first time. The start value is 16 short of the wrap, so b is first due at clock value 34.
TEST_F(Input, TimersFireFromPumpByTheContextClock) {
  uint32_t now = 0xFFFFFFF0u;  // due after the wrap
  ctx->SetClock([&] { return now; });
  a.SetTimer(7, 100);
  b.SetTimer(8, 50);
  now += 49;
  ctx->Pump();
  EXPECT_EQ(a.Take() + b.Take(), "");
  now += 1;
  ctx->Pump();
  EXPECT_EQ(b.Take(), "timer 8");
  now += 50;
  ctx->Pump();
  EXPECT_EQ(a.Take(), "timer 7");
  EXPECT_EQ(b.Take(), "timer 8");
  b.KillTimer(8);
  // Setting a timer with an id in use replaces its interval. At the old 100 ms it would have fired
  // within the next 500.
  a.SetTimer(7, 1000);  // restarts
  now += 500;
  ctx->Pump();
  EXPECT_EQ(a.Take() + b.Take(), "");
  a.Destroy();  // its timers go with it
  now += 5000;
  ctx->Pump();
}

TEST_F(Input, ToolTipsShowAfterTheMouseRestsOnATool) {
  struct Tips : RecordingWindow {
    // Two tools side by side, 1 left of x = 50 and 2 up to x = 89, with -1 for no tool. Only tool
    // 1 has a text.
    intptr_t OnToolHitTest(Point p) override { return p.x < 50 ? 1 : (p.x < 90 ? 2 : -1); }
    std::string OnToolTipText(Point p) override { return p.x < 50 ? "left half" : ""; }
  } tips;
  uint32_t now = 0;
  ctx->SetClock([&] { return now; });
  ASSERT_TRUE(tips.Create(*ctx, &top, {150, 0, 250, 50}, kStyleToolTips));
  hl.InjectMouseMove(*ctx, {160, 10});
  now = 499;
  ctx->Pump();
  EXPECT_EQ(ctx->GetToolTipText(), "");
  now = 500;
  ctx->Pump();
  EXPECT_EQ(ctx->GetToolTipText(), "left half");
  EXPECT_EQ(hl.ToolTip(), "left half");
  // The tip's point is on the screen and 20 below the mouse: 160 + 100 and 10 + 50 + 20.
  EXPECT_EQ(hl.ToolTipPoint(), (Point{260, 80}));
  hl.InjectMouseMove(*ctx, {161, 11});  // the same tool: stays
  EXPECT_EQ(hl.ToolTip(), "left half");
  hl.InjectMouseMove(*ctx, {210, 10});  // another tool, without text
  EXPECT_EQ(hl.ToolTip(), "");
  now = 5000;
  ctx->Pump();
  EXPECT_EQ(hl.ToolTip(), "");
  hl.InjectMouseMove(*ctx, {160, 10});
  now = 6000;
  ctx->Pump();
  EXPECT_EQ(hl.ToolTip(), "left half");
  hl.InjectMouseDown(*ctx, MouseButton::Left, {160, 10});  // a press hides it
  EXPECT_EQ(hl.ToolTip(), "");
}

TEST_F(Input, AWindowMayDestroyItselfInAHandler) {
  struct SelfDestroying : RecordingWindow {
    // Deleting itself in the handler means the dispatching code may not touch the window once the
    // handler returns. Windows that receive this event or a timer must come from new; the one on
    // the stack below gets only a right click, which calls Destroy().
    void OnLButtonDown(unsigned, Point) override { delete this; }
    void OnRButtonUp(unsigned, Point) override { Destroy(); }
    void OnTimer(unsigned) override { delete this; }
  };
  auto* w = new SelfDestroying;
  ASSERT_TRUE(w->Create(*ctx, &top, {250, 150, 300, 200}, kStyleDoubleClicks));
  w->SetFocus();
  hl.InjectMouseDown(*ctx, MouseButton::Left, {260, 160});
  EXPECT_EQ(ctx->GetFocus(), nullptr);
  // Only a and b are left under top; inner is a child of a and does not count.
  EXPECT_EQ(top.Children().size(), 2u);

  SelfDestroying kept;
  ASSERT_TRUE(kept.Create(*ctx, &top, {250, 150, 300, 200}));
  hl.InjectClick(*ctx, MouseButton::Right, {260, 160});  // no context menu to a destroyed window
  EXPECT_FALSE(kept.IsCreated());

  auto* timed = new SelfDestroying;
  uint32_t now = 0;
  ctx->SetClock([&] { return now; });
  ASSERT_TRUE(timed->Create(*ctx, &top, {0, 0, 5, 5}));
  timed->SetTimer(1, 10);
  timed->SetTimer(2, 10);  // due at the same time: the second must not fire
  now = 20;
  ctx->Pump();
  EXPECT_EQ(top.Children().size(), 2u);
}

// Focus, capture and menu target belong to a context, not to the process, so nothing done in one
// editor may show in the other.
TEST(TwoEditors, KeepSeparateFocusCaptureAndMenuTargets) {
  auto one = Context::CreateHeadless();
  auto two = Context::CreateHeadless();
  RecordingWindow top1("top1"), child1("child1"), top2("top2"), child2("child2");
  ASSERT_TRUE(top1.Create(*one, nullptr, {0, 0, 100, 100}));
  ASSERT_TRUE(child1.Create(*one, &top1, {0, 0, 50, 50}));
  ASSERT_TRUE(top2.Create(*two, nullptr, {0, 0, 100, 100}));
  ASSERT_TRUE(child2.Create(*two, &top2, {0, 0, 50, 50}));

  child1.SetFocus();
  child1.SetCapture();
  EXPECT_EQ(one->GetFocus(), &child1);
  EXPECT_EQ(one->GetCapture(), &child1);
  EXPECT_EQ(two->GetFocus(), nullptr);
  EXPECT_EQ(two->GetCapture(), nullptr);

  child2.SetFocus();
  EXPECT_EQ(one->GetFocus(), &child1);  // untouched by the other editor
  EXPECT_EQ(child1.Take(), "setfocus");

  // Input of editor two goes to editor two's windows only.
  two->Headless()->InjectMouseMove(*two, {80, 80});
  two->Headless()->InjectKeyDown(*two, 'K');
  EXPECT_EQ(child1.Take(), "");
  EXPECT_EQ(top2.Take(), "move 80,80 f=0");
  EXPECT_EQ(child2.Take(), "setfocus; keydown 75 f=0; char 107");

  // A menu open in one editor makes its owner the target there only.
  struct Asking : RecordingWindow {
    Context* other = nullptr;
    // Starts as a non-null marker that is never dereferenced, so the null expected later proves
    // that OnCommand ran and stored the other editor's target.
    Window* otherTarget = reinterpret_cast<Window*>(1);
    void OnCommand(unsigned id) override {
      otherTarget = other->GetMenuTarget();
      RecordingWindow::OnCommand(id);
    }
  } asking;
  asking.other = two.get();
  ASSERT_TRUE(asking.Create(*one, &top1, {50, 50, 100, 100}));
  Menu menu;
  menu.AppendMenu(MF_STRING, 5, "five");
  // The answer has to be queued before the menu is opened. TrackPopupMenu then returns the chosen
  // id, and the command has already reached the owner by that time.
  one->Headless()->QueueMenuAnswer(5);
  EXPECT_EQ(asking.TrackPopupMenu(menu, {0, 0}), 5u);
  EXPECT_EQ(asking.menuTargetDuringCommand, &asking);
  EXPECT_EQ(asking.otherTarget, nullptr);
  one->ReleaseCapture();
  EXPECT_EQ(two->GetFocus(), &child2);
}

// A result of 0 means the key produces no character, as for function keys, Shift alone, Alt
// combinations and Ctrl with a digit. Ctrl with a letter gives its place in the alphabet, so Z is
// 26.
TEST(CharFromKey, TranslatesAsWindowsDoesForTheUsLayout) {
  struct Case {
    unsigned vk, mods, ch;
  } cases[] = {
      {'A', kModNone, 'a'},
      {'A', kModShift, 'A'},
      {'Z', kModCtrl, 26},
      {'1', kModShift, '!'},
      {'0', kModNone, '0'},
      {VK_OEM_2, kModShift, '?'},
      {VK_OEM_MINUS, kModNone, '-'},
      {VK_RETURN, kModNone, 13},
      {VK_BACK, kModNone, 8},
      {VK_SPACE, kModShift, ' '},
      {VK_NUMPAD0 + 7, kModNone, '7'},
      {VK_F1, kModNone, 0},
      {VK_SHIFT, kModShift, 0},
      {'A', kModAlt, 0},
      {'1', kModCtrl, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CharFromKey(c.vk, c.mods), c.ch) << c.vk << " " << c.mods;
}

}  // namespace
}  // namespace ui_test
