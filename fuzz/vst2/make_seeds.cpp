// Writes the seed corpus of the fxp/fxb fuzz target: programs with values
// and with a chunk, banks of version 1 and 2 with programs and with a chunk.
//   vst2_seeds DIR   ->  DIR/*.fxp, DIR/*.fxb
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vst2/FxFile.h"

namespace fs = std::filesystem;
using namespace platform::vst2;

namespace {

// Binary mode keeps the platform from translating newline bytes. The stream is a temporary, so the
// file is flushed and closed when the statement ends.
void save(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Grows the vector first and takes the write address afterwards, since the resize may move the
// storage.
void append32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(out.size() + 4);
  writeBigEndian32(out.data() + out.size() - 4, v);
}

// A program record: values, or (chunk non-empty) an opaque chunk.
std::vector<uint8_t> program(const char* name, const std::vector<float>& values, const std::string& chunk) {
  FxProgramHeader h;
  h.fxMagic = chunk.empty() ? kFxProgramMagic : kFxProgramChunkMagic;
  h.fxID = vstFourCC('T', 'e', 's', 't');
  h.fxVersion = 3;
  h.numParams = static_cast<VstInt32>(values.size());
  std::strncpy(h.prgName, name, sizeof h.prgName - 1);
  // Three values give 4 * 3 = 12 bytes; the chunk "opaque state" gives 4 bytes of length plus 12
  // of text, 16 in all.
  const size_t body = chunk.empty() ? 4 * values.size() : 4 + chunk.size();
  // The stored size leaves out the first eight bytes of the record, the magic and the size field
  // itself.
  h.byteSize = static_cast<VstInt32>(kFxProgramHeaderSize - 8 + body);
  std::vector<uint8_t> out(kFxProgramHeaderSize);
  encodeFxProgramHeader(h, out.data());
  if (chunk.empty()) {
    for (float v : values) {
      out.resize(out.size() + 4);
      writeBigEndianFloat(out.data() + out.size() - 4, v);
    }
  } else {
    append32(out, static_cast<uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// Each element of programs is a complete record with its own header, and they are joined without
// padding. A non-empty chunk takes their place in the body, though numPrograms still counts the
// vector.
std::vector<uint8_t> bank(int version, const std::vector<std::vector<uint8_t>>& programs, const std::string& chunk) {
  FxBankHeader h;
  h.fxMagic = chunk.empty() ? kFxBankMagic : kFxBankChunkMagic;
  h.version = version;
  h.fxID = vstFourCC('T', 'e', 's', 't');
  h.fxVersion = 3;
  h.numPrograms = static_cast<VstInt32>(programs.size());
  // Version 2 stores a non-zero index, so the field is visible in the seed; below version 2 the
  // decoder reports 0.
  h.currentProgram = version >= 2 ? 1 : 0;
  // Room for the header is reserved now and filled in last, because byteSize depends on the
  // finished length.
  std::vector<uint8_t> out(kFxBankHeaderSize);
  if (chunk.empty()) {
    for (const auto& p : programs) out.insert(out.end(), p.begin(), p.end());
  } else {
    append32(out, static_cast<uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  h.byteSize = static_cast<VstInt32>(out.size() - 8);
  encodeFxBankHeader(h, out.data());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];
  fs::create_directories(root);
  // Both records go into each program bank, so the version 1 and version 2 seeds differ only in
  // their headers.
  const auto a = program("Warm Pad", {0.0f, 0.25f, 1.0f}, "");
  const auto b = program("Bright", {0.5f, 0.75f, 0.125f}, "");
  save(root / "values.fxp", a);
  save(root / "chunk.fxp", program("Chunked", {}, "opaque state"));
  save(root / "programs_v1.fxb", bank(1, {a, b}, ""));
  save(root / "programs_v2.fxb", bank(2, {a, b}, ""));
  save(root / "chunk_v2.fxb", bank(2, {}, "opaque bank state"));
  return 0;
}
