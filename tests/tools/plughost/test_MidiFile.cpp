// The Standard MIDI File reader: timing through the tempo map, track merge,
// running status, SysEx, and hostile files.
#include <gtest/gtest.h>

#include "tests/tools/plughost/SmfBuilder.h"
#include "tools/plughost/MidiFile.h"

using namespace tw::plughost;
using tw::plughost::test::smf;
using tw::plughost::test::TrackBuilder;

TEST(MidiFile, Format1MergesTracksAndHonoursTheTempoMap) {
  TrackBuilder conductor;
  conductor.tempo(0, 500000).tempo(480, 250000).end();  // 120 bpm, then 240 bpm from beat 1
  TrackBuilder notes;
  notes
      .event(240, {0x90, 60, 100})  // 0.25 s
      .event(720, {64, 100})        // running status, tick 960: 0.5 s + 0.25 s
      .sysex(0, {0x41, 0x10, 0xF7})
      .event(0, {0x80, 60, 0})
      .end();
  TrackBuilder late;
  late.event(960, {0x91, 70, 1}).end();
  MidiFile f = MidiFile::parse(smf(1, 480, {conductor, notes, late}));

  EXPECT_EQ(f.format(), 1);
  EXPECT_EQ(f.trackCount(), 3);
  const auto& e = f.events();
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(f.sampleOf(e[0].tick, 44100), 11025u);
  EXPECT_EQ(e[1].bytes, (std::vector<uint8_t>{0x90, 64, 100}));
  EXPECT_EQ(f.sampleOf(e[1].tick, 44100), 33075u);
  EXPECT_TRUE(e[2].isSysex());
  EXPECT_EQ(e[2].bytes, (std::vector<uint8_t>{0xF0, 0x41, 0x10, 0xF7}));
  EXPECT_EQ(e[3].bytes[0], 0x80);
  EXPECT_EQ(e[4].track, 2);  // same tick: earlier tracks first
  EXPECT_EQ(f.endTick(), 960u);
  EXPECT_DOUBLE_EQ(f.tempoAt(479), 120.0);
  EXPECT_DOUBLE_EQ(f.tempoAt(480), 240.0);
  // An odd rate rounds down the exact time: tick 1 at 120 bpm is 1/960 s.
  EXPECT_EQ(f.sampleOf(1, 48000), 50u);
  EXPECT_EQ(f.sampleOf(7, 44100), 321u);  // 7 * 44100 / 960 = 321.56
}

TEST(MidiFile, Format0WithSmpteDivisionAndDefaultTempo) {
  TrackBuilder t;
  t.event(500, {0x90, 1, 2}).end();
  // -25 fps x 40 ticks per frame: 1000 ticks per second.
  MidiFile smpte = MidiFile::parse(smf(0, uint16_t((0xE7 << 8) | 40), {t}));
  EXPECT_EQ(smpte.sampleOf(smpte.events()[0].tick, 44100), 22050u);
  MidiFile plain = MidiFile::parse(smf(0, 480, {t}));
  EXPECT_EQ(plain.sampleOf(500, 48000), 25000u);  // 120 bpm when the file gives no tempo
}

TEST(MidiFile, HostileFilesAreRejectedWithAReason) {
  auto withTrack = [](std::vector<uint8_t> body, uint16_t tracks = 1, uint16_t format = 0, uint16_t division = 96) {
    TrackBuilder t;
    t.data = std::move(body);
    auto b = smf(format, division, {t});
    b[10] = uint8_t(tracks >> 8);
    b[11] = uint8_t(tracks);
    return b;
  };
  std::vector<uint8_t> truncated = withTrack({0x00, 0x90, 60, 100});
  truncated[21] = 50;  // the track claims more bytes than the file has
  std::vector<uint8_t> shortHeader = smf(0, 96, {});
  shortHeader[7] = 4;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "MThd"},
      {"not SMF", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "MThd"},
      {"short header", shortHeader, "header"},
      {"truncated track", truncated, "truncated"},
      {"missing track", withTrack({0x00, 0xFF, 0x2F, 0x00}, 2), "2 tracks declared, 1 found"},
      {"long varlen", withTrack({0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 1, 1}), "variable-length"},
      {"data without status", withTrack({0x00, 0x40, 0x40}), "without status"},
      {"status inside data", withTrack({0x00, 0x90, 0x40, 0x90}), "status byte"},
      {"short event at end", withTrack({0x00, 0x90, 0x40}), "truncated"},
      {"tempo length", withTrack({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1}), "tempo event"},
      {"tempo zero", withTrack({0x00, 0xFF, 0x51, 0x03, 0, 0, 0}), "tempo 0"},
      {"sysex too long", withTrack({0x00, 0xF0, 0x7F, 0x01}), "truncated"},
      {"format 2", withTrack({0x00, 0xFF, 0x2F, 0x00}, 1, 2), "format 2"},
      {"division 0", withTrack({0x00, 0xFF, 0x2F, 0x00}, 1, 0, 0), "division"},
      {"no tracks", withTrack({}, 0), "no tracks"},
  };
  for (const Case& c : cases) {
    try {
      MidiFile::parse(c.bytes);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const MidiFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

// A file that changes tempo on every tick (a few bytes per change) is timed
// exactly, and timing all its events stays cheap: a walk of the whole tempo
// map per event would take minutes on a file of a megabyte.
TEST(MidiFile, DenseTempoMapIsTimedExactly) {
  constexpr int kChanges = 100000;
  TrackBuilder t;
  for (int i = 0; i < kChanges; ++i) t.tempo(i == 0 ? 0 : 1, 300000 + uint32_t(i % 7) * 100000);
  t.event(3, {0x90, 60, 100}).end();
  MidiFile f = MidiFile::parse(smf(0, 96, {t}));
  ASSERT_EQ(f.tempos().size(), size_t(kChanges));

  // Microseconds x division so far, summed one tick at a time.
  unsigned __int128 scaled = 0;
  for (int i = 0; i < kChanges; ++i) {
    const TempoChange& c = f.tempos()[size_t(i)];
    ASSERT_EQ(f.sampleOf(c.tick, 44100), uint64_t(scaled * 44100 / (96u * 1000000u))) << "change " << i;
    scaled += c.microsPerQuarter;
  }
  scaled += 2 * uint64_t(f.tempos().back().microsPerQuarter);
  EXPECT_EQ(f.sampleOf(f.events()[0].tick, 44100), uint64_t(scaled * 44100 / (96u * 1000000u)));
  EXPECT_EQ(f.sampleOf(0, 44100), 0u);
}
