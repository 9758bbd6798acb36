// Grid layout of groups and the loose group.
#include <gtest/gtest.h>

#include "tests/panel/VisualFixture.h"
#include "panel/widgets/CGroup.h"

using namespace visual_test;

namespace {

struct TwoItems {
  Root root;
  CGroup* group = new CGroup;
  Ob* a = new Ob;
  Ob* b = new Ob;
  TwoItems() {
    a->preferred = {20, 10};
    b->preferred = {30, 14};
    // The group deletes only children marked as owned.
    a->SetFlags(VOF_OWNED_CHILD, true);
    b->SetFlags(VOF_OWNED_CHILD, true);
    group->AddItem(a, 0, 0);
    group->AddItem(b, 0, 1);
    root.AddOwnedChild(group, false);
  }
};

}  // namespace

TEST(Group, MeasuresEveryRowAndColumnWithItsGap) {
  TwoItems t;
  EXPECT_EQ(t.group->GetPreferredSize(), (Point{54, 18}));
  EXPECT_EQ(t.group->GetRowCount(), 1);
}

TEST(Group, SpareWidthGoesToTheFillColumn) {
  TwoItems t;
  t.b->SetFlags(VOF_FILL_COLUMN, true);
  t.group->SetRect({0, 0, 100, 18});
  EXPECT_EQ(t.b->GetRect(), (Rect{22, 0, 98, 14}));  // 76 wide
  EXPECT_EQ(t.a->GetRect(), (Rect{0, 2, 20, 12}));   // 10 high in a 14-pixel row
}

TEST(Group, WithoutFillFlagsTheExtraStaysEmpty) {
  TwoItems t;
  t.group->SetRect({0, 0, 100, 18});
  EXPECT_EQ(t.a->GetRect(), (Rect{0, 2, 20, 12}));
  EXPECT_EQ(t.b->GetRect(), (Rect{22, 0, 52, 14}));
  // Too small: widened back to the preferred size.
  t.group->SetRect({0, 0, 40, 10});
  EXPECT_EQ(t.group->GetRect(), (Rect{0, 0, 54, 18}));
}

TEST(Group, FillRowAndCentreInCell) {
  TwoItems t;
  t.a->SetFlags(VOF_FILL_ROW, true);
  Ob* c = new Ob;
  c->preferred = {10, 5};
  c->SetFlags(VOF_CENTRE_IN_CELL | VOF_OWNED_CHILD, true);
  t.group->AddItem(c, 1, 1);
  t.group->SetRect({0, 0, 60, 60});
  // Row 0 takes the spare 33 pixels: 14 + 33 high, the child fills it.
  EXPECT_EQ(t.a->GetRect(), (Rect{0, 0, 20, 47}));
  // Row 1 starts at 47 + 4; the 30-wide column centres the 10-wide child.
  EXPECT_EQ(c->GetRect(), (Rect{32, 51, 42, 56}));
}

TEST(Group, MovingKeepsTheChildrenInPlace) {
  TwoItems t;
  t.group->SetRect({0, 0, 54, 18});
  Rect before = t.b->GetRect();
  t.group->SetRect({30, 40, 84, 58});
  EXPECT_EQ(t.b->GetRect(), before);
}

TEST(Group, DeletedChildLeavesTheGrid) {
  TwoItems t;
  t.group->DeleteChild(t.b);
  EXPECT_EQ(t.group->GetPreferredSize(), (Point{22, 14}));
}

TEST(GroupLoose, NormalizePositions) {
  Root root;
  auto* loose = new GroupLoose;
  root.AddOwnedChild(loose, false);
  Ob* a = new Ob({5, 7, 15, 17});
  Ob* b = new Ob({20, 3, 30, 13});
  loose->AddOwnedChild(a, false);
  loose->AddOwnedChild(b, false);
  loose->NormalizePositions();
  EXPECT_EQ(a->GetRect(), (Rect{0, 4, 10, 14}));
  EXPECT_EQ(b->GetRect(), (Rect{15, 0, 25, 10}));
  EXPECT_EQ(loose->GetPreferredSize(), (Point{25, 14}));
}
