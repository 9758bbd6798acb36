// Text conversions at the edges of the system.
//
// Texts inside the system are 8-bit Windows-1252 (CString keeps the stored
// bytes). They become UTF-8 only where the operating system takes them
// (file names, fonts, stderr) and UTF-16 (char16_t) where a format or an
// interface asks for it. The Windows-1252 table is fixed: it never depends
// on the process locale. The five bytes that Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control characters of the
// same value, so every byte survives a round trip.
//
// Numbers are converted with std::to_chars / std::from_chars: hosts often
// set LC_NUMERIC (a German host writes "2,5"), and stored texts must not
// change with it.
//
// Everything here is thread-safe; the functions that return strings
// allocate, the single-character ones do not.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The character used for code points that Windows-1252 cannot hold.
inline constexpr char kCp1252Replacement = '?';

// One Windows-1252 byte to its Unicode code point (never fails).
char16_t Cp1252ToUnicode(unsigned char byte);
// One code point to its Windows-1252 byte; false when it has none.
bool UnicodeToCp1252(char32_t codePoint, unsigned char& byte);

std::u16string Cp1252ToUtf16(std::string_view text);
std::string Utf16ToCp1252(std::u16string_view text);  // unpaired surrogates and unmapped characters become '?'
// The same, appended to out (no heap call while out has room).
void AppendUtf16AsCp1252(std::string& out, std::u16string_view text);
std::string Cp1252ToUtf8(std::string_view text);
std::string Utf8ToCp1252(std::string_view text);    // each malformed byte and each unmapped character becomes '?'
std::string Utf16ToUtf8(std::u16string_view text);  // unpaired surrogates become U+FFFD
std::u16string Utf8ToUtf16(std::string_view text);  // malformed bytes become U+FFFD

// Locale-independent number texts.
std::string IntToText(std::int64_t value);
// Fixed notation with the given number of decimals, as "%.*f" does in the
// "C" locale (decimals are limited to 0..60; "nan", "inf", "-inf").
std::string DoubleToFixedText(double value, int decimals);
// The shortest text that reads back as the same double.
std::string DoubleToText(double value);
// Plain digits, as people write a quantity such as a sample rate: fixed
// notation with at most maxDecimals decimals, trailing zeros and a bare
// point dropped, never an exponent ("1000001", "44100.5", "0.5"; "nan",
// "inf", "-inf").
std::string DoubleToPlainText(double value, int maxDecimals);

// Parsing with the rules of the C library's strtol in the "C" locale:
// leading blanks and a sign are accepted, base 0 detects "0x" and a leading
// 0 (octal), base 16 accepts a "0x" prefix, parsing stops at the first
// character that does not fit. Out-of-range values saturate. `consumed`
// (when given) receives the number of characters used, 0 when nothing fits
// (the result is then 0).
std::int64_t TextToInt64(std::string_view text, int base = 10, std::size_t* consumed = nullptr);
std::int32_t TextToInt32(std::string_view text, int base = 10, std::size_t* consumed = nullptr);
// The same for floating point (strtod rules: blanks, sign, digits with '.',
// exponent, "inf", "nan"); out-of-range magnitudes give +-inf or 0.
double TextToDouble(std::string_view text, std::size_t* consumed = nullptr);

}  // namespace platform
