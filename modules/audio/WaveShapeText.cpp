/*
 * Turns the text of a wave shape into numbers, either as points scaled to grid units or as the
 * value of a formula at one x. A formula gets its own parser object, which computes while it reads
 * and builds no tree. Control descends from sums through products and powers to single values, and
 * a bracket or a call's argument climbs back to the sum level. One token is read ahead, and a
 * level leaves the token it can't use to its caller. Results travel in reference parameters, so a
 * partial value survives when the shared error flag stops the descent.
 */
#include "modules/audio/WaveShapeText.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tw {

namespace {

// strtod of at most len characters from s (len <= 0: the empty text, 0).
double ParsePart(const char* s, long len) {
  // A separator that is missing or comes too late gives a negative length, which must be caught
  // before the cast to size_t.
  if (len <= 0) return 0.0;
  char buf[64];
  // Bounds what strtod can see to this part; 63 characters leave room for the terminator.
  const size_t n = static_cast<size_t>(len < 63 ? len : 63);
  std::memcpy(buf, s, n);
  buf[n] = '\0';
  return std::strtod(buf, nullptr);
}

}  // namespace

// The array must hold 22 floats, two for each of 11 points. For "(-5,2.5)" the offsets a, c and e
// are 0, 3 and 7, so x = -5 is stored as 0 and y = 2.5 as 25.
void ParseWaveShapePoints(float* points, const char* text) {
  if (!points || !text) return;
  const char* rest = text;
  for (int n = 0; *rest && n < 11; ++n) {
    const char* open = std::strchr(rest, '(');
    const char* comma = std::strchr(rest, ',');
    const char* close = std::strchr(rest, ')');
    const long a = open ? open - rest : -1;
    const long c = comma ? comma - rest : -1;
    const long e = close ? close - rest : -1;
    // Without a closing bracket, or with one as the first character, the scan stops here.
    if (e < 1) return;
    const long xs = a + 1 < 0 ? 0 : a + 1;
    const long ys = c + 1 < 0 ? 0 : c + 1;
    const double x = ParsePart(rest + xs, c - a - 1);
    const double y = ParsePart(rest + ys, e - c - 1);
    points[2 * n] = static_cast<float>((x + 5.0) * 10.0);
    points[2 * n + 1] = static_cast<float>((5.0 - y) * 10.0);
    // Steps past the closing bracket, so the next searches start behind this group.
    rest += e + 1;
  }
}

namespace {

// fn has two parameters for every entry so that one call form fits all; a one-argument function
// ignores the second.
struct Function {
  const char* name;
  int args;
  double (*fn)(double, double);
};

// Names must be in lower case because the formula is lowered before it is matched. sgn(0) gives 1.
const Function kFunctions[] = {
    {"sin", 1, [](double a, double) { return std::sin(a); }},
    {"cos", 1, [](double a, double) { return std::cos(a); }},
    {"tan", 1, [](double a, double) { return std::tan(a); }},
    {"asin", 1, [](double a, double) { return std::asin(a); }},
    {"acos", 1, [](double a, double) { return std::acos(a); }},
    {"atan", 1, [](double a, double) { return std::atan(a); }},
    {"sinh", 1, [](double a, double) { return std::sinh(a); }},
    {"cosh", 1, [](double a, double) { return std::cosh(a); }},
    {"tanh", 1, [](double a, double) { return std::tanh(a); }},
    {"exp", 1, [](double a, double) { return std::exp(a); }},
    {"log", 1, [](double a, double) { return std::log(a); }},
    {"log10", 1, [](double a, double) { return std::log10(a); }},
    {"sqrt", 1, [](double a, double) { return std::sqrt(a); }},
    {"floor", 1, [](double a, double) { return std::floor(a); }},
    {"ceil", 1, [](double a, double) { return std::ceil(a); }},
    {"abs", 1, [](double a, double) { return std::fabs(a); }},
    {"hypot", 2, [](double a, double b) { return std::hypot(a, b); }},
    {"deg", 1, [](double a, double) { return a * 57.29577951308232; }},
    {"rad", 1, [](double a, double) { return a * 0.017453292519943295; }},
    {"sgn", 1, [](double a, double) { return a >= 0.0 ? 1.0 : -1.0; }},
    {"min", 2, [](double a, double b) { return a < b ? a : b; }},
    {"max", 2, [](double a, double b) { return a > b ? a : b; }},
};

// TK_END also marks a failed scan, so no level takes it for a usable token.
enum TokenKind { TK_END, TK_NAME, TK_DELIM, TK_NUMBER };

// One evaluation: the lower-cased text, the scan position, the current
// token and the error flag. Every level stops as soon as the flag is set.
class FormulaParser {
public:
  // The limit on the copied text also limits how deep brackets can nest, and with that the depth
  // of the recursion.
  FormulaParser(const char* formula, double x) : m_x(x) {
    size_t n = 0;
    for (; formula[n] && n < kMaxLength; ++n)
      m_text[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(formula[n])));
    m_text[n] = '\0';
  }

  // A blank formula gives 0, and so does one whose first character can't begin a token. After a
  // later error r holds what was computed so far: "1+2/0" gives 1.
  double Evaluate() {
    double r = 0.0;
    NextToken();
    if (m_kind == TK_END) return 0.0;
    ParseSum(r);
    return r;
  }

private:
  static constexpr size_t kMaxLength = 200;
  static constexpr size_t kMaxToken = 31;

