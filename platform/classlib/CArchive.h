// CArchive: the class library's binary stream of values and objects.
//
// An archive reads (load) or writes (store) through a CFile. Everything is
// little-endian. The forms:
//
//   integers, floats      their bytes: 1 for bool/char/BYTE, 2 for short/WORD,
//                         4 for int/LONG/DWORD/float, 8 for long long/double
//   count                 uint16; 0xFFFF escapes to a uint32
//   text                  length, then the characters without terminator;
//                         length: one byte when < 0xFF; else 0xFF and a
//                         uint16 when < 0xFFFE; else 0xFF 0xFFFF and a uint32.
//                         The prefix 0xFF 0xFFFE marks UTF-16LE text: the
//                         same length forms follow, counting characters.
//   object reference      a uint16 tag:
//                           0x0000        null
//                           0xFFFF        a new class: uint16 schema, uint16
//                                         name length, name; then the object
//                           0x8000 | n    a class seen before (index n), then
//                                         a new object of it
//                           n (< 0x7FFF)  the object seen before with index n
//                           0x7FFF        a uint32 follows holding the index;
//                                         bit 31 set marks a class
//
// Classes and objects share one index counter starting at 1; a class takes
// its index when it is first written, an object before its fields are
// written, so an object's fields may refer back to it.
//
// Reading is defensive: every count and length is checked against the bytes
// that remain before anything is allocated; a new object is created by its
// stored class name (CObject.h); a class whose stored schema differs from
// its own is badSchema unless it is versionable (then Serialize asks
// GetObjectSchema); a reference to an object of an unexpected class is
// badClass; an index not yet defined is badIndex. ReadNewObject is for
// owners: they take only freshly created objects, so a back-reference there
// is badIndex. ReadReference is for links that do not own (a parent, a
// peer read earlier): there a new object is badIndex, since nobody would
// own it. ReadObject accepts both, and its caller owns what is new. When an object's Serialize throws, the archive
// deletes that object before the exception goes on (nobody else owns it yet). Nested objects are limited to kMaxDepth
// levels.
//
// An archive opened for storing throws writeOnly on the first read, one
// opened for loading throws readOnly on the first write.
//
// Not for the audio thread: reading creates objects and touches files.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/classlib/CException.h"
#include "platform/classlib/CFile.h"
#include "platform/classlib/CObject.h"
#include "platform/classlib/CString.h"
#include "platform/classlib/Types.h"

