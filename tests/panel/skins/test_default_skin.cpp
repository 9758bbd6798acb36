// The default skin shipped in assets/skins/default: every image the panel
// asks for loads with the frame geometry its controls need, and the font
// styles the panel names are there.
#include <gtest/gtest.h>

#include "panel/skins/SkinRegistry.h"
#include "tests/panel/SkinFixture.h"

namespace {

class DefaultSkinTest : public tw::test::SkinTest {
protected:
  void SetUp() override {
    SkinTest::SetUp();
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
  }
};

}  // namespace

TEST_F(DefaultSkinTest, EveryPanelImageLoadsWithItsGeometry) {
  struct Case {
    const char* name;
    int32_t type, response, frameW, frameH, lastFrame;
  };
  // type: 0 slider, 1 animated, 3 bar graph; response: 0 vertical,
  // 1 horizontal, 2 click, 3 rotary, -1 none.
  const Case cases[] = {
      {"knob_med", 1, 3, 48, 48, 64},    {"knob_sm", 1, 3, 32, 32, 64},     {"switch_rotary", 1, 3, 48, 48, 59},
      {"vslider_med", 0, 0, 24, 120, 0}, {"hslider_med", 0, 1, 120, 24, 0}, {"button", 1, 2, 40, 22, 1},
      {"button_sm", 1, 2, 18, 18, 1},    {"led", 1, 2, 16, 16, 1},          {"bar_graph1", 3, -1, 14, 100, 1},
      {"arrow_left", 1, 2, 18, 18, 1},   {"arrow_right", 1, 2, 18, 18, 1},  {"drop_down", 1, 2, 18, 18, 1},
      {"lines", 1, -1, 21, 21, 0},       {"background", 1, 0, 128, 128, 0},
  };
  SkinInfo* skin = GetSkinRegistry().FindSkin("default");
  for (const Case& c : cases) {
    tw::SkinImage image = skin->GetImage(c.name);
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->GetType(), c.type) << c.name;
    EXPECT_EQ(image->GetMouseResponse(), c.response) << c.name;
    EXPECT_EQ(image->GetFrameWidth(), c.frameW) << c.name;
    EXPECT_EQ(image->GetFrameHeight(), c.frameH) << c.name;
    EXPECT_EQ(image->GetLastFrame(), c.lastFrame) << c.name;
  }
  EXPECT_EQ(MessagesShown(), 0u);

  // Sliders: the handle picture lies outside frame 0 and its travel keeps
  // it inside the frame.
  tw::SkinImage v = skin->GetImage("vslider_med");
  const int32_t* r = v->GetHandleRect();
  int32_t start = 0, end = 0;
  v->GetHandleRange(start, end);
  EXPECT_GE(r[1], v->GetFrameHeight());
  EXPECT_EQ(end + (r[3] - r[1]), v->GetFrameHeight());
  // The bar graph's segments fill its frame at full scale.
  tw::SkinImage bar = skin->GetImage("bar_graph1");
  bar->GetHandleRange(start, end);
  EXPECT_EQ((bar->GetSegmentCount() + 1) * end + start - 1, bar->GetFrameHeight());
  // The group-box lines: the thickness is what the image adds to the frame.
  tw::SkinImage lines = skin->GetImage("lines");
  EXPECT_EQ(lines->GetWidth() - lines->GetFrameWidth(), 2);
  EXPECT_EQ(lines->GetSegmentCount(), 4);  // line_end_length
}

TEST_F(DefaultSkinTest, TheStylesThePanelNamesAreDefined) {
  SkinInfo* skin = GetSkinRegistry().FindSkin("default");
  for (const char* name :
       {"normal", "heading 1", "heading 2", "heading 3", "user 1", "user 2", "user 3", "control_label", "control_edit",
        "module_title", "tty", "switch_label", "selector_text", "panel_group", "plug"}) {
    EXPECT_NE(skin->GetFontInfo(name), &SkinInfo::DefaultStyle()) << name;
  }
  EXPECT_EQ(skin->GetFontInfo("module_title")->flags & SkinFontInfo::kBold, SkinFontInfo::kBold);
}
