/*
 * Converts text between Windows-1252, UTF-8 and UTF-16, and numbers to and from text. Encoding
 * conversions work one code point at a time: a decoder yields it and an encoder appends it.
 * Malformed Unicode input becomes U+FFFD, which Windows-1252 cannot hold, so in that direction it
 * ends as kCp1252Replacement. The number functions rely on to_chars, from_chars or a digit loop,
 * none of which consults the locale. The parsers skip leading blanks, take one optional sign and
 * report through consumed how far they read, leaving 0 when they found no number.
 */
#include "platform/classlib/Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace platform {
namespace {

// Code points of the bytes 0x80..0x9F; the rest of Windows-1252 is Latin-1.
// The undefined bytes map to the C1 control of the same value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t kReplacementChar = 0xFFFD;

// The lead byte carries the length and the top bits, and each later byte six more bits. U+20AC
// takes the three-byte branch: 0xE0|2, 0x80|0x02, 0x80|0x2C, which is E2 82 AC. The value is not
// checked here; callers pass what the decoders or the Windows-1252 table give.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // The 20 bits left after the subtraction are split ten and ten. U+1F600 becomes 0xF600, giving
    // 0xD83D and 0xDE00.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Decodes one UTF-8 sequence at text[i]; advances i. Malformed input
// (bad lead byte, missing continuation, overlong form, surrogate, above
// U+10FFFF) consumes one byte and gives `bad`.
char32_t NextUtf8(std::string_view text, std::size_t& i, char32_t bad) {
  const unsigned char b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int extra;
  char32_t cp;
  char32_t minimum;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
    // The smallest value that needs this length. The check after the loop uses it to refuse
    // overlong forms such as C0 80, which would otherwise decode to zero.
    minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
    minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
    minimum = 0x10000;
  } else {
    ++i;
    return bad;
  }
  // The last continuation byte would lie at i + extra, so that index must be inside the text. A
  // text ending in E2 82 gives `bad` twice, once for each byte.
  if (i + static_cast<std::size_t>(extra) >= text.size()) {
    ++i;
    return bad;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is decoded afresh and a
      // valid character there is not lost.
      ++i;
      return bad;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return bad;
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

// Decodes one UTF-16 unit or surrogate pair; unpaired surrogates give `bad`.
char32_t NextUtf16(std::u16string_view text, std::size_t& i, char32_t bad) {
  const char16_t u = text[i++];
  if (u >= 0xD800 && u <= 0xDBFF) {
    if (i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
      // The reverse of the split in AppendUtf16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i] - 0xDC00);
      ++i;
      return cp;
    }
    // Only the high surrogate has been consumed; the unit after it is decoded on the next call.
    return bad;
  }
  if (u >= 0xDC00 && u <= 0xDFFF) return bad;
  return u;
}

char ToCp1252Char(char32_t cp) {
  unsigned char b;
  return UnicodeToCp1252(cp, b) ? static_cast<char>(b) : kCp1252Replacement;
}

}  // namespace

char16_t Cp1252ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
  return byte;
}

// The inverse of Cp1252ToUnicode: every byte value survives the round trip, the undefined ones
// through their C1 entries in kHigh. When it returns false, byte is left unset.
bool UnicodeToCp1252(char32_t cp, unsigned char& byte) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    byte = static_cast<unsigned char>(cp);
    return true;
  }
  for (std::size_t k = 0; k < kHigh.size(); ++k) {
    if (kHigh[k] == cp) {
      byte = static_cast<unsigned char>(0x80 + k);
      return true;
    }
  }
  return false;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) out += Cp1252ToUnicode(static_cast<unsigned char>(c));
  return out;
}

void AppendUtf16AsCp1252(std::string& out, std::u16string_view text) {
  for (std::size_t i = 0; i < text.size();) out += ToCp1252Char(NextUtf16(text, i, kReplacementChar));
}

std::string Utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf16AsCp1252(out, text);
  return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
  std::string out;
  // A starting size only: bytes from 0x80 up take two or three UTF-8 bytes, and the string then
  // grows.
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, Cp1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) out += ToCp1252Char(NextUtf8(text, i, kReplacementChar));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) AppendUtf8(out, NextUtf16(text, i, kReplacementChar));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) AppendUtf16(out, NextUtf8(text, i, kReplacementChar));
  return out;
}

