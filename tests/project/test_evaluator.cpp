// The formula evaluator: precedence, errors with the value computed before
// them, variables, environment values, bounded copies, and independence of
// two evaluators running at the same time.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "project/Evaluator.h"

namespace {

using tw::Evaluator;

struct Result {
  int error;
  double value;
  int assigned;
};

Result Eval(Evaluator& ev, const char* text) {
  Result r{0, -99.0, -1};
  r.error = ev.Evaluate(text, &r.value, &r.assigned);
  return r;
}

TEST(Evaluator, ValuesAndErrorCodes) {
  struct Case {
    const char* text;
    int error;
    double value;  // what the result holds, also on error
  } cases[] = {
      {"5 * sin(x/PI)", 0, 5.0},  // x is pi^2/2 below
      {"-2^2", 0, 4.0},           // a sign binds tighter than ^
      {"2^3^2", 0, 8.0},          // a second ^ ends the expression
      {"2^-1", 0, 0.5},
      {"2^3*2", 0, 16.0},
      {"2*3%4", 0, 2.0},
      {"7%-3", 0, 1.0},
      {"-7%3", 0, -1.0},
      {"1 2", 0, 1.0},
      {"(1))", 0, 1.0},
      {"1e3", 0, 1.0},
      {"1.2.3", 0, 1.2},
      {".", 0, 0.0},
      {"hypot(3, 4) + min(2, 1.5) + max(1, -1)", 0, 7.5},
      {"sgn(0) + sgn(-0.1) + abs(-2) + floor(1.7) + ceil(1.2) + e - E", 0, 5.0},
      {"deg(rad(90)) + log10(100) + log(exp(1)) + sqrt(16)", 0, 97.0},
      {"(b = 3) + b", 0, 6.0},
      {"sin (0)", 0, 0.0},  // blanks between a function and "(" are skipped
      {"", 9, 0.0},
      {" \t ", 9, 0.0},
      {"()", 8, 0.0},
      {"(1+2", 2, 3.0},
      {"1/0", 3, 1.0},
      {"5%0", 3, 5.0},
      {"y", 4, 0.0},
      {"foo(1)", 6, 0.0},
      {"min(1)", 7, 0.0},
      {"min(1,2,3)", 7, 0.0},
      {"sin()", 8, 0.0},
      {"min(,1)", 8, 0.0},
      {"$", 1, 0.0},
      {"1+$", 1, 1.0},
      {"2+", 1, 2.0},
      {"+", 1, 0.0},
  };
  for (const Case& c : cases) {
    Evaluator ev;
    const double x = M_PI * M_PI / 2;
    ev.SetVariable("x", &x);
    const Result r = Eval(ev, c.text);
    EXPECT_EQ(r.error, c.error) << '"' << c.text << '"';
    EXPECT_NEAR(r.value, c.value, 1e-9) << '"' << c.text << '"';
    // Only a top-level assignment sets the flag; on error it is untouched.
    EXPECT_EQ(r.assigned, c.error ? -1 : 0) << '"' << c.text << '"';
  }
  Evaluator ev;
  const double zero = 0.0;
  ev.SetVariable("x", &zero);
  EXPECT_NEAR(Eval(ev, "5 * sin(x/PI)").value, 0.0, 1e-12);
  EXPECT_STREQ(Evaluator::ErrorText(6), "Unrecognised funtion");
  EXPECT_STREQ(Evaluator::ErrorText(9), "Empty expression");
}

TEST(Evaluator, VariablesAssignRemoveAndHideConstants) {
  Evaluator ev;
  Result r = Eval(ev, "a = 5");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.assigned, 1);
  EXPECT_EQ(r.value, 5.0);
  EXPECT_EQ(Eval(ev, "A * 2").value, 10.0);
  EXPECT_EQ(Eval(ev, "A * 2").assigned, 0);
  r = Eval(ev, "a =");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.assigned, 1);
  EXPECT_EQ(Eval(ev, "a").error, Evaluator::kUnknownVariable);

  EXPECT_EQ(Eval(ev, "pi = 3").error, 0);
  EXPECT_EQ(Eval(ev, "pi").value, 3.0);
  EXPECT_EQ(Eval(ev, "pi=").error, 0);
  EXPECT_NEAR(Eval(ev, "pi").value, M_PI, 1e-15);

  // A name used as a variable and as a function is a function before "(".
  EXPECT_EQ(Eval(ev, "sin = 2").error, 0);
  EXPECT_EQ(Eval(ev, "sin + sin(0)").value, 2.0);

  // Names are cut to 15 characters.
  EXPECT_EQ(Eval(ev, "abcdefghijklmnopqrst = 7").error, 0);
  EXPECT_EQ(Eval(ev, "abcdefghijklmno").value, 7.0);
  double v = 0;
  EXPECT_TRUE(ev.LookupValue("abcdefghijklmno", &v));
  EXPECT_FALSE(ev.ClearVariable("ABCDEFGHIJKLMNO"));  // exact, case-sensitive
  ev.ClearAllVariables();
  EXPECT_FALSE(ev.LookupValue("abcdefghijklmno", &v));
}

