// The scrambled form of the project that a plug-in file carries.
//
// The project stored in the plug-in's resources is not kept in the clear.
// Walking from the first byte, the byte at the position is exclusive-ored
// with kProjectScrambleKey; the walk then advances by 3 when bit 0 of the
// byte as stored (the scrambled byte) is set, else by 1. Bytes stepped
// over stay as they are. Because the step depends on the stored byte,
// unscrambling replays exactly the walk that scrambling made, and the two
// operations are inverses of each other.
//
// Header-only so that the tool that packs projects into plug-in files uses
// the very same walk and key.
//
// Real-time: plain loops; used at load time only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw {

inline constexpr uint8_t kProjectScrambleKey = 0x5A;

// Restores the stored project bytes in place.
inline void UnscrambleProject(uint8_t* bytes, size_t length, uint8_t key = kProjectScrambleKey) {
  size_t pos = 0;
  while (pos < length) {
    const uint8_t stored = bytes[pos];
    bytes[pos] = static_cast<uint8_t>(stored ^ key);
    pos += (stored & 1) ? 3 : 1;
  }
}

// Scrambles project bytes in place (the packing tool's side).
inline void ScrambleProject(uint8_t* bytes, size_t length, uint8_t key = kProjectScrambleKey) {
  size_t pos = 0;
  while (pos < length) {
    const uint8_t stored = static_cast<uint8_t>(bytes[pos] ^ key);
    bytes[pos] = stored;
    pos += (stored & 1) ? 3 : 1;
  }
}

}  // namespace tw
