// Feature-driven bitmap controls: their feature tables, the value through
// a bound "Animation Position", clicks, steps and drags, the placeholder
// without an image, the joystick's moving image and the tint colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/widgets/CMyBmpCtrl2.h"
#include "tests/panel/BitmapControlFixture.h"

using namespace bitmap_test;

namespace {

// Holders for a control's features, bound by name.
struct Holders {
  var_float position, x, y;
  var_text filename;
  var_bool mouseDown;
  var_int frames;

  // Attaches each holder to the feature of the same name. A name the control does not list gives a
  // null control and is skipped, so one table serves both the plain control, which has no
  // "Position X", and the joystick, which has no "Frame Count". The filename is written before
  // anything is attached, so the control meets it as soon as the two are joined.
  void Bind(has_features& ob, const char* image) {
    filename.SetValue(image);
    struct {
      const char* name;
      generic_feature* holder;
    } binds[] = {{"Animation Position", &position}, {"Filename", &filename}, {"Mouse Down", &mouseDown},
                 {"Frame Count", &frames},          {"Position X", &x},      {"Position Y", &y}};
    for (const auto& b : binds)
      if (generic_control* c = ob.FindFeatureControl(b.name)) {
        EXPECT_TRUE(c->Attach(b.holder)) << b.name;
      }
  }
};

class Features2 : public ScratchSkin {
protected:
  void SetUp() override {
    ScratchSkin::SetUp();
    // 101 frames of 8 x 6 stacked downwards, so a position p in 0..1 falls on frame p * 100.
    PutImage(folder, "strip", 8, 6 * 101, FrameStrip(8, 6, 101),
             "type animated\nframe_size 8 6\nmouse_response vertical\n");
    // Four frames give the positions 0, 1/3, 2/3 and 1.
    PutImage(folder, "four", 6, 24, FrameStrip(6, 6, 4), "type animated\nframe_size 6 6\nmouse_response step\n");
    PutImage(folder, "press", 6, 12, FrameStrip(6, 6, 2), "type animated\nframe_size 6 6\nmouse_response click\n");
  }
};

}  // namespace

TEST(BitmapControls2, FeatureTablesNameTheirControls) {
  struct Expect {
    const char* name;
    int32_t type;
    const char* list;
    int32_t flags;
  };
  CMyBmpCtrl2 plain;
  CMyBmpCtrlTinted tinted;
  MyBmpCtrl_Joystick joystick;
  struct Case {
    has_features* ob;
    std::vector<Expect> features;
  } cases[] = {
      {&plain,
       {{"Animation Position", 6, "", 1},
        {"Filename", 1, "bmp", 0},
        {"Mouse Down", 4, "", 0},
        {"Frame Count", 8, "", 1}}},
      {&tinted,
       {{"Animation Position", 6, "", 1},
        {"Filename", 1, "bmp", 0},
        {"Hue", 6, "", 0},
        {"Saturation", 6, "", 0},
        {"Brightness", 6, "", 0},
        {"Mouse Down", 4, "", 0}}},
      {&joystick,
       {{"Animation Position", 6, "", 1},
        {"Position X", 6, "", 1},
        {"Position Y", 6, "", 1},
        {"Filename", 1, "bmp", 0},
        {"Mouse Down", 4, "", 0}}},
  };
  // The table is matched by index, so the order of the features counts too. The ASSERT_LT stops
  // the test before a surplus feature would read past the expected list, and the count after the
  // loop catches a feature that is lacking.
  for (const Case& c : cases) {
    size_t i = 0;
    feature_info info;
    for (; c.ob->GetFeatureInfo(static_cast<int>(i), info); ++i) {
      ASSERT_LT(i, c.features.size());
      EXPECT_EQ(info.name, c.features[i].name);
      EXPECT_EQ(info.datatype, c.features[i].type) << c.features[i].name;
      EXPECT_EQ(info.enumList, c.features[i].list) << c.features[i].name;
      EXPECT_EQ(info.flags, c.features[i].flags) << c.features[i].name;
      EXPECT_NE(info.control, nullptr);
    }
    EXPECT_EQ(i, c.features.size());
  }
}

