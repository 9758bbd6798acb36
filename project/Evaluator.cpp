/*
 * Evaluates a formula by recursive descent over a lower-cased private copy of the text. NextToken
 * keeps one current token in m_kind and m_token while m_pos already rests on the next non-blank
 * character, so a call or an assignment can be told from a plain name without a second token.
 * Control runs from Evaluate through ParseAssignment, ParseSum, ParseProduct and ParsePower to
 * ParsePrimary, which climbs back to ParseAssignment for parentheses and call arguments. Values
 * travel up through reference parameters and errors through m_error, while variables stay in the
 * object between evaluations.
 */
#include "project/Evaluator.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace tw {

namespace {

struct Constant {
  const char* name;
  double value;
};

const Constant kConstants[] = {
    {"pi", 3.141592653589793},
    {"e", 2.718281828459045},
};

// One callback signature serves every arity, so ParseCall passes three doubles without a switch;
// args is the count a formula must supply.
struct Function {
  const char* name;
  int args;
  double (*fn)(double, double, double);
};

// Names must be lower case to match the lowered expression. Zero counts as positive for sgn, and a
// call outside its domain, such as sqrt(-1), yields NaN rather than an error code.
const Function kFunctions[] = {
    {"sin", 1, [](double a, double, double) { return std::sin(a); }},
    {"cos", 1, [](double a, double, double) { return std::cos(a); }},
    {"tan", 1, [](double a, double, double) { return std::tan(a); }},
    {"asin", 1, [](double a, double, double) { return std::asin(a); }},
    {"acos", 1, [](double a, double, double) { return std::acos(a); }},
    {"atan", 1, [](double a, double, double) { return std::atan(a); }},
    {"sinh", 1, [](double a, double, double) { return std::sinh(a); }},
    {"cosh", 1, [](double a, double, double) { return std::cosh(a); }},
    {"tanh", 1, [](double a, double, double) { return std::tanh(a); }},
    {"exp", 1, [](double a, double, double) { return std::exp(a); }},
    {"log", 1, [](double a, double, double) { return std::log(a); }},
    {"log10", 1, [](double a, double, double) { return std::log10(a); }},
    {"sqrt", 1, [](double a, double, double) { return std::sqrt(a); }},
    {"floor", 1, [](double a, double, double) { return std::floor(a); }},
    {"ceil", 1, [](double a, double, double) { return std::ceil(a); }},
    {"abs", 1, [](double a, double, double) { return std::fabs(a); }},
    {"hypot", 2, [](double a, double b, double) { return std::hypot(a, b); }},
    {"deg", 1, [](double a, double, double) { return a * 57.29577951308232; }},
    {"rad", 1, [](double a, double, double) { return a * 0.017453292519943295; }},
    {"sgn", 1, [](double a, double, double) { return a >= 0.0 ? 1.0 : -1.0; }},
    {"min", 2, [](double a, double b, double) { return a < b ? a : b; }},
    {"max", 2, [](double a, double b, double) { return a > b ? a : b; }},
};

// ASCII classes: the process locale never changes what a formula means.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsNameChar(char c) { return IsLower(c) || IsDigit(c) || c == '_'; }
char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Copies the name into a slot, cut to its width.
void CopyName(char* to, const char* name, std::size_t width) {
  std::size_t n = 0;
  for (; name[n] && n < width; ++n) to[n] = name[n];
  // The terminator comes on top of width, so the target needs width + 1 bytes.
  to[n] = '\0';
}

}  // namespace

double ParseDecimal(const char* text) {
  if (!text) return 0.0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // from_chars accepts a minus of its own, so without this test "+-5" would read as -5 instead of
  // 0.
  if (*p == '+' || *p == '-') return 0.0;
  const char* end = p + std::strlen(p);
  double value = 0.0;
  const auto [stop, ec] = std::from_chars(p, end, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large for a double: infinity, as the C library gives; too small: 0.
    const char* exponent = p;
    while (exponent < stop && *exponent != 'e' && *exponent != 'E') ++exponent;
    // from_chars leaves value untouched when out of range, so the exponent's sign decides: "1e999"
    // becomes infinity, "1e-999" becomes 0.
    value = exponent + 1 < stop && exponent[1] == '-' ? 0.0 : HUGE_VAL;
  } else if (ec != std::errc()) {
    value = 0.0;
  }
  return negative ? -value : value;
}

Evaluator::Evaluator() {
  m_expression[0] = '\0';
  m_token[0] = '\0';
  ClearAllVariables();
}

