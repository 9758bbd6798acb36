// The X11 back end against a real X server (a private Xvfb, see
// tests/kit/XServerTest.h). The test plays the host: it makes a window on a
// connection of its own, hands its id to the layer as effEditOpen would, and
// looks at the server's window tree and pixels, and sends events, from that
// connection.
#include <gtest/gtest.h>

// The layer's headers before Xlib's macros.
#include "UiTestWindows.h"
#include "platform/ui/Controls.h"
#include "platform/ui/X11Backend.h"
#include "tests/kit/XServerTest.h"

#include <X11/keysym.h>
#include <sys/stat.h>
#include <dirent.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace ui_test {
namespace {

using xserver_test::HeapInUse;
using xserver_test::IgnoreErrors;
using xserver_test::OpenFds;
using xserver_test::XWindow;

class X11 : public xserver_test::XServerTest {
protected:
  // An editor in the host window with its top window of 300 x 200.
  std::unique_ptr<Context> OpenEditor(RecordingWindow& top) {
    auto ctx = Open(hostWindow);
    if (ctx != nullptr && !top.Create(*ctx, nullptr, {0, 0, 300, 200})) return nullptr;
    return ctx;
  }

  // Waits until done() holds for what the server shows. The editor's
  // requests travel on a connection of their own and the server may serve
  // the host's later requests first: an XSync on the host's connection
  // says nothing about them, so a host waits for the server to report the
  // change. done() is asked again on every change of structure (a window
  // made, mapped, moved, restacked or destroyed) anywhere on the screen.
  // The editor is not pumped meanwhile: a request it left in its buffer
  // never arrives and the wait fails.
  template <class Done>
  bool WaitForServer(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      // Windows made since the last look are watched before done() looks
      // at them: a change before the watch shows in done()'s answers, a
      // change after it wakes the loop.
      Watch(DefaultRootWindow(host));
      if (done()) return true;
      while (XPending(host) == 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return done();
        pollfd p{ConnectionNumber(host), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
      }
      while (XPending(host) > 0) {
        XEvent ev;
        XNextEvent(host, &ev);
      }
    }
  }

  // True when the server has the window mapped with all its ancestors.
  bool Viewable(const Window& w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(host, w.NativeHandle(), &a) && a.map_state == IsViewable;
  }

private:
  void Watch(XWindow w) {
    XSelectInput(host, w, SubstructureNotifyMask);
    for (XWindow child : ChildrenOf(w)) Watch(child);
  }
};

TEST_F(X11, TheEditorWindowIsAChildOfTheHostWindowAndPaints) {
  RecordingWindow top("top"), red("red"), quiet("quiet");
  red.fill = true;
  red.fillRgb = 0xFF0000;
  auto ctx = OpenEditor(top);
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(red.Create(*ctx, &top, {10, 10, 110, 90}));
  ASSERT_TRUE(quiet.Create(*ctx, &top, {150, 40, 290, 190}));
  ctx->Pump();
  ASSERT_TRUE(WaitForServer([&] { return Viewable(red) && Viewable(quiet); }));

  const std::vector<XWindow> underHost = ChildrenOf(hostWindow);
  ASSERT_EQ(underHost.size(), 1u);
  EXPECT_EQ(underHost[0], top.NativeHandle());
  const std::vector<XWindow> underTop = ChildrenOf(top.NativeHandle());
  EXPECT_EQ(underTop, (std::vector<XWindow>{red.NativeHandle(), quiet.NativeHandle()}));  // bottom to top

  ASSERT_TRUE(PumpUntil(*ctx, [&] { return PixelOf(hostWindow, 50, 50) == 0xFF0000; }));
  EXPECT_EQ(PixelOf(hostWindow, 200, 100), 0xFFFFFFu);  // paints nothing: window colour
  EXPECT_EQ(PixelOf(hostWindow, 5, 5), 0xFFFFFFu);
  EXPECT_EQ(PixelOf(hostWindow, 350, 250), 0u);  // the host's own black beyond the editor

  // Moving and restacking change the server's tree as well.
  red.SetRect({160, 50, 200, 80});
  red.BringToTop();
  const std::vector<XWindow> restacked{quiet.NativeHandle(), red.NativeHandle()};
  EXPECT_TRUE(WaitForServer([&] { return ChildrenOf(top.NativeHandle()) == restacked; }));
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return PixelOf(hostWindow, 170, 60) == 0xFF0000; }));
  EXPECT_EQ(PixelOf(hostWindow, 50, 50), 0xFFFFFFu);

  top.Destroy();
  EXPECT_TRUE(WaitForServer([&] { return ChildrenOf(hostWindow).empty(); }));
}

