// Shared tables, output ramps, MIDI helpers and the controller names.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"
#include "engine/midi/ControllerNames.h"
#include "engine/midi/MidiEvent.h"
#include "engine/modules/ug_midi_device.h"
#include "engine/modules/smart_output.h"

using namespace tw::test;

TEST(LookupTables, SharedByNameAndRefilledForANewKey) {
  Graph g;
  auto* a = g.Add<TestSource>();
  auto* b = g.Add<TestSource>();
  ULookup *ta = nullptr, *tb = nullptr;
  // The first request makes an unfilled table. Sizing it, writing the values and setting the
  // filled flag are left to the module that asked, and a second module with the same name and key
  // then finds the work done.
  a->GetSharedLookup("osc pitch lookup", ta, 44100);
  ASSERT_NE(ta, nullptr);
  EXPECT_FALSE(ta->filled);
  ta->SetSize(514);
  for (int i = 0; i < 514; ++i) ta->SetValue(i, float(i));
  ta->filled = true;
  b->GetSharedLookup("osc pitch lookup", tb, 44100);
  EXPECT_EQ(ta, tb);
  EXPECT_TRUE(tb->filled);
  // The name is known but the key differs, so the old values don't hold any more and the caller is
  // told to compute them again.
  b->GetSharedLookup("osc pitch lookup", tb, 48000);
  EXPECT_FALSE(tb->filled);

  ULookup t;
  t.SetSize(514);
  for (int i = 0; i < 514; ++i) t.SetValue(i, float(i * i));
  // Positions are scaled by 512: 0.5 * 512 = 256, an exact entry, so the result is 256 squared.
  EXPECT_EQ(t.GetValueInterpolated(0.5f), 256.0f * 256.0f);
  // 0.5009765625 * 512 = 256.5, halfway between two entries, so the result is their mean.
  EXPECT_EQ(t.GetValueInterpolated(0.5009765625f), (256.0f * 256.0f + 257.0f * 257.0f) / 2);
  // Positions below zero are held at the first entry.
  EXPECT_EQ(t.GetValueInterpolated(-3.0f), 0.0f);
  // Very small values are stored as zero: 1e-25 and -1e-21 are dropped, while -1e-19 is kept.
  const std::pair<float, float> stored[] = {{1e-25f, 0.0f}, {-1e-19f, -1e-19f}, {0.0f, 0.0f}, {-1e-21f, 0.0f}};
  for (auto [in, out] : stored) {
    t.SetValue(3, in);
    EXPECT_EQ(t.GetValue(3), out) << in;
  }
}

// A master that runs without an application (or beside one that keeps no
// tables) shares the tables of its modules itself.
TEST(LookupTables, AMasterWithoutAnApplicationKeepsThemItself) {
  TwAudioMaster master(nullptr);
  TestSource a, b;
  a.SetAudioMaster(&master);
  b.SetAudioMaster(&master);
  ULookup *fa = nullptr, *fb = nullptr;
  a.GetSharedLookup("db Curve", fa, -1);
  b.GetSharedLookup("db Curve", fb, -1);
  ASSERT_NE(fa, nullptr);
  EXPECT_EQ(fa, fb);
  ULookup_Integer* ia = nullptr;
  a.GetSharedLookupInteger("osc pitch lookup", ia, 44100);
  ASSERT_NE(ia, nullptr);
  ia->filled = true;
  // Asking with another key gives back the same table object with its filled flag cleared, so
  // pointers that modules hold stay good.
  EXPECT_EQ(master.GetLookupTable("osc pitch lookup", 48000, tw::LookupKind::Integer), ia);
  EXPECT_FALSE(ia->filled) << "a new key asks for a refill";
  a.SetAudioMaster(nullptr);
  b.SetAudioMaster(nullptr);

  BasicGraph<NullApp> g;
  auto* c = g.Add<TestSource>();
  ULookup* fc = nullptr;
  c->GetSharedLookup("db Curve", fc, -1);
  EXPECT_NE(fc, nullptr);
}

TEST(LookupTables, SincTableRowsAreNormalisedWindowedSincs) {
  const float* s = SincInterpolationTable();
  // A second call must return the same table, not a new one.
  ASSERT_EQ(s, SincInterpolationTable());
  // There are 33 rows of 8 taps. Row r is for a shift of r/32 of a sample, so row 32 is a whole
  // sample.
  for (int r = 0; r <= 32; ++r) {
    double sum = 0;
    for (int j = 0; j < 8; ++j) {
      sum += s[8 * r + j];
      // Subnormal numbers can slow down arithmetic a great deal on many processors, so none may be
      // in the table.
      ASSERT_NE(std::fpclassify(s[8 * r + j]), FP_SUBNORMAL);
    }
    // Taps that add up to 1 keep a constant signal at its level for every shift.
    EXPECT_NEAR(sum, 1.0, 1e-6) << "row " << r;
  }
  int best = 0;
  for (int j = 1; j < 8; ++j)
    if (s[j] > s[best]) best = j;
  EXPECT_EQ(best, 3);
  EXPECT_FLOAT_EQ(s[3], 1.0f);  // phase 0 passes the sample through
  // Row 32 starts at 8 * 32 = 256. A shift of a whole sample is row 0 moved by one tap, so its
  // first tap is 0 and tap j + 1 equals tap j of row 0. The loop stops at 7 because 257 + 7 would
  // be past the last row.
  EXPECT_EQ(s[256], 0.0f);
  for (int j = 0; j < 7; ++j) EXPECT_FLOAT_EQ(s[257 + j], s[j]);
  // Half a sample: symmetric taps around the middle.
  for (int j = 0; j < 4; ++j) EXPECT_NEAR(s[8 * 16 + j], s[8 * 16 + 7 - j], 1e-6);
}

