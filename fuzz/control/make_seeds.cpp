// Writes seed files for fuzz_smf_player: small valid MIDI files from the
// test kit's writer (one and several tracks, running status, tempo and
// system-exclusive events, a time-code division).
#include <cstdio>
#include <string>

#include "tests/kit/MidiFileWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  using tw::kit::MidiFile;
  MidiFile a(0, 96);
  a.AddTrack().Tempo(0, 500000).NoteOn(0, 0, 60, 100).NoteOff(96, 0, 60).Sysex(100, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
  MidiFile b(1, 480);
  b.AddTrack().Tempo(0, 333333).TimeSignature(0, 3, 2);
  b.AddTrack().NoteOn(0, 1, 48, 90).NoteOn(0, 1, 52, 90).PitchBend(10, 1, 9000).NoteOff(480, 1, 48);
  MidiFile c(0, 0xE728);
  c.AddTrack().NoteOn(0, 9, 36, 100).ProgramChange(200, 0, 5).ChannelPressure(300, 0, 9);
  MidiFile d(0, 12);
  d.AddTrack().Meta(0, 0x51, {0x07, 0xA1}).NoteOn(1, 0, 60, 1);
  const MidiFile* files[] = {&a, &b, &c, &d};
  for (size_t i = 0; i < 4; ++i)
    if (!tw::kit::WriteMidiFile(dir + "/seed" + std::to_string(i) + ".mid", *files[i])) return 1;
  return 0;
}
