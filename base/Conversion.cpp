/*
 * Converts between numbers, texts, four-character codes, times, enum list positions and path
 * pieces. Integer work that could leave the int32 range is done in 64 bits and then saturated or
 * wrapped on purpose. The enum functions walk a list through it_enum_list, while EnumValueTable
 * keeps the result of one walk for later lookups. The path functions scan from the end and build
 * on one another, with SplitPath on top.
 */
#include "base/Conversion.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/it_enum_list.h"
#include "platform/classlib/Text.h"
#include "platform/win/Paths.h"

namespace {

int32_t Saturate(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

CString IntToString(int32_t n) {
  CString s;
  s.Format("%d", n);
  return s;
}

CString FloatToString(float x, int32_t decimals) {
  // The limits themselves fall to the next case: 10 gets two decimals and 100 gets one.
  if (decimals < 0) {
    const float a = std::fabs(x);
    if (a < 0.1f) {
      decimals = 4;
    } else if (a > 100.0f) {
      decimals = 0;
    } else if (a > 10.0f) {
      decimals = 1;
    } else {
      decimals = 2;  // 0.1 to 10, and NaN
    }
  }
  // Without the locale: hosts often set LC_NUMERIC to a decimal comma.
  return CString(platform::DoubleToFixedText(static_cast<double>(x), decimals));
}

// Starts from six decimals: 1.5 gives "1.500000" and then "1.5", and 2 gives "2." and then "2".
// The point stops the zero loop, so 100 keeps its own zeros.
CString FloatToTrimmedString(double x) {
  const CString s(platform::DoubleToFixedText(x, 6));
  int end = s.GetLength();
  while (end > 0 && s[end - 1] == '0') --end;
  if (end > 0 && s[end - 1] == '.') --end;
  return s.Left(end);
}

int32_t StringToInt(const CString& text, int32_t base) {
  // Base 0 is let through, which under strtol rules takes the base from the text's prefix; other
  // bases outside 2 to 36 give 0.
  if (base != 0 && (base < 2 || base > 36)) return 0;
  return platform::TextToInt32(text.str(), base);
}

double StringToDouble(const CString& text) { return platform::TextToDouble(text.str()); }

bool IsDenormal(float x) {
  if (x == 0.0f) return false;
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return (b & 0x7ff00000u) == 0 && (b & 0x000fffffu) != 0;
}

void SetFlag(int32_t& flags, int32_t mask, bool on) {
  if (on) {
    flags |= mask;
  } else {
    flags &= ~mask;
  }
}

bool DataTypesMatch(int32_t a, int32_t b) { return a == b; }

int32_t FourCCFromBytes(const char* bytes) {
  // Each character counts as a signed byte; the sum is taken modulo 2^32,
  // as the 32-bit arithmetic it was stored with did.
  int64_t v = 0;
  // A byte of 0x80 or more is negative and so borrows from the character before it: 00 00 01 FF
  // gives 256 - 1 = 0x000000FF. Plain ASCII "abcd" gives 0x61626364.
  for (int i = 0; i < 4; ++i) v = v * 256 + static_cast<signed char>(bytes[i]);
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

int32_t FourCCFromString(const CString& text) {
  // The four blanks ensure that four bytes can be read even from an empty text; "ab" becomes "ab"
  // and two blanks, and a longer text counts by its first four characters.
  const CString padded = text + "    ";
  return FourCCFromBytes(padded.GetString());
}

CString FourCCToString(int32_t code) {
  const uint32_t u = static_cast<uint32_t>(code);
  CString s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((u >> shift) & 0xFF);
    // A zero byte ends the text, so a code whose first byte is zero gives an empty one.
    if (c == '\0') break;
    s += c;
  }
  return s;
}

void SwapBytes32(int32_t* values, int32_t count) {
  for (int32_t i = 0; values && i < count; ++i) {
    const uint32_t u = static_cast<uint32_t>(values[i]);
    // Unsigned, so that the right shifts bring in zeros: 0x11223344 becomes 0x44332211.
    values[i] = static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
  }
}

int32_t MsToSamples(int32_t ms, int32_t sampleRate) {
  const int64_t r = sampleRate;
  // 1500 ms at 44100 gives 44100 + 44100 * 500 / 1000 = 66150. The remainder is cut off, not
  // rounded.
  return Saturate(r * (ms / 1000) + (r * (ms % 1000)) / 1000);
}

int32_t SamplesToMs(int32_t samples, int32_t sampleRate) {
  if (sampleRate <= 0) return 0;
  const int64_t s = samples, r = sampleRate;
  // Adding r / 2 rounds non-negative times to the nearest millisecond: at 44100, 22 samples give 0
  // and 23 give 1.
  return Saturate((s / r) * 1000 + ((s % r) * 1000 + r / 2) / r);
}

float EnumValueToNormalized(const CString& list, int32_t value) {
  it_enum_list it(list);
  const int32_t count = it.GetCount();
  if (count < 2) return 0.0f;
  // A value not in the list gives a negative result: with three entries, -1 / 2 = -0.5, while the
  // third entry gives 2 / 2 = 1.
  const float index = it.FindValue(value) ? static_cast<float>(it.CurrentItem()->index) : -1.0f;
  return index / static_cast<float>(count - 1);
}

namespace {
// The entry at position x of a list of count entries: trunc(count * x),
// clamped to the list (x outside 0..1, or NaN, would otherwise be an
// undefined conversion).
int32_t EnumIndexAt(int32_t count, float x) {
  const double scaled = std::trunc(static_cast<double>(count) * static_cast<double>(x));
  // Written as a negation so that NaN, which fails every comparison, lands here too.
  if (!(scaled >= 0.0)) return 0;
  return scaled < static_cast<double>(count - 1) ? static_cast<int32_t>(scaled) : count - 1;
}
}  // namespace

// Scales by the count, whereas EnumValueToNormalized divides by count - 1. With four entries index
// 1 becomes 0.333, and 4 * 0.333 cuts back to 1; x = 1 gives 4, clamped to 3.
int32_t NormalizedToEnumValue(const CString& list, float x) {
  it_enum_list it(list);
  it.First();
  if (it.IsDone()) return 0;
  return it.MoveToIndex(EnumIndexAt(it.GetCount(), x)) ? it.CurrentItem()->value : 0;
}

void EnumValueTable::Set(const CString& list) {
  it_enum_list it(list);
  m_range = it.IsRange();
  m_lower = it.RangeLower();
  m_upper = it.RangeUpper();
  m_count = it.GetCount();
  m_values.clear();
  if (!m_range)
    for (it.First(); !it.IsDone(); it.Next()) m_values.push_back(it.CurrentItem()->value);
}

float EnumValueTable::ToNormalized(int32_t value) const {
  if (m_count < 2) return 0.0f;
  float index = -1.0f;
  if (m_range) {
    // Widened first, because the distance between two int32 bounds may not fit an int32.
    if (value >= m_lower && value <= m_upper) index = static_cast<float>(static_cast<int64_t>(value) - m_lower);
  } else {
    // The first match wins when a value occurs twice.
    for (size_t i = 0; i < m_values.size(); ++i)
      if (m_values[i] == value) {
        index = static_cast<float>(i);
        break;
      }
  }
  return index / static_cast<float>(m_count - 1);
}

int32_t EnumValueTable::FromNormalized(float x) const {
  // Must come before EnumIndexAt, which for a count of 0 could return -1.
  if (m_range ? m_lower > m_upper : m_values.empty()) return 0;
  const int32_t index = EnumIndexAt(m_count, x);
  if (m_range) {
    const int64_t v = static_cast<int64_t>(m_lower) + index;
    return v <= m_upper ? static_cast<int32_t>(v) : 0;
  }
  // The count goes by commas and may exceed the entries the list yielded, so the index is checked
  // again.
  return static_cast<size_t>(index) < m_values.size() ? m_values[static_cast<size_t>(index)] : 0;
}

CString EnumValueToText(const CString& list, int32_t value) {
  // A range has no entry texts, so the number itself is the text; it is not checked against the
  // bounds.
  if (std::strncmp(list.GetString(), "range", 5) == 0) return IntToString(value);
  it_enum_list it(list);
  return it.FindValue(value) ? it.CurrentItem()->text : CString();
}

// Gives the first entry's value without comparing entries, so it is the smallest only for an
// ascending list.
int32_t EnumListMinValue(const CString& list) {
  it_enum_list it(list);
  it.First();
  return it.IsDone() ? 0 : it.CurrentItem()->value;
}

int32_t EnumListMaxValue(const CString& list) {
  it_enum_list it(list);
  if (it.IsRange()) return it.RangeUpper();
  int32_t last = 0;
  for (it.First(); !it.IsDone(); it.Next()) last = it.CurrentItem()->value;
  return last;
}

// Compares values in order and ignores the entries' texts.
bool EnumListsMatch(const CString& a, const CString& b) {
  it_enum_list ia(a), ib(b);
  if (ia.YieldedCount() != ib.YieldedCount()) return false;
  // The counts are equal here, so equal lower bounds imply equal upper ones, with no need to walk
  // the range.
  if (ia.IsRange() && ib.IsRange()) return ia.YieldedCount() == 0 || ia.RangeLower() == ib.RangeLower();
  // At least one is a list, so the walk is as long as a text.
  for (ia.First(), ib.First(); !ia.IsDone() && !ib.IsDone(); ia.Next(), ib.Next())
    if (ia.CurrentItem()->value != ib.CurrentItem()->value) return false;
  return ia.IsDone() && ib.IsDone();
}

bool FileExists(const CString& path) {
  if (path.IsEmpty()) return false;
  const std::string native = platform::ResolveStoredPath(platform::Cp1252ToUtf8(path.str()));
  const auto found = platform::FindFileNoCase(native);
  if (!found) return false;
  struct stat st {};
  // Folders are ruled out first, since on Linux fopen can open one for reading. The open that
  // follows shows that the file is readable.
  if (stat(found->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  FILE* f = std::fopen(found->c_str(), "r");
  if (!f) return false;
  std::fclose(f);
  return true;
}

CString GetFileExtension(const CString& path) {
  CString lower = path;
  lower.MakeLower();
  // Stops at index 1, so a dot that starts the whole text begins no extension. A separator ends
  // the search, so "a.b/c" has none.
  for (int i = lower.GetLength() - 1; i >= 1; --i) {
    if (lower[i] == '.') return lower.Mid(i + 1);
    if (IsSeparator(lower[i])) break;
  }
  return CString();
}

CString StripExtension(const CString& path) {
  for (int i = path.GetLength() - 1; i >= 1; --i) {
    if (path[i] == '.') return path.Left(i);
    if (IsSeparator(path[i])) break;
  }
  return path;
}

CString StripPath(const CString& path) {
  for (int i = path.GetLength() - 1; i >= 0; --i)
    if (IsSeparator(path[i])) return path.Mid(i + 1);
  return path;
}

CString CombinePath(const CString& folder, const CString& name) {
  CString out = folder;
  if (out.IsEmpty() || !IsSeparator(out[out.GetLength() - 1])) {
    // The separator the folder already uses, '\' when it has none.
    char sep = '\\';
    for (int i = folder.GetLength() - 1; i >= 0; --i) {
      if (IsSeparator(folder[i])) {
        sep = folder[i];
        break;
      }
    }
    out += sep;
  }
  // Drops one leading separator from the name: "a/b" and "/c.txt" give "a/b/c.txt".
  out += (!name.IsEmpty() && IsSeparator(name[0])) ? name.Mid(1) : name;
  return out;
}

// "C:\Songs\Lead.WAV" gives title "Lead", folder "C:\Songs\" with its separator, and extension
// "wav" in lower case. The extension is written before path is read again, so the two must not be
// the same object.
void SplitPath(const CString& path, CString& title, CString& folder, CString& extension) {
  extension = GetFileExtension(path);
  const CString withoutExtension = StripExtension(path);
  title = StripPath(withoutExtension);
  folder = withoutExtension.Left(withoutExtension.GetLength() - title.GetLength());
}

void CopyStringToBuffer(const CString& text, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  const int64_t count = std::min<int64_t>(static_cast<int64_t>(text.GetLength()) + 1, size);
  std::strncpy(buffer, text.GetString(), static_cast<size_t>(count));
}

int32_t ToWideString(const CString& text, char16_t* buffer, int32_t length) {
  const std::u16string wide = platform::Cp1252ToUtf16(text.str());
  // Counts the terminator, so an empty text needs room for 1 and returns 1, which keeps it
  // distinct from the 0 of a failure.
  const int64_t needed = static_cast<int64_t>(wide.size()) + 1;
  if (!buffer || needed > length) return 0;
  std::memcpy(buffer, wide.c_str(), static_cast<size_t>(needed) * sizeof(char16_t));
  return static_cast<int32_t>(needed);
}

std::string CStringToStdString(const CString& text) {
  const size_t n = std::min<size_t>(text.str().size(), 499);
  return text.str().substr(0, n);
}

CString StdStringToCString(const std::string& text) { return CString(text.c_str()); }
