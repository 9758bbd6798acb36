// No heap use inside the audio callback from the add-on wrappers once a
// graph runs: SDK 1 and SDK 2 parts get state changes at spread-out samples
// every block, sleep and wake, and every allocation made while the master
// processes a block is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "tests/engine/addon/AddOnFixture.h"
#include "tests/kit/AllocationCounter.h"

namespace {
std::atomic<bool>& g_counting = tw::kit::AllocationCounting();
std::atomic<long>& g_allocations = tw::kit::AllocationCount();
}  // namespace

namespace {

using tw::test::AddOnGraph;
using tw::test::AddOnPath;
using tw::test::Stepper;
using tw::test::TestSource;

constexpr int kBlock = 64;
constexpr int kWarmUp = 16;
constexpr int kCounted = 200;

Module_Info_Plugin MakeType(const char* file) {
  return Module_Info_Plugin(CString(AddOnPath(file)), CString(file), CString("Test"), MI_ON_STRUCTURE, CString(), -1,
                            0);
}

// Heap calls inside the counted blocks, after the warm-up blocks.
long HeapCallsOfCountedBlocks(AddOnGraph& g) {
  for (int b = 0; b < kWarmUp; ++b) g.Run(kBlock);
  g_allocations = 0;
  g_counting = true;
  for (int b = 0; b < kCounted; ++b) g.Run(kBlock);
  g_counting = false;
  return g_allocations.load();
}

TEST(AddOnAudioThreadAllocation, NoneFromTheWrappersAfterWarmUp) {
  platform::MessageSink::SetEchoToStderr(false);
  Module_Info_Plugin balanceType = MakeType("LN_Stereo_Balance.twp");
  Module_Info_Plugin sleeperType = MakeType("PV_Sleeper.twp");
  Module_Info_Plugin gainType = MakeType("tw_addon_multi.twm");
  AddOnGraph g(kBlock);
  ug_plugin* balance = g.AddAddOn(balanceType);
  ug_plugin* sleeper = g.AddAddOn(sleeperType);
  ug_plugin* gain = g.AddAddOn(gainType);
  ASSERT_TRUE(balance && sleeper && gain);
  auto* audio = g.Add<TestSource>();
  auto* steps = g.Add<Stepper>();
  audio->value = 0.4f;
  AddOnGraph::Connect(audio, 0, balance, 0);
  AddOnGraph::Connect(audio, 0, balance, 1);
  AddOnGraph::Connect(steps, Stepper::kAudio, balance, 2);  // volume
  AddOnGraph::Connect(steps, Stepper::kList, balance, 6);   // mode
  AddOnGraph::Connect(balance, 4, sleeper, 0);
  AddOnGraph::Connect(steps, Stepper::kAudio, sleeper, 1);  // wake
  AddOnGraph::Connect(sleeper, 2, gain, 0);
  // Volume and wake change at a new sample of every block, now on, now
  // off (so the parts sleep and wake); the mode flips every third block.
  steps->audioValue = 1.0f;
  for (int b = 0; b < kWarmUp + kCounted; ++b) {
    const auto start = static_cast<uint32_t>(b * kBlock);
    steps->changes.push_back(
        {start + static_cast<uint32_t>((b * 7) % kBlock), Stepper::kAudio, b % 4 < 2 ? 0.0f : 0.8f, {}});
    if (b % 3 == 0) steps->changes.push_back({start + 5, Stepper::kList, static_cast<float>(b % 2), {}});
  }
  g.Start();
  EXPECT_EQ(HeapCallsOfCountedBlocks(g), 0);
  EXPECT_EQ(g.Master()->GetEventPool()->Overflows(), 0);
}

// A module that asks a part's host callback for file names and a shared
// table from inside the audio callback, as a part does while it plays.
class Asker : public ug_base {
public:
  Asker() { SET_PROCESS_FUNC(&Asker::Run); }
  ug_base* Create() override { return new Asker; }
  void ListPlugs(std::vector<InterfaceObject>&) override {}
  void Run(int, int) {
    if (!part) return;
    part->HostCallback(HOST_RESOLVE_FILENAME, namePin, sizeof name, name, 0.0f);
    part->HostCallback(HOST_RESOLVE_FILENAME_W, reinterpret_cast<intptr_t>(wideName), 64, wide, 0.0f);
    part->HostCallback(HOST_RESOLVE_FILENAME_W, reinterpret_cast<intptr_t>(u"unseen.wav"), 64, unseen, 0.0f);
    tableFound = part->HostCallback(HOST_GET_SHARED_TABLE, reinterpret_cast<intptr_t>(&table), 100,
                                    const_cast<char*>("curve"), 44100.0f);
    otherFound = part->HostCallback(HOST_GET_SHARED_TABLE, reinterpret_cast<intptr_t>(&other), 100,
                                    const_cast<char*>("never asked"), 44100.0f);
  }
  ug_plugin* part = nullptr;
  int namePin = 0;
  const char16_t* wideName = u"loop.wav";
  char name[64] = {};
  char16_t wide[64] = {};
  char16_t unseen[64] = {};
  float* table = nullptr;
  float* other = nullptr;
  intptr_t tableFound = 0, otherFound = 0;
};

TEST(AddOnAudioThreadAllocation, HostCallbacksAnswerFromWhatWasPreparedOffTheAudioThread) {
  platform::MessageSink::SetEchoToStderr(false);
  Module_Info_Plugin probeType = MakeType("tw_probe_sdk2.twp");
  AddOnGraph g(kBlock);
  ug_plugin* probe = g.AddAddOn(probeType);
  ASSERT_NE(probe, nullptr);
  constexpr int kName = 5;                                       // the probe's text pin
  probe->GetPlug(kName)->TextValue() = "first-take-of-the-day";  // longer than a string keeps in place
  auto* asker = g.Add<Asker>();
  asker->part = probe;
  asker->namePin = kName;
  g.Start();
  // What a part asks while it opens (off the audio thread).
  float* table = nullptr;
  ASSERT_EQ(probe->HostCallback(HOST_GET_SHARED_TABLE, reinterpret_cast<intptr_t>(&table), 100,
                                const_cast<char*>("curve"), 44100.0f),
            1);
  char16_t wide[64];
  probe->HostCallback(HOST_RESOLVE_FILENAME_W, reinterpret_cast<intptr_t>(u"loop.wav"), 64, wide, 0.0f);
  EXPECT_EQ(HeapCallsOfCountedBlocks(g), 0);
  EXPECT_STREQ(asker->name, "/snd/first-take-of-the-day") << "the pin's name as resolved at open";
  EXPECT_EQ(std::u16string(asker->wide), u"/snd/loop.wav");
  EXPECT_EQ(std::u16string(asker->unseen), u"unseen.wav") << "never resolved: the name as given";
  EXPECT_EQ(asker->tableFound, 1);
  EXPECT_EQ(asker->table, table);
  EXPECT_EQ(asker->otherFound, 0) << "no table is made on the audio thread";
  EXPECT_EQ(asker->other, nullptr);
}

// The counter counts.
TEST(AddOnAudioThreadAllocation, CounterSeesAllocations) {
  g_allocations = 0;
  g_counting = true;
  std::unique_ptr<int> p(new int(3));
  g_counting = false;
  EXPECT_GT(g_allocations.load(), 0);
}

}  // namespace
