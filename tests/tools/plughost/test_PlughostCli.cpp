// plughost as a user runs it: errors, info, and renders through the fixture
// plug-in whose output shows exactly where each event landed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "tests/kit/DamagedWaves.h"
#include "tests/kit/WaveWriter.h"
#include "tests/tools/plughost/Mp3Bytes.h"
#include "tests/tools/plughost/OggFiles.h"
#include "tests/tools/plughost/PlughostRunner.h"
#include "tests/tools/plughost/SmfBuilder.h"
#include "tools/plughost/WaveFile.h"

using namespace tw::plughost;
using namespace tw::plughost::test;

namespace {

std::string temp(const std::string& name) { return ::testing::TempDir() + "/plughost_cli_" + name; }

int lineCount(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

// The sound file library walks this file for ever unless it is refused
// first.
const std::vector<uint8_t> kDamagedWave = tw::kit::ListChunkBeyondTheEnd();

TEST(PlughostCli, BadInputGivesOneLineAndFailure) {
  std::string gate = fixturePlugin("vst2test_gate");
  std::string text = temp("text.so");
  std::ofstream(text) << "not a library";
  std::string badMidi = temp("bad.mid");
  writeBytes(badMidi, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 9, 0, 0x90});
  std::string out = temp("never.wav");
  std::string damaged = temp("list-chunk.wav");
  writeBytes(damaged, kDamagedWave);
  std::string wav48k = temp("in48k.wav");
  {
    WaveWriter w(wav48k, 1, 48000);
    w.finish();
  }
  const std::string empty = temp("empty.wav");
  writeBytes(empty, {});
  const std::string emptyRefused = "cannot read sound file " + empty + ": it is empty";
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"info", "/nonexistent/x.so"}, "cannot load"},
      {{"info", text}, "cannot load"},
      {{"info", fixturePlugin("vst2test_noentry")}, "no VST 2 entry point"},
      {{"info", fixturePlugin("vst2test_nullentry")}, "returned no effect"},
      {{"info", fixturePlugin("vst2test_badmagic")}, "not a VST 2 plug-in"},
      {{"render", gate, "--midi", "/nonexistent.mid", "--out", out}, "cannot open MIDI file"},
      {{"render", gate, "--midi", badMidi, "--out", out}, "truncated"},
      {{"render", gate, "--out", out, "--block", "0"}, "bad value for --block"},
      {{"render", gate, "--out", out, "--rate", "44.1k"}, "bad value for --rate"},
      {{"render", gate, "--out", out, "--seconds", "-1"}, "bad value for --seconds"},
      {{"render", gate, "--out", out, "--seconds", "nan"}, "bad value for --seconds"},
      {{"render", gate, "--out", out, "--param", "1=2"}, "bad value for --param"},
      {{"render", gate, "--out", out, "--param", "7"}, "expected I=V"},
      {{"render", gate, "--out", out, "--seconds", "1", "--param", "9=0.5"}, "the plug-in has 2 parameters"},
      {{"render", gate, "--out", out, "--seconds", "1", "--program", "2"}, "the plug-in has 2 programs"},
      {{"render", gate, "--out", out}, "give --seconds or --midi"},
      {{"render", gate, "--out", out, "--seconds", "1", "--in", wav48k}, "differs from the render rate"},
      {{"render", gate, "--out", out, "--seconds", "1", "--in", damaged},
       "the file is damaged: its 'LIST' chunk at byte 12 claims 4294967142 bytes where 8 remain"},
      {{"render", gate, "--out", out, "--seconds", "1", "--in", empty}, emptyRefused.c_str()},
      {{"render", gate, "--out", out, "--seconds", "80000", "--rate", "768000"}, "too long for a WAVE file"},
      {{"render", gate, "--seconds", "1"}, "needs --out"},
      {{"render", gate, "--out"}, "missing value after --out"},
      {{"render", gate, "--out", temp("never.mp3"), "--seconds", "1"}, "--out takes .wav, .flac, .aif"},
      {{"qn0-state", gate, "--sound-file", "/nonexistent.sf2", "--out", out}, "works with qn-0 only"},
      {{"qn0-state", gate, "--out", out}, "needs --sound-file FILE and --out STATE"},
      {{"play", gate}, "unknown command"},
      // The gate's editor is a bare one that does not speak the test channel.
      {{"editor", gate, "--png", out}, "could not save the editor's picture"},
      {{"editor", gate, "--click", "1,1", "--png", out}, "does not take test input"},
      {{"editor", gate}, "editor needs --png"},
      {{"editor", gate, "--click", "3"}, "expected X,Y"},
      {{"editor", gate, "--drag", "3,4"}, "expected X,Y:DX,DY"},
  };
  for (const Case& c : cases) {
    RunResult r = runPlughost(c.args, std::chrono::seconds(60));
    std::string cmd;
    for (const auto& a : c.args) cmd += a + " ";
    EXPECT_FALSE(r.timedOut) << cmd;
    EXPECT_GT(r.status, 0) << cmd;  // a failure status, not a crash
    EXPECT_EQ(lineCount(r.err), 1) << cmd << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << cmd << "\n" << r.err;
  }
  EXPECT_FALSE(std::ifstream(out).good());
}