const char* Evaluator::ErrorText(int code) {
  // Indexed by error code, so the order must follow the Error enum, with kEmpty last.
  static const char* const kTexts[] = {
      "",
      "Syntax error",
      "Unbalanced parenthesis",
      "Division by zero",
      "Unknown variable",
      "Maximum variables exceeded",
      "Unrecognised funtion",
      "Wrong number of arguments to funtion",
      "Missing an argument",
      "Empty expression",
  };
  return code >= 0 && code <= kEmpty ? kTexts[code] : "";
}

// An empty name marks a free slot; SetVariable relies on this to find room.
void Evaluator::ClearAllVariables() {
  for (Variable& v : m_variables) {
    v.name[0] = '\0';
    v.value = 0.0;
  }
}

bool Evaluator::ClearVariable(const char* name) {
  if (!name) return false;
  for (Variable& v : m_variables) {
    // The first test keeps an empty argument from matching a free slot. The name is compared in
    // full, so one longer than 15 characters matches nothing.
    if (v.name[0] && std::strcmp(v.name, name) == 0) {
      v.name[0] = '\0';
      v.value = 0.0;
      return true;
    }
  }
  return false;
}

// Case is kept here, while Evaluate lowers its text, so a formula reaches only variables stored in
// lower case.
bool Evaluator::SetVariable(const char* name, const double* value) {
  if (!name || !value) return false;
  char cut[kMaxName + 1];
  CopyName(cut, name, kMaxName);
  // Freeing the old slot first lets a replacement succeed even when all slots are in use.
  ClearVariable(cut);
  for (Variable& v : m_variables) {
    if (!v.name[0]) {
      CopyName(v.name, cut, kMaxName);
      v.value = *value;
      return true;
    }
  }
  return false;
}

bool Evaluator::LookupValue(const char* name, double* value) const {
  if (!name || !value) return false;
  if (name[0] == '_') {
    const char* text = std::getenv(name + 1);
    if (!text) return false;
    *value = ParseDecimal(text);
    return true;
  }
  for (const Variable& v : m_variables) {
    if (v.name[0] && std::strcmp(v.name, name) == 0) {
      *value = v.value;
      return true;
    }
  }
  for (const Constant& c : kConstants) {
    if (std::strcmp(c.name, name) == 0) {
      *value = c.value;
      return true;
    }
  }
  return false;
}

int Evaluator::Evaluate(const char* expression, double* result, int* assigned) {
  m_error = kOk;
  m_pos = 0;
  m_kind = kNone;
  m_token[0] = '\0';
  m_expression[0] = '\0';
  double scratch = 0.0;
  // The parse methods write through r unconditionally, so a null result needs somewhere to land.
  double& r = result ? *result : scratch;
  if (!expression) {
    r = 0.0;
    return m_error = kEmpty;
  }
  // A bounded copy, lower-cased so that names, functions and constants
  // match without regard to case. Longer texts are refused, not cut.
  std::size_t n = 0;
  for (; expression[n] && n < kMaxExpression; ++n) m_expression[n] = ToLower(expression[n]);
  m_expression[n] = '\0';
  r = 0.0;
  if (expression[n]) return m_error = kSyntax;
  // The parse methods expect a current token on entry; blank text leaves kNone here.
  NextToken();
  if (m_error) return m_error;
  if (m_kind == kNone) return m_error = kEmpty;
  const int wasAssignment = ParseAssignment(r);
  if (m_error) return m_error;
  if (assigned) *assigned = wasAssignment;
  return kOk;
}

// The first error wins; every level returns as soon as one is set, which
// abandons the whole parse.
void Evaluator::Fail(int code) {
  if (!m_error) m_error = code;
}

bool Evaluator::Is(char delimiter) const { return m_kind == kDelimiter && m_token[0] == delimiter; }

void Evaluator::NextToken() {
  m_kind = kNone;
  m_token[0] = '\0';
  if (m_error) return;
  while (IsBlank(m_expression[m_pos])) ++m_pos;
  const char c = m_expression[m_pos];
  // Must precede strchr, which would also find the terminator in its delimiter string.
  if (c == '\0') return;
  std::size_t n = 0;
  if (std::strchr("+-*/%^(),=", c)) {
    m_token[n++] = c;
    ++m_pos;
    m_kind = kDelimiter;
  } else if (IsDigit(c) || c == '.' || IsLower(c) || c == '_') {
    const bool number = IsDigit(c) || c == '.';
    while (number ? IsDigit(m_expression[m_pos]) || m_expression[m_pos] == '.' : IsNameChar(m_expression[m_pos])) {
      if (n == kMaxToken) {
        Fail(kSyntax);  // a run longer than a token holds
        return;
      }
      m_token[n++] = m_expression[m_pos++];
    }
    // Only the token is cut; m_pos has passed the whole run, so names sharing their first 15
    // characters mean the same variable.
    if (!number && n > kMaxName) n = kMaxName;
    m_kind = number ? kNumber : kName;
  } else {
    Fail(kSyntax);
    return;
  }
  m_token[n] = '\0';
  while (IsBlank(m_expression[m_pos])) ++m_pos;
}

