/*
 * Checks Standard MIDI File output byte for byte against hand-written images. Events are added to
 * tracks at absolute ticks, and Encode turns them into sorted events with delta times, a header
 * and track lengths. Values that do not fit the format must raise std::invalid_argument, some when
 * the event is added and some only when the file is encoded.
 */
#include <gtest/gtest.h>

#include "tests/kit/MidiFileWriter.h"

using namespace tw::kit;

TEST(MidiFileWriter, VariableLengthQuantities) {
  struct Case {
    uint32_t value;
    std::vector<uint8_t> bytes;
  };
  // Seven bits go in each byte, high group first, with the top bit set on all but the last. 0x2000
  // is 64 * 128, hence 0xC0 0x00. The cases sit on both sides of the length changes, up to the
  // four-byte limit 0x0FFFFFFF.
  const Case cases[] = {
      {0, {0x00}},
      {0x40, {0x40}},
      {0x7F, {0x7F}},
      {0x80, {0x81, 0x00}},
      {0x2000, {0xC0, 0x00}},
      {0x3FFF, {0xFF, 0x7F}},
      {0x4000, {0x81, 0x80, 0x00}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) EXPECT_EQ(VarLen(c.value), c.bytes) << c.value;
}

TEST(MidiFileWriter, Format0WithRunningStatusMatchesHandWrittenBytes) {
  MidiFile file(0, 96);
  file.AddTrack()
      .Tempo(0, 500000)
      .NoteOn(0, 0, 60, 100)
      .NoteOn(0, 0, 64, 90)  // running status: no status byte
      .NoteOff(96, 0, 60)    // another status
      .NoteOff(96, 0, 64)    // running again
      .PitchBend(200, 1, 8192)
      .EndAt(384);
  // The track length 30 counts from the first delta through the end-of-track event. The last delta
  // is 384 - 200 = 184 = 1 * 128 + 56, stored as 0x81 0x38.
  const std::vector<uint8_t> expected = {
      'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,    0, 1,    0,  96, 'M',  'T',  'r',  'k',  0,
      0,    0,    30,   0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // tempo 500000 us
      0x00, 0x90, 60,   100,  0x00, 64,   90,   0x60, 0x80, 60,   0, 0x00, 64, 0,  0x68, 0xE1, 0x00, 0x40,  // delta
                                                                                                            // 104, bend
                                                                                                            // centre on
                                                                                                            // channel 2
      0x81, 0x38, 0xFF, 0x2F, 0x00,  // delta 184, end of track
  };
  EXPECT_EQ(file.Encode(), expected);

  file.SetRunningStatus(false);
  const auto full = file.Encode();
  // Only the second note-on and the second note-off had left out their status byte.
  EXPECT_EQ(full.size(), expected.size() + 2) << "two status bytes written out";
}

TEST(MidiFileWriter, Format1TracksTempoMapSysexAndProgramChanges) {
  MidiFile file(1, 480);
  file.AddTrack().TimeSignature(0, 4, 2).TempoBpm(0, 120.0).Tempo(1920, 250000);
  file.AddTrack()
      .TrackName(0, "Bass")
      .ProgramChange(0, 3, 33)
      .ControlChange(0, 3, 7, 100)
      .Sysex(10, {0x7E, 0x7F, 0x09, 0x01, 0xF7})  // GM on; cancels running status
      .ControlChange(10, 3, 10, 64)
      .NoteOn(5, 3, 40, 127);  // added late, sorted to its tick
  // 120 BPM is 60000000 / 120 = 500000 us, or 0x07A120. The sysex length 5 includes the closing
  // 0xF7 but not the leading 0xF0. Without EndAt, the end of track follows the last event at delta
  // 0.
  const std::vector<uint8_t> expected = {
      'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    1,    0,    2,    0x01, 0xE0, 'M',
      'T',  'r',  'k',  0,    0,    0,    27,   0x00, 0xFF, 0x58, 0x04, 4,    2,    24,   8,
      0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x8F, 0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // delta 1920
      0x00, 0xFF, 0x2F, 0x00, 'M',  'T',  'r',  'k',  0,    0,    0,    35,   0x00, 0xFF, 0x03,
      0x04, 'B',  'a',  's',  's',  0x00, 0xC3, 33,   0x00, 0xB3, 7,    100,  0x05, 0x93, 40,
      127,  0x05, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00, 0xB3, 10,   64,  // status repeated after the sysex
      0x00, 0xFF, 0x2F, 0x00,
  };
  EXPECT_EQ(file.Encode(), expected);
}

TEST(MidiFileWriter, RefusesWhatAFileCannotHold) {
  MidiTrack t;
  EXPECT_THROW(t.NoteOn(0, 16, 60, 1), std::invalid_argument);
  EXPECT_THROW(t.NoteOn(0, 0, 128, 1), std::invalid_argument);
  EXPECT_THROW(t.PitchBend(0, 0, 16384), std::invalid_argument);
  EXPECT_THROW(t.Tempo(0, 0), std::invalid_argument);
  // Adding a second track to a format 0 file is accepted; the refusal comes from Encode.
  MidiFile twoTracks(0, 96);
  twoTracks.AddTrack();
  twoTracks.AddTrack();
  EXPECT_THROW(twoTracks.Encode(), std::invalid_argument);
  EXPECT_THROW(MidiFile(2, 96).Encode(), std::invalid_argument);
}