TEST_F(X11, AButtonPressSentAtAPointReachesTheWindowUnderIt) {
  RecordingWindow top("top"), a("a"), b("b"), inner("inner");
  auto ctx = OpenEditor(top);
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(a.Create(*ctx, &top, {10, 10, 110, 110}));
  ASSERT_TRUE(b.Create(*ctx, &top, {100, 100, 200, 200}));
  ASSERT_TRUE(inner.Create(*ctx, &a, {20, 20, 40, 40}));
  ctx->Pump();
  ASSERT_TRUE(WaitForServer([&] { return Viewable(b) && Viewable(inner); }));

  struct Case {
    int x, y;
    RecordingWindow* expected;
    const char* event;
  } cases[] = {
      {35, 35, &inner, "ldown 5,5 f=1"},
      {105, 105, &b, "ldown 5,5 f=1"},
      {60, 15, &a, "ldown 50,5 f=1"},
      {250, 20, &top, "ldown 250,20 f=1"},
  };
  for (const Case& c : cases) {
    int lx = 0, ly = 0;
    const XWindow under = WindowUnder(hostWindow, c.x, c.y, lx, ly);
    EXPECT_EQ(under, c.expected->NativeHandle()) << c.expected->name;
    SendButton(under, lx, ly, true);
    ASSERT_TRUE(PumpUntil(*ctx, [&] { return !c.expected->events.empty(); })) << c.expected->name;
    EXPECT_EQ(c.expected->Take(), c.event);
    SendButton(under, lx, ly, false);
    ASSERT_TRUE(PumpUntil(*ctx, [&] { return !c.expected->events.empty(); }));
    c.expected->Take();
  }

  // Keys: virtual-key codes, Shift state and the character.
  inner.SetFocus();
  inner.Take();
  SendKey(top.NativeHandle(), XK_a, true, ShiftMask);
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return inner.events.size() >= 2; }));
  EXPECT_TRUE(inner.shiftSeen);
  SendKey(top.NativeHandle(), XK_a, true, ShiftMask);  // a second press without release: an auto-repeat
  SendKey(top.NativeHandle(), XK_a, false, ShiftMask);
  SendKey(top.NativeHandle(), XK_Left, true);
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return inner.events.size() >= 6; }));
  const unsigned scanA = (XKeysymToKeycode(host, XK_a) - 8) & 0xFF;
  const unsigned scanLeft = ((XKeysymToKeycode(host, XK_Left) - 8) & 0xFF) | KF_EXTENDED;
  char expected[200];
  snprintf(expected, sizeof expected,
           "keydown 65 f=%x; char 65; keydown 65 f=%x; char 65; keyup 65 f=%x; keydown 37 f=%x", scanA,
           scanA | KF_REPEAT, scanA | KF_REPEAT | KF_UP, scanLeft);
  EXPECT_EQ(inner.Take(), expected);

  // The wheel is buttons 4 and 5.
  int lx = 0, ly = 0;
  const XWindow under = WindowUnder(hostWindow, 150, 150, lx, ly);
  SendButton(under, lx, ly, true, Button5);
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return !b.events.empty(); }));
  EXPECT_EQ(b.Take(), "wheel-120 50,50 f=0");
}

