// Bitmap controls bound to parameters: drags (linear and rotary), clicks,
// steps and keys change the parameter through the mapper; the frame shown
// follows the value; hostile image geometry stays inside the image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "panel/widgets/CMyBmpCtrl.h"
#include "tests/panel/BitmapControlFixture.h"
#include "tests/project/FakeParameter.h"

using namespace bitmap_test;
using tw::test::PositionParameter;

namespace {

CMyBmpCtrl* Control(const char* image, PositionParameter& p) {
  return new CMyBmpCtrl(image, new control_mapper_bmc_param(&p));
}

// Saves the editor's picture where TW_SNAPSHOT_DIR says (to look at), and
// always into the test's folder.
void SaveSnapshot(Editor& ed, const std::string& folder, const std::string& name) {
  ed.ctx->PaintPending();
  EXPECT_TRUE(ed.Headless().SavePng(*ed.ctx, folder + name));
  if (const char* dir = std::getenv("TW_SNAPSHOT_DIR")) ed.Headless().SavePng(*ed.ctx, std::string(dir) + "/" + name);
}

}  // namespace

TEST_F(ShippedSkin, LinearDragsMoveHalfAPercentPerPixel) {
  struct Case {
    const char* image;
    float start;
    int dx, dy;
    unsigned mods;
    float expected;
  } cases[] = {
      {"vslider_med", 0.5f, 0, -50, platform::ui::kModNone, 0.75f},  // up raises
      {"vslider_med", 0.5f, 0, -50, platform::ui::kModCtrl, 0.55f},  // Ctrl: a fifth
      {"vslider_med", 0.25f, 0, -100, platform::ui::kModNone, 0.75f},
      {"vslider_med", 0.75f, 0, -100, platform::ui::kModNone, 1.0f},  // stops at 1
      {"vslider_med", 0.5f, 0, 150, platform::ui::kModNone, 0.0f},    // stops at 0
      {"vslider_med", 0.5f, 30, 0, platform::ui::kModNone, 0.5f},     // sideways: nothing
      {"hslider_med", 0.5f, 50, 0, platform::ui::kModNone, 0.75f},    // right raises
      {"hslider_med", 0.5f, -20, 0, platform::ui::kModCtrl, 0.48f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.image) + " " + std::to_string(c.dx) + "," + std::to_string(c.dy));
    PositionParameter p(c.start);
    Editor ed(Skin(), {0, 0, 300, 300});
    CMyBmpCtrl* ctrl = ed.Add(Control(c.image, p), {100, 100, 220, 220});
    ed.Drag({130, 130}, {130 + c.dx, 130 + c.dy}, c.mods);
    EXPECT_NEAR(p.GetNormalized(), c.expected, 1e-5);
    EXPECT_NEAR(ctrl->GetValuePercent(), c.expected * 100, 1e-3);  // came back through the mapper
    EXPECT_EQ(ctrl->GetCapture(), nullptr);
  }
}

