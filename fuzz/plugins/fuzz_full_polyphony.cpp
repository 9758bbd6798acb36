// libFuzzer target, differential with a second oracle: the "Soundfont
// Player" on TimGM6mb with every voice busy. The input chooses 2 to 4
// voices, a sample rate, a host block size, up to four channels (channel
// 10 plays the drum kits) starting on any of the 128 programs, and a song:
// either up to three seconds of overlapping notes, long and short, with
// pedals, program changes, bends, pressure and all-notes-off among them,
// or every voice but one held while in the last one a chain of notes
// starts each just after the previous one's release ends (as the file's
// generators give it). Every note gets its note-off and every pedal is let
// go. The song is rendered with one call per cycle and with the further
// cuts the rest of the input asks for: the two must give the same bits,
// and once every note is off (its pedal let go) and the release of the
// zones it may play has passed, the output must be silent. A song whose
// releases end more than kMaxTail after its last event is checked for the
// cuts only. Without TimGM6mb the target plays nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "fuzz/plugins/CutChoices.h"
#include "modules/soundfont/SoundFontData.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/blocks/BlockRender.h"
#include "tests/tw_vst/blocks/SoundFontPlayerProject.h"

namespace {

using tw::test::HostCut;
using tw::test::Rendered;
using tw::test::TimedMidi;

constexpr int kEarly = 2000;             // samples counted as the song's start
constexpr double kMaxTail = 3.0;         // seconds of release checked after the last event
constexpr double kSilentWindow = 0.125;  // seconds of silence checked
constexpr float kSilent = 1e-5f;
// Samples beyond a release's computed end (the player rounds a segment's
// length in float).
constexpr int64_t kMargin = 64;
constexpr int16_t kNoZone = INT16_MIN;

// The longest release (timecents, generator 38) of the zones each preset
// has for each key, drum kits (bank 128) and melodic presets (bank 0): a
// note's release ends no later than this after its note-off.
struct Releases {
  bool loaded = false;
  int16_t timecents[2][128][128];
};

const Releases& FileReleases() {
  static const Releases releases = [] {
    Releases r;
    std::fill(&r.timecents[0][0][0], &r.timecents[0][0][0] + 2 * 128 * 128, kNoZone);
    SoundFontData sf;
    if (!std::filesystem::exists(tw::test::kTimGm) || sf.LoadFile(tw::test::kTimGm) != 0) return r;
    r.loaded = true;
    for (int drums = 0; drums < 2; ++drums)
      for (int program = 0; program < 128; ++program)
        sf.ForEachZone(drums ? 128 : 0, program, [&](const Jzone& z) {
          for (int key = z.KeyLow(); key <= std::min(z.KeyHigh(), 127); ++key) {
            int16_t& t = r.timecents[drums][program][key];
            t = std::max(t, z.gen[38]);
          }
        });
    return r;
  }();
  return releases;
}

// A release of t timecents in samples, as the player's envelope counts it.
int64_t ReleaseSamples(int16_t t, float rate) {
  if (t == kNoZone) return 0;
  const double d = std::exp2(t / 1200.0) * rate;
  return static_cast<int64_t>(std::ceil(std::clamp(d, 1.0, 1e9)));
}

const std::vector<uint8_t>& Player(int voices) {
  static std::vector<uint8_t> made[5];
  std::vector<uint8_t>& bytes = made[voices];
  if (bytes.empty()) bytes = tw::test::SoundFontPlayerProject(voices);
  return bytes;
}

struct Note {
  int64_t on, off;
  uint8_t channel, key;
};

struct Timed {
  int64_t sample;
  int value;
};

// The longest release the note's zone may have: under the program its
// channel had before the note and under any chosen at the note's sample
// (programs in time order).
int16_t NoteRelease(const Releases& r, const std::vector<Timed>& programs, const Note& n) {
  const int drums = n.channel == 9 ? 1 : 0;
  int16_t longest = kNoZone;
  int before = 0;
  for (const Timed& p : programs) {
    if (p.sample < n.on) before = p.value;
    if (p.sample == n.on) longest = std::max(longest, r.timecents[drums][p.value][n.key]);
  }
  return std::max(longest, r.timecents[drums][before][n.key]);
}

// A song and what the silence check needs to know of it.
class Song {
public:
  Song(const Releases& releases, float rate) : m_releases(releases), m_rate(rate) {}

