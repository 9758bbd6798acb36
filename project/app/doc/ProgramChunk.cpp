/*
 * Turns a container's programs into a byte chunk and back, with an archive on one side and the
 * owner interface on the other. Writing streams straight from the owner, field by field. Reading
 * has two phases: names, texts and records are first staged in local vectors, and only then handed
 * to the owner's setters, so an archive exception while parsing comes before the first setter
 * call. The functions on plain bytes wrap the same two routines around a memory file.
 */
#include "project/app/doc/ProgramChunk.h"

#include <cstring>
#include <optional>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/CMemFile.h"

namespace tw {

namespace {

constexpr const char* kMissingMessage = "Some parameters could not be loaded";

int32_t ReadInt(CArchive& ar) {
  int32_t v = 0;
  ar >> v;
  return v;
}

// A count of entries that each take at least minBytes must fit in what is
// left; nothing is sized from a count before that.
int32_t ReadCount(CArchive& ar, uint64_t minBytes) {
  const int32_t n = ReadInt(ar);
  // The product is taken in 64 bits so a huge count cannot wrap and pass. With minBytes 4, a count
  // of 10 needs 40 bytes, so 39 left throws.
  if (n < 0 || static_cast<uint64_t>(n) * minBytes > ar.BytesRemaining())
    AfxThrowArchiveException(CArchiveException::endOfFile);
  return n;
}

CString ReadText(CArchive& ar) {
  CString s;
  ar >> s;
  return s;
}

// Only the member that belongs to the type is filled; the other two keep their defaults.
PatchValue ReadValue(CArchive& ar, PatchValueType type) {
  PatchValue v;
  switch (type) {
    case PatchValueType::Float: ar >> v.f; break;
    case PatchValueType::List: ar >> v.list; break;
    case PatchValueType::Text: ar >> v.text; break;
  }
  return v;
}

void WriteValue(CArchive& ar, PatchValueType type, const PatchValue& v) {
  switch (type) {
    case PatchValueType::Float: ar << v.f; break;
    case PatchValueType::List: ar << v.list; break;
    case PatchValueType::Text: ar << v.text; break;
  }
}

// A lower bound per stored value, for ReadCount. A text takes at least its length byte, so a text
// count that passes the check can still run out of data while its values are read.
uint64_t MinValueBytes(PatchValueType type) {
  switch (type) {
    case PatchValueType::Float: return 4;
    case PatchValueType::List: return 2;
    case PatchValueType::Text: return 1;
  }
  return 1;
}

// Which chunk entry goes to which patch. A full read maps entry e to patch
// first + e. A current-only read maps exactly one entry to the current
// patch: the only entry when there is one, else entry "current".
struct PatchMap {
  bool currentOnly = false;
  int current = 0;
  int first = 0;