TEST_F(X11, AnotherPluginsEditorCanLiveInsideAWindow) {
  // A hosted plug-in gets a window's native handle as its effEditOpen
  // parent and makes its own X window in it, on its own connection.
  RecordingWindow top("top"), slot("slot");
  auto ctx = OpenEditor(top);
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(slot.Create(*ctx, &top, {100, 50, 200, 150}));
  ASSERT_TRUE(WaitForServer([&] { return Viewable(slot); }));
  XSetWindowAttributes a{};
  a.background_pixel = 0x00FF00;
  const XWindow guest = XCreateWindow(host, slot.NativeHandle(), 10, 10, 50, 50, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWBackPixel, &a);
  XMapWindow(host, guest);
  XSync(host, False);
  slot.Invalidate();
  top.Invalidate();
  ctx->Pump();
  XSync(host, False);
  EXPECT_EQ(PixelOf(hostWindow, 120, 70), 0x00FF00u);  // the guest's pixels stay
  EXPECT_EQ(PixelOf(hostWindow, 105, 55), 0xFFFFFFu);
  EXPECT_EQ(ChildrenOf(slot.NativeHandle()), std::vector<XWindow>{guest});
  slot.Destroy();  // takes the guest's window with it, as closing a panel does
  XSync(host, False);
  XWindowAttributes gone{};
  EXPECT_FALSE(XGetWindowAttributes(host, guest, &gone));
}

TEST_F(X11, TwoEditorsKeepSeparateFocusAndCapture) {
  const XWindow secondHost = MakeHostWindow(500, 0);
  auto one = Open(hostWindow);
  auto two = Open(secondHost);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  RecordingWindow top1("top1"), child1("child1"), top2("top2"), child2("child2");
  ASSERT_TRUE(top1.Create(*one, nullptr, {0, 0, 200, 200}));
  ASSERT_TRUE(child1.Create(*one, &top1, {0, 0, 50, 50}));
  ASSERT_TRUE(top2.Create(*two, nullptr, {0, 0, 200, 200}));
  ASSERT_TRUE(child2.Create(*two, &top2, {0, 0, 50, 50}));
  one->Pump();
  two->Pump();
  ASSERT_TRUE(WaitForServer([&] { return Viewable(child1) && Viewable(child2); }));

  child1.SetFocus();
  child1.SetCapture();
  child2.SetFocus();
  EXPECT_EQ(one->GetFocus(), &child1);
  EXPECT_EQ(one->GetCapture(), &child1);
  EXPECT_EQ(two->GetFocus(), &child2);
  EXPECT_EQ(two->GetCapture(), nullptr);

  // With the capture, a press anywhere in editor one goes to child1;
  // editor two's press goes to the window under it.
  EXPECT_EQ(child1.Take(), "setfocus");
  int lx = 0, ly = 0;
  XWindow under = WindowUnder(hostWindow, 150, 150, lx, ly);
  EXPECT_EQ(under, top1.NativeHandle());
  SendButton(under, lx, ly, true);
  ASSERT_TRUE(PumpUntil(*one, [&] { return !child1.events.empty(); }));
  EXPECT_EQ(child1.Take(), "ldown 150,150 f=1");
  under = WindowUnder(secondHost, 150, 150, lx, ly);
  SendButton(under, lx, ly, true);
  ASSERT_TRUE(PumpUntil(*two, [&] { return !top2.events.empty(); }));
  EXPECT_EQ(top2.Take(), "ldown 150,150 f=1");
  EXPECT_EQ(child2.Take(), "setfocus");

  // Keys sent to editor two reach its focus window only.
  SendKey(top2.NativeHandle(), XK_k, true);
  ASSERT_TRUE(PumpUntil(*two, [&] { return !child2.events.empty(); }));
  one->Pump();
  EXPECT_EQ(child1.Take(), "");
  EXPECT_EQ(child2.Take().substr(0, 11), "keydown 75 ");

  child1.ReleaseCapture();
  EXPECT_EQ(one->GetCapture(), nullptr);
  EXPECT_EQ(two->GetFocus(), &child2);
}

