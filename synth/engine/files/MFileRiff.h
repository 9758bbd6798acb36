// MFileRiff: walks the chunk tree of a RIFF file and calls back per chunk.
//
// Layout (little-endian): a 12-byte header "RIFF", u32 size (of what
// follows, form type included), u32 form type; then chunks of u32 id, u32
// size, size bytes of data and one pad byte when size is odd. A "LIST" chunk
// holds a u32 list type followed by sub-chunks.
//
// Every chunk is checked twice: against the size its parent claims and
// against the real end of the file the walk reads, so a file whose sizes
// lie never sends a reader outside its data. A chunk that runs past its
// parent but stays inside the file is still reported once before the walk
// ends with 10; a chunk that runs past the end of the file is not reported.
// Lists nest at most kMaxDepth deep.
//
// Readers derive from it, accept their form type in fileHeaderCheck and
// receive listChunkGet/chunkGet; positions are offsets of chunk data in the
// file. Not real-time safe.
#pragma once

#include "synth/engine/files/MFile.h"

#include <cstdint>

class MFileRiff
{
  public:
    static constexpr int kMaxDepth = 32;

    MFileRiff() = default;
    virtual ~MFileRiff() = default;

    // Reads the header through file and walks the whole tree.
    virtual int parse(MFile* file, void* context);
    // A "LIST" of listType found in parentType; position/size of its
    // sub-chunks (the list type excluded).
    virtual int listChunkGet(uint32_t parentType, uint32_t listType, int position, int size, int depth,
                             void* context);
    // Any other chunk: position and size of its data.
    virtual int chunkGet(uint32_t parentType, uint32_t chunkId, int position, int size, int depth,
                         void* context);
    // Walks the sub-chunks of [position, position + size).
    virtual int listChunkParse(uint32_t parentType, int position, int size, int depth, void* context);
    virtual int riffHeaderCheck(uint32_t id);
    virtual int fileHeaderCheck(uint32_t formType);

    void readerSet(MFile* file) { m_file = file; }

    uint32_t riffId() const { return m_riffId; }
    uint32_t riffSize() const { return m_riffSize; }
    uint32_t formType() const { return m_formType; }

  protected:
    uint32_t m_riffId = 0;
    uint32_t m_riffSize = 0;
    uint32_t m_formType = 0;
    MFile* m_file = nullptr;
};