  // Ended by a note-off or by a note-on of velocity 0.
  void AddNote(int64_t at, int64_t held, uint8_t channel, uint8_t key, uint8_t velocity, bool velocityZeroOff) {
    midi.push_back({at, {uint8_t(0x90 | channel), key, velocity}});
    midi.push_back({at + held, {uint8_t((velocityZeroOff ? 0x90 : 0x80) | channel), key, 0}});
    notes.push_back({at, at + held, channel, key});
  }
  void AddProgram(int64_t at, uint8_t channel, uint8_t program) {
    midi.push_back({at, {uint8_t(0xC0 | channel), program, 0}});
    m_programs[channel].push_back({at, program});
  }
  // The sustain pedal or the hold pedal (both hold the channel's notes),
  // down at `at` and up `held` later.
  void AddPedal(int64_t at, int64_t held, uint8_t channel, uint8_t pedal, uint8_t value) {
    midi.push_back({at, {uint8_t(0xB0 | channel), pedal, uint8_t(64 + (value & 63))}});
    midi.push_back({at + held, {uint8_t(0xB0 | channel), pedal, uint8_t(value & 63)}});
    m_pedal_downs[channel].push_back({at, 0});
    m_pedal_ups[channel].push_back({at + held, 0});
  }
  void Sort() {
    const auto byTime = [](const auto& a, const auto& b) { return a.sample < b.sample; };
    std::stable_sort(midi.begin(), midi.end(), byTime);
    for (int c = 0; c < 16; ++c)
      for (std::vector<Timed>* list : {&m_programs[c], &m_pedal_downs[c], &m_pedal_ups[c]})
        std::stable_sort(list->begin(), list->end(), byTime);
  }
  // Where the note has ended at the latest (after Sort): its release over
  // from its note-off, or from the first pedal release from there on if a
  // pedal went down before (every pedal that goes down comes up later).
  int64_t Ended(const Note& n) const {
    int64_t off = n.off;
    const std::vector<Timed>& downs = m_pedal_downs[n.channel];
    if (std::any_of(downs.begin(), downs.end(), [&n](const Timed& d) { return d.sample <= n.off; }))
      for (const Timed& u : m_pedal_ups[n.channel])
        if (u.sample >= n.off) {
          off = u.sample;
          break;
        }
    return off + ReleaseSamples(NoteRelease(m_releases, m_programs[n.channel], n), m_rate);
  }

