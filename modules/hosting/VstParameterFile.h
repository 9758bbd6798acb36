// Program (.fxp) and bank (.fxb) files of a hosted plug-in in parameter
// form: the plug-in's parameter values, not an opaque chunk.
//
// Every int32 and float32 is big-endian; texts are 8-bit, zero-padded.
//
//   bank header (156 bytes): "CcnK", byte size 0, "FxBk", version 1,
//     fxID, fx version, program count, 128 zero bytes; then one program
//     record per program of the plug-in.
//   program record: "CcnK", byte size 0, "FxCk", version 1, fxID,
//     fx version, value count P, 28-byte name (zero-terminated), then P
//     float32 values.
//
// Reading checks the whole file before anything is handed back: every
// fxID must be the plug-in's own ("This file not compatible\n" otherwise),
// and every record with all its announced values must lie inside the file.
// A record with more values than the plug-in has parameters keeps the
// first ones and skips the rest; one with fewer sets only those. The
// file's own program count is not used: a bank holds as many records as
// the plug-in has programs.
//
// Threads: any (pure functions over bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw {

struct VstParameterProgram {
  std::string name;
  std::vector<float> values;
};

// A program file (program true; exactly one record) or a bank file.
std::vector<uint8_t> EncodeVstParameterFile(bool program, int32_t fxId, int32_t fxVersion,
                                            const std::vector<VstParameterProgram>& programs);

// Reads `programCount` records (1 for a program file) of at most
// `paramCount` values each. False with the user's message when the file
// is refused; `out` is then left empty.
bool DecodeVstParameterFile(bool program, const std::vector<uint8_t>& file, int32_t fxId, int programCount,
                            int paramCount, std::vector<VstParameterProgram>& out, std::string& message);

}  // namespace tw
