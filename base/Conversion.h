// Conversion helpers: numbers and texts, four-character codes, milliseconds
// and samples, enum lists, paths and file names.
//
// Free functions that hold no state; any thread may call them. Those that
// build texts allocate and so are not for the audio thread; FourCCFromBytes,
// SwapBytes32, MsToSamples, SamplesToMs, IsDenormal, SetFlag and
// DataTypesMatch allocate nothing and are safe there.
//
// Texts are the system's 8-bit texts (CString, Windows-1252). Number texts
// never depend on the host's locale. Arithmetic never overflows: results
// that do not fit an int32 saturate, and a sample rate of 0 gives 0.
//
// Paths: '\' and '/' both separate folders in every function here (stored
// paths come from Windows machines, paths of this machine use '/').
// CombinePath puts the separator the folder already uses between folder and
// name ('\' when the folder has none).
#pragma once

#include <cstdint>
#include <vector>
#include <string>

#include "platform/classlib/CString.h"

// Numbers and texts.
CString IntToString(int32_t n);
// x with the given number of decimals; a negative count chooses them from
// the size of x (below 0.1: 4; above 100: 0; above 10: 1; else 2).
CString FloatToString(float x, int32_t decimals);
// x with "%f", trailing zeros removed, and the '.' when nothing follows it.
CString FloatToTrimmedString(double x);
// strtol rules (leading blanks, sign, stops at the first unfitting
// character, 0 when nothing fits); out-of-range values saturate.
int32_t StringToInt(const CString& text, int32_t base = 10);
// strtod rules, locale-independent; 0 when nothing fits.
double StringToDouble(const CString& text);
// True for a non-zero x whose bits b have (b & 0x7ff00000) == 0 and
// (b & 0x000fffff) != 0 (these masks, not the single-precision ones).
bool IsDenormal(float x);
void SetFlag(int32_t& flags, int32_t mask, bool on);
bool DataTypesMatch(int32_t a, int32_t b);

// Four-character codes, first character most significant.
int32_t FourCCFromBytes(const char* bytes);
int32_t FourCCFromString(const CString& text);
CString FourCCToString(int32_t code);
void SwapBytes32(int32_t* values, int32_t count);

// Time. Both split seconds from the rest so that long times at high rates
// stay exact; a rate of 0 or below gives 0.
int32_t MsToSamples(int32_t ms, int32_t sampleRate);
int32_t SamplesToMs(int32_t samples, int32_t sampleRate);

// Enum lists (see it_enum_list.h).
float EnumValueToNormalized(const CString& list, int32_t value);
int32_t NormalizedToEnumValue(const CString& list, float x);
CString EnumValueToText(const CString& list, int32_t value);

// The values of an enum list, taken once (it allocates) so that the two
// mappings above can be answered later without walking, or allocating,
// on the audio thread. Same answers as EnumValueToNormalized and
// NormalizedToEnumValue over the list it was set from.
class EnumValueTable {
public:
  void Set(const CString& list);
  float ToNormalized(int32_t value) const;
  int32_t FromNormalized(float x) const;

private:
  bool m_range = false;
  int32_t m_lower = 0, m_upper = 0;
  int32_t m_count = 0;            // the list's count (entries by commas, or the range's)
  std::vector<int32_t> m_values;  // the entries a list yields (not for a range)
};
int32_t EnumListMinValue(const CString& list);
int32_t EnumListMaxValue(const CString& list);
bool EnumListsMatch(const CString& a, const CString& b);

// Texts and paths.
bool FileExists(const CString& path);
CString GetFileExtension(const CString& path);
CString StripExtension(const CString& path);
CString StripPath(const CString& path);
CString CombinePath(const CString& folder, const CString& name);
void SplitPath(const CString& path, CString& title, CString& folder, CString& extension);
// strncpy with min(length + 1, size) as the count: a longer text fills the
// buffer without a terminator.
void CopyStringToBuffer(const CString& text, char* buffer, int32_t size);
// text and its terminator as UTF-16; the characters written, 0 when the
// buffer is too small (nothing written then).
int32_t ToWideString(const CString& text, char16_t* buffer, int32_t length);
// At most the first 499 characters.
std::string CStringToStdString(const CString& text);
// The characters up to the first zero byte.
CString StdStringToCString(const std::string& text);
