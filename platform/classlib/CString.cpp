/*
 * Implements the cuts, searches, in-place edits, formatting and comparisons of CString on one
 * std::string. Cuts, Insert and Delete bring positions and counts into range before they reach
 * substr, insert or erase, which throw on a position past the end; searches turn npos into -1.
 * Case folding and the blank test are written out for ASCII, so they don't depend on the locale.
 * Format and AppendFormat both go through FormatV, which switches the calling thread's locale
 * while it prints.
 */
#include "platform/classlib/CString.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Compares as unsigned bytes, so 0xE9 sorts after 'z' even where char is signed. When one text is
// a prefix of the other the shorter is less: "ab" against "abc" gives -1.
int CompareBytes(std::string_view a, std::string_view b, bool foldCase) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(foldCase ? AsciiLower(a[i]) : a[i]);
    unsigned char cb = static_cast<unsigned char>(foldCase ? AsciiLower(b[i]) : b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The "C" locale, made once; formatting switches this thread to it so that
// a host's LC_NUMERIC never changes the decimal point.
locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

class ScopedCLocale {
public:
  // If the locale could not be made, nothing is switched and old_ stays null, which tells the
  // destructor there is nothing to restore. uselocale affects only the calling thread, so an
  // instance must be destroyed on the thread that made it.
  ScopedCLocale() : old_(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(0)) {}
  ~ScopedCLocale() {
    if (old_) uselocale(old_);
  }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
  locale_t old_;
};

}  // namespace