TEST(Evaluator, FiftySlotsAndReassignmentKeepsItsSlot) {
  Evaluator ev;
  for (int i = 0; i < 50; ++i) {
    const std::string text = "v" + std::to_string(i) + " = " + std::to_string(i);
    ASSERT_EQ(Eval(ev, text.c_str()).error, 0) << text;
  }
  EXPECT_EQ(Eval(ev, "v0 = 100").error, 0);  // same name, same slot count
  EXPECT_EQ(Eval(ev, "v0").value, 100.0);
  const Result r = Eval(ev, "v50 = 1 + 2");
  EXPECT_EQ(r.error, Evaluator::kTooManyVariables);
  EXPECT_EQ(r.assigned, -1);
  EXPECT_EQ(r.value, 3.0);
  double value = 1.0;
  EXPECT_FALSE(ev.SetVariable("w", &value));
  EXPECT_EQ(Eval(ev, "v49 =").error, 0);
  EXPECT_EQ(Eval(ev, "w = 4").error, 0);
}

TEST(Evaluator, EnvironmentValuesThroughUnderscoreNames) {
  ::setenv("twevalvar", "12.5", 1);
  ::unsetenv("twevalnone");
  Evaluator ev;
  EXPECT_EQ(Eval(ev, "_TwEvalVar").value, 12.5);
  EXPECT_EQ(Eval(ev, "_twevalnone").error, Evaluator::kUnknownVariable);
  ::unsetenv("twevalvar");
}

TEST(Evaluator, OverlongTextsAndTokensAreRefusedNotOverrun) {
  Evaluator ev;
  EXPECT_EQ(Eval(ev, (std::string(296, ' ') + "1+2").c_str()).value, 3.0);  // 299 characters
  EXPECT_EQ(Eval(ev, (std::string(297, ' ') + "1+2").c_str()).error, Evaluator::kSyntax);
  EXPECT_EQ(Eval(ev, (std::string(298, '(') + "1").c_str()).error, Evaluator::kUnbalanced);
  EXPECT_EQ(Eval(ev, std::string(5000, '(').c_str()).error, Evaluator::kSyntax);
  EXPECT_EQ(Eval(ev, std::string(31, '7').c_str()).value, 7777777777777777777777777777777.0);
  EXPECT_EQ(Eval(ev, std::string(32, '7').c_str()).error, Evaluator::kSyntax);
  EXPECT_EQ(Eval(ev, ("1 + " + std::string(31, 'q')).c_str()).error, Evaluator::kUnknownVariable);
  const Result r = Eval(ev, ("1 + " + std::string(40, 'q')).c_str());
  EXPECT_EQ(r.error, Evaluator::kSyntax);
  EXPECT_EQ(r.value, 1.0);
  EXPECT_EQ(Eval(ev, nullptr).error, Evaluator::kEmpty);
}

// Switches LC_NUMERIC to a locale with a decimal comma: an installed one,
// else one compiled once into the build tree from the system's locale
// sources. False when neither is possible.
bool SetDecimalCommaLocale() {
  for (const char* l : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_NUMERIC, l)) return true;
  // glibc remembers a failed lookup, so the locale is made before the
  // first attempt to load it. localedef exits non-zero on mere warnings.
  const std::string dir = std::string(TW_BINARY_DIR) + "/test-locales";
  if (!std::filesystem::exists(dir + "/de_DE.UTF-8/LC_NUMERIC")) {
    const std::string make =
        "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(make.c_str()) < 0) return false;
  }
  ::setenv("LOCPATH", dir.c_str(), 1);
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) return true;
  ::unsetenv("LOCPATH");
  return false;
}

TEST(Evaluator, NumbersDoNotFollowTheProcessLocale) {
  // A host may switch the C locale to one with a decimal comma.
  if (!SetDecimalCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma (install the locales package)";
  ASSERT_EQ(std::atof("1.5"), 1.0);  // the locale is in force
  ::setenv("twevalvar", "2.5", 1);
  Evaluator ev;
  const double got = Eval(ev, "1.5 + _twevalvar").value;
  std::setlocale(LC_NUMERIC, "C");
  ::unsetenv("twevalvar");
  EXPECT_EQ(got, 4.0);
}

TEST(Evaluator, TwoEvaluatorsOnTwoThreadsKeepTheirOwnVariables) {
  // Each thread stores its own value under the same name and reads it back
  // many times; shared state would mix them.
  auto work = [](double mine, int* mismatches) {
    Evaluator ev;
    for (int i = 0; i < 20000; ++i) {
      ev.SetVariable("x", &mine);
      double r = 0;
      int assigned = 0;
      if (ev.Evaluate("k = x * 2", &r, &assigned) != 0 || r != mine * 2) ++*mismatches;
      if (ev.Evaluate("k + x - 3*x", &r, &assigned) != 0 || r != 0.0) ++*mismatches;
    }
  };
  int bad1 = 0, bad2 = 0;
  std::thread a(work, 1.0, &bad1);
  std::thread b(work, 1000.0, &bad2);
  a.join();
  b.join();
  EXPECT_EQ(bad1, 0);
  EXPECT_EQ(bad2, 0);
}

}  // namespace
