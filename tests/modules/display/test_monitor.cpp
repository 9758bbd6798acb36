// "Monitor": pass-through, the texts it prints (MIDI, time stamps, input
// states, values), the check that a static input stays still, and the
// deliberate stall of "Engine Overload test".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/midi/ControllerNames.h"
#include "modules/display/ug_monitor.h"
#include "tests/modules/Interposers.h"
#include "tests/modules/display/MeterTestFixture.h"

namespace {

using namespace tw::test::mt;
using tw::test::Graph;

// The seconds are cut to three decimals, not rounded, and the bracket holds the samples left over
// after the whole seconds. 66150 at 44100 Hz is one second plus 22050 samples, hence 1.500. The
// rate loses its fraction first: 44099 at 44100.9 Hz gives 0.999 and 44099 samples left.
TEST(Monitor, TimeStamps) {
  struct Case {
    // Unsigned, because sample times use the full 32 bits: the 4000000000 case lies above the
    // largest int32_t and must still give 41666 seconds and 64000 samples.
    uint32_t t;
    float rate;
    const char* text;
  };
  const Case cases[] = {
      {66150, 44100.0f, "  1.500 sec (22050 samps) "},
      {0, 44100.0f, "  0.000 sec (00000 samps) "},
      {44099, 44100.9f, "  0.999 sec (44099 samps) "},
      {4000000000u, 96000.0f, "41666.666 sec (64000 samps) "},
      // A rate below 1 Hz is taken as 1 Hz instead of dividing by zero.
      {100, 0.5f, "100.000 sec (00000 samps) "},
      {7, 0.0f, "  7.000 sec (00000 samps) "},
  };
  for (const Case& c : cases) {
    char text[64];
    ug_monitor::FormatTime(text, sizeof text, c.t, c.rate);
    EXPECT_STREQ(text, c.text) << c.t << " at " << c.rate;
  }
}

TEST(Monitor, MidiTexts) {
  // Fills the controller names that the two 0xB0 cases expect, "Volume" and "General Purpose", so
  // it has to come before the first FormatMidi call.
  BuildControllerNameList();
  struct Case {
    int status, d1, d2;
    const char* text;
  };
  const Case cases[] = {
      {0x90, 60, 100, "Note On  ( 60,100)\n"},
      {0x93, 60, 0, "Note Off ( 60,  0)\n"},  // velocity 0 is a note off
      {0x80, 61, 64, "Note Off ( 61, 64)\n"},
      {0xA0, 60, 5, "Patern (60)\n"},
      {0xB0, 7, 0x40, "Control (7 - Volume 0x40 )\n"},
      {0xB0, 16, 1, "Control (16 - General Purpose 0x01 )\n"},  // names cut to 20 characters
      {0xC5, 12, 0, "Prg change ( 12)\n"},
      {0xD0, 99, 0, "Channel Pressure ( 99)\n"},
      {0xE0, 3, 64, "Bender (  3)\n"},
      {0xF8, 0, 0, "Byte = f0 00 00\n"},
      {0x00, 0, 0, "Zeros bytes!\n"},
  };
  for (const Case& c : cases) {
    char text[96];
    // The channel does not show in the text: status 0x93 reads like a note on channel 0, and 0xF8
    // prints as f0 because the low four bits are dropped. The bender text shows the first data
    // byte, 3, and not the second, 64.
    ug_monitor::FormatMidi(text, sizeof text, PackMidi(uint8_t(c.status), uint8_t(c.d1), uint8_t(c.d2)));
    EXPECT_STREQ(text, c.text) << std::hex << c.status;
  }
}

// Has no process function of its own. A test sends through the public member out, with the sample
// time it wants.
class MidiSource : public ug_base {
public:
  ug_base* Create() override { return new MidiSource; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&out, DR_OUT, DT_MIDI, "MIDI Out"));
  }
  midi_output out;
};

// Wires the monitor by plug index, in the order that the "Monitor" row of
// test_meter_test_registration.cpp fixes: 0 MIDI in, 2 signal in, 3 signal out, 9 overload switch.
struct MonitorGraph {
  // The defaults keep the value lines out of the other tests: a print time of 0 prints none. Mode
  // 2 is "In Voltage" in the list of the Disp Mode plug, and mode 3 is "Denormal Count".
  explicit MonitorGraph(double printTime = 0.0, int16_t dispMode = 2) {
    src = g.Add<Signal>();
    midi = g.Add<MidiSource>();
    overload = g.Add<BoolSource>();
    mon = g.Add<ug_monitor>();
    sink = g.Add<Sink>();
    twin = std::make_unique<Twin>(mon);
    // Both parameters are set here, before a test calls Start, so the monitor opens with them.
    mon->GetPlug(4)->DoubleValue() = printTime;
    mon->GetPlug(7)->ListValue() = dispMode;
    ug_base::ConnectPlugs(src->GetPlug(0), mon->GetPlug(2));
    ug_base::ConnectPlugs(midi->GetPlug(0), mon->GetPlug(0));
    ug_base::ConnectPlugs(overload->GetPlug(0), mon->GetPlug(9));
    ug_base::ConnectPlugs(mon->GetPlug(3), sink->GetPlug(0));
  }
  // Lines printed so far (the GUI side refreshes the twin).
  std::vector<std::string> Lines() {
    g.app.refresh.RefreshAll();
    return twin->lines;
  }
  // Counts the lines that contain part, not the occurrences within a line. It refreshes the twin
  // first through Lines, so it covers what was printed up to the call.
  size_t Count(const std::string& part) {
    const auto lines = Lines();
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(part) != std::string::npos; }));
  }
  Graph g;
  Signal* src;
  MidiSource* midi;
  BoolSource* overload;
  ug_monitor* mon;
  Sink* sink;
  // Declared after g, so it is destroyed before the graph that holds its monitor.
  std::unique_ptr<Twin> twin;
};

