// Band-limited wave tables and pitch conversion shared by the oscillators.
//
// An oscillator phase is an unsigned 32-bit accumulator (one cycle = 2^32)
// read through a 512-point table with two guard entries: index = phase >> 23,
// the next 23 bits interpolate linearly. To keep the upper harmonics below
// Nyquist, each waveform has a *table set*: tables ordered from the richest
// (most harmonics, index 0) to the poorest (fundamental only). Each table
// knows the largest phase increment it can play without aliasing (upper
// bound), the increment at which the next richer table takes over (switch
// threshold) and, for hysteresis, the increment below which it hands over
// again (lower bound). Increments above the poorest table's bound play the
// silence table.
//
// The sets depend only on harmonic numbers, not on the sample rate, so each
// is built once per process on first use and never freed: engines at
// different rates share them safely. Building allocates: call the accessors
// from Open, never from a process function.
//
// Pitch: "osc pitch lookup" is a shared integer table keyed by the sample
// rate: entry i is the increment of 440 * 2^(3 + i/512) Hz. A pitch in volts
// is split into octave and fraction; the fraction interpolates the table and
// the octave shifts the result. OscPitchToIncrement is real-time safe.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graph/LookupTable.h"

class ug_base;

namespace tw {

constexpr int kOscTableSize = 514;  // 512 points + 2 guard entries

class OscBandTable : public Uwavetable {
public:
  uint32_t lower_bound = 0;
  uint32_t upper_bound = 0;
  uint32_t switch_threshold = 0;
};

struct OscTableSet {
  std::vector<std::unique_ptr<OscBandTable>> tables;  // richest first
  int32_t build_rate = 0;
  bool Empty() const { return tables.empty(); }
  OscBandTable* Richest() const { return tables.empty() ? nullptr : tables.front().get(); }
  OscBandTable* Poorest() const { return tables.empty() ? nullptr : tables.back().get(); }
};

enum OscTableKind : int { OSC_KIND_SINE = 0, OSC_KIND_COSINE = 1, OSC_KIND_SAW = 2, OSC_KIND_TRIANGLE = 5 };

// Fills a set with the band tables of a kind (replacing its old tables).
// Allocates.
void BuildBandTableSet(OscTableSet& set, int kind, bool smooth, int32_t sampleRate = 0);

// The process-wide sets, built on first call (thread-safe).
const OscTableSet& OscSineSet();
const OscTableSet& OscCosineSet();
const OscTableSet& OscSawSet(bool smooth);
const OscTableSet& OscTriangleSet();
const OscBandTable& OscSilenceTable();

// The pitch table of one oscillator: the shared "osc pitch lookup" of the
// module's master, kOscTableSize uint32 increments (null outside an engine).
struct OscPitchTable {
  const uint32_t* data = nullptr;
};
// Gets (and fills when unfilled) "osc pitch lookup" for the module's sample
// rate. Open time: may allocate.
void InitOscPitchTable(ug_base& module, OscPitchTable& table);
// The increment of entry i at a sample rate.
uint32_t OscPitchTableEntry(int i, double sampleRate);

// Phase increment of a pitch plug value (volts / 10): 1 V/octave through
// the table, or 1 V/kHz (perKhz). Real-time safe.
uint32_t OscPitchToIncrement(const uint32_t* table, bool perKhz, float v, float sampleRate);

// Linear interpolated read of a 514-entry table at a phase.
inline float OscTableRead(const float* t, uint32_t phase) {
  const uint32_t k = phase >> 23;
  const float x = static_cast<float>(phase & 0x7FFFFFu) * (1.0f / 8388608.0f);
  return t[k] + (t[k + 1] - t[k]) * x;
}

// round(x * 2^32) as a phase offset (wrapping); 0 for non-finite x.
int32_t OscPhaseOffset(float x);

}  // namespace tw