// Big-endian chunks: AIFF's (32-bit sizes, padded to even) and CAF's
// (64-bit sizes, signed).
tw::kit::Bytes bigEndianChunk(const char* id, const tw::kit::Bytes& body, uint64_t size, int sizeBytes) {
  tw::kit::Bytes b(id, id + 4);
  for (int i = sizeBytes - 1; i >= 0; --i) b.push_back(uint8_t(size >> (8 * i)));
  b.insert(b.end(), body.begin(), body.end());
  if (sizeBytes == 4 && body.size() % 2) b.push_back(0);
  return b;
}
tw::kit::Bytes aiff(const std::vector<tw::kit::Bytes>& chunks) {
  tw::kit::Bytes body = tw::kit::RiffBody("AIFF", chunks);
  return bigEndianChunk("FORM", body, body.size(), 4);
}
tw::kit::Bytes caf(const std::vector<tw::kit::Bytes>& chunks) {
  tw::kit::Bytes b = {'c', 'a', 'f', 'f', 0, 1, 0, 0};
  for (const auto& c : chunks) b.insert(b.end(), c.begin(), c.end());
  return b;
}

// A W64 file of the chunks: 16-byte ids (the name, then the rest of the
// chunk's GUID), 64-bit sizes that count the chunk's header.
tw::kit::Bytes w64(const std::vector<std::pair<const char*, tw::kit::Bytes>>& chunks, uint64_t lastSize) {
  const tw::kit::Bytes guid = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
  tw::kit::Bytes b = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0, 0};
  b.resize(24);
  b.insert(b.end(), {'w', 'a', 'v', 'e'});
  b.insert(b.end(), guid.begin(), guid.end());
  for (size_t i = 0; i < chunks.size(); ++i) {
    const auto& [id, body] = chunks[i];
    b.insert(b.end(), id, id + 4);
    b.insert(b.end(), guid.begin(), guid.end());
    const uint64_t size = i + 1 == chunks.size() ? lastSize : 24 + body.size();
    for (int s = 0; s < 64; s += 8) b.push_back(uint8_t(size >> s));
    b.insert(b.end(), body.begin(), body.end());
    b.resize((b.size() + 7) / 8 * 8);
  }
  for (int s = 0; s < 64; s += 8) b[16 + s / 8] = uint8_t(b.size() >> s);
  return b;
}

