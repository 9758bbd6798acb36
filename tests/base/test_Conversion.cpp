/*
 * Checks the conversion helpers for numbers, enum lists, flags, four-character codes, sample
 * times, paths and string buffers. Many tests loop over a table of inputs and expected results and
 * print the input on failure, so a new case is often one more row. The rows pin down edge results
 * such as saturation, clamping and rounding. The locale and file tests change state outside
 * themselves and undo it at their end; their checks are EXPECTs, so a failed check does not skip
 * that clean-up.
 */
#include "base/Conversion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

TEST(Conversion, NumbersToText) {
  struct FloatCase {
    float x;
    int decimals;
    const char* text;
  };
  // With -1 the size of the number picks the decimals: 0.05 gets four, 0.1 and 10.0 two, 10.5 and
  // 100.0 one, 250.4 none. The sign plays no part. With 0 decimals the exact tie 2.5 goes to the
  // even 2.
  const FloatCase floats[] = {
      {0.05f, -1, "0.0500"}, {0.1f, -1, "0.10"},  {10.0f, -1, "10.00"}, {10.5f, -1, "10.5"},
      {100.0f, -1, "100.0"}, {250.4f, -1, "250"}, {1.0f, 3, "1.000"},   {-0.05f, -1, "-0.0500"},
      {-250.4f, -1, "-250"}, {2.5f, 0, "2"},      {NAN, -1, "nan"},
  };
  for (const auto& c : floats) EXPECT_EQ(FloatToString(c.x, c.decimals), c.text) << c.x << " " << c.decimals;

  struct TrimCase {
    double x;
    const char* text;
  };
  // Zeros after the point are dropped, and the point with them, but 100 keeps its own zeros.
  // 0.0000001 is too small for the digits kept and ends as a plain 0.
  const TrimCase trims[] = {{2.5, "2.5"}, {100.0, "100"}, {0.0, "0"}, {-1.25, "-1.25"}, {3.0, "3"}, {0.0000001, "0"}};
  for (const auto& c : trims) EXPECT_EQ(FloatToTrimmedString(c.x), c.text) << c.x;

  EXPECT_EQ(IntToString(-42), "-42");
  EXPECT_EQ(IntToString(INT32_MIN), "-2147483648");
}

