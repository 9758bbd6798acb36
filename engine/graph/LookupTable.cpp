/*
 * Finds or makes shared tables by name, sizes, fills and reads them, and builds one fixed table of
 * windowed sinc taps. The store only tracks whether a table still counts as filled; the asker must
 * call SetSize before SetValue. The sinc table bypasses the store.
 */
#include "engine/graph/LookupTable.h"

#include <cmath>
#include <cstring>

namespace tw {
LookupTable* LookupTableStore::Get(const std::string& name, int32_t key, LookupKind kind) {
  for (Entry& e : m_tables) {
    if (e.name != name) continue;
    if (e.table->key != key) {
      // The table object stays in place, so pointers handed out earlier see the new key and the
      // cleared flag too.
      e.table->filled = false;
      e.table->key = key;
    }
    return e.table.get();
  }
  std::unique_ptr<LookupTable> t;
  if (kind == LookupKind::Integer)
    t = std::make_unique<ULookup_Integer>();
  else
    t = std::make_unique<ULookup>();
  t->key = key;
  m_tables.push_back({std::move(t), name});
  return m_tables.back().table.get();
}
}  // namespace tw

void ULookup::SetSize(int n) {
  delete[] data;
  if (n < 1) n = 1;
  data = new float[n];
  size = n;
}

void ULookup::SetValue(int index, float v) {
  if (index < 0 || index >= size) return;
  const float a = std::fabs(v);
  data[index] = (a > 0.0f && a < 1e-20f) ? 0.0f : v;
}

float ULookup::GetValueInterpolated(float x) const {
  // Truncation by floor on a double: the caller's rounding mode is untouched.
  double pos = static_cast<double>(x) * 512.0;
  if (!(pos > 0.0)) pos = 0.0;
  int i = static_cast<int>(std::floor(pos));
  // Keeps entry i + 1 inside the table: with 513 entries and x = 1, pos is 512, i becomes 511 and
  // f 1, which gives entry 512.
  if (i > size - 2) i = size - 2;
  if (i < 0) i = 0;
  const float f = static_cast<float>(pos - i);
  return data[i] + f * (data[i + 1] - data[i]);
}

void ULookup_Integer::SetSize(int n) {
  delete[] data;
  if (n < 1) n = 1;
  data = new int32_t[n];
  size = n;
}

namespace {
float* BuildSinc() {
  static float table[320];
  const double pi = 3.14159265358979323846;
  for (int r = 0; r < 32; ++r) {
    for (int j = 0; j < 8; ++j) {
      const double x = 3.0 - j + r / 32.0;
      const double sinc = x == 0.0 ? 1.0 : std::sin(pi * x) / (pi * x);
      const double w = std::cos(pi * x / 8.0);
      table[8 * r + j] = static_cast<float>(w * w * sinc);
    }
  }
  // Row 32 is row 0 moved on by one tap: at phase 32/32 the tap at x = 0 is j = 4, not j = 3.
  table[256] = 0.0f;
  for (int j = 0; j < 8; ++j) table[257 + j] = table[j];
  for (int r = 0; r <= 32; ++r) {
    double sum = 0.0;
    for (int j = 0; j < 8; ++j) sum += table[8 * r + j];
    for (int j = 0; j < 8; ++j) {
      float v = static_cast<float>(table[8 * r + j] / sum);
      if (std::fpclassify(v) == FP_SUBNORMAL) v = 0.0f;
      table[8 * r + j] = v;
    }
  }
  return table;
}
}  // namespace

float* SincInterpolationTable() {
  static float* t = BuildSinc();
  return t;
}