// Damaged AIFF, CAF and W64 files: sizes that wrap or point back, chunks
// too short for their fields, samples placed past their chunk.
std::vector<tw::kit::DamagedWave> damagedOtherForms() {
  using tw::kit::Bytes;
  // 8 kHz mono 16-bit, two frames.
  const Bytes commBody = {0, 1, 0, 0, 0, 2, 0, 16, 0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0};
  const Bytes comm = bigEndianChunk("COMM", commBody, 18, 4);
  const Bytes ssnd = bigEndianChunk("SSND", {0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0x40, 0}, 12, 4);
  const Bytes descBody = {0x40, 0xBF, 0x40, 0, 0, 0, 0, 0, 'l', 'p', 'c', 'm', 0, 0, 0, 0,
                          0,    0,    0,    2, 0, 0, 0, 1, 0,   0,   0,   1,   0, 0, 0, 16};
  const Bytes desc = bigEndianChunk("desc", descBody, 32, 8);
  const Bytes data = bigEndianChunk("data", {0, 0, 0, 0, 0x20, 0, 0x40, 0}, 8, 8);
  const Bytes pcm = tw::kit::PcmFormatChunk(), fmtBody(pcm.begin() + 8, pcm.end());
  return {
      {"comm_wraps.aiff", aiff({bigEndianChunk("COMM", commBody, 0xFFFFFFF8, 4), ssnd}),
       "its 'COMM' chunk at byte 12 claims 4294967288 bytes where 38 remain"},
      {"mark_steps_back.aiff", aiff({comm, bigEndianChunk("MARK", {0, 0}, 0xFFFFFFF7, 4), ssnd}),
       "its 'MARK' chunk at byte 38 claims 4294967287 bytes where 22 remain"},
      {"ssnd_samples_past_the_chunk.aiff",
       aiff({comm, bigEndianChunk("SSND", {0, 0, 0, 100, 0, 0, 0, 0, 0x20, 0, 0x40, 0}, 12, 4)}),
       "its 'SSND' chunk at byte 38 puts its samples 100 bytes on where 4 remain"},
      {"comm_cut_short.aiff", aiff({bigEndianChunk("COMM", {0, 1, 0, 0}, 4, 4), ssnd}),
       "its 'COMM' chunk at byte 12 holds 4 bytes where its fields take 18"},
      {"free_points_back.caf", caf({desc, bigEndianChunk("free", {}, uint64_t(-24), 8), data}),
       "its 'free' chunk at byte 52 claims 18446744073709551592 bytes where 20 remain"},
      {"desc_cut_short.caf", caf({bigEndianChunk("desc", Bytes(descBody.begin(), descBody.begin() + 16), 16, 8), data}),
       "its 'desc' chunk at byte 8 holds 16 bytes where its fields take 32"},
      {"pakt_wraps.caf", caf({desc, bigEndianChunk("pakt", Bytes(24, 0), uint64_t(1) << 63, 8), data}),
       "its 'pakt' chunk at byte 52 claims 9223372036854775808 bytes where 44 remain"},
      {"junk_inside_its_header.w64", w64({{"fmt ", fmtBody}, {"junk", {}}}, 8),
       "its 'junk' chunk at byte 80 claims 8 bytes, fewer than its header"},
      {"chunk_after_the_data_points_back.w64",
       w64({{"fmt ", fmtBody}, {"data", {0, 0x20, 0, 0x40}}, {"levl", Bytes(8, 0)}}, uint64_t(-16)),
       "its 'levl' chunk at byte 112 claims 18446744073709551576 bytes where 8 remain"},
  };
}

// The damaged files of the repro folder beside the sources, if there is one.
std::vector<std::filesystem::path> reproWaves() {
  std::vector<std::filesystem::path> files;
  for (std::filesystem::path dir = TW_SOURCE_DIR; dir.has_relative_path(); dir = dir.parent_path()) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir / "shared" / "repro", ec))
      if (e.path().filename().string().rfind("wave-", 0) == 0) files.push_back(e.path());
    if (!files.empty()) break;
  }
  return files;
}