TEST(Conversion, TextToNumbersSaturateAndIgnoreTheLocale) {
  struct IntCase {
    const char* text;
    int base;
    int32_t value;
  };
  // Parsing stops at the first character that does not fit, and text without a number gives 0.
  // 99999999999 fits in a 64-bit long, so the limit to 32 bits has to be applied separately.
  const IntCase ints[] = {
      {"  -17xyz", 10, -17},
      {"+8", 10, 8},
      {"abc", 10, 0},
      {"", 10, 0},
      {"ff", 16, 255},
      {"0x1A", 16, 26},
      {"99999999999", 10, INT32_MAX},
      {"-99999999999", 10, INT32_MIN},
      {"12", 1, 0},  // not a base
  };
  for (const auto& c : ints) EXPECT_EQ(StringToInt(c.text, c.base), c.value) << c.text;

  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string the pointer refers to.
  const std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may be missing; then "C" stays
  // German uses a decimal comma, so a parser that followed the locale would stop at the point and
  // return 2 instead of 25.
  EXPECT_DOUBLE_EQ(StringToDouble(" 2.5e1x"), 25.0);
  EXPECT_EQ(StringToDouble("x"), 0.0);
  EXPECT_EQ(FloatToString(1.5f, 1), "1.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Conversion, IsDenormalKeepsItsDoublePrecisionMasks) {
  auto fromBits = [](uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
  };
  struct Case {
    uint32_t bits;
    bool denormal;
  };
  // A value counts when no bit under 0x7FF00000 is set and some bit under 0x000FFFFF is.
  // 0x00100000 is bit 20 and fails the first condition. The sign bit lies in neither mask, so
  // 0x800FFFFF counts like its positive twin.
  const Case cases[] = {
      {0x00000000, false},                       // zero
      {0x80000000, false},                       // negative zero
      {0x00000001, true},                        // smallest single denormal
      {0x000FFFFF, true},  {0x00100000, false},  // a single-precision denormal outside the 0x000fffff mask
      {0x007FFFFF, false},                       // likewise: bits 20 to 22 fall under 0x7ff00000
      {0x00800000, false},                       // smallest normal
      {0x3F800000, false},                       // 1.0
      {0x800FFFFF, true},                        // negative
  };
  for (const auto& c : cases) EXPECT_EQ(IsDenormal(fromBits(c.bits)), c.denormal) << std::hex << c.bits;
}

TEST(Conversion, FlagsAndDataTypes) {
  int32_t flags = 0x0F;
  SetFlag(flags, 0x30, true);
  EXPECT_EQ(flags, 0x3F);
  // Clearing removes just the given bits: 0x3F without 0x05 is 0x3A. Clearing 0x40 below, which is
  // not set, changes nothing.
  SetFlag(flags, 0x05, false);
  EXPECT_EQ(flags, 0x3A);
  SetFlag(flags, 0x40, false);
  EXPECT_EQ(flags, 0x3A);
  EXPECT_TRUE(DataTypesMatch(5, 5));
  EXPECT_FALSE(DataTypesMatch(5, 3));
}

TEST(Conversion, FourCharacterCodes) {
  // The first character lands in the highest byte. Text shorter than four characters is padded
  // with spaces, and longer text is cut.
  EXPECT_EQ(FourCCFromBytes("ppc "), ('p' << 24) | ('p' << 16) | ('c' << 8) | ' ');
  EXPECT_EQ(FourCCFromString("ab"), FourCCFromBytes("ab  "));
  EXPECT_EQ(FourCCFromString("RIFFxx"), FourCCFromBytes("RIFF"));
  EXPECT_EQ(FourCCToString(('A' << 24) | ('B' << 16)), "AB");
  EXPECT_EQ(FourCCToString(FourCCFromBytes("data")), "data");
  // Bytes above 0x7F count as negative and the sum wraps, as it always did.
  EXPECT_EQ(FourCCFromBytes("\x80\x80\x80\x80"), int32_t(0x7F7F7F80));
  EXPECT_EQ(FourCCFromBytes("\xFF\xFF\xFF\xFF"), -16843009);  // -1 x (2^24 + 2^16 + 2^8 + 1)

  int32_t values[2] = {0x01020304, int32_t(0xA0B0C0D0)};
  SwapBytes32(values, 2);
  EXPECT_EQ(values[0], 0x04030201);
  EXPECT_EQ(values[1], int32_t(0xD0C0B0A0));
  SwapBytes32(values, 0);
  EXPECT_EQ(values[0], 0x04030201);
}

TEST(Conversion, MillisecondsAndSamples) {
  struct Case {
    int32_t in, rate, out;
  };
  // Results round to the nearest millisecond: 22 samples are 0.499 ms and give 0, 23 are 0.52 ms
  // and give 1. INT32_MAX samples times 1000 overflows 32 bits, so the product needs a wider type.
  const Case toMs[] = {
      {44100, 44100, 1000},
      {22, 44100, 0},
      {23, 44100, 1},
      {0, 44100, 0},
      {-44100, 44100, -1000},
      {100, 0, 0},
      {100, -5, 0},               // a rate of 0 or below gives 0
      {INT32_MAX, 1, INT32_MAX},  // saturates
      {INT32_MIN, 1, INT32_MIN},
      {INT32_MAX, 192000, 11184811},
  };
  for (const auto& c : toMs) EXPECT_EQ(SamplesToMs(c.in, c.rate), c.out) << c.in << " @ " << c.rate;

  // Here the fraction is dropped, not rounded: 999 ms are 44055.9 samples and give 44055. In the
  // last row 11184 x 192000 is 2147328000, just below INT32_MAX; one more millisecond would exceed
  // it.
  const Case toSamples[] = {
      {1500, 44100, 66150},
      {1, 44100, 44},
      {999, 44100, 44055},
      {0, 48000, 0},
      {-1500, 44100, -66150},
      {100000000, 192000, INT32_MAX},  // 19.2e9 samples saturate
      {INT32_MIN, 192000, INT32_MIN},
      {11184, 192000, 2147328},
  };
  for (const auto& c : toSamples) EXPECT_EQ(MsToSamples(c.in, c.rate), c.out) << c.in << " @ " << c.rate;
}

TEST(Conversion, EnumLists) {
  // The result is the entry's index divided by the count minus one, so B gives 1/2. A value not in
  // the list acts as index -1, hence -1/2, and a single entry gives 0 instead of dividing by zero.
  EXPECT_FLOAT_EQ(EnumValueToNormalized("A,B,C", 2), 1.0f);
  EXPECT_FLOAT_EQ(EnumValueToNormalized("A,B,C", 1), 0.5f);
  EXPECT_FLOAT_EQ(EnumValueToNormalized("A,B,C", 7), -0.5f);
  EXPECT_FLOAT_EQ(EnumValueToNormalized("A", 0), 0.0f);
  EXPECT_FLOAT_EQ(EnumValueToNormalized("range 0,100", 25), 0.25f);

  struct Case {
    const char* list;
    float x;
    int32_t value;
  };
  // Positions are limited to 0 to 1, so 2.0 gives the last entry and -3.0 the first. The limit
  // must come before the cast, because converting 1e30 or NaN to an integer is undefined in C++. A
  // range yields its value, not an index: halfway from 10 to 20 is 15.
  const Case norm[] = {
      {"A,B,C", 0.999f, 2},    {"A,B,C", 0.34f, 1},       {"A,B,C", 1.0f, 2}, {"A,B,C", 0.0f, 0},
      {"", 0.5f, 0},           {"range 10,20", 0.5f, 15}, {"A,B,C", 2.0f, 2}, {"A,B,C", -3.0f, 0},
      {"A,B,C", 1e30f, 2},     {"A,B,C", NAN, 0},  // clamped
      {"A,B,C", -INFINITY, 0},
  };
  for (const auto& c : norm) EXPECT_EQ(NormalizedToEnumValue(c.list, c.x), c.value) << c.list << " " << c.x;

  EXPECT_EQ(EnumValueToText("range 1,200", 37), "37");
  EXPECT_EQ(EnumValueToText("Off=0,On=5", 5), "On");
  EXPECT_EQ(EnumValueToText("Off=0,On=5", 3), "");

  EXPECT_EQ(EnumListMinValue("range 3,9"), 3);
  EXPECT_EQ(EnumListMaxValue("range 3,9"), 9);
  // The minimum is likewise the first entry, 4, although A=1 is smaller.
  EXPECT_EQ(EnumListMinValue("B=4,C,A=1"), 4);
  EXPECT_EQ(EnumListMaxValue("B=4,C,A=1"), 1) << "the last entry, not the largest";
  EXPECT_EQ(EnumListMinValue(""), 0);
  EXPECT_EQ(EnumListMaxValue(""), 0);

  struct Match {
    const char* a;
    const char* b;
    bool match;
  };
  // Values are compared and names ignored: "A,B" holds 0 and 1, as does "range 0,1", while B=2
  // differs. The full 32-bit range has 2^32 values, a count that would wrap to 0 in 32 bits. A
  // trailing comma adds no entry.
  const Match matches[] = {
      {"A,B", "X,Y", true},
      {"A,B", "A=0,B=2", false},
      {"A", "A,B", false},
      {"range 0,1", "A,B", true},
      {"range 0,1", "range 0,1", true},
      {"range 0,1", "range 1,2", false},
      {"range -2147483648,2147483647", "range -2147483648,2147483647", true},
      {"range -2147483648,2147483647", "A,B", false},
      {"", "", true},
      {"A,B,", "X,Y", true},
  };
  for (const auto& m : matches) EXPECT_EQ(EnumListsMatch(m.a, m.b), m.match) << m.a << " | " << m.b;
}

// The table a list control's DSP module keeps answers as the text
// functions do, for every kind of list and for positions out of range.
TEST(Conversion, EnumValueTablesAnswerAsTheirListText) {
  // Among these are a backwards range, an empty list, a trailing comma, a repeated value and a
  // single entry.
  const char* lists[] = {
      "A,B,C,D", "Sine=0,Saw=3,Ramp,Tri=10", "range 0,16255", "range 5,2", "range -3,3", "", "A,B,", "x=5,y=5", "Only"};
  const float positions[] = {-1.0f, 0.0f, 0.1f, 0.49f, 0.5f, 0.75f, 0.99f, 1.0f, 2.0f, std::nanf("")};
  const int32_t values[] = {-3, -1, 0, 1, 2, 3, 4, 5, 10, 16255, 99999};
  for (const char* list : lists) {
    EnumValueTable table;
    table.Set(list);
    // The expected value comes from the text function, so this proves agreement between the two;
    // the literal results are checked in EnumLists.
    for (float x : positions) EXPECT_EQ(table.FromNormalized(x), NormalizedToEnumValue(list, x)) << list << " " << x;
    for (int32_t v : values) EXPECT_FLOAT_EQ(table.ToNormalized(v), EnumValueToNormalized(list, v)) << list << " " << v;
  }
}

TEST(Conversion, PathsTreatBothSeparatorsAlike) {
  struct Combine {
    const char* folder;
    const char* name;
    const char* path;
  };
  // Exactly one separator ends up between the parts. One already there is kept, even a slash after
  // backslashes; a missing one follows the folder's style, and an empty folder gets a backslash.
  const Combine combines[] = {
      {"C:\\dir", "file.wav", "C:\\dir\\file.wav"},
      {"C:\\dir\\", "\\file.wav", "C:\\dir\\file.wav"},
      {"", "file.wav", "\\file.wav"},
      {"/home/u/songs", "a.wav", "/home/u/songs/a.wav"},
      {"/home/u/songs/", "/a.wav", "/home/u/songs/a.wav"},
      {"C:\\dir/", "a.wav", "C:\\dir/a.wav"},
  };
  for (const auto& c : combines) EXPECT_EQ(CombinePath(c.folder, c.name), c.path) << c.folder << " + " << c.name;

  struct Strip {
    const char* path;
    const char* extension;
    const char* withoutExtension;
    const char* name;
  };
  // A dot counts if it comes after the last separator and does not start the name, so "a.b" in a
  // folder and ".txt" give no extension. With several dots the last one decides. Extensions are
  // returned in lower case.
  const Strip strips[] = {
      {"C:\\a.b\\Name.WAV", "wav", "C:\\a.b\\Name", "Name.WAV"},
      {"C:\\a.b\\name", "", "C:\\a.b\\name", "name"},
      {"/x.y/name", "", "/x.y/name", "name"},
      {".txt", "", ".txt", ".txt"},
      {"dir/sub\\file.tar.gz", "gz", "dir/sub\\file.tar", "file.tar.gz"},
      {"noext", "", "noext", "noext"},
      {"", "", "", ""},
  };
  for (const auto& c : strips) {
    EXPECT_EQ(GetFileExtension(c.path), c.extension) << c.path;
    EXPECT_EQ(StripExtension(c.path), c.withoutExtension) << c.path;
    EXPECT_EQ(StripPath(c.path), c.name) << c.path;
  }

  CString title, folder, ext;
  // The folder keeps its final separator while the extension loses its dot, so rebuilding the path
  // means putting the dot back.
  SplitPath("C:\\dir\\Take 1.Wav", title, folder, ext);
  EXPECT_EQ(title, "Take 1");
  EXPECT_EQ(folder, "C:\\dir\\");
  EXPECT_EQ(ext, "wav");
  SplitPath("/home/u/Loop.aif", title, folder, ext);
  EXPECT_EQ(title, "Loop");
  EXPECT_EQ(folder, "/home/u/");
  EXPECT_EQ(ext, "aif");
}

TEST(Conversion, FileExistsTakesStoredNames) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("tw-base-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "Sub");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // checks.
  std::ofstream(dir / "Sub" / "Kick.wav") << "x";
  const std::string d = dir.string();
  EXPECT_TRUE(FileExists((d + "/Sub/Kick.wav").c_str()));
  EXPECT_TRUE(FileExists((d + "\\sub\\KICK.WAV").c_str())) << "backslashes and another letter case";
  EXPECT_FALSE(FileExists((d + "/Sub").c_str())) << "a folder is not a file";
  EXPECT_FALSE(FileExists((d + "/Sub/none.wav").c_str()));
  EXPECT_FALSE(FileExists(""));
  std::filesystem::remove_all(dir);
}

TEST(Conversion, BuffersAndStandardStrings) {
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  CopyStringToBuffer("abcdef", buf, 4);
  // The length is given because the cut text has no terminator; the fifth character, still '#',
  // shows that the limit of 4 held.
  EXPECT_EQ(std::string(buf, 5), "abcd#") << "no terminator when cut";
  std::memset(buf, '#', sizeof buf);
  CopyStringToBuffer("abc", buf, 8);
  // The text and its terminator take four bytes, and the '#' after them shows that the rest is not
  // padded.
  EXPECT_EQ(std::string(buf, 5), std::string("abc\0#", 5));
  std::memset(buf, '#', sizeof buf);
  CopyStringToBuffer("", buf, 8);
  EXPECT_EQ(std::string(buf, 2), std::string("\0#", 2));
  CopyStringToBuffer("abc", buf, 0);  // nothing, no crash

  char16_t wide[8];
  // The count includes the terminator: five characters plus one. Byte 0x80 becomes the euro sign,
  // as in Windows-1252; Latin-1 would make it a control character.
  EXPECT_EQ(ToWideString("Caf\xE9\x80", wide, 8), 6);
  EXPECT_EQ(std::u16string(wide), u"Caf\u00E9\u20AC");
  EXPECT_EQ(ToWideString("abcdefgh", wide, 8), 0) << "no room for the terminator";
  EXPECT_EQ(ToWideString("", wide, 1), 1);

  // Longer text is cut to 499 characters.
  EXPECT_EQ(CStringToStdString(CString(std::string(600, 'x'))).size(), 499u);
  EXPECT_EQ(CStringToStdString("short"), "short");
  // The explicit length 5 keeps the embedded null in the std::string; the conversion then stops at
  // it.
  EXPECT_EQ(StdStringToCString(std::string("ab\0cd", 5)), "ab");
}
