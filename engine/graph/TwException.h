// TwException: an error found while a DSP graph is built. It is thrown on
// the thread that builds the graph (never on the audio thread) and caught by
// the application, which shows what() to the user.
//   code 1: a feedback path; first and second name the two modules of the
//           offending connection (the same module twice for a module that
//           feeds itself).
//   code 2: more than one note source in one container (first: the
//           container, second: the extra note source when known).
#pragma once

#include <exception>
#include <string>

class ug_base;

class TwException : public std::exception {
public:
  enum { FEEDBACK_PATH = 1, SEVERAL_NOTE_SOURCES = 2 };

  TwException(int code, ug_base* first, ug_base* second);
  const char* what() const noexcept override { return m_text.c_str(); }

  int m_code;
  ug_base* m_first;
  ug_base* m_second;

private:
  std::string m_text;
};
