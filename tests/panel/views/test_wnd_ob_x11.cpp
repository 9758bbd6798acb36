// Window-backed objects under a real X server (a private Xvfb, see
// tests/kit/XServerTest.h): their windows sit in the server's window tree
// under the window of the object that hosts them, a press at a point of the
// editor reaches the object that hit testing names there, and tooltips of
// objects wrap at their maximum width; a context menu stays open while the
// host's loop runs and answers the keyboard.
#include <gtest/gtest.h>

// The panel's headers before Xlib's macros.
#include "tests/panel/VisualFixture.h"
#include "panel/views/CGraphicWnd.h"
#include "panel/views/CHostWnd.h"
#include "tests/kit/XServerTest.h"

#if defined(TW_HAVE_XTEST)
#include <X11/extensions/XTest.h>
#endif

#include <algorithm>

using namespace visual_test;
using platform::ui::Context;
using xserver_test::XWindow;

namespace {

// A window-backed host that takes presses itself where none of its
// children does.
class Pad : public CHostWnd {
public:
  using CHostWnd::OnLButtonDown;
  int presses = 0;
  Point pressedAt;
  bool IsMouseTarget() override { return true; }
  void OnLButtonDown(unsigned, int x, int y) override {
    ++presses;
    pressedAt = {x, y};
  }
};

// A graphic object's window with a long hint.
class HintedGraphic : public CGraphicWnd {
public:
  bool IsMouseTarget() override { return true; }
  CString GetHint() override { return "Cutoff frequency of the low-pass filter in the voice"; }
};

class PanelX11 : public xserver_test::XServerTest {
protected:
  // The editor's top object over the host window, 300 x 200.
  bool OpenEditor() {
    ctx = Open(hostWindow);
    if (!ctx) return false;
    top = std::make_unique<CHostWnd>();
    top->CVisualOb::SetRect({0, 0, 300, 200});
    return top->CreateTop(*ctx);
  }
  void TearDown() override {
    if (top) top->Close();
    top.reset();
    ctx.reset();
    XServerTest::TearDown();
  }

  bool Viewable(unsigned long w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(host, w, &a) && a.map_state == IsViewable;
  }

  // A press and release of the first button at a point of the host window:
  // through the server's own pointer when XTest is there.
  void Click(int x, int y) {
#if defined(TW_HAVE_XTEST)
    int event = 0, error = 0, major = 0, minor = 0;
    if (XTestQueryExtension(host, &event, &error, &major, &minor)) {
      XTestFakeMotionEvent(host, DefaultScreen(host), x, y, CurrentTime);
      XTestFakeButtonEvent(host, Button1, True, CurrentTime);
      XTestFakeButtonEvent(host, Button1, False, CurrentTime);
      XFlush(host);
      return;
    }
#endif
    int lx = 0, ly = 0;
    const XWindow under = WindowUnder(hostWindow, x, y, lx, ly);
    SendButton(under, lx, ly, true);
    SendButton(under, lx, ly, false);
  }

  void MoveTo(int x, int y) {
#if defined(TW_HAVE_XTEST)
    int event = 0, error = 0, major = 0, minor = 0;
    if (XTestQueryExtension(host, &event, &error, &major, &minor)) {
      XTestFakeMotionEvent(host, DefaultScreen(host), x, y, CurrentTime);
      XFlush(host);
      return;
    }
#endif
    int lx = 0, ly = 0;
    const XWindow under = WindowUnder(hostWindow, x, y, lx, ly);
    XEvent ev{};
    ev.xmotion.type = MotionNotify;
    ev.xmotion.window = under;
    ev.xmotion.x = lx;
    ev.xmotion.y = ly;
    ev.xmotion.same_screen = True;
    XSendEvent(host, under, True, PointerMotionMask, &ev);
    XFlush(host);
  }

