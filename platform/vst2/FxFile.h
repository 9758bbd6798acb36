// Program (.fxp) and bank (.fxb) file headers.
//
// Every field of these files is big-endian. The structs below hold the
// fields in host order; encode/decode convert to and from the stored bytes,
// so callers never depend on struct padding or byte order.
//
// Program: 'CcnK', byteSize (of the rest), 'FxCk' (parameters) or 'FPCh'
// (opaque chunk), version, fxID, fxVersion, numParams, prgName[28]; then
// numParams floats, or int32 chunkSize and the chunk.
// Bank: 'CcnK', byteSize, 'FxBk' (programs) or 'FBCh' (opaque chunk),
// version, fxID, fxVersion, numPrograms, then (version 2) currentProgram and
// 124 zero bytes or (version 1) 128 zero bytes; then the program records, or
// int32 chunkSize and the chunk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vst2/AEffect.h"

namespace platform::vst2 {

constexpr VstInt32 kFxChunkMagic = vstFourCC('C', 'c', 'n', 'K');
constexpr VstInt32 kFxProgramMagic = vstFourCC('F', 'x', 'C', 'k');
constexpr VstInt32 kFxProgramChunkMagic = vstFourCC('F', 'P', 'C', 'h');
constexpr VstInt32 kFxBankMagic = vstFourCC('F', 'x', 'B', 'k');
constexpr VstInt32 kFxBankChunkMagic = vstFourCC('F', 'B', 'C', 'h');

constexpr size_t kFxProgramHeaderSize = 56;  // up to the values or chunkSize
constexpr size_t kFxBankHeaderSize = 156;    // up to the programs or chunkSize

struct FxProgramHeader {
  VstInt32 chunkMagic = kFxChunkMagic;
  VstInt32 byteSize = 0;
  VstInt32 fxMagic = kFxProgramMagic;
  VstInt32 version = 1;
  VstInt32 fxID = 0;
  VstInt32 fxVersion = 0;
  VstInt32 numParams = 0;
  char prgName[28] = {};
};

struct FxBankHeader {
  VstInt32 chunkMagic = kFxChunkMagic;
  VstInt32 byteSize = 0;
  VstInt32 fxMagic = kFxBankMagic;
  VstInt32 version = 1;
  VstInt32 fxID = 0;
  VstInt32 fxVersion = 0;
  VstInt32 numPrograms = 0;
  VstInt32 currentProgram = 0;  // stored only by version 2 and later
};

uint32_t readBigEndian32(const uint8_t* p);
void writeBigEndian32(uint8_t* p, uint32_t v);
float readBigEndianFloat(const uint8_t* p);
void writeBigEndianFloat(uint8_t* p, float v);

void encodeFxProgramHeader(const FxProgramHeader& h, uint8_t out[kFxProgramHeaderSize]);
// False when fewer than kFxProgramHeaderSize bytes are given; the name is
// always terminated in the result.
bool decodeFxProgramHeader(const uint8_t* in, size_t size, FxProgramHeader& h);

void encodeFxBankHeader(const FxBankHeader& h, uint8_t out[kFxBankHeaderSize]);
bool decodeFxBankHeader(const uint8_t* in, size_t size, FxBankHeader& h);

}  // namespace platform::vst2
