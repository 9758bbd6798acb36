// What plughost hands libsndfile to read a sound file (any thread; it keeps
// no state).
//
// libsndfile walks every chunk of a WAVE, W64, AIFF or CAF file by the
// sizes the chunks state, and parses the metadata chunks it knows (lists,
// loops, cue points, strings, markers, ...). A damaged one can send that walk back to
// where it was, or keep it turning inside a chunk it has already read, for
// ever. So plughost walks these files itself, strictly: every chunk held to
// the bytes that hold it (the top-level chunks to the file, the entries of
// 'INFO', 'adtl' and 'exif' lists to their list), the chunks it reads fields
// from held to those fields and the records they count, every step forward.
// It keeps only the chunks that describe the samples ('fmt ', 'fact' and
// 'ds64' of a RIFF, RIFX or RF64 WAVE file, 'fmt ' and 'fact' of W64;
// 'COMM' and 'SSND' of AIFF and AIFC; 'desc', 'kuki', 'pakt' and 'data' of
// CAF) and builds a small canonical header of them in the file's own form. libsndfile reads that
// header followed by the sample bytes, and never sees another chunk.
//
// Files of other formats go to libsndfile as they are.
//
// What the walk lets through: samples that run past the file's end (files
// cut short keep the size they were meant to reach; the samples that are
// there are read), an odd-sized chunk whose pad byte is missing at the end
// of its list or file, lists of other types than the three above (their
// bytes are not read), bytes after the last chunk that hold no chunk name,
// and an ID3 version 1 tag appended to the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw::plughost {

// Reads n bytes at offset into out; false when it cannot. The walk reads
// only within the length it is given.
using ByteReader = std::function<bool(uint64_t offset, uint8_t* out, size_t n)>;

// What libsndfile reads: `header`, then `dataBytes` bytes of the file from
// `dataOffset`. With an empty header that is the file as it is.
struct SoundLayout {
  std::vector<uint8_t> header;
  uint64_t dataOffset = 0;
  uint64_t dataBytes = 0;
};

// Lays out a file of `length` bytes. Returns the reason it is refused, such
// as "the file is damaged: its 'LIST' chunk at byte 12 claims 4294967142
// bytes where 8 remain"; empty when `layout` is set.
std::string layOutSoundFile(uint64_t length, const ByteReader& readAt, SoundLayout& layout);

}  // namespace tw::plughost
