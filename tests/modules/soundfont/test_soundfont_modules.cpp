/*
 * Plays small hand-built SoundFont banks through ug_osc_sf and ug_sample_player2 and compares the
 * output with values worked out sample by sample. A bank is built into bytes, loaded, handed to
 * the module through a SoundFontDoc and selected on a channel before the graph starts; the graph
 * then runs in blocks of up to 512 samples into a Tap. Output index equals engine clock, so an
 * expected value can be tied to the exact sample of a gate or MIDI event. The player tests also
 * watch reference counts and heap calls, and the last test checks the registered plug lists.
 */
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "engine/graph/LookupTable.h"
#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "modules/soundfont/ug_osc_sf.h"
#include "modules/soundfont/ug_sample_player2.h"
#include "tests/kit/AllocationCounter.h"
#include "tests/modules/soundfont/SoundFontFixture.h"

namespace {

using namespace tw::kit;
using namespace tw::test;
using namespace tw::test::sf;

// Gives back one reference instead of deleting, so voices that still hold the data keep it alive
// after the test lets go.
struct SfDeleter {
  void operator()(SoundFontData* sf) const { sf->Release(); }
};
using SfPtr = std::unique_ptr<SoundFontData, SfDeleter>;

// Each frame has a value of its own, so a read at a wrong position shows as a wrong level. Frame 0
// is -5000, which tells the first output from silence; with step 50, frame 199 is 4950. The cast
// needs i * step - 5000 to fit 16 bits, which step 50 allows for up to 756 frames.
std::vector<int16_t> Ramp(int frames, int step = 50) {
  std::vector<int16_t> v(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) v[static_cast<size_t>(i)] = static_cast<int16_t>(i * step - 5000);
  return v;
}

// One sample in one zone of preset bank 0 / program 0, selected on channel 0.
SoundFont2 OneSample(std::vector<int16_t> data, int sampleModes, uint32_t loopStart, uint32_t loopEnd,
                     uint32_t rate = 44100, std::vector<Sf2Gen> gens = {}) {
  gens.push_back(Sf2Gen::value(kGenSampleModes, static_cast<int16_t>(sampleModes)));
  // Root key 69 is the key that pitch 5 plays, so a 44100 Hz sample is read at one frame per
  // output by default.
  return simpleSoundFont(data, loopStart, loopEnd, 69, gens, rate);
}

// "Soundfont Oscillator" with a gate source, pitch and velocity as plug
// values, and a tap on both outputs.
struct OscRig {
  // Document, cables, plug texts and channel selection are all in place before g.Start(). With
  // withFile false the bank is still loaded, but the document, and so the module, has none.
  explicit OscRig(const SoundFont2& def, std::function<float(uint32_t)> gateFn, const char* pitch = "5",
                  const char* velocity = "8", bool withFile = true)
      : sf(LoadSoundFont(def.build())) {
    osc = g.Add<ug_osc_sf>();
    doc = std::make_unique<SoundFontDoc>(*osc, withFile ? sf.get() : nullptr);
    osc->SetDocument(doc.get());
    gate = g.Add<Wave>();
    // Tested before gateFn is moved from, since a moved-from std::function has an unspecified
    // value.
    gate->running = static_cast<bool>(gateFn);  // none: a static 0 V gate
    if (gateFn) gate->f = std::move(gateFn);
    tap = g.Add<Tap>();
    ug_base::ConnectPlugs(gate->GetPlug(0), osc->GetPlug(ug_osc_sf::kGate));
    ug_base::ConnectPlugs(osc->GetPlug(ug_osc_sf::kLeft), tap->GetPlug(0));
    ug_base::ConnectPlugs(osc->GetPlug(ug_osc_sf::kRight), tap->GetPlug(1));
    osc->GetPlug(ug_osc_sf::kPitch)->SetDefaultText(pitch);
    osc->GetPlug(ug_osc_sf::kVelocity)->SetDefaultText(velocity);
    sf->SetChannelBank(0, 0);
    sf->SetChannelPatch(0, 0);
    g.Start();
  }
  // Splits the run into blocks no longer than the graph's 512: 1300 becomes 512, 512 and 276.
  void Run(int samples) {
    for (; samples > 0; samples -= 512) g.master->ProcessSamples(std::min(samples, 512));
  }
  // Time of the first state s on the left output, -1 when none.
  long StateTime(int s) const {
    for (const auto& st : tap->states)
      if (st.plug == 0 && st.state == s) return st.time;
    return -1;
  }
  // Declared first and so destroyed last, after doc and the rig's own reference to sf. The module
  // pointers below come from g.Add and are not deleted here.
  Graph g{512};
  SfPtr sf;
  std::unique_ptr<SoundFontDoc> doc;
  ug_osc_sf* osc;
  Wave* gate;
  Tap* tap;
};

// High on the half-open range from on to off: GateFrom(100, 250) is 1 at clock 249 and 0 at 250.
// The default off lies far beyond the runs in these tests.
auto GateFrom(uint32_t on, uint32_t off = 0xFFFFFFFF) {
  return [on, off](uint32_t t) { return t >= on && t < off ? 1.0f : 0.0f; };
}

// The gate rises at 100, so output 100 + k is frame k, up to frame 199 at output 299. Silence and
// ST_STOP then belong to output 300 itself, not to the next block boundary.
TEST(SoundfontOscillator, PlaysTheSampleAtItsRecordedRateFromTheGateSampleOn) {
  const std::vector<int16_t> data = Ramp(200);
  OscRig rig(OneSample(data, 0, 0, 200), GateFrom(100));
  rig.Run(1024);
  ASSERT_GE(rig.tap->left.size(), 400u);
  EXPECT_EQ(rig.tap->left[99], 0.0f);
  for (int k = 0; k < 200; ++k) {
    ASSERT_NEAR(rig.tap->left[100 + k], data[k] * kSampleScale, 1e-6) << k;
    ASSERT_EQ(rig.tap->right[100 + k], rig.tap->left[100 + k]);
  }
  // No loop: the note ends at the sample end with ST_STOP.
  EXPECT_EQ(rig.tap->left[300], 0.0f);
  EXPECT_EQ(rig.StateTime(ST_RUN), 100);
  EXPECT_EQ(rig.StateTime(ST_STOP), 300);
}

// The step is the pitch ratio times the recorded rate over the engine rate. Pitch 6 is an octave
// above 5 and gives 2; 66150 / 44100 gives 1.5.
TEST(SoundfontOscillator, PitchAndSampleRateSetTheStep) {
  const std::vector<int16_t> data = Ramp(400, 20);
  {  // One octave up: every second sample.
    OscRig rig(OneSample(data, 0, 0, 400), GateFrom(0), "6");
    rig.Run(512);
    for (int k = 0; k < 150; ++k) ASSERT_NEAR(rig.tap->left[k], data[2 * k] * kSampleScale, 2e-4) << k;
  }
  {  // A sample recorded at 1.5 times the engine rate: every other read lies
     // half-way, interpolated through the windowed-sinc rows.
    OscRig rig(OneSample(data, 0, 0, 400, 66150), GateFrom(0));
    rig.Run(512);
    const float* table = SincInterpolationTable();
    for (int k = 0; k < 200; ++k) {
      // Position 1.5 * k split into whole frames and a fraction: k = 5 lies at 7.5, so pos is 7
      // and row 16 supplies the weights for one half.
      const int pos = 3 * k / 2;
      const int row = (k % 2) ? 16 : 0;
      double expect = 0.0;
      for (int j = 0; j < 8; ++j) {
        // Tap 3 sits on pos, so the eight taps cover pos - 3 to pos + 4. At k = 0 the first three
        // fall before the sample and count as zero.
        const int s = pos - 3 + j;
        expect += (s >= 0 && s < 400 ? data[static_cast<size_t>(s)] : 0) * static_cast<double>(table[8 * row + j]);
      }
      ASSERT_NEAR(rig.tap->left[k], expect * kSampleScale, 1e-6) << k;
    }
  }
}

// Each zone has its own DC level, so the level heard names the zone picked. At 12 keys per unit
// around pitch 5 = key 69, pitch -10 would be key -111 and pitch 10 key 129; they must become 0
// and 127. Velocity 10 already reaches 127, so 20 must land in the same zone.
TEST(SoundfontOscillator, KeyAndVelocityAreClampedWhenTheyPickTheZone) {
  SoundFont2 def;
  def.samples = {{"k0", Dc(32, 1000)}, {"k127", Dc(32, 2000)}, {"soft", Dc(32, 3000)}, {"hard", Dc(32, 4000)}};
  for (auto& s : def.samples) s.rootKey = 69;
  def.instruments = {{"i",
                      {{{Sf2Gen::range(kGenKeyRange, 0, 0)}, 0},
                       {{Sf2Gen::range(kGenKeyRange, 127, 127)}, 1},
                       {{Sf2Gen::range(kGenKeyRange, 1, 126), Sf2Gen::range(kGenVelRange, 0, 126)}, 2},
                       {{Sf2Gen::range(kGenKeyRange, 1, 126), Sf2Gen::range(kGenVelRange, 127, 127)}, 3}}}};
  def.presets = {{"p", 0, 0, {{{}, 0}}}};
  struct Case {
    const char* pitch;
    const char* velocity;
    int level;
  } cases[] = {{"-10", "8", 1000}, {"10", "8", 2000}, {"5", "8", 3000}, {"5", "10", 4000}, {"5", "20", 4000}};
  for (const Case& c : cases) {
    OscRig rig(def, GateFrom(10), c.pitch, c.velocity);
    rig.Run(64);
    // The first output reads frame 0 whatever step the key gives. The plain level also shows that
    // velocity picks the zone without scaling the oscillator's output.
    EXPECT_NEAR(rig.tap->left[10], c.level * kSampleScale, 1e-6) << c.pitch << " " << c.velocity;
  }
}

// Mode 0 ignores the loop and stops after 100 frames, at 200. Mode 1 goes on looping after the
// gate falls. Mode 3 leaves the loop at gate off: at 250, k is 150 and the frame is 20 + (150 -
// 60) % 40 = 30, so the 70 frames 30 to 99 remain and the stop comes at 320.
TEST(SoundfontOscillator, LoopModes) {
  const std::vector<int16_t> data = Ramp(100);
  struct Case {
    int mode;
    uint32_t gateOff;
    long stop;  // time of ST_STOP, -1 none
  } cases[] = {{0, 0xFFFFFFFF, 200}, {1, 250, -1}, {3, 0xFFFFFFFF, -1}, {3, 250, 320}};
  for (const Case& c : cases) {
    OscRig rig(OneSample(data, c.mode, 20, 60), GateFrom(100, c.gateOff));
    rig.Run(1024);
    EXPECT_EQ(rig.StateTime(ST_STOP), c.stop) << "mode " << c.mode;
    // Mode 0 has stopped by 200, so the loop formula does not apply to it. For the others the
    // check ends at k = 149, the last output before a gate that falls at 250.
    if (c.mode == 0) continue;
    // While looping, output k (k >= 60) reads sample 20 + (k - 60) mod 40.
    for (int k = 60; k < 150; ++k)
      ASSERT_NEAR(rig.tap->left[100 + k], data[20 + (k - 60) % 40] * kSampleScale, 1e-6) << "mode " << c.mode;
    if (c.stop > 0) {  // released at 30: plays through 99, then silence
      EXPECT_NEAR(rig.tap->left[319], data[99] * kSampleScale, 1e-6);
      EXPECT_EQ(rig.tap->left[320], 0.0f);
    }
  }
}

// The zone names only sample 0; the right channel has to be found through its link. The levels
// differ, so swapped channels or one sample sent to both would show.
TEST(SoundfontOscillator, StereoZoneOfTheLeftSampleSendsItToLeft) {
  SoundFont2 def;
  def.samples = {{"L", Dc(32, 1000)}, {"R", Dc(32, 2000)}};
  def.samples[0].type = 4;  // left, linked to sample 1
  def.samples[0].link = 1;
  def.samples[1].type = 2;
  def.samples[1].link = 0;
  for (auto& s : def.samples) s.rootKey = 69;
  def.instruments = {{"i", {{{}, 0}}}};
  def.presets = {{"p", 0, 0, {{{}, 0}}}};
  OscRig rig(def, GateFrom(5));
  rig.Run(64);
  EXPECT_NEAR(rig.tap->left[5], 1000 * kSampleScale, 1e-6);
  EXPECT_NEAR(rig.tap->right[5], 2000 * kSampleScale, 1e-6);
}

// Neither case may reach ST_RUN: a document without a bank, and a sample of type 0x8001, which in
// the SF2 format means mono data held in ROM. The second is also noted in m_rom_sample.
TEST(SoundfontOscillator, WithoutFileOrWithRomSampleStaysSilent) {
  {
    OscRig rig(OneSample(Ramp(50), 1, 0, 50), GateFrom(0), "5", "8", false);
    rig.Run(512);
    EXPECT_EQ(rig.StateTime(ST_RUN), -1);
    for (float v : rig.tap->left) ASSERT_EQ(v, 0.0f);
  }
  SoundFont2 rom = OneSample(Ramp(50), 1, 0, 50);
  rom.samples[0].type = 0x8001;
  OscRig rig(rom, GateFrom(0));
  rig.Run(512);
  EXPECT_EQ(rig.StateTime(ST_RUN), -1);
  EXPECT_EQ(rig.osc->m_rom_sample, 1);
}

// A null gate function leaves the source static, so no note starts and no input change keeps the
// oscillator awake.
TEST(SoundfontOscillator, SleepsWhileSilentWithAStaticGate) {
  OscRig rig(OneSample(Ramp(50), 1, 0, 50), nullptr);
  rig.Run(2048);
  EXPECT_TRUE(rig.osc->sleeping);
}

// Zones whose address generators, loops or stereo links point outside the
// sample data play inside it (the sanitizer build checks every read).
TEST(SoundfontOscillator, HostileZoneAddressesStayInsideTheSampleData) {
  struct Case {
    const char* what;
    std::vector<Sf2Gen> gens;
    uint16_t type, link;
  } cases[] = {
      {"start far beyond the data", {Sf2Gen::value(kGenStartAddrsOffset, 32767), Sf2Gen::value(4, 32767)}, 1, 0},
      {"start before the data", {Sf2Gen::value(kGenStartAddrsOffset, -32768), Sf2Gen::value(4, -32768)}, 1, 0},
      {"end before start", {Sf2Gen::value(kGenEndAddrsOffset, -32768)}, 1, 0},
      {"loop beyond the data", {Sf2Gen::value(kGenEndloopAddrsOffset, 32767), Sf2Gen::value(50, 32767)}, 1, 0},
      {"loop reversed", {Sf2Gen::value(kGenStartloopAddrsOffset, 30)}, 1, 0},
      {"stereo link beyond the headers", {}, 4, 999},
      {"stereo partner at the data end", {}, 4, 0},
  };
  for (const Case& c : cases) {
    std::vector<Sf2Gen> gens = c.gens;
    SoundFont2 def = OneSample(Ramp(40), 1, 4, 20, 44100, gens);
    def.samples[0].type = c.type;
    def.samples[0].link = c.link;
    // The bank now has two sample headers, so the link of 999 points past them.
    def.samples.push_back({"second", Ramp(8)});
    def.samples.back().type = 2;
    // Pitch 10 is about five octaves above the root key, so one step is longer than the 16-frame
    // loop from 4 to 20 and can pass the loop end by more than a whole loop.
    OscRig rig(def, GateFrom(3), "10");
    rig.Run(1024);
    // Written as a comparison so that NaN fails as well. With 16384 reading as 0.125, the bound of
    // 0.25 is 16-bit full scale.
    for (float v : rig.tap->left) ASSERT_TRUE(std::fabs(v) <= 0.25f) << c.what;
    for (float v : rig.tap->right) ASSERT_TRUE(std::fabs(v) <= 0.25f) << c.what;
  }
}

// "Soundfont Player" in a polyphonic container, played by MIDI.
struct PlayerRig {
  explicit PlayerRig(const SoundFont2& def, float rate = 44100.0f, int polyphony = 4)
      : g(512, rate), sf(LoadSoundFont(def.build())) {
    // Set before g.Start(). The default of 4 is the voice count behind the 1 + 4 reference counts
    // expected further down.
    g.top->m_polyphony = static_cast<int16_t>(polyphony);
    player = g.Add<ug_sample_player2>();
    doc = std::make_unique<SoundFontDoc>(*player, sf.get());
    player->SetDocument(doc.get());
    tap = g.Add<Tap>();
    ug_base::ConnectPlugs(player->GetPlug(ug_sample_player2::kLeftOut), tap->GetPlug(0));
    ug_base::ConnectPlugs(player->GetPlug(ug_sample_player2::kRightOut), tap->GetPlug(1));
    sf->SetChannelBank(0, 0);
    sf->SetChannelPatch(0, 0);
    g.Start();
  }
  // The time is an absolute engine clock, not an offset into the next block, so tests that queue
  // events after a run add m_clock. Plug 0 is the MIDI input.
  void Midi(uint32_t time, uint8_t status, uint8_t d1, uint8_t d2) {
    player->QueueMidiEvent(time, PackMidi(status, d1, d2), player->GetPlug(0));
  }
  void Run(int samples) {
    for (; samples > 0; samples -= 512) g.master->ProcessSamples(std::min(samples, 512));
  }
  // Room for what the tap records, so counted runs see only the engine's
  // heap calls.
  void ReserveTap() {
    // 65536 samples exceed the longest run that reserves, 2048 + 4096, so push_back does not
    // reallocate while heap calls are counted.
    tap->left.reserve(1 << 16);
    tap->right.reserve(1 << 16);
    tap->states.reserve(1024);
  }
  // The voices meet in a summing module before the tap, so the outputs'
  // own states are read from the playing copy.
  state_type OutputState(ug_base* copy) const { return copy->GetPlug(ug_sample_player2::kLeftOut)->m_state; }
  Graph g;
  SfPtr sf;
  std::unique_ptr<SoundFontDoc> doc;
  ug_sample_player2* player;
  Tap* tap;
};

// A looped DC sample at 16384 (reads 0.125) with the given volume envelope.
SoundFont2 EnvelopeFont(int attack, int decay, int sustainCb, int release) {
  // Times are timecents, 2^(value / 1200) seconds: -12000 is about 1 ms, -4800 is 1/16 s and 0 is
  // 1 s. The sample is constant and loops for as long as the voice runs, so the played key does
  // not matter and level changes come from the envelope alone.
  return OneSample(Dc(64, 16384), 1, 8, 56, 44100,
                   {Sf2Gen::value(kGenAttackVolEnv, static_cast<int16_t>(attack)),
                    Sf2Gen::value(kGenDecayVolEnv, static_cast<int16_t>(decay)),
                    Sf2Gen::value(kGenSustainVolEnv, static_cast<int16_t>(sustainCb)),
                    Sf2Gen::value(kGenReleaseVolEnv, static_cast<int16_t>(release))});
}

// Segments are linear in amplitude, and the first output of a segment is already one step in:
// attack output 10 + n is 0.125 * (n + 1) / d. At 44100 Hz d is 11025, r is 5512 and note off
// falls at 10 + 22050 + 1000 = 23060, after 1000 samples of sustain.
TEST(SoundfontPlayer, EnvelopeSegmentsLastTheirZoneTimesAtEachRate) {
  for (float rate : {44100.0f, 48000.0f}) {
    // Attack and decay 2^(-2400/1200) = 0.25 s, sustain 200 cB (0.8), release 0.125 s.
    PlayerRig rig(EnvelopeFont(-2400, -2400, 200, -3600), rate);
    const int d = static_cast<int>(rate / 4);
    const int r = static_cast<int>(rate / 8);
    rig.Midi(10, 0x90, 60, 100);
    const uint32_t off = 10 + 2 * d + 1000;
    rig.Midi(off, 0x80, 60, 0);
    rig.Run(static_cast<int>(off) + r + 2048);
    const auto& out = rig.tap->left;
    EXPECT_EQ(out[9], 0.0f) << rate;
    EXPECT_NEAR(out[10], 0.125 / d, 1e-7) << rate;
    EXPECT_NEAR(out[10 + d / 2 - 1], 0.0625, 1e-4) << rate;
    EXPECT_NEAR(out[10 + d - 1], 0.125, 1e-4) << rate;
    EXPECT_NEAR(out[10 + d + d / 2 - 1], 0.125 * 0.9, 1e-4) << rate;
    EXPECT_NEAR(out[10 + 2 * d - 1], 0.1, 1e-4) << rate;
    EXPECT_NEAR(out[off - 1], 0.1, 1e-4) << rate;           // sustain holds
    EXPECT_NEAR(out[off + r / 2 - 1], 0.05, 1e-4) << rate;  // release from 0.8
    // The release takes its full r samples although it starts at 0.8 rather than 1, and ends in an
    // exact zero.
    EXPECT_EQ(out[off + r], 0.0f) << rate;
    EXPECT_EQ(rig.OutputState(rig.player), ST_STOP) << rate;
    for (size_t i = static_cast<size_t>(off) + r; i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
    // Subnormal floats can make arithmetic much slower on many processors, so a fade has to reach
    // true zero rather than trail off.
    for (float v : out) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
  }
}

// The sustain level is 1 - cB / 1000, which is how 200 cB gives 0.8. At 1000 cB nothing is left to
// hold, so the note stops without a note off; at 0 cB the full level holds.
TEST(SoundfontPlayer, SustainLevelDecidesWhetherTheNoteHolds) {
  {  // 1000 cB of attenuation: the note ends when the decay ends.
    PlayerRig rig(EnvelopeFont(-4800, -4800, 1000, -4800));
    // 1/16 s is 2756.25 samples, cut to 2756 here, so the checks stay a few samples away from the
    // expected end at 2 * d = 5512.
    const int d = static_cast<int>(44100.0 / 16);
    rig.Midi(0, 0x90, 60, 100);
    rig.Run(2 * d - 16);
    EXPECT_EQ(rig.OutputState(rig.player), ST_RUN);
    rig.Run(2 * d);
    EXPECT_EQ(rig.OutputState(rig.player), ST_STOP);
    EXPECT_GT(rig.tap->left[2 * d - 3], 0.0f);
    EXPECT_EQ(rig.tap->left[2 * d + 1], 0.0f);
    rig.Run(2048);
    EXPECT_TRUE(rig.player->sleeping);
  }
  {  // 0 cB: level 1.0 until note off.
    PlayerRig rig(EnvelopeFont(-4800, -4800, 0, -4800));
    rig.Midi(0, 0x90, 60, 100);
    rig.Run(20000);
    EXPECT_NEAR(rig.tap->left.back(), 0.125, 1e-6);
    EXPECT_EQ(rig.OutputState(rig.player), ST_RUN);
  }
}

// Note off at 5512 finds the attack half done, at 0.0625. The release still lasts its whole 0.25 s
// from there: 0.03125 half-way, and zero at 5512 + 11025 = 16537. A release that began at full
// level would jump at note off.
TEST(SoundfontPlayer, NoteOffDuringAttackReleasesFromTheLevelReached) {
  PlayerRig rig(EnvelopeFont(-2400, -2400, 0, -2400));
  const int d = 44100 / 4;
  rig.Midi(0, 0x90, 60, 100);
  rig.Midi(static_cast<uint32_t>(d / 2), 0x80, 60, 0);
  rig.Run(2 * d);
  EXPECT_NEAR(rig.tap->left[d / 2 - 1], 0.0625, 1e-4);
  EXPECT_NEAR(rig.tap->left[d / 2 + d / 2 - 1], 0.03125, 1e-4);
  EXPECT_EQ(rig.tap->left[d / 2 + d], 0.0f);
}

TEST(SoundfontPlayer, StolenNoteFadesInAboutFiveMilliseconds) {
  PlayerRig rig(EnvelopeFont(-12000, -12000, 0, 0));  // a release of 1 s
  // A negative time asks for the steal fade: 0.00492 * 44100 is about 217 samples, and the
  // tolerance allows for rounding to 216.
  EXPECT_NEAR(rig.player->SegmentSamples(-1.0f), 0.00492 * 44100, 1.0);
  rig.player->NoteOn(0, 60, 100);
  rig.Run(512);
  rig.player->NoteSteal(0, 60, 64);
  rig.Run(512);
  // The fade (216 samples) ends within the block after the steal.
  EXPECT_NEAR(rig.tap->left[511], 0.125, 1e-4);
  EXPECT_GT(rig.tap->left[512 + 100], 0.0f);
  // The zone's own release would last 44100 samples, so silence this early can only come from the
  // steal fade.
  EXPECT_EQ(rig.tap->left[512 + 220], 0.0f);
}

TEST(SoundfontPlayer, MidiChannelsBanksAndFlags) {
  SoundFont2 def;
  def.samples = {{"melodic", Dc(64, 1000)}, {"drums", Dc(64, 3000)}};
  for (auto& s : def.samples) {
    s.rootKey = 60;
    s.loopStart = 8;
    s.loopEnd = 56;
  }
  def.instruments = {{"m", {{{Sf2Gen::value(kGenSampleModes, 1)}, 0}}},
                     {"d", {{{Sf2Gen::value(kGenSampleModes, 1)}, 1}}}};
  def.presets = {{"piano", 0, 0, {{{}, 0}}}, {"kit", 0, 128, {{{}, 1}}}};
  {  // Channel 10 starts on bank 128; a bank select of 0 there keeps it.
    PlayerRig rig(def);
    // Status 0xB9 addresses channel 10 and controller 0 is bank select; 0xC9 is the program
    // change. Both come before the note at 5. If bank 0 were taken, the piano's level of 1000
    // would sound instead of the kit's 3000.
    rig.Midi(0, 0xB9, 0, 0);
    rig.Midi(0, 0xC9, 0, 0);
    rig.Midi(5, 0x99, 38, 100);
    rig.Run(512);
    EXPECT_EQ(rig.tap->left[4], 0.0f);
    // The zone sets no envelope times, so the default attack of 2^-10 s, about 43 samples,
    // applies. The first output is one step of it, and output 511 is well past it.
    EXPECT_NEAR(rig.tap->left[5], 3000 * kSampleScale / (std::exp2(-10.0) * 44100), 1e-7);
    EXPECT_NEAR(rig.tap->left[511], 3000 * kSampleScale, 1e-6);
  }
  {  // A channel whose flag is cleared ignores MIDI.
    PlayerRig rig(def);
    rig.sf->SetChannelFlag(0, false);
    rig.Midi(0, 0x90, 60, 100);
    rig.Run(512);
    for (float v : rig.tap->left) ASSERT_EQ(v, 0.0f);
  }
}

// m_increment is fixed point, with 2^24 for one frame per output sample. Coarse 2, fine -50 and
// correction 20 add up to 2 - 0.5 + 0.2 = 1.7 semitones. The bend is a 14-bit value centred on
// 8192 and spans two semitones each way: bytes 127, 127 make 16383, which is 8191 / 8192 of the
// range.
TEST(SoundfontPlayer, KeyTuningAndPitchBendSetTheIncrement) {
  struct Case {
    int key, coarse, fine, correction, root;  // root -1: the sample's own (60)
    uint8_t bendLsb, bendMsb;
    double semitones;
    uint32_t sampleRate;
  } cases[] = {
      {60, 0, 0, 0, -1, 0, 64, 0.0, 44100},  {72, 0, 0, 0, -1, 0, 64, 12.0, 44100},
      {60, 0, 0, 0, -1, 0, 64, 0.0, 22050},  {60, 2, -50, 20, -1, 0, 64, 2.0 - 0.3, 44100},
      {60, 0, 0, 0, 48, 0, 64, 12.0, 44100}, {60, 0, 0, 0, -1, 127, 127, 2.0 * 8191.0 / 8192.0, 44100},
      {60, 0, 0, 0, -1, 0, 0, -2.0, 44100},
  };
  for (const Case& c : cases) {
    SoundFont2 def = OneSample(Dc(64, 100), 1, 8, 56, c.sampleRate,
                               {Sf2Gen::value(kGenCoarseTune, static_cast<int16_t>(c.coarse)),
                                Sf2Gen::value(kGenFineTune, static_cast<int16_t>(c.fine)),
                                Sf2Gen::value(kGenOverridingRootKey, static_cast<int16_t>(c.root))});
    // Replaces the root key 69 that OneSample sets; the overriding generator counts only when it
    // is not -1.
    def.samples[0].rootKey = 60;
    def.samples[0].correction = static_cast<int8_t>(c.correction);
    PlayerRig rig(def);
    // The bend arrives one sample before the note, so the note has to start with it already
    // applied.
    rig.Midi(0, 0xE0, c.bendLsb, c.bendMsb);
    rig.Midi(1, 0x90, static_cast<uint8_t>(c.key), 100);
    rig.Run(64);
    const double expect = std::exp2(c.semitones / 12.0) * c.sampleRate / 44100.0 * 16777216.0;
    EXPECT_NEAR(rig.player->m_increment, expect, expect * 1e-6) << c.key << " " << c.coarse << " " << c.bendMsb;
  }
}

TEST(SoundfontPlayer, PlaysWithoutHeapCallsOnTheAudioThread) {
  SoundFont2 def = EnvelopeFont(-6000, -6000, 100, -6000);
  def.presets.push_back({"second", 1, 0, {{{}, 0}}});
  PlayerRig rig(def);
  rig.ReserveTap();
  rig.Midi(0, 0x90, 60, 100);
  rig.Midi(300, 0x80, 60, 0);
  rig.Run(2048);  // warm-up
  tw::kit::AllocationCount() = 0;
  // From here both queueing and playing are counted, through a program change, two overlapping
  // notes, a bend, a bank select and the note offs.
  tw::kit::AllocationCounting() = true;
  const uint32_t t = rig.g.master->m_clock;
  rig.Midi(t, 0xC0, 1, 0);
  rig.Midi(t + 10, 0x90, 64, 90);
  rig.Midi(t + 20, 0x90, 67, 90);
  rig.Midi(t + 30, 0xE0, 0, 0x50);
  rig.Midi(t + 200, 0xB0, 0, 0);
  rig.Midi(t + 300, 0x80, 64, 0);
  rig.Midi(t + 400, 0x80, 67, 0);
  rig.Run(4096);
  // Switched off before the checks, whose own allocations would otherwise count.
  tw::kit::AllocationCounting() = false;
  EXPECT_EQ(tw::kit::AllocationCount().load(), 0);
  // Shows that the counted stretch really sounded: this output lies 90 samples into the first
  // note.
  EXPECT_GT(std::fabs(rig.tap->left[t + 100]), 0.0f);
}

TEST(SoundfontPlayer, PanelNotificationsSelectChannelsAndSwapFiles) {
  SoundFont2 def = EnvelopeFont(-12000, -12000, 0, -12000);
  PlayerRig rig(def);
  rig.doc->records[3] = {0, 0, 1};
  // Voices are linked through m_next_clone starting at player. Each keeps its own Preset(3), so
  // each one has to be notified.
  for (ug_base* m = rig.player; m; m = m->m_next_clone) m->HandleNotification(tw::kSoundFontChannelsChosen, 0);
  EXPECT_EQ(rig.sf->GetChannel(3).patch, 0);
  EXPECT_EQ(rig.sf->GetChannel(3).bank, 0);
  for (ug_base* m = rig.player; m; m = m->m_next_clone) {
    EXPECT_EQ(static_cast<ug_sample_player2*>(m)->Preset(3).patch, 0);
    EXPECT_EQ(static_cast<ug_sample_player2*>(m)->Preset(3).bank, 0);
  }

  // A new file: the player lets go of the old one and takes the new one.
  SfPtr next(LoadSoundFont(def.build()));
  EXPECT_EQ(rig.sf->RefCount(), 1 + 4);  // the test and the four voices
  // The document changes first, because the notified voices take the new data from it.
  rig.doc->m_sf = next.get();
  for (ug_base* m = rig.player; m; m = m->m_next_clone) m->HandleNotification(tw::kSoundFontFileLoaded, 0);
  EXPECT_EQ(rig.sf->RefCount(), 1);
  EXPECT_EQ(next->RefCount(), 1 + 4);
  // Nothing was selected on next, so bank 128 on index 9, MIDI channel 10, is what a newly loaded
  // bank starts with.
  EXPECT_EQ(next->GetChannel(9).bank, 128);
}

// The voices drop the last references while they play. The old data must then only be set aside,
// as RetiredCount shows, with the freeing left to the idle pass.
TEST(SoundfontPlayer, FileReplacedWhilePlayingIsFreedAtIdleNotOnTheAudioThread) {
  SoundFont2 def = EnvelopeFont(-6000, -6000, 100, -6000);
  PlayerRig rig(def);
  rig.ReserveTap();
  rig.Midi(0, 0x90, 60, 100);
  rig.Midi(10, 0x90, 64, 100);
  rig.Run(2048);
  // The panel loads a new file and lets go of the old one: the voices now
  // hold its last references.
  SfPtr next(LoadSoundFont(def.build()));
  // Channel choices belong to each SoundFontData; the rig's constructor made them only on the old
  // one.
  next->SetChannelBank(0, 0);
  next->SetChannelPatch(0, 0);
  rig.doc->m_sf = next.get();
  // rig.sf is null from here on. The old data is still in use by the voices, so it does not count
  // as retired yet.
  rig.sf.reset();
  ASSERT_EQ(SoundFontData::RetiredCount(), 0);

  AllocationCount() = 0;
  FreeCount() = 0;
  BlockingLockCount() = 0;
  AllocationCounting() = true;
  for (ug_base* m = rig.player; m; m = m->m_next_clone) m->HandleNotification(tw::kSoundFontFileLoaded, 0);
  const uint32_t t = rig.g.master->m_clock;
  rig.Midi(t + 10, 0x90, 67, 90);
  rig.Run(2048);
  AllocationCounting() = false;
  EXPECT_EQ(AllocationCount().load(), 0);
  EXPECT_EQ(FreeCount().load(), 0);
  EXPECT_EQ(BlockingLockCount().load(), 0);
  // The attack of 2^-5 s lasts about 1378 samples, so 90 samples into the note the level is low
  // but above zero.
  EXPECT_GT(std::fabs(rig.tap->left[t + 100]), 0.0f);  // the new file plays
  EXPECT_EQ(next->RefCount(), 1 + 4);

  // The idle pass frees the old file.
  EXPECT_EQ(SoundFontData::RetiredCount(), 1);
  rig.g.app.refresh.RefreshAll();
  EXPECT_EQ(SoundFontData::RetiredCount(), 0);
}

// Position in each list is the plug index, so a reordered plug fails just like a renamed one, and
// flags are compared as whole values.
TEST(SoundFontModuleRegistration, PlugListsMatchTheModuleTable) {
  tw::RegisterModules();
  ModuleRegistry& r = ModuleRegistry::Instance();
  struct Plug {
    const char* name;
    int32_t dir, type;
    const char* def;
    const char* meta;
    int32_t flags;
  };
  const std::vector<Plug> osc = {{"Unused", DR_PARAMETER, DT_TEXT, "", "sf2", 0x112},
                                 {"Bank", DR_IN, DT_LIST, "0", "1,2,3", 0},
                                 {"Patch", DR_IN, DT_LIST, "0", "1,2,3", 0},
                                 {"Gate", DR_IN, DT_AUDIO, "0", "", 1},
                                 {"Pitch", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 1},
                                 {"Velocity", DR_IN, DT_AUDIO, "8", "100, 0, 10, 0", 1},
                                 {"Left (mono)", DR_OUT, DT_AUDIO, "", "", 0},
                                 {"Right", DR_OUT, DT_AUDIO, "", "", 0},
                                 {"Ignore Program Change", DR_PARAMETER, DT_BOOL, "1", "", 0}};
  const std::vector<Plug> player = {{"MIDI In", DR_IN, DT_MIDI, "0", "", 0},
                                    {"Left Out", DR_OUT, DT_AUDIO, "", "", 0},
                                    {"Right Out", DR_OUT, DT_AUDIO, "", "", 0},
                                    {"Bank", DR_IN, DT_LIST, "0", "1,2,3", 0},
                                    {"Patch", DR_IN, DT_LIST, "0", "1,2,3", 0}};
  const std::vector<Plug> obsolete = {
      {"MIDI In", DR_IN, DT_MIDI, "0", "", 0},
      {"Channel", DR_IN, DT_LIST, "-1", "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16", 3},
      {"File Name", DR_IN, DT_TEXT, "SoundFont", "sf2", 16},
      {"Left Out", DR_OUT, DT_AUDIO, "", "", 0},
      {"Right Out", DR_OUT, DT_AUDIO, "", "", 0}};
  struct Type {
    const char* id;
    const std::vector<Plug>* plugs;
  } types[] = {{"Soundfont Oscillator", &osc}, {"Soundfont Player", &player}, {"Sample Player obsolete", &obsolete}};
  for (const Type& t : types) {
    Module_Info* info = r.GetModuleInfo(CString(t.id));
    // The ASSERT checks end the test before a null info is used or the expected list is indexed
    // past its end.
    ASSERT_NE(info, nullptr) << t.id;
    EXPECT_FALSE(info->IsDspPending()) << t.id;
    ASSERT_EQ(info->GetPlugCount(), static_cast<int>(t.plugs->size())) << t.id;
    for (int i = 0; i < info->GetPlugCount(); ++i) {
      const InterfaceObject* io = info->GetPlug(i);
      const Plug& p = (*t.plugs)[static_cast<size_t>(i)];
      EXPECT_EQ(io->GetName(), p.name) << t.id << " " << i;
      EXPECT_EQ(io->direction, p.dir) << p.name;
      EXPECT_EQ(io->datatype, p.type) << p.name;
      EXPECT_EQ(io->GetDefault(), p.def) << p.name;
      EXPECT_EQ(io->GetMetaData(), p.meta) << p.name;
      EXPECT_EQ(io->flags, p.flags) << p.name;
    }
  }
  // The caller owns the new object. The cast shows that the name creates the player class itself,
  // not just some ug_base.
  std::unique_ptr<ug_base> made(r.GetModuleInfo(CString("Soundfont Player"))->CreateDspObject());
  EXPECT_NE(dynamic_cast<ug_sample_player2*>(made.get()), nullptr);
}

}  // namespace