TEST_F(Features2, BoundPositionShowsItsFrameAndDragsMoveIt) {
  // Declared before the editor here and in the tests below: locals are destroyed in reverse order,
  // so the holders outlive the editor.
  Holders h;
  h.position.SetValue(0.37f);
  Editor ed(Skin());
  auto* ctrl = new CMyBmpCtrl2;
  h.Bind(*ctrl, "strip");
  ed.Add(ctrl, {10, 20, 18, 26});
  EXPECT_EQ(h.frames.GetValue(), 101);
  // The offset is in pixels down the strip, not in frames: 0.37 is frame 37, which starts at row
  // 222.
  EXPECT_EQ(ctrl->GetFrameOffset(), 37 * 6);
  cairo_surface_t* shot = ed.Snapshot();
  // View pixel (13, 22) less the control's corner (10, 20) is pixel (3, 2) of the frame. The mask
  // drops the alpha byte, which the snapshot pixel does not carry.
  EXPECT_EQ(HeadlessBackend::PixelAt(shot, 13, 22), FramePixel(37, 3, 2) & 0xFFFFFFu);
  cairo_surface_destroy(shot);

  // Without a modifier a pixel is worth 0.005, so 100 pixels add 0.5; with Ctrl it is worth 0.001
  // and they add 0.1. The last case would reach 1.37 and stops at 1.
  struct Case {
    float start;
    unsigned mods;
    float expected;
  } cases[] = {{0.37f, platform::ui::kModNone, 0.87f},
               {0.37f, platform::ui::kModCtrl, 0.47f},
               {0.87f, platform::ui::kModNone, 1.0f}};
  for (const Case& c : cases) {
    h.position.SetValue(c.start);
    ed.Drag({12, 22}, {12, -78}, c.mods);  // 100 pixels up
    EXPECT_NEAR(h.position.GetValue(), c.expected, 1e-5);
  }
  // Relies on the last drag above having left the position at its upper end, which is frame 100,
  // the last one.
  EXPECT_FLOAT_EQ(ctrl->GetValue(), 1.0f);
  EXPECT_EQ(ctrl->GetFrameOffset(), 100 * 6);
  // Values written from outside are clamped.
  h.position.SetValue(-3.0f);
  EXPECT_FLOAT_EQ(ctrl->GetValue(), 0.0f);
}

TEST_F(Features2, ClickAndStepResponses) {
  Holders press, step;
  Editor ed(Skin());
  auto* button = new CMyBmpCtrl2;
  press.Bind(*button, "press");
  ed.Add(button, {10, 10, 16, 16});
  ed.Press({12, 12});
  EXPECT_FLOAT_EQ(press.position.GetValue(), 1.0f);
  EXPECT_TRUE(press.mouseDown.GetValue());
  ed.Release({12, 12});
  EXPECT_FLOAT_EQ(press.position.GetValue(), 0.0f);
  EXPECT_FALSE(press.mouseDown.GetValue());
  // The space key goes straight to the control and acts like the mouse: down sets 1, up returns to
  // 0.
  button->OnKeyDown(platform::ui::VK_SPACE, 1, 0);
  EXPECT_FLOAT_EQ(press.position.GetValue(), 1.0f);
  button->OnKeyUp(platform::ui::VK_SPACE, 1, 0);
  EXPECT_FLOAT_EQ(press.position.GetValue(), 0.0f);

  auto* stepper = new CMyBmpCtrl2;
  step.Bind(*stepper, "four");
  ed.Add(stepper, {30, 10, 36, 16});
  std::vector<float> seen;
  // Each click moves on one frame and, unlike the click response above, the position stays after
  // the release. The fourth click wraps from the last frame to the first.
  for (int i = 0; i < 4; ++i) {
    ed.Click({32, 12});
    seen.push_back(step.position.GetValue());
  }
  // Vector equality compares the floats exactly, so the steps must come out as these very
  // quotients, with no rounding error built up from click to click.
  EXPECT_EQ(seen, (std::vector<float>{1.0f / 3, 2.0f / 3, 1.0f, 0.0f}));
}

TEST_F(Features2, WithoutAnImageAnOutlineThatHitsEverywhere) {
  Holders h;
  Editor ed(Skin());
  auto* ctrl = new CMyBmpCtrl2;
  h.Bind(*ctrl, "");
  // Written after binding, so that a frame count reported by the control later on would overwrite
  // the 7 and show up below.
  h.frames.SetValue(7);
  ed.Add(ctrl, {10, 10, 40, 30});
  // The preferred size is a fixed 20 x 20 here, whatever the 30 x 20 rectangle the control was
  // given.
  EXPECT_EQ(ctrl->GetPreferredSize(), (Point{20, 20}));
  // Hit tests take coordinates relative to the control; (29, 19) is the last pixel inside its 30 x
  // 20 area.
  EXPECT_TRUE(ctrl->HitTest(29, 19));
  EXPECT_TRUE(ctrl->IsMouseTarget());
  EXPECT_EQ(h.frames.GetValue(), 7);  // unchanged without an image
  ed.Press({20, 20});
  EXPECT_TRUE(h.mouseDown.GetValue());
  // The press is reported through "Mouse Down", yet the control does not capture the mouse.
  EXPECT_EQ(ctrl->GetCapture(), nullptr);
  ed.Release({20, 20});
  cairo_surface_t* shot = ed.Snapshot();
  // Right and bottom edges are exclusive, so the outline of {10, 10, 40, 30} has its last column
  // at 39 and its last row at 29.
  EXPECT_EQ(HeadlessBackend::PixelAt(shot, 39, 10), 0x7D7D7Du);
  EXPECT_EQ(HeadlessBackend::PixelAt(shot, 10, 29), 0x7D7D7Du);
  cairo_surface_destroy(shot);

  // Naming an image loads it, sizes the control to it and reports its frames.
  h.filename.SetValue("strip");
  EXPECT_EQ(h.frames.GetValue(), 101);
  EXPECT_EQ(ctrl->GetPreferredSize(), (Point{8, 6}));
  EXPECT_TRUE(ctrl->HitTest(3, 3));
  EXPECT_FALSE(ctrl->HitTest(9, 3));  // outside the frame
}

