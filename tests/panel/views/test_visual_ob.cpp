// The visual object base and windowless objects: input, z-order, hit
// testing, geometry, focus and the invalidation chain.
#include <gtest/gtest.h>

#include <memory>

#include "tests/panel/VisualFixture.h"
#include "platform/ui/Input.h"

using namespace visual_test;

namespace {

// Adds an owned child to a parent and returns it.
Ob* Add(CVisualOb& parent, Rect r, bool atFront = false) {
  auto* child = new Ob(r);
  parent.AddOwnedChild(child, atFront);
  return child;
}

std::vector<CVisualOb*> Order(CVisualOb& parent) {
  return {parent.GetChildList()->begin(), parent.GetChildList()->end()};
}

}  // namespace

TEST(VisualOb, DoubleClickNeedsLessThan200msAndSurvivesClockWrap) {
  struct Case {
    uint32_t first, second;
    bool doubleClick;
  } cases[] = {
      {1000, 1199, true},
      {1000, 1200, false},
      // Across the wrap of the 32-bit clock.
      {0xFFFFFFF0u, 0x40, true},
      {0xFFFFFF00u, 0x100, false},
  };
  for (const Case& c : cases) {
    Root root;
    Ob* ob = Add(root, {0, 0, 10, 10});
    uint32_t now = c.first;
    root.state.clock = [&] { return now; };
    ob->OnLButtonDown(0, 1, 1);
    now = c.second;
    ob->OnLButtonDown(0, 1, 1);
    EXPECT_EQ(ob->doubleClicks, c.doubleClick ? 1 : 0) << c.first << " " << c.second;
    EXPECT_EQ(ob->presses, 2);
  }
  // The very first press of an editor is never a double click, whatever
  // the clock reads.
  Root root;
  Ob* ob = Add(root, {0, 0, 10, 10});
  root.state.clock = [] { return 100u; };
  ob->OnLButtonDown(0, 1, 1);
  EXPECT_EQ(ob->doubleClicks, 0);
}

TEST(VisualOb, LayersKeepTheirOrderOnBringToFrontAndSendToBack) {
  Root root;
  Ob* a = Add(root, {0, 0, 10, 10});
  Ob* b = Add(root, {0, 0, 10, 10});
  Ob* high = Add(root, {0, 0, 10, 10});
  high->layer = 150;
  high->BringToFront();
  EXPECT_EQ(Order(root), (std::vector<CVisualOb*>{high, a, b}));

  Ob* low = Add(root, {0, 0, 10, 10});
  low->layer = 50;
  a->SendToBack();  // behind b, still in front of the lower layer
  EXPECT_EQ(Order(root), (std::vector<CVisualOb*>{high, b, a, low}));
  low->BringToFront();
  EXPECT_EQ(Order(root).back(), low);
  b->BringToFront();
  EXPECT_EQ(Order(root), (std::vector<CVisualOb*>{high, b, a, low}));
}

TEST(VisualOb, HitTestingPassesThroughTransparentBackground) {
  Root root;
  Ob* panel = Add(root, {10, 10, 110, 110});
  Ob* knob = Add(*panel, {20, 20, 40, 40});
  knob->Open();
  // Without the flag the panel takes a point beside its child.
  EXPECT_EQ(root.FindObjectAt(15, 15), panel);
  EXPECT_EQ(root.FindObjectAt(35, 35), knob);
  panel->SetFlags(VOF_TRANSPARENT, true);
  EXPECT_EQ(root.FindObjectAt(15, 15), root.IsMouseTarget() ? &root : nullptr);
  bool hit = false;
  EXPECT_EQ(panel->FindObjectAt(5, 5, &hit), nullptr);
  EXPECT_EQ(panel->FindObjectAt(25, 25, &hit), knob);
  // A caller that already counted the point lets the panel take it.
  hit = true;
  EXPECT_EQ(panel->FindObjectAt(5, 5, &hit), panel);
  // Half-open rectangles: the right edge belongs to the neighbour.
  EXPECT_EQ(root.FindObjectAt(110, 50), &root);
}

