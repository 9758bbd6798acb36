// The panel views: the contents view's background (tiled and untiled skin
// images, clipped), the scrolling frame's bars, scrolling and preferred
// size, and the folder chooser's answer.
#include <gtest/gtest.h>

#include "panel/views/CHostWnd.h"
#include "panel/views/CMyView.h"
#include "panel/views/ScrollDecorator.h"
#include "panel/dialogs/dlg_vst_about.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Context.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Input.h"
#include "tests/kit/PngWriter.h"
#include "tests/panel/SkinFixture.h"
#include "tests/panel/VisualFixture.h"
#include "platform/ui/Menu.h"
#include "project/app/doc/CContainer.h"

namespace {

using platform::ui::Context;
using platform::ui::Rect;

constexpr uint32_t kUntouched = 0x123456;

uint32_t Pattern(int x, int y) { return 0x800000u | (static_cast<uint32_t>(x) << 8) | static_cast<uint32_t>(y); }

std::vector<uint8_t> PatternPng(int w, int h) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels.push_back(0xFF000000u | Pattern(x, y));
  return tw::kit::EncodePngRgba(w, h, pixels);
}

class PanelBackground : public tw::test::SkinTest {
protected:
  // Paints the background of a w x h panel clipped to clip on a surface
  // that holds kUntouched everywhere before.
  void Paint(CAnimBitmap* image, int w, int h, Rect clip) {
    surface.Create(w, h);
    CDC dc(surface);
    dc.FillSolidRect(CRect(0, 0, w, h), RGB(0x12, 0x34, 0x56));
    dc.IntersectClipRect(platform::ui::ToCRect(clip));
    PaintViewBackground(dc, image);
  }
  uint32_t At(int x, int y) const { return surface.GetBits()[y * surface.StridePixels() + x] & 0xFFFFFF; }
  tw::SkinImage Image(const char* name, int w, int h, const char* description) {
    folder.Put(std::string("default/") + name + ".png", PatternPng(w, h));
    if (description) folder.PutText(std::string("default/") + name + ".txt", description);
    tw::SkinImage image = GetSkinRegistry().FindSkin("default")->GetImage(name);
    if (image) image->CreateScreenBitmap();
    return image;
  }
  CBitmap surface;
};

TEST_F(PanelBackground, ATiledImageRepeatsFromMultiplesOfItsSizeInsideTheClipBoxOnly) {
  tw::SkinImage image = Image("tiles", 64, 64, "tiled true\n");
  ASSERT_TRUE(image && image->IsTiled());
  const Rect clip{100, 10, 200, 70};
  Paint(image.get(), 260, 140, clip);
  // Copies at x = 64, 128, 192 and y = 0, 64 cover the clip box: every
  // pixel there is the image's pixel at its place in the repeat.
  for (int y = 0; y < 140; ++y)
    for (int x = 0; x < 260; ++x) {
      const bool inside = clip.Contains({x, y});
      ASSERT_EQ(At(x, y), inside ? Pattern(x % 64, y % 64) : kUntouched) << x << "," << y;
    }
}

TEST_F(PanelBackground, AnUntiledImageIsDrawnOnceAndTheRestIsWindowColour) {
  tw::SkinImage image = Image("picture", 300, 200, nullptr);
  ASSERT_TRUE(image && !image->IsTiled());
  Paint(image.get(), 400, 300, {0, 0, 400, 300});
  const uint32_t window = platform::ui::GetSysColor(platform::ui::COLOR_WINDOW);
  const uint32_t windowRgb = ((window & 0xFF) << 16) | (window & 0xFF00) | ((window >> 16) & 0xFF);
  struct Probe {
    int x, y;
    uint32_t want;
  } probes[] = {
      {0, 0, Pattern(0, 0)}, {299, 199, Pattern(299, 199)}, {150, 20, Pattern(150, 20)}, {300, 0, windowRgb},
      {399, 199, windowRgb}, {0, 200, windowRgb},           {350, 250, windowRgb},
  };
  for (const Probe& p : probes) EXPECT_EQ(At(p.x, p.y), p.want) << p.x << "," << p.y;
  // No image: window colour everywhere.
  Paint(nullptr, 50, 50, {0, 0, 50, 50});
  EXPECT_EQ(At(10, 10), windowRgb);
}

