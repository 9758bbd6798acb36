// Shared lookup tables. A module asks the application for a table by name
// and key (typically the integer sample rate); every asker gets the same
// table, and the one that finds it unfilled sizes and fills it, then sets
// filled. Tables are filled while the graph is built or opened; the audio
// thread only reads filled tables.
#pragma once

#include <cstdint>

namespace tw {
class LookupTable {
public:
  virtual ~LookupTable() = default;
  int32_t size = 0;
  bool filled = false;
  int32_t key = 0;
};
}  // namespace tw
using tw::LookupTable;

class ULookup : public LookupTable {
public:
  ~ULookup() override { delete[] data; }
  void SetSize(int n);
  // Values with 0 < |v| < 1e-20 are stored as 0 (no denormals in tables).
  void SetValue(int index, float v);
  float GetValue(int index) const { return data[index]; }
  // Linear interpolation at x * 512 (x below 0 counts as 0); callers pass
  // x below 1 and tables of at least 513 entries.
  float GetValueInterpolated(float x) const;
  float* data = nullptr;
};

class ULookup_Integer : public LookupTable {
public:
  ~ULookup_Integer() override { delete[] data; }
  void SetSize(int n);
  void SetValue(int index, int32_t v) { data[index] = v; }
  int32_t GetValue(int index) const { return data[index]; }
  int32_t* data = nullptr;
};

// The oscillator's band-limited wave tables keep further members here.
class Uwavetable : public ULookup {
public:
  int32_t last = -1;
};

// The process-wide "Sine-C Interpolation" table: 33 rows of 8 taps of a
// windowed sinc (row r at entries 8r..8r+7, phase r/32), each row summing
// to 1; 320 floats. Built once, thread-safe, never freed.
float* SincInterpolationTable();
