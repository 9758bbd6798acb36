/*
 * Runs a wave file player in small engine graphs and checks what comes out against the samples
 * that went into the file. A test writes a file, sets the player's plugs as texts, starts the
 * engine and runs it, then reads the captured samples, the state changes of both outputs and the
 * messages the app received. At a step of one frame per sample, output t is exactly frame t + 1 at
 * half gain, so such tests compare for equality. Other steps are compared with Expected, within a
 * tolerance. Texts go in before the engine starts, except where a change during the run is what is
 * being tested.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "engine/graph/LookupTable.h"
#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "modules/wave/ug_wave_in.h"
#include "modules/wave/ug_wave_out.h"
#include "project/app/CTonewrightAppBase.h"
#include "project/app/imbedded_file.h"
#include "tests/engine/VoiceFixture.h"
#include "tests/kit/AllocationCounter.h"
#include "tests/kit/WaveWriter.h"
#include "tests/modules/wave/WaveModuleFixture.h"

namespace {

using namespace tw::test;
using tw::kit::MakeWave;
using tw::kit::MakeWaveFromInts;
using tw::kit::WaveFormat;
using tw::kit::WaveSpec;

// The player's output at output sample t (counted from the trigger) for a
// channel's samples x, computed straight from the interpolation formula
// over the whole file: the position after t + 1 steps, the 8 frames around
// it, two rows of the sinc table blended by the low 19 bits of the phase.
double Expected(const std::vector<double>& x, uint32_t step, int t) {
  // The step is fixed point with 24 fraction bits, and the position advances before it is read,
  // hence t + 1. With step 0x01000000, t = 0 gives n = 1 and frac = 0, the second frame. With
  // 0x00800000 it gives n = 0 and frac = 0x800000, half way to the next frame.
  const uint64_t p = uint64_t(step) * uint64_t(t + 1);
  const int64_t n = int64_t(p >> 24);
  const uint32_t frac = uint32_t(p & 0xFFFFFF);
  const float* table = SincInterpolationTable();
  // The top 5 of the 24 fraction bits pick one of the rows 0 to 31, so 0x800000 picks row 16. The
  // blend also reads the row after it, so the table has to hold 33 rows of 8.
  const float* t0 = table + 8 * (frac >> 19);
  const float* t1 = t0 + 8;
  const double f = frac & 0x7FFFF;
  double a = 0, b = 0;
  for (int k = 0; k < 8; ++k) {
    const int64_t i = n - 3 + k;
    // Frames before the start or past the end count as silence, so the formula also holds for the
    // first and last few outputs.
    const double v = i >= 0 && i < int64_t(x.size()) ? x[size_t(i)] : 0.0;
    a += t0[k] * v;
    b += t1[k] * v;
  }
  // The blend weights add up to 524288. Dividing by twice that brings them back to 1 and applies
  // the player's half gain in the same step.
  return (a * (524288.0 - f) + b * f) / 1048576.0;
}

// Both limits are inclusive. The fixed seed gives the same samples on every run, so a failure can
// be repeated.
std::vector<int32_t> RandomInts(size_t n, int lo, int hi, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(lo, hi);
  std::vector<int32_t> v(n);
  for (auto& s : v) s = d(rng);
  return v;
}

// One channel of interleaved 16-bit samples as the player's floats.
std::vector<double> Channel(const std::vector<int32_t>& v, int channels, int c, double scale = 1.0 / 32768.0) {
  // Begins at sample c and strides over the other channels: of {L0, R0, L1, R1}, channel 1 yields
  // R0, R1. The default scale maps -32768 to -1.0, and with the half gain in Expected an integer v
  // ends up as v / 65536.
  std::vector<double> out;
  for (size_t i = size_t(c); i < v.size(); i += size_t(channels)) out.push_back(v[i] * scale);
  return out;
}

// A player wired to a capture, with its file name, gate and pitch given as
// value texts (as the document gives them).
template <class Player = ug_wave_player, class App = TestApp>
struct PlayerGraph {
  explicit PlayerGraph(int block = 64, float rate = 44100.0f) : g(block, rate) {
    player = g.template Add<Player>();
    cap = g.template Add<StereoCapture>();
    // Plug 2 is the left output and plug 3 the right one, and each goes to its own input of the
    // capture.
    ug_base::ConnectPlugs(player->GetPlug(2), cap->GetPlug(0));
    ug_base::ConnectPlugs(player->GetPlug(3), cap->GetPlug(1));
  }
  void Set(int plug, const std::string& text) { player->GetPlug(plug)->SetDefaultText(text); }
  // Gate held high from the start, pitch, file; then starts the engine.
  void Play(const std::string& path, const char* pitch = "5") {
    Set(0, "10");
    Set(1, pitch);
    Set(4, path);
    g.Start();
  }
  // Drives the gate from a list of sample values instead of a constant text. Call it before the
  // engine starts and do not combine it with Play, which sets a text on the same plug.
  ValueStream* GateFrom(std::vector<float> values) {
    auto* s = g.template Add<ValueStream>();
    s->values = std::move(values);
    ug_base::ConnectPlugs(s->GetPlug(0), player->GetPlug(0));
    return s;
  }
  uint32_t FirstTime(state_type s) const {
    for (const auto& st : cap->states)
      if (st.s == s) return st.time;
    // The largest uint32_t stands for "never happened", so a missing state cannot be mistaken for
    // one at time 0.
    return ~0u;
  }
  // Counts over both capture inputs, so one start or stop of the player shows up as 2.
  int CountStates(state_type s) const {
    int n = 0;
    for (const auto& st : cap->states) n += st.s == s;
    return n;
  }
  BasicGraph<App> g;
  Player* player = nullptr;
  StereoCapture* cap = nullptr;
};

TEST(WavePlayer, StepFollowsPitchAtOneVoltPerOctave) {
  // The step is 2^24 x fileRate / engineRate x 2^((pitch - 0.5) x 10), because 0.1 of pitch is one
  // volt and so one octave. Pitch 0.4 gives 2^23 = 0x00800000. Pitch -5 gives 2^(24 - 55) = 2^-31,
  // which becomes 0. An overflowing or NaN pitch must give 0 as well, not some arbitrary step.
  struct Case {
    float pitch;
    float engineRate;
    uint32_t fileRate;
    int32_t step;
  } cases[] = {
      {0.5f, 44100.0f, 44100, 0x01000000},  // 5 V: the file's own pitch
      {0.5f, 44100.0f, 22050, 0x00800000},  // a half-rate file plays at its pitch
      {0.6f, 44100.0f, 44100, 0x02000005},  // one octave up (0.6f lies just above 0.6)
      {0.4f, 48000.0f, 48000, 0x00800000},  // one octave down
      {2.0f, 44100.0f, 44100, 0},           // 2^39: out of range
      {-5.0f, 44100.0f, 44100, 0},          // too slow to move
      {NAN, 44100.0f, 44100, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ug_wave_in::ComputeStep(c.pitch, c.engineRate, c.fileRate), c.step) << c.pitch << " " << c.fileRate;
}

TEST(WavePlayer, PlugListsMatchTheModuleTable) {
  // The modules have to be registered before the lookups below can find them.
  tw::RegisterModules();
  struct Plug {
    const char* name;
    int32_t direction, datatype;
    const char* def;
    const char* meta;
    int32_t flags;
  };
  const std::vector<Plug> wavePlayer = {
      {"Gate", DR_IN, DT_AUDIO, "10", "", 0x1},
      {"Pitch Shift", DR_IN, DT_AUDIO, "5", "100, 0, 10, 0", 0x1},
      {"Left Out", DR_OUT, DT_AUDIO, "", "", 0},
      {"Right Out", DR_OUT, DT_AUDIO, "", "", 0},
      {"File Name", DR_IN, DT_TEXT, "Wavefile", "wav", 0x10},
  };
  // Same plugs as the player, except for the gate's default and an added Mode at index 5. Indices
  // 0 to 4 therefore mean the same for both types, which lets PlayerGraph drive either one.
  std::vector<Plug> audioIn = wavePlayer;
  audioIn[0].def = "1";
  audioIn.push_back({"Mode", DR_IN, DT_LIST, "1", "File,Soundcard In", 0});
  const std::vector<Plug> audioOut = {
      {"Left (Mono)", DR_IN, DT_AUDIO, "", "", 0x200},
      {"Right", DR_IN, DT_AUDIO, "", "", 0x200},
      {"File Name", DR_IN, DT_TEXT, "Wavefile", "wav", 0x10},
      {"Mode", DR_IN, DT_LIST, "1", "File,Speaker,No Audio", 0},
      {"Sample Time", DR_PARAMETER, DT_DOUBLE, "4", "", 0},
      {"Play Wavefile", DR_PARAMETER, DT_BOOL, "0", "", 0},
      {"Report Stats", DR_PARAMETER, DT_BOOL, "0", "", 0},
      {"Format", DR_PARAMETER, DT_LIST, "0", "16 bit, 32 bit float", 0},
  };
  // The order differs from "Audio Out": Format moves from index 7 to 3, where "Audio Out" has its
  // Mode. Tests that address plugs by number have to know which of the two types they hold.
  const std::vector<Plug> recorder = {
      audioOut[0], audioOut[1], audioOut[2], audioOut[7], {"Time Limit", DR_PARAMETER, DT_DOUBLE, "4", "", 0},
      audioOut[5], audioOut[6]};
  const std::pair<const char*, const std::vector<Plug>*> types[] = {
      {"Wave Player", &wavePlayer}, {"Audio In", &audioIn}, {"Audio Out", &audioOut}, {"Wave Recorder", &recorder}};
  for (const auto& [id, plugs] : types) {
    Module_Info* info = ModuleRegistry::Instance().GetModuleInfo(CString(id));
    ASSERT_NE(info, nullptr) << id;
    std::unique_ptr<ug_base> dsp(info->CreateDspObject());
    ASSERT_NE(dsp, nullptr) << id;
    // Stops here on a wrong count, so that the loop below never asks for a plug that does not
    // exist.
    ASSERT_EQ(info->GetPlugCount(), int(plugs->size())) << id;
    for (size_t i = 0; i < plugs->size(); ++i) {
      const InterfaceObject* p = info->GetPlug(int(i));
      const Plug& want = (*plugs)[i];
      EXPECT_EQ(p->GetName(), want.name) << id << " " << i;
      EXPECT_EQ(p->GetDirection(), want.direction) << id << " " << want.name;
      EXPECT_EQ(p->datatype, want.datatype) << id << " " << want.name;
      EXPECT_EQ(p->GetDefault(), want.def) << id << " " << want.name;
      EXPECT_EQ(p->GetMetaData(), want.meta) << id << " " << want.name;
      EXPECT_EQ(p->flags, want.flags) << id << " " << want.name;
    }
  }
  std::unique_ptr<ug_base> rec(ModuleRegistry::Instance().GetModuleInfo(CString("Wave Recorder"))->CreateDspObject());
  EXPECT_NE(dynamic_cast<ug_wave_recorder*>(rec.get()), nullptr);
  EXPECT_TRUE(rec->m_flags & UGF_NO_POLYPHONY);
}

TEST(WavePlayer, PlaysMonoFileFrameByFrameAtHalfGainAcrossRefillsThenSleeps) {
  TempFolder dir;
  const auto ints = RandomInts(10000, -32768, 32767);
  const std::string path = dir.Write("mono.wav", MakeWaveFromInts(WaveSpec{}, ints));
  PlayerGraph<> p;
  p.Play(path);
  // Runs 3000 samples past the end of the 10000 frames, enough to see the padding, the stop and
  // the sleep.
  RunSamples(p.g, 13000);
  ASSERT_GE(p.cap->left.size(), 13000u);
  EXPECT_EQ(p.player->Step(), 0x01000000);
  // Each output is the next frame at half gain, exactly, through every
  // buffer refill (the history frames carry over).
  for (int t = 0; t < 9999; ++t) {
    ASSERT_EQ(p.cap->left[size_t(t)], float(ints[size_t(t + 1)] / 65536.0)) << t;
    // A mono file is sent to both outputs.
    ASSERT_EQ(p.cap->right[size_t(t)], p.cap->left[size_t(t)]) << t;
  }
  // Output 9998 is the last frame. The next 11 outputs are left unchecked, and from 10010 on the
  // output has to be exactly zero.
  for (size_t t = 10010; t < 13000; ++t) ASSERT_EQ(p.cap->left[t], 0.0f) << t;
  ASSERT_EQ(p.CountStates(ST_RUN), 2);  // both outputs, at the first sample
  EXPECT_EQ(p.FirstTime(ST_RUN), 0u);
  EXPECT_EQ(p.CountStates(ST_STOP), 2);
  // The stop comes when the zero-padded end of the last buffer is played.
  EXPECT_GT(p.cap->states.back().time, 9999u);
  EXPECT_LT(p.cap->states.back().time, 10000u + 4096u);
  EXPECT_TRUE(p.player->sleeping);
  EXPECT_TRUE(p.g.app.messages.empty());
}

TEST(WavePlayer, FractionalStepsFollowTheInterpolationFormula) {
  TempFolder dir;
  WaveSpec spec;
  spec.sampleRate = 22050;
  const auto ints = RandomInts(3000, -20000, 20000, 3);
  const std::string path = dir.Write("half.wav", MakeWaveFromInts(spec, ints));
  PlayerGraph<> p(100);
  p.Play(path);
  // At half a frame per sample, 5000 outputs reach frame 2500 of 3000, so the end of the file
  // plays no part. Blocks of 100 also make the block edges fall elsewhere than in the tests that
  // use 64.
  RunSamples(p.g, 5000, 100);
  const auto x = Channel(ints, 1, 0);
  // The formula is summed in doubles and the captured samples are floats, so equality cannot be
  // expected here.
  for (int t = 0; t < 5000; ++t) ASSERT_NEAR(p.cap->left[size_t(t)], Expected(x, 0x800000, t), 2e-6) << t;
}

TEST(WavePlayer, StereoChannelsShareTheFramesAndSixVoltsPlaysAnOctaveUp) {
  TempFolder dir;
  WaveSpec spec;
  spec.channels = 2;
  const auto ints = RandomInts(2 * 6000, -30000, 30000, 11);
  const std::string path = dir.Write("stereo.wav", MakeWaveFromInts(spec, ints));
  PlayerGraph<> p;
  p.Play(path, "6");
  RunSamples(p.g, 2500);
  // Takes the step the player really uses, not the nominal 0x02000000. An excess of 5 units adds
  // up to 5 x 2500 / 2^24, about 0.0007 of a frame, by the end of the run, enough to spoil a
  // comparison this tight.
  const uint32_t step = uint32_t(p.player->Step());
  EXPECT_NEAR(step, 0x02000000, 8);
  const auto l = Channel(ints, 2, 0), r = Channel(ints, 2, 1);
  for (int t = 0; t < 2500; ++t) {
    ASSERT_NEAR(p.cap->left[size_t(t)], Expected(l, step, t), 2e-6) << t;
    ASSERT_NEAR(p.cap->right[size_t(t)], Expected(r, step, t), 2e-6) << t;
  }
}

TEST(WavePlayer, GateRiseRestartsFromTheFirstFrameAtThatSample) {
  TempFolder dir;
  const auto ints = RandomInts(4000, -30000, 30000, 5);
  const std::string path = dir.Write("g.wav", MakeWaveFromInts(WaveSpec{}, ints));
  PlayerGraph<ug_wave_in> p;
  std::vector<float> gate(1000, 0.0f);
  // The gate is high over 50..299 and again from 437 on, where 0.5 shows that a rise need not
  // reach 1. Neither rise falls on a multiple of the graph's block size of 64, so the restart has
  // to happen at the exact sample inside a block.
  std::fill(gate.begin() + 50, gate.begin() + 300, 1.0f);
  std::fill(gate.begin() + 437, gate.end(), 0.5f);
  p.GateFrom(gate);
  p.Set(1, "5");
  p.Set(4, path);
  p.Set(5, "0");  // File
  p.g.Start();
  RunSamples(p.g, 900);
  for (int t = 0; t < 50; ++t) ASSERT_EQ(p.cap->left[size_t(t)], 0.0f) << t;
  // The first run plays on after the gate falls; the second rise restarts.
  for (int t = 0; t < 387; ++t) ASSERT_EQ(p.cap->left[size_t(50 + t)], float(ints[size_t(t + 1)] / 65536.0)) << t;
  for (int t = 0; t < 450; ++t) ASSERT_EQ(p.cap->left[size_t(437 + t)], float(ints[size_t(t + 1)] / 65536.0)) << t;
  EXPECT_EQ(p.FirstTime(ST_RUN), 50u);
}

TEST(WavePlayer, SamplerLoopRepeatsWhileTheGateIsHeldOnlyWhenInsideTheData) {
  // Only the first loop lies within the 64 frames and has a length. One ending at frame 500 runs
  // past the data and 30..30 is empty, so both files must play once and stop.
  struct Case {
    uint32_t loopStart, loopEnd;
    bool loops;
  } cases[] = {{16, 48, true}, {16, 500, false}, {30, 30, false}};
  TempFolder dir;
  const auto ints = RandomInts(64, -30000, 30000, 9);
  for (const Case& c : cases) {
    WaveSpec spec;
    spec.loop = tw::kit::WaveLoop{c.loopStart, c.loopEnd, 0, 0};
    const std::string path = dir.Write("loop.wav", MakeWaveFromInts(spec, ints));
    PlayerGraph<> p;
    p.Play(path);
    RunSamples(p.g, 10000);
    if (c.loops) {
      // Two bytes per mono 16-bit frame: frame 16 is byte 32, and frame 48 is byte 96. The end is
      // exclusive, as frame 48 is already played as frame 16 again.
      EXPECT_EQ(p.player->LoopStartBytes(), 32);
      EXPECT_EQ(p.player->LoopEndBytes(), 96);
      EXPECT_EQ(p.CountStates(ST_STOP), 0);
      // Frame f >= 48 plays frame 16 + (f - 16) % 32.
      for (int t = 100; t < 10000; ++t) {
        // For t = 100 this is 16 + 85 % 32 = 37.
        const int f = 16 + (t + 1 - 16) % 32;
        ASSERT_EQ(p.cap->left[size_t(t)], float(ints[size_t(f)] / 65536.0)) << t;
      }
    } else {
      EXPECT_EQ(p.CountStates(ST_STOP), 2) << c.loopEnd;
      EXPECT_EQ(p.cap->left[9000], 0.0f) << c.loopEnd;
    }
  }
}

TEST(WavePlayer, EightBitAndFloatSamplesScale) {
  TempFolder dir;
  WaveSpec eight;
  eight.format = WaveFormat::Pcm8;
  // 128 is the zero level of 8-bit samples, so the first 100 frames are silent and the rest are at
  // the highest value.
  std::vector<int32_t> bytes(200, 128);
  std::fill(bytes.begin() + 100, bytes.end(), 255);
  WaveSpec fl;
  fl.format = WaveFormat::Float32;
  std::vector<float> floats(200, 0.0f);
  std::fill(floats.begin() + 100, floats.end(), 0.75f);
  // The level expected after the jump: 255 lies 127 above the midpoint, which gives 127 / 256 / 2
  // = 0.248, and float 0.75 is halved to 0.375.
  const std::pair<std::string, double> files[] = {
      {dir.Write("eight.wav", MakeWaveFromInts(eight, bytes)), 127.0 / 256.0 / 2},
      {dir.Write("float.wav", MakeWave(fl, floats)), 0.375}};
  for (const auto& [path, high] : files) {
    PlayerGraph<> p;
    p.Play(path);
    RunSamples(p.g, 192);
    // Outputs 50 and 150 lie far from the jump at frame 100, so all 8 frames of the interpolation
    // hold the same value.
    EXPECT_EQ(p.cap->left[50], 0.0f) << path;
    EXPECT_NEAR(p.cap->left[150], high, 1e-7) << path;
  }
}

TEST(WavePlayer, UnplayableFilesAreRefusedWithTheirMessageAndStaySilent) {
  TempFolder dir;
  const std::vector<uint8_t> good = MakeWaveFromInts(WaveSpec{}, std::vector<int32_t>(64, 1000));
  // Returns a copy of the good file with one 16-bit header field replaced, low byte first. Offset
  // 20 is the format tag, 22 the channel count and 34 the bits per sample.
  auto patched = [&](int offset, uint16_t value) {
    std::vector<uint8_t> b = good;
    b[size_t(offset)] = uint8_t(value);
    b[size_t(offset) + 1] = uint8_t(value >> 8);
    return b;
  };
  std::vector<uint8_t> notWave = good;
  // Bytes 8 to 11 hold the "WAVE" tag, and bytes 36 to 39 below hold the "data" tag. Renaming the
  // latter leaves a readable file in which no sample data can be found.
  std::memcpy(notWave.data() + 8, "AVI ", 4);
  std::vector<uint8_t> noData = good;
  std::memcpy(noData.data() + 36, "junk", 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"24.wav", patched(34, 24), "Convert it to 16 bit uncompressed mono or stereo."},
      {"adpcm.wav", patched(20, 2), "Convert it to PCM or Float."},
      {"three.wav", patched(22, 3), "Multichannel WAVE file format is not supported"},
      {"double.wav", patched(20, 3), "Convert it to 16 bit uncompressed mono or stereo."},  // 16-bit float
      {"avi.wav", notWave, "This is not a valid WAVE file format"},
      {"nodata.wav", noData, "This is not a valid WAVE file format"},
      {"text.wav", {'h', 'e', 'l', 'l', 'o'}, "Can't open: "},
      {"", {}, "Can't open: "},  // no such file
  };
  for (const Case& c : cases) {
    // A case without a name writes nothing, so its path leads to a file that is not in the folder.
    const std::string path = c.name[0] ? dir.Write(c.name, c.bytes) : dir.File("missing.wav");
    PlayerGraph<> p;
    p.Play(path);
    RunSamples(p.g, 256);
    ASSERT_EQ(p.g.app.messages.size(), 1u) << c.name << ": " << p.g.app.messages.back();
    EXPECT_NE(p.g.app.messages[0].find(c.message), std::string::npos) << p.g.app.messages[0];
    EXPECT_EQ(p.CountStates(ST_RUN), 0) << c.name;
    EXPECT_EQ(p.player->LoadedName(), "") << c.name;
    for (float v : p.cap->left) ASSERT_EQ(v, 0.0f) << c.name;
  }
}

TEST(WavePlayer, DataChunkLongerThanTheFilePlaysWhatIsThere) {
  TempFolder dir;
  const auto ints = RandomInts(300, -30000, 30000, 2);
  std::vector<uint8_t> bytes = MakeWaveFromInts(WaveSpec{}, ints);
  bytes.resize(bytes.size() - 200);  // 100 frames cut off, sizes left as they were
  PlayerGraph<> p;
  p.Play(dir.Write("cut.wav", bytes));
  // 200 frames remain. The stop may come up to a buffer after the end, as the mono test allows
  // with its 4096, and 4600 samples leave room for that.
  RunSamples(p.g, 4600);
  for (int t = 0; t < 199; ++t) ASSERT_EQ(p.cap->left[size_t(t)], float(ints[size_t(t + 1)] / 65536.0)) << t;
  EXPECT_EQ(p.CountStates(ST_STOP), 2);
  EXPECT_EQ(p.cap->left[400], 0.0f);
}

TEST(WavePlayer, SoundcardModeIsSilentAndLoadsNothing) {
  PlayerGraph<ug_wave_in> p;
  p.Set(0, "10");
  // Trying to load this path would produce a "Can't open" message, so the empty message list shows
  // that no load was attempted.
  p.Set(4, "/nonexistent/file.wav");
  p.Set(5, "1");
  p.g.Start();
  RunSamples(p.g, 256);
  EXPECT_TRUE(p.g.app.messages.empty());
  for (float v : p.cap->left) ASSERT_EQ(v, 0.0f);
}

TEST(WavePlayer, EmbeddedFileIsFoundByItsBaseName) {
  const auto ints = RandomInts(500, -30000, 30000, 4);
  PlayerGraph<ug_wave_player, CTonewrightAppBase> p;
  std::vector<imbedded_file*> files = {imbedded_file::Make("kick.wav", MakeWaveFromInts(WaveSpec{}, ints))};
  // The embedded files have to be in place before Play, since the player looks for its file when
  // the engine starts.
  p.g.app.SetEmbeddedFiles(files);
  p.Play("C:\\Samples\\kick.wav");
  RunSamples(p.g, 256);
  // Only the last part of the path is used for the match, while the loaded name remains the full
  // text the plug was given.
  EXPECT_EQ(p.player->LoadedName(), "C:\\Samples\\kick.wav");
  for (int t = 0; t < 256; ++t) ASSERT_EQ(p.cap->left[size_t(t)], float(ints[size_t(t + 1)] / 65536.0)) << t;
}

TEST(WavePlayer, MissingFileIsReportedOnceForAllVoices) {
  TempFolder dir;
  Graph g(512);
  // Set before the start, so that the engine builds the four voices the test counts.
  g.top->m_polyphony = 4;
  auto* ns = g.Add<TestNoteSource>();
  auto* player = g.Add<ug_wave_player>();
  auto* mix = g.Add<Mixer>();
  ug_base::ConnectPlugs(ns->GetPlug(2), player->GetPlug(0));
  ug_base::ConnectPlugs(player->GetPlug(2), mix->GetPlug(0));
  ns->GetPlug(1)->SetDefaultText("-1");
  player->GetPlug(4)->SetDefaultText(dir.File("missing.wav"));
  g.Start();
  // Four different notes, 60 to 63 samples from now, all fall into the first block of 512 and so
  // need four voices at once.
  for (uint8_t note = 60; note < 64; ++note)
    ns->QueueMidiEvent(g.master->m_clock + note, PackMidi(0x90, note, 100), ns->GetPlug(0));
  g.master->ProcessSamples(512);
  g.master->ProcessSamples(512);
  int players = 0, opened = 0;
  for (int v = 0; v < 4; ++v)
    for (ug_base* m : g.top->VoiceAt(v)->m_modules)
      if (dynamic_cast<ug_wave_player*>(m)) {
        ++players;
        // Four open players prove that the single message below comes from four attempts, not from
        // one voice having opened alone.
        opened += m->IsOpen();
      }
  EXPECT_EQ(players, 4);
  EXPECT_EQ(opened, 4);
  ASSERT_EQ(g.app.messages.size(), 1u);
  EXPECT_NE(g.app.messages[0].find("Can't open: "), std::string::npos);
}

TEST(WavePlayer, SettingsTakenAtOpenAskForARestartWhenChangedWhileRunning) {
  PlayerGraph<ug_wave_in> p;
  p.Set(5, "1");
  p.g.Start();
  RunSamples(p.g, 64);
  // Starting with this setting must not ask for a restart. Only the change delivered below may do
  // that.
  EXPECT_TRUE(p.g.app.messages.empty());
  connector* c = p.player->GetPlug(5)->connections.at(0);
  // The state change is handed to the module directly, on the connection its Mode plug already
  // has, which stands in for an edit made while the engine runs.
  p.player->OnPlugStateChange(p.player->m_clock, c, ST_STATIC);
  ASSERT_EQ(p.g.app.messages.size(), 1u);
  EXPECT_NE(p.g.app.messages[0].find("For change to take effect, Restart sound"), std::string::npos);
}

// Runs blocks with only this thread's heap calls, frees and locks counted,
// until the player has its file or about two seconds have passed.
template <class G>
void RunCountedUntilLoaded(G& p, int64_t& clock) {
  // The first block runs whatever Loading() says, because right after a new text the player may
  // not have noticed it yet and would look finished.
  for (int i = 0; i < 2000 && (i == 0 || p.player->Loading()); ++i) {
    tw::kit::AllocationCounting() = true;
    p.g.master->ProcessSamples(64);
    tw::kit::AllocationCounting() = false;
    clock += 64;
    // Sleeps outside the counted stretch, which gives the loading thread real time to work without
    // the sleep itself being counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(WavePlayer, FileNameChangedWhileRunningLoadsAndFreesOffTheAudioThread) {
  TempFolder dir;
  const auto a = RandomInts(3000, -30000, 30000, 11);
  const auto b = RandomInts(3000, -30000, 30000, 12);
  const auto c = RandomInts(3000, -30000, 30000, 13);
  const std::string pathA = dir.Write("a.wav", MakeWaveFromInts(WaveSpec{}, a));
  const std::string pathB = dir.Write("b.wav", MakeWaveFromInts(WaveSpec{}, b));
  const std::string pathC = dir.Write("c.wav", MakeWaveFromInts(WaveSpec{}, c));
  // The gate rises at 0 and again at 100000 and 200000.
  std::vector<float> gate(300000, 1.0f);
  std::fill(gate.begin() + 1000, gate.begin() + 100000, 0.0f);
  std::fill(gate.begin() + 101000, gate.begin() + 200000, 0.0f);
  PlayerGraph<> p;
  p.GateFrom(gate);
  p.Set(1, "5");
  p.Set(4, pathA);
  // The capture must not grow its vectors during the counted blocks, as its own allocations would
  // then be charged to the player.
  p.cap->left.reserve(400000);
  p.cap->right.reserve(400000);
  p.cap->states.reserve(1000);
  p.g.Start();
  int64_t clock = 0;
  RunSamples(p.g, 512);
  clock += 512;
  // Shows that the first file really plays before it is replaced.
  EXPECT_EQ(p.cap->left[100], float(a[101] / 65536.0));

  // Reset only now, because building and starting the graph allocates freely.
  tw::kit::AllocationCount() = 0;
  tw::kit::FreeCount() = 0;
  tw::kit::BlockingLockCount() = 0;
  // The loading thread is allowed to allocate, free and lock. Only this one, which acts as the
  // audio thread, must not.
  tw::kit::CountOnlyThisThread();
  // One change, then two in a row (the first answer comes too late and is
  // thrown away); the texts are handed over from this thread, as the
  // document hands them over from the GUI thread.
  p.Set(4, pathB);
  RunCountedUntilLoaded(p, clock);
  EXPECT_FALSE(p.player->Loading());
  EXPECT_EQ(p.player->LoadedName(), pathB);
  // Runs past the rise at 100000 far enough to capture the 400 outputs compared at the end. The
  // next change comes only after this, so b.wav is sure to be the file that rise plays.
  while (clock < 100000 + 512) {
    tw::kit::AllocationCounting() = true;
    p.g.master->ProcessSamples(64);
    tw::kit::AllocationCounting() = false;
    clock += 64;
  }
  p.Set(4, pathA);
  tw::kit::AllocationCounting() = true;
  // One block between the two texts lets the player take up the first request before the second
  // replaces it.
  p.g.master->ProcessSamples(64);
  tw::kit::AllocationCounting() = false;
  p.Set(4, pathC);
  RunCountedUntilLoaded(p, clock);
  EXPECT_EQ(p.player->LoadedName(), pathC);
  tw::kit::AllocationCounting() = true;
  while (clock < 200000 + 512) {
    p.g.master->ProcessSamples(64);
    clock += 64;
  }
  // Counting ends before the checks, as the test framework's own heap calls would otherwise be
  // included.
  tw::kit::AllocationCounting() = false;
  tw::kit::CountAllThreads();
  EXPECT_EQ(tw::kit::AllocationCount().load(), 0);
  EXPECT_EQ(tw::kit::FreeCount().load(), 0);
  EXPECT_EQ(tw::kit::BlockingLockCount().load(), 0);

  // Each rise of the gate played the file named then.
  for (int t = 0; t < 400; ++t) {
    ASSERT_EQ(p.cap->left[size_t(100000 + t)], float(b[size_t(t + 1)] / 65536.0)) << t;
    ASSERT_EQ(p.cap->left[size_t(200000 + t)], float(c[size_t(t + 1)] / 65536.0)) << t;
  }
  EXPECT_TRUE(p.g.app.messages.empty());
}

}  // namespace
