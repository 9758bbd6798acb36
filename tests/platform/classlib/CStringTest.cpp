/*
 * Pins down how strings are cut, searched, compared, edited and formatted, mainly at the edges of
 * their range. The editing tests change one string step by step, so each expectation builds on the
 * calls before it. The formatting test switches the numeric locale and has to restore it.
 */
#include "platform/classlib/CString.h"

#include <clocale>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "GermanLocale.h"

TEST(CString, CutsClampOutOfRangePositions) {
  const CString s("Hello");
  EXPECT_EQ(s.Left(2), "He");
  EXPECT_EQ(s.Left(-1), "");
  EXPECT_EQ(s.Left(99), "Hello");
  EXPECT_EQ(s.Right(3), "llo");
  EXPECT_EQ(s.Right(99), "Hello");
  EXPECT_EQ(s.Mid(1), "ello");
  EXPECT_EQ(s.Mid(1, 2), "el");
  EXPECT_EQ(s.Mid(4, 10), "o");
  EXPECT_EQ(s.Mid(10), "");
  // The start is clamped to 0 but the count stays 2.
  EXPECT_EQ(s.Mid(-3, 2), "He");
  EXPECT_EQ(s.GetAt(5), '\0');
  EXPECT_EQ(s[1], 'e');
}

TEST(CString, Searches) {
  const CString s("a\\b\\c.wav");
  EXPECT_EQ(s.Find('\\'), 1);
  EXPECT_EQ(s.Find('\\', 2), 3);
  EXPECT_EQ(s.Find('x'), -1);
  EXPECT_EQ(s.Find('a', 99), -1);
  EXPECT_EQ(s.Find("c.w"), 4);
  EXPECT_EQ(s.ReverseFind('\\'), 3);
  EXPECT_EQ(s.ReverseFind('z'), -1);
  // The earliest match of either character wins: the backslash at 1 comes before the dot at 5.
  EXPECT_EQ(s.FindOneOf(".\\"), 1);
}

TEST(CString, CaseFoldsAsciiOnlyAndComparesUnsignedBytes) {
  CString s("AbC\xC4");  // 0xC4 is a cp1252 capital A with diaeresis: left alone
  s.MakeLower();
  EXPECT_EQ(s, "abc\xC4");
  s.MakeUpper();
  EXPECT_EQ(s, "ABC\xC4");
  EXPECT_EQ(CString("abc").CompareNoCase("ABC"), 0);
  EXPECT_LT(CString("abc").Compare("abd"), 0);
  EXPECT_GT(CString("abc").Compare("ab"), 0);
  // Bytes above 0x7F sort after ASCII, as unsigned bytes do.
  EXPECT_LT(CString("z"), CString("\xE9"));
  EXPECT_FALSE(CString("a") == CString("A"));
}

TEST(CString, TrimReplaceRemoveInsertDelete) {
  CString s("  x y \t");
  s.TrimLeft();
  EXPECT_EQ(s, "x y \t");
  s.TrimRight();
  EXPECT_EQ(s, "x y");
  CString t("aXbXXc");
  EXPECT_EQ(t.Replace("X", "--"), 3);
  EXPECT_EQ(t, "a--b----c");
  EXPECT_EQ(t.Replace('-', '+'), 6);
  EXPECT_EQ(t.Remove('+'), 6);
  EXPECT_EQ(t, "abc");
  t.Insert(1, "zz");
  EXPECT_EQ(t, "azzbc");
  t.Delete(1, 99);
  EXPECT_EQ(t, "a");
  CString u("xxaxx");
  u.TrimLeft('x');
  u.TrimRight("x");
  EXPECT_EQ(u, "a");
}

TEST(CString, KeepsEmbeddedBytesAndBuffers) {
  // The explicit length keeps the zero byte; a plain C string would end there.
  CString s(std::string("a\0b", 3));
  EXPECT_EQ(s.GetLength(), 3);
  EXPECT_NE(s, CString("a"));
  CString b;
  std::strcpy(b.GetBuffer(10), "hi");
  // Takes the new length from the terminator: 2, not the 10 requested.
  b.ReleaseBuffer();
  EXPECT_EQ(b, "hi");
  EXPECT_EQ(b.GetLength(), 2);
}

TEST(CString, FormatIgnoresHostNumericLocale) {
  if (!UseGermanNumericLocale()) GTEST_SKIP() << "no German locale available (localedef or de_DE missing)";
  // Proves that plain snprintf follows the German locale; otherwise the Format checks would show
  // nothing.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 2.5);
  CString s;
  s.Format("%d|%.2f|%s", -42, 2.5, "x");
  CString longText;
  longText.Format("%300.1f", 7.0);
  // Restored before the checks, because a failing ASSERT leaves the test at once and later tests
  // would inherit the locale.
  RestoreCNumericLocale();
  ASSERT_STREQ(probe, "2,5") << "the German locale is not in effect";
  EXPECT_EQ(s, "-42|2.50|x");
  EXPECT_EQ(longText.GetLength(), 300);
  EXPECT_EQ(longText.Right(3), "7.0");
}
