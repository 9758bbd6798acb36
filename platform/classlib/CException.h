// The class library's exceptions.
//
// CArchiveException is what every reader of a stored stream throws on bad
// input (end of data, a bad object index, an unknown class, a schema it
// cannot read, the wrong archive mode); CFileException is what CFile
// throws when the operating system refuses. Both derive from
// std::exception, so code that does not know them still catches them.
// They are never thrown across a C boundary (plug-in dispatchers catch).
#pragma once

#include <exception>
#include <string>

#include "platform/classlib/CString.h"

class CException : public std::exception {
public:
  const char* what() const noexcept override { return m_what.c_str(); }
  // The class library's way to get the message into a buffer; always
  // terminates when maxLength > 0.
  bool GetErrorMessage(char* buffer, unsigned maxLength) const;

protected:
  std::string m_what;
};

class CArchiveException : public CException {
public:
  enum {
    none = 0,
    genericException = 1,
    generic = genericException,
    readOnly = 2,   // a write to an archive opened for loading
    endOfFile = 3,  // the data ends before what is being read
    writeOnly = 4,  // a read from an archive opened for storing
    badIndex = 5,   // an object or class index that the stream has not defined
    badClass = 6,   // an unknown class, or an object of an unexpected class
    badSchema = 7,  // a stored schema this program cannot read
  };

  explicit CArchiveException(int cause = none, const CString& fileName = CString());

  int m_cause;
  CString m_strFileName;
};

class CFileException : public CException {
public:
  enum {
    none = 0,
    genericException = 1,
    generic = genericException,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };

  explicit CFileException(int cause = none, int osError = 0, const CString& fileName = CString());

  // Maps an errno value to a cause.
  static int ErrnoToCause(int err);

  int m_cause;
  int m_lOsError;
  CString m_strFileName;
};

[[noreturn]] void AfxThrowArchiveException(int cause, const char* fileName = nullptr);
[[noreturn]] void AfxThrowFileException(int cause, int osError = 0, const char* fileName = nullptr);
