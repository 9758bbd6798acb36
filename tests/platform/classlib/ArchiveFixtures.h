// Small persistent classes and byte-string helpers for the archive tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "platform/classlib/CObject.h"

// Hand-written byte strings: Hex("FF FF 01 00") + Ascii("TPoint").
using Bytes = std::vector<BYTE>;
Bytes Hex(const char* hex);
Bytes Ascii(const char* text);
Bytes operator+(Bytes a, const Bytes& b);

// Counts live test objects, so tests can see that failed reads free theirs.
extern int g_liveObjects;

// Two int32 fields; schema 1, not versionable.
class TPoint : public CObject {
  DECLARE_SERIAL(TPoint)
public:
  TPoint() { ++g_liveObjects; }
  TPoint(int x, int y) : x(x), y(y) { ++g_liveObjects; }
  ~TPoint() override { --g_liveObjects; }
  void Serialize(CArchive& ar) override;
  int x = 0;
  int y = 0;
};

// A point that also carries a label; schema 1.
class TLabelPoint : public TPoint {
  DECLARE_SERIAL(TLabelPoint)
public:
  void Serialize(CArchive& ar) override;
  CString label;
};

// A named node that owns its child (read with ReadNewObject) and refers to
// its parent (ReadReference: never a new object). Schema 3, versionable: schema 3 adds `extra`.
class TNode : public CObject {
  DECLARE_SERIAL(TNode)
public:
  TNode() { ++g_liveObjects; }
  ~TNode() override;
  void Serialize(CArchive& ar) override;
  CString name;
  int extra = 0;
  UINT loadedSchema = 0;
  CObject* child = nullptr;   // owned
  CObject* parent = nullptr;  // not owned
};

// Registers the classes above (idempotent).
void RegisterTestClasses();

// Reads `bytes` with a loading archive over a memory file.
template <class F>
void ReadFrom(const Bytes& bytes, F&& body) {
  Bytes copy(bytes);
  CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  body(ar);
}

// Writes with a storing archive and returns the bytes.
template <class F>
Bytes WriteWith(F&& body) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    body(ar);
    ar.Close();
  }
  const BYTE* data = file.GetData();
  return Bytes(data, data + file.GetLength());
}