  std::unique_ptr<Context> ctx;
  std::unique_ptr<CHostWnd> top;
};

TEST_F(PanelX11, WindowBackedObjectsAreChildWindowsAndPressesReachTheObjectHitTestingNames) {
  ASSERT_TRUE(OpenEditor());
  // top: frame (windowless) holding pad (window-backed, at (50, 50) in the
  // top window) holding knob; plain (windowless); graphic (window-backed).
  auto* frame = new Ob({40, 30, 200, 150});
  frame->mouseTarget = false;
  auto* pad = new Pad;
  pad->CVisualOb::SetRect({10, 20, 110, 100});
  auto* knob = new Ob({5, 5, 25, 25});
  pad->AddOwnedChild(knob, false);
  frame->AddOwnedChild(pad, false);
  auto* plain = new Ob({220, 10, 280, 60});
  auto* graphic = new CGraphicWnd;
  graphic->CVisualOb::SetRect({220, 120, 290, 190});
  top->AddOwnedChild(frame, false);
  top->AddOwnedChild(plain, false);
  top->AddOwnedChild(graphic, false);
  top->Open();
  uint32_t now = 0;
  top->GetVisualState()->clock = [&] { return now += 1000; };  // no press is a double click
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return Viewable(pad->NativeHandle()) && Viewable(graphic->NativeHandle()); }));

  // The server's tree: host window > editor's top window > the objects'
  // windows, at their places in the top window.
  EXPECT_EQ(ChildrenOf(hostWindow), std::vector<XWindow>{top->NativeHandle()});
  std::vector<XWindow> underTop = ChildrenOf(top->NativeHandle());
  std::sort(underTop.begin(), underTop.end());
  std::vector<XWindow> expected{pad->NativeHandle(), graphic->NativeHandle()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(underTop, expected);
  XWindowAttributes a{};
  ASSERT_TRUE(XGetWindowAttributes(host, pad->NativeHandle(), &a));
  EXPECT_EQ((Rect{a.x, a.y, a.x + a.width, a.y + a.height}), (Rect{50, 50, 150, 130}));
  EXPECT_TRUE(ChildrenOf(pad->NativeHandle()).empty()) << "the knob is windowless";

  struct Case {
    Point at;          // in the host window
    CVisualOb* named;  // what hit testing names there
    int* presses;      // its press count
    Point* pressedAt;
    Point local;  // the press in its coordinates
  } cases[] = {
      {{60, 60}, knob, &knob->presses, &knob->pressedAt, {5, 5}},
      {{120, 100}, pad, &pad->presses, &pad->pressedAt, {70, 50}},
      {{230, 20}, plain, &plain->presses, &plain->pressedAt, {10, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(top->FindObjectAt(c.at.x, c.at.y), c.named) << c.at.x << "," << c.at.y;
    const int before = *c.presses;
    Click(c.at.x, c.at.y);
    ASSERT_TRUE(PumpUntil(*ctx, [&] { return *c.presses > before; })) << c.at.x << "," << c.at.y;
    EXPECT_EQ(*c.pressedAt, c.local);
  }
  // Where hit testing names nothing (the graphic object takes no presses,
  // the frame is no mouse target), nobody hears of the press.
  EXPECT_EQ(top->FindObjectAt(250, 150), nullptr);
  EXPECT_EQ(top->FindObjectAt(45, 35), nullptr);
  Click(250, 150);
  Click(45, 35);
  Click(230, 20);  // a last press that arrives after them
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return plain->presses == 2; }));
  EXPECT_EQ(knob->presses + pad->presses, 2);

  // Closing takes the windows out of the server's tree.
  top->Close();
  XSync(host, False);
  EXPECT_TRUE(ChildrenOf(top->NativeHandle()).empty());
}

