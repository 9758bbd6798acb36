#include "tools/plughost/SoundLayout.h"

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

std::string damaged(const std::string& why) { return "the file is damaged: " + why; }

// The fields a chunk of this id holds whatever its size, and the records
// whose count follows them: a chunk too short for them is damaged.
struct Fields {
  const char* id;
  uint32_t size;
};
const Fields kWaveFields[] = {{"fmt ", 16}, {"LIST", 4}, {"smpl", 36}, {"cue ", 4},   {"ds64", 28},  {"acid", 24},
                              {"inst", 7},  {"fact", 4}, {"PEAK", 8},  {"bext", 602}, {"cart", 2048}};
const Fields kListEntryFields[] = {{"labl", 4}, {"note", 4}, {"ltxt", 20}, {"ever", 4}};
const Fields kAiffFields[] = {{"COMM", 18}, {"SSND", 8}, {"FVER", 4}};
const Fields kCafFields[] = {{"desc", 32}, {"data", 4}, {"pakt", 24}};
const Fields kW64Fields[] = {{"fmt ", 16}};

struct Records {
  const char* id;
  uint32_t countAt;  // where the count is, from the chunk's body
  uint32_t first;    // where the first record starts
  uint32_t size;     // bytes a record takes
  const char* what;
};
const Records kWaveRecords[] = {
    {"smpl", 28, 36, 24, "loops"}, {"cue ", 0, 4, 24, "cue points"}, {"ds64", 24, 28, 12, "table entries"}};

// The most bytes of a chunk that describes the samples ('fmt ', 'COMM',
// 'kuki', 'pakt', ...) that the header takes: far more than any holds.
constexpr uint64_t kMaxKeptChunk = 16u << 20;

