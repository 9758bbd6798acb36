// libFuzzer target for the archive reader: any byte string must end in a
// clean result or a CArchiveException, never a crash, leak or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"

namespace {

// A leaf with plain values, non-versionable.
class FzLeaf : public CObject {
  DECLARE_SERIAL(FzLeaf)
public:
  void Serialize(CArchive& ar) override {
    ar >> i >> d >> text;
    ar.ReadStringArray(names);
  }
  int i = 0;
  double d = 0;
  CString text;
  std::vector<CString> names;
};

// A versionable node owning a list of children and referring to others.
class FzNode : public CObject {
  DECLARE_SERIAL(FzNode)
public:
  ~FzNode() override {
    for (CObject* c : children) delete c;
  }
  void Serialize(CArchive& ar) override {
    const UINT schema = ar.GetObjectSchema();
    ar >> name;
    if (schema >= 2) {
      std::u16string wide;
      ar >> wide;
    }
    ar.ReadOwnedObjectList(children, nullptr);
    other = ar.ReadReference(RUNTIME_CLASS(FzNode));
  }
  CString name;
  std::vector<CObject*> children;
  CObject* other = nullptr;  // not owned
};

IMPLEMENT_SERIAL(FzLeaf, CObject, 1)
IMPLEMENT_SERIAL(FzNode, CObject, VERSIONABLE_SCHEMA | 2)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    CRuntimeClass::RegisterClass(RUNTIME_CLASS(FzLeaf));
    CRuntimeClass::RegisterClass(RUNTIME_CLASS(FzNode));
    return true;
  }();
  (void)registered;
  std::vector<BYTE> copy(data, data + size);
  CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  std::vector<std::unique_ptr<CObject>> owned;
  try {
    // Fresh objects until the data ends; each is owned here.
    while (ar.BytesRemaining() > 0) owned.emplace_back(ar.ReadNewObject(nullptr));
  } catch (const CArchiveException&) {
  }
  return 0;
}