CString CString::Left(int count) const {
  count = Clamp(count, 0, GetLength());
  return CString(s_.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
  count = Clamp(count, 0, GetLength());
  return CString(s_.substr(s_.size() - static_cast<size_t>(count)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  first = Clamp(first, 0, GetLength());
  // Limiting count to what is left after first avoids adding the two, which could overflow for a
  // huge count. "hello".Mid(3, 10) gets first 3 and count 2, so "lo".
  count = Clamp(count, 0, GetLength() - first);
  return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::SpanIncluding(const char* set) const {
  if (!set) return CString();
  // strspn stops at a zero byte, so the span ends there even if the stored text goes on.
  return Left(static_cast<int>(std::strspn(s_.c_str(), set)));
}

CString CString::SpanExcluding(const char* set) const {
  if (!set) return *this;
  return Left(static_cast<int>(std::strcspn(s_.c_str(), set)));
}

int CString::Find(char ch, int start) const {
  if (start < 0 || start >= GetLength()) return -1;
  size_t p = s_.find(ch, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* sub, int start) const {
  // Unlike the character search, start may equal the length, because an empty sub is found there:
  // Find("", 3) on "abc" gives 3.
  if (!sub || start < 0 || start > GetLength()) return -1;
  size_t p = s_.find(sub, static_cast<size_t>(start));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const {
  size_t p = s_.rfind(ch);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char* set) const {
  if (!set || !*set) return -1;
  size_t p = s_.find_first_of(set);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

CString& CString::MakeLower() {
  for (char& c : s_) c = AsciiLower(c);
  return *this;
}

CString& CString::MakeUpper() {
  for (char& c : s_) c = AsciiUpper(c);
  return *this;
}

CString& CString::MakeReverse() {
  std::reverse(s_.begin(), s_.end());
  return *this;
}

CString& CString::TrimLeft() {
  size_t i = 0;
  while (i < s_.size() && IsSpace(s_[i])) ++i;
  s_.erase(0, i);
  return *this;
}

CString& CString::TrimLeft(char ch) {
  size_t i = 0;
  while (i < s_.size() && s_[i] == ch) ++i;
  s_.erase(0, i);
  return *this;
}

CString& CString::TrimLeft(const char* set) {
  if (!set) return *this;
  size_t i = s_.find_first_not_of(set);
  // npos means that every character is in the set, so the whole text goes.
  s_.erase(0, i == std::string::npos ? s_.size() : i);
  return *this;
}

CString& CString::TrimRight() {
  size_t n = s_.size();
  while (n > 0 && IsSpace(s_[n - 1])) --n;
  s_.resize(n);
  return *this;
}

CString& CString::TrimRight(char ch) {
  size_t n = s_.size();
  while (n > 0 && s_[n - 1] == ch) --n;
  s_.resize(n);
  return *this;
}

CString& CString::TrimRight(const char* set) {
  if (!set) return *this;
  size_t i = s_.find_last_not_of(set);
  s_.resize(i == std::string::npos ? 0 : i + 1);
  return *this;
}

int CString::Replace(char oldCh, char newCh) {
  int n = 0;
  for (char& c : s_) {
    if (c == oldCh) {
      c = newCh;
      ++n;
    }
  }
  return n;
}

int CString::Replace(const char* oldText, const char* newText) {
  if (!oldText || !*oldText) return 0;
  // Both arguments are copied before s_ changes, so they may point into this same text.
  const std::string from(oldText);
  const std::string to(newText ? newText : "");
  std::string out;
  int n = 0;
  size_t pos = 0;
  for (;;) {
    size_t hit = s_.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(s_, pos, hit - pos);
    out += to;
    // The search resumes after the match in the old text, so inserted text is never searched
    // again. Replacing "aa" by "a" in "aaa" finds one match and gives "aa", and a newText that
    // contains oldText can't loop for ever.
    pos = hit + from.size();
    ++n;
  }
  if (n == 0) return 0;
  out.append(s_, pos, std::string::npos);
  s_.swap(out);
  return n;
}

int CString::Remove(char ch) {
  const size_t before = s_.size();
  s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
  return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, char ch) {
  index = Clamp(index, 0, GetLength());
  s_.insert(static_cast<size_t>(index), 1, ch);
  return GetLength();
}

int CString::Insert(int index, const char* text) {
  index = Clamp(index, 0, GetLength());
  if (text) s_.insert(static_cast<size_t>(index), text);
  return GetLength();
}

int CString::Delete(int index, int count) {
  // A negative index moves to 0 but count is not shortened: Delete(-2, 3) removes the first three
  // characters.
  if (index < 0) index = 0;
  if (index < GetLength() && count > 0) {
    count = std::min(count, GetLength() - index);
    s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  }
  return GetLength();
}

char* CString::GetBuffer(int minLength) {
  // The growth is filled with zero bytes and counts in GetLength at once, until ReleaseBuffer cuts
  // the text back. The pointer is valid only until the text is next changed in a way that may
  // reallocate.
  if (minLength > GetLength()) s_.resize(static_cast<size_t>(minLength));
  return s_.data();
}

char* CString::GetBufferSetLength(int length) {
  s_.resize(static_cast<size_t>(length > 0 ? length : 0));
  return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    s_.resize(std::strlen(s_.c_str()));
  } else if (static_cast<size_t>(newLength) <= s_.size()) {
    s_.resize(static_cast<size_t>(newLength));
  }
}

void CString::FormatV(const char* fmt, va_list args) {
  if (!fmt) {
    s_.clear();
    return;
  }
  ScopedCLocale cLocale;
  char small[256];
  va_list copy;
  // The first vsnprintf uses up its va_list, so it gets a copy and args stays fresh for the second
  // pass.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) {
    s_.clear();
    return;
  }
  // n leaves out the terminator, so 255 characters still fit in the 256 bytes; at 256 the output
  // was cut and must be printed again. s_ changes only after printing, so an argument may point
  // into this text.
  if (static_cast<size_t>(n) < sizeof small) {
    s_.assign(small, static_cast<size_t>(n));
    return;
  }
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, args);
  out.resize(static_cast<size_t>(n));
  s_.swap(out);
}

void CString::Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  FormatV(fmt, args);
  va_end(args);
}

void CString::AppendFormat(const char* fmt, ...) {
  CString tail;
  va_list args;
  va_start(args, fmt);
  // Formatting into a separate string leaves s_ intact meanwhile, so the arguments may include
  // this text's own characters.
  tail.FormatV(fmt, args);
  va_end(args);
  s_ += tail.s_;
}

int CString::Compare(const char* other) const { return CompareBytes(s_, other ? other : "", false); }
int CString::Compare(const CString& other) const { return CompareBytes(s_, other.s_, false); }
int CString::CompareNoCase(const char* other) const { return CompareBytes(s_, other ? other : "", true); }
int CString::CompareNoCase(const CString& other) const { return CompareBytes(s_, other.s_, true); }