// W64's GUIDs: the file's, its form's; a chunk's is its name and the rest
// of the form's.
constexpr uint8_t kW64Riff[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                  0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr uint8_t kW64Wave[16] = {'w',  'a',  'v',  'e',  0xF3, 0xAC, 0xD3, 0x11,
                                  0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

// How the chunks of a file or list follow each other.
struct Course {
  uint64_t end;             // of the file or list
  int idBytes;              // 4, or 16 (W64: a GUID, whose first 4 bytes name it)
  int sizeBytes;            // 4, or 8 (CAF, W64; a W64 size counts the chunk's header)
  int align;                // bodies are padded to a multiple of this
  const char* samples;      // the chunk of the samples: it may run past the end
  const std::string& list;  // " in the 'LIST' chunk at byte N" for a list's entries, else empty

  uint64_t headerBytes() const { return uint64_t(idBytes + sizeBytes); }
  uint64_t padding(uint64_t size) const { return (uint64_t(align) - size % uint64_t(align)) % uint64_t(align); }
};

// A canonical header being written, in the byte order of its format.
class HeaderWriter {
public:
  explicit HeaderWriter(bool bigEndian) : big_(bigEndian) {}
  void id(const char* id) { bytes(id, 4); }
  void u32(uint64_t v) { number(v, 4); }
  void u64(uint64_t v) { number(v, 8); }
  void bytes(const void* b, size_t n) {
    const auto* p = static_cast<const uint8_t*>(b);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  // A chunk's header in the course's form, for a body of `size` bytes.
  void chunkHeader(const Course& c, const char* name, uint64_t size) {
    id(name);
    if (c.idBytes == 16) bytes(kW64Wave + 4, 12);
    number(c.idBytes == 16 ? c.headerBytes() + size : size, c.sizeBytes);
  }
  // A chunk and its padding.
  void chunk(const Course& c, const char* name, const std::vector<uint8_t>& body) {
    chunkHeader(c, name, body.size());
    bytes(body.data(), body.size());
    bytes_.resize(bytes_.size() + c.padding(body.size()));
  }
  void set32(size_t at, uint64_t v) { number(v, 4, at); }
  void set64(size_t at, uint64_t v) { number(v, 8, at); }
  size_t size() const { return bytes_.size(); }
  std::vector<uint8_t> take() { return std::move(bytes_); }

private:
  void number(uint64_t v, int n, size_t at = SIZE_MAX) {
    if (at == SIZE_MAX) {
      at = bytes_.size();
      bytes_.resize(at + size_t(n));
    }
    for (int i = 0; i < n; ++i) bytes_[at + size_t(i)] = uint8_t(v >> (8 * (big_ ? n - 1 - i : i)));
  }
  bool big_;
  std::vector<uint8_t> bytes_;
};

class Walk {
public:
  Walk(uint64_t length, const ByteReader& readAt) : length_(length), readAt_(readAt) {}

  std::string run(SoundLayout& out) {
    out = SoundLayout{};
    out.dataBytes = length_;
    uint8_t head[40];
    if (!read(0, head, 12)) return {};
    if ((is(head, "RIFF") || is(head, "RIFX") || is(head, "RF64")) && is(head + 8, "WAVE")) return wave(head, out);
    if (is(head, "FORM") && (is(head + 8, "AIFF") || is(head + 8, "AIFC"))) return aiff(head, out);
    if (is(head, "caff")) return caf(head, out);
    if (read(0, head, 40) && std::memcmp(head, kW64Riff, 16) == 0 && std::memcmp(head + 24, kW64Wave, 16) == 0)
      return w64(out);
    return {};
  }

private:
  // A chunk met on a walk.
  struct Chunk {
    uint8_t id[4];
    uint64_t pos;   // of its header
    uint64_t body;  // where its body starts
    uint64_t size;  // the size of its body (for the samples, what they take)
    uint64_t left;  // bytes from its body to the end of what holds it
  };

  // Walks the chunks from pos on, each held to the end, and hands each to
  // visit (an error it returns ends the walk); the first chunk of the
  // samples is kept. A file's walk ends at bytes that hold no chunk: too
  // few for a header, a name that is not text (but W64 names chunks with
  // GUIDs), an ID3 version 1 tag. A list's entries fill their list.
  template <class Visit>
  std::string walk(uint64_t pos, const Course& c, Visit visit) {
    const uint64_t headerBytes = c.headerBytes();
    const bool inList = !c.list.empty(), w64 = c.idBytes == 16;
    uint8_t h[24];
    while (pos < c.end) {
      const uint64_t rest = c.end - pos;
      if (rest < headerBytes) {
        if (!inList) break;
        return damaged(at(kList, listPos_, "") + " ends in " + std::to_string(rest) + " bytes at byte " +
                       std::to_string(pos) + " that hold no chunk");
      }
      if (!read(pos, h, size_t(headerBytes))) break;
      if (!inList && !w64 && (!printable(h) || (c.end - pos == 128 && std::memcmp(h, "TAG", 3) == 0))) break;
      Chunk k;
      std::memcpy(k.id, h, 4);
      k.pos = pos;
      k.body = pos + headerBytes;
      k.left = c.end - k.body;
      k.size = c.sizeBytes == 4 ? u32(h + c.idBytes) : u64(h + c.idBytes);
      if (w64) {
        if (k.size < headerBytes)
          return damaged(at(k.id, k.pos, "") + " claims " + std::to_string(k.size) + " bytes, fewer than its header");
        k.size -= headerBytes;
      }
      const bool samples = c.samples != nullptr && is(k.id, c.samples);
      if (samples) k.size = samplesSize(k);
      if (k.size > k.left && !samples) return claims(k, c.list);
      if (samples && !haveSamples_) {
        haveSamples_ = true;
        samples_ = k;
      }
      if (std::string why = visit(k); !why.empty()) return why;
      if (k.size >= k.left) break;  // the last chunk, its padding perhaps missing
      pos = k.body + k.size + c.padding(k.size);
    }
    return {};
  }

  // The size of the samples' chunk: an RF64 file keeps it in 'ds64', a CAF
  // file may leave it open (-1) to the file's end.
  uint64_t samplesSize(const Chunk& k) const {
    if (rf64_ && haveDs64_ && k.size == 0xFFFFFFFF) return ds64Data_;
    if (caf_ && k.size == UINT64_MAX) return k.left;
    return k.size;
  }

  // After a walk: what it found wrong, or the chunk that describes the
  // samples, or the samples, that it did not find.
  std::string lacking(const std::string& why, const char* format, const char* samples) const {
    if (!why.empty()) return why;
    if (kept(format) == nullptr) return damaged("it has no '" + std::string(format) + "' chunk");
    if (!haveSamples_) return damaged("it has no '" + std::string(samples) + "' chunk");
    return {};
  }

  // The samples: the bytes of their chunk that the file holds, from `skip`
  // bytes into it.
  void placeSamples(SoundLayout& out, uint64_t skip) const {
    const uint64_t there = std::min(samples_.size, samples_.left);
    out.dataOffset = samples_.body + skip;
    out.dataBytes = there > skip ? there - skip : 0;
  }

  // --- WAVE: RIFF, RIFX and RF64; W64 ---

  std::string wave(const uint8_t* head, SoundLayout& out) {
    rf64_ = is(head, "RF64");
    big_ = is(head, "RIFX");
    uint64_t ds64Frames = 0;
    const std::string file;
    const Course course{length_, 4, 4, 2, "data", file};
    std::string why = walk(12, course, [&](const Chunk& k) -> std::string {
      if (rf64_ && k.pos == 12 && !is(k.id, "ds64"))
        return damaged("its first chunk '" + idText(k.id) + "' is not the 'ds64' chunk that an RF64 file begins with");
      if (is(k.id, "data")) return {};
      if (std::string why = fieldDamage(k, kWaveFields, kWaveRecords, ""); !why.empty()) return why;
      if (is(k.id, "LIST")) return listDamage(k);
      if (is(k.id, "ds64") && rf64_ && !haveDs64_) {
        uint8_t sizes[24];
        if (!read(k.body, sizes, sizeof sizes)) return {};
        haveDs64_ = true;
        ds64Data_ = u64(sizes + 8);
        ds64Frames = u64(sizes + 16);
      }
      return keepFirst(k, {"fmt ", "fact"});
    });
    if (why = lacking(why, "fmt ", "data"); !why.empty()) return why;
    placeSamples(out, 0);

    HeaderWriter h(big_);
    h.id(rf64_ ? "RF64" : big_ ? "RIFX" : "RIFF");
    h.u32(0);
    h.id("WAVE");
    size_t riff64At = 0;
    if (rf64_) {
      h.chunkHeader(course, "ds64", 28);
      riff64At = h.size();
      h.u64(0);
      h.u64(out.dataBytes);
      h.u64(ds64Frames);
      h.u32(0);
    }
    writeKept(h, course, {"fmt ", "fact"});
    h.chunkHeader(course, "data", rf64_ ? 0xFFFFFFFF : out.dataBytes);
    const uint64_t riffSize = h.size() - 8 + out.dataBytes;
    h.set32(4, rf64_ ? 0xFFFFFFFF : std::min<uint64_t>(riffSize, 0xFFFFFFFF));
    if (rf64_) h.set64(riff64At, riffSize);
    out.header = h.take();
    return {};
  }

  // The entries of the list k (of 4 bytes or more). Those of 'INFO', 'adtl'
  // and 'exif' lists must fill their list; lists of other types hold bytes
  // of their own, which are not read.
  std::string listDamage(const Chunk& k) {
    uint8_t type[4];
    if (!read(k.body, type, sizeof type)) return {};
    if (!(is(type, "INFO") || is(type, "adtl") || is(type, "exif"))) return {};
    listPos_ = k.pos;
    const std::string inside = " in the 'LIST' chunk at byte " + std::to_string(k.pos);
    const Course course{k.body + k.size, 4, 4, 2, nullptr, inside};
    return walk(k.body + 4, course, [&](const Chunk& e) { return fieldDamage(e, kListEntryFields, {}, inside); });
  }

  std::string w64(SoundLayout& out) {
    const std::string file;
    const Course course{length_, 16, 8, 8, "data", file};
    std::string why = walk(40, course, [&](const Chunk& k) -> std::string {
      if (is(k.id, "data")) return {};
      if (std::string why = fieldDamage(k, kW64Fields, {}, ""); !why.empty()) return why;
      return keepFirst(k, {"fmt ", "fact"});
    });
    if (why = lacking(why, "fmt ", "data"); !why.empty()) return why;
    placeSamples(out, 0);

    HeaderWriter h(false);
    h.bytes(kW64Riff, 16);
    h.u64(0);
    h.bytes(kW64Wave, 16);
    writeKept(h, course, {"fmt ", "fact"});
    h.chunkHeader(course, "data", out.dataBytes);
    h.set64(16, h.size() + out.dataBytes);
    out.header = h.take();
    return {};
  }

  // --- AIFF and AIFC ---

  std::string aiff(const uint8_t* head, SoundLayout& out) {
    big_ = true;
    const bool aifc = is(head + 8, "AIFC");
    uint64_t offset = 0;
    uint32_t blockSize = 0;
    const std::string file;
    const Course course{length_, 4, 4, 2, "SSND", file};
    std::string why = walk(12, course, [&](const Chunk& k) -> std::string {
      if (std::string why = fieldDamage(k, kAiffFields, {}, ""); !why.empty()) return why;
      // AIFC adds the compression type and its name.
      if (is(k.id, "COMM") && aifc && k.size < 22) return holds(k, 22, "");
      if (is(k.id, "FVER") && k.size != 4) return {};
      if (k.pos == samples_.pos) {
        uint8_t fields[8];
        if (!read(k.body, fields, sizeof fields)) return {};
        offset = u32(fields);
        blockSize = u32(fields + 4);
        if (offset > k.size - 8)
          return damaged(at(k.id, k.pos, "") + " puts its samples " + std::to_string(offset) + " bytes on where " +
                         std::to_string(k.size - 8) + " remain");
      }
      return keepFirst(k, {"COMM", "FVER"});
    });
    if (why = lacking(why, "COMM", "SSND"); !why.empty()) return why;
    placeSamples(out, 8 + offset);

    HeaderWriter h(true);
    h.id("FORM");
    h.u32(0);
    h.id(aifc ? "AIFC" : "AIFF");
    writeKept(h, course, {"FVER", "COMM"});
    h.chunkHeader(course, "SSND", 8 + out.dataBytes);
    h.u32(0);
    h.u32(blockSize);
    h.set32(4, h.size() - 8 + out.dataBytes);
    out.header = h.take();
    return {};
  }

  // --- CAF ---

  std::string caf(const uint8_t* head, SoundLayout& out) {
    caf_ = big_ = true;
    uint32_t edits = 0;
    const std::string file;
    const Course course{length_, 4, 8, 1, "data", file};
    std::string why = walk(8, course, [&](const Chunk& k) -> std::string {
      if (std::string why = fieldDamage(k, kCafFields, {}, ""); !why.empty()) return why;
      if (k.pos == samples_.pos) {
        uint8_t count[4];
        if (read(k.body, count, sizeof count)) edits = u32(count);
        return {};
      }
      return keepFirst(k, {"desc", "kuki", "pakt"});
    });
    if (why = lacking(why, "desc", "data"); !why.empty()) return why;
    placeSamples(out, 4);

    HeaderWriter h(true);
    h.bytes(head, 8);
    writeKept(h, course, {"desc", "kuki", "pakt"});
    h.chunkHeader(course, "data", 4 + out.dataBytes);
    h.u32(edits);
    out.header = h.take();
    return {};
  }

  // --- the chunks kept ---

  const std::vector<uint8_t>* kept(const char* id) const {
    for (const auto& [name, body] : kept_)
      if (name == id) return &body;
    return nullptr;
  }

  // Keeps the body of chunk k (which fits the file) if it is the first of
  // its id among `ids`.
  std::string keepFirst(const Chunk& k, std::initializer_list<const char*> ids) {
    for (const char* id : ids) {
      if (!is(k.id, id) || kept(id) != nullptr) continue;
      if (k.size > kMaxKeptChunk)
        return damaged(at(k.id, k.pos, "") + " holds " + std::to_string(k.size) +
                       " bytes, more than a description of samples takes");
      std::vector<uint8_t> body(size_t(k.size));
      if (!body.empty() && !read(k.body, body.data(), body.size())) return {};
      kept_.emplace_back(id, std::move(body));
    }
    return {};
  }

  void writeKept(HeaderWriter& h, const Course& c, std::initializer_list<const char*> ids) const {
    for (const char* id : ids)
      if (const std::vector<uint8_t>* body = kept(id)) h.chunk(c, id, *body);
  }

  // --- reading and telling ---

  bool read(uint64_t at, uint8_t* out, size_t n) { return at <= length_ && n <= length_ - at && readAt_(at, out, n); }

  uint32_t u32(const uint8_t* p) const {
    return big_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  uint64_t u64(const uint8_t* p) const {
    const uint64_t a = u32(p), b = u32(p + 4);
    return big_ ? a << 32 | b : b << 32 | a;
  }

  static std::string at(const uint8_t* id, uint64_t pos, const std::string& inside) {
    return "its '" + idText(id) + "' chunk at byte " + std::to_string(pos) + inside;
  }

  static std::string claims(const Chunk& k, const std::string& inside) {
    return damaged(at(k.id, k.pos, inside) + " claims " + std::to_string(k.size) + " bytes where " +
                   std::to_string(k.left) + " remain");
  }

  static std::string holds(const Chunk& k, uint64_t fields, const std::string& inside) {
    return damaged(at(k.id, k.pos, inside) + " holds " + std::to_string(std::min(k.size, k.left)) +
                   " bytes where its fields take " + std::to_string(fields));
  }

  // Chunk k against the fields its id takes and the records it counts.
  std::string fieldDamage(const Chunk& k, std::span<const Fields> fields, std::span<const Records> records,
                          const std::string& inside) {
    const uint64_t size = std::min(k.size, k.left);
    for (const Fields& f : fields)
      if (is(k.id, f.id) && size < f.size) return holds(k, f.size, inside);
    for (const Records& r : records) {
      if (!is(k.id, r.id)) continue;
      uint8_t count[4];
      if (!read(k.body + r.countAt, count, sizeof count)) return {};
      const uint64_t n = u32(count);
      if (r.first + n * r.size > size)
        return damaged(at(k.id, k.pos, inside) + " counts " + std::to_string(n) + " " + r.what + " of " +
                       std::to_string(r.size) + " bytes where " + std::to_string(size - r.first) + " bytes remain");
    }
    return {};
  }

  static constexpr uint8_t kList[4] = {'L', 'I', 'S', 'T'};

  uint64_t length_;
  const ByteReader& readAt_;
  bool big_ = false;
  bool rf64_ = false;
  bool caf_ = false;
  bool haveDs64_ = false;
  uint64_t ds64Data_ = 0;  // the data size a 'ds64' chunk gives
  uint64_t listPos_ = 0;   // of the list whose entries are walked
  std::vector<std::pair<std::string, std::vector<uint8_t>>> kept_;
  bool haveSamples_ = false;
  Chunk samples_{};  // the first chunk of the samples
};

}  // namespace

std::string layOutSoundFile(uint64_t length, const ByteReader& readAt, SoundLayout& layout) {
  return Walk(length, readAt).run(layout);
}

}  // namespace tw::plughost
