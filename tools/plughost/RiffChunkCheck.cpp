#include "tools/plughost/RiffChunkCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

namespace tw::plughost {

namespace {

bool printable(const uint8_t* id) {
  return std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c < 0x7F; });
}

bool is(const uint8_t* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

// A chunk id for a message: its characters, a byte that is not one as \xNN.
std::string idText(const uint8_t* id) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    if (id[i] >= 0x20 && id[i] < 0x7F && id[i] != '\\') {
      s += char(id[i]);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", id[i]);
      s += hex;
    }
  }
  return s;
}

// The fields libsndfile reads from a chunk of this id whatever the chunk's
// size: a shorter chunk would have it read on into the next one.
struct Fields {
  const char* id;
  uint32_t size;
};
const Fields kTopLevelFields[] = {{"LIST", 4}, {"smpl", 36}, {"cue ", 4}, {"ds64", 28},  {"acid", 24},
                                  {"inst", 7}, {"fact", 4},  {"PEAK", 8}, {"bext", 602}, {"cart", 2048}};
const Fields kListFields[] = {{"labl", 4}, {"note", 4}, {"ltxt", 20}, {"ever", 4}};

// A count of records that follow a chunk's fields.
struct Records {
  const char* id;
  uint32_t countAt;  // where the count is, from the chunk's body
  uint32_t first;    // where the first record starts
  uint32_t size;     // bytes a record takes
  const char* what;
};
const Records kTopLevelRecords[] = {
    {"smpl", 28, 36, 24, "loops"}, {"cue ", 0, 4, 24, "cue points"}, {"ds64", 24, 28, 12, "table entries"}};

class ChunkWalk {
public:
  ChunkWalk(uint64_t length, const ChunkReader& readAt) : length_(length), readAt_(readAt) {}

  std::string run() {
    uint8_t head[12];
    if (!read(0, head, sizeof head)) return {};
    rf64_ = is(head, "RF64");
    bigEndian_ = is(head, "RIFX");
    if (!(is(head, "RIFF") || rf64_ || bigEndian_) || !is(head + 8, "WAVE")) return {};
    uint64_t pos = sizeof head;
    uint8_t chunk[8];
    while (pos + sizeof chunk <= length_ && read(pos, chunk, sizeof chunk) && printable(chunk)) {
      const uint64_t left = length_ - pos - sizeof chunk;
      // An ID3 version 1 tag that a tagger appended: the last 128 bytes.
      if (length_ - pos == 128 && std::memcmp(chunk, "TAG", 3) == 0) break;
      uint64_t size = u32(chunk + 4);
      if (is(chunk, "data")) {
        // An RF64 file keeps its data size in 'ds64', and libsndfile walks
        // on from there whatever the chunk's own size says.
        if (rf64_ && ds64DataSize_ >= 0) size = uint64_t(ds64DataSize_);
        if (size > left) return {};
      } else {
        if (size > left) return claims(chunk, pos, size, left, "");
        if (std::string why = fieldDamage(chunk, pos, size, kTopLevelFields, kTopLevelRecords, ""); !why.empty())
          return why;
        if (is(chunk, "LIST")) {
          if (std::string why = listDamage(pos, size); !why.empty()) return why;
        } else if (is(chunk, "ds64")) {
          uint8_t data[8];
          if (!read(pos + sizeof chunk + 8, data, sizeof data)) return {};
          const uint64_t dataSize = uint64_t(u32(data + 4)) << 32 | u32(data);
          ds64DataSize_ = dataSize > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(dataSize);
        } else if (is(chunk, "cart")) {
          // libsndfile reads a 'cart' chunk's little-endian fields and goes
          // on reading a RIFX file's later chunks little-endian too (the
          // way it writes them), so they are walked the same way here.
          bigEndian_ = false;
        }
      }
      pos += sizeof chunk + size + (size & 1);
    }
    return {};
  }

private:
  bool read(uint64_t at, uint8_t* out, size_t n) { return at <= length_ && n <= length_ - at && readAt_(at, out, n); }

  uint32_t u32(const uint8_t* p) const {
    return bigEndian_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                      : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }

