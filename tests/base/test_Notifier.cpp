#include "base/Notifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

struct Call {
  int who;
  int32_t code;
  intptr_t data;
  bool operator==(const Call&) const = default;
};

// A listener that records its calls into a shared log and then runs an
// optional reaction.
class Recorder : public Notifiable {
public:
  Recorder(int id, std::vector<Call>& log) : id_(id), log_(log) {}
  void OnNotify(Notifier*, int32_t code, intptr_t data) override {
    log_.push_back({id_, code, data});
    if (react) react();
  }
  std::function<void()> react;

private:
  int id_;
  std::vector<Call>& log_;
};

// A well-behaved listener: leaves its sender on NC_DESTROYED and
// NC_GOING_AWAY.
class Leaver : public Recorder {
public:
  using Recorder::Recorder;
  void OnNotify(Notifier* sender, int32_t code, intptr_t data) override {
    Recorder::OnNotify(sender, code, data);
    if (code == NC_DESTROYED || code == NC_GOING_AWAY) sender->RemoveListener(this);
  }
};

std::vector<int> Who(const std::vector<Call>& log) {
  std::vector<int> out;
  for (const auto& c : log) out.push_back(c.who);
  return out;
}

}  // namespace

TEST(Notifier, ListenersInInsertionOrderDuplicatesCountTwice) {
  std::vector<Call> log;
  Recorder a(1, log), b(2, log);
  Notifier n;
  n.Notify(NC_TITLE, 0);  // empty list: nothing
  EXPECT_TRUE(log.empty());
  n.AddListener(&a);
  n.AddListener(&b);
  n.AddListener(&a);
  n.Notify(NC_VALUE_CHANGED, 1);
  EXPECT_EQ(log, (std::vector<Call>{{1, 31, 1}, {2, 31, 1}, {1, 31, 1}}));

  EXPECT_TRUE(n.RemoveListener(&a));
  EXPECT_TRUE(n.HasListener(&a)) << "the second occurrence stays";
  EXPECT_TRUE(n.RemoveListener(&a));
  EXPECT_FALSE(n.HasListener(&a));
  EXPECT_FALSE(n.RemoveListener(&a));
  EXPECT_EQ(n.GetListenerCount(), 1);
}

TEST(Notifier, NotifySurvivesListenersThatRemoveThemselvesOrOthers) {
  std::vector<Call> log;
  Recorder a(1, log), b(2, log), c(3, log), d(4, log);
  Notifier n;
  for (Recorder* r : {&a, &b, &c, &d}) n.AddListener(r);

  a.react = [&] { n.RemoveListener(&a); };  // itself
  n.Notify(NC_RECT, 0);
  EXPECT_EQ(Who(log), (std::vector<int>{1, 2, 3, 4}));

  // b removes the next listener (c) and a later one (d): neither is called
  // and nothing freed is touched.
  log.clear();
  a.react = nullptr;
  b.react = [&] {
    n.RemoveListener(&c);
    n.RemoveListener(&d);
  };
  n.Notify(NC_RECT, 0);
  EXPECT_EQ(Who(log), (std::vector<int>{2}));

  // A listener appended while others remain is reached.
  log.clear();
  n.AddListener(&c);
  b.react = [&] { n.AddListener(&d); };
  n.Notify(NC_RECT, 0);
  EXPECT_EQ(Who(log), (std::vector<int>{2, 3, 4}));
}

TEST(Notifier, NotifySafeSkipsRemovedAndNewListeners) {
  std::vector<Call> log;
  Recorder a(1, log), b(2, log), c(3, log);
  Notifier n;
  n.AddListener(&a);
  n.AddListener(&b);
  a.react = [&] {
    n.RemoveListener(&b);
    n.AddListener(&c);
  };
  n.NotifySafe(NC_CHILD_CHANGED, 5);
  EXPECT_EQ(log, (std::vector<Call>{{1, NC_CHILD_CHANGED, 5}}));
}

TEST(Notifier, DetachAllAndDestructionTellEachListenerUntilItLeaves) {
  std::vector<Call> log;
  Leaver a(1, log), b(2, log);
  {
    Notifier2 n;
    n.AddListener(&a);
    n.AddListener(&b);
    n.AddListener(&a);
    EXPECT_EQ(n.DetachAll(NC_GOING_AWAY), 0);
    EXPECT_EQ(n.GetListenerCount(), 0);
    EXPECT_EQ(Who(log), (std::vector<int>{1, 2, 1}));
    log.clear();
    n.AddListener(&b);
  }
  EXPECT_EQ(log, (std::vector<Call>{{2, NC_DESTROYED, 0}}));

  // A plain Notifier (a parameter's base) tells nobody when it goes.
  log.clear();
  {
    Notifier plain;
    plain.AddListener(&a);
  }
  EXPECT_TRUE(log.empty());
}

TEST(Notifier, DetachAllEndsWhenAListenerNeverLeaves) {
  std::vector<Call> log;
  Recorder stubborn(1, log);
  Leaver good(2, log);
  Notifier n;
  n.AddListener(&stubborn);
  n.AddListener(&good);
  testing::internal::CaptureStderr();
  EXPECT_EQ(n.DetachAll(NC_GOING_AWAY), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(n.GetListenerCount(), 0);
  EXPECT_EQ(Who(log), (std::vector<int>{1, 2})) << "told once, then removed; the rest still hear it";
  EXPECT_NE(err.find("did not detach"), std::string::npos);

  // Two listeners that keep handing the head to each other (each leaves and
  // joins again at the end) cannot keep the loop going either.
  log.clear();
  Recorder x(3, log), y(4, log);
  x.react = [&] {
    n.RemoveListener(&x);
    n.AddListener(&x);
  };
  y.react = [&] {
    n.RemoveListener(&y);
    n.AddListener(&y);
  };
  n.AddListener(&x);
  n.AddListener(&y);
  testing::internal::CaptureStderr();
  EXPECT_EQ(n.DetachAll(NC_GOING_AWAY), 2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(n.GetListenerCount(), 0);

  // The destructor is bounded the same way.
  auto owner = std::make_unique<Notifier2>();
  owner->AddListener(&stubborn);
  testing::internal::CaptureStderr();
  owner.reset();
  testing::internal::GetCapturedStderr();
}
