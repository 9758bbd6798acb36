// A private X server for tests that need one: Xvfb started on a free
// display number (-displayfd) for each suite of a test program and stopped
// after it. The fixture plays the host: it makes a window on a connection of
// its own, as a host hands one to effEditOpen, and looks at the server's
// window tree and pixels, and sends events, from that connection.
// Tests skip with a message when Xvfb is not installed and fail when it is
// installed but does not start. OpenFds and
// HeapInUse are the measures that prove an editor leaves nothing behind.
#pragma once

#include <gtest/gtest.h>

// The windowing layer's headers before Xlib's macros.
#include "platform/ui/Context.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace xserver_test {

using XWindow = ::Window;
using platform::ui::Context;

// Xvfb for the whole suite. Where Xvfb is installed a server that does not
// start is a failure, reported with what the server said; only a machine
// without Xvfb skips (XSERVER_REQUIRE).
class Xvfb {
public:
  // A loaded machine can take many seconds to start a server: wait for as
  // long as the server process lives, up to this.
  static constexpr int kStartSeconds = 180;

  bool Start() {
    error_.clear();
    notInstalled_ = false;
    int fds[2];
    if (pipe(fds) != 0) return Fail("cannot make a pipe for Xvfb");
    // What the server prints goes to a file without a name, read back when
    // it does not start.
    char logName[] = "/tmp/xvfb-log-XXXXXX";
    const int log = mkstemp(logName);
    if (log >= 0) unlink(logName);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    if (log >= 0)
      posix_spawn_file_actions_adddup2(&actions, log, 2);
    else
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    const char* argv[] = {"Xvfb",        "-displayfd", "3",   "-screen",  "0",
                          "1024x768x24", "-nolisten",  "tcp", "-noreset", nullptr};
    const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      if (log >= 0) close(log);
      pid_ = -1;
      notInstalled_ = rc == ENOENT;
      return Fail(std::string("Xvfb could not be started: ") + strerror(rc));
    }
    std::string number;
    bool exited = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      const int ready = poll(&p, 1, 100);
      if (ready > 0) {
        char c[16];
        const ssize_t n = read(fds[0], c, sizeof c);
        if (n > 0) {
          number.append(c, static_cast<size_t>(n));
          continue;
        }
      }
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        exited = true;
        break;
      }
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
      Stop();
      std::string said;
      if (log >= 0) {
        char buf[4096];
        const ssize_t n = pread(log, buf, sizeof buf, 0);
        if (n > 0) said.assign(buf, static_cast<size_t>(n));
        close(log);
      }
      return Fail(std::string(exited ? "Xvfb ended before it gave a display number"
                                     : "Xvfb gave no display number within " + std::to_string(kStartSeconds) + " s") +
                  (said.empty() ? std::string(" and said nothing") : "; it said:\n" + said));
    }
    if (log >= 0) close(log);
    name_ = ":" + number.substr(0, number.find('\n'));
    return true;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  const std::string& Name() const { return name_; }
  bool Running() const { return pid_ > 0; }
  // Start failed because there is no Xvfb on the PATH.
  bool NotInstalled() const { return notInstalled_; }
  const std::string& Error() const { return error_; }

private:
  bool Fail(std::string why) {
    error_ = std::move(why);
    return false;
  }
  pid_t pid_ = -1;
  bool notInstalled_ = false;
  std::string name_;
  std::string error_;
};

// In a test body or SetUp: skips where Xvfb is not installed, fails with
// what the server said where it is installed but did not start.
#define XSERVER_REQUIRE(server)                                                        \
  do {                                                                                 \
    if (!(server).Running()) {                                                         \
      if ((server).NotInstalled()) GTEST_SKIP() << "Xvfb is not installed (package xvfb)"; \
      FAIL() << (server).Error();                                                      \
    }                                                                                  \
  } while (0)

// Open file descriptors of this process.
inline int OpenFds() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

// Bytes the process holds on the heap now.
inline size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

inline Xvfb* g_server = nullptr;

// The test's own connections look at windows that may be gone already.
inline int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

class XServerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (g_server != nullptr) return;
    XInitThreads();  // the menu and dialog tests click from a second thread
    XSetErrorHandler(IgnoreErrors);
    g_server = new Xvfb;
    g_server->Start();
  }
  static void TearDownTestSuite() {
    if (g_server != nullptr) g_server->Stop();
    delete g_server;
    // The next suite of the program starts a server of its own.
    g_server = nullptr;
  }

  void SetUp() override {
    XSERVER_REQUIRE(*g_server);
    host = XOpenDisplay(ServerName().c_str());
    ASSERT_NE(host, nullptr);
    hostWindow = MakeHostWindow(0, 0);
  }
  void TearDown() override {
    if (host != nullptr) XCloseDisplay(host);
  }

  static const std::string& ServerName() { return g_server->Name(); }

  // A top-level window, as a host would give to effEditOpen.
  XWindow MakeHostWindow(int x, int y) {
    const int screen = DefaultScreen(host);
    XSetWindowAttributes a{};
    a.override_redirect = True;  // no window manager here: stay where put
    a.background_pixel = BlackPixel(host, screen);
    XWindow w = XCreateWindow(host, RootWindow(host, screen), x, y, 400, 300, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapWindow(host, w);
    XSync(host, False);
    return w;
  }

  std::unique_ptr<Context> Open(XWindow parent) {
    std::string error;
    auto ctx = Context::CreateX11(parent, &error, ServerName().c_str());
    EXPECT_NE(ctx, nullptr) << error;
    return ctx;
  }

  std::vector<XWindow> ChildrenOf(XWindow w) {
    XWindow root = 0, parent = 0;
    XWindow* children = nullptr;
    unsigned count = 0;
    std::vector<XWindow> out;
    if (XQueryTree(host, w, &root, &parent, &children, &count)) {
      out.assign(children, children + count);
      if (children != nullptr) XFree(children);
    }
    return out;
  }

  // The deepest window the server finds under a point of w.
  XWindow WindowUnder(XWindow w, int x, int y, int& lx, int& ly) {
    XWindow target = w;
    lx = x;
    ly = y;
    for (;;) {
      XWindow child = 0;
      int cx = 0, cy = 0;
      XTranslateCoordinates(host, w, target, x, y, &cx, &cy, &child);
      lx = cx;
      ly = cy;
      if (child == 0) return target;
      target = child;
    }
  }

  void SendButton(XWindow w, int x, int y, bool press, unsigned button = Button1, unsigned state = 0) {
    XEvent ev{};
    ev.xbutton.type = press ? ButtonPress : ButtonRelease;
    ev.xbutton.display = host;
    ev.xbutton.window = w;
    ev.xbutton.root = DefaultRootWindow(host);
    ev.xbutton.x = x;
    ev.xbutton.y = y;
    ev.xbutton.button = button;
    ev.xbutton.state = state;
    ev.xbutton.same_screen = True;
    XSendEvent(host, w, True, press ? ButtonPressMask : ButtonReleaseMask, &ev);
    XFlush(host);
  }

  void SendKey(XWindow w, KeySym sym, bool press, unsigned state = 0) {
    XEvent ev{};
    ev.xkey.type = press ? KeyPress : KeyRelease;
    ev.xkey.display = host;
    ev.xkey.window = w;
    ev.xkey.root = DefaultRootWindow(host);
    ev.xkey.keycode = XKeysymToKeycode(host, sym);
    ev.xkey.state = state;
    ev.xkey.same_screen = True;
    XSendEvent(host, w, True, press ? KeyPressMask : KeyReleaseMask, &ev);
    XFlush(host);
  }

  uint32_t PixelOf(XWindow w, int x, int y) {
    XImage* image = XGetImage(host, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0xFFFFFFFF;
    const uint32_t p = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
  }

  template <class F>
  static bool PumpUntil(Context& ctx, F done) {
    for (int i = 0; i < 300; ++i) {
      ctx.Pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  Display* host = nullptr;
  XWindow hostWindow = 0;
};

}  // namespace xserver_test
