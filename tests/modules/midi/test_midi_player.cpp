// "MIDI Player": every message at the floor of its exact time through the
// tempo map, MIDI clock, start and stop, looping, the "Tempo" input, time-
// code divisions, and files that are refused or clamped with a report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/modules/midi/PlayerFixture.h"

namespace {

using tw::kit::MidiFile;
using tw::test::MidiSink;
using tw::test::PlayerGraph;
using tw::test::WriteTempFile;

// 64 bits wide on purpose: it pulls the products it takes part in up to 64 bits.
constexpr uint64_t kRate = 44100;

// floor(tick x micros x rate / (1e6 x division)), exactly.
uint32_t SampleOf(uint64_t tick, uint64_t micros, uint64_t division) {
  // Multiplies everything before the one division, so nothing is rounded early. Tick 96 at 500000
  // and division 96 gives 2116800000000 / 96000000 = 22050; the product is far beyond 32 bits.
  return static_cast<uint32_t>(tick * micros * kRate / (1000000ull * division));
}

std::string WriteFile(const std::string& name, const MidiFile& f) { return WriteTempFile(name, f.Encode()); }

bool HasMessage(const std::vector<std::string>& messages, const std::string& part) {
  for (const auto& m : messages)
    if (m.find(part) != std::string::npos) return true;
  return false;
}

TEST(MidiPlayer, NotesLeaveAtTheSampleOfTheirTickThroughTheFileTempo) {
  struct Case {
    uint32_t micros;      // the file's Set Tempo
    uint64_t playMicros;  // the tempo it plays at
  };
  const Case cases[] = {
      {500000, 500000},     // 120 bpm
      {1000000, 1000000},   // 60 bpm
      {12000000, 6000000},  // 5 bpm plays at 10 bpm
      {100000, 200000},     // 600 bpm plays at 300 bpm
      {333333, 333333},     // 180.0002 bpm: not rounded to whole beats per minute
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.micros);
    MidiFile f(0, 480);
    auto& t = f.AddTrack();
    t.Tempo(0, c.micros);
    // Tick 7 of each quarter keeps the times off round samples: the first note is due at 7 x 0.5 x
    // 44100 / 480 = 321.56 and must leave at 321. The note-offs need not match the note numbers,
    // as note ons alone are compared.
    for (uint32_t q = 0; q < 40; ++q) t.NoteOn(q * 480 + 7, 0, 60 + int(q % 12), 100).NoteOff(q * 480 + 200, 0, 60);
    PlayerGraph g(WriteFile("tempo.mid", f));
    g.Start();
    // The length follows the tempo actually played, not the one in the file, so clamped cases run
    // long enough, too.
    g.Run(SampleOf(40 * 480, c.playMicros, 480) + 10);
    const auto ons = g.NoteOns();
    ASSERT_EQ(ons.size(), 40u);
    for (uint32_t q = 0; q < 40; ++q) {
      // Each expected time is computed from tick 0. A player that rounded every step and added up
      // the results would drift away from this over the 40 quarters.
      EXPECT_EQ(ons[q].time, SampleOf(q * 480 + 7, c.playMicros, 480)) << "quarter " << q;
      EXPECT_EQ(ons[q].message, int32_t(0x90 | (60 + q % 12) << 8 | 100 << 16));
    }
  }
}

