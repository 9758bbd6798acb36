// Paths: stored Windows-style names on a POSIX file system, and the
// per-user default folder.
//
// Projects store file names as written on the machine that made them:
// backslashes, drive letters, any letter case. Here:
// - both '\' and '/' separate folders;
// - a name beginning with a separator is absolute;
// - a name with a drive letter ("C:\...") or a network name ("\\host\...")
//   cannot exist here: it falls back to the default folder plus its base
//   name;
// - a lookup that finds no exact match tries each folder level again
//   without regard to ASCII letter case (file systems here are
//   case-sensitive, the stored names were not).
// The default folder is per user and writable: $XDG_DATA_HOME/tonewright
// (else ~/.local/share/tonewright). System folders are never written.
//
// Names passed here are the operating system's (UTF-8); convert stored
// 8-bit texts before.
//
// Real-time: not for the audio thread (file system access, allocation).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char kProductFolderName[] = "tonewright";

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share
// (the password database's home folder when HOME is unset). No trailing '/'.
std::string UserDataHome();

// The default folder with a trailing '/'. It is created when missing.
std::string DefaultFolder();

// The same path, without creating anything (for lookups).
std::string DefaultFolderPath();

// Creates path and its missing parents (mode 0755); true when it exists as
// a folder afterwards.
bool MakeFolders(const std::string& path);

// Every '\' turned into '/'.
std::string ToPosixSeparators(std::string_view path);

// True for "X:" at the start or a leading "\\" / "//" network name.
bool IsForeignAbsolute(std::string_view path);

// The part after the last '\' or '/'.
std::string BaseNameOf(std::string_view path);

// The file system name for a stored name: foreign absolute names go to the
// default folder (base name only), absolute names stay, relative names are
// taken relative to folder (when not empty; a '/' is put between).
std::string ResolveStoredPath(std::string_view stored, std::string_view folder = {});

// path when it exists, else the first match found by comparing each level
// without regard to ASCII case; nothing when there is none.
std::optional<std::string> FindFileNoCase(const std::string& path);

// Last modification time of a file in nanoseconds since 1970; nothing when
// it does not exist.
std::optional<int64_t> LastWriteTime(const std::string& path);

}  // namespace platform
