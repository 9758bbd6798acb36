// A project that hosts a Debian VST 2 plug-in ("VST Plugin" module), as a
// host sees it: a copy of tw_vst.so with the project beside it as ".dat",
// rendered by plughost, equals the same plug-in rendered directly by
// plughost from the same input, sample for sample.
//   - ZamComp (zam-plugins) from a stereo input file: exact; with "Data
//     Alignment Fix" on, the same output 32 samples later (the fix calls
//     the plug-in in 32-sample blocks and starts with 32 samples of
//     silence), so it is compared with ZamComp rendered in 32-sample
//     blocks, shifted by 32.
//   - Kars (dpf-plugins-vst) from a MIDI file whose notes fall inside
//     64-sample host blocks (the first at sample 10): exact.
// And the host's transport reaches the hosted plug-in: the test plug-in
// that keeps every time answer sees plughost's tempo, time signature,
// position and playing state; ZamDelay synchronised to the tempo echoes
// after the time the tempo gives, as it does when plughost runs it
// directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vst2/AEffect.h"
#include "tests/kit/MidiFileWriter.h"
#include "tests/kit/WaveWriter.h"
#include "tests/tools/plughost/PlughostRunner.h"
#include "tests/tw_vst/HostedPluginProject.h"
#include "tests/tw_vst/WaveChannel.h"

