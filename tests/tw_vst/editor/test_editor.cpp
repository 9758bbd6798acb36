// tw_vst's editor as a host sees it: its size before opening, a headless
// open showing the top module's panel on the skin's background, close and
// open again, idle work once per host idle call, message boxes and the
// about box shown from the GUI thread's idle without waiting, memory that
// stays flat over many opens, and under a real X server a child window of
// exactly the host's window that fifty opens and closes leave no trace of.
#include <gtest/gtest.h>

// The window layer's headers before Xlib's macros.
#include "panel/views/CMyView.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/ui/Context.h"
#include "platform/ui/EditorTestProtocol.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Menu.h"
#include "platform/win/MessageSink.h"
#include "tests/kit/XServerTest.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/EditorProject.h"
#include "tw_vst/tw_vst_editor.h"

#include <X11/Xlib.h>
#include <cairo.h>

#include <cstdlib>
#include <thread>

namespace tw::test {
namespace {

using xserver_test::HeapInUse;
using xserver_test::OpenFds;
using xserver_test::Xvfb;

class TwVstEditor : public ::testing::Test {
protected:
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
    GetSkinRegistry().Clear();
    // The panel's controls draw with the shipped skin's images.
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
  }
  void TearDown() override {
    platform::MessageSink::Drain();
    platform::MessageSink::SetEchoToStderr(true);
    GetSkinRegistry().Clear();
  }

  static tw_vst_editor* Editor(DocPlugin& p) { return p.Vst()->GetPanelEditor(); }
  static platform::ui::HeadlessBackend& Headless(DocPlugin& p) { return *Editor(p)->GetContext()->Headless(); }

  // The pixel (0x00RRGGBB) the headless editor shows at (x, y).
  static uint32_t PixelAt(DocPlugin& p, int x, int y) {
    platform::ui::Context& ctx = *Editor(p)->GetContext();
    ctx.PaintPending();
    cairo_surface_t* s = ctx.Headless()->Snapshot(ctx);
    cairo_surface_flush(s);
    const auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    cairo_surface_destroy(s);
    return pixel;
  }