int Evaluator::ParseAssignment(double& r) {
  if (m_kind == kName && m_expression[m_pos] == '=') {
    char name[kMaxName + 1];
    // The next NextToken overwrites m_token, so the name is saved first.
    CopyName(name, m_token, kMaxName);
    NextToken();  // the name; "=" is current
    NextToken();
    if (m_error) return 0;
    // Only the end of the text removes the variable: in "(x=)" the ")" is still a token, and
    // ParseSum fails on it with kSyntax.
    if (m_kind == kNone) {
      ClearVariable(name);
      return 1;
    }
    ParseSum(r);
    if (m_error) return 0;
    if (!SetVariable(name, &r)) Fail(kTooManyVariables);
    return 1;
  }
  ParseSum(r);
  return 0;
}

// Folding each term into r at once makes the operators left-associative: 8-3-2 goes through 5 to
// 3. The separate t leaves r at the partial sum when a later term fails.
void Evaluator::ParseSum(double& r) {
  ParseProduct(r);
  while (!m_error && (Is('+') || Is('-'))) {
    const char op = m_token[0];
    NextToken();
    double t = 0.0;
    ParseProduct(t);
    if (m_error) return;
    r = op == '+' ? r + t : r - t;
  }
}

void Evaluator::ParseProduct(double& r) {
  ParsePower(r);
  while (!m_error && (Is('*') || Is('/') || Is('%'))) {
    const char op = m_token[0];
    NextToken();
    double t = 0.0;
    ParsePower(t);
    if (m_error) return;
    if (op == '*') {
      r *= t;
    } else if (t == 0.0) {
      // Covers "%" as well as "/"; r keeps the dividend.
      Fail(kDivisionByZero);
    } else {
      // fmod takes the dividend's sign, so -7%3 is -1.
      r = op == '/' ? r / t : std::fmod(r, t);
    }
  }
}

// Takes at most one sign: 1--2 is 3, but 1---2 ends in kSyntax.
void Evaluator::ParseSignedPrimary(double& r) {
  char sign = 0;
  if (Is('+') || Is('-')) {
    sign = m_token[0];
    NextToken();
  }
  ParsePrimary(r);
  if (!m_error && sign == '-') r = -r;
}

// One signed primary as exponent, no loop: a sign binds tighter than "^"
// and a second "^" ends the expression.
void Evaluator::ParsePower(double& r) {
  // The sign belongs to the base, so -2^2 is 4, and 2^-1 is 0.5.
  ParseSignedPrimary(r);
  if (m_error || !Is('^')) return;
  NextToken();
  double t = 0.0;
  ParseSignedPrimary(t);
  if (!m_error) r = std::pow(r, t);
}

// On success the token after the primary is current, which the callers' operator tests depend on.
// Since parentheses hold a full assignment, 2*(x=3) stores x and gives 6.
void Evaluator::ParsePrimary(double& r) {
  if (m_error) return;
  if (Is('(')) {
    NextToken();
    if (Is(')')) return Fail(kMissingArgument);
    ParseAssignment(r);
    if (m_error) return;
    if (!Is(')')) return Fail(kUnbalanced);
    NextToken();
  } else if (m_kind == kNumber) {
    r = ParseDecimal(m_token);
    NextToken();
  } else if (m_kind == kName && m_expression[m_pos] == '(') {
    ParseCall(r);
  } else if (m_kind == kName) {
    if (!LookupValue(m_token, &r)) return Fail(kUnknownVariable);
    NextToken();
  } else {
    Fail(kSyntax);
  }
}

void Evaluator::ParseCall(double& r) {
  const Function* fn = nullptr;
  for (const Function& f : kFunctions)
    if (std::strcmp(f.name, m_token) == 0) fn = &f;
  if (!fn) return Fail(kUnknownFunction);
  NextToken();  // the name; "(" is current
  // The loop stops at three arguments, so a longer list cannot write past this array; the count
  // test then rejects it.
  double args[3] = {0.0, 0.0, 0.0};
  int count = 0;
  do {
    NextToken();  // "(" or ","
    if (m_error) return;
    if (Is(')') || Is(',')) return Fail(kMissingArgument);
    ParseAssignment(args[count++]);
    if (m_error) return;
  } while (Is(',') && count < 3);
  NextToken();  // normally the ")"
  if (m_error) return;
  // Arguments are already evaluated here, so assignments inside them persist even when the count
  // is wrong.
  if (count != fn->args) return Fail(kWrongArgumentCount);
  r = fn->fn(args[0], args[1], args[2]);
}

}  // namespace tw
