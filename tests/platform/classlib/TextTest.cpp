/*
 * Checks text conversion between Windows-1252, UTF-8 and UTF-16, and number parsing and
 * formatting. Most tests walk a table of cases and print the failing input. The conversion tests
 * cover round trips and the replacement of what cannot be mapped, and the number tests fix the
 * value together with the count of characters consumed. One test switches the process locale and
 * must restore it before its checks run.
 */
#include "platform/classlib/Text.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GermanLocale.h"

namespace {

using namespace platform;

TEST(Text, Cp1252SpecialsMapToTheirCharacters) {
  // Every byte 0x80..0x9F as UTF-8; the undefined five keep their C1 value.
  const char* const utf8[32] = {
      "\u20AC",   "\xC2\x81", "\u201A", "\u0192", "\u201E", "\u2026",   "\u2020", "\u2021",
      "\u02C6",   "\u2030",   "\u0160", "\u2039", "\u0152", "\xC2\x8D", "\u017D", "\xC2\x8F",
      "\xC2\x90", "\u2018",   "\u2019", "\u201C", "\u201D", "\u2022",   "\u2013", "\u2014",
      "\u02DC",   "\u2122",   "\u0161", "\u203A", "\u0153", "\xC2\x9D", "\u017E", "\u0178",
  };
  for (int b = 0x80; b <= 0x9F; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Cp1252ToUtf8(one), utf8[b - 0x80]) << std::hex << b;
    // The way back is checked as well, so two bytes cannot share one character.
    EXPECT_EQ(Utf8ToCp1252(utf8[b - 0x80]), one) << std::hex << b;
  }
}

TEST(Text, EveryByteSurvivesBothRoundTrips) {
  std::string all;
  // Starts at 1, so the text holds no zero byte.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
  EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
  // The path through UTF-16 must agree with the direct one.
  EXPECT_EQ(Utf16ToUtf8(Cp1252ToUtf16(all)), Cp1252ToUtf8(all));
  EXPECT_EQ(Cp1252ToUtf8("\xE9\xFF"), "\u00E9\u00FF");
}

TEST(Text, UnmappedAndMalformedInputBecomesReplacement) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string cp1252;
  };
  const std::vector<Case> cases = {
      {"CJK character", "a\u4E2Db", "a?b"},        {"outside the BMP", "\U0001F600", "?"},
      {"lone continuation byte", "a\x80z", "a?z"}, {"cut sequence at end", "a\xE2\x82", "a??"},
      {"overlong slash", "\xC0\xAF", "??"},        {"encoded surrogate", "\xED\xA0\x80", "???"},
  };
  // Each undecodable byte gives its own question mark, so the cut sequence E2 82 gives two, while
  // a well-formed character outside the code page gives one, however many bytes it has.
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.what;

  EXPECT_EQ(Utf16ToCp1252(u"x\xD800y"), "x?y");         // unpaired high surrogate
  EXPECT_EQ(Utf16ToCp1252(u"\xDC00"), "?");             // unpaired low surrogate
  EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\U0001F600");  // pairs pass through
  EXPECT_EQ(Utf8ToUtf16("\U0001F600\xFF"), u"\U0001F600\uFFFD");
}

