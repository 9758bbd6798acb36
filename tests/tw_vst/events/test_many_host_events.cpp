// One process call may bring thousands of host events: dense controller
// automation at blocks of 4096 samples, a panic of a note-off for every key
// on 16 channels. Every event the plug-in's entry takes reaches the module
// that plays it (the entry and the queues on the way hold as many), and a
// host that sends more than the entry takes loses controller values, never
// a note-off, and is told once.
//
// Played through the entry by a small host: the instrument demo (its "MIDI
// In" module into "Midi to CV" voices) in its "Bright Lead" program, which
// holds a note at its sustain level and releases it in a tenth of a second;
// and the fixture gate plug-in hosted in a project ("VST Plugin").
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/hosting/Ctl_VST_Plugin.h"
#include "modules/hosting/ug_vst_plugin.h"
#include "modules/midi/MidiInputModules.h"
#include "platform/win/MessageSink.h"
#include "project/app/doc/CContainer.h"
#include "tests/kit/BuiltPlugins.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/HostedPluginProject.h"
#include "tests/tw_vst/demo/SubtractiveInstrumentProject.h"

namespace tw::test {
namespace {

constexpr float kRate = 44100.0f;
constexpr VstInt32 kBrightLead = 2;

// A host's event list of any length.
class HostList {
public:
  void Add(int32_t delta, uint8_t status, uint8_t data1, uint8_t data2) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof e;
    e.deltaFrames = delta;
    e.midiData[0] = char(status);
    e.midiData[1] = char(data1);
    e.midiData[2] = char(data2);
    m_events.push_back(e);
  }
  VstEvents* Events() {
    m_bytes.assign(offsetof(VstEvents, events) + m_events.size() * sizeof(VstEvent*), 0);
    auto* list = reinterpret_cast<VstEvents*>(m_bytes.data());
    list->numEvents = int32_t(m_events.size());
    auto** slots = reinterpret_cast<VstEvent**>(m_bytes.data() + offsetof(VstEvents, events));
    for (size_t i = 0; i < m_events.size(); ++i) slots[i] = reinterpret_cast<VstEvent*>(&m_events[i]);
    return list;
  }

private:
  std::vector<VstMidiEvent> m_events;
  std::vector<unsigned char> m_bytes;
};

struct Host {
  Host(std::vector<uint8_t> project, int block)
      : p(std::move(project)), block(block), left(size_t(block)), right(size_t(block)) {
    p.Dispatch(effSetProgram, 0, kBrightLead);
    p.Resume(kRate, block);
  }
  void Give(HostList& list) { p.Dispatch(effProcessEvents, 0, 0, list.Events()); }
  // Runs whole blocks for at least `seconds`; the RMS of the left output.
  double Run(double seconds) {
    float* outs[2] = {left.data(), right.data()};
    float* ins[2] = {nullptr, nullptr};
    double sum = 0;
    long n = 0;
    for (long done = 0; done < long(seconds * kRate); done += block) {
      p.effect->processReplacing(p.effect, ins, outs, block);
      for (float x : left) sum += double(x) * x, ++n;
    }
    return std::sqrt(sum / double(n));
  }
  // The messages about dropped host events after two idle passes.
  size_t DropMessages() {
    p.Dispatch(effIdle);
    p.Dispatch(effIdle);
    size_t n = 0;
    for (const platform::PendingMessage& m : platform::MessageSink::Drain())
      if (m.text.find("MIDI events") != std::string::npos) ++n;
    return n;
  }
  // Plays a chord and holds it for a quarter second; its RMS.
  double HoldChord() {
    HostList chord;
    for (uint8_t key : {60, 64, 67, 72}) chord.Add(0, 0x90, key, 100);
    Give(chord);
    return Run(0.25);
  }
  template <class Dsp>
  Dsp* FindDsp() {
    for (CDocOb* d : p.Project()->GetTopModule()->GetChildren())
      if (auto* m = dynamic_cast<CUG*>(d))
        if (auto* dsp = dynamic_cast<Dsp*>(m->GetDspObject())) return dsp;
    return nullptr;
  }

  DocPlugin p;
  int block;
  std::vector<float> left, right;
};

constexpr double kHeld = 1e-3;    // a held note is far louder
constexpr double kSilent = 1e-5;  // a released one, half a second on

class ManyHostEvents : public ::testing::Test {
protected:
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
  }
  void TearDown() override { platform::MessageSink::SetEchoToStderr(true); }
};

