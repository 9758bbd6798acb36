// CBorder: the one-child slot, the room kept for the group, and the bevel
// that only views other than the panel show.
#include <gtest/gtest.h>

#include "tests/panel/VisualFixture.h"
#include "panel/widgets/CBorder.h"
#include "platform/ui/Input.h"

using namespace visual_test;

namespace {

// A view of another kind than the panel (the structure view).
class StructureRoot : public Root {
public:
  using Root::Root;
  int GetViewKind() override { return tw::VK_STRUCTURE; }
};

std::vector<CVisualOb*> ChildrenOf(CVisualOb& ob) {
  std::vector<CVisualOb*> out;
  if (CVisualOb::ChildList* list = ob.GetChildList()) out.assign(list->begin(), list->end());
  return out;
}

}  // namespace

TEST(Border, PrefersItsGroupPlusTheBorderWidth) {
  struct Case {
    bool group;
    bool wide;
    Point preferred;
  } cases[] = {{false, false, {10, 10}}, {false, true, {10, 10}}, {true, false, {51, 21}}, {true, true, {53, 23}}};
  for (const Case& c : cases) {
    CBorder border;
    border.SetFlags(VOF_WIDE_BORDER, c.wide);
    if (c.group) {
      auto* group = new Ob;
      group->preferred = {50, 20};
      border.AddOwnedChild(group, false);
    }
    EXPECT_EQ(border.GetPreferredSize(), c.preferred) << c.group << c.wide;
  }
}

TEST(Border, SetRectKeepsRoomForTheGroup) {
  struct Case {
    Rect asked;
    bool wide;
    Rect stored;
    Rect group;
  } cases[] = {
      {{5, 6, 45, 16}, false, {5, 6, 56, 27}, {0, 0, 50, 20}},    // grows to 51 x 21
      {{5, 6, 45, 16}, true, {5, 6, 58, 29}, {0, 0, 50, 20}},     // 53 x 23
      {{0, 0, 100, 10}, false, {0, 0, 100, 21}, {0, 0, 99, 20}},  // only the height grows
      {{0, 0, 80, 60}, false, {0, 0, 80, 60}, {0, 0, 79, 59}},    // large enough
  };
  for (const Case& c : cases) {
    CBorder border;
    border.SetFlags(VOF_WIDE_BORDER, c.wide);
    auto* group = new Ob;
    group->preferred = {50, 20};
    border.AddOwnedChild(group, false);
    border.SetRect(c.asked);
    EXPECT_EQ(border.GetRect(), c.stored);
    EXPECT_EQ(group->GetRect(), c.group);
  }
  CBorder empty;
  empty.SetRect({1, 2, 3, 4});
  EXPECT_EQ(empty.GetRect(), (Rect{1, 2, 3, 4}));
}

TEST(Border, HoldsOneChildInItsSlot) {
  Root root;
  auto* border = new CBorder;
  root.AddOwnedChild(border, false);
  EXPECT_TRUE(ChildrenOf(*border).empty());

  Ob kept;  // not owned: let go, not deleted, when replaced
  border->AddChild(&kept, false);
  EXPECT_EQ(ChildrenOf(*border), std::vector<CVisualOb*>{&kept});
  EXPECT_EQ(kept.GetParent(), border);

  auto* owned = new Ob;
  border->AddOwnedChild(owned, true);
  EXPECT_EQ(ChildrenOf(*border), std::vector<CVisualOb*>{owned});
  EXPECT_EQ(kept.GetParent(), nullptr);

  // Replacing an owned group deletes it (the address sanitizer sees a leak
  // otherwise); the border deletes the one it holds when it goes.
  auto* second = new Ob;
  border->AddOwnedChild(second, false);
  EXPECT_EQ(ChildrenOf(*border), std::vector<CVisualOb*>{second});
  border->SetRect({0, 0, 40, 40});
  EXPECT_EQ(root.FindObjectAt(5, 5), second);
  border->AddChild(nullptr, false);
  EXPECT_TRUE(ChildrenOf(*border).empty());
  root.DeleteChild(border);
}

TEST(Border, PaintsTheBevelOutsideThePanelView) {
  const COLORREF shadow = platform::ui::GetSysColor(platform::ui::COLOR_BTNSHADOW);
  const COLORREF light = RGB(180, 180, 180);
  const COLORREF paper = RGB(255, 255, 255);
  for (bool panel : {true, false}) {
    std::unique_ptr<Root> root = panel ? std::make_unique<Root>() : std::make_unique<StructureRoot>();
    auto* border = new CBorder;
    root->AddOwnedChild(border, false);
    border->SetRect({0, 0, 20, 10});
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(20, 10));
    CDC dc(bitmap);
    dc.FillSolidRect(CRect(0, 0, 20, 10), paper);
    border->Draw(dc);
    struct Pixel {
      int x, y;
      COLORREF bevel;
    } pixels[] = {{19, 0, shadow}, {19, 5, shadow}, {19, 9, shadow}, {5, 9, shadow}, {0, 9, light},
                  {0, 5, light},   {0, 0, light},   {10, 0, light},  {10, 5, paper}};
    for (const Pixel& p : pixels) {
      EXPECT_EQ(dc.GetPixel(p.x, p.y), panel ? paper : p.bevel) << panel << " at " << p.x << "," << p.y;
    }
  }
}
