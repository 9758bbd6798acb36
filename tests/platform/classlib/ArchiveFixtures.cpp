/*
 * Turns hand-written hex and text into byte strings and gives the test classes their stored form.
 * Each Serialize handles both directions, so its storing and loading branches must keep the fields
 * in the same order.
 */
#include "ArchiveFixtures.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

int g_liveObjects = 0;

Bytes Hex(const char* hex) {
  Bytes out;
  const char* p = hex;
  while (*p) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    // p[0] is not the terminator here, so p[1] can be read: at worst it is the closing zero.
    char pair[3] = {p[0], p[1], 0};
    if (!p[1]) throw std::invalid_argument("odd hex string");
    out.push_back(static_cast<BYTE>(std::strtoul(pair, nullptr, 16)));
    p += 2;
  }
  return out;
}

Bytes Ascii(const char* text) { return Bytes(text, text + std::strlen(text)); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

IMPLEMENT_SERIAL(TPoint, CObject, 1)
IMPLEMENT_SERIAL(TLabelPoint, TPoint, 1)
IMPLEMENT_SERIAL(TNode, CObject, VERSIONABLE_SCHEMA | 3)

void TPoint::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    ar << x << y;
  else
    ar >> x >> y;
}

void TLabelPoint::Serialize(CArchive& ar) {
  TPoint::Serialize(ar);
  if (ar.IsStoring())
    ar << label;
  else
    ar >> label;
}

TNode::~TNode() {
  delete child;
  --g_liveObjects;
}

void TNode::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << name;
    ar << extra;
    ar.WriteObject(child);
    ar.WriteObject(parent);
  } else {
    loadedSchema = ar.GetObjectSchema();
    ar >> name;
    // A schema 2 stream has no such field, and `extra` keeps its initial 0.
    if (loadedSchema >= 3) ar >> extra;
    // The member holds the child before the parent is read, so if that read throws, deleting this
    // node frees the child too.
    child = ar.ReadNewObject(nullptr);
    parent = ar.ReadReference(RUNTIME_CLASS(TNode));
  }
}

void RegisterTestClasses() {
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(TPoint));
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(TLabelPoint));
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(TNode));
}
