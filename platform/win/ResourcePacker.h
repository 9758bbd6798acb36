// Putting a resource table into a plug-in file.
//
// The table (ResourceTableWriter) becomes the ".twres" section of a copy of
// an ELF shared library, written by binutils' objcopy, started without a
// shell. A section that is already there is replaced. The copy is made
// under a temporary name, checked by reading the table back, and only then
// renamed to the output name, so a failed pack never leaves a broken
// plug-in behind.
//
// Real-time: not for the audio thread (runs a program, writes files).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace platform {

// Writes input with table as its resource section to output (which may be
// input itself). False with a message when objcopy is missing or fails, or
// the result does not read back.
bool PackResources(const std::string& input, std::span<const uint8_t> table, const std::string& output,
                   std::string& error);

}  // namespace platform
