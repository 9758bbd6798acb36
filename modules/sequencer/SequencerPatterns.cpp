/*
 * Stores patterns with clamped values and renders one of them at a time into a bar of MIDI. The
 * accessors check their indexes, so a bad one reads a neutral value or writes nothing, and the two
 * render methods can index the arrays directly once FillBar has checked the pattern. Rendering
 * works in absolute ticks, which BarWriter turns into the deltas a MidiBar stores. The note name
 * functions at the end convert between numbers and text for the step editor.
 */
#include "modules/sequencer/SequencerPatterns.h"

#include <cctype>
#include <cstdio>

namespace tw {

namespace {

struct DrumTrack {
  const char* label;
  int32_t note;
};
// The index is the track number and also its bit in a step mask, so reordering rows would change
// what stored patterns play. AC has no note; the render loops start at track 1 to skip it.
constexpr DrumTrack kDrumTracks[PatternData::kTracks] = {
    {"AC", -1}, {"BD", 35}, {"SD", 38}, {"LT", 45}, {"MT", 47}, {"HT", 50}, {"RS", 37}, {"CP", 39}, {"CB", 56},
    {"CR", 49}, {"RD", 51}, {"CH", 42}, {"OH", 46}, {"HC", 62}, {"LC", 64}, {"TB", 54}, {"CL", 75},
};

// The default drum beat repeats every 8 steps over the first 16: kick,
// open hi-hat, kick and snare, open hi-hat.
constexpr uint32_t kDefaultBeat[8] = {0x2, 0, 0x1000, 0, 0x6, 0, 0x1000, 0};

// Has static lifetime because Step returns it by reference for indexes outside the arrays.
const SeqStep kDefaultStep{};

// Note 60 at velocity 100 with status 0x90 packs to 0x643C90.
int32_t Pack(int32_t status, int32_t data1, int32_t data2) { return status | data1 << 8 | data2 << 16; }

// Appends events at absolute ticks of the bar, keeping the deltas.
class BarWriter {
public:
  explicit BarWriter(MidiBar& bar) : m_bar(bar) {}
  // Ticks must not decrease from call to call, or the delta turns negative. Calls at 0, 5 and 6
  // store deltas 0, 5 and 1.
  void At(int32_t tick, int32_t message) {
    m_bar.Append(tick - m_last, message);
    m_last = tick;
  }

private:
  MidiBar& m_bar;
  int32_t m_last = 0;
};

}  // namespace

PatternData::PatternData(Kind kind) : m_kind(kind) {
  // Entry 0 plays pattern 1 and the -1 after it ends the song.
  m_song.fill(-1);
  m_song[0] = 1;
  m_step_counts.fill(kDefaultStepCount);
  for (int p = 0; p < kPatterns; ++p)
    for (int s = 0; s < kSteps; ++s) m_masks[p][s] = kind == kDrumKind && s < 16 ? kDefaultBeat[s % 8] : 0;
}

int32_t PatternData::SongEntry(int32_t position) const {
  return position >= 0 && position < kSongLength ? m_song[static_cast<size_t>(position)] : -1;
}

void PatternData::SetSongEntry(int32_t position, int32_t pattern) {
  if (position >= 0 && position < kSongLength) m_song[static_cast<size_t>(position)] = ClampPattern(pattern);
}

int32_t PatternData::StepCount(int32_t pattern) const {
  return InPattern(pattern) ? m_step_counts[static_cast<size_t>(pattern)] : 0;
}

void PatternData::SetStepCount(int32_t pattern, int32_t n) {
  if (InPattern(pattern)) m_step_counts[static_cast<size_t>(pattern)] = ClampStepCount(n);
}

const SeqStep& PatternData::Step(int32_t pattern, int32_t step) const {
  return InPattern(pattern) && InStep(step) ? m_steps[static_cast<size_t>(pattern)][static_cast<size_t>(step)]
                                            : kDefaultStep;
}

// Each write to a step from EditStep ends here, so this is where the ranges the bar rendering
// relies on are enforced. The reserved field is kept as given.
void PatternData::SetStep(int32_t pattern, int32_t step, const SeqStep& s) {
  if (!InPattern(pattern) || !InStep(step)) return;
  SeqStep& d = m_steps[static_cast<size_t>(pattern)][static_cast<size_t>(step)];
  d.note = ClampNote(s.note);
  d.velocity = ClampDataByte(s.velocity);
  d.reserved = s.reserved;
  d.modulation = ClampDataByte(s.modulation);
  d.slide = s.slide;
}

void PatternData::SetNote(int32_t pattern, int32_t step, int32_t note) {
  EditStep(pattern, step, [note](SeqStep& s) { s.note = note; });
}

void PatternData::SetVelocity(int32_t pattern, int32_t step, int32_t velocity) {
  EditStep(pattern, step, [velocity](SeqStep& s) { s.velocity = velocity; });
}

void PatternData::SetModulation(int32_t pattern, int32_t step, int32_t modulation) {
  EditStep(pattern, step, [modulation](SeqStep& s) { s.modulation = modulation; });
}

void PatternData::SetSlide(int32_t pattern, int32_t step, bool on) {
  EditStep(pattern, step, [on](SeqStep& s) { s.slide = on; });
}

uint32_t PatternData::Mask(int32_t pattern, int32_t step) const {
  return InPattern(pattern) && InStep(step) ? m_masks[static_cast<size_t>(pattern)][static_cast<size_t>(step)] : 0;
}

void PatternData::SetMask(int32_t pattern, int32_t step, uint32_t mask) {
  if (InPattern(pattern) && InStep(step)) m_masks[static_cast<size_t>(pattern)][static_cast<size_t>(step)] = mask;
}

bool PatternData::DrumCell(int32_t pattern, int32_t step, int32_t track) const {
  return track >= 0 && track < kTracks && (Mask(pattern, step) >> track & 1u) != 0;
}

// A bad pattern or step needs no check here: Mask reads 0 and SetMask drops the write.
void PatternData::SetDrumCell(int32_t pattern, int32_t step, int32_t track, bool on) {
  if (track < 0 || track >= kTracks) return;
  const uint32_t bit = 1u << track;
  const uint32_t m = Mask(pattern, step);
  SetMask(pattern, step, on ? m | bit : m & ~bit);
}

void PatternData::ClearPattern(int32_t pattern) {
  if (!InPattern(pattern)) return;
  const auto p = static_cast<size_t>(pattern);
  m_step_counts[p] = kDefaultStepCount;
  m_steps[p].fill(SeqStep{});
  m_masks[p].fill(0);
}

bool PatternData::CopyPattern(int32_t source, int32_t first, int32_t last) {
  // All numbers are checked before the first write, so a refused copy leaves the data untouched.
  // The source may lie inside first..last; it is then simply assigned to itself.
  if (!InPattern(source) || !InPattern(first) || !InPattern(last) || last < first) return false;
  const auto s = static_cast<size_t>(source);
  for (int32_t p = first; p <= last; ++p) {
    const auto d = static_cast<size_t>(p);
    m_step_counts[d] = m_step_counts[s];
    m_steps[d] = m_steps[s];
    m_masks[d] = m_masks[s];
  }
  return true;
}

void PatternData::FillBar(int32_t pattern, MidiBar& bar) const {
  bar.Clear();
  // Returning after Clear leaves a length of 6, so even a pattern without steps takes up time.
  if (!InPattern(pattern) || m_step_counts[static_cast<size_t>(pattern)] < 1) return;  // an empty 6-tick bar
  if (m_kind == kDrumKind)
    FillDrumBar(pattern, bar);
  else
    FillStepBar(pattern, bar);
}

// Walks the steps once, carrying a sliding note in `held` until another note, a rest, a
// non-sliding step or the bar's end releases it. Example: note 48 with slide, then 50 without,
// gives note-on 48 at tick 0, note-on 50 and note-off 48 at tick 6, and note-off 50 at tick 11.
void PatternData::FillStepBar(int32_t pattern, MidiBar& bar) const {
  const auto& steps = m_steps[static_cast<size_t>(pattern)];
  const int32_t n = m_step_counts[static_cast<size_t>(pattern)];
  BarWriter w(bar);
  const SeqStep* held = nullptr;  // the sliding step whose note still sounds
  // Matches no stored modulation (0..127), so the first step sends its value and later steps send
  // only changes.
  int32_t modulation = -1;
  for (int32_t i = 0; i < n; ++i) {
    const SeqStep& s = steps[static_cast<size_t>(i)];
    const int32_t t = i * kStepTicks;
    if (s.modulation != modulation) {
      w.At(t, Pack(0xB0, 1, s.modulation));
      modulation = s.modulation;
    }
    if (s.note >= 0) {
      if (!held || held->note != s.note) {
        // The new note starts before the held one ends (legato).
        w.At(t, Pack(0x90, s.note, s.velocity));
        if (held) w.At(t, Pack(0x80, held->note, held->velocity));
        held = nullptr;
      }
      if (s.slide) {
        if (!held) held = &s;  // a held step of the same note just goes on
      } else {
        // One tick before the next step, so a repeated note is released before it is struck again.
        // This also ends a held note of the same pitch.
        w.At(t + 5, Pack(0x80, s.note, s.velocity));
        held = nullptr;
      }
    } else if (held) {
      // A rest cuts the held note at the start of its own step.
      w.At(t, Pack(0x80, held->note, held->velocity));
      held = nullptr;
    }
  }
  // A slide on the last sounding step does not carry into the next bar. With 16 steps the note-off
  // falls on tick 97 and the length grows from 96 to 97 to reach it.
  if (held) {
    w.At(n * kStepTicks + 1, Pack(0x80, held->note, held->velocity));
    bar.length = n * kStepTicks + 1;
  } else {
    bar.length = n * kStepTicks;
  }
}

void PatternData::FillDrumBar(int32_t pattern, MidiBar& bar) const {
  const auto& masks = m_masks[static_cast<size_t>(pattern)];
  const int32_t n = m_step_counts[static_cast<size_t>(pattern)];
  BarWriter w(bar);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t m = masks[static_cast<size_t>(i)];
    const int32_t t = i * kStepTicks;
    // The accent bit raises the velocity of the whole step; set alone, it produces no event.
    const int32_t velocity = (m & 1u) ? kAccentVelocity : kDrumVelocity;
    for (int32_t track = 1; track < kTracks; ++track)
      if (m >> track & 1u) w.At(t, Pack(0x90, kDrumTracks[track].note, velocity));
    // A second pass, because the note-offs lie one tick later: mixing them with the note-ons would
    // make the ticks run backwards.
    for (int32_t track = 1; track < kTracks; ++track)
      if (m >> track & 1u) w.At(t + 1, Pack(0x80, kDrumTracks[track].note, velocity));
  }
  bar.length = n * kStepTicks;
}