TEST_F(X11, OpeningAndClosingManyTimesLeavesNothingBehind) {
  const int fdsBefore = OpenFds();
  size_t heapBefore = 0;
  for (int round = 0; round < 42; ++round) {
    if (round == 2) heapBefore = HeapInUse();  // after the libraries' first-use caches
    auto ctx = Open(hostWindow);
    ASSERT_NE(ctx, nullptr);
    RecordingWindow top("top"), child("child");
    child.fill = true;
    ASSERT_TRUE(top.Create(*ctx, nullptr, {0, 0, 300, 200}));
    ASSERT_TRUE(child.Create(*ctx, &top, {5, 5, 50, 50}));
    child.SetCapture();
    child.SetFocus();
    child.SetTimer(1, 10);
    ctx->Pump();
    if (round % 2) top.Destroy();  // closed by the editor, or left to the context
  }
  XSync(host, False);
  EXPECT_TRUE(ChildrenOf(hostWindow).empty());
  EXPECT_EQ(OpenFds(), fdsBefore);
  // 40 editors with their windows, surfaces and connections: a leak of
  // even one of those per round would pass this bound many times over.
  EXPECT_LT(HeapInUse(), heapBefore + 24 * 1024);

  std::string error;
  EXPECT_EQ(Context::CreateX11(0x7FFFFFF, &error, ServerName().c_str()), nullptr);
  EXPECT_EQ(error, "the host window does not exist");
  EXPECT_EQ(OpenFds(), fdsBefore);
}

TEST_F(X11, TheHostMayDestroyItsWindowBeforeTheEditorCloses) {
  RecordingWindow top("top"), child("child");
  auto ctx = OpenEditor(top);
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(child.Create(*ctx, &top, {5, 5, 50, 50}));
  ctx->Pump();
  XDestroyWindow(host, hostWindow);
  XSync(host, False);
  child.SetRect({10, 10, 60, 60});
  child.SetFocus();
  ctx->Pump();
  top.Destroy();  // X errors on the editor's connection are not fatal
  ctx.reset();
  hostWindow = MakeHostWindow(0, 0);
  // With the editor's connection closed, the handler it replaced is back.
  EXPECT_EQ(XSetErrorHandler(IgnoreErrors), &IgnoreErrors);
}

// Finds a mapped window among the root's children that matches; 0 after a
// few seconds without one.
template <class Match>
XWindow WaitForTopWindow(Display* d, Match match) {
  for (int i = 0; i < 300; ++i) {
    XWindow root = 0, parent = 0;
    XWindow* children = nullptr;
    unsigned count = 0;
    XWindow found = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
      for (unsigned k = 0; k < count && found == 0; ++k) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(d, children[k], &a) && a.map_state == IsViewable && match(children[k], a)) {
          found = children[k];
        }
      }
      if (children != nullptr) XFree(children);
    }
    if (found != 0) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

TEST_F(X11, APopupMenuReturnsTheEntryClicked) {
  RecordingWindow top("top");
  auto ctx = OpenEditor(top);
  ASSERT_NE(ctx, nullptr);
  ctx->Pump();
  Menu menu;
  menu.AppendMenu(MF_STRING, 11, "Load Bank");
  menu.AppendMenu(MF_STRING | MF_CHECKED, 12, "Save Bank");
  menu.AppendSeparator();
  menu.AppendMenu(MF_STRING, 13, "Load Inst");

  const std::string name = ServerName();
  std::thread user([&] {
    Display* d = XOpenDisplay(name.c_str());
    const XWindow popup = WaitForTopWindow(
        d, [&](XWindow w, const XWindowAttributes& a) { return a.override_redirect && w != hostWindow; });
    if (popup != 0) {
      // Entry 1 ("Save Bank"): rows of 20 pixels below a 2-pixel edge.
      for (int type : {MotionNotify, ButtonPress, ButtonRelease}) {
        XEvent ev{};
        ev.type = type;
        ev.xbutton.window = popup;
        ev.xbutton.x = 30;
        ev.xbutton.y = 2 + 20 + 10;
        ev.xbutton.button = Button1;
        ev.xbutton.same_screen = True;
        XSendEvent(d, popup, True, type == MotionNotify ? PointerMotionMask : ButtonPressMask | ButtonReleaseMask, &ev);
      }
      XFlush(d);
    }
    XCloseDisplay(d);
  });
  const unsigned id = top.TrackPopupMenu(menu, top.ClientToScreen({20, 20}));
  user.join();
  EXPECT_EQ(id, 12u);
  EXPECT_EQ(top.Take(), "command 12");
  XSync(host, False);
  // The popup is gone.
  for (XWindow w : ChildrenOf(DefaultRootWindow(host))) {
    XWindowAttributes a{};
    if (w != hostWindow && XGetWindowAttributes(host, w, &a)) {
      EXPECT_FALSE(a.override_redirect && a.map_state == IsViewable);
    }
  }
}

