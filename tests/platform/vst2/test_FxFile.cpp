// Program and bank file headers against hand-written big-endian bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/vst2/FxFile.h"

using namespace platform::vst2;

// Encodes headers, compares the bytes at fixed offsets, then decodes them again. Buffers are also
// altered by hand to reach cases the encoder does not produce.
TEST(FxFile, ProgramHeaderBytes) {
  FxProgramHeader h;
  h.byteSize = 0x34;
  h.fxID = vstFourCC('q', 'n', '0', '0');
  h.fxVersion = 3;
  h.numParams = 4;
  std::strcpy(h.prgName, "Init");
  uint8_t b[kFxProgramHeaderSize];
  encodeFxProgramHeader(h, b);
  // These 33 bytes end with the name's terminator; the rest of the name field is not compared.
  const uint8_t expected[] = {'C', 'c', 'n', 'K', 0, 0, 0, 0x34, 'F', 'x', 'C', 'k', 0,   0,   0,   1, 'q',
                              'n', '0', '0', 0,   0, 0, 3, 0,    0,   0,   4,   'I', 'n', 'i', 't', 0};
  EXPECT_EQ(std::memcmp(b, expected, sizeof expected), 0);

  FxProgramHeader back;
  ASSERT_TRUE(decodeFxProgramHeader(b, sizeof b, back));
  EXPECT_EQ(back.numParams, 4);
  EXPECT_STREQ(back.prgName, "Init");
  // One byte short of a full header must be refused.
  EXPECT_FALSE(decodeFxProgramHeader(b, sizeof b - 1, back));

  uint8_t f[4];
  writeBigEndianFloat(f, 0.5f);
  // 0.5f is 0x3F000000, so the exponent byte comes first.
  EXPECT_EQ(f[0], 0x3F);
  EXPECT_EQ(f[1], 0x00);
  EXPECT_EQ(readBigEndianFloat(f), 0.5f);
}

TEST(FxFile, BankHeaderVersionsAndUnterminatedName) {
  FxBankHeader h;
  h.version = 2;
  h.numPrograms = 3;
  h.currentProgram = 2;
  uint8_t b[kFxBankHeaderSize];
  encodeFxBankHeader(h, b);
  EXPECT_EQ(std::memcmp(b + 8, "FxBk", 4), 0);
  EXPECT_EQ(readBigEndian32(b + 28), 2u);
  FxBankHeader back;
  ASSERT_TRUE(decodeFxBankHeader(b, sizeof b, back));
  EXPECT_EQ(back.currentProgram, 2);
  // Version 1 stores no current program: those bytes are reserved.
  writeBigEndian32(b + 12, 1);
  ASSERT_TRUE(decodeFxBankHeader(b, sizeof b, back));
  // The bytes at offset 28 still hold 2, and back held 2 from the first decode, so the decoder
  // must set 0 itself.
  EXPECT_EQ(back.currentProgram, 0);

  // A stored name filling all 28 bytes comes back terminated.
  uint8_t p[kFxProgramHeaderSize];
  encodeFxProgramHeader(FxProgramHeader{}, p);
  // The name field starts at offset 28 and is filled with no terminator.
  std::memset(p + 28, 'x', 28);
  FxProgramHeader ph;
  ASSERT_TRUE(decodeFxProgramHeader(p, sizeof p, ph));
  // 27 characters plus the terminator fill the 28-byte array.
  EXPECT_EQ(std::strlen(ph.prgName), 27u);
}