// A held note, then one call with `count` controller changes at delta 0 and
// the note-off at delta 10: the note ends in every row, also when the host
// sends more than the entry takes (the moot controller values go), and the
// "MIDI In" module holds what the entry takes.
TEST_F(ManyHostEvents, ANoteOffAfterManyControllerChangesEndsTheNote) {
  for (int block : {512, 4096}) {
    const size_t capacity = HostEventCapacity(block);
    for (size_t count : {size_t(0), size_t(399), size_t(400), size_t(512), size_t(4096), capacity + 100}) {
      SCOPED_TRACE("block " + std::to_string(block) + ", " + std::to_string(count) + " controller changes");
      Host h(SubtractiveInstrumentProject(), block);
      ASSERT_EQ(h.p.Vst()->HostEventCapacity(), capacity);
      const ug_midi_in* midiIn = h.FindDsp<ug_midi_in>();
      ASSERT_NE(midiIn, nullptr);
      EXPECT_EQ(midiIn->Capacity(), capacity);
      HostList on;
      on.Add(0, 0x90, 60, 100);
      h.Give(on);
      ASSERT_GT(h.Run(0.25), kHeld);
      HostList crowd;
      for (size_t i = 0; i < count; ++i) crowd.Add(0, 0xB0, 1, uint8_t(i % 128));
      crowd.Add(10, 0x80, 60, 0);
      h.Give(crowd);
      h.Run(0.5);
      EXPECT_LT(h.Run(0.25), kSilent) << "the note still sounds";
      const bool overflow = count + 1 > capacity;
      EXPECT_EQ(h.p.Vst()->DroppedHostEvents() > 0, overflow);
      EXPECT_EQ(midiIn->DroppedMessages(), 0u);
      EXPECT_EQ(h.DropMessages(), overflow ? 1u : 0u);
      if (overflow) {
        // Told once per instance.
        h.Give(crowd);
        h.Run(0.1);
        EXPECT_EQ(h.DropMessages(), 0u);
      }
    }
  }
}

// A panic, a note-off for every key on every channel, key by key (so the
// held notes' note-offs come late in the list): every held note ends.
TEST_F(ManyHostEvents, APanicSilencesEveryHeldNote) {
  for (int block : {512, 4096}) {
    SCOPED_TRACE("block " + std::to_string(block));
    Host h(SubtractiveInstrumentProject(), block);
    ASSERT_GT(h.HoldChord(), kHeld);
    HostList panic;
    for (int key = 0; key < 128; ++key)
      for (int channel = 0; channel < 16; ++channel) panic.Add(0, uint8_t(0x80 | channel), uint8_t(key), 0);
    h.Give(panic);
    h.Run(0.5);
    EXPECT_LT(h.Run(0.25), kSilent) << "a note still sounds";
    EXPECT_EQ(h.p.Vst()->DroppedHostEvents(), 0u);
  }
}

// A list far past what the entry takes of messages no later one makes moot
// (data entry, which this project ignores): the latest go, and every
// note-off stays, those after the crowd and one given when the entry is
// already full.
TEST_F(ManyHostEvents, ACrowdOfMessagesNothingMakesMootLosesTheLatestAndKeepsTheNoteOffs) {
  const int block = 512;
  const size_t capacity = HostEventCapacity(block);
  Host h(SubtractiveInstrumentProject(), block);
  ASSERT_GT(h.HoldChord(), kHeld);
  HostList crowd;
  for (size_t i = 0; i < 2 * capacity; ++i) crowd.Add(int32_t(i % size_t(block)), 0xBF, 38, uint8_t(i % 128));
  for (uint8_t key : {60, 64, 67}) crowd.Add(int32_t(key), 0x80, key, 0);
  h.Give(crowd);
  HostList last;
  last.Add(0, 0x80, 72, 0);
  h.Give(last);
  h.Run(0.5);
  EXPECT_LT(h.Run(0.25), kSilent) << "a note still sounds";
  // The crowd past what is left beside its three note-offs, and the one
  // the last note-off took the place of.
  EXPECT_EQ(h.p.Vst()->DroppedHostEvents(), 2 * capacity - (capacity - 3) + 1);
  EXPECT_EQ(h.DropMessages(), 1u);
}

// Floods that end sound with their last message: a held note (or a chord
// held by the sustain pedal), then one call of far more events than the
// entry takes, every one of which the last message outranks or makes moot
// nothing of. Whatever the flood, the notes end, and the drop is told once.
struct Flood {
  const char* name;
  bool sustained;  // a chord held by the pedal, not one held note
  // Adds the flood for a block of `block` samples and an entry that takes
  // `capacity` events.
  void (*add)(HostList& list, int block, size_t capacity);
};

