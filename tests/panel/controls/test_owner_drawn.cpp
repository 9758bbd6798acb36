// Owner-drawn hosts: a module that paints its own area gets a windowless
// host or a child window of its own, every event reaches it naming the
// host, and neither outlives the other unsafely.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/widgets/CMyOwnerDrawn.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Input.h"
#include "project/CUG.h"
#include "tests/panel/PanelContentsFixture.h"

namespace {

using platform::ui::MouseButton;
using tw::test::TestEditor;

// A module that paints its area green and records what reaches it.
class Drawer : public CUG, public hasOwnerDrawn {
public:
  explicit Drawer(bool windowed) : hasOwnerDrawn(this, windowed) {}
  std::vector<std::string> events;
  std::vector<CVisualOb*> hosts;  // the host named by each event
  int32_t width = 100, height = 100;

  void Record(CVisualOb* host, std::string what) {
    hosts.push_back(host);
    events.push_back(std::move(what));
  }
  void OnLButtonDown(CVisualOb* h, unsigned, int x, int y) override {
    Record(h, "down " + std::to_string(x) + "," + std::to_string(y));
  }
  void OnLButtonUp(CVisualOb* h, unsigned, int, int) override { Record(h, "up"); }
  void OnKeyDown(CVisualOb* h, unsigned key, unsigned, unsigned) override { Record(h, "key " + std::to_string(key)); }
  void OnPaint(CVisualOb* h, CDC& dc) override {
    Record(h, "paint");
    dc.FillSolidRect(0, 0, width, height, RGB(20, 200, 40));
  }
  void OnWindowOpened(CVisualOb* h) override { Record(h, "opened"); }
  void OnWindowClosed(CVisualOb* h) override { Record(h, "closed"); }
  void GetSize(int32_t& w, int32_t& h) override {
    w = width;
    h = height;
  }
  int Count(const std::string& what) const { return static_cast<int>(std::count(events.begin(), events.end(), what)); }
};

class OwnerDrawnTest : public tw::test::PanelContentsTest {};

TEST_F(OwnerDrawnTest, HostsTakeTheOwnersSizeUnlessTheirParentIsCompact) {
  for (bool windowed : {false, true}) {
    SCOPED_TRACE(windowed);
    Drawer d(windowed);
    Served(&d);
    d.width = 120;
    d.height = 40;
    TestEditor ed;
    CVisualOb* host = d.hasOwnerDrawn::CreateVisualObject(&ed.top);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(dynamic_cast<CMyOwnerDrawn*>(host) != nullptr, windowed);
    EXPECT_EQ(host->GetParent(), &ed.top);
    EXPECT_EQ(host->GetRect(), (platform::ui::Rect{0, 0, 120, 40}));
    EXPECT_EQ(host->GetPreferredSize(), (platform::ui::Point{120, 40}));
    EXPECT_TRUE(d.HasListener(host));
    EXPECT_TRUE(host->HasFlags(VOF_MENU_TO_PARENT));

    ed.top.SetFlags(0x20, true);
    CVisualOb* compact = d.hasOwnerDrawn::CreateVisualObject(&ed.top);
    EXPECT_EQ(compact->GetPreferredSize(), (platform::ui::Point{1, 1}));
    EXPECT_EQ(d.GetHostCount(), 2u);
  }
}

TEST_F(OwnerDrawnTest, EveryEventReachesTheOwnerOnceNamingItsHost) {
  for (bool windowed : {false, true}) {
    SCOPED_TRACE(windowed);
    Drawer d(windowed);
    Served(&d);
    d.width = 60;
    d.height = 30;
    TestEditor ed;
    CVisualOb* host = d.hasOwnerDrawn::CreateVisualObject(&ed.top);
    host->SetRect({20, 10, 80, 40});
    ed.top.Open();
    EXPECT_EQ(d.Count("opened"), 1);

    auto shot = ed.Snapshot();
    EXPECT_GE(d.Count("paint"), 1);
    EXPECT_EQ(shot->At(50, 25), 0x14C828u) << "the owner painted its area";
    EXPECT_EQ(shot->At(90, 25), 0xFFFFFFu);

    // A click: the owner hears it in the host's coordinates. With the
    // focus (which a view gives the object it selects) a key reaches the
    // owner exactly once.
    ed.Headless().InjectClick(*ed.ctx, MouseButton::Left, {25, 13});
    EXPECT_EQ(d.Count("down 5,3"), 1);
    EXPECT_EQ(d.Count("up"), 1);
    host->SetFocus();
    ASSERT_EQ(host->GetFocus(), host);
    ed.Headless().InjectKeyDown(*ed.ctx, 0x41);
    EXPECT_EQ(d.Count("key 65"), 1);
    for (CVisualOb* named : d.hosts) EXPECT_EQ(named, host);

    // Notification 28 from the owner repaints the host.
    const int paints = d.Count("paint");
    d.Notify(kOwnerDrawnRepaint, 0);
    ed.ctx->PaintPending();
    EXPECT_GT(d.Count("paint"), paints);

    // Closing the view tells the owner; deleting the host tells it once more.
    ed.top.Close();
    EXPECT_EQ(d.Count("closed"), 2) << "close, then the destruction of the owned host";
    EXPECT_EQ(d.GetHostCount(), 0u);
    EXPECT_FALSE(d.HasListener(host));
  }
}

TEST_F(OwnerDrawnTest, AModuleThatGoesFirstIsForgottenByItsHosts) {
  for (bool windowed : {false, true}) {
    SCOPED_TRACE(windowed);
    TestEditor ed;
    auto d = std::make_unique<Drawer>(windowed);
    Served(d.get());
    CVisualOb* host = d->hasOwnerDrawn::CreateVisualObject(&ed.top);
    ed.top.Open();
    ed.ctx->PaintPending();
    d.reset();
    // The host stays on the view, asks nothing of the module that is gone,
    // and goes with the view.
    ed.top.InvalidateRect({0, 0, 300, 200});
    ed.ctx->PaintPending();
    ed.Headless().InjectClick(*ed.ctx, MouseButton::Left, {5, 5});
    EXPECT_EQ(host->GetPreferredSize(), (platform::ui::Point{100, 100}));
    ed.top.Close();
  }
}

TEST_F(OwnerDrawnTest, FittingTheModuleLeavesRoomForItsTitle) {
  Drawer d(false);
  Served(&d);
  d.width = 70;
  d.height = 50;
  d.SetRect(tw::VK_STRUCTURE, {10, 20, 30, 40});
  d.FitModuleRects(&d);
  EXPECT_EQ(d.GetRect(tw::VK_STRUCTURE), (tw::Rect{10, 20, 80, 86}));
  EXPECT_EQ(d.GetRect(tw::VK_PANEL), (tw::Rect{})) << "a plain module keeps no panel rectangle";
}

}  // namespace
