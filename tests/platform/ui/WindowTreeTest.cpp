// The window tree of the headless back end: painting, composing,
// snapshots, invalidation and placement.
#include <gtest/gtest.h>

#include <filesystem>

#include "UiTestWindows.h"

namespace ui_test {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlack = 0x000000;

uint32_t SnapshotPixel(Context& ctx, int x, int y) {
  cairo_surface_t* image = ctx.Headless()->Snapshot(ctx);
  const uint32_t p = HeadlessBackend::PixelAt(image, x, y);
  cairo_surface_destroy(image);
  return p;
}

struct Tree : ::testing::Test {
  std::unique_ptr<Context> ctx = Context::CreateHeadless({100, 50});
  RecordingWindow top{"top"}, red{"red"}, green{"green"}, quiet{"quiet"};

  void SetUp() override {
    top.fill = true;
    top.fillRgb = kGrey;
    top.text = "Window tree";
    top.textAt = {10, 150};
    red.fill = true;
    red.fillRgb = kRed;
    green.fill = true;
    green.fillRgb = kGreen;
    ASSERT_TRUE(top.Create(*ctx, nullptr, {0, 0, 300, 200}));
    ASSERT_TRUE(red.Create(*ctx, &top, {10, 10, 110, 90}));
    ASSERT_TRUE(green.Create(*ctx, &red, {20, 20, 60, 60}));
    ASSERT_TRUE(quiet.Create(*ctx, &top, {150, 40, 290, 190}));
    ctx->Pump();
  }
};

TEST_F(Tree, PaintsTheTreeIntoOneSnapshotSavedAsPng) {
  cairo_surface_t* image = ctx->Headless()->Snapshot(*ctx);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(image), 300);
  EXPECT_EQ(cairo_image_surface_get_height(image), 200);
  struct Case {
    int x, y;
    uint32_t rgb;
  } cases[] = {
      {0, 0, kGrey},     {9, 9, kGrey},      {10, 10, kRed},    {109, 89, kRed},   {110, 90, kGrey},
      {29, 29, kRed},    {30, 30, kGreen},   {69, 69, kGreen},  {69, 70, kRed},    {70, 70, kRed},
      {150, 40, kWhite}, {289, 189, kWhite}, {290, 190, kGrey}, {299, 199, kGrey},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HeadlessBackend::PixelAt(image, c.x, c.y), c.rgb) << c.x << "," << c.y;
  }
  // The text went through the device context: dark pixels where it stands.
  int dark = 0;
  for (int y = 150; y < 170; ++y) {
    for (int x = 10; x < 100; ++x) dark += HeadlessBackend::PixelAt(image, x, y) < 0x404040 ? 1 : 0;
  }
  EXPECT_GT(dark, 40);
  cairo_surface_destroy(image);

  const std::string path = std::string(TW_BINARY_DIR) + "/tests/platform/ui/window_tree.png";
  ASSERT_TRUE(ctx->Headless()->SavePng(*ctx, path));
  cairo_surface_t* back = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(back), 300);
  EXPECT_EQ(cairo_image_surface_get_height(back), 200);
  EXPECT_EQ(HeadlessBackend::PixelAt(back, 40, 40), kGreen);
  cairo_surface_destroy(back);
}

TEST_F(Tree, AWindowThatPaintsNothingShowsWindowColourNotOldPixels) {
  // A black window over the quiet one's place, then it goes away and the
  // quiet one (which never paints) is asked to repaint.
  RecordingWindow black("black");
  black.fill = true;
  black.fillRgb = kBlack;
  ASSERT_TRUE(black.Create(*ctx, &quiet, {0, 0, 140, 150}));
  ctx->Pump();
  EXPECT_EQ(SnapshotPixel(*ctx, 200, 100), kBlack);
  black.Destroy();
  ctx->Pump();
  EXPECT_EQ(SnapshotPixel(*ctx, 200, 100), kWhite);

  // The quiet window painted black by an earlier handler keeps no trace of
  // it once it paints nothing.
  quiet.fill = true;
  quiet.fillRgb = kBlack;
  quiet.Invalidate();
  ctx->Pump();
  EXPECT_EQ(SnapshotPixel(*ctx, 200, 100), kBlack);
  quiet.fill = false;
  quiet.InvalidateRect({10, 10, 60, 60});
  ctx->Pump();
  EXPECT_EQ(SnapshotPixel(*ctx, 150 + 30, 40 + 30), kWhite);
  EXPECT_EQ(SnapshotPixel(*ctx, 150 + 100, 40 + 100), kBlack);  // outside the repainted area

  // A new background colour shows at the next paint.
  quiet.SetBackgroundColor(0x0000FF);  // red as 0x00BBGGRR
  ctx->Pump();
  EXPECT_EQ(SnapshotPixel(*ctx, 200, 100), kRed);
}

TEST_F(Tree, MovingAChildInvalidatesTheUnionInTheParent) {
  RecordingWindow child("child");
  ASSERT_TRUE(child.Create(*ctx, &top, {0, 0, 10, 10}));
  ctx->Pump();
  ASSERT_TRUE(top.GetUpdateRect().IsEmpty());
  child.SetRect({20, 0, 30, 10});
  EXPECT_EQ(top.GetUpdateRect(), (Rect{0, 0, 30, 10}));
  EXPECT_EQ(child.GetUpdateRect(), (Rect{0, 0, 10, 10}));
  top.painted.clear();
  ctx->Pump();
  ASSERT_EQ(top.painted.size(), 1u);
  EXPECT_EQ(top.painted[0], (Rect{0, 0, 30, 10}));

  // A hidden child moves without repainting its parent.
  child.Show(false);
  ctx->Pump();
  child.SetRect({40, 0, 50, 10});
  EXPECT_TRUE(top.GetUpdateRect().IsEmpty());
  // Showing it again repaints its new place.
  child.Show(true);
  EXPECT_EQ(top.GetUpdateRect(), (Rect{40, 0, 50, 10}));
}

