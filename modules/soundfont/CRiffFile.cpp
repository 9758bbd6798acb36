/*
 * Walks a RIFF file with an explicit stack of chunk ranges and delivers the chunks asked for. Open
 * notes the file length and lets ReadHeader put the form on level 0; ReadChunks then steps through
 * the children, pushes a level for a LIST and hands a wanted chunk to LoadChunk. Matches must be
 * added before ReadChunks, which lets go of the file at its end, so another walk needs Open again.
 * The caller keeps ownership of the file.
 */
#include "modules/soundfont/CRiffFile.h"

#include <cstring>

#include "platform/classlib/CFile.h"

namespace {
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
}  // namespace

CRiffFile::riff_match::riff_match(const char* description_, const char* listType, const char* chunkId,
                                  std::vector<uint8_t>* data_, int32_t* count_, int32_t elementSize, int32_t* offset_,
                                  size_t pad_)
    : description(description_),
      list_type(FourCC(listType)),
      chunk_id(FourCC(chunkId)),
      data(data_),
      count(count_),
      element_size(elementSize),
      offset(offset_),
      pad(pad_) {}

uint32_t CRiffFile::FourCC(const char* text) {
  uint8_t b[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 4 && text && text[i]; ++i) b[i] = static_cast<uint8_t>(text[i]);
  return Le32(b);
}

int CRiffFile::Open(CFile* file, uint32_t& formType) {
  m_file = file;
  m_level = 0;
  if (!m_file) return 1;
  try {
    m_file_end = m_file->GetLength();
  } catch (...) {
    Close();
    return 1;
  }
  return ReadHeader(formType);
}

bool CRiffFile::ReadAt(uint64_t position, void* buffer, uint32_t count) {
  try {
    if (m_file->Seek(static_cast<long long>(position), CFile::begin) != position) return false;
    return m_file->Read(buffer, count) == count;
  } catch (...) {
    return false;
  }
}

int CRiffFile::ReadHeader(uint32_t& formType) {
  if (!m_file) return 1;
  uint64_t start = 0;
  try {
    start = m_file->GetPosition();
  } catch (...) {
    Close();
    return 1;
  }
  uint8_t h[12];
  if (start + 12 > m_file_end || !ReadAt(start, h, 12) || Le32(h) != FourCC("RIFF")) {
    Close();
    return 1;
  }
  ChunkInfo& form = m_stack[0];
  form.id = Le32(h);
  form.type = Le32(h + 8);
  form.cursor = start + 12;
  // The size field counts from the form type on, so the 8 bytes of id and size are added: start 0
  // and size 100 end at 108, or at 60 if the file has only 60 bytes.
  const uint64_t declared = start + 8 + Le32(h + 4);
  form.end = declared < m_file_end ? declared : m_file_end;  // a cut file keeps what it holds
  m_level = 0;
  formType = form.type;
  return 0;
}

// Offset and count need no data vector. The bytes go into a local buffer first, so a failed read
// leaves the caller's old data and count as they were, though the offset is already set. Size 10
// with pad 4 gives 18 bytes, the chunk starting at index 4.
void CRiffFile::LoadChunk(const riff_match& m, uint32_t size, uint64_t dataPos) {
  if (m.offset) *m.offset = static_cast<int32_t>(dataPos);
  if (m.data) {
    std::vector<uint8_t> buffer(size + 2 * m.pad, 0);
    if (size && !ReadAt(dataPos, buffer.data() + m.pad, size)) return;  // unreadable: nothing delivered
    *m.data = std::move(buffer);
  }
  if (m.count && m.element_size > 0) *m.count = static_cast<int32_t>(size / static_cast<uint32_t>(m.element_size));
}

int CRiffFile::ReadChunks() {
  if (!m_file) return 0;
  const uint32_t kList = FourCC("LIST");
  for (;;) {
    ChunkInfo& parent = m_stack[m_level];
    uint8_t h[8];
    if (parent.cursor + 8 > parent.end || !ReadAt(parent.cursor, h, 8)) {
      if (m_level == 0) break;
      --m_level;  // ascend out of the LIST
      continue;
    }
    const uint32_t id = Le32(h);
    const uint32_t size = Le32(h + 4);
    const uint64_t dataPos = parent.cursor + 8;
    const uint64_t dataEnd = dataPos + size;
    if (dataEnd > parent.end) break;  // claims more than its parent holds
    // Chunks start on even offsets: data from 20 with size 5 ends at 25, and the next header is at
    // 26. Moving the parent on before descending makes the walk resume behind the LIST.
    parent.cursor = dataEnd + (size & 1u);
    if (id == kList) {
      uint8_t t[4];
      if (size < 4 || m_level + 1 >= kMaxDepth || !ReadAt(dataPos, t, 4)) break;
      ChunkInfo& list = m_stack[++m_level];
      list.id = id;
      list.type = Le32(t);
      list.cursor = dataPos + 4;
      list.end = dataEnd;
      continue;
    }
    // Searched backwards, so of two matches for the same chunk the one added last gets it, and
    // only that one.
    for (auto it = m_matches.rbegin(); it != m_matches.rend(); ++it) {
      if (it->list_type == parent.type && it->chunk_id == id) {
        LoadChunk(*it, size, dataPos);
        break;
      }
    }
  }
  Close();
  return 0;
}