const char* PatternData::TrackLabel(int32_t track) {
  return track >= 0 && track < kTracks ? kDrumTracks[track].label : "";
}

int32_t PatternData::TrackNote(int32_t track) { return track >= 0 && track < kTracks ? kDrumTracks[track].note : -1; }

std::string SeqNoteName(int32_t note) {
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  if (note < 0) return "***";
  char text[16];
  // Note 61 gives "C#5": 61 % 12 is 1 and 61 / 12 is 5.
  std::snprintf(text, sizeof text, "%s%d", kNames[note % 12], static_cast<int>(note / 12));
  return text;
}

// Reverses SeqNoteName for 0..127: "C#5" is 0 + 1 + 60 = 61, and "***" gives -1 because an
// asterisk is no note letter. A missing octave counts as 0, so "D" is 2.
int32_t ParseSeqNoteName(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  if (begin == end) return -1;
  static const int kLetterValues[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  const int letter = std::toupper(static_cast<unsigned char>(text[begin]));
  if (letter < 'A' || letter > 'G') return -1;
  int64_t value = kLetterValues[letter - 'A'];
  size_t pos = begin;
  if (end - begin > 1 && text[begin + 1] == '#') {
    // A sharp on any letter just adds a semitone, so "B#3" is 11 + 1 + 36 = 48, the same as "C4".
    ++value;
    ++pos;
  }
  ++pos;  // past the letter, or past the "#"
  // The octave as a decimal integer (an optional sign, digits up to the
  // first other character); saturated so a long number cannot overflow.
  bool negative = false;
  if (pos < end && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  int64_t octave = 0;
  // Stops reading once the octave reaches 1000000, which is already far beyond the 127 limit
  // applied below.
  while (pos < end && std::isdigit(static_cast<unsigned char>(text[pos])) && octave < 1000000)
    octave = octave * 10 + (text[pos++] - '0');
  value += 12 * (negative ? -octave : octave);
  if (value >= 127) return 127;
  // A negative octave falls below zero and becomes a rest: "C-1" computes to -12 and returns -1.
  return value < 0 ? -1 : static_cast<int32_t>(value);
}

}  // namespace tw
