// EventList: a module's waiting events keep the order TakenBefore gives,
// each placed after every event it does not go before (as a sorted insert
// from the front places it), whatever order they come in and whatever is
// taken or dropped between; and placing one costs about log n comparisons
// in the floods a walk of the graph produces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/graph/EventList.h"
#include "engine/graph/EventProcessor.h"

namespace {

// One step: queue an event (its sample, its sender's rank, the sample it
// was sent at), take the first, or drop every third event queued so far.
struct Step {
  enum Kind { kAdd, kTake, kDrop } kind = kAdd;
  uint32_t time = 0, rank = 0, sentAt = 0;
};

Step Add(uint32_t time, uint32_t rank = 0, uint32_t sentAt = 0) {
  return {Step::kAdd, time, rank, rank ? sentAt : time};
}
constexpr Step kTake{Step::kTake};
constexpr Step kDrop{Step::kDrop};

struct Outcome {
  long inserts = 0;
  long comparisons = 0;
};

// Plays the steps on an EventList and on a vector kept by a sorted insert
// with TakenBefore, and expects the same events taken and left, in order;
// towers < 0 gives the pool its usual towers. Only the waiting events hold
// towers, and every event and tower is back in the pool at the end.
Outcome Play(const std::string& name, const std::vector<Step>& steps, int towers = -1) {
  EventPool pool(static_cast<int>(steps.size()) + 1, towers);
  Outcome out;
  {
    EventList list;
    std::vector<ug_event*> reference;
    int32_t serial = 0;
    auto counted = [&out](const ug_event* a, const ug_event* b) {
      ++out.comparisons;
      return EventProcessor::TakenBefore(a, b);
    };
    for (const Step& s : steps) {
      switch (s.kind) {
        case Step::kAdd: {
          ug_event* e = NewEvent(&pool, s.time, UET_UI_NOTIFY, serial++);
          e->senderRank = s.rank;
          e->sentAt = s.sentAt;
          reference.insert(std::upper_bound(reference.begin(), reference.end(), e, EventProcessor::TakenBefore), e);
          ++out.inserts;
          list.Insert(e, counted);
          break;
        }
        case Step::kTake: {
          ug_event* e = list.TakeFirst();
          EXPECT_EQ(e, reference.empty() ? nullptr : reference.front()) << name;
          if (!e) break;
          EXPECT_EQ(e->next, nullptr) << name;
          if (!reference.empty()) reference.erase(reference.begin());
          FreeEvent(e);
          break;
        }
        case Step::kDrop: {
          auto third = [](const ug_event* e) { return e->parm1 % 3 == 0; };
          list.DiscardIf(third);
          std::erase_if(reference, third);
          break;
        }
      }
    }
    std::vector<ug_event*> left;
    int towered = 0;
    for (ug_event* e = list.First(); e; e = e->next) {
      left.push_back(e);
      towered += e->Tower() != nullptr;
    }
    EXPECT_EQ(left, reference) << name;
    EXPECT_EQ(pool.TowersInUse(), towered) << name << ": towers of events taken or dropped are given back";
  }
  EXPECT_EQ(pool.FreeCount(), pool.Size()) << name << ": every event given back";
  EXPECT_EQ(pool.TowersInUse(), 0) << name << ": every tower given back";
  return out;
}

constexpr int kFlood = 8192;

// A handler that queues an event three samples ahead for every event it
// handles, while the events of the next 64 samples wait (the gate of a
// "Midi to CV" voice in a note flood): 128 events a sample from a sender
// ranked 3, handled sample by sample.
std::vector<Step> HandlerAhead() {
  std::vector<Step> steps;
  for (int i = 0; i < kFlood; ++i) steps.push_back(Add(uint32_t(i / 128), 3, uint32_t(i / 128)));
  for (uint32_t t = 0; t < kFlood / 128; ++t)
    for (int i = 0; i < 128; ++i) {
      steps.push_back(kTake);
      steps.push_back(Add(t + 3, 10, t));
    }
  return steps;
}

// Two senders' runs over the same 64 samples, the later in the walk first:
// every event of the second goes among those of the first.
std::vector<Step> TwoRuns() {
  std::vector<Step> steps;
  for (uint32_t rank : {5u, 3u})
    for (int i = 0; i < kFlood / 2; ++i) steps.push_back(Add(uint32_t(i / 64), rank, uint32_t(i / 64)));
  return steps;
}

// Many events of one sample: the modules' first, then the host's, each of
// which goes after the host's and before the modules'.
std::vector<Step> OneSample() {
  std::vector<Step> steps;
  for (int i = 0; i < kFlood / 2; ++i) steps.push_back(Add(100, 7, 100));
  for (int i = 0; i < kFlood / 2; ++i) steps.push_back(Add(100));
  return steps;
}

// Appends, which are linked at the first level only until a search gives
// them their heights: a run, one search, a longer run, then the list taken
// up to and past the last event the search reached, then after every
// append an event for a sample anywhere among the waiting ones (each
// search must find the whole run linked at its levels).
std::vector<Step> AppendsThenSearches() {
  std::vector<Step> steps;
  uint32_t t = 0;
  for (int i = 0; i < kFlood / 4; ++i) steps.push_back(Add(t++));
  steps.push_back(Add(t - 10));
  const uint32_t front = t;
  for (int i = 0; i < kFlood / 2; ++i) steps.push_back(Add(t++));
  for (int i = 0; i <= kFlood / 4; ++i) steps.push_back(kTake);
  for (uint32_t i = 0; i < kFlood / 4; ++i) {
    steps.push_back(Add(t++));
    steps.push_back(Add(front + (i * 2654435761u) % (t - front)));
  }
  return steps;
}

// Events each placed just after the one placed before (most linked
// without a search), all before one waiting event, then events for
// samples anywhere among them, each placed by a search.
std::vector<Step> NearThenAnywhere() {
  std::vector<Step> steps{Add(kFlood), Add(0)};
  for (uint32_t t = 1; t < kFlood / 2; ++t) steps.push_back(Add(t));
  for (uint32_t i = 0; i < kFlood / 2; ++i) steps.push_back(Add((i * 2654435761u) % (kFlood / 2)));
  return steps;
}

}  // namespace