TEST_F(ShippedSkin, RotaryDragTurnsByTheAngleOrFallsBackToVertical) {
  // knob_med: 48 x 48, centre (24, 24) of the control at (20, 20).
  struct Case {
    const char* what;
    Point from, to;
    double expected;
  } cases[] = {
      // Across the +-pi line left of the centre: a small clockwise-negative
      // turn of 2 atan(1/20) radians at reach 2 (20 + 1) / 96.
      {"across pi", {24, 43}, {24, 45}, 0.5 - (42.0 / 96) * 2 * std::atan(1.0 / 20) * 20 / 100},
      // Straight down the centre line: no angle, the estimate falls below
      // 0 and the 10-pixel fall is a vertical drag of 1 percent per pixel.
      {"down the centre", {44, 30}, {44, 40}, 0.40},
      // A quarter turn from the top to far right: +pi/2 at full reach is
      // 20 pi / 2 percent.
      {"quarter turn", {44, 20}, {92, 44}, 0.5 + 0.2 * std::acos(-1.0) / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PositionParameter p(0.5f);
    Editor ed(Skin());
    ed.Add(Control("knob_med", p), {20, 20, 68, 68});
    ed.Drag(c.from, c.to);
    EXPECT_NEAR(p.GetNormalized(), c.expected, 1e-4);
  }
}

TEST_F(ShippedSkin, ClickControlsAreMomentaryOrLatchFromMouseAndSpace) {
  PositionParameter p(0.0f);
  Editor ed(Skin());
  CMyBmpCtrl* button = ed.Add(Control("button", p), {10, 10, 50, 32});
  ed.Press({20, 20});
  EXPECT_FLOAT_EQ(p.GetNormalized(), 1.0f);
  ed.Release({20, 20});
  EXPECT_FLOAT_EQ(p.GetNormalized(), 0.0f);
  button->OnKeyDown(platform::ui::VK_SPACE, 1, 0);
  EXPECT_FLOAT_EQ(p.GetNormalized(), 1.0f);
  button->OnKeyUp(platform::ui::VK_SPACE, 1, 0);
  EXPECT_FLOAT_EQ(p.GetNormalized(), 0.0f);

  PositionParameter q(0.0f);
  CMyBmpCtrl* toggle = ed.Add(Control("button", q), {60, 10, 100, 32});
  toggle->SetToggle(true);
  std::vector<float> seen;
  for (int i = 0; i < 3; ++i) {
    ed.Click({70, 20});
    seen.push_back(q.GetNormalized());
  }
  EXPECT_EQ(seen, (std::vector<float>{1.0f, 0.0f, 1.0f}));

  // A read-only control neither captures nor changes.
  PositionParameter r(0.0f);
  CMyBmpCtrl* locked = ed.Add(Control("button", r), {110, 10, 150, 32});
  locked->SetFlags(VOF_READ_ONLY, true);
  ed.Press({120, 20});
  EXPECT_EQ(locked->GetCapture(), nullptr);
  EXPECT_FLOAT_EQ(r.GetNormalized(), 0.0f);
  ed.Release({120, 20});
}

TEST_F(ShippedSkin, ArrowKeysStepOnePercent) {
  PositionParameter p(0.5f);
  Editor ed(Skin());
  CMyBmpCtrl* knob = ed.Add(Control("knob_med", p), {20, 20, 68, 68});
  knob->OnKeyDown(platform::ui::VK_UP, 1, 0);
  knob->OnKeyDown(platform::ui::VK_RIGHT, 1, 0);
  knob->OnKeyDown(platform::ui::VK_LEFT, 1, 0);
  knob->OnKeyDown(platform::ui::VK_SPACE, 1, 0);  // no click response: nothing
  EXPECT_NEAR(p.GetNormalized(), 0.51f, 1e-5);
}

TEST_F(ShippedSkin, KnobAndSliderSnapshotsShowTheirValue) {
  PositionParameter knobValue(0.2f), sliderValue(0.0f);
  Editor ed(Skin(), {0, 0, 120, 140});
  CMyBmpCtrl* knob = ed.Add(Control("knob_med", knobValue), {10, 10, 58, 58});
  CMyBmpCtrl* slider = ed.Add(Control("vslider_med", sliderValue), {80, 10, 104, 130});
  EXPECT_EQ(knob->GetPreferredSize(), (Point{48, 48}));
  EXPECT_EQ(slider->GetPreferredSize(), (Point{24, 120}));
  ed.Drag({34, 32}, {34, 12});   // up the centre line: vertical, +0.2
  ed.Drag({92, 100}, {92, 60});  // +0.2
  EXPECT_NEAR(knobValue.GetNormalized(), 0.4f, 1e-5);
  EXPECT_NEAR(sliderValue.GetNormalized(), 0.2f, 1e-5);
  // knob_med has 65 frames: 0.4 shows frame 26; the slider's handle lies
  // 108 - 0.2 x 108 = 86 pixels from the top.
  EXPECT_EQ(knob->GetFrameOffset(), 26 * 48);
  EXPECT_EQ(slider->GetFrameOffset(), 86);
  SaveSnapshot(ed, folder.root, "knob_and_slider.png");

  // The handle's rows differ from the bare track's.
  cairo_surface_t* shot = ed.Snapshot();
  const uint32_t handle = HeadlessBackend::PixelAt(shot, 92, 10 + 86 + 5);
  const uint32_t track = HeadlessBackend::PixelAt(shot, 92, 10 + 40);
  EXPECT_NE(handle, track);
  cairo_surface_destroy(shot);
}

TEST_F(ScratchSkin, AnimatedImageShowsTheFrameOfItsValue) {
  PutImage(folder, "strip", 8, 6 * 101, FrameStrip(8, 6, 101),
           "type animated\nframe_size 8 6\nmouse_response vertical\n");
  PutImage(folder, "single", 8, 6, FrameStrip(8, 6, 1), "type animated\nframe_size 8 6\nmouse_response vertical\n");
  PositionParameter p(0.37f), q(0.8f);
  Editor ed(Skin());
  CMyBmpCtrl* strip = ed.Add(Control("strip", p), {10, 20, 18, 26});
  CMyBmpCtrl* single = ed.Add(Control("single", q), {30, 20, 38, 26});
  EXPECT_EQ(strip->GetFrameOffset(), 37 * 6);
  EXPECT_EQ(single->GetFrameOffset(), 0);
  cairo_surface_t* shot = ed.Snapshot();
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 8; ++col) {
      EXPECT_EQ(HeadlessBackend::PixelAt(shot, 10 + col, 20 + row), FramePixel(37, col, row) & 0xFFFFFFu)
          << col << "," << row;
      EXPECT_EQ(HeadlessBackend::PixelAt(shot, 30 + col, 20 + row), FramePixel(0, col, row) & 0xFFFFFFu);
    }
  cairo_surface_destroy(shot);
  // A change of the parameter from elsewhere moves the frame.
  p.SetNormalized(1.0f);
  EXPECT_EQ(strip->GetFrameOffset(), 100 * 6);
}