TEST(VisualOb, SnapToGridMovesCentreAndTop) {
  struct Case {
    int grid, dx, dy;
    Rect expect;
  } cases[] = {
      {8, 3, 5, {6, 8, 26, 18}},       // centre 23 -> 16, top 15 -> 8
      {1, 3, 5, {13, 15, 33, 25}},     // exact move
      {8, -25, -13, {-18, -8, 2, 2}},  // negatives round down: -5 -> -8, -3 -> -8
      {8, 0, 0, {6, 8, 26, 18}},       // snaps even without a delta
  };
  for (const Case& c : cases) {
    Root root;
    root.grid = c.grid;
    Ob* ob = Add(root, {10, 10, 30, 20});
    ob->SnapToGrid(c.dx, c.dy);
    EXPECT_EQ(ob->GetRect(), c.expect) << c.grid << " " << c.dx << "," << c.dy;
  }
}

TEST(VisualOb, KeepChildInsideLeavesEightPixelsVisible) {
  struct Case {
    Rect child, expect;
  } cases[] = {
      {{-50, 10, -30, 20}, {-12, 10, 8, 20}},    // left of the area
      {{250, 10, 270, 20}, {192, 10, 212, 20}},  // right of it
      {{10, -40, 20, -20}, {10, -12, 20, 8}},    // above
      {{10, 300, 20, 320}, {10, 192, 20, 212}},  // below
      {{-15, 10, 5, 20}, {-12, 10, 8, 20}},      // partly inside, too little
      {{10, 10, 20, 20}, {10, 10, 20, 20}},      // inside: stays
  };
  for (const Case& c : cases) {
    Root root;
    Ob* ob = Add(root, c.child);
    root.KeepChildInside(ob);
    EXPECT_EQ(ob->GetRect(), c.expect);
  }
}

TEST(VisualOb, TabAndShiftTabWrapAmongSiblings) {
  Root root;
  Ob* group = Add(root, {0, 0, 100, 100});
  Ob* obs[3];
  for (int i = 0; i < 3; ++i) {
    obs[i] = Add(*group, {i * 10, 0, i * 10 + 10, 10});
    obs[i]->SetTabIndex(2 - i);  // list order differs from tab order
  }
  Add(*group, {50, 0, 60, 10});  // not in the tab order
  auto focusedIndex = [&] { return root.GetFocus() ? root.GetFocus()->GetTabIndex() : -9; };

  obs[0]->SetFocus();  // index 2, the highest
  obs[0]->HandleChar(platform::ui::VK_TAB, false);
  EXPECT_EQ(focusedIndex(), 0);
  root.GetFocus()->HandleChar(platform::ui::VK_TAB, true);  // Shift+Tab from the lowest
  EXPECT_EQ(focusedIndex(), 2);
  obs[1]->SetFocus();  // index 1
  obs[1]->HandleChar(platform::ui::VK_TAB, true);
  EXPECT_EQ(focusedIndex(), 0);
  root.GetFocus()->HandleChar(platform::ui::VK_RETURN, false);
  EXPECT_EQ(focusedIndex(), 1);
}

TEST(VisualOb, CommandsClimbToTheFirstOwner) {
  Module module;
  Root root;
  Ob* owned = new Ob({10, 10, 50, 50}, &module);
  module.rect = {10, 10, 50, 50};
  root.AddOwnedChild(owned, false);
  Ob* inner = Add(*owned, {5, 5, 10, 10});
  Ob* deepest = Add(*inner, {1, 1, 2, 2});
  deepest->OnCommand(34918, 0, 0);
  EXPECT_EQ(module.commands, std::vector<int>{34918});
  // Nothing up the tree has an owner: dropped at the top.
  Ob* lonely = Add(root, {0, 0, 5, 5});
  lonely->OnCommand(1, 0, 0);
  EXPECT_EQ(module.commands.size(), 1u);
  // The owner's rectangle is the object's.
  owned->SetRect({20, 20, 60, 60});
  EXPECT_EQ(module.rect, (tw::Rect{20, 20, 60, 60}));
}