namespace {
// Drives a smart_output by hand on the source's output plug. The graph is never started, so the
// state events it sends stay queued at the recorder, where States can read them without taking
// them.
struct Ramp {
  Graph g{128};
  TestSource* src;
  Recorder* rec;
  smart_output so;
  Ramp(int curve, int len) : so(curve, len) {
    src = g.Add<TestSource>();
    rec = g.Add<Recorder>();
    ug_base::ConnectPlugs(src->GetPlug(0), rec->GetPlug(0));
    src->GetPlug(0)->m_state = ST_STOP;
    so.SetPlug(src->GetPlug(0));
    // Matches the sample given to SetValue in the tests, so the ramp begins at buffer position 0.
    src->m_clock = 1000;
  }
  std::vector<float> Run(int n) {
    bool canSleep = true;
    so.Process(0, n, canSleep);
    return std::vector<float>(src->GetPlug(0)->GetSamplePtr(), src->GetPlug(0)->GetSamplePtr() + n);
  }
  std::vector<std::pair<uint32_t, int>> States() {
    std::vector<std::pair<uint32_t, int>> r;
    for (ug_event* e = rec->FirstEvent(); e; e = e->next) r.push_back({e->timeStamp, e->parm1});
    return r;
  }
};
}  // namespace

TEST(SmartOutput, StepLinearAndCubicRamps) {
  struct Case {
    int curve;
    std::vector<float> samples;
    std::vector<std::pair<uint32_t, int>> states;
  };
  // Ramps go from 0 to 1 in 4 samples. At x = 0.25 the cubic gives 3x^2 - 2x^3 = 0.1875 - 0.03125
  // = 0.15625. The static state comes with the last ramp sample, 1000 + 4 - 1 = 1003; a step has
  // no run and is static at once.
  const Case cases[] = {
      {smart_output::CURVE_STEP, {1.0f, 1.0f, 1.0f, 1.0f}, {{1000, ST_STATIC}}},
      {smart_output::CURVE_LINEAR, {0.25f, 0.5f, 0.75f, 1.0f}, {{1000, ST_RUN}, {1003, ST_STATIC}}},
      {smart_output::CURVE_CUBIC, {0.15625f, 0.5f, 0.84375f, 1.0f}, {{1000, ST_RUN}, {1003, ST_STATIC}}},
  };
  for (const Case& c : cases) {
    Ramp r(c.curve, 4);
    r.so.SetValue(1000, 1.0f);
    auto got = r.Run(4);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.samples[i], 1e-6) << "curve " << c.curve << " sample " << i;
    EXPECT_EQ(r.States(), c.states) << "curve " << c.curve;
    EXPECT_TRUE(r.so.IsSettled());
    // The same target again while settled does nothing.
    r.so.SetValue(1010, 1.0f);
    EXPECT_EQ(r.States().size(), c.states.size());
  }
}

TEST(SmartOutput, HoldsTheSettledValueForOneBlockThenLetsTheModuleSleep) {
  Ramp r(smart_output::CURVE_STEP, 1);
  r.so.SetValue(1000, 0.5f);
  // Set to true again before each call, because a false left by the call before would hide what
  // this one answers.
  bool canSleep = true;
  r.so.Process(0, 64, canSleep);
  EXPECT_FALSE(canSleep);
  canSleep = true;
  r.so.Process(64, 64, canSleep);
  EXPECT_FALSE(canSleep);
  canSleep = true;
  r.so.Process(0, 64, canSleep);
  EXPECT_FALSE(canSleep);
  canSleep = true;
  // The answer of this call is not checked; the next one must allow sleep.
  r.so.Process(64, 64, canSleep);
  canSleep = true;
  r.so.Process(0, 64, canSleep);
  EXPECT_TRUE(canSleep);
  float* s = r.src->GetPlug(0)->GetSamplePtr();
  // Both halves of the buffer must hold the value, since readers keep seeing it while the module
  // sleeps.
  for (int i = 0; i < 128; ++i) ASSERT_EQ(s[i], 0.5f);
}