TEST_F(ScratchSkin, BarGraphLightsBasePlusWholeSteps) {
  // Frame 0 lit (red), frame 1 dark (blue): 10 x 70 each.
  std::vector<uint32_t> pixels(10 * 70, 0xFFFF0000u);
  pixels.resize(10 * 140, 0xFF0000FFu);
  PutImage(folder, "bars", 10, 140, pixels, "type bargraph\nframe_size 10 70\nsegment_count 5\nhandle_range 3 10\n");
  struct Case {
    float value;
    int lit;
  } cases[] = {{0.0f, 2}, {0.5f, 32}, {1.0f, 62}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    PositionParameter p(c.value);
    Editor ed(Skin());
    CMyBmpCtrl* bar = ed.Add(Control("bars", p), {20, 10, 30, 80});
    EXPECT_FALSE(bar->IsMouseTarget());
    EXPECT_EQ(bar->GetFrameOffset(), c.lit);
    cairo_surface_t* shot = ed.Snapshot();
    int red = 0;
    for (int row = 0; row < 70; ++row) red += HeadlessBackend::PixelAt(shot, 25, 10 + row) == 0xFF0000u;
    EXPECT_EQ(red, c.lit);
    EXPECT_EQ(HeadlessBackend::PixelAt(shot, 25, 79), c.lit > 0 ? 0xFF0000u : 0x0000FFu);  // grows from the bottom
    cairo_surface_destroy(shot);
  }
}

TEST_F(ScratchSkin, StepControlCyclesThroughItsFrames) {
  PutImage(folder, "four", 6, 24, FrameStrip(6, 6, 4), "type animated\nframe_size 6 6\nmouse_response step\n");
  PutImage(folder, "one", 6, 6, FrameStrip(6, 6, 1), "type animated\nframe_size 6 6\nmouse_response step\n");
  PositionParameter p(0.0f), q(0.0f);
  Editor ed(Skin());
  ed.Add(Control("four", p), {10, 10, 16, 16});
  ed.Add(Control("one", q), {30, 10, 36, 16});
  std::vector<float> seen;
  for (int i = 0; i < 4; ++i) {
    ed.Click({12, 12});
    seen.push_back(p.GetNormalized());
  }
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_NEAR(seen[0], 1.0 / 3, 0.005);
  EXPECT_NEAR(seen[1], 2.0 / 3, 0.01);
  EXPECT_FLOAT_EQ(seen[2], 1.0f);
  EXPECT_FLOAT_EQ(seen[3], 0.0f);
  // A single frame has nowhere to step: the press changes nothing and ends.
  ed.Click({32, 12});
  EXPECT_FLOAT_EQ(q.GetNormalized(), 0.0f);
}