class CArchive {
public:
  enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };
  static constexpr int kMaxDepth = 512;
  // Lists grow as their elements arrive; no more than this is reserved
  // from a count up front.
  static constexpr DWORD_PTR kReserveLimit = 4096;

  // bufferSize and buffer are accepted for the class library's signature;
  // the file does its own buffering.
  CArchive(CFile* file, UINT mode, int bufferSize = 4096, void* buffer = nullptr);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsLoading() const { return m_loading; }
  bool IsStoring() const { return !m_loading; }
  CFile* GetFile() const { return m_file; }
  void Flush();
  // Detaches from the file (flushing it when storing); later calls throw.
  void Close();
  void Abort() { m_file = nullptr; }

  // The schema stored for the class of the object being read; it may be
  // asked once per object (later calls give 0xFFFFFFFF).
  UINT GetObjectSchema();
  void SetObjectSchema(UINT schema) { m_objectSchema = schema; }

  // Raw bytes. Read returns how many bytes it read (fewer at the end of the
  // data, no exception); ReadExact reads all of them or throws endOfFile.
  UINT Read(void* buffer, UINT count);
  void ReadExact(void* buffer, UINT count);
  void Write(const void* buffer, UINT count);

  // Bytes left in the file after the current position.
  ULONGLONG BytesRemaining() const;
  // Throws endOfFile unless at least `bytes` remain; readers call it before
  // sizing anything from a count they read themselves.
  void EnsureRemaining(ULONGLONG bytes) const;

  // Counts of the collection forms. A count larger than the bytes that
  // remain (every element takes at least one) is endOfFile.
  DWORD_PTR ReadCount();
  void WriteCount(DWORD_PTR count);

  // Object references. `expected` (may be null) is the class the object
  // must be or derive from.
  CObject* ReadObject(const CRuntimeClass* expected);
  CObject* ReadNewObject(const CRuntimeClass* expected);
  CObject* ReadReference(const CRuntimeClass* expected);
  void WriteObject(const CObject* object);

  // A class reference on its own. With objectTag null, an object tag
  // where the class should stand is badIndex; otherwise it is stored there
  // and nullptr returned.
  const CRuntimeClass* ReadClass(const CRuntimeClass* expected = nullptr, UINT* schema = nullptr,
                                 DWORD* objectTag = nullptr);
  void WriteClass(const CRuntimeClass* cls);
  void SerializeClass(const CRuntimeClass* cls);

  // Texts. Reading accepts both forms (UTF-16 text becomes Windows-1252,
  // unmapped characters '?'); CString is written in the 8-bit form,
  // std::u16string in the UTF-16 form.
  void ReadString(CString& text);
  void ReadString(std::u16string& text);
  void WriteString(const CString& text);
  void WriteString(std::u16string_view text);

  // The object-list form: a count, then each object. The objects must be
  // fresh (ReadNewObject); when one fails, those read so far are deleted.
  template <class T>
  void ReadOwnedObjectList(std::vector<T*>& out, const CRuntimeClass* expected);
  // The same where the list does not own its objects: back-references are
  // allowed. Objects are appended as they are read, so on failure `out`
  // holds those read so far for whoever owns them.
  template <class T>
  void ReadObjectList(std::vector<T*>& out, const CRuntimeClass* expected);
  template <class T>
  void WriteObjectList(const std::vector<T*>& list);
  // The string-array form: a count, then each text.
  void ReadStringArray(std::vector<CString>& out);
  void WriteStringArray(const std::vector<CString>& list);

  // Values.
  CArchive& operator<<(bool v) { return PutInt(v ? 1u : 0u, 1); }
  CArchive& operator<<(char v) { return PutInt(static_cast<unsigned char>(v), 1); }
  CArchive& operator<<(signed char v) { return PutInt(static_cast<unsigned char>(v), 1); }
  CArchive& operator<<(unsigned char v) { return PutInt(v, 1); }
  CArchive& operator<<(short v) { return PutInt(static_cast<unsigned short>(v), 2); }
  CArchive& operator<<(unsigned short v) { return PutInt(v, 2); }
  CArchive& operator<<(int v) { return PutInt(static_cast<unsigned int>(v), 4); }
  CArchive& operator<<(unsigned int v) { return PutInt(v, 4); }
  CArchive& operator<<(long long v) { return PutInt(static_cast<unsigned long long>(v), 8); }
  CArchive& operator<<(unsigned long long v) { return PutInt(v, 8); }
  CArchive& operator<<(float v);
  CArchive& operator<<(double v);
  // `long` is 32 bits in the stored formats and 64 here: say which you mean.
  CArchive& operator<<(long) = delete;
  CArchive& operator<<(unsigned long) = delete;
  CArchive& operator<<(const CString& v) {
    WriteString(v);
    return *this;
  }
  CArchive& operator<<(const char* v) {
    WriteString(CString(v));
    return *this;
  }
  CArchive& operator<<(const CObject* v) {
    WriteObject(v);
    return *this;
  }

  CArchive& operator>>(bool& v) {
    v = GetInt(1) != 0;
    return *this;
  }
  CArchive& operator>>(char& v) {
    v = static_cast<char>(GetInt(1));
    return *this;
  }
  CArchive& operator>>(signed char& v) {
    v = static_cast<signed char>(GetInt(1));
    return *this;
  }
  CArchive& operator>>(unsigned char& v) {
    v = static_cast<unsigned char>(GetInt(1));
    return *this;
  }
  CArchive& operator>>(short& v) {
    v = static_cast<short>(GetInt(2));
    return *this;
  }
  CArchive& operator>>(unsigned short& v) {
    v = static_cast<unsigned short>(GetInt(2));
    return *this;
  }
  CArchive& operator>>(int& v) {
    v = static_cast<int>(GetInt(4));
    return *this;
  }
  CArchive& operator>>(unsigned int& v) {
    v = static_cast<unsigned int>(GetInt(4));
    return *this;
  }
  CArchive& operator>>(long long& v) {
    v = static_cast<long long>(GetInt(8));
    return *this;
  }
  CArchive& operator>>(unsigned long long& v) {
    v = GetInt(8);
    return *this;
  }
  CArchive& operator>>(float& v);
  CArchive& operator>>(double& v);
  CArchive& operator>>(long&) = delete;
  CArchive& operator>>(unsigned long&) = delete;
  CArchive& operator>>(CString& v) {
    ReadString(v);
    return *this;
  }
  CArchive& operator>>(CObject*& v) {
    v = ReadObject(nullptr);
    return *this;
  }

  // Free for the reader's use (the document being read, for instance).
  void* m_pDocument = nullptr;

