// libFuzzer target for the Standard MIDI File reader. Any bytes must end in
// a parsed file or a MidiFileError; a parsed file is then timed the way the
// renderer times it, and what it holds must be sound: events in tick order,
// channel messages of the right length, sample times that never go back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tools/plughost/MidiFile.h"

using tw::plughost::MidiFile;
using tw::plughost::MidiFileError;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

int channelMessageLength(uint8_t status) {
  const int kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  MidiFile f;
  try {
    f = MidiFile::parse(bytes);
  } catch (const MidiFileError&) {
    return 0;
  }
  check(f.format() == 0 || f.format() == 1);
  check(!f.tempos().empty() && f.tempos().front().tick == 0);
  check(!f.timeSignatures().empty() && f.timeSignatures().front().tick == 0);

  constexpr uint32_t kRate = 48000;
  uint64_t lastTick = 0, lastSample = 0;
  for (const auto& e : f.events()) {
    check(e.tick >= lastTick && e.tick <= f.endTick());
    check(!e.bytes.empty());
    if (!e.isSysex()) {
      check(e.bytes[0] >= 0x80 && e.bytes[0] < 0xF0);
      check(e.bytes.size() == size_t(channelMessageLength(e.bytes[0])));
      for (size_t i = 1; i < e.bytes.size(); ++i) check(e.bytes[i] < 0x80);
    }
    const uint64_t sample = f.sampleOf(e.tick, kRate);
    check(sample >= lastSample);
    lastTick = e.tick;
    lastSample = sample;
  }
  for (const auto& t : f.tempos()) {
    check(t.microsPerQuarter != 0);
    (void)f.sampleOf(t.tick, kRate);
  }
  for (const auto& s : f.timeSignatures()) {
    check(s.numerator > 0 && s.denominator > 0);
    (void)f.sampleOf(s.tick, kRate);
  }
  check(f.sampleOf(f.endTick(), kRate) >= lastSample);
  const double bpm = f.tempoAt(f.endTick());
  check(bpm > 0);
  (void)f.timeSignatureAt(f.endTick());
  return 0;
}
