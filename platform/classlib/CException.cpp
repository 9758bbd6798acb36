/*
 * Builds the message text of both exception classes and maps errno values to file causes. Each
 * constructor composes m_what once, from a fixed text for the cause plus the file name, so what()
 * can later return it without allocating. CFile feeds ErrnoToCause's result and the same errno
 * into CFileException, which then carries both the portable cause and the system's own wording.
 */
#include "platform/classlib/CException.h"

#include <cerrno>
#include <cstring>

namespace {

const char* ArchiveCauseText(int cause) {
  switch (cause) {
    case CArchiveException::none: return "no error";
    case CArchiveException::readOnly: return "tried to write to an archive opened for loading";
    case CArchiveException::endOfFile: return "unexpected end of file";
    case CArchiveException::writeOnly: return "tried to read from an archive opened for storing";
    case CArchiveException::badIndex: return "invalid object or class index in the file";
    case CArchiveException::badClass: return "unexpected or unknown class in the file";
    case CArchiveException::badSchema: return "unsupported class version in the file";
    default: return "archive error";
  }
}

// Causes without a case here, such as sharingViolation and lockViolation, read as "file error".
const char* FileCauseText(int cause) {
  switch (cause) {
    case CFileException::none: return "no error";
    case CFileException::fileNotFound: return "file not found";
    case CFileException::badPath: return "invalid path";
    case CFileException::tooManyOpenFiles: return "too many open files";
    case CFileException::accessDenied: return "access denied";
    case CFileException::invalidFile: return "invalid file";
    case CFileException::directoryFull: return "directory full";
    case CFileException::badSeek: return "seek failed";
    case CFileException::hardIO: return "input/output error";
    case CFileException::diskFull: return "disk full";
    case CFileException::endOfFile: return "unexpected end of file";
    default: return "file error";
  }
}

// With "disk full" and "a.bin" this gives "disk full: a.bin"; an empty name adds no colon.
std::string WithName(const char* text, const CString& name) {
  std::string s(text);
  if (!name.IsEmpty()) {
    s += ": ";
    s += name.str();
  }
  return s;
}

}  // namespace

bool CException::GetErrorMessage(char* buffer, unsigned maxLength) const {
  if (!buffer || maxLength == 0) return false;
  // strncpy leaves no terminator when it cuts the text, so the last byte is set by hand. With
  // maxLength 5, "disk full" becomes "disk" and the result is still true.
  std::strncpy(buffer, m_what.c_str(), maxLength - 1);
  buffer[maxLength - 1] = '\0';
  return true;
}

CArchiveException::CArchiveException(int cause, const CString& fileName) : m_cause(cause), m_strFileName(fileName) {
  m_what = WithName(ArchiveCauseText(cause), fileName);
}

CFileException::CFileException(int cause, int osError, const CString& fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {
  m_what = WithName(FileCauseText(cause), fileName);
  // Zero means no system error was involved, so no parenthesis is added.
  if (osError != 0) {
    m_what += " (";
    m_what += std::strerror(osError);
    m_what += ")";
  }
}

int CFileException::ErrnoToCause(int err) {
  switch (err) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return accessDenied;
    case EBADF: return invalidFile;
    case ESPIPE: return badSeek;
    case EIO: return hardIO;
    case ENOSPC:
    case EDQUOT: return diskFull;
    // An errno not listed becomes genericException; its exact meaning survives in m_lOsError and
    // the strerror text.
    default: return genericException;
  }
}

void AfxThrowArchiveException(int cause, const char* fileName) { throw CArchiveException(cause, CString(fileName)); }

void AfxThrowFileException(int cause, int osError, const char* fileName) {
  throw CFileException(cause, osError, CString(fileName));
}