TEST_F(X11, ATooltipShowsBelowTheMouseAndGoesWithAPress) {
  struct Tips : RecordingWindow {
    intptr_t OnToolHitTest(Point) override { return 1; }
    std::string OnToolTipText(Point) override { return "Cutoff frequency of the filter"; }
  } tips;
  RecordingWindow top("top");
  auto ctx = OpenEditor(top);
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(tips.Create(*ctx, &top, {50, 50, 150, 100}, kStyleToolTips));
  ctx->SetToolTipDelay(0);
  ctx->SetToolTipMaxWidth(128);
  ctx->Pump();
  // Sent earlier, the motion finds no window that asked for it and is lost.
  ASSERT_TRUE(WaitForServer([&] { return Viewable(tips); }));
  XEvent ev{};
  ev.xmotion.type = MotionNotify;
  ev.xmotion.window = tips.NativeHandle();
  ev.xmotion.x = 10;
  ev.xmotion.y = 10;
  ev.xmotion.same_screen = True;
  XSendEvent(host, tips.NativeHandle(), True, PointerMotionMask, &ev);
  XFlush(host);
  auto tipWindow = [&] {
    for (XWindow w : ChildrenOf(DefaultRootWindow(host))) {
      XWindowAttributes a{};
      if (w != hostWindow && XGetWindowAttributes(host, w, &a) && a.override_redirect && a.map_state == IsViewable) {
        return std::make_pair(w, a);
      }
    }
    return std::make_pair(XWindow{0}, XWindowAttributes{});
  };
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return tipWindow().first != 0; }));
  const auto [tip, attributes] = tipWindow();
  EXPECT_EQ(ctx->GetToolTipText(), "Cutoff frequency of the filter");
  EXPECT_EQ(attributes.x, 60);  // at the mouse, 20 pixels below it
  EXPECT_EQ(attributes.y, 80);
  EXPECT_LE(attributes.width, 128 + 8);  // wrapped
  EXPECT_GT(attributes.height, 20);
  SendButton(tips.NativeHandle(), 10, 10, true);
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return tipWindow().first == 0; }));
}