  // Counts the runs of the application's idle processing.
  struct IdleCounter {
    explicit IdleCounter(DocPlugin& p) : app(p.Vst()->GetApp()) {
      app.AddIdleClient(this, [](void* self) {
        ++static_cast<IdleCounter*>(self)->runs;
        return true;
      });
    }
    ~IdleCounter() { app.RemoveIdleClient(this); }
    CTonewrightAppBase& app;
    int runs = 0;
  };
};

TEST_F(TwVstEditor, ReportsTheProjectsEditorSizeBeforeOpeningClampedToWhatHostsCanTake) {
  struct Case {
    int32_t width, height;
    int expectWidth, expectHeight;
  } cases[] = {
      {300, 200, 300, 200},
      {70000, 200, 16384, 200},  // cut to 16 bits it would be 4464
      {-5, 0, 1, 1},
  };
  for (const Case& c : cases) {
    DocPlugin p(PassThroughProject(EditorSpec(c.width, c.height)));
    ASSERT_NE(p.effect, nullptr);
    EXPECT_NE(p.effect->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    ASSERT_EQ(p.Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, c.expectWidth) << c.width;
    EXPECT_EQ(rect->bottom - rect->top, c.expectHeight) << c.height;
  }
}

TEST_F(TwVstEditor, OpensHeadlessOnTheSkinBackgroundAndShowsThePanelAgainAfterClose) {
  DocPlugin p(PassThroughProject(EditorSpec(300, 200)));
  ASSERT_NE(p.effect, nullptr);
  tw_vst_editor* editor = Editor(p);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
    ASSERT_TRUE(editor->IsViewOpen());
    auto* contents = dynamic_cast<CMyView*>(editor->GetView().GetChild());
    ASSERT_NE(contents, nullptr) << round;
    EXPECT_EQ(contents->GetContainer(), p.Project()->GetTopModule());
    EXPECT_EQ(editor->GetView().GetClientRect(), (platform::ui::Rect{0, 0, 300, 200}));
    p.Dispatch(effEditIdle);
    // The tiled background repeats every 64 pixels.
    for (auto [x, y] : {std::pair{5, 40}, {70, 5}, {10, 180}, {299, 199}})
      EXPECT_EQ(PixelAt(p, x, y), BackgroundPixel(x % 64, y % 64)) << x << "," << y << " round " << round;
    // The group box's bottom-left corner (its lines lie 2 inside its
    // rectangle) is the "lines" image's.
    const int left = kGroupBoxRect[0] + 2, bottom = kGroupBoxRect[3] - 2;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(PixelAt(p, left + x, bottom - 8 + y), LinesPixel(x, 9 + y)) << x << "," << y << " round " << round;
    p.Dispatch(effEditClose);
    EXPECT_FALSE(editor->IsViewOpen());
    EXPECT_EQ(editor->GetView().GetChild(), nullptr);
    EXPECT_EQ(editor->GetContext(), nullptr);
  }
}

TEST_F(TwVstEditor, EachHostIdleCallRunsTheIdleWorkExactlyOnceWhetherOpenOrNot) {
  DocPlugin p(PassThroughProject(EditorSpec()));
  IdleCounter counter(p);
  counter.runs = 0;  // a client added on the GUI thread runs once at once
  // Closed: the plug-in's idle does the work.
  for (int i = 0; i < 3; ++i) p.Dispatch(effIdle);
  EXPECT_EQ(counter.runs, 3);
  // Open: the host calls both; only the editor's call works.
  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  counter.runs = 0;
  for (int i = 0; i < 4; ++i) {
    p.Dispatch(effEditIdle);
    p.Dispatch(effIdle);
  }
  EXPECT_EQ(counter.runs, 4);
  p.Dispatch(effEditClose);
  counter.runs = 0;
  p.Dispatch(effIdle);
  EXPECT_EQ(counter.runs, 1);
}

TEST_F(TwVstEditor, AMessageFromTheEngineAppearsInTheEditorAtTheGuiThreadsIdle) {
  DocPlugin p(PassThroughProject(EditorSpec()));
  ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  std::thread audio([&] { p.Vst()->GetApp().PostMessageBox("Voice pool exhausted"); });
  audio.join();
  EXPECT_TRUE(Headless(p).Messages().empty());
  p.Dispatch(effEditIdle);
  ASSERT_EQ(Headless(p).Messages().size(), 1u);
  EXPECT_EQ(Headless(p).Messages()[0].text, "Voice pool exhausted");
  EXPECT_EQ(platform::MessageSink::PendingCount(), 0u);
}

TEST_F(TwVstEditor, AboutIsOfferedOnlyWithAnAboutTextAndOpensWithoutWaiting) {
  for (const std::string about : {"", "Thru\r\nA pass-through"}) {
    DocPlugin p(PassThroughProject(EditorSpec(300, 200, about)));
    ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
    p.Dispatch(effEditIdle);
    // A right click on the empty panel: the menu's first entry is chosen.
    platform::ui::HeadlessBackend& h = Headless(p);
    h.QueueMenuAnswer(kCmdAbout);
    platform::ui::EditorTestMouse m;
    m.x = 150, m.y = 100, m.button = 1;
    p.Dispatch(effVendorSpecific, platform::ui::kEditorTestMagic, platform::ui::kEditorTestMouseDown, &m);
    p.Dispatch(effVendorSpecific, platform::ui::kEditorTestMagic, platform::ui::kEditorTestMouseUp, &m);
    const platform::ui::MenuItem* entry =
        h.ShownMenus().empty() ? nullptr : h.ShownMenus().back().menu.FindItem(kCmdAbout);
    ASSERT_EQ(entry != nullptr, !about.empty()) << "the about entry is offered only with an about text";
    if (entry) {
      EXPECT_EQ(entry->text, "About...");
    }
    if (about.empty()) {
      EXPECT_TRUE(h.Messages().empty());
      continue;
    }
    ASSERT_EQ(h.Messages().size(), 1u);
    EXPECT_EQ(h.Messages()[0].text, about);
    EXPECT_EQ(h.Messages()[0].caption, "About");
    // The panel goes on: it still paints and takes input.
    p.Dispatch(effEditIdle);
    EXPECT_TRUE(Editor(p)->IsViewOpen());
  }
}

TEST_F(TwVstEditor, OpeningAndClosingFiftyTimesDoesNotGrowMemory) {
  DocPlugin p(PassThroughProject(EditorSpec()));
  size_t before = 0;
  for (int round = 0; round < 52; ++round) {
    if (round == 2) before = HeapInUse();  // after the first-use caches
    ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1);
    p.Dispatch(effEditIdle);
    p.Dispatch(effEditClose);
  }
  // A panel's view, window and surface each weigh far more than this.
  EXPECT_LT(HeapInUse(), before + 16 * 1024);
}

