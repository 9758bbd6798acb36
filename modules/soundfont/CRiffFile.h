// CRiffFile: walks a RIFF file and loads the chunks a caller asked for.
//
// A caller lists the chunks it wants (riff_match: the enclosing form or LIST
// type, the chunk id, where the data, the record count and the data offset
// go), opens the file (ReadHeader checks the "RIFF" form and returns its
// type) and calls ReadChunks, which walks every chunk of the form and of
// its LIST chunks and fills the matches. Used by the SoundFont and WAVE
// readers.
//
// Hostile files: every chunk header is checked against the bytes its parent
// (and the file) really holds before anything is allocated or read; a chunk
// that claims more than that ends the walk, as does a LIST nested deeper
// than kMaxDepth. What was read before stays.
//
// Not for the audio thread: reads the file and allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CFile;

class CRiffFile {
public:
  static constexpr int kMaxDepth = 8;

  struct riff_match {
    // description for people; list type and chunk id as four-character
    // texts; data receives the chunk bytes (with pad zero bytes before and
    // after them), count the chunk size / element size, offset the file
    // position of the chunk data. Each of them may be null.
    riff_match(const char* description, const char* listType, const char* chunkId, std::vector<uint8_t>* data,
               int32_t* count, int32_t elementSize, int32_t* offset = nullptr, size_t pad = 0);
    std::string description;
    uint32_t list_type;
    uint32_t chunk_id;
    std::vector<uint8_t>* data;
    int32_t* count;
    int32_t element_size;
    int32_t* offset;
    size_t pad;
  };

  CRiffFile() = default;
  ~CRiffFile() = default;
  CRiffFile(const CRiffFile&) = delete;
  CRiffFile& operator=(const CRiffFile&) = delete;

  void AddMatch(const riff_match& m) { m_matches.push_back(m); }
  // Reads from the file's current position (a disk file or a memory file).
  // 0 success (formType set), 1 failure.
  int Open(CFile* file, uint32_t& formType);
  int ReadHeader(uint32_t& formType);
  // Walks the whole form, fills the matches, closes. Returns 0.
  int ReadChunks();

  // The four bytes of a four-character text as one code (little-endian).
  static uint32_t FourCC(const char* text);

private:
  struct ChunkInfo {
    uint32_t id = 0;
    uint32_t type = 0;    // form or list type
    uint64_t cursor = 0;  // where the next child chunk starts
    uint64_t end = 0;     // end of the chunk's data (clipped to the file)
  };

  bool ReadAt(uint64_t position, void* buffer, uint32_t count);
  void LoadChunk(const riff_match& m, uint32_t size, uint64_t dataPos);
  void Close() { m_file = nullptr; }

  CFile* m_file = nullptr;
  std::vector<riff_match> m_matches;
  int m_level = 0;
  ChunkInfo m_stack[kMaxDepth];
  uint64_t m_file_end = 0;
};
