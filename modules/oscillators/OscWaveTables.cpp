/*
 * Sums harmonics into wave tables of differing richness and turns pitch and phase values into
 * 32-bit fixed-point numbers. The set accessors go through MakeSet to BuildBandTableSet, which
 * takes its harmonics from PartialsOf; function-local statics keep the results for later calls.
 * InitOscPitchTable must supply a table before OscPitchToIncrement can convert volts, while the
 * per-kHz branch needs none.
 */
#include "modules/oscillators/OscWaveTables.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/graph/ug_base.h"
#include "platform/win/Random.h"

namespace tw {

namespace {

struct Partial {
  int h;
  double a;
};

// Lists harmonics in ascending order, which BuildBandTableSet relies on when it takes the first
// partials for the poorest table. The triangle has odd harmonics only, with alternating sign: 1,
// -1/9, 1/25 before scaling.
std::vector<Partial> PartialsOf(int kind) {
  std::vector<Partial> p;
  switch (kind) {
    case OSC_KIND_SAW:
      for (int h = 1; h <= 256; ++h) p.push_back({h, -1.0 / h * 0.5 * 0.64});
      break;
    case OSC_KIND_TRIANGLE:
      for (int h = 1; h <= 255; h += 2) {
        const double sign = (h % 4 == 1) ? 1.0 : -1.0;
        p.push_back({h, sign / (double(h) * h) * 0.5 * 0.81});
      }
      break;
    default:  // sine, cosine
      p.push_back({1, 0.5});
      break;
  }
  return p;
}

// The negated test sends NaN to 0 along with negatives; large values saturate, because casting an
// out-of-range double is undefined.
uint32_t TruncToU32(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}

// The first Open in the process seeds the shared pseudo-random generator.
void SeedRandomOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    platform::srand(static_cast<uint32_t>(now));
  });
}

}  // namespace

void BuildBandTableSet(OscTableSet& set, int kind, bool smooth, int32_t sampleRate) {
  const std::vector<Partial> partials = PartialsOf(kind);
  const int count = static_cast<int>(partials.size());
  set.tables.clear();
  set.build_rate = sampleRate;

  // One cycle of sin/cos at 512 points: harmonic h at point j reads entry
  // (j * h) mod 512.
  double wave[512];
  const double twoPi = 6.283185307179586476925;
  for (int j = 0; j < 512; ++j)
    wave[j] = kind == OSC_KIND_COSINE ? std::cos(j * twoPi / 512.0) : std::sin(j * twoPi / 512.0);

  const double pi = static_cast<double>(3.1415927f);
  const double belowNyquist = std::pow(2.0, -1.0 / 6.0);
  const double semitoneDown = std::pow(2.0, -1.0 / 12.0);
  int first = 0;
  while (first < count) {
    int next;
    if (first == count - 1) {
      next = first + 1;
    } else {
      // Aims for a top harmonic at least sqrt(2) times this table's, so the saw runs 1, 2, 3, 5, 8
      // and so on. When none is that high the last partial is taken: 210 wants about 297 and gets
      // 256, so the richest table holds every partial.
      next = count - 1;
      const double want = std::sqrt(2.0) * partials[first].h;
      for (int i = first + 1; i < count; ++i)
        if (partials[i].h >= want) {
          next = i;
          break;
        }
    }
    auto table = std::make_unique<OscBandTable>();
    // At this increment the top harmonic sits at about 0.445 of the sample rate: half a cycle per
    // sample, lowered by two semitones.
    table->upper_bound = TruncToU32(2147483648.0 / partials[first].h * belowNyquist);
    std::vector<double> weights(static_cast<size_t>(first) + 1);
    for (int i = 0; i <= first; ++i) {
      const Partial& p = partials[i];
      weights[i] = smooth ? p.a * (0.54 + 0.46 * std::cos((p.h - 1) * pi / (first + 1))) : p.a;
    }
    table->SetSize(kOscTableSize);
    for (int j = 0; j < kOscTableSize; ++j) {
      double sum = 0.0;
      // The mask wraps points 512 and 513 to 0 and 1, which fills the guard entries for
      // interpolation.
      for (int i = 0; i <= first; ++i) sum += weights[i] * wave[(j * partials[i].h) & 511];
      table->SetValue(j, static_cast<float>(sum));
    }
    table->filled = true;
    const uint32_t bound = table->upper_bound;
    set.tables.insert(set.tables.begin(), std::move(table));
    // Tables are made poorest first and inserted at the front, so index 1 is now the poorer
    // neighbour. Its lower bound lies a semitone below the new table's upper bound, which keeps a
    // pitch hovering there from flipping between the two.
    if (set.tables.size() >= 2) {
      set.tables[1]->switch_threshold = bound;
      set.tables[1]->lower_bound = TruncToU32(bound * semitoneDown);
    }
    first = next;
  }
  if (!set.tables.empty()) {
    set.tables[0]->lower_bound = 0;
    set.tables[0]->switch_threshold = 0;
  }
}

namespace {
OscTableSet MakeSet(int kind, bool smooth) {
  SeedRandomOnce();
  OscTableSet s;
  BuildBandTableSet(s, kind, smooth);
  return s;
}
}  // namespace

