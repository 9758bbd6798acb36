// Counts heap calls made while the MIDI modules run: a looping file drives
// "Midi to CV", "Drum Trigger", "Controllers", "MIDI Filter", "MIDI
// Adder2", "Trigger to MIDI", "MIDI Monitor" and "MIDI Recorder", and the
// host's MIDI reaches "MIDI In"; after a warm-up (every voice made, one
// loop of the file played) nothing may allocate, and the recorder's file is
// written off the audio thread. The allocator of this test binary is
// replaced (tests/kit/AllocationCounter), so it is its own executable.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "modules/Modules.h"
#include "modules/midi/MidiInputModules.h"
#include "modules/midi/SmallMidiModules.h"
#include "modules/midi/ug_drum_trigger.h"
#include "modules/midi/ug_midi_recorder.h"
#include "modules/midi/ug_midi_to_cv.h"
#include "tests/kit/AllocationCounter.h"
#include "tests/modules/midi/PlayerFixture.h"

namespace {

using tw::test::PlayerGraph;

// An audio input that reads its samples and keeps nothing.
class Nop : public ug_base {
public:
  Nop() { SET_PROCESS_FUNC(&Nop::Run); }
  ug_base* Create() override { return new Nop; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in, DR_IN, "In", "0"));
  }
  void Run(int pos, int n) {
    for (int i = 0; i < n; ++i) sum += in[pos + i];
  }
  float* in = nullptr;
  double sum = 0;
};

TEST(MidiModuleAllocations, NoneWhileTheModulesRunAfterWarmUp) {
  std::atomic<bool>& counting = tw::kit::AllocationCounting();
  std::atomic<long>& count = tw::kit::AllocationCount();
  count = 0;
  counting = true;
  int* volatile probe = new int(1);  // the hook counts in this binary
  delete probe;
  counting = false;
  ASSERT_EQ(count.load(), 1);

  tw::RegisterModules();
  tw::kit::MidiFile f(1, 96);
  f.AddTrack().Tempo(0, 400000);
  auto& t = f.AddTrack();
  for (uint32_t i = 0; i < 64; ++i) {
    const uint32_t at = i * 24;
    t.NoteOn(at, 0, 48 + int(i % 24), 100).NoteOff(at + 40, 0, 48 + int(i % 24));
    t.NoteOn(at, 9, i % 2 ? 38 : 36, 90).NoteOff(at + 6, 9, i % 2 ? 38 : 36);
    t.ControlChange(at, 0, 7, int(i)).PitchBend(at + 3, 0, 8192 + int(i) * 20).ChannelPressure(at + 5, 0, int(i));
  }
  const std::string path = tw::test::WriteTempFile("alloc.mid", f.Encode());
  const std::string recorded = tw::test::TempPath("alloc_recorded.mid");

  PlayerGraph g(path, 512);
  g.SetParameter("Loop Mode", true);
  tw::test::ConsoleTwin console;
  UPlug* out = g.player->GetPlug(2);
  auto* cv = g.Add<ug_midi_to_cv>();
  ug_base::ConnectPlugs(out, cv->GetPlug(0));
  for (int pin : {3, 4, 5, 6}) ug_base::ConnectPlugs(cv->GetPlug(pin), g.Add<Nop>()->GetPlug(0));
  // One note source per container: the drums get one of their own.
  auto* drumBox = g.Add<ug_container>();
  auto* drums = g.Add<ug_drum_trigger>(drumBox);
  ug_base::ConnectPlugs(out, drums->GetPlug(0));
  for (int pin : {5, 6, 7, 8}) ug_base::ConnectPlugs(drums->GetPlug(pin), g.Add<Nop>(drumBox)->GetPlug(0));
  auto* controllers = g.Add<ug_midi_controllers>();
  ug_base::ConnectPlugs(out, controllers->GetPlug(0));
  for (int pin = 6; pin < 12; ++pin) ug_base::ConnectPlugs(controllers->GetPlug(pin), g.Add<Nop>()->GetPlug(0));
  auto* filter = g.Add<ug_midi_filter>();
  ug_base::ConnectPlugs(out, filter->GetPlug(0));
  auto* trigger = g.Add<ug_cv_midi>();
  ug_base::ConnectPlugs(cv->GetPlug(3), trigger->GetPlug(0));
  ug_base::ConnectPlugs(cv->GetPlug(4), trigger->GetPlug(1));
  auto* monitor = g.Add<ug_midi_monitor>();
  monitor->SetDocument(&console);
  auto* recorder = g.Add<ug_midi_recorder>();
  recorder->GetPlug(0)->TextValue() = recorded;
  auto* in = g.Add<ug_midi_in>();
  // The filter and "MIDI In" merge into the monitor and the recorder
  // through "MIDI Adder2".
  ug_base::ConnectPlugs(filter->GetPlug(1), monitor->GetPlug(0));
  ug_base::ConnectPlugs(in->GetPlug(0), monitor->GetPlug(0));
  ug_base::ConnectPlugs(filter->GetPlug(1), recorder->GetPlug(1));
  ug_base::ConnectPlugs(in->GetPlug(0), recorder->GetPlug(1));
  ug_base::ConnectPlugs(trigger->GetPlug(4), g.Add<ug_midi_out>()->GetPlug(0));
  g.Start();

  const uint32_t loop = static_cast<uint32_t>(uint64_t(64 * 24) * 400000 * 44100 / 96000000);
  auto feedHost = [&] {
    g.master->SendHostMidiToTaps(g.master->m_clock + 7, PackMidi(0x90, 60, 1));
    g.master->SendHostMidiToTaps(g.master->m_clock + 9, PackMidi(0x80, 60, 0));
  };
  for (uint32_t done = 0; done < 2 * loop; done += 512) {
    feedHost();
    g.master->ProcessSamples(512);
  }
  std::string line;
  while (console.lines.Take(line)) {
  }
  g.sink->got.reserve(g.sink->got.size() + 100000);
  count = 0;
  counting = true;
  for (uint32_t done = 0; done < 2 * loop; done += 512) {
    feedHost();
    g.master->ProcessSamples(512);
    if (done % 8192 == 0) {
      counting = false;
      while (console.lines.Take(line)) {
      }
      counting = true;
    }
  }
  counting = false;
  EXPECT_EQ(count.load(), 0);
  g.top->Close();
  monitor->SetDocument(nullptr);
  EXPECT_EQ(recorder->DroppedEvents(), 0);
}

}  // namespace