TEST(Text, IntegerParsingFollowsStrtolAndSaturates) {
  struct Case {
    const char* text;
    int base;
    std::int32_t value;
    std::size_t consumed;
  };
  // The consumed count includes leading blanks, sign and prefix: "  -17xyz" gives 2 + 1 + 2 = 5.
  // Without digits it is 0, and "0xg" stops after the zero, giving 1. Saturated numbers still
  // consume all their digits.
  const std::vector<Case> cases = {
      {"42", 10, 42, 2},
      {"  -17xyz", 10, -17, 5},
      {"+8", 10, 8, 2},
      {"", 10, 0, 0},
      {"abc", 10, 0, 0},
      {"-", 10, 0, 0},
      {"ff", 16, 255, 2},
      {"0x1F", 16, 31, 4},
      {"0x1F", 0, 31, 4},
      {"017", 0, 15, 3},
      {"0xg", 16, 0, 1},
      {"99999999999", 10, 2147483647, 11},
      {"-99999999999999999999999", 10, -2147483647 - 1, 24},
  };
  for (const Case& c : cases) {
    // No case expects 99, so a call that leaves the count unset fails.
    std::size_t used = 99;
    EXPECT_EQ(TextToInt32(c.text, c.base, &used), c.value) << c.text;
    EXPECT_EQ(used, c.consumed) << c.text;
  }
  EXPECT_EQ(TextToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(TextToInt64("9223372036854775808"), std::numeric_limits<std::int64_t>::max());
}

TEST(Text, DoubleParsing) {
  struct Case {
    const char* text;
    double value;
    std::size_t consumed;
  };
  // A comma ends the number, so "1,5" is 1.0 with one character consumed. Overflow gives infinity
  // and underflow gives 0, both with the whole text consumed.
  const std::vector<Case> cases = {
      {"2.5", 2.5, 3}, {" -1e3x", -1000.0, 5}, {"+.5", 0.5, 3},          {"1,5", 1.0, 1},    {"abc", 0.0, 0},
      {"--1", 0.0, 0}, {"1e999", INFINITY, 5}, {"-1e999", -INFINITY, 6}, {"1e-999", 0.0, 6},
  };
  for (const Case& c : cases) {
    std::size_t used = 99;
    EXPECT_EQ(TextToDouble(c.text, &used), c.value) << c.text;
    EXPECT_EQ(used, c.consumed) << c.text;
  }
  // NaN never equals itself, so it cannot stand in the table.
  EXPECT_TRUE(std::isnan(TextToDouble("nan")));
}

TEST(Text, NumbersIgnoreTheHostNumericLocale) {
  if (!UseGermanNumericLocale()) GTEST_SKIP() << "no German locale available (localedef or de_DE missing)";
  // All conversions run under the comma locale, but the checks wait until the C locale is back, so
  // a failing check cannot leave the German one active.
  const std::string fixed = DoubleToFixedText(-2.5, 3);
  const std::string shortest = DoubleToText(0.1);
  const double parsed = TextToDouble("1234.5");
  const std::string big = DoubleToFixedText(1e20, 1);
  const double back = TextToDouble(DoubleToText(1.0 / 3.0));
  RestoreCNumericLocale();
  EXPECT_EQ(fixed, "-2.500");
  EXPECT_EQ(shortest, "0.1");
  EXPECT_EQ(parsed, 1234.5);
  EXPECT_EQ(big, "100000000000000000000.0");
  EXPECT_EQ(back, 1.0 / 3.0);
}

TEST(Text, FixedTextMatchesPrintfRounding) {
  for (double v : {0.125, 2.675, -0.0, 1e-7, 123456.789, 0.5, 1.5, 2.5}) {
    for (int d : {0, 1, 2, 6}) {
      char buf[64];
      // 0.125 is an exact tie, and 2.675 is stored slightly below its decimal value, so rounding
      // the decimal digits naively would differ from printf.
      std::snprintf(buf, sizeof buf, "%.*f", d, v);
      EXPECT_EQ(DoubleToFixedText(v, d), buf) << v << " " << d;
    }
  }
  EXPECT_EQ(DoubleToFixedText(NAN, 2), "nan");
  EXPECT_EQ(DoubleToFixedText(-INFINITY, 2), "-inf");
  // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal.
  EXPECT_EQ(IntToText(-9223372036854775807LL - 1), "-9223372036854775808");
}

TEST(Text, PlainTextHasNoExponentAndNoTrailingZeros) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{1000001.0, "1000001"}, {1e6, "1000000"}, {1e10, "10000000000"}, {44100.5, "44100.5"},   {0.5, "0.5"},
               {-1.0, "-1"},           {0.0, "0"},       {-0.0001, "0"},        {8000.125, "8000.125"}, {NAN, "nan"},
               {-INFINITY, "-inf"}};
  // With three decimals -0.0001 rounds to zero and must lose its sign too.
  for (const auto& c : cases) EXPECT_EQ(DoubleToPlainText(c.value, 3), c.text) << c.value;
}

}  // namespace
