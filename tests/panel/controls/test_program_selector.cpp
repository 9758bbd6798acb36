// The program selector strip above a panel: its items in order with their
// tab indexes and menu mappers, the strip's wrapping into 24-pixel lines at
// the decorator's width, and the wrapped view below the strip.
#include <gtest/gtest.h>

#include <vector>

#include "panel/widgets/CGroup.h"
#include "panel/widgets/CMyBmpCtrl.h"
#include "panel/widgets/CMyEdit.h"
#include "panel/widgets/CMyTextButton.h"
#include "panel/controls/ProgramSelector.h"
#include "project/CDocOb.h"
#include "project/ParamIterators.h"
#include "project/ui/VisualFactory.h"
#include "tests/panel/BitmapControlFixture.h"
#include "tests/project/FakeParameter.h"

using namespace bitmap_test;
using tw::test::ListParameter;
using tw::test::TextParameter;

namespace {

// A fixed-size stand-in for a strip item or the wrapped view.
class Block : public CPaintObject {
public:
  explicit Block(Point size) : size_(size) {}
  Point GetPreferredSize() override { return size_; }

private:
  Point size_;
};

class Module : public CDocOb {
public:
  ListParameter program{"Program", "range 0,3", "1"};
  TextParameter name{"Program Name", "Bass"};
  ListParameter channel{"Channel", "All=-1,1,2,3", "-1"};
  std::vector<generic_parameter*> parameters;
  std::vector<int32_t> commands;
  GenericIterator<generic_parameter>* CreateParameterIterator() override { return new it_parameter_list(parameters); }
  void OnCommand(int32_t id) override { commands.push_back(id); }
};

int MapperType(CVisualOb* ob) {
  control_mapper_bmc* mapper = nullptr;
  if (auto* bitmap = dynamic_cast<CMyBmpCtrl*>(ob)) mapper = bitmap->GetMapper();
  auto* menu = dynamic_cast<control_mapper_bmc_menu*>(mapper);
  return menu ? menu->GetType() : -1;
}

class ProgramSelectorTest : public ShippedSkin {
protected:
  void SetUp() override { ShippedSkin::SetUp(); }
};

TEST_F(ProgramSelectorTest, SevenItemsInOrderWithTabIndexesOneToSevenAndTheViewAtZero) {
  Module module;
  module.parameters = {&module.program, &module.name, &module.channel};
  Editor ed(Skin(), {0, 0, 600, 200});
  auto* decorator = new CPatchSelDecorator(&module);
  auto* view = new Block({600, 150});
  decorator->AddItem(view, 1, 0);
  view->SetTabIndex(0);
  ed.Add(decorator, {0, 0, 600, 200});

  const auto& items = decorator->GetItems();
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(MapperType(items[0].ob), control_mapper_bmc_menu::kPreviousProgram);
  EXPECT_EQ(MapperType(items[1].ob), control_mapper_bmc_menu::kNextProgram);
  auto* edit = dynamic_cast<CMyEdit*>(items[2].ob);
  ASSERT_NE(edit, nullptr) << "the name's own control";
  EXPECT_EQ(MapperType(items[3].ob), control_mapper_bmc_menu::kProgramList);
  auto* channel = dynamic_cast<CGroup*>(items[4].ob);
  ASSERT_NE(channel, nullptr);
  ASSERT_EQ(channel->GetChildList()->size(), 2u);
  auto* file = dynamic_cast<CMyTextButton*>(items[5].ob);
  auto* copy = dynamic_cast<CMyTextButton*>(items[6].ob);
  ASSERT_TRUE(file && copy);
  EXPECT_STREQ(file->GetText(), "FILE");
  EXPECT_STREQ(copy->GetText(), " COPY");
  EXPECT_EQ(file->GetTextColour(), RGB(100, 100, 0));
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].row, 0);
    EXPECT_EQ(items[i].column, static_cast<int>(i));
    EXPECT_EQ(items[i].ob->GetTabIndex(), static_cast<int>(i) + 1);
    EXPECT_TRUE(items[i].ob->HasFlags(VOF_OWNED_CHILD));
  }
  EXPECT_EQ(items[7].ob, view);
  EXPECT_EQ(items[7].row, 1);
  EXPECT_EQ(view->GetTabIndex(), 0);
  EXPECT_EQ(decorator->GetTabIndex(), 1);
  decorator->SetFocus();
  EXPECT_EQ(decorator->GetFocus(), view);

  // One line at 600 pixels: the view starts below it.
  const int strip = decorator->LayoutStrip(600, false);
  EXPECT_GT(strip, 0);
  for (size_t i = 0; i < 7; ++i) EXPECT_LT(items[i].ob->GetRect().top, CPatchSelDecorator::kLineHeight) << i;
  EXPECT_EQ(view->GetRect(), (Rect{0, strip, 600, 200}));
  for (size_t i = 1; i < 7; ++i) EXPECT_EQ(items[i].ob->GetRect().left, items[i - 1].ob->GetRect().right);
  cairo_surface_t* shot = ed.Snapshot();
  EXPECT_EQ(HeadlessBackend::PixelAt(shot, 599, 1), 0xFFFFFFu) << "white behind the strip";
  cairo_surface_destroy(shot);
  ed.ctx->PaintPending();
  ed.Headless().SavePng(*ed.ctx, std::string(TW_BINARY_DIR) + "/tests/panel/program_selector_strip.png");

  // The arrows step the program; the drop-down lists the programs and
  // sends the chosen one's command to the module.
  const Rect next = items[1].ob->GetRect();
  ed.Click({next.left + 2, next.top + 2});
  EXPECT_STREQ(module.program.GetValueAsText(), "2");
  const Rect drop = items[3].ob->GetRect();
  ed.Headless().QueueMenuAnswer(34927);
  ed.Click({drop.left + 2, drop.top + 2});
  ASSERT_EQ(ed.Headless().ShownMenus().size(), 1u);
  EXPECT_EQ(module.commands, std::vector<int32_t>{34927});
  // " COPY" sends the copy command.
  const Rect c = copy->GetRect();
  ed.Click({c.left + 3, c.top + 3});
  EXPECT_EQ(module.commands.back(), control_mapper_bmc_menu::kCmdCopyPatches);
}