// A scrolling frame in a headless editor, around a child whose content
// has a given size (its children's extent, or its preferred size).
struct Frame {
  std::unique_ptr<Context> ctx = Context::CreateHeadless();
  CHostWnd top;
  ScrollDecorator* frame = new ScrollDecorator;
  visual_test::Ob* content = new visual_test::Ob;
  explicit Frame(Rect frameRect, int contentW, int contentH, int mode = 0) {
    top.CVisualOb::SetRect({0, 0, 800, 600});
    EXPECT_TRUE(top.CreateTop(*ctx));
    content->preferred = {contentW, contentH};
    content->AddOwnedChild(new visual_test::Ob({0, 0, contentW, contentH}), false);
    frame->SetScrollMode(mode);
    frame->AddOwnedChild(content, true);
    top.AddOwnedChild(frame, true);
    top.Open();
    frame->SetRect(frameRect);
  }
  ~Frame() { top.Close(); }
};

TEST(ScrollDecorator, ShowsOnlyTheBarsTheContentNeedsWithAQuarterPage) {
  struct Case {
    int w, h, cw, ch;
    bool horz, vert;
    int horzMax, horzPage, vertMax, vertPage;
  } cases[] = {
      // 100 plus the bar height is at least 80: the horizontal bar alone.
      {200, 100, 500, 80, true, false, 375, 75, 0, 0},
      {200, 100, 150, 90, false, false, 0, 0, 0, 0},
      {200, 100, 500, 400, true, true, 395, 79, 395, 79},
  };
  for (const Case& c : cases) {
    Frame f({0, 0, c.w, c.h}, c.cw, c.ch);
    EXPECT_EQ(f.frame->ShowsBar(ScrollDecorator::kHorz), c.horz) << c.cw << "x" << c.ch;
    EXPECT_EQ(f.frame->ShowsBar(ScrollDecorator::kVert), c.vert) << c.cw << "x" << c.ch;
    if (c.horz) {
      EXPECT_EQ(f.frame->GetBar(ScrollDecorator::kHorz).maximum, c.horzMax);
      EXPECT_EQ(f.frame->GetBar(ScrollDecorator::kHorz).page, c.horzPage);
    }
    if (c.vert) {
      EXPECT_EQ(f.frame->GetBar(ScrollDecorator::kVert).maximum, c.vertMax);
      EXPECT_EQ(f.frame->GetBar(ScrollDecorator::kVert).page, c.vertPage);
    }
  }
}

TEST(ScrollDecorator, LinesThumbAndWheelScrollWithinTheLimit) {
  Frame f({0, 0, 200, 100}, 500, 400);
  ScrollDecorator& s = *f.frame;
  // Vertical: excess 400 - 84 = 316, range 0..395, page 79, limit 317.
  s.ScrollBy(ScrollDecorator::kVert, ScrollDecorator::kLineDown, 0);
  EXPECT_EQ(s.GetScrollOffset().y, 10);
  s.ScrollBy(ScrollDecorator::kVert, ScrollDecorator::kThumbTrack, 300);
  EXPECT_EQ(s.GetScrollOffset().y, 300);
  for (int i = 0; i < 5; ++i) s.ScrollBy(ScrollDecorator::kVert, ScrollDecorator::kLineDown, 0);
  EXPECT_EQ(s.GetScrollOffset().y, 317);  // the limit
  // One notch towards the user... and away: 120 pixels up.
  s.OnMouseWheel(0, 120, {10, 10});
  EXPECT_EQ(s.GetScrollOffset().y, 197);
  // Down past the end stops at the limit minus one.
  s.OnMouseWheel(0, -1200, {10, 10});
  EXPECT_EQ(s.GetScrollOffset().y, 316);
  s.OnMouseWheel(0, 1200, {10, 10});
  EXPECT_EQ(s.GetScrollOffset().y, 0);
  // A hidden bar does not scroll.
  Frame narrow({0, 0, 200, 100}, 500, 80);
  narrow.frame->ScrollBy(ScrollDecorator::kVert, ScrollDecorator::kLineDown, 0);
  EXPECT_EQ(narrow.frame->GetScrollOffset().y, 0);
}

TEST(ScrollDecorator, TheScrollPositionMovesPaintingAndPresses) {
  Frame f({10, 10, 210, 110}, 500, 400);
  auto* target = new visual_test::Ob({50, 40, 70, 60});
  f.content->AddOwnedChild(target, true);
  target->Open();
  f.frame->SetScrollPosition(40, 30);
  f.ctx->PaintPending();
  // (25, 25) of the editor is (15, 15) of the frame, (55, 45) of the content.
  f.ctx->Headless()->InjectMouseDown(*f.ctx, platform::ui::MouseButton::Left, {25, 25});
  f.ctx->Headless()->InjectMouseUp(*f.ctx, platform::ui::MouseButton::Left, {25, 25});
  EXPECT_EQ(target->presses, 1);
  f.frame->SetScrollPosition(0, 0);
  f.ctx->Headless()->InjectMouseDown(*f.ctx, platform::ui::MouseButton::Left, {25, 25});
  f.ctx->Headless()->InjectMouseUp(*f.ctx, platform::ui::MouseButton::Left, {25, 25});
  EXPECT_EQ(target->presses, 1);
  // Content that now fits keeps its bars while scrolled.
  Frame fits({0, 0, 200, 100}, 150, 90);
  fits.frame->SetScrollPosition(0, 5);
  fits.frame->UpdateScrollBars();
  EXPECT_TRUE(fits.frame->ShowsBar(ScrollDecorator::kVert));
  EXPECT_FALSE(fits.frame->ShowsBar(ScrollDecorator::kHorz));
}