std::string IntToText(std::int64_t value) {
  // The longest value, the minimum of int64, takes 20 characters. to_chars writes no terminator,
  // so r.ptr marks the end.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string DoubleToFixedText(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  // With at most 60 decimals the longest result is a sign, 309 digits, a point and 60 decimals,
  // 371 characters, which fits the buffer below.
  if (decimals > 60) decimals = 60;
  if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The largest double has 309 integer digits.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

// to_chars without a precision gives the shortest text that reads back as the same double, and may
// choose exponent form.
std::string DoubleToText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string DoubleToPlainText(double value, int maxDecimals) {
  std::string text = DoubleToFixedText(value, maxDecimals);
  // Without a point the zeros belong to the integer part; stripping them would turn "100" into
  // "1".
  if (!std::isfinite(value) || text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  // With two decimals, -0.001 is first "-0.00" and is stripped to "-0"; the sign is dropped here.
  if (text == "-0") text = "0";
  return text;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  // Higher than the largest base, 36, so any other character ends the number.
  return 99;
}

// Parses the magnitude; saturates at `limit`.
std::uint64_t ParseMagnitude(std::string_view text, std::size_t& i, int base, std::uint64_t limit, bool& any) {
  std::uint64_t v = 0;
  any = false;
  while (i < text.size()) {
    const int d = DigitValue(text[i]);
    if (d >= base) break;
    any = true;
    // Tests v * base + d > limit without overflowing. With the int64 maximum as limit and base 10,
    // 922337203685477580 accepts a final 7 but saturates on 8. Once at limit v stays there, while
    // the remaining digits are still consumed.
    if (v > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(base))
      v = limit;
    else
      v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    ++i;
  }
  return v;
}

}  // namespace

std::int64_t TextToInt64(std::string_view text, int base, std::size_t* consumed) {
  if (consumed) *consumed = 0;
  if (base != 0 && (base < 2 || base > 36)) return 0;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hasHexPrefix = i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X');
  std::size_t zeroOnly = 0;  // a lone "0" before a prefix without digits still counts
  // The prefix is taken for base 0 and also for an explicit 16. In any other base the 0 is a digit
  // and the x ends the number.
  if (hasHexPrefix && (base == 0 || base == 16)) {
    base = 16;
    zeroOnly = i + 1;
    i += 2;
  } else if (base == 0) {
    // With base 0, "017" is octal and gives 15. The leading 0 is not skipped, so a plain "0" still
    // has a digit to parse.
    base = (i < text.size() && text[i] == '0') ? 8 : 10;
  }
  // The negative side reaches one further, to 2^63, so the int64 minimum parses exactly.
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  bool any = false;
  const std::uint64_t mag = ParseMagnitude(text, i, base, limit, any);
  if (!any) {
    // For "0x" without hex digits the number is just the "0", so consumed is 1 and the x is left
    // to the caller.
    if (zeroOnly && consumed) *consumed = zeroOnly;
    return 0;
  }
  if (consumed) *consumed = i;
  if (negative)
    return mag == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(mag);
  return static_cast<std::int64_t>(mag);
}

std::int32_t TextToInt32(std::string_view text, int base, std::size_t* consumed) {
  // consumed comes from the 64-bit parse, so it covers all the digits even when the value is
  // clamped: "3000000000" gives 2147483647 and 10.
  const std::int64_t v = TextToInt64(text, base, consumed);
  if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

double TextToDouble(std::string_view text, std::size_t* consumed) {
  if (consumed) *consumed = 0;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The sign is already taken, and from_chars would accept a further '-' itself; without this test
  // "--5" would read as 5.
  if (i >= text.size() || text[i] == '+' || text[i] == '-') return 0.0;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  double value = 0.0;
  auto r = std::from_chars(first, last, value, std::chars_format::general);
  if (r.ec == std::errc::invalid_argument) return 0.0;
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: find which from the exponent
    // and the leading digits.
    bool nonzero = false;
    const char* p = first;
    for (; p < r.ptr && *p != 'e' && *p != 'E'; ++p) {
      if (*p >= '1' && *p <= '9') nonzero = true;
    }
    const bool hugeExp = p < r.ptr && p + 1 < r.ptr && p[1] != '-';
    value = (nonzero && (hugeExp || p == r.ptr)) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  // Counted from the start of text, so blanks and sign are included: "  -1.5x" gives 6.
  if (consumed) *consumed = static_cast<std::size_t>(r.ptr - text.data());
  return negative ? -value : value;
}

}  // namespace platform
