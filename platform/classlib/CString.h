// CString: the class library's 8-bit text.
//
// A value type over std::string that keeps the stored bytes exactly as they
// were read or written (Windows-1252 in every stored format), so lengths,
// cuts and comparisons behave as they did with the original texts. Text is
// converted to UTF-8 or UTF-16 only at the operating system boundary (see
// platform/classlib/Text.h).
//
// Positions and lengths are int, as the callers use them; positions out of
// range are clamped the way the class library clamps them (Left(-1) is
// empty, Mid(100) of a short text is empty), never undefined.
//
// Case operations (MakeLower, MakeUpper, CompareNoCase) fold ASCII letters
// only, as the class library does under the default "C" locale.
//
// Format is printf-style and locale-independent: numbers always use '.' as
// the decimal point, whatever LC_NUMERIC the host has set.
//
// Real-time: every member that builds or grows a text allocates; none may be
// called on the audio thread except the read-only ones (GetLength, GetAt,
// Compare, conversion to const char*).
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

class CString {
public:
  CString() = default;
  CString(const char* s) : s_(s ? s : "") {}
  CString(const char* s, int length)
      : s_(s ? std::string(s, length > 0 ? static_cast<size_t>(length) : 0) : std::string()) {}
  CString(char ch, int repeat = 1) : s_(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}
  CString(std::string s) : s_(std::move(s)) {}
  CString(std::string_view s) : s_(s) {}

  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(const char* s) {
    s_ = s ? s : "";
    return *this;
  }
  CString& operator=(char ch) {
    s_.assign(1, ch);
    return *this;
  }

  // Size.
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  void Empty() { s_.clear(); }

  // Characters. GetAt and operator[] of a position out of range give 0;
  // SetAt out of range does nothing.
  char GetAt(int i) const { return (i >= 0 && i < GetLength()) ? s_[static_cast<size_t>(i)] : '\0'; }
  char operator[](int i) const { return GetAt(i); }
  void SetAt(int i, char ch) {
    if (i >= 0 && i < GetLength()) s_[static_cast<size_t>(i)] = ch;
  }

  // Access.
  operator const char*() const { return s_.c_str(); }
  const char* GetString() const { return s_.c_str(); }
  const std::string& str() const { return s_; }
  std::string& str() { return s_; }

  // Cuts.
  CString Left(int count) const;
  CString Right(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString SpanIncluding(const char* set) const;
  CString SpanExcluding(const char* set) const;

  // Searches: the position found, or -1.
  int Find(char ch, int start = 0) const;
  int Find(const char* sub, int start = 0) const;
  int ReverseFind(char ch) const;
  int FindOneOf(const char* set) const;

  // Changes in place.
  CString& MakeLower();
  CString& MakeUpper();
  CString& MakeReverse();
  CString& TrimLeft();
  CString& TrimLeft(char ch);
  CString& TrimLeft(const char* set);
  CString& TrimRight();
  CString& TrimRight(char ch);
  CString& TrimRight(const char* set);
  CString& Trim() {
    TrimRight();
    return TrimLeft();
  }
  int Replace(char oldCh, char newCh);
  int Replace(const char* oldText, const char* newText);
  int Remove(char ch);
  int Insert(int index, char ch);
  int Insert(int index, const char* text);
  int Delete(int index, int count = 1);

  // Direct buffer access: GetBuffer gives room for at least minLength
  // characters plus a terminator; ReleaseBuffer(-1) takes the length up to
  // the first zero byte.
  char* GetBuffer(int minLength = 0);
  char* GetBufferSetLength(int length);
  void ReleaseBuffer(int newLength = -1);

  // printf-style formatting, locale-independent.
  void Format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* fmt, va_list args);
  void AppendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // Comparisons: <0, 0, >0 by unsigned bytes; CompareNoCase folds ASCII.
  int Compare(const char* other) const;
  int Compare(const CString& other) const;
  int CompareNoCase(const char* other) const;
  int CompareNoCase(const CString& other) const;
  int Collate(const char* other) const { return Compare(other); }

  // Appending.
  CString& operator+=(const CString& other) {
    s_ += other.s_;
    return *this;
  }
  CString& operator+=(const char* other) {
    if (other) s_ += other;
    return *this;
  }
  CString& operator+=(char ch) {
    s_ += ch;
    return *this;
  }
  void Append(const char* s, int length) {
    if (s && length > 0) s_.append(s, static_cast<size_t>(length));
  }

  friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
  friend CString operator+(const CString& a, const char* b) {
    CString r(a);
    r += b;
    return r;
  }
  friend CString operator+(const char* a, const CString& b) {
    CString r(a);
    r += b;
    return r;
  }
  friend CString operator+(const CString& a, char b) {
    CString r(a);
    r += b;
    return r;
  }
  friend CString operator+(char a, const CString& b) {
    CString r(a);
    r += b;
    return r;
  }

  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
  friend bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
  friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
  friend bool operator!=(const CString& a, const char* b) { return !(a == b); }
  friend bool operator!=(const char* a, const CString& b) { return !(a == b); }
  friend bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
  friend bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
  friend bool operator<(const char* a, const CString& b) { return b.Compare(a) > 0; }
  friend bool operator>(const CString& a, const CString& b) { return b < a; }
  friend bool operator<=(const CString& a, const CString& b) { return !(b < a); }
  friend bool operator>=(const CString& a, const CString& b) { return !(a < b); }

private:
  std::string s_;
};

// Hash for unordered containers keyed by text.
template <>
struct std::hash<CString> {
  size_t operator()(const CString& s) const noexcept { return std::hash<std::string>()(s.str()); }
};