private:
  struct LoadEntry {
    const CRuntimeClass* cls = nullptr;  // set for a class entry
    UINT schema = 0;                     // stored schema of a class entry
    CObject* object = nullptr;           // set for an object entry
  };

  void CheckLoading() const;
  void CheckStoring() const;
  CArchive& PutInt(unsigned long long v, int bytes);
  unsigned long long GetInt(int bytes);
  ULONGLONG ReadStringLength(int& charSize);
  // Reads one stored string: its bytes into narrow (returns 1) or its UTF-16
  // code units into wide (returns 2). Throws for a length the archive does
  // not hold; the caller's string is only set after a whole read.
  int ReadStringData(std::string& narrow, std::u16string& wide);
  void WriteStringLength(ULONGLONG length, bool utf16);
  void WriteIndex(DWORD index, bool isClass);
  enum class Want { any, fresh, existing };
  CObject* ReadObjectImpl(const CRuntimeClass* expected, Want want);
  [[noreturn]] void Throw(int cause) const;

  CFile* m_file;
  bool m_loading;
  UINT m_objectSchema = 0xFFFFFFFFu;
  int m_depth = 0;
  // Loading: index -> class or object (index 0 is null).
  std::vector<LoadEntry> m_loadArray;
  // Storing: address of a class record or object -> index.
  std::unordered_map<const void*, DWORD> m_storeMap;
  DWORD m_mapCount = 1;
};

CArchive& operator<<(CArchive& ar, const std::u16string& text);
CArchive& operator>>(CArchive& ar, std::u16string& text);

template <class T>
void CArchive::ReadOwnedObjectList(std::vector<T*>& out, const CRuntimeClass* expected) {
  const DWORD_PTR count = ReadCount();
  std::vector<T*> read;
  read.reserve(count < kReserveLimit ? count : kReserveLimit);
  try {
    for (DWORD_PTR i = 0; i < count; ++i) read.push_back(static_cast<T*>(ReadNewObject(expected)));
  } catch (...) {
    for (T* p : read) delete p;
    throw;
  }
  out.insert(out.end(), read.begin(), read.end());
}

template <class T>
void CArchive::ReadObjectList(std::vector<T*>& out, const CRuntimeClass* expected) {
  const DWORD_PTR count = ReadCount();
  out.reserve(out.size() + (count < kReserveLimit ? count : kReserveLimit));
  for (DWORD_PTR i = 0; i < count; ++i) out.push_back(static_cast<T*>(ReadObject(expected)));
}

template <class T>
void CArchive::WriteObjectList(const std::vector<T*>& list) {
  WriteCount(list.size());
  for (const T* p : list) WriteObject(p);
}
