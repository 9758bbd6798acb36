// libFuzzer target for the "MIDI Player" file reader (SmfImage). Any bytes
// must end in a checked image or a refusal with a reason; a checked image
// must then read back event by event without a single malformed event, in
// no more steps than it has bytes, with tick-to-sample times that never go
// back.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "modules/midi/SmfReader.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tw::SmfImage image;
  std::string why;
  if (!image.Load(std::vector<uint8_t>(data, data + size), why)) {
    check(!why.empty());
    check(image.Tracks().empty());
    return 0;
  }
  check(image.ClockInterval() >= 1);
  check(image.Tracks().size() <= size_t(tw::SmfImage::kMaxTracks));
  tw::SmfTiming timing;
  timing.SetSampleRate(44100.0);
  if (image.IsTimeCode())
    timing.SetTicksPerSecond(image.TimeCodeTicksNum(), image.TimeCodeTicksDen());
  else
    timing.SetQuarterTempo(static_cast<uint32_t>(image.TicksPerQuarter()), 500000000ull);
  for (const tw::SmfTrackSpan& span : image.Tracks()) {
    check(span.start <= span.end && span.end <= image.Size());
    tw::SmfTrackReader reader(image.Bytes(), span);
    size_t steps = 0;
    uint64_t samples = 0;
    while (!reader.AtEnd()) {
      check(++steps <= size);
      uint32_t delta = 0;
      check(reader.ReadVarLen(delta));
      tw::SmfEvent e;
      const char* error = nullptr;
      check(reader.ReadEvent(e, error));
      if (e.kind != tw::SmfEvent::kChannel) check(e.dataStart + e.dataLength <= span.end);
      const uint64_t before = samples;
      samples += timing.Advance(delta > 100000 ? 100000 : delta);
      check(samples >= before);
      if (!image.IsTimeCode())
        if (const uint32_t micros = tw::SmfImage::TempoOf(image.Bytes(), e))
          timing.SetQuarterTempo(static_cast<uint32_t>(image.TicksPerQuarter()), uint64_t(micros) * 1000u);
    }
  }
  return 0;
}
