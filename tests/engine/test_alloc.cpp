// Counts heap calls made inside TwAudioMaster::ProcessSamples. The global
// allocator of this test binary is replaced: operator new and malloc count
// while counting is switched on. After a warm-up, playing notes, moving
// controls, program changes and notifications must allocate nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "engine/MidiEvent.h"
#include "engine/TwAudioMaster.h"
#include "engine/modules/ug_control.h"
#include "engine/ug_container.h"
#include "tests/engine/GraphFixture.h"
#include "tests/kit/AllocationCounter.h"

namespace {
std::atomic<bool>& g_counting = tw::kit::AllocationCounting();
std::atomic<long>& g_allocations = tw::kit::AllocationCount();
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
  bool OnControllerValue(float x) override {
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
  g_counting = false;
  ASSERT_EQ(g_allocations.load(), 2);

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
  play(400);
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_EQ(master->GetEventPool()->Grows(), 0);
  EXPECT_NE(sink->sum, 0.0);
}
