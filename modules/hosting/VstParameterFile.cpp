/*
 * Converts between a plug-in's programs and the bytes of a program or bank file. Both directions
 * walk the same layout: a bank header for banks only, then the program records back to back. The
 * decoder moves one offset through the file and checks each step against the bytes left, so a
 * failure at any record discards those already read.
 */
#include "modules/hosting/VstParameterFile.h"

#include <algorithm>
#include <cstring>

#include "platform/vst2/FxFile.h"

namespace tw {

namespace vst2 = platform::vst2;

namespace {

constexpr size_t kNameBytes = 28;
const char* const kNotCompatible = "This file not compatible\n";

void PutRecord(std::vector<uint8_t>& out, int32_t fxId, int32_t fxVersion, const VstParameterProgram& p) {
  vst2::FxProgramHeader h;
  h.byteSize = 0;
  h.fxMagic = vst2::kFxProgramMagic;
  h.fxID = fxId;
  h.fxVersion = fxVersion;
  h.numParams = static_cast<int32_t>(p.values.size());
  // At most 27 bytes are copied, which keeps the last of the 28 free for the terminating zero.
  std::memcpy(h.prgName, p.name.data(), std::min(p.name.size(), kNameBytes - 1));
  // Kept as an offset, not a pointer, because resize may move the buffer.
  const size_t at = out.size();
  out.resize(at + vst2::kFxProgramHeaderSize + 4 * p.values.size());
  vst2::encodeFxProgramHeader(h, out.data() + at);
  uint8_t* v = out.data() + at + vst2::kFxProgramHeaderSize;
  for (float x : p.values) {
    vst2::writeBigEndianFloat(v, x);
    v += 4;
  }
}

}  // namespace

std::vector<uint8_t> EncodeVstParameterFile(bool program, int32_t fxId, int32_t fxVersion,
                                            const std::vector<VstParameterProgram>& programs) {
  std::vector<uint8_t> out;
  if (!program) {
    vst2::FxBankHeader h;
    h.byteSize = 0;
    h.fxMagic = vst2::kFxBankMagic;
    h.fxID = fxId;
    h.fxVersion = fxVersion;
    h.numPrograms = static_cast<int32_t>(programs.size());
    out.resize(vst2::kFxBankHeaderSize);
    vst2::encodeFxBankHeader(h, out.data());
  }
  for (const VstParameterProgram& p : programs) {
    PutRecord(out, fxId, fxVersion, p);
    // A program file holds just the first entry; with an empty list the result is empty.
    if (program) break;
  }
  return out;
}

bool DecodeVstParameterFile(bool program, const std::vector<uint8_t>& file, int32_t fxId, int programCount,
                            int paramCount, std::vector<VstParameterProgram>& out, std::string& message) {
  out.clear();
  auto truncated = [&] {
    out.clear();
    message = "This file is damaged: it ends inside a program.\n";
    return false;
  };
  size_t at = 0;
  if (!program) {
    if (file.size() < vst2::kFxBankHeaderSize) return truncated();
    // The fxID follows four 4-byte fields, hence offset 16.
    if (static_cast<int32_t>(vst2::readBigEndian32(file.data() + 16)) != fxId) {
      message = kNotCompatible;
      return false;
    }
    at = vst2::kFxBankHeaderSize;
  }
  // The plug-in's program count sets how many records are read. A count of zero or less reads none
  // and succeeds, and bytes after the last record are not looked at.
  const int records = program ? 1 : std::max(programCount, 0);
  const size_t keep = static_cast<size_t>(std::max(paramCount, 0));
  out.reserve(static_cast<size_t>(records));
  for (int r = 0; r < records; ++r) {
    vst2::FxProgramHeader h;
    if (!vst2::decodeFxProgramHeader(file.data() + at, file.size() - at, h)) return truncated();
    if (h.fxID != fxId) {
      out.clear();
      message = kNotCompatible;
      return false;
    }
    at += vst2::kFxProgramHeaderSize;
    // The announced count is checked against the bytes left before any
    // value is read.
    const uint64_t count = static_cast<uint32_t>(h.numParams);
    // The product is formed in 64 bits, as four times a large 32-bit count would wrap and pass the
    // check. Passing it also keeps `at` within the file, so the next subtraction cannot go below
    // zero.
    if (h.numParams < 0 || count * 4 > file.size() - at) return truncated();
    VstParameterProgram p;
    p.name = h.prgName;
    p.values.resize(std::min<size_t>(count, keep));
    for (size_t i = 0; i < p.values.size(); ++i) p.values[i] = vst2::readBigEndianFloat(file.data() + at + 4 * i);
    // Skips all announced values, not just the kept ones: with 10 in the record and 8 parameters,
    // 8 are read and the offset moves 40 bytes to the next record.
    at += static_cast<size_t>(count) * 4;
    out.push_back(std::move(p));
  }
  return true;
}

}  // namespace tw
