/*
 * Converts program and bank headers between structs and stored bytes. The encoders and decoders
 * list the seven leading integers in file order and move them through the big-endian helpers at
 * offsets 0 to 24; only what follows differs. Decoding checks the length but not the magic numbers
 * or counts, which are left to the caller.
 */
#include "platform/vst2/FxFile.h"

#include <cstring>

namespace platform::vst2 {

uint32_t readBigEndian32(const uint8_t* p) {
  // The casts come before the shifts, since a byte of 0x80 or more shifted by 24 would overflow
  // int.
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void writeBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

float readBigEndianFloat(const uint8_t* p) {
  uint32_t bits = readBigEndian32(p);
  float f;
  // Copies the bit pattern, not the numeric value: 0x3F800000 becomes 1.0f.
  std::memcpy(&f, &bits, 4);
  return f;
}

void writeBigEndianFloat(uint8_t* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  writeBigEndian32(p, bits);
}

void encodeFxProgramHeader(const FxProgramHeader& h, uint8_t out[kFxProgramHeaderSize]) {
  const VstInt32 words[] = {h.chunkMagic, h.byteSize, h.fxMagic, h.version, h.fxID, h.fxVersion, h.numParams};
  for (size_t i = 0; i < 7; ++i) writeBigEndian32(out + 4 * i, uint32_t(words[i]));
  std::memcpy(out + 28, h.prgName, 28);
}

bool decodeFxProgramHeader(const uint8_t* in, size_t size, FxProgramHeader& h) {
  if (in == nullptr || size < kFxProgramHeaderSize) return false;
  VstInt32* words[] = {&h.chunkMagic, &h.byteSize, &h.fxMagic, &h.version, &h.fxID, &h.fxVersion, &h.numParams};
  for (size_t i = 0; i < 7; ++i) *words[i] = VstInt32(readBigEndian32(in + 4 * i));
  std::memcpy(h.prgName, in + 28, 28);
  // A stored name that fills all 28 bytes loses its last character to the terminator.
  h.prgName[27] = 0;
  return true;
}

void encodeFxBankHeader(const FxBankHeader& h, uint8_t out[kFxBankHeaderSize]) {
  // Supplies the zero padding up to byte 156; for version 1 it starts at offset 28, for version 2
  // at 32.
  std::memset(out, 0, kFxBankHeaderSize);
  const VstInt32 words[] = {h.chunkMagic, h.byteSize, h.fxMagic, h.version, h.fxID, h.fxVersion, h.numPrograms};
  for (size_t i = 0; i < 7; ++i) writeBigEndian32(out + 4 * i, uint32_t(words[i]));
  if (h.version >= 2) writeBigEndian32(out + 28, uint32_t(h.currentProgram));
}

bool decodeFxBankHeader(const uint8_t* in, size_t size, FxBankHeader& h) {
  if (in == nullptr || size < kFxBankHeaderSize) return false;
  VstInt32* words[] = {&h.chunkMagic, &h.byteSize, &h.fxMagic, &h.version, &h.fxID, &h.fxVersion, &h.numPrograms};
  for (size_t i = 0; i < 7; ++i) *words[i] = VstInt32(readBigEndian32(in + 4 * i));
  h.currentProgram = h.version >= 2 ? VstInt32(readBigEndian32(in + 28)) : 0;
  return true;
}

}  // namespace platform::vst2