// A WAVE, W64, AIFF or CAF input whose chunks, or the sub-chunks of its lists, do
// not fit the bytes that hold them, or that lacks what describes its
// samples, is refused with one line naming the fault before the sound file
// library reads it (some of these kept it walking for ever); the read
// deadline, cut to a second, would name no chunk.
TEST(PlughostCli, DamagedWaveInputIsRefusedNamingTheChunk) {
  const std::string gate = fixturePlugin("vst2test_gate");
  const std::string out = temp("refused.wav");
  auto refused = [&](const std::string& in, const std::string& name, const std::string& reason) {
    RunResult r = runPlughost({"render", gate, "--out", out, "--seconds", "1", "--in", in}, std::chrono::seconds(20));
    ASSERT_FALSE(r.timedOut) << name;
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(lineCount(r.err), 1) << name << "\n" << r.err;
    EXPECT_NE(r.err.find("cannot read sound file " + in + ": the file is damaged: " + reason), std::string::npos)
        << name << "\n"
        << r.err;
  };
  setenv("PLUGHOST_READ_SECONDS", "1", 1);
  std::vector<tw::kit::DamagedWave> damaged = tw::kit::DamagedWaves();
  for (tw::kit::DamagedWave& d : damagedOtherForms()) damaged.push_back(std::move(d));
  for (const tw::kit::DamagedWave& c : damaged) {
    const std::string in = temp(c.name);
    writeBytes(in, c.bytes);
    refused(in, c.name, c.reason);
  }
  const std::vector<std::filesystem::path> repro = reproWaves();
  if (repro.empty()) std::cout << "no shared/repro folder beside the sources: its files were not tried\n";
  for (const auto& file : repro) refused(file.string(), file.filename().string(), "");
  unsetenv("PLUGHOST_READ_SECONDS");
  EXPECT_FALSE(std::ifstream(out).good());
}

// MPEG Layer III input whose sound data the decoder cannot decode is refused
// in plughost's one line naming the file, with none of the decoder's own
// notes on standard error.
TEST(PlughostCli, UndecodableMpegInputIsRefusedInOneLine) {
  const std::string gate = fixturePlugin("vst2test_gate");
  const std::string out = temp("mpeg_refused.wav");
  for (const auto& [name, bytes] : tw::kit::DamagedMpegFiles()) {
    const std::string in = temp(name);
    writeBytes(in, bytes);
    RunResult r = runPlughost({"render", gate, "--out", out, "--seconds", "1", "--in", in}, std::chrono::seconds(20));
    ASSERT_FALSE(r.timedOut) << name;
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.err,
              "plughost: cannot read sound file " + in + ": the file is damaged: its sound data cannot be decoded\n")
        << name;
  }
  EXPECT_FALSE(std::ifstream(out).good());
}

// MPEG input the decoder can read renders with nothing on standard error: an
// MP3 file, its frames in a WAVE file, and frames followed by damage the
// decoder skips (it says so in notes of its own, which plughost keeps off
// the terminal).
TEST(PlughostCli, MpegInputRendersWithoutTheDecodersNotes) {
  const std::vector<uint8_t> mp3 = Mp3Bytes(temp("sine.mp3"), 4410);
  if (mp3.size() < 1200) GTEST_SKIP() << "libsndfile writes no MPEG Layer III here";
  std::vector<uint8_t> damagedTail(mp3.begin(), mp3.begin() + 1000);
  damagedTail.resize(1400, 0);
  const std::string gate = fixturePlugin("vst2test_gate");
  const std::pair<const char*, std::vector<uint8_t>> inputs[] = {
      {"good.mp3", mp3},
      {"good_mpeg.wav", tw::kit::MpegWave(1, mp3)},
      {"damaged_after_its_first_frames.wav", tw::kit::MpegWave(1, damagedTail)},
  };
  for (const auto& [name, bytes] : inputs) {
    const std::string in = temp(name), out = temp(std::string(name) + ".out.wav");
    writeBytes(in, bytes);
    RunResult r = runPlughost({"render", gate, "--out", out, "--seconds", "0.2", "--in", in}, std::chrono::seconds(20));
    ASSERT_FALSE(r.timedOut) << name;
    EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
    EXPECT_EQ(r.err, "") << name;
    EXPECT_EQ(readWaveFile(out).samples[0].size(), 8820u) << name;
  }
}