namespace {

namespace fs = std::filesystem;
using tw::plughost::test::runPlughost;

const char* const kZamComp = "/usr/lib/vst/ZamComp-vst.so";
const char* const kKars = "/usr/lib/vst/Kars-vst.so";

class HostedPluginPlughost : public ::testing::Test {
protected:
  void SetUp() override {
    plugin = tw::plughost::test::fixturePlugin("tw_vst");
    if (!fs::exists(tw::plughost::test::plughostPath()) || !fs::exists(plugin))
      GTEST_SKIP() << "plughost or tw_vst.so is not built";
    work = tw::plughost::test::testFolder();
    // plughost unloads the plug-in; its process-lifetime tables would count
    // as leaks under a leak checker.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  }
  void TearDown() override {
    if (!work.empty()) fs::remove_all(work);
  }
  // The project beside a copy of tw_vst.so; returns the copy's path.
  std::string Host(const std::string& name, const std::vector<uint8_t>& project) {
    return tw::plughost::test::packTwVst(work, name, project);
  }
  std::vector<float> Render(const std::string& so, const std::vector<std::string>& extra, const std::string& out) {
    std::vector<std::string> args = {"render", so, "--out", (work / out).string(), "--seconds", "0.5"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = runPlughost(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return tw::test::WaveFirstChannel((work / out).string());
  }

  std::string plugin;
  fs::path work;
};

TEST_F(HostedPluginPlughost, ZamCompInAProjectEqualsZamCompDirectly) {
  if (!fs::exists(kZamComp)) GTEST_SKIP() << kZamComp << " is not installed (zam-plugins)";
  // A loud, then quiet, then loud tone: the compressor works both ways.
  const uint32_t frames = 22050;
  std::vector<float> in(2 * frames);
  for (uint32_t i = 0; i < frames; ++i) {
    const double gain = (i / 3000) % 2 ? 0.05 : 0.9;
    in[2 * i] = static_cast<float>(gain * std::sin(0.031 * i));
    in[2 * i + 1] = static_cast<float>(0.3 * std::sin(0.017 * i));
  }
  tw::kit::WaveSpec ws;
  ws.channels = 2;
  ws.format = tw::kit::WaveFormat::Float32;
  const std::string input = (work / "in.wav").string();
  ASSERT_TRUE(tw::kit::WriteWaveFile(input, tw::kit::MakeWave(ws, in)));

  tw::test::HostedPluginSpec spec;
  spec.inputs = 2;
  spec.outputs = 1;
  spec.plugin.library = "ZamComp-vst.so";
  spec.plugin.uniqueId = 0x5a434d50;  // 'ZCMP'
  spec.plugin.paramCount = 8;
  spec.plugin.programCount = 1;
  spec.plugin.programNames = {"Default"};
  // A low threshold and a high ratio: the tone is compressed hard. (The
  // values survive plughost's "%f" texts unchanged.)
  spec.plugin.values = {{0.1f, 0.15f, 0.0f, 0.4f, 0.5f, 0.0f, 0.0f, 0.0f}};
  const std::string hosted = Host("zamcomp_host", tw::test::HostedPluginProject(spec));
  std::vector<std::string> params;
  for (int i = 0; i < 8; ++i)
    params.insert(params.end(),
                  {"--param", std::to_string(i) + "=" + std::to_string(spec.plugin.values[0][size_t(i)])});

  std::vector<std::string> args = {"--in", input, "--block", "64"};
  args.insert(args.end(), params.begin(), params.end());
  const std::vector<float> direct = Render(kZamComp, args, "direct.wav");
  const std::vector<float> got = Render(hosted, {"--in", input, "--block", "64"}, "hosted.wav");
  ASSERT_GE(direct.size(), frames);
  ASSERT_GE(got.size(), frames);
  double energy = 0.0;
  for (uint32_t i = 0; i < frames; ++i) {
    ASSERT_EQ(got[i], direct[i]) << "sample " << i;
    energy += std::fabs(got[i]);
  }
  EXPECT_GT(energy, 100.0);

  // The alignment fix: ZamComp called in 32-sample blocks, 32 samples late.
  spec.alignmentFix = true;
  const std::string aligned = Host("zamcomp_aligned", tw::test::HostedPluginProject(spec));
  args = {"--in", input, "--block", "32"};
  args.insert(args.end(), params.begin(), params.end());
  const std::vector<float> direct32 = Render(kZamComp, args, "direct32.wav");
  const std::vector<float> late = Render(aligned, {"--in", input, "--block", "100"}, "aligned.wav");
  ASSERT_GE(late.size(), frames);
  for (uint32_t i = 0; i < 32; ++i) ASSERT_EQ(late[i], 0.0f) << "sample " << i;
  for (uint32_t i = 32; i < frames; ++i) ASSERT_EQ(late[i], direct32[i - 32]) << "sample " << i;
}

TEST_F(HostedPluginPlughost, KarsInAProjectPlaysTheMidiFileAsKarsDoes) {
  if (!fs::exists(kKars)) GTEST_SKIP() << kKars << " is not installed (dpf-plugins-vst)";
  // 441 ticks per quarter at 100 ms a quarter: a tick is 10 samples, so the
  // first note starts at sample 10 of the first 64-sample block and the
  // others inside later blocks.
  tw::kit::MidiFile f(0, 441);
  auto& t = f.AddTrack();
  t.Tempo(0, 100000);
  t.NoteOn(1, 0, 60, 100).NoteOff(300, 0, 60);
  t.NoteOn(77, 0, 67, 90).NoteOff(501, 0, 67);
  t.NoteOn(613, 0, 72, 120).NoteOff(1500, 0, 72);
  const std::string midi = (work / "notes.mid").string();
  ASSERT_TRUE(tw::kit::WriteMidiFile(midi, f));

  const tw::test::HostedPluginSpec spec = tw::test::HostedKars("Kars-vst.so", 0.75f);
  const std::string hosted = Host("kars_host", tw::test::HostedPluginProject(spec));
  const std::vector<float> direct =
      Render(kKars, {"--midi", midi, "--block", "64", "--param", "0=0", "--param", "1=0.02", "--param", "2=0.75"},
             "kars_direct.wav");
  const std::vector<float> got = Render(hosted, {"--midi", midi, "--block", "64"}, "kars_hosted.wav");
  ASSERT_GE(direct.size(), 20000u);
  ASSERT_GE(got.size(), 20000u);
  for (size_t i = 0; i < 10; ++i) ASSERT_EQ(got[i], 0.0f) << "sound before the first note, sample " << i;
  bool sounds = false;
  for (size_t i = 10; i < 64; ++i) sounds |= got[i] != 0.0f;
  EXPECT_TRUE(sounds) << "the note at sample 10 starts in its block";
  for (size_t i = 0; i < 20000; ++i) ASSERT_EQ(got[i], direct[i]) << "sample " << i;
}

TEST_F(HostedPluginPlughost, AHostedPluginSeesTheHostsTempoPositionAndPlayingState) {
  const std::string gate = tw::plughost::test::fixturePlugin("vst2test_gate");
  if (!fs::exists(gate)) GTEST_SKIP() << gate << " is not built";
  // 100 bpm in 3/4 for the whole render.
  tw::kit::MidiFile f(0, 480);
  f.AddTrack().TempoBpm(0, 100.0).TimeSignature(0, 3, 2);
  const std::string midi = (work / "tempo.mid").string();
  ASSERT_TRUE(tw::kit::WriteMidiFile(midi, f));

  tw::test::HostedPluginSpec spec;
  spec.inputs = 2;
  spec.outputs = 2;
  spec.plugin.library = gate;
  spec.plugin.uniqueId = 0x74774774;  // 'twGt'
  spec.plugin.paramCount = 2;
  spec.plugin.programCount = 2;
  spec.plugin.programNames = {"First", "Second"};
  const std::string hosted = Host("gate_host", tw::test::HostedPluginProject(spec));
  const std::string log = (work / "time.txt").string();
  setenv("VST2TEST_TIME_LOG", log.c_str(), 1);
  Render(hosted, {"--midi", midi, "--block", "256"}, "gate.wav");
  unsetenv("VST2TEST_TIME_LOG");

  std::ifstream in(log);
  ASSERT_TRUE(in) << "the hosted plug-in wrote no log";
  std::string word;
  int version = 0;
  in >> word >> version;
  EXPECT_EQ(word, "version");
  EXPECT_EQ(version, 2200) << "the host version told to hosted plug-ins";
  std::string line;
  std::getline(in, line);
  int calls = 0;
  double lastPos = -1.0;
  while (std::getline(in, line)) {
    SCOPED_TRACE(line);
    ASSERT_NE(line, "none") << "call " << calls << " got no time";
    std::istringstream fields(line);
    double samplePos = 0, ppq = 0, tempo = 0;
    int flags = 0, num = 0, den = 0;
    fields >> samplePos >> ppq >> tempo >> flags >> num >> den;
    EXPECT_DOUBLE_EQ(tempo, 100.0);
    EXPECT_TRUE(flags & kVstTransportPlaying);
    EXPECT_TRUE(flags & kVstTempoValid);
    EXPECT_TRUE(flags & kVstPpqPosValid);
    EXPECT_EQ(num, 3);
    EXPECT_EQ(den, 4);
    // Quarters at 100 bpm: the sample position's minutes times 100.
    EXPECT_NEAR(ppq, samplePos / 44100.0 * 100.0 / 60.0, 1e-6);
    EXPECT_GT(samplePos, lastPos) << "the position moves on";
    lastPos = samplePos;
    ++calls;
  }
  EXPECT_GT(calls, 50) << "half a second in blocks of at most 256 samples";
  EXPECT_GE(lastPos, 0.45 * 44100);
}

TEST_F(HostedPluginPlughost, ZamDelaySyncedToTheTempoInAProjectEqualsZamDelayDirectly) {
  const char* const kZamDelay = "/usr/lib/vst/ZamDelay-vst.so";
  if (!fs::exists(kZamDelay)) GTEST_SKIP() << kZamDelay << " is not installed (zam-plugins)";
  // A click at the start, then silence; fully wet, synchronised to the
  // tempo.
  const uint32_t frames = 44100;
  std::vector<float> click(frames, 0.0f);
  click[0] = 1.0f;
  tw::kit::WaveSpec ws;
  ws.channels = 1;
  ws.format = tw::kit::WaveFormat::Float32;
  const std::string input = (work / "click.wav").string();
  ASSERT_TRUE(tw::kit::WriteWaveFile(input, tw::kit::MakeWave(ws, click)));
  // Invert, Time, Sync BPM, LPF, Divisor, Output Gain, Dry/Wet, Feedback.
  const std::vector<float> values = {0.0f, 0.0198775f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 0.0f};
  tw::test::HostedPluginSpec spec;
  spec.inputs = 1;
  spec.outputs = 1;
  spec.plugin.library = "ZamDelay-vst.so";
  spec.plugin.uniqueId = 0x5a4d444c;  // 'ZMDL'
  spec.plugin.paramCount = 8;
  spec.plugin.programNames = {"Default"};
  spec.plugin.values = {values};
  const std::string hosted = Host("zamdelay_host", tw::test::HostedPluginProject(spec));
  std::vector<std::string> params;
  for (size_t i = 0; i < values.size(); ++i)
    params.insert(params.end(), {"--param", std::to_string(i) + "=" + std::to_string(values[i])});

  std::vector<size_t> echoes;
  for (double bpm : {100.0, 150.0}) {
    SCOPED_TRACE(bpm);
    tw::kit::MidiFile f(0, 480);
    f.AddTrack().TempoBpm(0, bpm);
    const std::string midi = (work / ("tempo" + std::to_string(int(bpm)) + ".mid")).string();
    ASSERT_TRUE(tw::kit::WriteMidiFile(midi, f));
    std::vector<std::string> args = {"--in", input, "--midi", midi, "--block", "64", "--seconds", "2"};
    std::vector<std::string> direct = args;
    direct.insert(direct.end(), params.begin(), params.end());
    const std::vector<float> want = Render(kZamDelay, direct, "direct.wav");
    const std::vector<float> got = Render(hosted, args, "hosted.wav");
    ASSERT_GE(want.size(), 80000u);
    ASSERT_GE(got.size(), 80000u);
    for (size_t i = 0; i < 80000; ++i) ASSERT_EQ(got[i], want[i]) << "sample " << i;
    size_t loudest = 0;
    for (size_t i = 1; i < 80000; ++i)
      if (std::fabs(got[i]) > std::fabs(got[loudest])) loudest = i;
    EXPECT_GT(std::fabs(got[loudest]), 0.1f) << "an echo";
    echoes.push_back(loudest);
  }
  // The echo comes sooner at the faster tempo (by the tempo's ratio).
  ASSERT_EQ(echoes.size(), 2u);
  EXPECT_NEAR(double(echoes[0]) / double(echoes[1]), 1.5, 0.05) << echoes[0] << " " << echoes[1];
}

}  // namespace