TEST_F(ScratchSkin, StepOverAParameterThatRoundsEndsAfterOneRound) {
  // A parameter that keeps only 0 and 1: the next frames (1/3, 2/3) all
  // round back to 0, so the picture never changes on the way up.
  class Coarse : public PositionParameter {
  public:
    void SetNormalized(float x) override {
      ++writes;
      PositionParameter::SetNormalized(x > 0.9f ? 1.0f : 0.0f);
    }
    int writes = 0;
  } p;
  PutImage(folder, "four", 6, 24, FrameStrip(6, 6, 4), "type animated\nframe_size 6 6\nmouse_response step\n");
  Editor ed(Skin());
  ed.Add(new CMyBmpCtrl("four", new control_mapper_bmc_param(&p)), {10, 10, 16, 16});
  ed.Click({12, 12});
  EXPECT_LE(p.writes, 4);
  EXPECT_FLOAT_EQ(p.GetNormalized(), 0.0f);
}

TEST_F(ScratchSkin, HostileGeometryStaysInsideTheImage) {
  // A bar graph whose steps overshoot its frame, a slider whose handle
  // range and picture lie outside the image: the lit height and the handle
  // are cut to the frame and nothing outside the image is read.
  PutImage(folder, "tallbars", 4, 20, std::vector<uint32_t>(80, 0xFF00FF00u),
           "type bargraph\nframe_size 4 10\nsegment_count 5\nhandle_range 50 400\n");
  PutImage(folder, "wild", 10, 30, FrameStrip(10, 30, 1),
           "type slider\nframe_size 10 20\nhandle_rect -5 18 40 60\nhandle_range -300 900\nmouse_response vertical\n");
  PositionParameter a(1.0f), b(0.0f), c(1.0f);
  Editor ed(Skin());
  CMyBmpCtrl* bars = ed.Add(Control("tallbars", a), {10, 10, 14, 20});
  ed.Add(Control("wild", b), {30, 10, 40, 30});
  ed.Add(Control("wild", c), {50, 10, 60, 30});
  EXPECT_EQ(bars->GetFrameOffset(), 10);
  cairo_surface_t* shot = ed.Snapshot();
  // Nothing is drawn outside the controls' rectangles.
  for (int x = 0; x < 200; ++x)
    EXPECT_EQ(HeadlessBackend::PixelAt(shot, x, 35), HeadlessBackend::PixelAt(shot, 199, 159)) << x;
  cairo_surface_destroy(shot);
}

TEST_F(ScratchSkin, ControlWithoutImageShowsAnOutline) {
  PositionParameter p(0.5f);
  Editor ed(Skin());
  CMyBmpCtrl* ctrl = ed.Add(Control("no_such_image", p), {10, 10, 30, 30});
  EXPECT_EQ(ctrl->GetPreferredSize(), (Point{20, 20}));
  EXPECT_TRUE(ctrl->IsMouseTarget());
  ed.Drag({15, 15}, {15, 5});  // no image: no response
  EXPECT_FLOAT_EQ(p.GetNormalized(), 0.5f);
  cairo_surface_t* shot = ed.Snapshot();
  EXPECT_EQ(HeadlessBackend::PixelAt(shot, 10, 10), 0x7D7D7Du);
  EXPECT_EQ(HeadlessBackend::PixelAt(shot, 29, 29), 0x7D7D7Du);
  cairo_surface_destroy(shot);
  EXPECT_GT(MessagesShown(), 0u);  // the skin reported the missing image
}

TEST_F(ShippedSkin, ControlDeletesItsMapperAndReportsItsHint) {
  PositionParameter p(0.5f);
  {
    Editor ed(Skin());
    CMyBmpCtrl* knob = ed.Add(Control("knob_med", p), {20, 20, 68, 68});
    EXPECT_EQ(knob->GetHint(), "position");
    EXPECT_EQ(p.GetListenerCount(), 1);
  }
  EXPECT_EQ(p.GetListenerCount(), 0);
}