// An input that is not a regular file is refused at once, saying what it
// is, with one line and status 1: a folder, a device that reads for ever,
// a pipe that no one writes (which would keep the file from opening at
// all) and a pipe that carries a legal WAVE file (which the library cannot
// seek about in).
TEST(PlughostCli, InputThatIsNotAFileIsRefusedSayingWhatItIs) {
  const std::string gate = fixturePlugin("vst2test_gate");
  const std::string out = temp("not_a_file.wav"), folder = temp("folder.wav");
  const std::string empty = temp("empty.fifo"), carrying = temp("carrying.fifo");
  std::filesystem::create_directories(folder);
  for (const std::string& fifo : {empty, carrying}) {
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  }
  // Held open for reading and writing, the pipe takes the file's bytes at once.
  const int pipe = ::open(carrying.c_str(), O_RDWR);
  ASSERT_GE(pipe, 0);
  const tw::kit::Bytes wave = tw::kit::RiffWave({tw::kit::PcmFormatChunk(), tw::kit::PcmDataChunk()});
  ASSERT_EQ(::write(pipe, wave.data(), wave.size()), ssize_t(wave.size()));
  const std::pair<std::string, const char*> inputs[] = {
      {folder, "it is a folder"},
      {"/dev/zero", "it is a device, not a file"},
      {empty, "it is a pipe, not a file"},
      {carrying, "it is a pipe, not a file"},
  };
  for (const auto& [in, what] : inputs) {
    RunResult r = runPlughost({"render", gate, "--out", out, "--seconds", "1", "--in", in}, std::chrono::seconds(20));
    ASSERT_FALSE(r.timedOut) << in;
    EXPECT_EQ(r.status, 1) << in;
    EXPECT_EQ(r.err, "plughost: cannot read sound file " + in + ": " + what + "\n");
  }
  ::close(pipe);
  std::remove(empty.c_str());
  std::remove(carrying.c_str());
  EXPECT_FALSE(std::ifstream(out).good());
}

// An input that keeps the sound file library turning for ever ends plughost
// once the library has worked the read bound (shortened here) and what the
// few bytes it read buy, with one line and status 1, and leaves no output
// behind.
TEST(PlughostCli, InputTheLibraryTurnsOnForEverIsGivenUpAtTheBudget) {
  const std::string gate = fixturePlugin("vst2test_gate");
  const std::string in = temp("anno_steps_back.8svx"), out = temp("never_written.wav");
  writeBytes(in, tw::kit::AnnoStepsBackSvx());
  setenv("PLUGHOST_READ_SECONDS", "0.5", 1);
  RunResult r = runPlughost({"render", gate, "--out", out, "--seconds", "1", "--in", in}, std::chrono::seconds(60));
  unsetenv("PLUGHOST_READ_SECONDS");
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "plughost: cannot read sound file " + in +
                       ": the file is damaged or unreadable (reading it did not end within 0.5 s)\n");
  EXPECT_FALSE(std::ifstream(out).good());
}

