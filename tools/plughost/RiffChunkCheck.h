// The chunk check plughost runs on a RIFF, RIFX or RF64 WAVE file before
// libsndfile opens it (any thread; it keeps no state).
//
// libsndfile walks a WAVE file's chunks, and the sub-chunks of its 'LIST'
// chunks, by the sizes they state. A size that wraps when libsndfile adds
// it to its offset (or pads it to even) sends that walk back to where it
// was, for ever. So every chunk and sub-chunk it will walk is walked here
// first and held to the bytes that hold it: the top-level chunks to the
// file, the entries of 'INFO', 'adtl' and 'exif' lists to their list. In
// lists of other types only a size that wraps is refused: libsndfile walks
// those from the list's type on and leaves them at a sub-chunk too big for
// what remains.
// The chunks libsndfile reads fields from ('smpl', 'cue ', 'ds64', 'acid',
// 'inst', 'fact', 'PEAK', 'bext', 'cart', the 'adtl' records, the 'exif'
// version) must hold those fields, and the records their counts promise.
//
// What is not refused: a 'data' chunk that runs past the file's end (files
// cut short keep the size they were meant to reach; the walk ends there),
// an odd-sized chunk whose pad byte is missing at the end of its list or
// file, bytes after the last chunk that hold no chunk name (the walk ends
// there, as libsndfile's does), and an ID3 version 1 tag appended to the
// file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tw::plughost {

// Reads n bytes at offset into out; false when it cannot. The check reads
// only within the length it is given.
using ChunkReader = std::function<bool(uint64_t offset, uint8_t* out, size_t n)>;

// The reason a file of `length` bytes is refused as damaged, such as
// "its 'LIST' chunk at byte 12 claims 4294967142 bytes where 8 remain";
// empty when the file is not a RIFF/RIFX/RF64 WAVE file or its chunks hold
// together.
std::string riffChunkDamage(uint64_t length, const ChunkReader& readAt);

}  // namespace tw::plughost