TEST_F(X11, TheOwnFileDialogTakesATypedPath) {
  RecordingWindow top("top");
  auto ctx = OpenEditor(top);
  ASSERT_NE(ctx, nullptr);
  ctx->Pump();
  X11Backend::Of(*ctx)->SetChoosers({});  // no zenity or kdialog, whatever is installed

  const std::string name = ServerName();
  std::thread user([&] {
    Display* d = XOpenDisplay(name.c_str());
    const XWindow dialog = WaitForTopWindow(d, [&](XWindow w, const XWindowAttributes&) {
      char* title = nullptr;
      const bool match = XFetchName(d, w, &title) && title != nullptr && std::string(title) == "Open test";
      if (title != nullptr) XFree(title);
      return match;
    });
    if (dialog != 0) {
      auto key = [&](KeySym sym) {
        for (int type : {KeyPress, KeyRelease}) {
          XEvent ev{};
          ev.xkey.type = type;
          ev.xkey.window = dialog;
          ev.xkey.keycode = XKeysymToKeycode(d, sym);
          ev.xkey.same_screen = True;
          XSendEvent(d, dialog, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
        }
      };
      for (KeySym sym : {XK_x, XK_period, XK_s, XK_f, XK_2, XK_Return}) key(sym);
      XFlush(d);
    }
    XCloseDisplay(d);
  });
  FileDialogRequest request;
  request.title = "Open test";
  request.initialPath = "/tmp/";
  request.filters = {{"Soundfont Files", {"sf2"}}};
  const std::optional<std::string> path = ctx->RunFileDialog(request);
  user.join();
  EXPECT_EQ(path, std::optional<std::string>("/tmp/x.sf2"));
}

TEST_F(X11, MessagesShowWithoutBlockingAndCloseWhenAnswered) {
  RecordingWindow top("top");
  auto ctx = OpenEditor(top);
  ASSERT_NE(ctx, nullptr);
  ctx->ShowMessage("Can't load file: x.sf2", "Player");  // returns at once
  auto titled = [&](XWindow w, const XWindowAttributes&) {
    char* title = nullptr;
    const bool match = XFetchName(host, w, &title) && title != nullptr && std::string(title) == "Player";
    if (title != nullptr) XFree(title);
    return match;
  };
  ctx->Pump();
  const XWindow box = WaitForTopWindow(host, titled);
  ASSERT_NE(box, 0u);
  SendKey(box, XK_Return, true);
  ASSERT_TRUE(PumpUntil(*ctx, [&] {
    XWindowAttributes a{};
    return !XGetWindowAttributes(host, box, &a);
  }));
}

TEST_F(X11, StandardControlsTakeClicksAndKeysFromTheServer) {
  struct Button : PushButton {
    int clicks = 0;
    void OnClicked() override { ++clicks; }
  };
  RecordingWindow top("top");
  EditBox edit;
  Button button;
  auto ctx = OpenEditor(top);
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(edit.Create(*ctx, &top, {10, 10, 150, 32}));
  ASSERT_TRUE(button.Create(*ctx, &top, {10, 50, 90, 74}));
  ctx->Pump();
  ASSERT_TRUE(WaitForServer([&] { return Viewable(edit) && Viewable(button); }));

  int lx = 0, ly = 0;
  XWindow under = WindowUnder(hostWindow, 20, 20, lx, ly);
  ASSERT_EQ(under, edit.NativeHandle());
  SendButton(under, lx, ly, true);
  SendButton(under, lx, ly, false);
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return edit.HasFocus(); }));
  for (KeySym sym : {XK_h, XK_i}) {
    SendKey(top.NativeHandle(), sym, true);
    SendKey(top.NativeHandle(), sym, false);
  }
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return edit.GetWindowText() == "hi"; })) << edit.GetWindowText();
  EXPECT_EQ(PixelOf(edit.NativeHandle(), 100, 11), 0xFFFFFFu) << "the box paints its white field";

  under = WindowUnder(hostWindow, 30, 60, lx, ly);
  ASSERT_EQ(under, button.NativeHandle());
  SendButton(under, lx, ly, true);
  SendButton(under, lx, ly, false);
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return button.clicks == 1; }));
  EXPECT_TRUE(button.HasFocus());
}

}  // namespace
}  // namespace ui_test

namespace ui_test {
namespace {

// Which way a server that is missing or does not start is reported: only a
// machine without Xvfb may skip the X11 tests; one that has it and whose
// server does not come up fails with what the server said.
TEST(XvfbStart, MissingIsToldApartFromFailedAndTheServersWordsAreKept) {
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  char folder[] = "/tmp/xvfb-fake-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string fake = std::string(folder) + "/Xvfb";

  setenv("PATH", folder, 1);
  xserver_test::Xvfb missing;
  EXPECT_FALSE(missing.Start());
  EXPECT_TRUE(missing.NotInstalled());
  EXPECT_FALSE(missing.Running());

  // An Xvfb that says why it cannot run and ends.
  if (FILE* f = fopen(fake.c_str(), "w")) {
    fputs("#!/bin/sh\necho 'Fatal server error: no screens found' >&2\nexit 1\n", f);
    fclose(f);
  }
  chmod(fake.c_str(), 0755);
  xserver_test::Xvfb broken;
  EXPECT_FALSE(broken.Start());
  EXPECT_FALSE(broken.NotInstalled());
  EXPECT_FALSE(broken.Running());
  EXPECT_NE(broken.Error().find("ended before it gave a display number"), std::string::npos) << broken.Error();
  EXPECT_NE(broken.Error().find("no screens found"), std::string::npos) << broken.Error();

  setenv("PATH", savedPath.c_str(), 1);
  unlink(fake.c_str());
  rmdir(folder);
}

}  // namespace
}  // namespace ui_test
