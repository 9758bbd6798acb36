// Counts heap calls made inside TwAudioMaster::ProcessSamples. The global
// allocator of this test binary is replaced: operator new and malloc count
// while counting is switched on. After a warm-up, playing notes, moving
// controls, program changes and notifications must allocate nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "engine/midi/MidiEvent.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/master/lock_free_fifo.h"
#include "engine/modules/ug_control.h"
#include "engine/graph/ug_container.h"
#include "tests/engine/GraphFixture.h"
#include "tests/kit/AllocationCounter.h"

namespace {
std::atomic<bool>& g_counting = tw::kit::AllocationCounting();
std::atomic<long>& g_allocations = tw::kit::AllocationCount();
std::atomic<long>& g_locks = tw::kit::BlockingLockCount();
}  // namespace

namespace {
using tw::test::Keys;
using tw::test::Sink;

class Osc : public ug_base {
public:
  Osc() { SET_PROCESS_FUNC(&Osc::Run); }
  ug_base* Create() override { return new Osc; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in, DR_IN, "Pitch", "0"));
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  void OnPlugStateChange(uint32_t t, connector*, state_type s) override { GetPlug(1)->TransmitState(t, s); }
  void Run(int pos, int n) {
    for (int i = 0; i < n; ++i) {
      phase += in[pos + i] * 0.1f;
      out[pos + i] = std::sin(phase) * in[pos + i];
    }
  }
  float* in = nullptr;
  float* out = nullptr;
  float phase = 0.0f;
};

class Knob : public ug_control {
public:
  ug_base* Create() override { return new Knob; }
  bool OnControllerValue(float x, uint64_t = 0) override {
    value = x;
    return true;
  }
  void ApplyPatchValue(int, bool) override { value = 0.5f; }
  float value = 0.0f;
};

}  // namespace

TEST(AudioThreadAllocations, NoneInsideBlockProcessingAfterWarmUp) {
  // The hook sees both kinds of heap call.
  g_allocations = 0;
  g_counting = true;
  int* volatile q = new int(1);
  delete q;
  void* volatile p = std::malloc(16);
  std::free(p);
  g_locks = 0;
  std::mutex mutex;
  mutex.lock();
  mutex.unlock();
  g_counting = false;
  ASSERT_EQ(g_allocations.load(), 2);
  ASSERT_EQ(g_locks.load(), 1) << "the hook sees a std::mutex";

  tw::test::BasicGraph<tw::test::NullApp> g(256, 48000.0f);
  TwAudioMaster* master = g.master.get();
  ug_container* top = g.top.get();
  top->m_polyphony = 8;
  auto* keys = g.Add<Keys>();
  auto* osc = g.Add<Osc>();
  auto* sink = g.Add<Sink>();
  auto* knob = g.Add<Knob>();
  ug_base::ConnectPlugs(keys->GetPlug(2), osc->GetPlug(0));
  ug_base::ConnectPlugs(osc->GetPlug(1), sink->GetPlug(0));
  keys->GetPlug(1)->SetDefaultText("-1");
  knob->GetPlug(3)->SetDefaultText("7");
  g.Start();
  master->RegisterMessageTarget(knob, 11);

  uint32_t note = 0;
  auto play = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      const uint32_t t = master->m_clock;
      // GUI thread work happens outside the counted region.
      g_counting = false;
      if (b % 7 == 0) knob->SendNotification(1, 0);
      g_counting = true;
      keys->QueueMidiEvent(t + 17, PackMidi(0x90, uint8_t(40 + note % 40), 100), keys->GetPlug(0));
      keys->QueueMidiEvent(t + 200, PackMidi(0x80, uint8_t(40 + (note + 37) % 40), 0), keys->GetPlug(0));
      if (b % 5 == 0) top->DispatchController(t + 3, 7, 0, 0, 0.25f);
      if (b % 11 == 0) top->SendProgramChange(nullptr, b % 128);
      if (b % 13 == 0) keys->QueueMidiEvent(t + 5, PackMidi(0xB0, 64, b % 26 < 13 ? 127 : 0), keys->GetPlug(0));
      ++note;
      master->ProcessSamples(512);
      g_counting = false;
    }
  };
  play(200);  // warm-up: every voice has played and been suspended
  g_allocations = 0;
  g_locks = 0;
  play(400);
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_EQ(g_locks.load(), 0);
  EXPECT_EQ(master->GetEventPool()->Overflows(), 0);
  EXPECT_NE(sink->sum, 0.0);
}