int32_t Spread(size_t i, size_t n, int block) { return int32_t(i * size_t(block) / n); }

const Flood kFloods[] = {
    {"bank selects, then the pedal released", true,
     [](HostList& l, int block, size_t capacity) {
       for (size_t i = 0; i < capacity; ++i) l.Add(Spread(i, capacity, block), 0xB0, 0, uint8_t(i % 2));
       l.Add(block - 1, 0xB0, 64, 0);
     }},
    {"bank selects, then all notes off", false,
     [](HostList& l, int block, size_t capacity) {
       for (size_t i = 0; i < capacity; ++i) l.Add(Spread(i, capacity, block), 0xB0, 0, uint8_t(i % 2));
       l.Add(block - 1, 0xB0, 123, 0);
     }},
    {"note-offs of a silent key, then the held one's", false,
     [](HostList& l, int block, size_t capacity) {
       for (size_t i = 0; i < capacity; ++i) l.Add(Spread(i, capacity, block), 0x80, 61, 0);
       l.Add(block - 1, 0x80, 60, 0);
     }},
    {"short notes of other keys, then the held one's note-off", false,
     [](HostList& l, int block, size_t capacity) {
       for (size_t i = 0; i < capacity; ++i) {
         const auto key = uint8_t(62 + i % 39);
         l.Add(Spread(i, capacity, block), 0x90, key, 1);
         l.Add(Spread(i, capacity, block), 0x80, key, 0);
       }
       l.Add(block - 1, 0x80, 60, 0);
     }},
};

TEST_F(ManyHostEvents, AFloodEndsEveryNoteItsMessagesEndAndIsToldOnce) {
  for (const Flood& flood : kFloods) {
    for (int block : {512, 4096}) {
      SCOPED_TRACE(std::string(flood.name) + ", block " + std::to_string(block));
      Host h(SubtractiveInstrumentProject(), block);
      HostList start;
      if (flood.sustained) {
        start.Add(0, 0xB0, 64, 127);
        for (uint8_t key : {60, 64, 67, 72}) start.Add(1, 0x90, key, 100);
        h.Give(start);
        h.Run(0.05);
        HostList offs;
        for (uint8_t key : {60, 64, 67, 72}) offs.Add(0, 0x80, key, 0);
        h.Give(offs);
      } else {
        start.Add(0, 0x90, 60, 100);
        h.Give(start);
      }
      ASSERT_GT(h.Run(0.25), kHeld);
      HostList list;
      flood.add(list, block, HostEventCapacity(block));
      h.Give(list);
      h.Run(0.5);
      EXPECT_LT(h.Run(0.25), kSilent) << "a note still sounds";
      EXPECT_GT(h.p.Vst()->DroppedHostEvents(), 0u);
      EXPECT_EQ(h.DropMessages(), 1u);
    }
  }
}

// The hosted plug-in module's queue holds what the entry takes, at every
// block size, and takes a full call's worth without loss.
TEST_F(ManyHostEvents, AHostedPluginsModuleHoldsWhatTheEntryTakes) {
  HostedPluginSpec gate;
  gate.inputs = 2;
  gate.outputs = 2;
  gate.plugin.library = BuiltPlugin("vst2test_gate.so");
  ASSERT_TRUE(std::filesystem::exists(gate.plugin.library)) << gate.plugin.library;
  for (int block : {512, 4096}) {
    SCOPED_TRACE("block " + std::to_string(block));
    Host h(HostedPluginProject(gate), block);
    const ug_vst_plugin* hosted = h.FindDsp<ug_vst_plugin>();
    ASSERT_NE(hosted, nullptr);
    const size_t capacity = HostEventCapacity(block);
    EXPECT_EQ(hosted->MidiCapacity(), capacity);
    HostList crowd;
    for (size_t i = 0; i + 1 < capacity; ++i) crowd.Add(int32_t(i % size_t(block)), 0xB0, 1, uint8_t(i % 128));
    crowd.Add(block - 1, 0x80, 60, 0);
    h.Give(crowd);
    h.Run(0.05);
    EXPECT_EQ(hosted->MidiDropped(), 0u);
    EXPECT_EQ(h.p.Vst()->DroppedHostEvents(), 0u);
  }
}

}  // namespace
}  // namespace tw::test
