// Arithmetic formulas given as text: double-precision numbers, named
// variables, the constants pi and e, environment values ("_name") and a
// fixed table of functions. A recursive-descent parser computes while it
// parses; it builds no tree and keeps nothing compiled.
//
// Every Evaluator object holds its own variables and parse state, so two
// users (the formula wave-shape editor on the GUI thread and the formula
// wave shaper on the audio thread) never see each other's variables and
// may evaluate at the same time. One object must not be used from two
// threads at once. Evaluating allocates nothing, takes no lock and does
// not depend on the process locale.
#pragma once

#include <cstddef>

namespace tw {

class Evaluator {
public:
  enum Error {
    kOk = 0,
    kSyntax = 1,
    kUnbalanced = 2,
    kDivisionByZero = 3,
    kUnknownVariable = 4,
    kTooManyVariables = 5,
    kUnknownFunction = 6,
    kWrongArgumentCount = 7,
    kMissingArgument = 8,
    kEmpty = 9,
  };
  // Longest expression and longest token; longer ones are error 1.
  static constexpr std::size_t kMaxExpression = 299;
  static constexpr std::size_t kMaxToken = 31;
  // Names are cut to this many characters.
  static constexpr std::size_t kMaxName = 15;
  static constexpr int kVariableSlots = 50;

  Evaluator();
  virtual ~Evaluator() = default;

  // Returns the error code (0 on success). *result receives the value, or
  // on error what had been computed before it; *assigned becomes 1 when the
  // expression assigned or removed a variable, else 0, and is left alone on
  // error. Either pointer may be null.
  int Evaluate(const char* expression, double* result, int* assigned);

  // Replaces the variable of that name (cut to 15 characters); false, and
  // nothing stored, when all 50 slots are in use.
  bool SetVariable(const char* name, const double* value);
  // Empties the first slot with exactly that name; false when there is none.
  bool ClearVariable(const char* name);
  // "_name" reads the environment variable "name"; any other name a
  // variable, then a constant (a variable hides a constant of its name).
  bool LookupValue(const char* name, double* value) const;
  void ClearAllVariables();

  // The text naming an error code ("" for 0 and unknown codes).
  static const char* ErrorText(int code);

private:
  enum TokenKind { kNone = 0, kName = 1, kDelimiter = 2, kNumber = 3 };

  struct Variable {
    char name[kMaxName + 1];
    double value;
  };

  void Fail(int code);
  bool Is(char delimiter) const;
  void NextToken();
  int ParseAssignment(double& r);
  void ParseSum(double& r);
  void ParseProduct(double& r);
  void ParseSignedPrimary(double& r);
  void ParsePower(double& r);
  void ParsePrimary(double& r);
  void ParseCall(double& r);

  Variable m_variables[kVariableSlots];
  char m_expression[kMaxExpression + 1];
  std::size_t m_pos = 0;
  char m_token[kMaxToken + 1];
  TokenKind m_kind = kNone;
  int m_error = kOk;
};

// Locale-independent C-library atof: leading blanks, an optional sign and
// the longest decimal number that follows ("1.2.3" is 1.2, "." is 0.0);
// 0.0 when there is none.
double ParseDecimal(const char* text);

}  // namespace tw