const OscTableSet& OscSineSet() {
  static const OscTableSet set = MakeSet(OSC_KIND_SINE, true);
  return set;
}

const OscTableSet& OscCosineSet() {
  static const OscTableSet set = MakeSet(OSC_KIND_COSINE, true);
  return set;
}

const OscTableSet& OscSawSet(bool smooth) {
  // Both sets are built on the first call, whichever is asked for, so a later call with the other
  // flag builds nothing.
  static const OscTableSet smoothed = MakeSet(OSC_KIND_SAW, true);
  static const OscTableSet plain = MakeSet(OSC_KIND_SAW, false);
  return smooth ? smoothed : plain;
}

const OscTableSet& OscTriangleSet() {
  static const OscTableSet set = MakeSet(OSC_KIND_TRIANGLE, false);
  return set;
}

const OscBandTable& OscSilenceTable() {
  static const OscBandTable* table = [] {
    auto* t = new OscBandTable;  // process lifetime
    t->SetSize(kOscTableSize);
    std::memset(t->data, 0, sizeof(float) * kOscTableSize);
    t->lower_bound = OscSineSet().Richest()->upper_bound;
    t->upper_bound = 0xFFFFFFFFu;
    t->filled = true;
    return t;
  }();
  return *table;
}

uint32_t OscPitchTableEntry(int i, double sampleRate) {
  if (!(sampleRate > 0.0)) sampleRate = 44100.0;
  const double f = 440.0 * std::pow(2.0, 3.0 + i / 512.0);
  return TruncToU32(std::floor(4294967296.0 * f / sampleRate + 0.5));
}

void InitOscPitchTable(ug_base& module, OscPitchTable& table) {
  const float rate = module.EngineSampleRate();
  ULookup_Integer* shared = nullptr;
  module.GetSharedLookupInteger("osc pitch lookup", shared, static_cast<int32_t>(rate));
  if (shared) {
    if (!shared->filled || shared->size < kOscTableSize || !shared->data) {
      shared->filled = false;
      shared->SetSize(kOscTableSize);
      for (int i = 0; i < kOscTableSize; ++i) shared->SetValue(i, static_cast<int32_t>(OscPitchTableEntry(i, rate)));
      shared->filled = true;
    }
    // Increments of 2^31 and above were stored as negative int32 values; reading the same bits as
    // uint32 restores them.
    table.data = reinterpret_cast<const uint32_t*>(shared->data);
    return;
  }
  table.data = nullptr;
}

uint32_t OscPitchToIncrement(const uint32_t* table, bool perKhz, float v, float sampleRate) {
  if (perKhz) {
    double f = static_cast<double>(v) * 10000.0;
    const double half = sampleRate * 0.5;
    if (!(f > 0.0)) f = 0.0;
    if (f > half) f = half;
    return TruncToU32(f * 4294967296.0 / sampleRate + 0.5);
  }
  // Volts, kept where the bit fields below are valid (far beyond any
  // audible pitch either way; NaN counts as the lowest).
  double volts = 10.0 * static_cast<double>(v);
  if (!(volts > -1000.0)) volts = -1000.0;
  if (volts > 1000.0) volts = 1000.0;
  // Adding 1.5 * 2^20 leaves the integer part in bits 32..51 of the double
  // (offset by 2^19) and the fraction, rounded to 32 bits, in bits 0..31.
  const double d = volts + 1572864.0;
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  const int n = static_cast<int>((bits >> 32) & 0xFFFFFu) - 524288;
  const uint32_t frac = static_cast<uint32_t>(bits);
  const uint32_t k = frac >> 23;
  const int64_t t = frac & 0x7FFFFFu;
  const int64_t lo = table[k];
  const int64_t hi = table[k + 1];
  const uint32_t base = static_cast<uint32_t>(lo + ((t * (hi - lo)) >> 23));
  // Entry 0 is 3520 Hz, the pitch of 8 volts, so octaves count from there: v = 0.5 gives 5 volts,
  // n = 5, s = -3, and 3520 Hz shifted right by 3 is 440 Hz.
  const int s = n - 8;
  // Shifting a 32-bit value by 32 or more is undefined, hence the explicit 0.
  if (s <= 0) return -s >= 32 ? 0u : base >> (-s);
  if (s > 8) return 0xFFFFFFFFu;
  const uint64_t shifted = static_cast<uint64_t>(base) << s;
  return shifted > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(shifted);
}

int32_t OscPhaseOffset(float x) {
  const float scaled = x * 4294967296.0f;
  if (!std::isfinite(scaled)) return 0;
  double r = std::nearbyint(static_cast<double>(scaled));
  // |PM x depth| stays near 1 in practice; wrap anything further.
  r = std::fmod(r, 4294967296.0);
  // The unsigned cast wraps the signed remainder modulo 2^32, so 0.75 and -0.25 both give -2^30.
  const int64_t i = static_cast<int64_t>(r);
  return static_cast<int32_t>(static_cast<uint32_t>(i));
}

}  // namespace tw