  static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
  static bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
  bool Is(char c) const { return m_kind == TK_DELIM && m_token[0] == c; }

  // Reads the token at m_pos into m_token and m_kind. At the end of the text m_pos stays on the
  // terminator, so further calls give TK_END again.
  void NextToken() {
    m_kind = TK_END;
    m_token[0] = '\0';
    if (m_error) return;
    while (IsBlank(m_text[m_pos])) ++m_pos;
    const char c = m_text[m_pos];
    size_t n = 0;
    // Must come before strchr, which would match the terminator of its own list.
    if (c == '\0') return;
    if (std::strchr("+-*/%^(),=", c)) {
      m_token[n++] = c;
      ++m_pos;
      m_kind = TK_DELIM;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      while (std::isdigit(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '.') {
        if (n < kMaxToken) m_token[n++] = m_text[m_pos];
        ++m_pos;
      }
      m_kind = TK_NUMBER;
    } else if ((c >= 'a' && c <= 'z') || c == '_') {
      while (IsNameChar(m_text[m_pos])) {
        // A longer name is cut but still read to its end. The longest name in the table has 5
        // characters, so a cut name can't match.
        if (n < 15) m_token[n++] = m_text[m_pos];
        ++m_pos;
      }
      m_kind = TK_NAME;
    } else {
      m_error = true;
      return;
    }
    // Blanks behind the token are skipped as well, so ParsePrimary finds the "(" of "sin (x)"
    // directly at m_pos.
    m_token[n] = '\0';
    while (IsBlank(m_text[m_pos])) ++m_pos;
  }

  // Joins products from left to right, so 5-2-1 gives 2. A term that failed to parse is not
  // applied, which leaves r at the last good value.
  void ParseSum(double& r) {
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

  // The zero test covers both / and %; r then keeps the dividend, so 4/0 gives 4.
  void ParseProduct(double& r) {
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
        m_error = true;  // division by zero
      } else {
        // fmod keeps the sign of the dividend, so -7%3 gives -1.
        r = op == '/' ? r / t : std::fmod(r, t);
      }
    }
  }

  // Takes at most one sign. As it is applied before ^, -2^2 gives 4, and 2^-1 gives 0.5.
  void ParseSignedPrimary(double& r) {
    char sign = 0;
    if (Is('+') || Is('-')) {
      sign = m_token[0];
      NextToken();
    }
    ParsePrimary(r);
    if (!m_error && sign == '-') r = -r;
  }

  void ParsePower(double& r) {
    ParseSignedPrimary(r);
    if (m_error || !Is('^')) return;
    NextToken();
    double t = 0.0;
    ParseSignedPrimary(t);
    if (!m_error) r = std::pow(r, t);
  }

  // A branch that succeeds leaves the token after the value current, which the operator loops
  // above rely on.
  void ParsePrimary(double& r) {
    if (m_error) return;
    if (Is('(')) {
      NextToken();
      if (Is(')')) {
        m_error = true;  // missing an argument
        return;
      }
      ParseSum(r);
      if (m_error) return;
      if (!Is(')')) {
        m_error = true;  // unbalanced parenthesis
        return;
      }
      NextToken();
    } else if (m_kind == TK_NUMBER) {
      r = std::atof(m_token);
      NextToken();
    } else if (m_kind == TK_NAME && m_text[m_pos] == '(') {
      ParseCall(r);
    } else if (m_kind == TK_NAME) {
      if (!LookupName(m_token, r)) {
        m_error = true;  // unknown variable
        return;
      }
      NextToken();
    } else {
      m_error = true;  // syntax error
    }
  }

  void ParseCall(double& r) {
    const Function* fn = nullptr;
    for (const Function& f : kFunctions)
      if (std::strcmp(f.name, m_token) == 0) fn = &f;
    if (!fn) {
      m_error = true;  // unknown function
      return;
    }
    NextToken();  // the name; "(" is now current
    // Three slots let one argument too many be stored and counted: max(1,2,3) reaches count 3 and
    // fails the check against 2.
    double args[3] = {0.0, 0.0, 0.0};
    int count = 0;
    do {
      // Moves past "(" on the first pass and past "," on later ones.
      NextToken();
      if (Is(')') || Is(',')) {
        m_error = true;  // missing an argument
        return;
      }
      ParseSum(args[count++]);
      if (m_error) return;
    } while (Is(',') && count < 3);
    NextToken();
    if (count != fn->args) {
      m_error = true;  // wrong number of arguments
      return;
    }
    r = fn->fn(args[0], args[1]);
  }

  // Leaves v untouched when the name is unknown, so the caller's partial value stays as it was.
  bool LookupName(const char* name, double& v) const {
    if (std::strcmp(name, "x") == 0) v = m_x;
    else if (std::strcmp(name, "pi") == 0) v = 3.141592653589793;
    else if (std::strcmp(name, "e") == 0) v = 2.718281828459045;
    else return false;
    return true;
  }

  char m_text[kMaxLength + 1];
  size_t m_pos = 0;
  char m_token[kMaxToken + 1] = {};
  TokenKind m_kind = TK_END;
  bool m_error = false;
  double m_x;
};

}  // namespace

double EvaluateWaveShapeFormula(const char* formula, double x) {
  if (!formula) return 0.0;
  return FormulaParser(formula, x).Evaluate();
}

}  // namespace tw
