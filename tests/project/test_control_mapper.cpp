// Control mappers: parameter positions both ways, list buttons that step
// or select one entry, and the program selector's buttons.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "project/CDocOb.h"
#include "project/ParamIterators.h"
#include "project/control_mapper.h"
#include "tests/project/FakeParameter.h"

namespace {

using tw::test::ListParameter;
using tw::test::PositionParameter;

class Widget : public control_mapper_widget {
public:
  // Kept in arrival order, so a test can check both the values and that no extra update was sent.
  std::vector<float> shown;
  std::vector<CString> lists;
  std::vector<std::vector<std::pair<int32_t, CString>>> menus;
  void SetFromNormalized(float x) override { shown.push_back(x); }
  void ShowListMenu(generic_parameter* p) override { lists.push_back(p->GetName()); }
  void ShowCommandMenu(const std::vector<std::pair<int32_t, CString>>& entries) override { menus.push_back(entries); }
};

// A module with one parameter that records its commands.
class Module : public CDocOb {
public:
  // The default list and value give a parameter that can hold 0 to 3 and starts at 0.
  explicit Module(const char* parameterName, const char* list = "range 0,3", const char* value = "0")
      : parameter(parameterName, list, value) {}
  // The iterator is handed the address of the member, so the module has to outlive it.
  GenericIterator<generic_parameter>* CreateParameterIterator() override {
    return new SingleIterator<generic_parameter>(&parameter);
  }
  void OnCommand(int32_t id) override { commands.push_back(id); }
  ListParameter parameter;
  std::vector<int32_t> commands;
};

}  // namespace

TEST(ControlMapper, ParamMapperCarriesPositionsBothWays) {
  PositionParameter p(0.25f);
  Widget w;
  control_mapper_bmc_param m(&p);
  m.SetWidget(&w);
  EXPECT_FLOAT_EQ(m.GetValue(), 0.25f);
  EXPECT_EQ(m.GetHint(), "position");
  m.SetValue(0.75f);  // the widget moved: the parameter follows and reports back
  EXPECT_FLOAT_EQ(p.GetNormalized(), 0.75f);
  ASSERT_EQ(w.shown.size(), 1u);
  EXPECT_FLOAT_EQ(w.shown[0], 0.75f);
  // List and enabled changes do not move the widget.
  p.NotifyListChanged();
  p.NotifyEnabledChanged();
  EXPECT_EQ(w.shown.size(), 1u);
}

TEST(ControlMapper, ParamMapperOutlivesItsParameter) {
  auto p = std::make_unique<PositionParameter>(0.5f);
  Widget w;
  control_mapper_bmc_param m(p.get());
  m.SetWidget(&w);
  // The parameter goes first while the mapper still watches it. From here the mapper must report
  // no parameter, ignore writes and read 0 instead of the last position, 0.5.
  p.reset();
  EXPECT_EQ(m.GetWatchedParameter(), nullptr);
  m.SetValue(1.0f);
  EXPECT_FLOAT_EQ(m.GetValue(), 0.0f);
  // The write after the parameter's end was not echoed to the widget either.
  EXPECT_TRUE(w.shown.empty());
}