TEST_F(Tree, InvalidationsMergeIntoOnePaintClippedToTheWindow) {
  red.painted.clear();
  red.InvalidateRect({0, 0, 5, 5});
  red.InvalidateRect({10, 10, 20, 20});
  red.InvalidateRect({90, 70, 500, 500});  // cut at the client area (100 x 80)
  ctx->Pump();
  ASSERT_EQ(red.painted.size(), 1u);
  EXPECT_EQ(red.painted[0], (Rect{0, 0, 100, 80}));
  ctx->Pump();
  EXPECT_EQ(red.painted.size(), 1u);  // nothing marked, nothing painted

  // UpdateWindow paints at once.
  red.InvalidateRect({1, 2, 3, 4});
  red.UpdateWindow();
  ASSERT_EQ(red.painted.size(), 2u);
  EXPECT_EQ(red.painted[1], (Rect{1, 2, 3, 4}));
  // The device context works in client coordinates, clipped to the area.
  EXPECT_EQ(red.clipBoxes.back(), (Rect{1, 2, 3, 4}));
}

TEST_F(Tree, ResizingRepaintsAndReportsTheSize) {
  red.Take();
  red.SetRect({10, 10, 60, 40});
  EXPECT_EQ(red.Take(), "size 50x30");
  ctx->Pump();
  EXPECT_EQ(SnapshotPixel(*ctx, 35, 15), kRed);
  EXPECT_EQ(SnapshotPixel(*ctx, 60, 40), kGrey);
  // The grandchild keeps its place in the parent and is cut at its edge.
  EXPECT_EQ(SnapshotPixel(*ctx, 59, 39), kGreen);
  EXPECT_EQ(SnapshotPixel(*ctx, 40, 40), kGrey);
  red.SetRect({30, 10, 80, 40});  // moved only
  EXPECT_EQ(red.Take(), "");
}

TEST_F(Tree, StackingOrderDecidesWhatShows) {
  RecordingWindow a("a"), b("b");
  a.fill = b.fill = true;
  a.fillRgb = kBlack;
  b.fillRgb = kGreen;
  ASSERT_TRUE(a.Create(*ctx, &top, {200, 0, 260, 30}));
  ASSERT_TRUE(b.Create(*ctx, &top, {220, 0, 280, 30}));
  ctx->Pump();
  EXPECT_EQ(SnapshotPixel(*ctx, 230, 10), kGreen);
  a.BringToTop();
  ctx->Pump();
  EXPECT_EQ(SnapshotPixel(*ctx, 230, 10), kBlack);
  a.SendToBottom();
  ctx->Pump();
  EXPECT_EQ(SnapshotPixel(*ctx, 230, 10), kGreen);
  // Below every sibling: the quiet window now covers nothing of a, but a
  // stays below b.
  EXPECT_EQ(top.Children().front(), &a);
}

TEST_F(Tree, CoordinatesAndCreationRules) {
  EXPECT_EQ(green.ClientToTop({1, 2}), (Point{31, 32}));
  EXPECT_EQ(green.ClientToScreen({1, 2}), (Point{131, 82}));
  EXPECT_EQ(green.ScreenToClient({131, 82}), (Point{1, 2}));
  EXPECT_EQ(ctx->WindowAt({40, 40}), &green);
  EXPECT_EQ(ctx->WindowAt({12, 12}), &red);
  EXPECT_EQ(ctx->WindowAt({300, 10}), nullptr);

  RecordingWindow second("second"), foreign("foreign");
  EXPECT_FALSE(second.Create(*ctx, nullptr, {0, 0, 10, 10}));  // one top window per context
  EXPECT_FALSE(top.Create(*ctx, nullptr, {0, 0, 10, 10}));     // exists already
  auto other = Context::CreateHeadless();
  EXPECT_FALSE(foreign.Create(*other, &top, {0, 0, 10, 10}));  // parent of another context

  // Destroying a parent destroys its children and repaints the place.
  red.Destroy();
  EXPECT_FALSE(green.IsCreated());
  EXPECT_EQ(top.Children().size(), 1u);
  EXPECT_EQ(top.GetUpdateRect(), (Rect{10, 10, 110, 90}));
}

TEST(TreeLifetime, TheContextDestroysWhatIsLeftAndWindowsMayOutliveIt) {
  RecordingWindow top("top"), child("child");
  {
    auto ctx = Context::CreateHeadless();
    ASSERT_TRUE(top.Create(*ctx, nullptr, {0, 0, 50, 50}));
    ASSERT_TRUE(child.Create(*ctx, &top, {0, 0, 10, 10}));
    child.SetFocus();
    child.SetCapture();
  }
  EXPECT_FALSE(top.IsCreated());
  EXPECT_FALSE(child.IsCreated());
  child.Invalidate();  // harmless once destroyed
  EXPECT_EQ(child.NativeHandle(), 0u);
}

}  // namespace
}  // namespace ui_test
