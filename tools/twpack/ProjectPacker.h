// twpack's work: turning a project file into a plug-in file.
//
// tw_vst reads the project it plays from its own resources (type "TW1",
// id 165) when it finds them, else from a ".dat" file beside it. PackProject
// writes a copy of the plug-in with the project in its resource section, so
// that one file carries both. The project is stored scrambled with the
// very walk and key the plug-in's reader undoes (ProjectScramble.h of the
// application area). The project's embedded files (add-on libraries among them) are part of
// the project stream and travel with it.
//
// Other resources the plug-in already carries (string tables, bitmaps) are
// kept; a project that is already there is replaced.
//
// Real-time: none of this is for the audio thread (files and programs).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tw {

// Largest project accepted (the resource table's offsets are 32-bit).
inline constexpr uint64_t kMaxProjectSize = uint64_t(1) << 30;

// Writes plugin with projectBytes as its project resource to output. False
// with a message when the plug-in is not an ELF file, its resource section
// is broken, the project is empty or too large, or writing fails; output is
// then left as it was.
bool PackProjectBytes(const std::string& plugin, std::span<const uint8_t> projectBytes, const std::string& output,
                      std::string& error);

// Reads a project file whole; false with a message when it cannot be read,
// is empty or is too large.
bool ReadProjectFile(const std::string& project, std::vector<uint8_t>& bytes, std::string& error);

// The same as PackProjectBytes with the project read from a file.
bool PackProject(const std::string& plugin, const std::string& project, const std::string& output, std::string& error);

// Reads the project back out of a packed plug-in (unscrambled). False with
// a message when the file has no project resource or cannot be read.
bool ReadPackedProject(const std::string& plugin, std::vector<uint8_t>& project, std::string& error);

}  // namespace tw