TEST(MidiPlayer, TempoChangesAndTracksMergeInOrder) {
  MidiFile f(1, 96);
  auto& conductor = f.AddTrack();
  // The tempo lives in the first track but applies to the notes of the other two. From tick 192
  // the quarters are half as long.
  conductor.Tempo(0, 500000).Tempo(192, 250000);
  auto& a = f.AddTrack();
  a.NoteOn(96, 0, 60, 90).NoteOn(96, 0, 64, 90).NoteOn(288, 0, 67, 90);  // running status
  auto& b = f.AddTrack();
  b.Sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).NoteOn(96, 1, 48, 80).ProgramChange(288, 1, 5);
  PlayerGraph g(WriteFile("merge.mid", f));
  g.Start();
  g.Run(kRate * 2);
  std::vector<MidiSink::Msg> channel;
  for (const auto& m : g.sink->got)
    if ((m.message & 0xF0) != 0xF0) channel.push_back(m);
  const uint32_t q1 = SampleOf(96, 500000, 96);  // 22050
  // Ticks 0 to 192 take 44100 samples and the next 96 take 11025, so tick 288 falls at 55125. Both
  // parts divide without a remainder, so adding two floored values is exact here.
  const uint32_t q3 = SampleOf(192, 500000, 96) + SampleOf(96, 250000, 96);
  // Events on one tick keep the order of their tracks, and within a track the order in the file:
  // 60 and 64 from the second track, then 48 from the third.
  const std::vector<MidiSink::Msg> expected = {{q1, 0x90 | 60 << 8 | 90 << 16},
                                               {q1, 0x90 | 64 << 8 | 90 << 16},
                                               {q1, 0x91 | 48 << 8 | 80 << 16},
                                               {q3, 0x90 | 67 << 8 | 90 << 16},
                                               {q3, 0xC1 | 5 << 8}};
  EXPECT_EQ(channel, expected);
}

TEST(MidiPlayer, ClockStartAndStop) {
  MidiFile f(0, 96);
  // The end is set at tick 192, a full quarter after the note-off, so the stop must follow the end
  // of the track and not the last note. At the default 120 bpm that is sample 44100.
  f.AddTrack().NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60).EndAt(192);
  PlayerGraph g(WriteFile("clock.mid", f));
  g.Start();
  g.Run(kRate * 2);
  const auto& got = g.sink->got;
  ASSERT_GE(got.size(), 3u);
  // Tick 0: the first clock and the note, then Start.
  EXPECT_EQ(got[0], (MidiSink::Msg{0, 0xF8}));
  EXPECT_EQ(got[1], (MidiSink::Msg{0, 0x90 | 60 << 8 | 100 << 16}));
  EXPECT_EQ(got[2], (MidiSink::Msg{0, 0xFA}));
  // A clock every 96 / 24 = 4 ticks, on through the end and after it
  // until the engine stops.
  const auto clocks = g.sink->With(0xF8);
  // Clocks are 918.75 samples apart: 48 up to the end at 44100 and about 24 more in the half
  // second after it, so more than 70 in all.
  ASSERT_GT(clocks.size(), 70u);
  EXPECT_GT(clocks.back().time, SampleOf(192, 500000, 96) + kRate / 3);
  // The interval is not a whole number of samples. Clock 1 is due at 918, clock 2 at 1837 and
  // clock 4 at 3675, each floored from its own tick and not from the previous clock.
  for (size_t i = 0; i < clocks.size(); ++i) EXPECT_EQ(clocks[i].time, SampleOf(i * 4, 500000, 96)) << i;
  const auto stops = g.sink->With(0xFC);
  ASSERT_EQ(stops.size(), 1u);
  // Stop is sent once, at the end itself, although the clocks go on after it.
  EXPECT_EQ(stops[0].time, SampleOf(192, 500000, 96));
  // The engine is asked to stop half a second after the end.
  EXPECT_TRUE(g.master->StopRequested());
}

