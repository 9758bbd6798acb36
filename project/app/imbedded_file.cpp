/*
 * Holds a file's name and bytes in memory, filled from disk, from a project stream or directly
 * through Make, and can write them out again. WriteToDisk passes the stored name through
 * SafeEmbeddedBaseName before it forms a path, so folders in that name have no effect on the
 * target.
 */
#include "project/app/imbedded_file.h"

#include <cstdio>
#include <fstream>

#include "base/Conversion.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/Text.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Paths.h"
#include "platform/win/Win32.h"

IMPLEMENT_SERIAL(imbedded_file, CObject, 1)

namespace {
// Embedded files are samples and libraries; a length past this is damage.
constexpr int32_t kMaxEmbeddedLength = 0x40000000;
}  // namespace

imbedded_file::imbedded_file(const CString& name, const std::string& fullPath) : m_name(name) {
  if (name.IsEmpty()) return;
  std::ifstream in(fullPath, std::ios::binary);
  bool ok = false;
  if (in) {
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, which the lower bound catches before the size is used for the
    // allocation.
    if (size >= 0 && size <= kMaxEmbeddedLength) {
      in.seekg(0, std::ios::beg);
      std::vector<uint8_t> bytes(static_cast<size_t>(size));
      // An empty file counts as success without a read. Bytes reach m_data only after a full read,
      // so a failed one leaves no partial content, though the name stays set.
      ok = size == 0 || static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
      if (ok) m_data = std::move(bytes);
    }
  }
  if (!ok) {
    char text[600];
    std::snprintf(text, sizeof text, "Can't find/open imbeded file: %s", name.GetString());
    AfxMessageBox(text, MB_OK);
  }
}

// The caller owns the returned object.
imbedded_file* imbedded_file::Make(const CString& name, std::vector<uint8_t> data) {
  auto* f = new imbedded_file;
  f->m_name = name;
  f->m_data = std::move(data);
  return f;
}

void imbedded_file::Serialize(CArchive& ar) {
  // Everything is read into locals and stored at the end, so an exception on the way leaves the
  // object as it was.
  CString name;
  int32_t length = 0;
  ar >> name;
  ar >> length;
  // This must come before the casts below, where a negative length would turn into a huge unsigned
  // one.
  if (length < 0 || length > kMaxEmbeddedLength) AfxThrowArchiveException(CArchiveException::endOfFile);
  ar.EnsureRemaining(static_cast<ULONGLONG>(length));
  std::vector<uint8_t> data(static_cast<size_t>(length));
  if (length > 0) ar.ReadExact(data.data(), static_cast<UINT>(length));
  m_name = name;
  m_data = std::move(data);
}

CString imbedded_file::GetLowerExtension() const {
  CString ext = GetFileExtension(m_name);
  ext.MakeLower();
  return ext;
}

std::string imbedded_file::WriteToDisk(const std::string& folder, int64_t referenceTime) const {
  const std::optional<std::string> base = tw::SafeEmbeddedBaseName(m_name);
  if (!base) return {};
  std::string target = folder;
  if (!target.empty() && target.back() != '/') target += '/';
  target += *base;
  const std::optional<int64_t> existing = platform::LastWriteTime(target);
  // Only the time decides, not the content: an equal or newer file is kept as it is and still
  // reported as the target.
  if (existing && *existing >= referenceTime) return target;
  if (!platform::WriteFileAtomically(target, m_data)) return {};
  return target;
}

namespace tw {

std::optional<std::string> SafeEmbeddedBaseName(const CString& storedName) {
  // For example, "C:\Samples\kick.wav" becomes "kick.wav".
  const std::string base = platform::BaseNameOf(storedName.str());
  if (base.empty() || base == "." || base == "..") return std::nullopt;
  return platform::Cp1252ToUtf8(base);
}

void RegisterEmbeddedFileClass() { CRuntimeClass::RegisterClass(RUNTIME_CLASS(imbedded_file)); }

}  // namespace tw
