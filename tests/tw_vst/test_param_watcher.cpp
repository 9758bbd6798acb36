/*
 * Checks, by logging callbacks as numbers, that a watcher reports only the parameter it currently
 * watches and that either side may be destroyed first.
 */
#include <vector>

#include <gtest/gtest.h>

#include "tests/tw_vst/FakeParameter.h"
#include "project/ParamWatcher.h"

namespace {

using tw::test::TextParameter;

class Recorder : public ParamWatcher {
public:
  void OnValueChanged() override { events.push_back(31); }
  // Folds the argument into the logged number, so a list change carrying 2 logs 37 + 200 = 237.
  void OnListChanged(intptr_t data) override { events.push_back(static_cast<int>(37 + data * 100)); }
  void OnEnabledChanged() override { events.push_back(38); }
  std::vector<int> events;
};

TEST(ParamWatcher, FollowsOneParameterAtATime) {
  TextParameter a("A"), b("B");
  Recorder w;
  w.Watch(&a);
  EXPECT_EQ(w.events, std::vector<int>{31}) << "told once when it starts watching";
  a.NotifyValueChanged();
  a.Notify(NC_LIST_CHANGED, 2);
  a.NotifyEnabledChanged();
  // Adds no entry: the expected log ends at 38.
  a.Notify(NC_TITLE, 0);
  EXPECT_EQ(w.events, (std::vector<int>{31, 31, 237, 38}));

  w.events.clear();
  w.Watch(&b);
  // The single 31 comes from Watch(&b) itself, so this call must add nothing.
  a.NotifyValueChanged();
  EXPECT_EQ(w.events, std::vector<int>{31}) << "the first parameter no longer reaches it";
  EXPECT_EQ(a.GetListenerCount(), 0);
  EXPECT_EQ(b.GetListenerCount(), 1);
}

TEST(ParamWatcher, DestroyedParameterIsForgotten) {
  Recorder w;
  {
    TextParameter a("A");
    w.Watch(&a);
  }
  EXPECT_EQ(w.GetWatchedParameter(), nullptr);
  TextParameter b("B");
  {
    // Reverse order: the watcher dies while the parameter lives on.
    Recorder gone;
    gone.Watch(&b);
  }
  EXPECT_EQ(b.GetListenerCount(), 0) << "a watcher leaves the list when it goes";
}

}  // namespace