TEST(MidiPlayer, LoopModePlaysTheFirstEventsAgainAtTheEnd) {
  MidiFile f(0, 96);
  // The note-off is at tick 48 but the end at 96, so one pass lasts a full quarter, 22050 samples,
  // including the silence after the note.
  f.AddTrack().NoteOn(0, 0, 60, 100).NoteOff(48, 0, 60).EndAt(96);
  PlayerGraph g(WriteFile("loop.mid", f));
  g.SetParameter("Loop Mode", true);
  g.Start();
  // Three passes end at sample 66150. The extra sample lets the first note of the fourth pass, due
  // exactly there, be played, which makes four note ons.
  g.Run(SampleOf(96 * 3, 500000, 96) + 1);
  const auto ons = g.NoteOns();
  ASSERT_EQ(ons.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(ons[i].time, SampleOf(96 * i, 500000, 96));
  // While looping, the end of the track must neither send Stop nor ask the engine to stop.
  EXPECT_TRUE(g.sink->With(0xFC).empty());
  EXPECT_FALSE(g.master->StopRequested());
}

TEST(MidiPlayer, TheTempoInputOverridesTheFileUnlessTheFileChangesAgain) {
  MidiFile f(0, 96);
  auto& t = f.AddTrack();
  for (uint32_t q = 0; q < 8; ++q) t.NoteOn(q * 96, 0, 60, 100);
  // Restates the default tempo in the middle of the song. It counts as a change because the input
  // has moved the playing tempo to 60 bpm by then.
  t.Tempo(4 * 96, 500000);
  // Plays the same file with and without the ignore option and returns the note on times;
  // everything else in the two runs is equal.
  auto run = [&](bool ignore) {
    PlayerGraph g(WriteFile("tempo_in.mid", f));
    g.SetParameter("Ignore MIDI tempo Changes", ignore);
    g.Start();
    // Stops 100 samples after quarter 1, so that note has left at the old tempo before the input
    // moves.
    g.Run(SampleOf(96, 500000, 96) + 100);
    // 6 V: 60 bpm from the next step on.
    UPlug* tempo = g.player->GetPlug(1);
    UPlug* source = tempo->connections.front()->source;
    // Writes the new value straight into the buffer of the source. The player does not learn of it
    // from that; the event below tells it which connection changed.
    source->GetSampleBlock()->Fill(0.6f);
    g.player->AddEvent(g.player->MakeEvent(g.master->m_clock, UET_STAT_CHANGE, ST_STATIC,
                                           reinterpret_cast<intptr_t>(tempo->connections.front())),
                       true);
    // Eight more seconds are enough for the slower run, whose last quarter is due at about 6.5
    // seconds.
    g.Run(kRate * 8);
    std::vector<uint32_t> times;
    for (const auto& m : g.NoteOns()) times.push_back(m.time);
    return times;
  };
  const std::vector<uint32_t> followed = run(false), ignored = run(true);
  ASSERT_EQ(followed.size(), 8u);
  ASSERT_EQ(ignored.size(), 8u);
  // Quarter 1 at 120 bpm; 2..4 at 60 bpm (one second apart, within one
  // clock's rounding); from quarter 4 the file's 120 bpm again unless
  // tempo changes are ignored.
  EXPECT_EQ(followed[1], 22050u);
  // Measured from quarter 2 because the tempo changes between quarters 1 and 2, which makes that
  // gap a mix of both tempos.
  EXPECT_NEAR(double(followed[3] - followed[2]), double(kRate), 1.0);
  EXPECT_NEAR(double(followed[6] - followed[5]), double(kRate / 2), 1.0);
  // The same gap that lasts half a second when the file is followed stays a full second here,
  // since the tempo event at quarter 4 has no effect.
  EXPECT_NEAR(double(ignored[6] - ignored[5]), double(kRate), 1.0);
}

TEST(MidiPlayer, TimeCodeDivisionsHaveTicksOfFixedLength) {
  struct Case {
    uint16_t division;
    double ticksPerSecond;
  };
  // With the top bit set, the high byte is a negative frame rate and the low byte the ticks per
  // frame. 0xE7 is -25 and 0x28 is 40: 25 x 40 = 1000 ticks a second. 0xE2 is -30. 0xE3 is -29,
  // which stands for 30000 / 1001 frames a second.
  const Case cases[] = {{0xE728, 1000.0}, {0xE250, 30.0 * 80}, {0xE304, 30000.0 / 1001.0 * 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.division);
    MidiFile f(0, c.division);
    // The Set Tempo is there to have no effect: ticks of a time-code division have a fixed length,
    // so the expected times do not use it.
    f.AddTrack().Tempo(0, 1000000).NoteOn(0, 0, 60, 1).NoteOn(1000, 0, 61, 1).NoteOn(2400, 0, 62, 1);
    PlayerGraph g(WriteFile("smpte.mid", f));
    g.Start();
    const uint32_t ticks[3] = {0, 1000, 2400};
    g.Run(uint64_t(2400 * double(kRate) / c.ticksPerSecond) + 10);
    const auto ons = g.NoteOns();
    ASSERT_EQ(ons.size(), 3u);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(double(ons[size_t(i)].time), std::floor(ticks[i] * double(kRate) / c.ticksPerSecond), 0.5) << i;
  }
}

// Files that are refused (nothing plays) or clamped (plays) with a report,
// without reading outside the file; each case also runs a while, so
// stepping ends in bounded time.
TEST(MidiPlayer, HostileFilesAreRefusedOrClampedWithAReport) {
  // A minimal good file to damage. The division is a parameter because some cases are wrong in
  // nothing else.
  auto base = [](uint16_t division = 96) {
    MidiFile f(0, division);
    f.AddTrack().NoteOn(0, 0, 60, 100).NoteOff(24, 0, 60);
    return f;
  };
  const std::vector<uint8_t> good = base().Encode();
  // Overwrites bytes in place, so the size stays the same. The offsets used below are 0 for the
  // file mark, 4 for the header length, 11 for the low byte of the track count, 18 for the track
  // length and 22 for the first delta time.
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> b = good;
    for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  // Appends raw bytes after one good note. They must come last in the track, so that a length they
  // claim really reaches past its end: 0x85 0x00 claims 5 x 128 = 640 bytes.
  auto withEvent = [](std::vector<uint8_t> raw) {
    MidiFile f(0, 96);
    f.AddTrack().NoteOn(0, 0, 60, 100).Raw(10, raw);
    std::vector<uint8_t> b = f.Encode();
    b.resize(b.size() - 4);  // no end of track: the raw event is the track's last
    // The header takes 14 bytes and the track's mark and length 8 more, so the track data starts
    // at 22. The length has to be corrected after the cut, or the case would be refused for its
    // track length instead.
    const uint32_t len = static_cast<uint32_t>(b.size() - 22);
    b[18] = uint8_t(len >> 24), b[19] = uint8_t(len >> 16), b[20] = uint8_t(len >> 8), b[21] = uint8_t(len);
    return b;
  };
  // The meta event sits at tick 0, ahead of the note at tick 96, so the time of the note shows
  // which tempo was in force.
  auto withMeta = [](uint8_t type, std::vector<uint8_t> data) {
    MidiFile f(0, 96);
    f.AddTrack().Meta(0, type, data).NoteOn(96, 0, 60, 100);
    return f.Encode();
  };
  auto withChunk = [&] {
    // An "XFIH" chunk between the header and the track; the header counts
    // two chunks.
    std::vector<uint8_t> b = patched(11, {2});
    // Four bytes of name, a big-endian length of 3 and three bytes of data. It goes in at offset
    // 14, right behind the header, so the reader has to skip by the length to find the track.
    const uint8_t chunk[] = {'X', 'F', 'I', 'H', 0, 0, 0, 3, 1, 2, 3};
    b.insert(b.begin() + 14, std::begin(chunk), std::end(chunk));
    return b;
  };
  // report is a part of the expected message, not the whole text. notes tells the two outcomes
  // apart: 0 for a refused file, 1 for one that still plays its note.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* report;
    size_t notes;  // note ons played
  };
  const Case cases[] = {
      {"header shorter than 14 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 13), "shorter than", 0},
      {"not a MIDI file", patched(0, {'R', 'I', 'F', 'F'}), "This is NOT a Standard MIDI File", 0},
      {"header length past the end", patched(4, {0x7F, 0xFF, 0xFF, 0xFF}), "header runs past", 0},
      {"track length past the end", patched(18, {0x00, 0x01, 0x00, 0x00}), "chunk runs past", 0},
      {"sysex length past the track", withEvent({0xF0, 0x7F, 0x01}), "past the end of its track", 0},
      {"meta length past the track", withEvent({0xFF, 0x01, 0x85, 0x00}), "past the end of its track", 0},
      {"delta time longer than 4 bytes", withEvent({0x90, 60, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), "bad delta", 0},
      {"data byte without status", patched(22, {0x00, 0x3C}), "without a status", 0},
      {"division 0", base(0).Encode(), "division is 0", 0},
      {"division 12: a clock every tick", base(12).Encode(), "below 24", 1},
      {"Set Tempo 0 is ignored", withMeta(0x51, {0, 0, 0}), "Set Tempo", 1},
      {"Set Tempo of length 2 is ignored", withMeta(0x51, {0x07, 0xA1}), "Set Tempo", 1},
      {"a chunk of another kind is skipped", withChunk(), "UNKNOWN CHUNK", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerGraph g(WriteTempFile("hostile.mid", c.bytes));
    g.Start();
    g.Run(kRate * 2);
    // Looks through all messages, since the order of reports does not matter here. The first one
    // is printed on failure, guarded because the list may be empty.
    EXPECT_TRUE(HasMessage(g.app.messages, c.report)) << (g.app.messages.empty() ? "" : g.app.messages[0]);
    EXPECT_EQ(g.NoteOns().size(), c.notes);
  }
  // Ignored tempo events leave the default 120 bpm.
  PlayerGraph g(WriteTempFile("tempo0.mid", withMeta(0x51, {0, 0, 0})));
  g.Start();
  g.Run(kRate);
  ASSERT_EQ(g.NoteOns().size(), 1u);
  EXPECT_EQ(g.NoteOns()[0].time, 22050u);
}

TEST(MidiPlayer, AMissingFileIsReportedAndSilent) {
  PlayerGraph g(tw::test::TempPath("no-such-file.mid"));
  g.Start();
  g.Run(kRate);
  EXPECT_TRUE(
      HasMessage(g.app.messages, "Cannot Find/Load this file.  Check your Audio Preferences MIDI path setting: "));
  // Silent means no clock and no start either, not just no notes.
  EXPECT_TRUE(g.sink->got.empty());
}

// The "MIDI Out" module takes anything and sends nothing.
TEST(MidiPlayer, MidiOutSwallowsEverything) {
  MidiFile f(0, 96);
  f.AddTrack().NoteOn(0, 0, 60, 100).NoteOff(24, 0, 60);
  // Built by hand rather than with PlayerGraph, because the player's output has to go to "MIDI
  // Out" instead of a recording sink.
  tw::test::Graph g;
  auto* player = g.Add<ug_midi_player>();
  auto* out = g.Add<ug_midi_out>();
  player->GetPlug(0)->TextValue() = WriteFile("out.mid", f);
  player->GetPlug(1)->SetDefaultText("12");
  ug_base::ConnectPlugs(player->GetPlug(2), out->GetPlug(0));
  g.Start();
  // 40 x 512 = 20480 samples reach past the note-off at tick 24, about sample 5512, so both notes
  // have gone through the module.
  for (int i = 0; i < 40; ++i) g.master->ProcessSamples(512);
  EXPECT_TRUE(g.app.messages.empty());
}

// --- real files -------------------------------------------------------------

const char* const kOpenMsx = "/usr/share/games/openttd/baseset/openmsx";
const char* const kPython = "/usr/bin/python3";

// Runs the independent reader over the files at once; its output by file.
struct ReaderOutput {
  std::string header;
  std::vector<MidiSink::Msg> noteOns;
};
// Starts the reader once for all files. An empty map means that it could not run or failed, and
// the caller skips the test on that.
std::map<std::string, ReaderOutput> RunReader(const std::vector<std::string>& files) {
  std::string cmd =
      std::string(kPython) + " " TW_SOURCE_DIR "/tests/modules/midi/smf_note_times.py " + std::to_string(kRate);
  for (const auto& f : files) cmd += " '" + f + "'";
  cmd += " 2>/dev/null";
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // A failed run may have printed part of its output. Dropping it all makes the failure look
    // like a missing reader and not like songs with missing notes.
    if (pclose(p) != 0) out.clear();
  }
  std::map<std::string, ReaderOutput> byFile;
  std::istringstream in(out);
  std::string line;
  ReaderOutput* current = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("file ", 0) == 0) {
      std::istringstream words(line.substr(5));
      std::string path;
      words >> path;
      // The pointer stays valid as more files are added, because inserting into a std::map does
      // not move its elements.
      current = &byFile[path];
      current->header = line;
      continue;
    }
    uint32_t sample;
    int status, note, velocity;
    std::istringstream words(line);
    // Note lines hold four decimal numbers: sample, status, note and velocity. They belong to the
    // last "file" line seen; lines before the first one or of another form are passed over.
    if (current && (words >> sample >> status >> note >> velocity))
      current->noteOns.push_back({sample, status | note << 8 | velocity << 16});
  }
  return byFile;
}