  std::vector<TimedMidi> midi;
  std::vector<Note> notes;

private:
  const Releases& m_releases;
  float m_rate;
  std::vector<Timed> m_programs[16], m_pedal_downs[16], m_pedal_ups[16];
};

struct Choices {
  int voices = 2;
  float rate = 44100.0f;
  uint8_t channels[4] = {};
  int channelCount = 1;
  uint8_t Channel(FuzzedDataProvider& in) const { return channels[in.ConsumeIntegralInRange(0, channelCount - 1)]; }
};

// Notes long and short, pedals, program changes, bends, pressure and
// all-notes-off anywhere in up to three seconds, sparse or dense. Returns
// the last sample chosen.
int64_t RandomSong(FuzzedDataProvider& in, const Choices& c, Song& song) {
  const int length = in.ConsumeIntegralInRange(int(c.rate) / 2, 3 * int(c.rate));
  const int events = in.ConsumeBool() ? in.ConsumeIntegralInRange(2, 12) : in.ConsumeIntegralInRange(13, 96);
  int64_t last = 0;
  for (int i = 0; i < events && in.remaining_bytes() > 0; ++i) {
    const int64_t at = tw::fuzz::Sample(in, length, last, kEarly);
    last = at;
    const uint8_t channel = c.Channel(in);
    const uint8_t value = in.ConsumeIntegralInRange<uint8_t>(0, 127);
    // Short notes and pedal presses, or ones of up to two seconds.
    const int64_t held =
        in.ConsumeBool() ? in.ConsumeIntegralInRange(1, 2000) : in.ConsumeIntegralInRange(2000, 2 * int(c.rate));
    switch (in.ConsumeIntegralInRange(0, 11)) {
      case 7: song.AddProgram(at, channel, value); break;
      case 8: song.AddPedal(at, held, channel, in.ConsumeBool() ? 64 : 69, value); break;
      case 9:
        song.midi.push_back({at, {uint8_t(0xE0 | channel), in.ConsumeIntegralInRange<uint8_t>(0, 127), value}});
        break;
      case 10: song.midi.push_back({at, {uint8_t(0xD0 | channel), value, 0}}); break;
      case 11:
        song.midi.push_back({at, {uint8_t(0xB0 | channel), uint8_t(in.ConsumeBool() ? 120 : 123), value}});
        break;
      default:
        song.AddNote(at, held, channel, in.ConsumeIntegralInRange<uint8_t>(24, 96), uint8_t(value | 1),
                     in.ConsumeBool());
        break;
    }
  }
  song.Sort();
  return last;
}

// Every voice but one held by a note; in the one left a chain of notes,
// each starting the input's delay (up to 256 samples) after the release of
// the one before ends as the file's generators give it: a released voice
// falls silent with every other voice busy and a note takes it at once,
// often in the same engine block. Returns the last note's start.
int64_t ChainSong(FuzzedDataProvider& in, const Choices& c, Song& song) {
  auto key = [&in] { return in.ConsumeIntegralInRange<uint8_t>(24, 96); };
  auto velocity = [&in] { return in.ConsumeIntegralInRange<uint8_t>(1, 127); };
  const int64_t start = in.ConsumeIntegralInRange(16, 2000);
  const int links = in.ConsumeIntegralInRange(2, 8);
  int64_t t = start;
  for (int i = 0; i < links && t < 4 * int64_t(c.rate); ++i) {
    song.AddNote(t, in.ConsumeIntegralInRange(1, 4000), c.Channel(in), key(), velocity(), in.ConsumeBool());
    song.Sort();
    t = song.Ended(song.notes.back()) + in.ConsumeIntegralInRange(0, 256);
  }
  const int64_t lastOn = song.notes.back().on;
  for (int v = 1; v < c.voices; ++v) {
    const int64_t on = in.ConsumeIntegralInRange<int64_t>(0, start - 1);
    song.AddNote(on, lastOn - on + in.ConsumeIntegralInRange(1, 4000), c.Channel(in), key(), velocity(),
                 in.ConsumeBool());
  }
  song.Sort();
  return lastOn;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::MessageSink::SetEchoToStderr(false);
  FileReleases();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Releases& releases = FileReleases();
  if (!releases.loaded) return 0;
  FuzzedDataProvider in(data, size);
  Choices c;
  c.voices = in.ConsumeIntegralInRange(2, 4);
  c.rate = in.ConsumeBool() ? 44100.0f : 48000.0f;
  const int blockSizes[] = {1024, 512, 441, 256, 100, 64};
  const int blockSize = in.PickValueInArray(blockSizes);
  const bool oncePerCycle = in.ConsumeBool();
  c.channelCount = in.ConsumeIntegralInRange(1, 4);
  for (int i = 0; i < c.channelCount; ++i) c.channels[i] = in.ConsumeIntegralInRange<uint8_t>(0, 15);
  Song song(releases, c.rate);
  for (int i = 0; i < c.channelCount; ++i)
    song.AddProgram(0, c.channels[i], in.ConsumeIntegralInRange<uint8_t>(0, 127));
  const bool chain = in.ConsumeBool();
  const int64_t last = chain ? ChainSong(in, c, song) : RandomSong(in, c, song);
  const std::vector<TimedMidi>& midi = song.midi;
  const int voices = c.voices;
  const float rate = c.rate;

  // Every note has ended here, unless its release ends too far off.
  const int64_t lastEvent = midi.back().sample;
  int64_t silentFrom = lastEvent + 1;
  for (const Note& n : song.notes) silentFrom = std::max(silentFrom, song.Ended(n));
  silentFrom += kMargin;
  const bool checkSilence = silentFrom <= lastEvent + int64_t(kMaxTail * rate);
  const int frames = int((checkSilence ? silentFrom : lastEvent) + int64_t(kSilentWindow * rate));

  HostCut reference{"reference", blockSize, {}, oncePerCycle, 0, false, {}};
  HostCut cut = reference;
  cut.name = "cut";
  tw::fuzz::AddCuts(in, frames, last, kEarly, reference, cut);

  const std::vector<uint8_t>& project = Player(voices);
  const Rendered a = tw::test::RenderCut(project, midi, frames, reference, rate);
  const Rendered b = tw::test::RenderCut(project, midi, frames, cut, rate);
  const tw::test::Difference d = tw::fuzz::FirstDifference(a, b);
  int64_t loud = -1;
  if (checkSilence)
    for (int64_t i = silentFrom; i < frames && loud < 0; ++i)
      if (std::fabs(a.left[size_t(i)]) > kSilent || std::fabs(a.right[size_t(i)]) > kSilent) loud = i;
  if (d.first >= 0 || loud >= 0) {
    std::fprintf(stderr, "%d voices, %.0f Hz, block %d, MIDI %s: ", voices, double(rate), blockSize,
                 oncePerCycle ? "once per cycle" : "per call");
    if (d.first >= 0)
      std::fprintf(stderr, "the cuts differ from sample %lld by up to %g\n", static_cast<long long>(d.first),
                   double(d.maxAbs));
    else
      std::fprintf(stderr, "every note ended by sample %lld, yet sample %lld sounds (%g, %g)\n",
                   static_cast<long long>(silentFrom), static_cast<long long>(loud), double(a.left[size_t(loud)]),
                   double(a.right[size_t(loud)]));
    tw::fuzz::PrintMidi(midi);
    tw::fuzz::PrintCuts(reference, cut);
    __builtin_trap();
  }
  platform::MessageSink::Drain();
  return 0;
}