namespace {
// An application that keeps the last message box in fixed storage (a
// vector would allocate inside the counted block).
class SlotApp : public tw::test::NullApp {
public:
  void PostMessageBox(const char* text) override {
    ++posted;
    std::snprintf(last, sizeof last, "%s", text);
  }
  int posted = 0;
  char last[256] = {};
};

// A module that reports a message from its process function.
class Reporter : public ug_base {
public:
  Reporter() { SET_PROCESS_FUNC(&Reporter::Run); }
  ug_base* Create() override { return new Reporter; }
  void ListPlugs(std::vector<InterfaceObject>&) override {}
  void Run(int, int) {
    if (report) ReportMessage("Disk full");
    report = false;
  }
  bool report = false;
};
}  // namespace

// More events in flight than the pool holds: the extra ones are dropped and
// counted, the pool never grows, nothing is allocated or locked, and the
// loss is told once through the application's message slots. A module's
// message takes the same path, named after the module.
TEST(AudioThreadAllocations, EventsBeyondThePoolAreDroppedCountedAndToldOnce) {
  tw::test::BasicGraph<SlotApp> g(256, 48000.0f);
  TwAudioMaster* master = g.master.get();
  auto* keys = g.Add<Keys>();
  auto* reporter = g.Add<Reporter>();
  keys->GetPlug(1)->SetDefaultText("-1");
  g.Start();
  master->ProcessSamples(512);
  EventPool* pool = master->GetEventPool();
  const int size = pool->Size();
  ASSERT_GE(size, 2048);

  g_allocations = 0;
  g_locks = 0;
  g_counting = true;
  for (int round = 0; round < 2; ++round) {
    const uint32_t t = master->m_clock;
    for (int i = 0; i < size + 100; ++i) keys->QueueMidiEvent(t + 10, PackMidi(0xB0, 1, i & 0x7F), keys->GetPlug(0));
    reporter->report = round == 1;
    master->ProcessSamples(512);
  }
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_EQ(g_locks.load(), 0);
  EXPECT_EQ(pool->Overflows(), 200);
  EXPECT_EQ(pool->FreeCount(), size) << "every event came back";
  ASSERT_EQ(g.app.posted, 2);
  EXPECT_NE(std::string(g.app.last).find(" : Disk full"), std::string::npos) << g.app.last;
}

// Controls that file themselves under one controller while the engine runs
// (the controller plug's value arrives as a state change on the audio
// thread): six under controller 7, then each filed again, with no heap call
// and no lock, and a controller move reaches each of them.
TEST(AudioThreadAllocations, ControlsFiledUnderOneControllerAtRunTime) {
  tw::test::BasicGraph<tw::test::NullApp> g(256, 48000.0f);
  TwAudioMaster* master = g.master.get();
  std::vector<Knob*> knobs;
  for (int i = 0; i < 6; ++i) {
    knobs.push_back(g.Add<Knob>());
    knobs.back()->GetPlug(3)->SetDefaultText("7");
  }
  g.Start();
  g_allocations = 0;
  g_locks = 0;
  g_counting = true;
  master->ProcessSamples(512);
  g_counting = false;
  ASSERT_EQ(g.top->ControllerList(7).size(), 6u);
  g_counting = true;
  for (Knob* k : knobs) k->GetPlug(3)->TransmitState(master->m_clock, ST_STATIC);
  g.top->DispatchController(master->m_clock + 1, 7, 0, 0, 0.75f);
  master->ProcessSamples(512);
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_EQ(g_locks.load(), 0);
  for (Knob* k : knobs) EXPECT_EQ(k->value, 0.75f);
}

// The text handover of a "Control Plugs" text input: the audio thread sets
// texts with no heap call and no lock, the GUI thread reads the latest
// complete one; a text past the capacity is cut.
TEST(AudioThreadAllocations, TextHandoverSetsWithoutHeapOrLock) {
  MyThreadSafeString text;
  EXPECT_EQ(text.Get(), "");
  text.Reserve(8);
  g_allocations = 0;
  g_locks = 0;
  g_counting = true;
  const std::string first = "one", second = "a longer text";
  text.Set(first);
  text.Set(second);
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_EQ(g_locks.load(), 0);
  EXPECT_EQ(text.Get(), "a longer");
  EXPECT_EQ(text.Get(), "a longer") << "read again without a new text";
  text.Set(first);
  EXPECT_EQ(text.Get(), "one");
}