// Returns the paths in the order ls prints them, or an empty list if the directory is missing,
// since the error text is thrown away.
std::vector<std::string> OpenMsxFiles() {
  std::vector<std::string> files;
  const std::string cmd = std::string("ls ") + kOpenMsx + "/*.mid 2>/dev/null";
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char line[1024];
    while (fgets(line, sizeof line, p)) {
      // fgets keeps the line break. It has to go, because the path serves both to open the file
      // and as the key into the reader's output.
      std::string s(line);
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      files.push_back(s);
    }
    pclose(p);
  }
  return files;
}

// Each file is stepped through the engine without audio modules: the sink
// records every message's sample.
TEST(MidiPlayerRealFiles, EveryNoteOfTheOpenMsxSongsAtTheReadersSample) {
  const std::vector<std::string> files = OpenMsxFiles();
  if (files.empty()) GTEST_SKIP() << "openttd-openmsx is not installed (scripts/setup-deps.sh installs it)";
  const std::map<std::string, ReaderOutput> reader = RunReader(files);
  if (reader.empty())
    GTEST_SKIP() << "python3-mido is not installed for " << kPython << " (scripts/setup-deps.sh installs it)";
  EXPECT_EQ(files.size(), 31u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const auto it = reader.find(file);
    ASSERT_NE(it, reader.end()) << "the reader did not read it";
    const std::vector<MidiSink::Msg>& expected = it->second.noteOns;
    ASSERT_FALSE(expected.empty());
    PlayerGraph g(file);
    g.Start();
    // Runs just past the last expected note, one sample more so that this note is included. The
    // tail of the song is not played.
    g.Run(uint64_t(expected.back().time) + 1, 8192);
    const auto got = g.NoteOns();
    // Must hold before the loop below, which indexes both lists with one counter. A failure here
    // ends the whole test, with the remaining songs unchecked.
    ASSERT_EQ(got.size(), expected.size()) << it->second.header;
    size_t wrong = 0;
    // Counts all mismatches but prints the first three, so a song that is off from some point on
    // does not flood the log.
    for (size_t i = 0; i < got.size(); ++i)
      if (!(got[i] == expected[i]) && wrong++ < 3)
        ADD_FAILURE() << "note on " << i << ": sample " << got[i].time << " message " << std::hex << got[i].message
                      << std::dec << ", the reader says sample " << expected[i].time << " message " << std::hex
                      << expected[i].message;
    EXPECT_EQ(wrong, 0u) << it->second.header;
    // messages[0] is read only when the check fails, and then the list is not empty.
    EXPECT_TRUE(g.app.messages.empty()) << g.app.messages[0];
    // MIDI clock every division / 24 ticks from the start.
    const auto clocks = g.sink->With(0xF8);
    const uint32_t interval = g.player->Image().ClockInterval();
    // Whole-number division: 480 ticks a quarter give a clock every 20 ticks, 96 give one every 4.
    EXPECT_EQ(interval, uint32_t(g.player->Image().TicksPerQuarter() / 24));
    ASSERT_GT(clocks.size(), 2u);
    EXPECT_EQ(clocks[0].time, 0u);
  }
}

}  // namespace