TEST(ScrollDecorator, ASizeToContentFramePrefersAtMostTheLargestFramePlusItsBars) {
  struct Case {
    int cw, ch, w, h;
  } cases[] = {
      {1500, 400, 1000, 400 + ScrollDecorator::kBarSize},
      {300, 200, 300, 200},
      {1500, 1500, 1000 + ScrollDecorator::kBarSize, 1000 + ScrollDecorator::kBarSize},
  };
  for (const Case& c : cases) {
    Frame f({0, 0, 100, 100}, c.cw, c.ch, 3);
    EXPECT_EQ(f.frame->GetPreferredSize(), (platform::ui::Point{c.w, c.h})) << c.cw << "x" << c.ch;
  }
  Frame other({0, 0, 100, 100}, 1500, 400, 0);
  EXPECT_EQ(other.frame->GetPreferredSize(),
            (platform::ui::Point{ScrollDecorator::kBarSize, ScrollDecorator::kBarSize}));
}

TEST(DirDialog, TheFolderIsThePathUpToItsLastSeparator) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\Samples\\Drums\\kick.wav", "C:\\Samples\\Drums\\"},
      {"/home/me/samples/kick.wav", "/home/me/samples/"},
      {"C:\\Samples\\", "C:\\Samples\\"},
      {"kick.wav", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(DirDialog::FolderOf(c.path).GetString(), c.folder) << c.path;

  // Through the editor's window layer: the test answers the chooser.
  auto ctx = Context::CreateHeadless();
  CHostWnd top;
  top.CVisualOb::SetRect({0, 0, 100, 100});
  ASSERT_TRUE(top.CreateTop(*ctx));
  ctx->Headless()->QueueFileAnswer(std::string("/home/me/samples"));
  DirDialog dialog(&top, "Sample folder", "/home/me");
  ASSERT_TRUE(dialog.DoModal());
  EXPECT_STREQ(dialog.GetFolder().GetString(), "/home/me/samples/");
  ASSERT_EQ(ctx->Headless()->FileRequests().size(), 1u);
  EXPECT_EQ(ctx->Headless()->FileRequests()[0].mode, platform::ui::FileDialogMode::Folder);
  ctx->Headless()->QueueFileAnswer(std::nullopt);
  EXPECT_FALSE(dialog.DoModal());
  top.Close();
}

}  // namespace

namespace {

// A module whose panel object is a plain test object, or none.
class ShownModule : public visual_test::Module {
public:
  bool shows = true;
  CVisualOb* CreateVisualObject(int32_t) override { return shows ? new visual_test::Ob({}, this) : nullptr; }
};

TEST_F(PanelBackground, TheContentsViewFollowsItsContainersModulesAndOutlivesTheContainer) {
  auto container = std::make_unique<CContainer>();
  visual_test::Root root({0, 0, 300, 200});
  auto* view = new CMyView(container.get());
  root.AddChild(view, true);
  view->Open();
  ShownModule shown, hidden;
  hidden.shows = false;
  container->Notify(NC_CHILD_ADDED, reinterpret_cast<intptr_t>(static_cast<CDocOb*>(&shown)));
  container->Notify(NC_CHILD_ADDED, reinterpret_cast<intptr_t>(static_cast<CDocOb*>(&hidden)));
  ASSERT_EQ(view->GetChildList()->size(), 1u);
  CVisualOb* first = view->GetChildList()->front();
  EXPECT_EQ(first->GetOwner(), &shown);
  EXPECT_TRUE(first->IsOpen());
  // A changed module is built again.
  container->Notify(NC_CHILD_CHANGED, reinterpret_cast<intptr_t>(static_cast<CDocOb*>(&shown)));
  ASSERT_EQ(view->GetChildList()->size(), 1u);
  EXPECT_EQ(view->GetChildList()->front()->GetOwner(), &shown);
  // Without an about text the menu offers nothing.
  platform::ui::Menu menu;
  view->OnContextMenu(menu, 5, 5);
  EXPECT_EQ(menu.GetMenuItemCount(), 0);
  // The container goes first: the view forgets it.
  container.reset();
  EXPECT_EQ(view->GetContainer(), nullptr);
  view->Close();
}

}  // namespace
