// The parameter text adapter: a name or display text of another parameter
// as a text parameter of its own, following the target and going silent
// when the target goes first.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "panel/widgets/ParamMsgMap.h"
#include "project/ParamWatcher.h"
#include "tests/project/FakeParameter.h"

using tw::test::NamedParameter;

namespace {

class Counter : public ParamWatcher {
public:
  int changes = 0;
  void OnValueChanged() override { ++changes; }
};

}  // namespace

TEST(ParamMsgMap, NameAdapterIsWritableOnlyOverARenamableTarget) {
  struct Case {
    bool renamable;
    const char* nameAfterWrite;
    int changesAfterWrite;
  } cases[] = {{false, "Cutoff", 0}, {true, "Brightness", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renamable);
    NamedParameter target("Cutoff", c.renamable);
    ParamMsgMap name(&target, ParamMsgMap::kName);
    Counter watcher;
    watcher.Watch(&name);
    watcher.changes = 0;
    EXPECT_EQ(name.GetDataType(), 1);
    EXPECT_EQ(name.GetValueAsText(), "Cutoff");
    EXPECT_EQ(name.IsEditable(), c.renamable);
    name.SetValueFromText("Brightness");
    EXPECT_EQ(target.GetName(), c.nameAfterWrite);
    EXPECT_EQ(name.GetValueAsText(), c.nameAfterWrite);
    EXPECT_EQ(watcher.changes, c.changesAfterWrite);  // the target's rename comes back as a value change
    EXPECT_EQ(name.GetDefault(), "Parameter Name");
    EXPECT_EQ(name.GetName(), "err");
  }
}

TEST(ParamMsgMap, DisplayTextAdapterIsReadOnlyAndFollowsTheValue) {
  NamedParameter target("Cutoff", true);
  ParamMsgMap text(&target, ParamMsgMap::kDisplayText);
  Counter watcher;
  watcher.Watch(&text);
  watcher.changes = 0;
  EXPECT_FALSE(text.IsEditable());
  EXPECT_EQ(text.GetValueAsText(), "4.5");
  EXPECT_EQ(text.GetDefault(), "1.0");
  text.SetValueFromText("9");
  EXPECT_EQ(target.GetValueAsText(), "4.5");
  EXPECT_EQ(target.GetName(), "Cutoff");
  target.SetValueFromText("7.25");
  EXPECT_EQ(text.GetValueAsText(), "7.25");
  EXPECT_EQ(watcher.changes, 1);
  target.SetName("Other");  // a name change is not this adapter's aspect
  EXPECT_EQ(watcher.changes, 1);

  feature_info info;
  ASSERT_TRUE(text.GetFeatureInfo(0, info));
  EXPECT_EQ(info.name, "AUTO_ID");
  EXPECT_NE(info.value, nullptr);
  EXPECT_FALSE(text.GetFeatureInfo(1, info));
  EXPECT_EQ(text.GetRect(), (platform::ui::Rect{-1, -1, -1, -1}));
  EXPECT_TRUE(text.HasFlags(VOF_OWNED_CHILD));
}

TEST(ParamMsgMap, TargetDestroyedFirstLeavesTheAdapterSilent) {
  auto target = std::make_unique<NamedParameter>("Cutoff", true);
  auto name = std::make_unique<ParamMsgMap>(target.get(), ParamMsgMap::kName);
  Counter watcher;
  watcher.Watch(name.get());
  watcher.changes = 0;
  target.reset();
  EXPECT_EQ(name->GetTarget(), nullptr);
  EXPECT_EQ(name->GetValueAsText(), "");
  EXPECT_FALSE(name->IsEditable());
  name->SetValueFromText("x");
  EXPECT_EQ(watcher.changes, 0);
  // The adapter's own end reaches its watchers.
  name.reset();
  EXPECT_EQ(watcher.GetWatchedParameter(), nullptr);
}