TEST_F(ProgramSelectorTest, MissingParametersLeaveTheirItemsOut) {
  Module module;
  struct Case {
    std::vector<generic_parameter*> parameters;
    size_t items;
  } cases[] = {{{}, 2},
               {{&module.program}, 4},
               {{&module.name}, 4},
               {{&module.channel}, 3},
               {{&module.program, &module.name}, 6}};
  for (const Case& c : cases) {
    module.parameters = c.parameters;
    CPatchSelDecorator decorator(&module);
    EXPECT_EQ(decorator.GetItems().size(), c.items);
  }
}

TEST_F(ProgramSelectorTest, TheStripWrapsIntoLinesAtTheDecoratorsWidth) {
  // The strip's own items give way to blocks of known sizes.
  auto make = [](std::vector<Point> sizes, Point view) {
    auto* d = new CPatchSelDecorator(nullptr);
    while (!d->GetItems().empty()) d->DeleteChild(d->GetItems().front().ob);
    int column = 0;
    for (Point s : sizes) d->AddItem(new Block(s), 0, column++);
    d->AddItem(new Block(view), 1, 0);
    return d;
  };
  Editor ed(Skin(), {0, 0, 400, 300});

  // 420 pixels of items in a 300-pixel view: two lines; the view starts
  // below the lower one.
  CPatchSelDecorator* d = make({{140, 20}, {140, 20}, {140, 20}}, {300, 100});
  EXPECT_EQ(d->GetPreferredSize(), (Point{300, 100 + 24 + 2 + 20}));
  ed.Add(d, {0, 0, 300, 200});
  const auto& items = d->GetItems();
  EXPECT_EQ(items[0].ob->GetRect(), (Rect{0, 2, 140, 22}));
  EXPECT_EQ(items[1].ob->GetRect(), (Rect{140, 2, 280, 22}));
  EXPECT_EQ(items[2].ob->GetRect(), (Rect{0, 26, 140, 46}));
  EXPECT_EQ(d->GetWrappedView()->GetRect(), (Rect{0, 46, 300, 200}));

  // Moving without resizing keeps the layout; a new width lays it out again.
  items[2].ob->SetRect({5, 5, 6, 6});
  d->SetRect({10, 10, 310, 210});
  EXPECT_EQ(items[2].ob->GetRect(), (Rect{5, 5, 6, 6}));
  d->SetRect({10, 10, 430, 210});
  EXPECT_EQ(items[2].ob->GetRect(), (Rect{280, 2, 420, 22}));
  EXPECT_EQ(d->GetWrappedView()->GetRect(), (Rect{0, 22, 420, 200}));

  // An item wider than the strip starts a new line even as the first,
  // leaving the first line empty; a taller one is centred by truncation.
  CPatchSelDecorator* wide = make({{350, 30}}, {300, 100});
  EXPECT_EQ(wide->LayoutStrip(300, true), 24 - 3 + 30);
  EXPECT_EQ(wide->GetItems()[0].ob->GetRect(), (Rect{0, 21, 350, 51}));
  delete wide;
}

}  // namespace