TEST_F(PanelX11, TooltipOfAWindowBackedObjectWrapsAt128Pixels) {
  ASSERT_TRUE(OpenEditor());
  ctx->SetToolTipDelay(0);
  auto* graphic = new HintedGraphic;
  graphic->CVisualOb::SetRect({50, 50, 150, 100});
  graphic->SetFlags(VOF_HAS_TOOLTIP, true);
  top->AddOwnedChild(graphic, false);
  top->Open();
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return Viewable(graphic->NativeHandle()); }));
  auto tipWindow = [&] {
    for (XWindow w : ChildrenOf(DefaultRootWindow(host))) {
      XWindowAttributes a{};
      if (w != hostWindow && XGetWindowAttributes(host, w, &a) && a.override_redirect && a.map_state == IsViewable) {
        return std::make_pair(w, a);
      }
    }
    return std::make_pair(XWindow{0}, XWindowAttributes{});
  };
  MoveTo(60, 60);
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return tipWindow().first != 0; }));
  EXPECT_EQ(ctx->GetToolTipText(), "Cutoff frequency of the low-pass filter in the voice");
  const XWindowAttributes shown = tipWindow().second;
  EXPECT_LE(shown.width, CWndOb::kToolTipMaxWidth + 8);  // wrapped, within its padding
  EXPECT_GT(shown.height, 20) << "more than one line";
}

#if defined(TW_HAVE_XTEST)
TEST_F(PanelX11, AContextMenuLeavesTheHostsLoopRunningAndAnswersTheKeyboard) {
#if defined(__SANITIZE_ADDRESS__)
  // cairo's xlib back end keeps 32 bytes from a blit made while the popup
  // covers the editor, which the leak check reports at exit; the headless
  // test of the same path runs under the sanitizers.
  GTEST_SKIP() << "not under AddressSanitizer (a 32-byte allocation inside cairo-xlib is reported as a leak)";
#endif
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(host, &event, &error, &major, &minor)) GTEST_SKIP() << "the X server has no XTEST extension";
  ASSERT_TRUE(OpenEditor());
  Module module;  // one entry, "Cut" (7)
  module.rect = {20, 20, 120, 80};
  // The tree that shows the module closes before the module goes, however
  // the test ends.
  struct CloseFirst {
    CHostWnd& top;
    ~CloseFirst() { top.Close(); }
  } closeFirst{*top};
  top->AddOwnedChild(new Ob({}, &module), false);
  top->Open();
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return Viewable(top->NativeHandle()); }));
  auto popup = [&] {
    for (XWindow w : ChildrenOf(DefaultRootWindow(host))) {
      XWindowAttributes a{};
      if (w != hostWindow && XGetWindowAttributes(host, w, &a) && a.override_redirect && a.map_state == IsViewable)
        return true;
    }
    return false;
  };
  auto key = [&](KeySym sym) {
    const KeyCode code = XKeysymToKeycode(host, sym);
    XTestFakeKeyEvent(host, code, True, CurrentTime);
    XTestFakeKeyEvent(host, code, False, CurrentTime);
    XFlush(host);
  };

  XTestFakeMotionEvent(host, DefaultScreen(host), 40, 40, CurrentTime);
  XTestFakeButtonEvent(host, Button3, True, CurrentTime);
  XTestFakeButtonEvent(host, Button3, False, CurrentTime);
  XFlush(host);
  // The pump that served the click returns while the menu is open: the
  // host's own loop goes on.
  ASSERT_TRUE(PumpUntil(*ctx, popup)) << "no menu opened";
  EXPECT_TRUE(module.commands.empty());
  key(XK_Down);
  key(XK_Return);
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return !module.commands.empty(); }));
  EXPECT_EQ(module.commands, std::vector<int>{7});
  EXPECT_FALSE(popup());

  // Escape closes it choosing nothing.
  XTestFakeButtonEvent(host, Button3, True, CurrentTime);
  XTestFakeButtonEvent(host, Button3, False, CurrentTime);
  XFlush(host);
  ASSERT_TRUE(PumpUntil(*ctx, popup));
  key(XK_Escape);
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return !popup(); }));
  EXPECT_EQ(module.commands, std::vector<int>{7});
}
#endif

}  // namespace