// Under a real X server the test plays the host: it makes a window and
// hands its id to effEditOpen.
TEST_F(TwVstEditor, UnderXTheEditorIsAChildOfExactlyTheHostsWindow) {
  Xvfb server;
  server.Start();
  XSERVER_REQUIRE(server);
  const char* oldDisplay = std::getenv("DISPLAY");
  const std::string saved = oldDisplay ? oldDisplay : "";
  setenv("DISPLAY", server.Name().c_str(), 1);
  Display* host = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(host, nullptr);
  const int screen = DefaultScreen(host);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  ::Window hostWindow = XCreateWindow(host, RootWindow(host, screen), 0, 0, 500, 400, 0, CopyFromParent, InputOutput,
                                      CopyFromParent, CWOverrideRedirect, &a);
  XMapWindow(host, hostWindow);
  XSync(host, False);
  auto children = [&] {
    ::Window root = 0, parent = 0, *list = nullptr;
    unsigned n = 0;
    std::vector<::Window> out;
    if (XQueryTree(host, hostWindow, &root, &parent, &list, &n)) out.assign(list, list + n);
    if (list) XFree(list);
    return out;
  };
  {
    DocPlugin p(PassThroughProject(EditorSpec(320, 240)));
    ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(hostWindow)), 1);
    for (int i = 0; i < 3; ++i) p.Dispatch(effEditIdle);
    XSync(host, False);
    std::vector<::Window> kids = children();
    ASSERT_EQ(kids.size(), 1u);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(host, kids[0], &attributes));
    EXPECT_EQ(attributes.width, 320);
    EXPECT_EQ(attributes.height, 240);
    EXPECT_EQ(attributes.x, 0);
    EXPECT_EQ(attributes.y, 0);
    // The headless test channel does not drive a window on a display.
    EXPECT_EQ(p.Dispatch(effVendorSpecific, platform::ui::kEditorTestMagic, platform::ui::kEditorTestSavePng,
                         const_cast<char*>("/dev/null")),
              0);
    p.Dispatch(effEditClose);
    XSync(host, False);
    EXPECT_TRUE(children().empty());
    // Fifty more opens and closes in the host's window leave no window,
    // display connection or memory behind.
    int fdsBefore = 0;
    size_t heapBefore = 0;
    for (int round = 0; round < 52; ++round) {
      if (round == 2) {  // after the first-use caches
        fdsBefore = OpenFds();
        heapBefore = HeapInUse();
      }
      ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(hostWindow)), 1) << round;
      p.Dispatch(effEditIdle);
      p.Dispatch(effEditClose);
    }
    XSync(host, False);
    EXPECT_TRUE(children().empty());
    EXPECT_EQ(OpenFds(), fdsBefore);
    EXPECT_LT(HeapInUse(), heapBefore + 16 * 1024);
    // Again, and left open for the plug-in's close.
    ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(hostWindow)), 1);
    XSync(host, False);
    EXPECT_EQ(children().size(), 1u);
  }
  XSync(host, False);
  EXPECT_TRUE(children().empty());
  XCloseDisplay(host);
  server.Stop();
  if (oldDisplay)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace
}  // namespace tw::test
