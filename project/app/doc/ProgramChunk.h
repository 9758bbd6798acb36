// ProgramChunk: the byte layout in which a container's programs travel to
// and from the host (the plug-in's getChunk and setChunk).
//
// A chunk holds the program names, the value texts of the container's own
// chunk parameters and the per-patch values of every patch parameter.
// Hosts keep chunks in their projects, so the layout written (tag 852171)
// and the older tags read (852154, 852170, 852218) are fixed:
//
//   int32 tag 852171, int32 N (container parameters), int32 M (patch
//   parameters), N ids, M ids (ascending), int32 P (1: the current patch
//   only; else 128), P names, N x P value texts (parameter by parameter,
//   patch by patch), M records {int32 count, count values: IEEE single for
//   a float, int16 for a list, archive text for a text parameter}.
//   852154: N ids (unused; parameters by position), no M, no records.
//   852170: N ids, no M, no records.   852218: N names, no M, no records.
//
// Reading parses the whole chunk first and changes nothing until it has
// been read to its end, so a damaged or truncated chunk (the archive's
// end-of-file exception, or a count that cannot fit the bytes left) leaves
// the programs as they were. When only the current patch is wanted, the
// entries of the current patch are applied: the only entry of a one-patch
// chunk, or entry number "current patch" of a bank chunk; the rest of the
// chunk is still parsed in full so every later field is read in its place.
//
// The container side is reached through IProgramChunkOwner: the patch
// memory and the container's chunk parameter list implement it.
//
// Threads: GUI thread (or under the document's lock); allocates.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/classlib/CString.h"

class CArchive;

namespace tw {

inline constexpr int32_t kChunkTagPositional = 852154;
inline constexpr int32_t kChunkTagIds = 852170;
inline constexpr int32_t kChunkTagCurrent = 852171;
inline constexpr int32_t kChunkTagNames = 852218;
inline constexpr int kChunkPatchCount = 128;

enum class PatchValueType { Float, List, Text };

struct PatchValue {
  float f = 0.0f;
  int16_t list = 0;
  CString text;
};

class IProgramChunkOwner {
public:
  virtual ~IProgramChunkOwner() = default;

  virtual int GetCurrentPatch() = 0;
  // Unnamed patches answer their default name.
  virtual CString GetPatchName(int patch) = 0;
  virtual void SetPatchName(const CString& name, int patch) = 0;

  // The container's chunk parameters, in list order.
  virtual int GetChunkParameterCount() = 0;
  virtual int32_t GetChunkParameterId(int index) = 0;
  virtual CString GetChunkParameterName(int index) = 0;
  // A panel control answers (stores) the value of that patch; any other
  // parameter its current value (takes the text as its value).
  virtual CString GetChunkParameterText(int index, int patch) = 0;
  virtual void SetChunkParameterText(int index, int patch, const CString& text) = 0;

  // The patch parameters' ids in ascending order.
  virtual std::vector<int32_t> GetPatchParameterIds() = 0;
  // The value type of a patch parameter; false when no parameter has the id.
  virtual bool GetPatchParameterType(int32_t id, PatchValueType& type) = 0;
  virtual PatchValue GetPatchValue(int32_t id, int patch) = 0;
  virtual void SetPatchValue(int32_t id, int patch, const PatchValue& value) = 0;
  // The parameter takes the current patch's value on its pins and DSP twin.
  virtual void SelectPatch(int32_t id, int patch) = 0;

  // "Some parameters could not be loaded" and the like (never blocks).
  virtual void ShowMessage(const char* text) = 0;
};

enum class ChunkReadResult {
  Applied,     // read and applied
  UnknownTag,  // not a chunk of any known tag: nothing changed
};

// Writes the chunk (tag 852171) into a storing archive.
void WriteProgramChunk(IProgramChunkOwner& owner, CArchive& ar, bool currentOnly);

// Reads a chunk of any accepted tag from a loading archive. Throws the
// archive's exception for data that ends early or counts that cannot fit,
// with nothing changed.
ChunkReadResult ReadProgramChunk(IProgramChunkOwner& owner, CArchive& ar, bool currentOnly);

// The same over bytes in memory (what setChunk and getChunk hand over).
std::vector<uint8_t> WriteProgramChunkBytes(IProgramChunkOwner& owner, bool currentOnly);
ChunkReadResult ReadProgramChunkBytes(IProgramChunkOwner& owner, const void* data, size_t size, bool currentOnly);

}  // namespace tw
