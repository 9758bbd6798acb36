// Shared lookup tables. A module asks the application for a table by name
// and key (typically the integer sample rate); every asker gets the same
// table, and the one that finds it unfilled sizes and fills it, then sets
// filled. Tables are filled while the graph is built or opened; the audio
// thread only reads filled tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tw {
class LookupTable {
public:
  virtual ~LookupTable() = default;
  int32_t size = 0;
  bool filled = false;
  int32_t key = 0;
};

enum class LookupKind { Float, Integer };

// The shared tables of one owner (the application, or a master that runs
// without one), by exact name. A request with another key than the table
// was filled for marks it unfilled under the new key. Build or open time
// only (allocates); tables live as long as their store.
class LookupTableStore {
public:
  LookupTable* Get(const std::string& name, int32_t key, LookupKind kind);

private:
  struct Entry {
    std::unique_ptr<LookupTable> table;
    std::string name;
  };
  std::vector<Entry> m_tables;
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