TEST(MidiHelpers, RingLosesTheOldestWhenFull) {
  MidiEventRing ring;
  // The ring has 400 places, so event 400 lands in place 0 and the next write goes to 1.
  for (int i = 0; i < 401; ++i) ring.Put({i, 0, 0x90 + (i % 16)});
  EXPECT_EQ(ring.WriteIndex(), 1);
  EXPECT_EQ(ring.Peek(0).timeStamp, 400);  // event 0 was overwritten
  EXPECT_EQ(ring.Peek(2).timeStamp, 2);
  // Place 1 held event 1, whose message was 0x91. It reads 0 now because Put also clears the place
  // after the one it writes, which marks the end for a reader.
  EXPECT_EQ(ring.Peek(ring.WriteIndex()).message, 0);
  int index = 399;
  // Get moves the caller's index on and wraps it from 399 to 0.
  EXPECT_EQ(ring.Get(index).timeStamp, 399);
  EXPECT_EQ(index, 0);
}

TEST(MidiHelpers, ChannelFilterPassesItsChannelAndSystemMessages) {
  Graph g;
  struct Dev : ug_midi_device {
    void OnMidiData(uint32_t t, int32_t m) override { got.push_back({t, m}); }
    std::vector<std::pair<uint32_t, int32_t>> got;
  };
  struct Sender : ug_base {
    void ListPlugs(std::vector<InterfaceObject>& l) override {
      l.push_back(InterfaceObject::Var(&out, DR_OUT, DT_MIDI, "MIDI Out"));
    }
    midi_output out;
  };
  auto* tx = g.Add<Sender>();
  auto* dev = g.Add<Dev>();
  ug_base::ConnectPlugs(tx->GetPlug(0), dev->GetPlug(1));
  // Channels count from 0, so 2 matches the low four bits of status 0x92.
  dev->m_midi_in.channel = 2;
  g.Start();
  // The status is in the lowest byte: 0x92 passes, 0x93 is for another channel, and 0xF8 is a
  // system message, which has no channel.
  for (int32_t m : {0x403C92, 0x403C93, 0xF8}) tx->out.Send(10, m);
  g.master->ProcessSamples(64);
  EXPECT_EQ(dev->got, (std::vector<std::pair<uint32_t, int32_t>>{{10, 0x403C92}, {10, 0xF8}}));
  // 0xBC loses its top bit and becomes 0x3C, and 0xFF becomes 0x7F.
  EXPECT_EQ(PackMidi(0x90, 0xBC, 0xFF), 0x7F3C90);  // data bytes keep 7 bits
}

TEST(MidiHelpers, HysteresisAndFourteenBitValues) {
  struct Step {
    bool state;
    float x;
    bool changed;
    bool after;
  };
  // An open gate needs a lower value to close than a closed one needs to open. 0.3 is not enough
  // to open and 0.34 is; 0.2 keeps an open gate open and 0.16 closes it.
  const Step steps[] = {
      {false, 0.3f, false, false}, {false, 0.34f, true, true}, {true, 0.2f, false, true}, {true, 0.16f, true, false}};
  for (const Step& s : steps) {
    bool st = s.state;
    EXPECT_EQ(GateHysteresis(s.x, st), s.changed) << s.x;
    EXPECT_EQ(st, s.after) << s.x;
  }
  int v = 0;
  SetDataEntryMsb(v, 127);
  // The coarse byte at its maximum must reach full scale alone, for senders that never send the
  // fine one.
  EXPECT_FLOAT_EQ(ControllerValueToFloat(v), 1.0f);
  SetDataEntryLsb(v, 5);
  EXPECT_EQ(v, (127 << 7) + 5);
  SetParamNumberMsb(v, 1);
  // Only the upper seven bits are replaced: 128 + 5 = 133.
  EXPECT_EQ(v, (1 << 7) + 5);
  uint8_t hdr[8] = {'M', 'T', 'h', 'd', 6, 0, 0, 0};
  // Each of the two 4-byte words is reversed on its own: the tag turns into "dhTM", and 6, 0, 0, 0
  // into 0, 0, 0, 6.
  ByteSwapChunkHeader(hdr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(hdr), 4), "dhTM");
  EXPECT_EQ(hdr[7], 6);
}

TEST(ControllerNamesTest, BuiltFromTheListText) {
  BuildControllerNameList();
  BuildControllerNameList();  // a second call changes nothing
  // Numbers without a name in the list give just the number, as 3 does. Controller 33 is the fine
  // half of controller 1, since MIDI pairs n with n + 32.
  const std::pair<int, const char*> names[] = {{0, "0 - Bank Select"},
                                               {3, "3"},
                                               {7, "7 - Volume"},
                                               {33, "33 - Mod Wheel LSB"},
                                               {98, " 98"},
                                               {99, "98/99 - NRPN"},
                                               {100, "100"},
                                               {101, "100/101 - RPN"},
                                               {102, "102"},
                                               {127, "127 - Polyphonic"}};
  for (auto [n, text] : names) EXPECT_EQ(GetControllerName(n), text) << n;
  // Controller numbers end at 127, so 128 gives an empty text.
  EXPECT_EQ(GetControllerName(128), "");
}
