// Text labels: size, colours from the skin style, alignment, following a
// parameter and a document title.
#include <gtest/gtest.h>

#include "tests/panel/VisualFixture.h"
#include "panel/widgets/CMyTextLabel.h"
#include "platform/gfx/CDC.h"
#include "tests/panel/SkinFixture.h"
#include "tests/project/FakeParameter.h"

using namespace visual_test;

namespace {

class TextLabelTest : public tw::test::SkinTest {
protected:
  // Draws the root's children into a fresh surface filled with grey.
  void Paint(Root& root, CBitmap& surface) {
    ASSERT_TRUE(surface.Create(root.GetRect().Width(), root.GetRect().Height()));
    CDC dc(surface);
    dc.FillSolidRect(0, 0, root.GetRect().Width(), root.GetRect().Height(), kGrey);
    root.PaintChildren(dc);
  }
  static COLORREF At(CBitmap& s, int x, int y) {
    return PixelToColorref(s.GetBits()[y * s.StridePixels() + x] & 0xFFFFFF);
  }
  // The columns holding a pixel of colour c inside rows 0..h of the surface.
  static std::pair<int, int> Columns(CBitmap& s, COLORREF c, int w, int h) {
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y)
        if (At(s, x, y) == c) {
          if (first < 0) first = x;
          last = x;
        }
    return {first, last};
  }
  static constexpr COLORREF kGrey = RGB(128, 128, 128);
};

TEST_F(TextLabelTest, EmptyTextMeasuresOneBlank) {
  CMyTextLabel empty, blank(" ");
  const auto size = empty.GetPreferredSize();
  EXPECT_GT(size.x, 0);
  EXPECT_GT(size.y, 0);
  EXPECT_EQ(size, blank.GetPreferredSize());
  EXPECT_GT(CMyTextLabel("Wide text").GetPreferredSize().x, size.x * 4);
}

TEST_F(TextLabelTest, DefaultColourTakesTheStyleColourOnBlue) {
  folder.PutText("default/global.txt", "FONT_CATEGORY control_label\nfont-color #00FF00\nfont-size 14\n");
  Root root({0, 0, 120, 30});
  auto* label = new CMyTextLabel("MMMM", {0, 0, 120, 20});
  root.AddOwnedChild(label, true);
  label->Open();
  EXPECT_EQ(label->GetTextColour(), RGB(0, 255, 0));
  CBitmap s;
  Paint(root, s);
  EXPECT_EQ(At(s, 119, 10), RGB(0, 0, 255));  // the background fills the whole label
  EXPECT_EQ(At(s, 60, 25), kGrey);            // nothing below it
  EXPECT_GE(Columns(s, RGB(0, 255, 0), 120, 20).first, 0);

  // A colour set before opening stays.
  auto* red = new CMyTextLabel("MMMM", {0, 0, 60, 20}, true);
  red->SetTextColour(RGB(255, 0, 0));
  root.AddOwnedChild(red, true);
  red->Open();
  EXPECT_EQ(red->GetTextColour(), RGB(255, 0, 0));
}

TEST_F(TextLabelTest, AlignmentAndTransparency) {
  struct Case {
    uint32_t flags;
    int minFirst, maxLast;  // where the text's columns may lie in a 200-wide label
  } cases[] = {
      {0, 0, 100},                          // left
      {CMyTextLabel::LF_CENTRED, 60, 140},  // around 100
      {CMyTextLabel::LF_RIGHT, 100, 199},   // ends at the right edge
  };
  for (const Case& c : cases) {
    Root root({0, 0, 200, 20});
    auto* label = new CMyTextLabel("MMM", {0, 0, 200, 20}, true);
    label->SetTextColour(RGB(255, 255, 0));
    label->SetCentred(c.flags & CMyTextLabel::LF_CENTRED);
    label->SetRightAligned(c.flags & CMyTextLabel::LF_RIGHT);
    root.AddOwnedChild(label, true);
    label->Open();
    CBitmap s;
    Paint(root, s);
    const auto [first, last] = Columns(s, RGB(255, 255, 0), 200, 20);
    SCOPED_TRACE(c.flags);
    EXPECT_GE(first, c.minFirst);
    EXPECT_LE(last, c.maxLast);
    EXPECT_GT(last, first);
    EXPECT_EQ(At(s, 199 - (c.flags & CMyTextLabel::LF_RIGHT ? 199 : 0), 19), kGrey);  // transparent: grey shows
  }
}

TEST_F(TextLabelTest, FollowsAParameterAndATitle) {
  tw::test::TextParameter p("Cutoff", "440");
  CMyTextLabel label;
  label.Watch(&p);
  EXPECT_STREQ(label.GetText(), "440");
  p.SetValueFromText("880");
  EXPECT_STREQ(label.GetText(), "880");

  Notifier module;
  module.AddListener(&label);
  module.Notify(NC_TITLE, reinterpret_cast<intptr_t>("Osc 1"));
  EXPECT_STREQ(label.GetText(), "Osc 1");
  module.RemoveListener(&label);
}

}  // namespace
