// The top level of a project stream, up to its root container.
//
// A project stream starts with the file version, then (by version) the
// embedded files, a few texts and numbers that older versions carried,
// and the header of the plug-in: its unique id, mono flag, editor size,
// project flags, program count and the project's skins. The root container
// follows; the document reads it (CTonewrightDocBase::ReadProject).
//
// Every field is gated by the file version v as stored:
//   v > 82            list of imbedded_file objects
//   15 < v < 49       a text (unused)
//   20 < v < 48       three blocks of 60 bytes (unused)
//                     a text (kept in full mode)
//   v > 8             int32 flag A
//   19 < v < 94960    int32 (unused)
//   v > 44            int32 flag: hosted plug-ins load from a copy
//   v > 55            unique id text; v > 61 text B; v > 57 int32 flag C
//                     and text D; v > 63 int32 mono flag; v > 56 editor
//                     width and height; v > 68 int32 project flags and
//                     int32 program count, then v > 70 text E, v > 85 text
//                     F, v < 94400 a text (unused), then the product text;
//                     int32 skin count and that many skins
//   v > 95272         one byte (unused)
// A version above kCurrentFileVersion is refused with the "Load Cancelled"
// message. The program count from a file is clamped to 1..128 (the patch
// memory holds 128 programs; a host asked for more would index past it).
// The editor size is clamped to 1..kMaxEditorSize in each direction: the
// host is told it in 16-bit fields, where a larger or negative size would
// wrap.
//
// Real-time: not for the audio thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/classlib/CString.h"

class CArchive;
class imbedded_file;

namespace tw {

class ISkinCatalogue;

inline constexpr int32_t kNewestFileVersion = 95710;
inline constexpr int32_t kMaxPrograms = 128;
inline constexpr int32_t kMaxEditorSize = 16384;

struct ProjectHeader {
  int32_t fileVersion = kNewestFileVersion;
  CString firstText;   // full mode only
  bool flagA = false;  // full mode only
  bool copyHostedPlugins = false;
  CString uniqueId;
  CString textB;  // full mode only
  bool flagC = false;
  CString textD;
  bool mono = true;
  int32_t editorWidth = 0;
  int32_t editorHeight = 0;
  int32_t projectFlags = 0;
  int32_t programCount = 16;
  CString textE;
  CString textF;    // full mode only
  CString product;  // full mode only
  int32_t skinCount = 0;
};

enum class HeaderResult { Ok, NewerVersion };

// Reads the fields before the root container into header; the embedded
// files go to files (owned by the caller). NewerVersion: nothing but the
// version was read and message holds the text for the user. Damaged data
// throws the archive's exception; files then holds nothing new. The skins
// a project stores go to skins (the catalogue of the document's panel);
// without one that reads them, a project that stores skins cannot be read
// past them and fails to load.
HeaderResult ReadProjectHeader(CArchive& ar, ProjectHeader& header, bool fullMode, std::vector<imbedded_file*>& files,
                               std::string& message, ISkinCatalogue* skins = nullptr);

// The "Load Cancelled" text for a version.
std::string NewerVersionMessage(int32_t version);

}  // namespace tw
