// "MIDI Recorder": the bytes of the file it writes, the writer off the
// audio thread with its temporary name, and the round trip through "MIDI
// Player" and an independent reader.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "modules/midi/ug_midi_recorder.h"
#include "tests/modules/midi/PlayerFixture.h"

namespace {

using tw::test::MidiSink;
using tw::test::MidiSource;
using tw::test::PlayerGraph;

constexpr uint32_t kRate = 44100;

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct RecorderGraph : tw::test::Graph {
  explicit RecorderGraph(const std::string& path) : tw::test::Graph(4096) {
    source = Add<MidiSource>();
    recorder = Add<ug_midi_recorder>();
    recorder->GetPlug(0)->TextValue() = path;
    ug_base::ConnectPlugs(source->GetPlug(0), recorder->GetPlug(1));
  }
  // Sends each message at its sample and runs the engine up to `end`.
  void Play(const std::vector<MidiSink::Msg>& messages, uint32_t end) {
    for (const auto& m : messages) source->out.Send(m.time, m.message);
    source->out.plug->WakeDestinations();
    for (uint32_t done = 0; done < end; done += 4096) master->ProcessSamples(4096);
  }
  MidiSource* source;
  ug_midi_recorder* recorder;
};

uint32_t Ms(uint32_t ms) { return static_cast<uint32_t>(uint64_t(ms) * kRate / 1000); }

TEST(MidiRecorder, WritesTheFileAsTheFormatSaysAndRenamesItAtClose) {
  const std::string path = tw::test::TempPath("recorded.mid");
  std::remove(path.c_str());
  RecorderGraph g(path);
  g.Start();
  g.Play({{Ms(0), 0x99 | 36 << 8 | 100 << 16},      // channel 10 is stored on channel 1
          {Ms(200), 0x90 | 60 << 8},                // velocity 0: a note off
          {Ms(400), 0xC3 | 5 << 8},                 // program change: two bytes
          {Ms(400), 0xB0 | 7 << 8 | 99 << 16},      // same millisecond: delta 0
          {Ms(500), 0xF8},                          // not recorded
          {Ms(100000), 0x92 | 64 << 8 | 1 << 16}},  // after 97 s the times still hold
         Ms(100001));
  EXPECT_FALSE(Exists(path)) << "the file stands under its name before it is complete";
  g.top->Close();
  ASSERT_TRUE(Exists(path));
  const std::vector<uint8_t> expected = {'M',  'T',  'h',  'd',  0,    0,    0, 8,
                                         0,    0,    0,    1,    0xE7, 0x28, 0, 0,   // one tick per millisecond
                                         'M',  'T',  'r',  'k',  0,    0,    0, 27,  //
                                         0x00, 0x90, 36,   100,                      //
                                         0x81, 0x48, 0x80, 60,   0,                  // 200 ms
                                         0x81, 0x48, 0xC0, 5,                        //
                                         0x00, 0xB0, 7,    99,                       //
                                         0x86, 0x8A, 0x10, 0x90, 64,   1,            // 99600 ms
                                         0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(ReadAll(path), expected);
  EXPECT_TRUE(g.app.messages.empty());
}

TEST(MidiRecorder, WithoutMidiTheFileHoldsTheHeadersAndTheEndOfTrack) {
  const std::string path = tw::test::TempPath("empty.mid");
  RecorderGraph g(path);
  g.Start();
  g.Play({}, 1000);
  g.top->Close();
  const std::vector<uint8_t> bytes = ReadAll(path);
  ASSERT_EQ(bytes.size(), 28u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 16, bytes.end()),
            (std::vector<uint8_t>{'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(MidiRecorder, AChannelFilterKeepsOtherChannelsOut) {
  const std::string path = tw::test::TempPath("channel5.mid");
  RecorderGraph g(path);
  g.recorder->GetPlug(2)->ListValue() = 4;  // "5"
  g.Start();
  g.Play({{10, 0x94 | 60 << 8 | 9 << 16}, {20, 0x90 | 61 << 8 | 9 << 16}, {30, 0x93 | 62 << 8 | 9 << 16}}, 100);
  g.top->Close();
  const std::vector<uint8_t> bytes = ReadAll(path);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.end()),
            (std::vector<uint8_t>{0x00, 0x90, 60, 9, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(MidiRecorder, AFullRingDropsAndCountsAndTheNextDeltaCoversTheGap) {
  ug_midi_recorder::SetRingCapacity(8);  // one event at a time
  const std::string path = tw::test::TempPath("overflow.mid");
  RecorderGraph g(path);
  g.Start();
  ug_midi_recorder::SetRingCapacity(size_t(1) << 16);
  // Three events in one millisecond: the writer cannot take them all.
  g.Play({{Ms(10), 0x90 | 60 << 8 | 1 << 16}, {Ms(10), 0x90 | 61 << 8 | 1 << 16}, {Ms(10), 0x90 | 62 << 8 | 1 << 16}},
         Ms(20));
  const int dropped = g.recorder->DroppedEvents();
  g.top->Close();
  EXPECT_GE(dropped, 1);
  bool reported = false;
  for (const auto& m : g.app.messages) reported |= m.find("were not recorded") != std::string::npos;
  EXPECT_TRUE(reported);
  // What was written is a file the player reads.
  PlayerGraph p(path);
  p.Start();
  p.Run(kRate);
  EXPECT_EQ(p.NoteOns().size(), size_t(3 - dropped));
}

TEST(MidiRecorder, AFileThatCannotBeCreatedIsReportedAndStopsTheEngine) {
  RecorderGraph g(tw::test::TempPath("no/such/folder/x.mid"));
  g.Start();
  g.Play({{10, 0x90 | 60 << 8 | 9 << 16}}, 100);
  g.top->Close();
  ASSERT_FALSE(g.app.messages.empty());
  EXPECT_NE(g.app.messages[0].find("File open error : "), std::string::npos);
  EXPECT_TRUE(g.master->StopRequested());
}

// Notes 200 ms apart go through the recorder, come back from the player at
// the recorded millisecond, and an independent reader reads the file alike.
TEST(MidiRecorder, RoundTripThroughThePlayerAndAnIndependentReader) {
  const std::string path = tw::test::TempPath("roundtrip.mid");
  std::vector<MidiSink::Msg> played;
  for (uint32_t i = 0; i < 20; ++i) {
    played.push_back({Ms(200 * i) + 17, int32_t(0x90 | (48 + i) << 8 | (20 + i) << 16)});
    played.push_back({Ms(200 * i + 100) + 17, int32_t(0x80 | (48 + i) << 8 | 64 << 16)});
  }
  {
    RecorderGraph g(path);
    g.Start();
    g.Play(played, Ms(4200));
    g.top->Close();
  }
  PlayerGraph p(path);
  p.Start();
  p.Run(Ms(4200));
  std::vector<MidiSink::Msg> back;
  for (const auto& m : p.sink->got)
    if ((m.message & 0xF0) != 0xF0) back.push_back(m);
  ASSERT_EQ(back.size(), played.size());
  for (size_t i = 0; i < played.size(); ++i) {
    // The file keeps whole milliseconds: the sample of the recorded one.
    EXPECT_EQ(back[i].time, (played[i].time * 1000 / kRate) * kRate / 1000) << i;
    EXPECT_EQ(back[i].message, played[i].message) << i;
  }

  const std::string cmd =
      "/usr/bin/python3 -c \"import mido,sys\nf=mido.MidiFile(sys.argv[1])\n"
      "t=0\nfor m in f.tracks[0]:\n t+=m.time\n if not m.is_meta: print(t, m.bytes())\" '" +
      path + "' 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
  }
  if (out.empty()) GTEST_SKIP() << "python3-mido is not installed (scripts/setup-deps.sh installs it)";
  std::string want;
  for (const auto& m : played)
    want += std::to_string(m.time * 1000 / kRate) + " [" + std::to_string(m.message & 0xFF) + ", " +
            std::to_string(m.message >> 8 & 0xFF) + ", " + std::to_string(m.message >> 16 & 0xFF) + "]\n";
  EXPECT_EQ(out, want);
}

}  // namespace
