// Text buttons: push and toggle on a parameter by mouse and Space, the
// text colour following the parameter, and a menu mapper whose menu opens
// on the release and whose command comes back to the module.
#include <gtest/gtest.h>

#include <vector>

#include "panel/widgets/CMyTextButton.h"
#include "project/CDocOb.h"
#include "project/ParamIterators.h"
#include "tests/panel/BitmapControlFixture.h"
#include "tests/project/FakeParameter.h"

using namespace bitmap_test;
using tw::test::ListParameter;
using tw::test::PositionParameter;

namespace {

constexpr COLORREF kOn = RGB(255, 200, 0), kOff = RGB(90, 90, 90);

// Builds a button the caller still has to place. Without a parameter nothing is watched, which is
// how the menu tests use it: there the mapper decides what a click does.
CMyTextButton* Button(PositionParameter* p, bool toggle, control_mapper_bmc_menu* mapper = nullptr) {
  auto* b = new CMyTextButton("Go", {}, kOn, kOff, mapper);
  b->SetToggle(toggle);
  if (p) b->Watch(p);
  return b;
}

class Module : public CDocOb {
public:
  // The range 0,3 gives four values, which become the four entries of the program menu below.
  ListParameter program{"Program", "range 0,3", "1"};
  std::vector<int32_t> commands;
  // Offers program as the module's one parameter, so code that walks the parameters can find the
  // list.
  GenericIterator<generic_parameter>* CreateParameterIterator() override {
    return new SingleIterator<generic_parameter>(&program);
  }
  // Keeps the ids in order of arrival, so a test can check both that a command came and that it
  // came once.
  void OnCommand(int32_t id) override { commands.push_back(id); }
};

}  // namespace

TEST_F(ShippedSkin, PushAndToggleTextButtons) {
  PositionParameter push(0.0f), toggle(0.0f);
  Editor ed(Skin());
  CMyTextButton* a = ed.Add(Button(&push, false), {10, 10, 60, 30});
  CMyTextButton* b = ed.Add(Button(&toggle, true), {70, 10, 120, 30});
  EXPECT_EQ(a->GetTextColour(), kOff);
  // Pressed and released in two steps, so that the value and colour can be checked while the
  // button is held.
  ed.Press({20, 20});
  EXPECT_FLOAT_EQ(push.GetNormalized(), 1.0f);
  EXPECT_EQ(a->GetTextColour(), kOn);
  ed.Release({20, 20});
  EXPECT_FLOAT_EQ(push.GetNormalized(), 0.0f);
  EXPECT_EQ(a->GetTextColour(), kOff);
  // Space must act like the mouse: 1 while the key is down and 0 once it is up.
  a->OnKeyDown(platform::ui::VK_SPACE, 1, 0);
  EXPECT_FLOAT_EQ(push.GetNormalized(), 1.0f);
  a->OnKeyUp(platform::ui::VK_SPACE, 1, 0);
  EXPECT_FLOAT_EQ(push.GetNormalized(), 0.0f);

  std::vector<float> seen;
  for (int i = 0; i < 3; ++i) {
    ed.Click({80, 20});
    seen.push_back(toggle.GetNormalized());
  }
  // Each full click flips the value once, so three from 0 give 1, 0, 1. A release that also
  // flipped it would leave 0 after each click.
  EXPECT_EQ(seen, (std::vector<float>{1.0f, 0.0f, 1.0f}));
  EXPECT_EQ(b->GetTextColour(), kOn);

  // Read-only: no capture, no change.
  b->SetFlags(VOF_READ_ONLY, true);
  ed.Click({80, 20});
  // The value was 1 before the click; a click that still worked would have made it 0.
  EXPECT_FLOAT_EQ(toggle.GetNormalized(), 1.0f);
}

TEST_F(ShippedSkin, MenuButtonOpensItsMenuOnReleaseAndPassesTheCommand) {
  Module module;
  Editor ed(Skin());
  auto* file = new control_mapper_bmc_menu(control_mapper_bmc_menu::kFileMenu, &module);
  ed.Add(Button(nullptr, false, file), {10, 10, 60, 30});
  // Queued before the press, since the menu takes its answer as it opens.
  ed.Headless().QueueMenuAnswer(control_mapper_bmc_menu::kCmdLoadInst);
  ed.Press({20, 20});
  EXPECT_TRUE(ed.Headless().ShownMenus().empty());  // nothing while held
  ed.Release({20, 20});
  ASSERT_EQ(ed.Headless().ShownMenus().size(), 1u);
  const auto& items = ed.Headless().ShownMenus()[0].menu.Items();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].text, "Load Bank");
  EXPECT_EQ(items[3].text, "Save Inst");
  EXPECT_EQ(module.commands, std::vector<int32_t>{control_mapper_bmc_menu::kCmdLoadInst});

  // The program list: entries "%d:%s", ids 34927 + value.
  auto* list = new control_mapper_bmc_menu(control_mapper_bmc_menu::kProgramList, &module);
  ed.Add(Button(nullptr, false, list), {70, 10, 120, 30});
  ed.Headless().QueueMenuAnswer(34927 + 2);
  ed.Click({80, 20});
  // The shown menus add up over the test: index 0 is the file menu, index 1 this one.
  ASSERT_EQ(ed.Headless().ShownMenus().size(), 2u);
  const auto& entries = ed.Headless().ShownMenus()[1].menu.Items();
  ASSERT_EQ(entries.size(), 4u);
  // The number before the colon counts from one and the text after it is the entry's own, so value
  // 0 reads "1:0".
  EXPECT_EQ(entries[0].text, "1:0");
  EXPECT_EQ(entries[3].id, 34927u + 3);
  // Id 34929 stands for value 2, the third entry. The module gets the id unchanged, with the
  // offset still in it.
  EXPECT_EQ(module.commands.back(), 34927 + 2);
}