// PLUGHOST_READ_SECONDS and PLUGHOST_READ_MEMORY holding anything but a
// number in their range (seconds from a millisecond to a day, whole MiB
// from 1 to 16 TiB) are refused in one line naming them, status 1, before
// the plug-in, the input or the output is opened (nothing is written);
// usable ones are honoured, both at the top of their ranges with a legal
// input and as the bounds an input is refused at: one that loops, and a
// Vorbis file of 4 Mi empty comments, whose parse takes some 200 MB.
TEST(PlughostCli, ReadBoundsThatAreNoUsableNumberAreRefusedBeforeAnythingIsRead) {
  const std::string gate = fixturePlugin("vst2test_gate");
  const std::string in = temp("read_seconds_in.wav"), out = temp("read_seconds_out.wav");
  {
    WaveWriter w(in, 1, 44100);
    const std::vector<float> block(441, 0.5f);
    const float* ch[] = {block.data()};
    w.write(ch, block.size());
    w.finish();
  }
  const std::string looping = temp("read_seconds_anno_steps_back.8svx");
  writeBytes(looping, tw::kit::AnnoStepsBackSvx());
  const std::string comments = temp("read_memory_many_comments.ogg");
  const OggBytes plain = SmallOgg(temp("read_memory_small.ogg"), SF_FORMAT_VORBIS, 4410);
  ASSERT_FALSE(plain.empty()) << "libsndfile writes no Ogg Vorbis here";
  writeBytes(comments, OggEmptyComments(plain, 4u << 20));
  const struct {
    const char* variable;
    const char* range;
    std::vector<const char*> bad;
    const char* top;
    std::string refused, why;  // an input refused under `bound`, and the line's reason
    const char* bound;
  } rows[] = {
      {"PLUGHOST_READ_SECONDS",
       "a number of seconds from 0.001 to 86400",
       {"abc", "-5", "0", "1e-10", "0.0009", "", "inf", "nan", "1e99", "86401", " 5", "5s", "0x10"},
       "86400",
       looping,
       "reading it did not end within 0.25 s",
       "0.25"},
      {"PLUGHOST_READ_MEMORY",
       "a whole number of MiB from 1 to 16777216",
       {"abc", "-5", "0", "1.5", "", "16777217", "18446744073709551616", " 5", "5M", "+5", "1e3", "0x10"},
       "16777216",
       comments,
       "reading it needed more than 64 MiB of memory",
       "64"},
  };
  for (const auto& row : rows) {
    std::filesystem::remove(out);
    for (const char* bad : row.bad) {
      setenv(row.variable, bad, 1);
      RunResult r = runPlughost({"render", gate, "--out", out, "--seconds", "1", "--in", in}, std::chrono::seconds(20));
      EXPECT_FALSE(r.timedOut) << row.variable << "=" << bad;
      EXPECT_EQ(r.status, 1) << row.variable << "=" << bad;
      EXPECT_EQ(r.err, "plughost: " + std::string(row.variable) + " must be " + row.range + ": got '" + bad + "'\n");
      EXPECT_FALSE(std::filesystem::exists(out)) << row.variable << "=" << bad;
    }
    setenv(row.variable, row.top, 1);
    RunResult legal =
        runPlughost({"render", gate, "--out", out, "--seconds", "0.01", "--in", in}, std::chrono::seconds(20));
    EXPECT_EQ(legal.status, 0) << row.variable << "\n" << legal.err;
    EXPECT_EQ(readWaveFile(out).samples[0].size(), 441u) << row.variable;
    setenv(row.variable, row.bound, 1);
    RunResult given =
        runPlughost({"render", gate, "--out", out, "--seconds", "1", "--in", row.refused}, std::chrono::seconds(60));
    unsetenv(row.variable);
    EXPECT_EQ(given.status, 1) << row.variable;
    EXPECT_EQ(given.err, "plughost: cannot read sound file " + row.refused + ": the file is damaged or unreadable (" +
                             row.why + ")\n");
  }
}

// plughost reads the chunks of a WAVE file through a window it reads
// ahead: a legal file of thousands of small chunks (some odd-sized, with
// their pad bytes, some in a list), whose headers fall across the
// window's edges, plays as its twin without them does.
TEST(PlughostCli, InputOfManySmallChunksPlaysAsItsPlainTwin) {
  using tw::kit::Bytes;
  const std::string gate = fixturePlugin("vst2test_gate");
  Bytes samples;
  for (int i = 0; i < 400; ++i) {
    const int16_t v = int16_t(i * 80 - 16000);
    samples.push_back(uint8_t(v));
    samples.push_back(uint8_t(uint16_t(v) >> 8));
  }
  const Bytes fmt = tw::kit::PcmFormatChunk(), data = tw::kit::RiffChunk("data", samples);
  std::vector<Bytes> chunks = {fmt};
  for (int i = 0; i < 3000; ++i) chunks.push_back(tw::kit::RiffChunk("junk", Bytes(size_t(i % 7), uint8_t(i))));
  std::vector<Bytes> entries;
  for (int i = 0; i < 500; ++i) entries.push_back(tw::kit::RiffChunk("ICMT", Bytes(size_t(i % 3), 'a')));
  chunks.push_back(tw::kit::RiffChunk("LIST", tw::kit::RiffBody("INFO", entries)));
  chunks.push_back(data);
  const std::string chunky = temp("many_small_chunks.wav"), plain = temp("plain_twin.wav");
  writeBytes(chunky, tw::kit::RiffWave(chunks));
  writeBytes(plain, tw::kit::RiffWave({fmt, data}));
  std::vector<WaveData> rendered;
  for (const std::string& in : {chunky, plain}) {
    const std::string out = in + ".out.wav";
    RunResult r = runPlughost({"render", gate, "--out", out, "--rate", "8000", "--seconds", "0.05", "--in", in},
                              std::chrono::seconds(20));
    ASSERT_EQ(r.status, 0) << in << "\n" << r.err;
    rendered.push_back(readWaveFile(out));
  }
  ASSERT_EQ(rendered[0].samples[0].size(), 400u);
  EXPECT_NE(rendered[1].samples[0][0], 0.0f);
  EXPECT_EQ(rendered[0].samples, rendered[1].samples);
}

