/*
 * Reads or writes plain values, texts, counts and object graphs as little-endian binary data in a
 * file, one direction per archive. Plain values carry no type mark, so they must be read in the
 * order and width in which they were written. Classes and objects share one numbering: the first
 * meeting stores the item in full, later ones only its index, and loading rebuilds the numbering
 * as a table. Objects nest because their Serialize calls back into the archive, up to a depth
 * limit. Failures leave as archive exceptions.
 */
#include "platform/classlib/CArchive.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/classlib/Text.h"

namespace {

constexpr WORD kNullTag = 0x0000;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
// Escape value: the real tag follows in 32 bits. Short indexes therefore end at 0x7FFE, which also
// keeps the largest short class tag, 0xFFFE, apart from the new-class tag.
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000u;
// Indexes above this cannot be told apart from the class bit.
constexpr DWORD kMaxMapCount = 0x3FFFFFFEu;

}  // namespace

CArchive::CArchive(CFile* file, UINT mode, int, void*) : m_file(file), m_loading((mode & load) != 0) {
  if (m_loading) m_loadArray.emplace_back();  // index 0 stands for null
}

CArchive::~CArchive() = default;

void CArchive::Throw(int cause) const {
  AfxThrowArchiveException(cause, m_file ? m_file->GetFilePath().GetString() : nullptr);
}

void CArchive::CheckLoading() const {
  if (!m_file) Throw(CArchiveException::genericException);
  if (!m_loading) Throw(CArchiveException::writeOnly);
}

void CArchive::CheckStoring() const {
  if (!m_file) Throw(CArchiveException::genericException);
  if (m_loading) Throw(CArchiveException::readOnly);
}

void CArchive::Flush() {
  if (m_file && !m_loading) m_file->Flush();
}

// Only lets go of the file, without closing or deleting it. Reads and writes after this throw,
// because the direction checks test the pointer first.
void CArchive::Close() {
  Flush();
  m_file = nullptr;
}

// The schema can be taken once: a second call gives 0xFFFFFFFF, so a Serialize that needs it twice
// must keep a copy.
UINT CArchive::GetObjectSchema() {
  const UINT s = m_objectSchema;
  m_objectSchema = 0xFFFFFFFFu;
  return s;
}

UINT CArchive::Read(void* buffer, UINT count) {
  CheckLoading();
  UINT total = 0;
  BYTE* p = static_cast<BYTE*>(buffer);
  // A file may deliver less than asked, so reading goes on until the count is reached or a read
  // gives 0. A short total is no error here; ReadExact makes it one.
  while (total < count) {
    const UINT n = m_file->Read(p + total, count - total);
    if (n == 0) break;
    total += n;
  }
  return total;
}