TEST(PaintObject, MovingAnOpenObjectRepaintsBothPlaces) {
  Root root;
  Ob* ob = Add(root, {0, 0, 10, 10});
  ob->Open();
  root.invalidated.clear();
  ob->SetRect({20, 0, 30, 10});
  EXPECT_EQ(root.invalidated, (std::vector<Rect>{{0, 0, 30, 10}}));

  // A closed object neither repaints on SetRect nor passes requests up.
  ob->Close();
  root.invalidated.clear();
  ob->SetRect({40, 0, 50, 10});
  ob->InvalidateRect({0, 0, 2, 2});
  EXPECT_TRUE(root.invalidated.empty());
}

TEST(PaintObject, InvalidationClimbsAddingEachCorner) {
  Root root;
  Ob* child = Add(root, {10, 10, 60, 60});
  Ob* grandchild = Add(*child, {5, 5, 20, 20});
  child->Open();
  root.invalidated.clear();
  grandchild->InvalidateRect({0, 0, 2, 2});
  EXPECT_EQ(root.invalidated, (std::vector<Rect>{{15, 15, 17, 17}}));
}

TEST(PaintObject, HighlightFrameRepaintsOnSelectionNotice) {
  Root root;
  Ob* ob = Add(root, {3, 4, 13, 14});
  ob->Open();
  root.invalidated.clear();
  ob->OnNotify(nullptr, VN_SELECTION, 0);
  EXPECT_TRUE(root.invalidated.empty());
  ob->SetFlags(VOF_HIGHLIGHT_FRAME, true);
  ob->OnNotify(nullptr, VN_HIGHLIGHT, 0);
  EXPECT_EQ(root.invalidated, (std::vector<Rect>{{3, 4, 13, 14}}));
}

TEST(VisualOb, DeletedObjectsLeaveNoDanglingFocusOrCapture) {
  Root root;
  Ob* group = Add(root, {0, 0, 50, 50});
  Ob* ob = Add(*group, {0, 0, 10, 10});
  ob->SetFocus();
  ob->SetCapture();
  root.state.keyboardTarget = ob;
  root.state.menuTarget = ob;
  root.DeleteChild(group);  // deletes ob with it
  EXPECT_EQ(root.state.focus, nullptr);
  EXPECT_EQ(root.state.capture, nullptr);
  EXPECT_EQ(root.state.keyboardTarget, nullptr);
  EXPECT_EQ(root.state.menuTarget, nullptr);
}

TEST(VisualOb, KeyboardTargetHearsEveryKey) {
  Root root;
  Ob* focus = Add(root, {0, 0, 10, 10});
  Ob* keyboard = Add(root, {20, 0, 30, 10});
  root.state.keyboardTarget = keyboard;
  focus->OnKeyDown('A', 1, 0);
  keyboard->OnKeyDown('B', 1, 0);  // not passed to itself again
  EXPECT_EQ(focus->keys, std::vector<std::string>{"down 65"});
  EXPECT_EQ(keyboard->keys, (std::vector<std::string>{"down 65", "down 66"}));
}

TEST(VisualOb, DragMovesSelectedSiblingsThatFollowTheSelection) {
  Module m1, m2, m3;
  m1.rect = {0, 0, 10, 10};
  m2.rect = {20, 0, 30, 10};
  m3.rect = {40, 0, 50, 10};
  Root root;
  Ob* a = new Ob({}, &m1);
  Ob* b = new Ob({}, &m2);
  Ob* c = new Ob({}, &m3);
  for (Ob* ob : {a, b, c}) root.AddOwnedChild(ob, false);
  a->SetFlags(VOF_MOVES_WITH_SELECTION, true);
  b->SetFlags(VOF_MOVES_WITH_SELECTION, true);
  m1.SetSelected(true, false);
  m2.SetSelected(true, false);  // c unselected, and it lacks the flag
  a->SetCapture();
  root.state.dragPoint = {5, 5};
  a->OnMouseMove(0, 8, 9);
  EXPECT_EQ(m1.rect, (tw::Rect{3, 4, 13, 14}));
  EXPECT_EQ(m2.rect, (tw::Rect{23, 4, 33, 14}));
  EXPECT_EQ(m3.rect, (tw::Rect{40, 0, 50, 10}));
  // Only the capture holder drags.
  b->OnMouseMove(0, 20, 20);
  EXPECT_EQ(m2.rect, (tw::Rect{23, 4, 33, 14}));
  a->OnLButtonUp(0, 0, 0);
  EXPECT_EQ(root.state.capture, nullptr);
}