  // With current patch 5, a current-only read takes entry 5 of a 128-entry bank, or entry 0 of a
  // one-entry chunk, and puts it in patch 5. A chunk of 3 entries then has no entry 5, so nothing
  // maps. In a full read, entries past patch 127 are dropped.
  std::optional<int> PatchOf(int entry, int entries) const {
    if (currentOnly) {
      const int wanted = entries == 1 ? 0 : current;
      if (entry != wanted) return std::nullopt;
      return current;
    }
    const int patch = first + entry;
    if (patch < 0 || patch >= kChunkPatchCount) return std::nullopt;
    return patch;
  }
};

struct StagedRecord {
  int32_t id;
  std::vector<PatchValue> values;
};

}  // namespace

void WriteProgramChunk(IProgramChunkOwner& owner, CArchive& ar, bool currentOnly) {
  if (!ar.IsStoring()) AfxThrowArchiveException(CArchiveException::readOnly);
  const int n = owner.GetChunkParameterCount();
  const std::vector<int32_t> ids = owner.GetPatchParameterIds();
  const int m = static_cast<int>(ids.size());
  // The range is inclusive: with current patch 7, first and last are both 7 and the count written
  // is 1. Otherwise it is 0 to 127, count 128.
  const int first = currentOnly ? owner.GetCurrentPatch() : 0;
  const int last = currentOnly ? first : kChunkPatchCount - 1;

  ar << kChunkTagCurrent << static_cast<int32_t>(n) << static_cast<int32_t>(m);
  for (int i = 0; i < n; ++i) ar << owner.GetChunkParameterId(i);
  for (int32_t id : ids) ar << id;
  ar << static_cast<int32_t>(last - first + 1);
  for (int k = first; k <= last; ++k) ar << owner.GetPatchName(k);
  for (int i = 0; i < n; ++i)
    for (int k = first; k <= last; ++k) ar << owner.GetChunkParameterText(i, k);
  for (int32_t id : ids) {
    PatchValueType type = PatchValueType::Float;
    owner.GetPatchParameterType(id, type);
    // Each record repeats the count, and the reader maps a record's entries by this number, not by
    // the one written before the names.
    ar << static_cast<int32_t>(last - first + 1);
    for (int k = first; k <= last; ++k) WriteValue(ar, type, owner.GetPatchValue(id, k));
  }
}

ChunkReadResult ReadProgramChunk(IProgramChunkOwner& owner, CArchive& ar, bool currentOnly) {
  if (!ar.IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly);

  // --- parse everything; nothing changes until the end ---
  const int32_t tag = ReadInt(ar);
  // Returns before the owner is asked for anything; the archive has already moved past the tag.
  if (tag != kChunkTagPositional && tag != kChunkTagIds && tag != kChunkTagCurrent && tag != kChunkTagNames)
    return ChunkReadResult::UnknownTag;
  const int32_t n = ReadCount(ar, tag == kChunkTagNames ? 1 : 4);
  const int32_t m = tag == kChunkTagCurrent ? ReadCount(ar, 4) : 0;
  // Each count was checked alone, but both lists must fit together. With 30 bytes left, 6 and 6
  // ids pass singly at 24 bytes each, yet need 48 and throw.
  if (static_cast<uint64_t>(n) * 4 + static_cast<uint64_t>(m) * 4 > ar.BytesRemaining() && tag != kChunkTagNames)
    AfxThrowArchiveException(CArchiveException::endOfFile);
  std::vector<int32_t> ids;
  std::vector<CString> names;
  if (tag == kChunkTagNames) {
    for (int32_t j = 0; j < n; ++j) names.push_back(ReadText(ar));
  } else {
    ids.reserve(static_cast<size_t>(n + m));
    for (int32_t j = 0; j < n + m; ++j) ids.push_back(ReadInt(ar));
  }

  const int32_t p = ReadCount(ar, 1);
  PatchMap map;
  map.currentOnly = currentOnly;
  map.current = owner.GetCurrentPatch();
  map.first = 0;

  std::vector<CString> patchNames;
  patchNames.reserve(static_cast<size_t>(p));
  for (int32_t e = 0; e < p; ++e) patchNames.push_back(ReadText(ar));

  // Container parameters, matched with a cursor that wraps round the list.
  const int count = owner.GetChunkParameterCount();
  std::vector<int> target(static_cast<size_t>(n), -1);
  // The cursor stands one past the last match, so lists in the same order match at the first try,
  // and two neighbouring parameters with equal names each get their own entry.
  int cursor = 0;
  bool missing = false;
  for (int32_t j = 0; j < n; ++j) {
    auto matches = [&](int index) {
      if (tag == kChunkTagPositional) return true;
      if (tag == kChunkTagNames) return owner.GetChunkParameterName(index) == names[static_cast<size_t>(j)];
      return owner.GetChunkParameterId(index) == ids[static_cast<size_t>(j)];
    };
    int used = -1;
    if (count > 0) {
      if (cursor >= count) cursor = 0;
      if (matches(cursor)) {
        used = cursor;
      } else {
        // Out of step, the search restarts at index 0. For owner ids 10, 20, 30 and chunk ids 10,
        // 30, 20, the targets become 0, 2, 1.
        for (int i = 0; i < count; ++i)
          if (matches(i)) {
            used = i;
            break;
          }
      }
    }
    if (used >= 0)
      cursor = used + 1;
    else
      missing = true;
    // An entry without a match keeps -1. The cursor stays where it was, so one unknown entry does
    // not put the following ones out of step.
    target[static_cast<size_t>(j)] = used;
  }
  std::vector<std::vector<CString>> texts(static_cast<size_t>(n));
  // Texts of unmatched parameters are read as well, because the records after them can only be
  // found by reading past each text.
  for (int32_t j = 0; j < n; ++j) {
    auto& row = texts[static_cast<size_t>(j)];
    row.reserve(static_cast<size_t>(p));
    for (int32_t e = 0; e < p; ++e) row.push_back(ReadText(ar));
  }

  // Patch parameter records. A record of an id the patch memory does not
  // hold cannot be skipped (its size depends on the type): reading stops
  // there, what came before is applied and the user is told.
  std::vector<StagedRecord> records;
  for (int32_t r = 0; r < m; ++r) {
    // Record ids follow the n container ids: with n = 3, record 0 uses ids[3]. For the older tags
    // m is 0 and this loop does not run.
    const int32_t id = ids[static_cast<size_t>(n + r)];
    PatchValueType type;
    if (!owner.GetPatchParameterType(id, type)) {
      missing = true;
      break;
    }
    const int32_t c = ReadCount(ar, MinValueBytes(type));
    StagedRecord rec{id, {}};
    rec.values.reserve(static_cast<size_t>(c));
    for (int32_t e = 0; e < c; ++e) rec.values.push_back(ReadValue(ar, type));
    records.push_back(std::move(rec));
  }

  // --- apply ---
  for (int32_t e = 0; e < p; ++e)
    if (auto k = map.PatchOf(e, p)) owner.SetPatchName(patchNames[static_cast<size_t>(e)], *k);
  for (int32_t j = 0; j < n; ++j) {
    const int index = target[static_cast<size_t>(j)];
    if (index < 0) continue;
    for (int32_t e = 0; e < p; ++e)
      if (auto k = map.PatchOf(e, p))
        owner.SetChunkParameterText(index, *k, texts[static_cast<size_t>(j)][static_cast<size_t>(e)]);
  }
  for (const StagedRecord& rec : records) {
    const int entries = static_cast<int>(rec.values.size());
    bool coversCurrent = false;
    for (int e = 0; e < entries; ++e) {
      if (auto k = map.PatchOf(e, entries)) {
        owner.SetPatchValue(rec.id, *k, rec.values[static_cast<size_t>(e)]);
        coversCurrent = coversCurrent || *k == map.current;
      }
    }
    // Runs once per record, after its values are stored, since the parameter takes up the current
    // patch's value here. If the current patch is 5 and a full read brings 3 entries, patches 0 to
    // 2 change and this is skipped.
    if (coversCurrent) owner.SelectPatch(rec.id, map.current);
  }
  // One message per read, however many entries went unmatched, and after the rest has been
  // applied.
  if (missing) owner.ShowMessage(kMissingMessage);
  return ChunkReadResult::Applied;
}

std::vector<uint8_t> WriteProgramChunkBytes(IProgramChunkOwner& owner, bool currentOnly) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    WriteProgramChunk(owner, ar, currentOnly);
    // Close flushes what the archive still buffers, so it must come before the file's data and
    // length are taken.
    ar.Close();
  }
  const BYTE* data = file.GetData();
  return std::vector<uint8_t>(data, data + file.GetLength());
}

ChunkReadResult ReadProgramChunkBytes(IProgramChunkOwner& owner, const void* data, size_t size, bool currentOnly) {
  // The file takes its length as a 32-bit UINT; without this check a size of 0x100000000 would be
  // cut to 0.
  if (size > 0xFFFFFFFFu) AfxThrowArchiveException(CArchiveException::endOfFile);
  // The file wants a writable buffer while data is const. The copy is declared before file and ar,
  // so it outlives both.
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  CMemFile file(copy.data(), static_cast<UINT>(copy.size()));
  CArchive ar(&file, CArchive::load);
  return ReadProgramChunk(owner, ar, currentOnly);
}

}  // namespace tw
