// imbedded_file: a whole file carried inside a project.
//
// A project can embed samples, SoundFonts, MIDI files and add-on module
// libraries. Each is a persistent object of the project stream: its name as
// it was embedded (which may hold a Windows folder), its length and its
// bytes. The application keeps ".wav", ".mid" and ".sf2" files in memory,
// where data-file lookups find them by name, and writes every other one
// into the default folder (CTonewrightAppBase::SetEmbeddedFiles).
//
// Writing is careful about two things. The stored name comes from a file
// anybody may have made, so only its base name is used, and empty, "." and
// ".." are refused: nothing is ever written outside the target folder. And
// a library in that folder may be mapped by another process (another
// plug-in instance, another host): it is replaced by writing a temporary
// file and renaming it over the old one, never by truncating it in place.
//
// Stream (read only): name text, int32 length, length bytes. The length is
// checked against the bytes that remain before anything is allocated.
//
// Real-time: not for the audio thread (files, allocation).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/classlib/CObject.h"
#include "platform/classlib/CString.h"

class imbedded_file : public CObject {
  DECLARE_SERIAL(imbedded_file)

public:
  imbedded_file() = default;
  // Stores the name and, for a non-empty name, reads the file at fullPath
  // (the name resolved by the application). A file that cannot be read
  // leaves the object empty and reports "Can't find/open imbeded file: %s".
  imbedded_file(const CString& name, const std::string& fullPath);

  void Serialize(CArchive& ar) override;

  // Writes the bytes to folder/<base name> when that file is missing or
  // its last write is older than referenceTime (nanoseconds since 1970).
  // Returns the target (also when it was already up to date), or an empty
  // text when the name is refused or the file cannot be written.
  std::string WriteToDisk(const std::string& folder, int64_t referenceTime) const;

  const CString& GetName() const { return m_name; }
  int32_t GetLength() const { return static_cast<int32_t>(m_data.size()); }
  const std::vector<uint8_t>& GetData() const { return m_data; }
  // The extension of the name, lower case ("" when none).
  CString GetLowerExtension() const;

  // For tests and the packing tool: an object with the given content.
  static imbedded_file* Make(const CString& name, std::vector<uint8_t> data);

private:
  CString m_name;
  std::vector<uint8_t> m_data;
};

namespace tw {
// The file-system base name for a stored file name (both separators,
// Windows-1252 turned into UTF-8); nothing for "", "." and "..".
std::optional<std::string> SafeEmbeddedBaseName(const CString& storedName);

// Registers imbedded_file for creation by class name. Once per process.
void RegisterEmbeddedFileClass();
}  // namespace tw