TEST_F(Features2, HitTestFollowsTransparentPixels) {
  std::vector<uint32_t> pixels(4 * 4, 0xFF102030u);
  // Same colour as the other pixels and only the alpha differs, so a hit test that looked at
  // colour alone could not tell the corner apart.
  pixels[0] = 0x00102030u;  // a transparent corner
  PutImage(folder, "dot", 4, 4, pixels, "type animated\nframe_size 4 4\nmouse_response click\n");
  Holders h;
  Editor ed(Skin());
  auto* ctrl = new CMyBmpCtrl2;
  h.Bind(*ctrl, "dot");
  ed.Add(ctrl, {10, 10, 14, 14});
  EXPECT_FALSE(ctrl->HitTest(0, 0));
  EXPECT_TRUE(ctrl->HitTest(1, 0));
}

TEST_F(Features2, JoystickImageMovesWithItsPosition) {
  PutImage(folder, "puck", 4, 4, std::vector<uint32_t>(16, 0xFFFF0000u),
           "type animated\nframe_size 4 4\nmouse_response vertical\n");
  Holders h;
  // Both axes start at their upper end, set before binding so that the first layout already uses
  // them.
  h.x.SetValue(1.0f);
  h.y.SetValue(1.0f);
  Editor ed(Skin());
  auto* pad = new MyBmpCtrl_Joystick;
  h.Bind(*pad, "puck");
  ed.Add(pad, {20, 20, 60, 60});
  // A 4 x 4 image in a 40 x 40 control has 36 pixels of travel. X runs to the right, while Y runs
  // upwards, so Y = 1 is row 0.
  EXPECT_EQ(pad->GetImageOrigin(), (Point{36, 0}));  // top right
  cairo_surface_t* shot = ed.Snapshot();
  // (58, 21) is (38, 1) within the control, inside the image at columns 36 to 39; the opposite
  // corner must not show it.
  EXPECT_EQ(HeadlessBackend::PixelAt(shot, 58, 21), 0xFF0000u);
  EXPECT_NE(HeadlessBackend::PixelAt(shot, 22, 58), 0xFF0000u);
  cairo_surface_destroy(shot);
  // Dragging the puck 40 pixels left and down: X and Y fall by 0.2.
  ed.Drag({58, 22}, {18, 62});
  // A pixel is worth 0.005 on each axis, as in the plain vertical drag, and not 1/36 of the
  // travel, so the image moves less than the mouse.
  EXPECT_NEAR(h.x.GetValue(), 0.8f, 1e-5);
  EXPECT_NEAR(h.y.GetValue(), 0.8f, 1e-5);
  // 0.8 * 36 = 28.8 and 0.2 * 36 = 7.2, both cut down to whole pixels.
  EXPECT_EQ(pad->GetImageOrigin(), (Point{28, 7}));
}

TEST(BitmapControls2, TintIsGammaEncodedHsv) {
  struct Case {
    float h, s, b;
    COLORREF expected;
  } cases[] = {
      {0.0f, 0.0f, 1.0f, RGB(255, 255, 255)}, {0.0f, 1.0f, 1.0f, RGB(255, 0, 0)},
      {1.0f / 3, 1.0f, 1.0f, RGB(0, 255, 0)}, {2.0f / 3, 1.0f, 1.0f, RGB(0, 0, 255)},
      {1.0f, 1.0f, 1.0f, RGB(255, 0, 0)},      // hue 1 is the last sector's end: red again
      {0.3f, 0.0f, 0.5f, RGB(186, 186, 186)},  // grey: 0.5 ^ (1 / 2.2)
      {2.0f, -1.0f, 0.0f, RGB(0, 0, 0)},       // clamped
  };
  // Full and zero channels are unchanged by the gamma step, so the grey case is the one that tests
  // it: 0.5 ^ (1 / 2.2) is about 0.73, times 255 gives 186, where a linear scale would give about
  // 128.
  for (const Case& c : cases)
    EXPECT_EQ(CMyBmpCtrlTinted::ComputeTint(c.h, c.s, c.b), c.expected) << c.h << " " << c.s << " " << c.b;
}
