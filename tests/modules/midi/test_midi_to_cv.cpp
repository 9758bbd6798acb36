// "Midi to CV": pitch, gate, velocity, bend, portamento and the mono
// priorities, read sample by sample from probes on its outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "modules/midi/ug_midi_to_cv.h"
#include "tests/engine/EngineFixture.h"
#include "tests/modules/midi/MidiFixture.h"

namespace {

using tw::test::MidiSource;
using tw::test::Probe;
using tw::test::TestSource;

// Signals run at a tenth of their voltage, so a twelfth of a volt is 1/120 and an octave is 0.1.
constexpr float kSemitone = 1.0f / 120.0f;

// Note 69 gives 0.5 and each semitone adds 1/120: note 60 gives 0.5 - 9/120 = 0.425.
float PitchOf(int note) { return 0.5f + float(note - 69) / 120.0f; }

// Wires one converter between a MIDI source and three probes. The constructor ends with Start(),
// so each setting a test needs has to come in as an argument and be stored in its plug before that
// call.
struct CvGraph : tw::test::Graph {
  // priority: 0 Off, 1 Low, 2 High, 3 Last.
  explicit CvGraph(bool mono = false, int priority = 3, bool retrigger = true, float portamento = 0.0f)
      : tw::test::Graph(512) {
    source = Add<MidiSource>();
    cv = Add<ug_midi_to_cv>();
    porta = Add<TestSource>();
    porta->value = portamento;
    pitch = Add<Probe>();
    gate = Add<Probe>();
    velocity = Add<Probe>();
    ug_base::ConnectPlugs(source->GetPlug(0), cv->GetPlug(0));
    ug_base::ConnectPlugs(porta->GetPlug(0), cv->GetPlug(9));
    ug_base::ConnectPlugs(cv->GetPlug(4), pitch->GetPlug(0));
    ug_base::ConnectPlugs(cv->GetPlug(3), gate->GetPlug(0));
    ug_base::ConnectPlugs(cv->GetPlug(5), velocity->GetPlug(0));
    // The bend range in semitones; the pitch bend test counts on a full bend of 12.
    cv->GetPlug(2)->ListValue() = 12;
    cv->GetPlug(7)->ListValue() = mono ? 1 : 0;
    cv->GetPlug(8)->ListValue() = retrigger ? 1 : 0;
    cv->GetPlug(10)->ListValue() = static_cast<int16_t>(priority);
    Start();
  }
  // Queues one message at the absolute sample t and wakes the receiver. Send before running past
  // t, as the tests do by calling RunTo() afterwards.
  void Send(uint32_t t, int status, int d1, int d2) {
    source->out.Send(t, PackMidi(uint8_t(status), uint8_t(d1), uint8_t(d2)));
    source->out.plug->WakeDestinations();
  }
  // Shortens the last call so that the clock stops exactly at t: from 0 to 3000 it makes five
  // calls of 512 and one of 440. A t already reached does nothing.
  void RunTo(uint32_t t) {
    while (master->m_clock < t) master->ProcessSamples(int(std::min<uint32_t>(512, t - master->m_clock)));
  }
  // The probe of the given kind in voice v.
  Probe* InVoice(Probe* p, int v) {
    // A voice holds either the probe the test added or a copy whose m_original points back to it.
    // Polyphonic tests must read through here, while the mono tests read the added probes
    // directly.
    for (ug_base* m : top->VoiceAt(v)->m_modules)
      if (m == p || m->m_original == p) return static_cast<Probe*>(m);
    // Callers have to check for null, as a voice may hold neither.
    return nullptr;
  }
  MidiSource* source;
  ug_midi_to_cv* cv;
  TestSource* porta;
  Probe *pitch, *gate, *velocity;
};

TEST(MidiToCv, PitchIsFiveVoltsAtNote69AndATwelfthOfAVoltPerSemitone) {
  CvGraph g(true);
  const int notes[] = {69, 81, 57, 0, 127};
  uint32_t t = 1000;
  for (int n : notes) {
    // On and off are both queued before the engine runs, and the off comes 2000 samples later, so
    // every note starts with no other key down.
    g.Send(t, 0x90, n, 100);
    g.Send(t + 2000, 0x80, n, 0);
    g.RunTo(t + 4000);
    EXPECT_FLOAT_EQ(g.pitch->At(t + 10), PitchOf(n)) << n;
    t += 4000;
  }
  EXPECT_FLOAT_EQ(PitchOf(81), 0.6f);
  EXPECT_FLOAT_EQ(PitchOf(57), 0.4f);
}

TEST(MidiToCv, GateDropsForThreeSamplesAtEveryNoteOnAndVelocitySteps) {
  CvGraph g;
  g.Send(1000, 0x90, 60, 100);
  g.RunTo(3000);
  Probe* gate = g.InVoice(g.gate, 0);
  ASSERT_NE(gate, nullptr);
  EXPECT_EQ(gate->At(1000), 0.0f);
  EXPECT_EQ(gate->At(1002), 0.0f);
  EXPECT_EQ(gate->At(1003), 1.0f);
  EXPECT_FLOAT_EQ(g.InVoice(g.velocity, 0)->At(1000), 100.0f / 127.0f);
  // The clock stands at 3000 here, so the note off lands on the very first sample of the next run.
  g.Send(3000, 0x80, 60, 0);
  g.RunTo(5000);
  EXPECT_EQ(gate->At(2999), 1.0f);
  EXPECT_EQ(gate->At(3000), 0.0f);
  EXPECT_EQ(gate->At(3500), 0.0f);
}

TEST(MidiToCv, MonoLegatoRetriggersOnlyWhenAsked) {
  for (bool retrigger : {true, false}) {
    SCOPED_TRACE(retrigger);
    CvGraph g(true, 3, retrigger);
    g.Send(1000, 0x90, 60, 100);
    g.Send(3000, 0x90, 64, 100);  // legato: 60 is still down
    g.RunTo(5000);
    EXPECT_EQ(g.gate->At(2999), 1.0f);
    // The dip would cover samples 3000 to 3002, so 3001 tells the two modes apart, and by 3003 the
    // gate is high in both.
    EXPECT_EQ(g.gate->At(3001), retrigger ? 0.0f : 1.0f);
    EXPECT_EQ(g.gate->At(3003), 1.0f);
    EXPECT_FLOAT_EQ(g.pitch->At(3001), PitchOf(64));
    // Velocity ramps on the cubic curve in mono mode.
    EXPECT_FLOAT_EQ(g.velocity->At(3000 + 200), 100.0f / 127.0f);
  }
}

TEST(MidiToCv, PortamentoGlidesLegatoNotesOverItsTime) {
  EXPECT_NEAR(ug_midi_to_cv::PortamentoSeconds(0.5f), 0.079, 0.0005);
  EXPECT_NEAR(ug_midi_to_cv::PortamentoSeconds(1.0f), 2.52, 0.005);
  CvGraph g(true, 3, true, 0.5f);
  g.Send(1000, 0x90, 60, 100);
  g.Send(20000, 0x90, 72, 100);
  g.RunTo(40000);
  // About 3480 samples, so the midpoint check falls near 21740, where the pitch should be (0.425 +
  // 0.525) / 2 = 0.475.
  const double samples = ug_midi_to_cv::PortamentoSeconds(0.5f) * 44100.0;
  EXPECT_FLOAT_EQ(g.pitch->At(19999), PitchOf(60));  // the first note never glides
  EXPECT_NEAR(g.pitch->At(20000 + uint32_t(samples / 2)), (PitchOf(60) + PitchOf(72)) / 2, 0.001);
  // This and the next check bracket the end of the glide: still below the target 50 samples early,
  // exactly on it 5 samples late.
  EXPECT_LT(g.pitch->At(20000 + uint32_t(samples) - 50), PitchOf(72));
  EXPECT_FLOAT_EQ(g.pitch->At(20000 + uint32_t(samples) + 5), PitchOf(72));
  // A note on after every key is up does not glide.
  g.Send(40000, 0x80, 60, 0);
  // Both keys have to go up, since one still held would make the next note legato and let it
  // glide.
  g.Send(40000, 0x80, 72, 0);
  g.Send(42000, 0x90, 48, 100);
  g.RunTo(44000);
  EXPECT_FLOAT_EQ(g.pitch->At(42001), PitchOf(48));
}

TEST(MidiToCv, MonoPriorities) {
  struct Step {
    int status, note;
    int sounding;  // the note whose pitch sounds after the step; -1: gate low
  };
  struct Case {
    const char* what;
    int priority;
    std::vector<Step> steps;
  };
  // In "low", 64 pressed over 60 changes nothing, letting 60 go brings up the held 64, and
  // pressing 60 again takes the pitch back.
  const Case cases[] = {
      {"low", 1, {{0x90, 60, 60}, {0x90, 64, 60}, {0x80, 60, 64}, {0x90, 60, 60}, {0x80, 64, 60}, {0x80, 60, -1}}},
      {"high", 2, {{0x90, 64, 64}, {0x90, 60, 64}, {0x80, 64, 60}, {0x80, 60, -1}}},
      {"last", 3, {{0x90, 60, 60}, {0x90, 64, 64}, {0x90, 67, 67}, {0x80, 67, 64}, {0x80, 64, 60}, {0x80, 60, -1}}},
      {"last, an older key let go first", 3, {{0x90, 60, 60}, {0x90, 64, 64}, {0x80, 60, 64}, {0x80, 64, -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CvGraph g(true, c.priority);
    uint32_t t = 1000;
    for (const Step& s : c.steps) {
      g.Send(t, s.status, s.note, 100);
      g.RunTo(t + 1000);
      if (s.sounding < 0) {
        // Reading 500 samples after the step leaves any three-sample retrigger dip well behind.
        EXPECT_EQ(g.gate->At(t + 500), 0.0f) << s.note;
      } else {
        EXPECT_EQ(g.gate->At(t + 500), 1.0f) << s.note;
        EXPECT_FLOAT_EQ(g.pitch->At(t + 500), PitchOf(s.sounding)) << s.note;
      }
      t += 1000;
    }
  }
}

TEST(MidiToCv, PitchBendMovesOverASixtiethOfASecond) {
  CvGraph g(true);
  g.Send(1000, 0x90, 69, 100);
  // Data bytes 127, 127 make 16383, which is 8191 above the centre of 8192; hence the factor
  // 8191/8192 in the checks.
  g.Send(5000, 0xE0, 127, 127);  // full up: 12 semitones
  g.RunTo(8000);
  EXPECT_FLOAT_EQ(g.pitch->At(4999), 0.5f);
  // A sixtieth of a second is 735 samples, so 367 is halfway and the pitch should be near 0.55.
  EXPECT_GT(g.pitch->At(5000 + 367), 0.54f);
  EXPECT_LT(g.pitch->At(5000 + 367), 0.56f);
  EXPECT_NEAR(g.pitch->At(5000 + 740), 0.5f + 12 * kSemitone * 8191.0f / 8192.0f, 1e-5);
  // A note on while the bend is up starts bent at once.
  g.Send(8000, 0x80, 69, 0);
  g.Send(9000, 0x90, 57, 100);
  g.RunTo(10000);
  EXPECT_NEAR(g.pitch->At(9001), PitchOf(57) + 12 * kSemitone * 8191.0f / 8192.0f, 1e-5);
}

}  // namespace