TEST(EventList, KeepsTheOrderOfASortedInsertForEveryArrival) {
  const int n = 2000;
  std::vector<std::pair<std::string, std::vector<Step>>> shapes;
  auto& inOrder = shapes.emplace_back("in order", std::vector<Step>{}).second;
  for (int i = 0; i < n; ++i) inOrder.push_back(Add(uint32_t(i / 4)));
  auto& reversed = shapes.emplace_back("reversed", std::vector<Step>{}).second;
  for (int i = 0; i < n; ++i) reversed.push_back(Add(uint32_t(n - i / 3)));
  // Early and late in turn: every early one goes before all the late ones.
  auto& alternating = shapes.emplace_back("alternating", std::vector<Step>{}).second;
  for (int i = 0; i < n; ++i) alternating.push_back(Add(uint32_t(i % 2 ? n + i / 2 : i / 2)));
  // One sample, from the host and from senders of several ranks and
  // sending samples, with many of equal rank (they keep their arrival).
  auto& oneSample = shapes.emplace_back("many at one sample", std::vector<Step>{}).second;
  const uint32_t ranks[] = {7, 0, 3, 0, 5, 3}, sentAt[] = {100, 96, 100, 98};
  for (int i = 0; i < n; ++i) oneSample.push_back(Add(100, ranks[i % 6], sentAt[i % 4]));
  // Random samples across the clock's wrap, random senders, events taken
  // and dropped between.
  auto& random = shapes.emplace_back("random, taken and dropped between", std::vector<Step>{}).second;
  std::mt19937 rng(60);
  const uint32_t base = 0xFFFFFFE0u;
  for (int i = 0; i < n; ++i) {
    const uint32_t time = base + rng() % 64, rank = rng() % 4;
    random.push_back(Add(time, rank, time - rng() % 8));
    if (rng() % 5 == 0) random.push_back(kTake);
    if (i == n / 2) random.push_back(kDrop);
  }
  // Runs of appends (linked at the first level only) between events placed
  // by a search (which first gives the run its heights), with takes and
  // drops that pass the last event given its height, and searches after.
  for (const int takes : {3, 9, 14}) {
    auto& runs = shapes.emplace_back("runs of appends between searches, " + std::to_string(takes) + " taken",
                                     std::vector<Step>{}).second;
    for (int i = 0; i < n; ++i) {
      runs.push_back(Add(uint32_t(2 * i)));
      if (i % 5 == 4) runs.push_back(Add(uint32_t(2 * i - 5)));
      if (i % 12 == 11)
        for (int k = 0; k < takes; ++k) runs.push_back(kTake);
      if (i % 97 == 96) runs.push_back(kDrop);
    }
  }
  shapes.emplace_back("a handler ahead of the waiting events", HandlerAhead());
  shapes.emplace_back("two runs", TwoRuns());
  shapes.emplace_back("near the one placed last, then anywhere", NearThenAnywhere());
  for (auto& [name, steps] : shapes) {
    // Then half taken, a third of the rest dropped, and more queued among
    // what is left (levels stay linked after takes and drops).
    for (int i = 0; i < n / 2; ++i) steps.push_back(kTake);
    steps.push_back(kDrop);
    for (int i = 0; i < n / 4; ++i) steps.push_back(Add(uint32_t(i % 2 ? 2 * n - i : i), uint32_t(i % 3), 0));
    // With the usual towers, with none, and with so few that they run out
    // and come free again as events leave: heights change, the order not.
    for (int towers : {-1, 0, 8}) Play(name + ", towers " + std::to_string(towers), steps, towers);
  }
}

TEST(EventList, FloodsCostAboutLogNComparisonsAnEvent) {
  const double bound = 3 * std::log2(double(kFlood));
  const std::pair<const char*, std::vector<Step>> floods[] = {
      {"a handler ahead of the waiting events", HandlerAhead()},
      {"two runs", TwoRuns()},
      {"many at one sample", OneSample()},
      {"appends, then searches", AppendsThenSearches()},
      {"near the one placed last, then anywhere", NearThenAnywhere()},
  };
  for (const auto& [name, steps] : floods) {
    const Outcome o = Play(name, steps);
    EXPECT_LE(double(o.comparisons) / double(o.inserts), bound) << name;
  }
}
