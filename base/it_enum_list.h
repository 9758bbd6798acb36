// it_enum_list: the entries of an enum-list text.
//
// An enum list is either a range, "range L,U" (the integers L to U; "range
// L" alone is the single entry L), or a comma-separated list of names, each
// optionally followed by "=value". Values count up from 0; a value set with
// "=" carries on, so "Exponential=1,Linear,Decibel,Decibel (old)=0" yields
// Exponential 1, Linear 2, Decibel 3 and Decibel (old) 0. Names lose their
// trailing blanks but keep their leading ones; empty entries (two commas in
// a row) are yielded with an empty name. An empty text yields no entry.
//
// Ranges are walked by arithmetic, so even "range -2147483648,2147483647"
// costs nothing to search or count; values never overflow.
//
// Real-time: not for the audio thread (names are texts that allocate).
#pragma once

#include <cstdint>

#include "base/Iterator.h"
#include "platform/classlib/CString.h"

struct enum_entry {
  int32_t index = -1;  // position from 0; -1 when done
  int32_t value = 0;
  CString text;  // the entry's name
};

class it_enum_list : public GenericIterator<enum_entry> {
public:
  explicit it_enum_list(const CString& text);

  void First() override;
  void Next() override;
  bool IsDone() override { return m_entry.index == -1; }
  enum_entry* CurrentItem() override { return &m_entry; }

  // Range: |upper - lower| + 1 (saturated to int32); list: commas + 1 (an
  // empty text counts 1).
  int32_t GetCount() const;

  // Positions on the first entry holding value v; false (and done) when
  // none does.
  bool FindValue(int32_t v);

  // Positions on the entry at index n; false (and done) when there is none.
  bool MoveToIndex(int32_t n);

  bool IsRange() const { return m_isRange; }
  int32_t RangeLower() const { return m_lower; }
  int32_t RangeUpper() const { return m_upper; }

  // The number of entries the list really yields (a range whose upper bound
  // lies below its lower bound yields none although GetCount counts them).
  int64_t YieldedCount() const;

private:
  void SetRangePosition(int64_t value);

  CString m_text;
  bool m_isRange = false;
  int32_t m_lower = 0;
  int32_t m_upper = 0;
  int m_position = 0;  // list: where the next entry starts
  enum_entry m_entry;
};

// v when an entry of text holds v; otherwise the value of the first entry;
// 0 when the text yields no entry.
int32_t EnumListValueOrFirst(const CString& text, int32_t v);
