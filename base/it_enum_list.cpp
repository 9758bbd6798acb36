/*
 * Walks an enum-list text one entry at a time, with a single current entry whose index of -1 means
 * done. The constructor settles whether the text is a range and parses its bounds; after that a
 * range entry is computed from its value, while a list is cut at the commas as Next advances.
 * FindValue and MoveToIndex move the same cursor, so they end a walk in progress, whereas
 * YieldedCount walks a copy.
 */
#include "base/it_enum_list.h"

#include <cstdlib>
#include <cstring>

#include "platform/classlib/Text.h"

namespace {

int32_t Saturate(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Base-10 integer at the start of s with the usual rules (leading blanks,
// sign; 0 when nothing fits), saturated to int32.
int32_t ParseInt(const char* s) { return platform::TextToInt32(s, 10); }

}  // namespace

it_enum_list::it_enum_list(const CString& text) : m_text(text) {
  m_isRange = std::strncmp(m_text.GetString(), "range", 5) == 0;
  if (m_isRange) {
    m_lower = ParseInt(m_text.GetString() + 5);
    const int comma = m_text.Find(',');
    m_upper = comma >= 0 ? ParseInt(m_text.GetString() + comma + 1) : m_lower;
  }
}

int32_t it_enum_list::GetCount() const {
  if (m_isRange) {
    // In 64 bits because the widest range spans 4294967295, which int32 cannot hold.
    const int64_t d = static_cast<int64_t>(m_upper) - m_lower;
    return Saturate((d < 0 ? -d : d) + 1);
  }
  int commas = 0;
  for (int i = 0; i < m_text.GetLength(); ++i)
    if (m_text[i] == ',') ++commas;
  return commas + 1;
}

int64_t it_enum_list::YieldedCount() const {
  if (m_isRange) return m_upper >= m_lower ? static_cast<int64_t>(m_upper) - m_lower + 1 : 0;
  // A trailing comma ends the list without a further entry.
  it_enum_list walk(m_text);
  int64_t n = 0;
  for (walk.First(); !walk.IsDone(); walk.Next()) ++n;
  return n;
}

void it_enum_list::SetRangePosition(int64_t value) {
  if (value > m_upper || value < m_lower) {
    // Only the index marks the end; value and text keep the previous entry's contents.
    m_entry.index = -1;
    return;
  }
  m_entry.value = static_cast<int32_t>(value);
  m_entry.index = Saturate(value - m_lower);
  m_entry.text.Format("%d", m_entry.value);
}

void it_enum_list::First() {
  m_entry.index = -1;
  if (m_isRange) {
    SetRangePosition(m_lower);
    return;
  }
  m_position = 0;
  // Next adds one to both value and index before use, so starting at -1 gives the first entry 0
  // and 0.
  m_entry.value = -1;
  Next();
}

void it_enum_list::Next() {
  if (m_isRange) {
    if (m_entry.index == -1) return;
    // The 64-bit sum lets a range ending at INT32_MAX stop: 2147483648 exceeds the upper bound
    // instead of wrapping.
    SetRangePosition(static_cast<int64_t>(m_entry.value) + 1);
    return;
  }
  // Values count up with wrap-around rather than overflow.
  m_entry.value = static_cast<int32_t>(static_cast<uint32_t>(m_entry.value) + 1u);
  if (m_position >= m_text.GetLength()) {
    m_entry.index = -1;
    return;
  }
  m_entry.index += 1;
  int end = m_text.Find(',', m_position);
  if (end < 0) end = m_text.GetLength();
  CString entry = m_text.Mid(m_position, end - m_position);
  // After the last entry this is length + 1, hence the >= test above.
  m_position = end + 1;
  const int eq = entry.Find('=');
  // An entry starting with '=' has no name before it and is kept whole as text.
  if (eq > 0) {
    m_entry.value = ParseInt(entry.GetString() + eq + 1);
    entry = entry.Left(eq);
  }
  entry.TrimRight();
  m_entry.text = entry;
}

bool it_enum_list::FindValue(int32_t v) {
  if (m_isRange) {
    SetRangePosition(v);
    return !IsDone();
  }
  for (First(); !IsDone(); Next())
    if (m_entry.value == v) return true;
  return false;
}

bool it_enum_list::MoveToIndex(int32_t n) {
  if (m_isRange) {
    if (n < 0) {
      m_entry.index = -1;
      return false;
    }
    SetRangePosition(static_cast<int64_t>(m_lower) + n);
    return !IsDone();
  }
  for (First(); !IsDone(); Next())
    if (m_entry.index == n) return true;
  return false;
}

int32_t EnumListValueOrFirst(const CString& text, int32_t v) {
  it_enum_list it(text);
  if (it.FindValue(v)) return v;
  it.First();
  return it.IsDone() ? 0 : it.CurrentItem()->value;
}