// An instrument has no audio inputs: --in is not used, so the file is not
// opened at all, damaged or not, and the render goes on.
TEST(PlughostCli, InputOfAnInstrumentIsNotOpened) {
  const std::string instrument = "/usr/lib/vst/Kars-vst.so";
  if (access(instrument.c_str(), R_OK) != 0) GTEST_SKIP() << instrument << " is not installed (dpf-plugins-vst)";
  std::string damaged = temp("unused.wav"), out = temp("instrument.wav");
  writeBytes(damaged, kDamagedWave);
  RunResult r =
      runPlughost({"render", instrument, "--out", out, "--seconds", "0.1", "--in", damaged}, std::chrono::seconds(60));
  ASSERT_FALSE(r.timedOut);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("--in " + damaged + " is not used"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("damaged"), std::string::npos) << r.err;
  EXPECT_EQ(readWaveFile(out).samples[0].size(), 4410u);
}

// --help anywhere prints the usage on standard output and does nothing else.
TEST(PlughostCli, HelpPrintsTheUsageAndWritesNothing) {
  const std::string out = temp("help.wav");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"},
        {"-h"},
        {"help"},
        {"render", fixturePlugin("vst2test_gate"), "--seconds", "1", "--out", out, "--help"}}) {
    RunResult r = runPlughost(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_NE(r.out.find("usage: plughost info PLUGIN"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("qn0-state"), std::string::npos) << r.out;
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
  EXPECT_FALSE(std::ifstream(out).good());
}

TEST(PlughostCli, InfoListsIdentityPinsParametersProgramsAndCanDo) {
  RunResult r = runPlughost({"info", fixturePlugin("vst2test_gate")});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {"name: Gate\n", "vendor: tw tests\n", "unique id: 'twGt'", "inputs: 2\n",
        "output 1: \"Gate Out R\" short \"GateR\" flags 3 active stereo\n", "parameters: 2\n",
        "0: \"Gain\" = \"100\" \"%\"", "1: \"Second\"\n", "flags: 305 (editor replacing chunks synth)",
        "receiveVstMidiEvent: yes\n", "offline: no\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

TEST(PlughostCli, RenderPutsEveryEventAtItsSampleWhateverTheBlockSize) {
  // 120 bpm for the first beat, then 100 bpm (96 ticks per quarter).
  TrackBuilder conductor;
  conductor.tempo(0, 500000).tempo(96, 600000).end();
  TrackBuilder notes;
  notes
      .event(48, {0x90, 60, 100})     // 0.25 s
      .sysex(72, {0x7D, 0x01, 0xF7})  // tick 120: 0.5 s + 24/96 x 0.6 s = 0.65 s
      .event(24, {0x80, 60, 0})       // tick 144: 0.8 s
      .end();
  std::string midi = temp("song.mid");
  writeBytes(midi, smf(1, 96, {conductor, notes}));
  for (const char* block : {"32", "441"}) {
    std::string wav = temp(std::string("gate_") + block + ".wav");
    RunResult r = runPlughost(
        {"render", fixturePlugin("vst2test_gate"), "--midi", midi, "--out", wav, "--block", block, "--seconds", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    WaveData d = readWaveFile(wav);
    ASSERT_EQ(d.channels, 2);
    ASSERT_EQ(d.samples[0].size(), 44100u);
    for (size_t i = 0; i < 44100; ++i) {
      ASSERT_EQ(d.samples[0][i], i >= 11025 && i < 35280 ? 1.0f : 0.0f) << "block " << block << " sample " << i;
      ASSERT_EQ(d.samples[1][i], i == 28665 ? 4.0f : 0.0f) << "block " << block << " sample " << i;
    }
  }
}

TEST(PlughostCli, LongRenderReportsProgress) {
  std::string wav = temp("long.wav");
  RunResult r =
      runPlughost({"render", fixturePlugin("vst2test_gate"), "--out", wav, "--rate", "1000", "--seconds", "40"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("rendered 50%"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("rendered 100%"), std::string::npos) << r.err;
  EXPECT_EQ(readWaveFile(wav).samples[0].size(), 40000u);
}

TEST(PlughostCli, ParamChunkOutChunkInAndInputFile) {
  std::string gate = fixturePlugin("vst2test_gate");
  std::string chunk = temp("state.bin"), ones = temp("ones.wav"), wav = temp("chunked.wav");
  {
    WaveWriter w(ones, 1, 44100);
    std::vector<float> s(1000, 1.0f);
    const float* ch[] = {s.data()};
    w.write(ch, s.size());
    w.finish();
  }
  RunResult first = runPlughost({"render", gate, "--out", wav, "--seconds", "0.01", "--param", "0=0.25", "--param",
                                 "1=0.75", "--chunk-out", chunk});
  ASSERT_EQ(first.status, 0) << first.err;
  std::ifstream in(chunk, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 8u);
  float values[2];
  std::memcpy(values, bytes.data(), 8);
  EXPECT_EQ(values[0], 0.25f);
  EXPECT_EQ(values[1], 0.75f);

  RunResult second =
      runPlughost({"render", gate, "--out", wav, "--seconds", "0.01", "--chunk-in", chunk, "--in", ones});
  ASSERT_EQ(second.status, 0) << second.err;
  WaveData d = readWaveFile(wav);
  ASSERT_EQ(d.samples[0].size(), 441u);
  EXPECT_EQ(d.samples[0][0], 0.25f);  // input 1.0 times the restored gain
  EXPECT_EQ(d.samples[1][440], 0.25f);
}

TEST(PlughostCli, ReadsAndWritesOtherSoundFormatsInBlocks) {
  // A stereo FLAC input shorter than the render, and a FLAC output: the
  // plug-in hears the input block by block, then silence.
  std::string gate = fixturePlugin("vst2test_gate");
  std::string in = temp("input.flac"), out = temp("output.flac");
  std::vector<float> left(3000), right(3000);
  for (size_t i = 0; i < left.size(); ++i) {
    left[i] = float(i % 200) / 200.0f - 0.5f;
    right[i] = -left[i];
  }
  {
    WaveWriter w(in, 2, 44100);
    const float* ch[] = {left.data(), right.data()};
    w.write(ch, left.size());
    w.finish();
  }
  RunResult r =
      runPlughost({"render", gate, "--out", out, "--seconds", "0.1", "--block", "64", "--in", in, "--param", "0=0.5"});
  ASSERT_EQ(r.status, 0) << r.err;
  WaveData d = readWaveFile(out);
  ASSERT_EQ(d.channels, 2);
  ASSERT_EQ(d.samples[0].size(), 4410u);
  const float step = 1.0f / 8388608.0f;  // 24-bit FLAC, in and out
  for (size_t i = 0; i < 4410; ++i) {
    const float expected = i < left.size() ? 0.5f * left[i] : 0.0f;
    ASSERT_NEAR(d.samples[0][i], expected, 2 * step) << i;
    ASSERT_NEAR(d.samples[1][i], -expected, 2 * step) << i;
  }
  std::ifstream file(out, std::ios::binary);
  char magic[4] = {};
  file.read(magic, 4);
  EXPECT_EQ(std::string(magic, 4), "fLaC");
}

}  // namespace
