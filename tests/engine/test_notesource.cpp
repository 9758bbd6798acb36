// Note source: MIDI decoding on the master, channel records, events to the
// voice copies.
#include <gtest/gtest.h>

#include "VoiceFixture.h"

using namespace tw::test;

TEST(NoteSource, VelocityZeroNoteOnIsANoteOff) {
  PolyGraph p;
  p.Midi(p.Now(), 0x90, 60, 90);
  p.Midi(p.Now() + 3, 0x90, 60, 0);
  p.Run();
  auto offs = p.Notes(UET_NOTE_OFF);
  ASSERT_EQ(offs.size(), 1u);
  EXPECT_EQ(offs[0].note, 60);
  EXPECT_EQ(offs[0].time, 3u);
}

TEST(NoteSource, RegisteredParameterZeroSetsTheBendRange) {
  PolyGraph p;
  p.Run(1);
  auto* table = p.ns->ChannelTable();
  ASSERT_NE(table, nullptr);
  EXPECT_FLOAT_EQ(table[0].bendRange, 2.0f);
  const uint32_t t = p.Now();
  p.Midi(t, 0xB0, 101, 0);
  p.Midi(t, 0xB0, 100, 0);
  p.Midi(t, 0xB0, 6, 12);
  p.Run();
  EXPECT_FLOAT_EQ(table[0].bendRange, 12.0f);
  p.Midi(p.Now(), 0xB0, 38, 64);
  p.Run();
  EXPECT_FLOAT_EQ(table[0].bendRange, 12.5f);
  p.Midi(p.Now(), 0xB0, 99, 1);  // an NRPN selection: data entry no longer bends
  p.Midi(p.Now(), 0xB0, 6, 3);
  p.Run();
  EXPECT_FLOAT_EQ(table[0].bendRange, 12.5f);
  EXPECT_FLOAT_EQ(table[1].bendRange, 2.0f);  // per channel
}

TEST(NoteSource, BankSelectPitchBendAndProgramChange) {
  PolyGraph p;
  p.Run(1);
  const uint32_t t = p.Now();
  p.Midi(t, 0xB9, 0, 0);  // MIDI channel 10
  p.Midi(t, 0xB0, 0, 0);
  struct Bend {
    uint8_t d1, d2;
    float expect;
  };
  const Bend bends[] = {{0, 64, 0.0f}, {0, 0, -1.0f}, {127, 127, 8191.0f / 8192.0f}};
  for (const Bend& b : bends) p.Midi(t, 0xE0, b.d1, b.d2);
  p.Midi(t, 0xC0, 5, 0);
  p.Run();
  // Bank select and program change reach the master and every clone.
  ASSERT_EQ(p.ns->banks.size(), 12u);
  for (size_t i = 0; i < 12; i += 2) {
    EXPECT_EQ(p.ns->banks[i], (std::pair<int, int>{9, 128}));
    EXPECT_EQ(p.ns->banks[i + 1], (std::pair<int, int>{0, 0}));
  }
  EXPECT_FLOAT_EQ(p.ns->ChannelTable()[0].bend, 8191.0f / 8192.0f);
  ASSERT_EQ(p.ns->bends.size(), 18u);  // every copy's current channel is 0
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(p.ns->bends[i], bends[i].expect);
  EXPECT_EQ(p.ns->programs.size(), 6u);
}

TEST(NoteSource, AllNotesOffReleasesEveryVoiceAndClonesDropMidi) {
  PolyGraph p;
  p.Run();
  p.Midi(p.Now(), 0x90, 60, 90);
  p.Midi(p.Now(), 0x93, 62, 90);  // another channel
  p.Run();
  p.Midi(p.Now(), 0xB5, 123, 0);
  p.Run();
  int released = 0;
  for (int v = 0; v < p.g.top->VoiceCount(); ++v) released += p.g.top->VoiceAt(v)->m_released;
  EXPECT_EQ(released, p.g.top->VoiceCount());

  // A message reaching a clone's "MIDI In" is discarded.
  ug_base* clone = p.g.top->VoiceAt(1)->m_note_source;
  p.ns->notes.clear();
  clone->QueueMidiEvent(p.Now(), PackMidi(0x90, 70, 90), clone->GetPlug(0));
  p.Run();
  EXPECT_TRUE(p.ns->notes.empty());
}

TEST(NoteSource, ChangingTheChannelReleasesSoundingNotes) {
  PolyGraph p;
  p.Run();
  p.Midi(p.Now(), 0x90, 60, 90);
  p.Run();
  // The "Channel" pin gets a new value from a hidden setter.
  p.ns->GetPlug(1)->SetDefaultText("3");
  p.g.master->ProcessSamples(64);
  ASSERT_EQ(p.Notes(UET_NOTE_OFF).size(), 6u);  // every voice gets the release
  EXPECT_EQ(p.ns->m_midi_in.channel, 3);
  // The same value again does nothing.
  p.ns->GetPlug(1)->SetDefaultText("3");
  p.g.master->ProcessSamples(64);
  EXPECT_EQ(p.Notes(UET_NOTE_OFF).size(), 6u);
  // The channel filter now applies.
  midi_input& in = p.ns->m_midi_in;
  EXPECT_TRUE(in.Accepts(0x93));
  EXPECT_FALSE(in.Accepts(0x92));
  EXPECT_TRUE(in.Accepts(0xF8));
}
