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
#include "engine/modules/ug_notesource.h"
#include "engine/ug_container.h"
#include "tests/kit/AllocationCounter.h"

namespace {
std::atomic<bool>& g_counting = tw::kit::AllocationCounting();
std::atomic<long>& g_allocations = tw::kit::AllocationCount();
}  // namespace

namespace {
class NullApp : public tw::IEngineApp {
public:
  tw::LookupTable* GetLookupTable(const std::string&, int32_t, tw::LookupKind) override { return nullptr; }
  void PostMessageBox(const char*) override {}
};

class Keys : public ug_notesource {
public:
  ug_base* Create() override { return new Keys; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    ug_notesource::ListPlugs(l);
    l.push_back(InterfaceObject::Audio(&pitch, DR_OUT, "Pitch", "0"));
  }
  void NoteOn(int ch, int note, int vel) override {
    ug_notesource::NoteOn(ch, note, vel);
    level = float(note) / 128.0f;
    GetPlug(2)->TransmitState(m_clock, ST_RUN);
  }
  void NoteOff(int, int, int) override {
    level = 0.0f;
    GetPlug(2)->TransmitState(m_clock, ST_STATIC);
  }
  void SubProcess(int pos, int n) override {
    for (int i = 0; i < n; ++i) pitch[pos + i] = level;
  }
  float* pitch = nullptr;
  float level = 0.0f;
};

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

class Sink : public ug_base {
public:
  Sink() { SET_PROCESS_FUNC(&Sink::Run); }
  ug_base* Create() override { return new Sink; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in, DR_IN, "In", "0", IO_NO_POLYPHONY));
  }
  void Run(int pos, int n) {
    for (int i = 0; i < n; ++i) sum += in[pos + i];
  }
  float* in = nullptr;
  double sum = 0.0;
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

template <class T>
T* Add(ug_container* c, TwAudioMaster* m) {
  T* x = new T;
  x->SetAudioMaster(m);
  x->CreatePlugsFromDescriptions();
  c->AddModule(x);
  x->AllocateAudioBuffers();
  return x;
}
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

  TwAudioMaster::SetBlockSize(256);
  TwAudioMaster::SetSampleRate(48000.0f);
  NullApp app;
  auto master = std::make_unique<TwAudioMaster>(&app);
  auto top = std::make_unique<ug_container>();
  top->SetAudioMaster(master.get());
  top->m_polyphony = 8;
  auto* keys = Add<Keys>(top.get(), master.get());
  auto* osc = Add<Osc>(top.get(), master.get());
  auto* sink = Add<Sink>(top.get(), master.get());
  auto* knob = Add<Knob>(top.get(), master.get());
  ug_base::ConnectPlugs(keys->GetPlug(2), osc->GetPlug(0));
  ug_base::ConnectPlugs(osc->GetPlug(1), sink->GetPlug(0));
  keys->GetPlug(1)->SetDefaultText("-1");
  knob->GetPlug(3)->SetDefaultText("7");
  top->ResolveIoConnections();
  top->SortModules();
  top->CreateVoices();
  master->Init(top.get());
  master->SetRunning(true);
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
  top.reset();
  master.reset();
}