  static std::string at(const uint8_t* id, uint64_t pos, const std::string& inside) {
    return "its '" + idText(id) + "' chunk at byte " + std::to_string(pos) + inside;
  }

  static std::string claims(const uint8_t* id, uint64_t pos, uint64_t size, uint64_t left, const std::string& inside) {
    return "the file is damaged: " + at(id, pos, inside) + " claims " + std::to_string(size) + " bytes where " +
           std::to_string(left) + " remain";
  }

  // The chunk at pos, of `size` bytes that lie within the file, against its
  // fields and the records it counts.
  std::string fieldDamage(const uint8_t* id, uint64_t pos, uint64_t size, std::span<const Fields> fields,
                          std::span<const Records> records, const std::string& inside) {
    for (const Fields& f : fields)
      if (is(id, f.id) && size < f.size)
        return "the file is damaged: " + at(id, pos, inside) + " holds " + std::to_string(size) +
               " bytes where its fields take " + std::to_string(f.size);
    for (const Records& r : records) {
      if (!is(id, r.id)) continue;
      uint8_t count[4];
      if (!read(pos + 8 + r.countAt, count, sizeof count)) return {};
      const uint64_t n = u32(count);
      if (r.first + n * r.size > size)
        return "the file is damaged: " + at(id, pos, inside) + " counts " + std::to_string(n) + " " + r.what + " of " +
               std::to_string(r.size) + " bytes where " + std::to_string(size - r.first) + " bytes remain";
    }
    return {};
  }

  // The sub-chunks of the list at pos, held to the list. libsndfile walks
  // the entries of 'INFO', 'adtl' and 'exif' lists after the list's type;
  // the list is damaged where one does not fit it. A list of another type
  // it walks too, from the type on as though the type began a sub-chunk,
  // and it leaves the list at a sub-chunk too big for what remains, unless
  // the size wraps its count of the list's bytes past 32 bits.
  std::string listDamage(uint64_t pos, uint64_t size) {
    uint8_t type[4];
    if (!read(pos + 8, type, sizeof type)) return {};
    const bool entries = is(type, "INFO") || is(type, "adtl") || is(type, "exif");
    const uint8_t list[4] = {'L', 'I', 'S', 'T'};
    const std::string inside = " in the 'LIST' chunk at byte " + std::to_string(pos);
    const uint64_t body = pos + 8, end = body + size;
    uint64_t sub = entries ? body + 4 : body;
    uint8_t chunk[8];
    while (sub < end) {
      const uint64_t rest = end - sub;
      // A sub-chunk header cut by the list's end: libsndfile reads it on
      // into the bytes after the list.
      if (rest < sizeof chunk && (entries || !read(sub, chunk, sizeof chunk)))
        return "the file is damaged: " + at(list, pos, "") + " ends in " + std::to_string(rest) + " bytes at byte " +
               std::to_string(sub) + " that hold no chunk";
      if (rest >= sizeof chunk && !read(sub, chunk, sizeof chunk)) return {};
      const uint64_t left = rest < sizeof chunk ? 0 : rest - sizeof chunk;
      const uint64_t subSize = u32(chunk + 4);
      if (subSize > left) {
        const bool wraps = sub - body + sizeof chunk + subSize + 1 > 0xFFFFFFFF;
        if (entries || wraps) return claims(chunk, sub, subSize, left, inside);
        return {};
      }
      if (entries) {
        if (std::string why = fieldDamage(chunk, sub, subSize, kListFields, {}, inside); !why.empty()) return why;
      }
      // The last sub-chunk's pad byte may be missing; the walk ends anyway.
      sub += sizeof chunk + subSize + (subSize & 1);
    }
    return {};
  }

  uint64_t length_;
  const ChunkReader& readAt_;
  bool rf64_ = false;
  bool bigEndian_ = false;
  int64_t ds64DataSize_ = -1;  // the data size a 'ds64' chunk gives, -1 before one
};

}  // namespace

std::string riffChunkDamage(uint64_t length, const ChunkReader& readAt) { return ChunkWalk(length, readAt).run(); }

}  // namespace tw::plughost