void CArchive::ReadExact(void* buffer, UINT count) {
  if (Read(buffer, count) != count) Throw(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, UINT count) {
  CheckStoring();
  m_file->Write(buffer, count);
}

ULONGLONG CArchive::BytesRemaining() const {
  CheckLoading();
  const ULONGLONG length = m_file->GetLength();
  const ULONGLONG position = m_file->GetPosition();
  // A position beyond the end gives 0 instead of wrapping to a huge unsigned number.
  return position < length ? length - position : 0;
}

void CArchive::EnsureRemaining(ULONGLONG bytes) const {
  if (bytes > BytesRemaining()) Throw(CArchiveException::endOfFile);
}

// Writes the lowest byte first whatever the host's byte order: 0x1234 in 2 bytes becomes 34 12.
// The buffer limits the width to 8 bytes.
CArchive& CArchive::PutInt(unsigned long long v, int bytes) {
  BYTE b[8];
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<BYTE>(v >> (8 * i));
  Write(b, static_cast<UINT>(bytes));
  return *this;
}

unsigned long long CArchive::GetInt(int bytes) {
  BYTE b[8];
  ReadExact(b, static_cast<UINT>(bytes));
  unsigned long long v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<unsigned long long>(b[i]) << (8 * i);
  return v;
}

CArchive& CArchive::operator<<(float v) {
  // The bit pattern is copied unchanged, so the value comes back exactly and shares the integer
  // byte order.
  std::uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return PutInt(bits, 4);
}

CArchive& CArchive::operator<<(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return PutInt(bits, 8);
}

CArchive& CArchive::operator>>(float& v) {
  const std::uint32_t bits = static_cast<std::uint32_t>(GetInt(4));
  std::memcpy(&v, &bits, 4);
  return *this;
}

CArchive& CArchive::operator>>(double& v) {
  const std::uint64_t bits = GetInt(8);
  std::memcpy(&v, &bits, 8);
  return *this;
}

// ---- counts -------------------------------------------------------------

DWORD_PTR CArchive::ReadCount() {
  DWORD_PTR count = static_cast<WORD>(GetInt(2));
  if (count == 0xFFFF) count = static_cast<DWORD>(GetInt(4));
  // Counts elements as at least one byte each, as a text with its length byte is. An impossible
  // count thus fails before a caller loops over it.
  EnsureRemaining(count);
  return count;
}

void CArchive::WriteCount(DWORD_PTR count) {
  // 0xFFFF is the escape, so 65534 is the last count in 2 bytes; 65535 is written as FF FF FF FF
  // 00 00.
  if (count < 0xFFFF) {
    PutInt(count, 2);
  } else {
    if (count > 0xFFFFFFFFu) Throw(CArchiveException::genericException);
    PutInt(0xFFFF, 2);
    PutInt(count, 4);
  }
}

// ---- texts --------------------------------------------------------------

ULONGLONG CArchive::ReadStringLength(int& charSize) {
  // Each length form has an all-ones value meaning that the next wider form follows. Length 3 is
  // 03, length 300 is FF 2C 01, and a UTF-16 text of length 3 starts with FF FE FF 03. The length
  // counts characters, not bytes.
  charSize = 1;
  const BYTE b = static_cast<BYTE>(GetInt(1));
  if (b < 0xFF) return b;
  WORD w = static_cast<WORD>(GetInt(2));
  if (w == 0xFFFE) {
    // UTF-16 marker: the length forms follow again.
    charSize = 2;
    const BYTE b2 = static_cast<BYTE>(GetInt(1));
    if (b2 < 0xFF) return b2;
    w = static_cast<WORD>(GetInt(2));
  }
  if (w < 0xFFFF) return w;
  const DWORD d = static_cast<DWORD>(GetInt(4));
  if (d < 0xFFFFFFFFu) return d;
  return GetInt(8);
}

void CArchive::WriteStringLength(ULONGLONG length, bool utf16) {
  if (utf16) {
    PutInt(0xFF, 1);
    PutInt(0xFFFE, 2);
  }
  if (length < 0xFF) {
    PutInt(length, 1);
  } else if (length < 0xFFFE) {
    // This form stops below 0xFFFE because that value is the UTF-16 marker; a length of 65534
    // already takes the 4-byte form.
    PutInt(0xFF, 1);
    PutInt(length, 2);
  } else {
    if (length >= 0xFFFFFFFFu) Throw(CArchiveException::genericException);
    PutInt(0xFF, 1);
    PutInt(0xFFFF, 2);
    PutInt(length, 4);
  }
}

// Fills just one of the two outputs and returns the character size, 1 for narrow and 2 for wide,
// which tells the caller which one to use.
int CArchive::ReadStringData(std::string& narrow, std::u16string& wide) {
  int charSize = 1;
  const ULONGLONG length = ReadStringLength(charSize);
  // Dividing the remainder avoids multiplying a 64-bit length that could overflow. The next test
  // keeps the byte count within what ReadExact's UINT can hold. Both come before the buffers are
  // allocated.
  if (length > BytesRemaining() / static_cast<ULONGLONG>(charSize)) Throw(CArchiveException::endOfFile);
  if (length * static_cast<ULONGLONG>(charSize) > 0xFFFFFFFFu) Throw(CArchiveException::genericException);
  if (charSize == 1) {
    narrow.assign(static_cast<size_t>(length), '\0');
    ReadExact(narrow.data(), static_cast<UINT>(length));
  } else {
    std::string raw(static_cast<size_t>(length) * 2, '\0');
    ReadExact(raw.data(), static_cast<UINT>(raw.size()));
    wide.assign(static_cast<size_t>(length), u'\0');
    for (size_t i = 0; i < wide.size(); ++i) {
      wide[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                      (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
    }
  }
  return charSize;
}

void CArchive::ReadString(std::u16string& text) {
  std::string narrow;
  std::u16string wide;
  if (ReadStringData(narrow, wide) == 1)
    text = platform::Cp1252ToUtf16(narrow);
  else
    text.swap(wide);
}

void CArchive::ReadString(CString& text) {
  std::string narrow;
  std::u16string wide;
  if (ReadStringData(narrow, wide) == 1)
    text = CString(std::move(narrow));
  else
    text = CString(platform::Utf16ToCp1252(wide));
}

void CArchive::WriteString(const CString& text) {
  CheckStoring();
  WriteStringLength(static_cast<ULONGLONG>(text.GetLength()), false);
  Write(text.GetString(), static_cast<UINT>(text.GetLength()));
}

void CArchive::WriteString(std::u16string_view text) {
  CheckStoring();
  // Wide texts carry the marker even when empty (FF FE FF 00), so a reader can tell them from
  // narrow ones.
  WriteStringLength(text.size(), true);
  std::string raw(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    raw[2 * i] = static_cast<char>(text[i] & 0xFF);
    raw[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  Write(raw.data(), static_cast<UINT>(raw.size()));
}

void CArchive::ReadStringArray(std::vector<CString>& out) {
  const DWORD_PTR count = ReadCount();
  std::vector<CString> read;
  // Reservation is capped, so a large count from the file does not claim its memory up front; the
  // vector grows as texts really arrive.
  read.reserve(std::min<DWORD_PTR>(count, kReserveLimit));
  for (DWORD_PTR i = 0; i < count; ++i) {
    read.emplace_back();
    ReadString(read.back());
  }
  // Swapping at the end leaves the caller's list untouched if a read throws midway.
  out.swap(read);
}

void CArchive::WriteStringArray(const std::vector<CString>& list) {
  WriteCount(list.size());
  for (const CString& s : list) WriteString(s);
}

CArchive& operator<<(CArchive& ar, const std::u16string& text) {
  ar.WriteString(std::u16string_view(text));
  return ar;
}

CArchive& operator>>(CArchive& ar, std::u16string& text) {
  ar.ReadString(text);
  return ar;
}

// ---- classes and objects ------------------------------------------------

void CArchive::WriteIndex(DWORD index, bool isClass) {
  // Class index 5 is written as 0x8005 and object index 5 as 0x0005. Index 0x7FFF no longer fits
  // and becomes FF 7F followed by four bytes.
  if (index < kBigObjectTag) {
    PutInt(isClass ? (kClassTag | index) : index, 2);
  } else {
    PutInt(kBigObjectTag, 2);
    PutInt(isClass ? (kBigClassTag | index) : index, 4);
  }
}

void CArchive::WriteClass(const CRuntimeClass* cls) {
  CheckStoring();
  if (!cls || !cls->m_lpszClassName || cls->Schema() == 0xFFFF) Throw(CArchiveException::badClass);
  // The map is keyed by address. An object freed during storing, whose address is then reused,
  // would make the new object look already written, so stored objects must outlive the archive's
  // use.
  auto it = m_storeMap.find(cls);
  if (it != m_storeMap.end()) {
    WriteIndex(it->second, true);
    return;
  }
  const size_t nameLength = std::strlen(cls->m_lpszClassName);
  if (nameLength > 0xFFFF) Throw(CArchiveException::badClass);
  // First meeting: new-class tag, schema, name length and name without a terminator, which
  // ReadClass takes apart in the same order. The class then takes an index of its own.
  PutInt(kNewClassTag, 2);
  PutInt(cls->Schema(), 2);
  PutInt(nameLength, 2);
  Write(cls->m_lpszClassName, static_cast<UINT>(nameLength));
  if (m_mapCount > kMaxMapCount) Throw(CArchiveException::genericException);
  m_storeMap.emplace(cls, m_mapCount++);
}

void CArchive::SerializeClass(const CRuntimeClass* cls) {
  // When loading, the stored schema is left for GetObjectSchema to pick up.
  if (IsStoring())
    WriteClass(cls);
  else
    ReadClass(cls, &m_objectSchema);
}

void CArchive::WriteObject(const CObject* object) {
  CheckStoring();
  if (!object) {
    PutInt(kNullTag, 2);
    return;
  }
  auto it = m_storeMap.find(object);
  if (it != m_storeMap.end()) {
    WriteIndex(it->second, false);
    return;
  }
  WriteClass(object->GetRuntimeClass());
  if (m_mapCount > kMaxMapCount) Throw(CArchiveException::genericException);
  // Registered after its class and before its fields, the same order as in loading. A cycle back
  // to this object then writes its index instead of recursing.
  m_storeMap.emplace(object, m_mapCount++);
  if (++m_depth > kMaxDepth) {
    --m_depth;
    Throw(CArchiveException::genericException);
  }
  try {
    // Serialize serves both directions and is not const, hence the cast.
    const_cast<CObject*>(object)->Serialize(*this);
  } catch (...) {
    --m_depth;
    throw;
  }
  --m_depth;
}

// Has three outcomes: a new class is looked up and added to the table, a class index is resolved
// from it, and an object or null tag is handed back through objectTag with a null result. Callers
// without objectTag accept only a class.
const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* expected, UINT* schemaOut, DWORD* objectTag) {
  CheckLoading();
  const WORD tag = static_cast<WORD>(GetInt(2));
  DWORD obTag;
  // A short tag is widened by moving its class bit from bit 15 to bit 31, so 0x8005 becomes
  // 0x80000005 and both sizes share the tests below.
  if (tag == kBigObjectTag)
    obTag = static_cast<DWORD>(GetInt(4));
  else
    obTag = (static_cast<DWORD>(tag & kClassTag) << 16) | (tag & ~kClassTag);

  const CRuntimeClass* cls = nullptr;
  UINT schema = 0;
  // Must be tested before the class bit, which 0xFFFF has set as well.
  if (tag == kNewClassTag) {
    schema = static_cast<WORD>(GetInt(2));
    const WORD nameLength = static_cast<WORD>(GetInt(2));
    EnsureRemaining(nameLength);
    std::string name(nameLength, '\0');
    ReadExact(name.data(), nameLength);
    // The lookup takes a C string and would stop at an embedded zero, perhaps matching a
    // different, shorter name.
    if (name.find('\0') != std::string::npos) Throw(CArchiveException::badClass);
    cls = CRuntimeClass::FromName(name.c_str());
    // Unknown, or known but not meant to be stored (no schema).
    if (!cls || cls->Schema() == 0xFFFF) Throw(CArchiveException::badClass);
    // A versionable class accepts another schema, since its Serialize can ask for the stored
    // number.
    if (cls->Schema() != schema && !cls->IsVersionable()) Throw(CArchiveException::badSchema);
    if (m_loadArray.size() > kMaxMapCount) Throw(CArchiveException::badIndex);
    LoadEntry entry;
    entry.cls = cls;
    entry.schema = schema;
    m_loadArray.push_back(entry);
  } else if (obTag & kBigClassTag) {
    const DWORD index = obTag & ~kBigClassTag;
    // The table mixes classes and objects; a slot without a class is an object or the null entry.
    if (index == 0 || index >= m_loadArray.size() || !m_loadArray[index].cls) Throw(CArchiveException::badIndex);
    cls = m_loadArray[index].cls;
    schema = m_loadArray[index].schema;
  } else {
    // An object tag (or null) where a class was asked for.
    if (!objectTag) Throw(CArchiveException::badIndex);
    *objectTag = obTag;
    return nullptr;
  }
  if (expected && !cls->IsDerivedFrom(expected)) Throw(CArchiveException::badClass);
  if (schemaOut) *schemaOut = schema;
  if (objectTag) *objectTag = 0;
  return cls;
}

CObject* CArchive::ReadObject(const CRuntimeClass* expected) { return ReadObjectImpl(expected, Want::any); }

// Unlike ReadObject, refuses a back-reference: the object must be stored in full at this point, or
// be null.
CObject* CArchive::ReadNewObject(const CRuntimeClass* expected) { return ReadObjectImpl(expected, Want::fresh); }

// The opposite case: accepts only null or an object already read, so nothing is created.
CObject* CArchive::ReadReference(const CRuntimeClass* expected) { return ReadObjectImpl(expected, Want::existing); }

CObject* CArchive::ReadObjectImpl(const CRuntimeClass* expected, Want want) {
  UINT schema = 0;
  DWORD obTag = 0;
  const CRuntimeClass* cls = ReadClass(expected, &schema, &obTag);
  if (!cls) {
    if (obTag == 0) return nullptr;
    // An object seen before.
    if (want == Want::fresh || obTag >= m_loadArray.size() || !m_loadArray[obTag].object)
      Throw(CArchiveException::badIndex);
    CObject* object = m_loadArray[obTag].object;
    // A back-reference names no class, so ReadClass could not check the type; the object itself is
    // asked.
    if (expected && !object->IsKindOf(expected)) Throw(CArchiveException::badClass);
    return object;
  }

  if (want == Want::existing) Throw(CArchiveException::badIndex);
  // Testing before the increment allows the same nesting as WriteObject, which increments first
  // and then compares with a strict greater-than.
  if (m_depth >= kMaxDepth) Throw(CArchiveException::genericException);
  CObject* object = cls->CreateObject();
  if (!object) Throw(CArchiveException::badClass);
  // The object takes its index before its fields are read, so they may
  // refer back to it.
  const size_t index = m_loadArray.size();
  LoadEntry entry;
  entry.object = object;
  m_loadArray.push_back(entry);

  // Objects read inside Serialize set their own schema, so the outer value is put back on both
  // ways out.
  const UINT savedSchema = m_objectSchema;
  m_objectSchema = schema;
  ++m_depth;
  try {
    object->Serialize(*this);
  } catch (...) {
    --m_depth;
    m_objectSchema = savedSchema;
    // The object is deleted, and with it whatever it owned; references to
    // it or to anything read after it must not be handed out again.
    for (size_t i = index; i < m_loadArray.size(); ++i) m_loadArray[i].object = nullptr;
    delete object;
    throw;
  }
  --m_depth;
  m_objectSchema = savedSchema;
  return object;
}
