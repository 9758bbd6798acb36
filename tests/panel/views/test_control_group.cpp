// Panel frames of panel control modules and the auto-sizing group of a
// sub-container's controls: filling, measuring, where the contents land on
// the screen, refitting when a module moves, which of a sub-container's
// modules the group holds and where, and focus by tab index.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "panel/widgets/CGroup.h"
#include "panel/views/ControlGroup.h"
#include "panel/views/Ctl_Wnd.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Input.h"
#include "project/CUG.h"
#include "project/app/doc/CContainer.h"
#include "tests/panel/PanelContentsFixture.h"

namespace {

using platform::ui::Point;
using platform::ui::Rect;
using tw::test::TestEditor;

// A solid block of a fixed size that records how it was moved.
class Block : public CPaintObject {
public:
  Block(Point size, COLORREF colour) : size_(size), colour_(colour) {}
  Point GetPreferredSize() override { return size_; }
  bool IsMouseTarget() override { return true; }
  void PaintSelf(CDC& dc) override { dc.FillSolidRect(platform::ui::ToCRect(GetClientRect()), colour_); }
  void MoveBy(int dx, int dy) override { moves->push_back({dx, dy}); }
  std::shared_ptr<std::vector<Point>> moves = std::make_shared<std::vector<Point>>();

private:
  Point size_;
  COLORREF colour_;
};

// A panel module that keeps its panel rectangle (telling its listeners when
// it changes) and puts one block, several blocks or nothing in its frame.
class PanelModule : public CUG {
public:
  enum Contents { kNothing, kWidget, kRows };
  PanelModule(Contents contents, tw::Rect rect, Point size = {}, COLORREF colour = 0)
      : contents_(contents), rect_(rect), size_(size), colour_(colour) {}
  bool IsPanelControl() override { return true; }
  tw::Rect GetRect(int32_t kind) override { return kind == tw::VK_PANEL ? rect_ : CUG::GetRect(kind); }
  void SetRect(int32_t kind, const tw::Rect& r) override {
    if (kind != tw::VK_PANEL) return CUG::SetRect(kind, r);
    if (r == rect_) return;
    rect_ = r;
    Notify(NC_RECT, tw::VK_PANEL);
  }
  void AddPanelContents(CVisualOb* ob) override {
    if (contents_ == kWidget) ob->AddOwnedChild(Made(new Block(size_, colour_)), false);
  }
  void PopulateVisualObject(CVisualOb* ob) override {
    if (contents_ != kRows) return;
    ob->AddOwnedChild(Made(new Block(size_, colour_)), false);
    ob->AddOwnedChild(Made(new Block(size_, colour_)), false);
  }
  Block* Made(Block* b) {
    blocks.push_back(b);
    return b;
  }
  std::vector<Block*> blocks;

private:
  Contents contents_;
  tw::Rect rect_;
  Point size_;
  COLORREF colour_;
};

class ControlGroupTest : public tw::test::PanelContentsTest {};

TEST_F(ControlGroupTest, AFrameTakesItsModulesContentsOrStaysEmptyAt20By20) {
  PanelModule nothing(PanelModule::kNothing, {10, 20, 11, 21});
  PanelModule widget(PanelModule::kWidget, {50, 30, 51, 31}, {30, 12}, RGB(200, 0, 0));
  PanelModule rows(PanelModule::kRows, {150, 100, 151, 101}, {25, 10}, RGB(0, 0, 200));
  TestEditor ed;
  auto* empty = new control_frame2(&nothing);
  auto* single = new control_frame2(&widget);
  auto* grid = new control_frame2(&rows);
  EXPECT_EQ(empty->GetPreferredSize(), (Point{20, 20}));
  for (CVisualOb* f : {static_cast<CVisualOb*>(empty), static_cast<CVisualOb*>(single), static_cast<CVisualOb*>(grid)})
    ed.top.AddOwnedChild(f, false);
  const uint32_t background = ed.Snapshot()->At(12, 22);
  ed.top.Open();

  // Each frame keeps its module's top-left corner and takes its contents'
  // size; the module stores the new rectangle.
  EXPECT_EQ(empty->GetRect(), (Rect{10, 20, 30, 40}));
  EXPECT_EQ(empty->GetChild(), nullptr);
  EXPECT_EQ(single->GetRect(), (Rect{50, 30, 80, 42}));
  EXPECT_EQ(widget.GetRect(tw::VK_PANEL), (tw::Rect{50, 30, 80, 42}));
  ASSERT_EQ(single->GetChild(), widget.blocks.at(0));
  EXPECT_EQ(single->GetChild()->GetRect(), (Rect{0, 0, 30, 12}));
  // A module that fills its frame as a module frame gets a grid of rows.
  auto* rowsGrid = dynamic_cast<CGroup*>(grid->GetChild());
  ASSERT_NE(rowsGrid, nullptr);
  EXPECT_EQ(rowsGrid->GetChildList()->size(), 2u);
  EXPECT_EQ(grid->GetRect(), Rect::FromSize(150, 100, rowsGrid->GetPreferredSize().x, rowsGrid->GetPreferredSize().y));
  EXPECT_GE(grid->GetRect().Height(), 20);

  auto shot = ed.Snapshot();
  ed.Save("control_frames.png");
  EXPECT_EQ(shot->At(15, 25), background) << "an empty frame paints nothing";
  EXPECT_EQ(shot->At(51, 31), 0xC80000u);
  EXPECT_EQ(shot->At(79, 41), 0xC80000u);
  EXPECT_EQ(shot->At(81, 41), background);
  EXPECT_EQ(shot->At(151, 101), 0x0000C8u);

  // A module that moves takes its frame along.
  widget.SetRect(tw::VK_PANEL, {60, 40, 90, 52});
  EXPECT_EQ(single->GetRect(), (Rect{60, 40, 90, 52}));
  EXPECT_EQ(ed.Snapshot()->At(61, 41), 0xC80000u);

  // Closing drops the contents; opening asks the module again.
  single->Close();
  EXPECT_EQ(single->GetChild(), nullptr);
  single->Open();
  EXPECT_EQ(single->GetChild(), widget.blocks.at(1));
}

TEST_F(ControlGroupTest, TheGroupFitsTheUnionOfItsFramesAndFollowsAMovingModule) {
  PanelModule a(PanelModule::kWidget, {100, 50, 140, 90}, {40, 40}, RGB(200, 0, 0));
  PanelModule b(PanelModule::kWidget, {200, 60, 230, 100}, {30, 40}, RGB(0, 200, 0));
  TestEditor ed;
  auto* group = new control_group_auto_size(nullptr);
  group->AddOwnedChild(new control_frame2(&a), false);
  group->AddOwnedChild(new control_frame2(&b), false);
  group->CVisualOb::SetRect({5, 5, 6, 6});
  ed.top.AddOwnedChild(group, false);
  ed.top.Open();

  EXPECT_EQ(group->GetRect(), (Rect{5, 5, 135, 55}));
  EXPECT_EQ(group->GetContentOrigin(), (Point{100, 50}));
  // Children keep their own coordinates and show shifted by the origin.
  auto shot = ed.Snapshot();
  EXPECT_EQ(shot->At(5, 5), 0xC80000u);
  EXPECT_EQ(shot->At(44, 44), 0xC80000u);
  EXPECT_EQ(shot->At(105 + 1, 15 + 1), 0x00C800u);
  EXPECT_EQ(shot->At(134, 54), 0x00C800u);
  // The mouse finds them there too.
  EXPECT_EQ(ed.top.FindObjectAt(106, 16), b.blocks.at(0));

  Block& first = *a.blocks.at(0);
  Block& second = *b.blocks.at(0);
  first.moves->clear();
  second.moves->clear();
  a.SetRect(tw::VK_PANEL, {90, 50, 130, 90});
  EXPECT_EQ(group->GetRect(), (Rect{5, 5, 145, 55}));
  EXPECT_EQ(group->GetContentOrigin(), (Point{90, 50}));
  // The children are moved by the change of origin (window-backed children
  // move their windows); the first also moved with its module, so on the
  // screen it stays where it was.
  EXPECT_EQ(*second.moves, (std::vector<Point>{{10, 0}}));
  ASSERT_EQ(first.moves->size(), 2u);
  EXPECT_EQ((*first.moves)[0].x + (*first.moves)[1].x, 0);
  shot = ed.Snapshot();
  EXPECT_EQ(shot->At(5, 5), 0xC80000u);
  EXPECT_EQ(shot->At(144, 54), 0x00C800u);

  // Removing a frame refits; the group stops following that module.
  CVisualOb* frameB = b.blocks.at(0)->GetParent();
  group->DeleteChild(frameB);
  EXPECT_EQ(group->GetRect(), (Rect{5, 5, 45, 45}));
  EXPECT_FALSE(static_cast<Notifier&>(b).HasListener(group));
  EXPECT_TRUE(static_cast<Notifier&>(a).HasListener(group));
}

// Sets one of a container's own check boxes ("Controls on Parent", ...).
void SetContainerOption(CContainer& container, const char* name, bool on) {
  feature_info info;
  for (int i = 0; container.GetFeatureInfo(i, info); ++i)
    if (info.name == name) {
      static_cast<variable_base<bool, MetaData_none>*>(info.value)->SetValue(on);
      return;
    }
  ADD_FAILURE() << "no option " << name;
}

TEST_F(ControlGroupTest, ASubContainersModulesShowInOneGroupOnlyWhereItsOptionsAskForThem) {
  CContainer sub;
  Served(&sub);
  auto* control = new PanelModule(PanelModule::kWidget, {100, 50, 140, 90}, {40, 40}, RGB(200, 0, 0));
  CDocOb* framed = Type("Framed")->CreateDocumentObject();
  framed->SetTitle("Osc");
  CDocOb* hidden = Type("Hidden")->CreateDocumentObject();
  for (CDocOb* child : {static_cast<CDocOb*>(control), framed, hidden}) sub.InsertChild(child);

  // On the parent's panel: nothing until "Controls on Parent" is set.
  EXPECT_EQ(sub.CreateVisualObject(tw::VK_PANEL), nullptr);
  SetContainerOption(sub, "Controls on Parent", true);
  TestEditor ed;
  ed.top.skin = Skin("default");
  auto* frame = dynamic_cast<control_frame2*>(sub.CreateVisualObject(tw::VK_PANEL));
  ASSERT_NE(frame, nullptr);
  ed.top.AddOwnedChild(frame, false);
  ed.top.Open();
  // One auto-sizing group (flag 4) holding the panel control's frame and
  // the plain module's titled frame; the module the panel does not show
  // has nothing.
  auto* group = dynamic_cast<control_group_auto_size*>(frame->GetChild());
  ASSERT_NE(group, nullptr);
  EXPECT_TRUE(group->HasFlags(0x4));
  std::vector<CVisualOb*> items(group->GetChildList()->begin(), group->GetChildList()->end());
  ASSERT_EQ(items.size(), 2u);
  int controlFrames = 0, moduleFrames = 0;
  for (CVisualOb* item : items) {
    if (auto* f = dynamic_cast<control_frame2*>(item)) controlFrames += f->GetChild() == control->blocks.at(0);
    if (auto* f = dynamic_cast<Ctl_Wnd*>(item)) moduleFrames += f->GetOwner() == framed;
  }
  EXPECT_EQ(controlFrames, 1);
  EXPECT_EQ(moduleFrames, 1);
  ed.top.Close();

  // The container's own frame in the structure view holds the same group
  // below its title only with "Controls on Module".
  for (bool onModule : {false, true}) {
    SCOPED_TRACE(onModule);
    SetContainerOption(sub, "Controls on Module", onModule);
    TestEditor structure;
    structure.top.kind = tw::VK_STRUCTURE;
    structure.top.skin = Skin("default");
    auto* own = new Ctl_Wnd(&sub);
    structure.top.AddOwnedChild(own, false);
    structure.top.Open();
    int groups = 0;
    for (CVisualOb* row : *own->GetGrid()->GetChildList())
      groups += dynamic_cast<control_group_auto_size*>(row) != nullptr;
    EXPECT_EQ(groups, onModule ? 1 : 0);
  }
}

TEST_F(ControlGroupTest, FocusGoesToTheLowestTabIndexOrTheHighestWithShift) {
  TestEditor ed;
  auto* group = new control_group(nullptr);
  std::vector<Block*> blocks;
  for (int tab : {3, -1, 1, 2}) {
    auto* b = new Block({10, 10}, 0);
    b->SetTabIndex(tab);
    group->AddOwnedChild(b, false);
    blocks.push_back(b);
  }
  ed.top.AddOwnedChild(group, false);
  ed.top.Open();
  group->SetFocus();
  EXPECT_EQ(group->GetFocus(), blocks[2]);
  ed.Headless().InjectKeyDown(*ed.ctx, platform::ui::VK_SHIFT);
  group->SetFocus();
  EXPECT_EQ(group->GetFocus(), blocks[0]);
  ed.Headless().InjectKeyUp(*ed.ctx, platform::ui::VK_SHIFT);
  // Without children in the tab order the group takes the focus.
  for (Block* b : blocks) b->SetTabIndex(-1);
  group->SetFocus();
  EXPECT_EQ(group->GetFocus(), group);
}

}  // namespace