TEST(ControlMapper, StepButtonsWrapAtBothEnds) {
  // Values are the entries' numbers, not their places: "None=-1,Saw,Square" holds -1, 0 and 1, so
  // stepping back from -1 wraps to 1. A value outside the list steps to the first entry going
  // forward and to the last going back. The full 32-bit range checks that stepping on from the
  // largest value wraps to the smallest.
  struct Case {
    const char* list;
    const char* value;
    int32_t mode;
    const char* expected;
  } cases[] = {
      {"a,b,c", "2", control_mapper_bmc_enum::kNext, "0"},
      {"a,b,c", "0", control_mapper_bmc_enum::kPrevious, "2"},
      {"a,b,c", "7", control_mapper_bmc_enum::kNext, "0"},  // not in the list
      {"a,b,c", "7", control_mapper_bmc_enum::kPrevious, "2"},
      {"a,b,c", "1", control_mapper_bmc_enum::kNext, "2"},
      {"a,b,c", "1", control_mapper_bmc_enum::kPrevious, "0"},
      {"a,b,c", "1", 0, "0"},  // any mode but 1 and 3 steps back
      {"None=-1,Saw,Square", "-1", control_mapper_bmc_enum::kPrevious, "1"},
      {"range 1,16", "16", control_mapper_bmc_enum::kNext, "1"},
      {"range 1,16", "1", control_mapper_bmc_enum::kPrevious, "16"},
      {"range -2147483648,2147483647", "2147483647", control_mapper_bmc_enum::kNext, "-2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + c.value + " mode " + std::to_string(c.mode));
    ListParameter p("Wave", c.list, c.value);
    Widget w;
    control_mapper_bmc_enum m(&p, c.mode);
    m.SetWidget(&w);
    m.SetValue(1.0f);
    EXPECT_EQ(p.GetValueAsText(), c.expected);
    // The button shows its own press; the release changes nothing.
    m.SetValue(0.0f);
    EXPECT_EQ(p.writes, 1);
    // The shown positions are the press and the release alone. The parameter's own change adds no
    // third update.
    EXPECT_EQ(w.shown, (std::vector<float>{1.0f, 0.0f}));
  }
  // An empty list has nowhere to step.
  ListParameter empty("Empty", "", "0");
  Widget w;
  control_mapper_bmc_enum m(&empty, control_mapper_bmc_enum::kNext);
  m.SetWidget(&w);
  m.SetValue(1.0f);
  EXPECT_EQ(empty.writes, 0);
}

// The third argument turns the mapper into a button for one entry and overrides the stepping mode:
// kNext from 0 would give 1, but the press writes 2. The button reads 1 while that entry is the
// current one, otherwise 0.
TEST(ControlMapper, SelectButtonShowsAndWritesItsEntry) {
  ListParameter p("Wave", "a,b,c", "0");
  Widget w;
  control_mapper_bmc_enum m(&p, control_mapper_bmc_enum::kNext, "2");
  EXPECT_FLOAT_EQ(m.GetValue(), 0.0f);  // no widget yet
  m.SetWidget(&w);
  EXPECT_FLOAT_EQ(m.GetValue(), 0.0f);
  m.SetValue(1.0f);  // pressed: writes the entry
  EXPECT_EQ(p.GetValueAsText(), "2");
  EXPECT_FLOAT_EQ(m.GetValue(), 1.0f);
  EXPECT_EQ(w.shown, std::vector<float>{1.0f});
  m.SetValue(0.0f);  // released: nothing
  EXPECT_EQ(p.writes, 1);
  // The change does not come through the mapper, yet the button goes dark because its entry is no
  // longer the current one.
  p.SetValueFromText("1");  // another entry chosen elsewhere
  EXPECT_EQ(w.shown, (std::vector<float>{1.0f, 0.0f}));
  EXPECT_EQ(m.GetHint(), "help Wave");
}

TEST(ControlMapper, ContinuousListMapperFollowsTheEntryPosition) {
  ListParameter p("Wave", "a,b,c", "1");
  Widget w;
  control_mapper_bmc_enum m(&p, control_mapper_bmc_enum::kContinuous);
  m.SetWidget(&w);
  // The position is the entry's place spread over 0 to 1. With three entries the middle one sits
  // at 1 / 2 = 0.5, and 1.0 picks the last.
  EXPECT_FLOAT_EQ(m.GetValue(), 0.5f);
  m.SetValue(1.0f);
  EXPECT_EQ(p.GetValueAsText(), "2");
  EXPECT_EQ(w.shown, std::vector<float>{1.0f});
}

// Unlike the list step buttons these stop at the ends, and they act on release instead of press. A
// start value below the range is pulled in: previous from -4 gives 0, not -5.
TEST(ControlMapper, ProgramButtonsStayInsideThePrograms) {
  struct Case {
    int32_t type;
    const char* value;
    const char* expected;
  } cases[] = {
      {control_mapper_bmc_menu::kNextProgram, "3", "3"},  // the last program stays
      {control_mapper_bmc_menu::kNextProgram, "1", "2"},      {control_mapper_bmc_menu::kPreviousProgram, "0", "0"},
      {control_mapper_bmc_menu::kPreviousProgram, "-4", "0"}, {control_mapper_bmc_menu::kPreviousProgram, "2", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " at " + c.value);
    Module module("Program", "range 0,3", c.value);
    control_mapper_bmc_menu m(c.type, &module);
    m.SetValue(1.0f);  // pressed and held: nothing yet
    m.SetValue(0.5f);
    EXPECT_EQ(module.parameter.writes, 0);
    m.SetValue(0.0f);  // released: once
    EXPECT_EQ(module.parameter.GetValueAsText(), c.expected);
    // One write is expected even where the program stays the same, as with next at 3.
    EXPECT_EQ(module.parameter.writes, 1);
  }
  // Without a "Program" parameter, or without a module, nothing happens.
  Module other("Volume");
  control_mapper_bmc_menu next(control_mapper_bmc_menu::kNextProgram, &other);
  next.SetValue(0.0f);
  EXPECT_EQ(other.parameter.writes, 0);
  // With no module, both a release and a menu command must simply return. There is no result to
  // compare, so getting past these calls is the check.
  control_mapper_bmc_menu orphan(control_mapper_bmc_menu::kHelp, nullptr);
  orphan.SetValue(0.0f);
  orphan.Command(128, 34909);
}

TEST(ControlMapper, MenuButtonsPopUpAndPassCommands) {
  Module module("Program Name");
  // Two widgets, so the test can tell whether a menu opened on the button or on its anchor.
  Widget button, anchor;
  control_mapper_bmc_menu list(control_mapper_bmc_menu::kProgramList, &module);
  list.SetWidget(&button);
  list.SetValue(0.0f);
  EXPECT_EQ(button.lists, std::vector<CString>{"Program Name"});

  control_mapper_bmc_menu file(control_mapper_bmc_menu::kFileMenu, &module);
  file.SetWidget(&button);
  // The file menu opens on the anchor, not on the button that was released.
  file.SetAnchor(&anchor);
  file.SetValue(0.0f);
  ASSERT_EQ(anchor.menus.size(), 1u);
  const std::vector<std::pair<int32_t, CString>> entries{
      {34909, "Load Bank"}, {34910, "Save Bank"}, {34911, "Load Inst"}, {34912, "Save Inst"}};
  EXPECT_EQ(anchor.menus[0], entries);
  // The chosen command comes back through the mapper to the module.
  file.Command(128, 34911);

  control_mapper_bmc_menu help(control_mapper_bmc_menu::kHelp, &module);
  help.SetValue(0.0f);
  control_mapper_bmc_menu copy(control_mapper_bmc_menu::kCopyPatches, &module);
  copy.SetValue(0.0f);
  // The order shows the routes: the first id was chosen from the file menu, the other two were
  // sent directly by releasing the help and copy buttons, which have no widget here.
  EXPECT_EQ(module.commands, (std::vector<int32_t>{34911, 34921, 32788}));
  EXPECT_FLOAT_EQ(help.GetValue(), 0.0f);
  EXPECT_EQ(help.GetHint(), "");
}

TEST(ControlMapper, PatternButtonsActOnTheSequencer) {
  // Declared before the mappers, so it is destroyed after them and the pointers they hold stay
  // valid.
  struct Sequencer : pattern_button_target {
    std::vector<std::string> calls;
    void ClearPattern() override { calls.push_back("clear"); }
    void ShowPatternCopyDialog() override { calls.push_back("copy"); }
  } seq;
  Module module("Steps");
  control_mapper_bmc_menu clear(control_mapper_bmc_menu::kClearPattern, &module);
  control_mapper_bmc_menu copy(control_mapper_bmc_menu::kCopyPattern, &module);
  clear.SetValue(0.0f);  // no sequencer yet
  clear.SetSequencer(&seq);
  copy.SetSequencer(&seq);
  clear.SetValue(0.0f);
  copy.SetValue(0.0f);
  // A single "clear" shows that the release made before the sequencer was set was dropped, not
  // kept for later.
  EXPECT_EQ(seq.calls, (std::vector<std::string>{"clear", "copy"}));
}