TEST(Monitor, PassesItsInputThroughAndPrintsMidiAndStates) {
  MonitorGraph m;
  m.src->f = [](uint32_t t) { return 0.001f * float(t % 100); };
  m.g.Start();
  m.src->Run();
  // Velocity 0, so the text expected below is a Note Off although the status byte is 0x90.
  m.midi->out.Send(300, PackMidi(0x90, 64, 0));
  Play(m.g, 1024);
  // Compared with ==, sample by sample: the pass-through may neither scale nor delay the signal.
  for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(m.sink->got[i], m.src->f(uint32_t(i))) << i;
  ASSERT_FALSE(m.sink->states.empty());
  EXPECT_EQ(m.sink->states.back().second, ST_RUN);
  const auto lines = m.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Open");
  EXPECT_EQ(m.Count("Inp Status ST_RUN."), 1u);
  EXPECT_EQ(m.Count("Note Off ( 64,  0)\n"), 1u);
  EXPECT_EQ(m.mon->StatusToShow(), ST_RUN);
  // A running input has to keep the monitor awake, otherwise the samples would stop passing
  // through.
  EXPECT_FALSE(m.mon->sleeping);
}

TEST(Monitor, AStaticInputThatChangesTwiceGivesOneError) {
  MonitorGraph m;
  // Declared static from 1000 on, the input still steps at 1500 and at 2000. The one line expected
  // is the step at 2000, from 0.2 to 0.3, printed as 2.00 V and 3.00 V because a sample of 1.0
  // stands for 10 V. 2000 / 44100 gives the 0.045 sec.
  m.src->f = [](uint32_t t) { return t < 1500 ? 0.1f : t < 2000 ? 0.2f : 0.3f; };
  m.g.Start();
  m.src->Run();
  Play(m.g, 1000);
  m.src->GetPlug(0)->TransmitState(1000, ST_STATIC);
  Play(m.g, 3000);
  EXPECT_EQ(m.Count("Inp Status ERR"), 1u);
  EXPECT_EQ(m.Count("  0.045 sec (02000 samps) Inp Status ERR. Input 2.00 V ->  3.00 V"), 1u);
}

TEST(Monitor, PrintTimeSetsTheValuePrintPeriod) {
  struct Case {
    double seconds;
    size_t lines;  // in 100000 samples of a changing input at 44100 Hz
  };
  // The period in samples is seconds times rate: 0.5 s is 22050 samples, which fits four times
  // into 100000, and 1 s fits twice. Zero turns the printing off.
  for (const Case c : {Case{0.0, 0}, Case{0.5, 4}, Case{1.0, 2}}) {
    MonitorGraph m(c.seconds, 2);
    m.src->f = [](uint32_t t) { return float(t) * 1e-6f; };
    m.g.Start();
    m.src->Run();
    Play(m.g, 100000);
    EXPECT_EQ(m.Count(" Volts\n"), c.lines) << c.seconds;
  }
  MonitorGraph m(0.5, 2);
  m.src->f = [](uint32_t t) { return float(t) * 1e-6f; };
  m.g.Start();
  m.src->Run();
  // One sample more than the period, so that sample 22050 is still processed. Its value is
  // 0.02205, which prints as 0.220500 Volts.
  Play(m.g, 22051);
  EXPECT_EQ(m.Count("0.220500 Volts\n"), 1u) << "the first value is printed at 22050 samples";
}

TEST(Monitor, CountsDenormalSamples) {
  MonitorGraph m(0.1, 3);
  // 1e-40 lies below the smallest normal float, about 1.18e-38, but is not zero, so one sample in
  // ten is denormal.
  m.src->f = [](uint32_t t) { return t % 10 == 0 ? 1e-40f : 0.5f; };
  m.g.Start();
  m.src->Run();
  Play(m.g, 4411);  // the print at 4410 sees samples 0..4409
  // One more than the printed number: sample 4410 is itself denormal and is counted after the
  // print, which saw the 441 multiples of ten from 0 to 4400.
  EXPECT_EQ(m.mon->DenormalCount(), 442);
  EXPECT_EQ(m.Count("441 Denormals\n"), 1u);
}

TEST(Monitor, EngineOverloadTestStallsOncePerSwitchOn) {
  MonitorGraph m;
  m.g.Start();
  // In place before the first switch-on, so the test takes no real 300 ms pauses.
  tw::test::watch::SleepWatch watch(true);  // recorded, not slept
  Play(m.g, 512);
  // The times 600, 1100 and 1700 each fall inside the 512 samples played next. The two switch-ons
  // give the two sleeps expected, while the switch-off at 1100 and the blocks played with the
  // switch left on add none.
  m.overload->Set(true, 600);
  Play(m.g, 512);
  m.overload->Set(false, 1100);
  Play(m.g, 512);
  m.overload->Set(true, 1700);
  Play(m.g, 512);
  const auto sleeps = watch.Sleeps();
  ASSERT_EQ(sleeps.size(), 2u);
  for (auto s : sleeps) EXPECT_EQ(s, std::chrono::milliseconds(300));
}

}  // namespace
