/*
 * Maps file names stored in Windows style to names on this file system, and finds or creates the
 * per-user folder they fall back to. ResolveStoredPath only rewrites text and never checks the
 * disk; a caller that needs letter case ignored passes its result on to FindFileNoCase. The
 * lookups and path builders create nothing: folders are made only by MakeFolders, which
 * DefaultFolder calls.
 */
#include "platform/win/Paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) return found->pw_dir;
  return "/tmp";
}

}  // namespace

std::string UserDataHome() {
  // A relative value is ignored, as is an unset or empty one.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
    std::string s = x;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  }
  return HomeFolder() + "/.local/share";
}

std::string DefaultFolderPath() { return UserDataHome() + "/" + kProductFolderName + "/"; }

std::string DefaultFolder() {
  const std::string folder = DefaultFolderPath();
  // The trailing slash is cut off for MakeFolders. Its result is not examined, so the path is
  // returned even when the folder could not be created.
  MakeFolders(folder.substr(0, folder.size() - 1));
  return folder;
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  std::string partial;
  size_t i = 0;
  // Creates one level per round: "/a/b" gives an empty prefix, which is skipped, then "/a", then
  // "/a/b". EEXIST is accepted because parents usually exist already.
  while (i <= path.size()) {
    const size_t next = path.find('/', i);
    const size_t end = next == std::string::npos ? path.size() : next;
    partial = path.substr(0, end);
    if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (next == std::string::npos) break;
    i = next + 1;
  }
  // EEXIST is also reported for a plain file of that name, so the final stat decides whether a
  // folder is really there.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ToPosixSeparators(std::string_view path) {
  std::string s(path);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool IsForeignAbsolute(std::string_view path) {
  const bool drive =
      path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  const bool network = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
  return drive || network;
}

std::string BaseNameOf(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && !IsSep(path[i - 1])) --i;
  return std::string(path.substr(i));
}

std::string ResolveStoredPath(std::string_view stored, std::string_view folder) {
  // "C:\songs\kick.wav" keeps only "kick.wav", placed in the default folder; the folder argument
  // plays no part.
  if (IsForeignAbsolute(stored)) return DefaultFolderPath() + BaseNameOf(stored);
  std::string p = ToPosixSeparators(stored);
  // The test follows the conversion, so a stored name with a single leading backslash counts as
  // absolute too.
  if (!p.empty() && p[0] == '/') return p;
  if (folder.empty()) return p;
  std::string base(folder);
  if (base.back() != '/' && base.back() != '\\') base += '/';
  return ToPosixSeparators(base) + p;
}

// An exact name wins over a case variant at each level, and the choice made there is kept for the
// levels below. Among several variants, the first one readdir delivers is taken, so the order is
// up to the file system.
std::optional<std::string> FindFileNoCase(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (Exists(path)) return path;
  // Walk the levels from the start; each level that does not exist exactly
  // is looked up in its folder without regard to case.
  std::string current = path[0] == '/' ? "/" : "";
  size_t i = path[0] == '/' ? 1 : 0;
  while (i < path.size()) {
    size_t next = path.find('/', i);
    if (next == std::string::npos) next = path.size();
    const std::string part = path.substr(i, next - i);
    i = next + 1;
    // Doubled or trailing slashes give empty parts, which are skipped.
    if (part.empty()) continue;
    const std::string exact = current + part;
    std::string chosen;
    if (Exists(exact)) {
      chosen = exact;
    } else {
      // An empty prefix means a relative path whose first level is looked up in the current
      // folder.
      DIR* dir = opendir(current.empty() ? "." : current.c_str());
      if (!dir) return std::nullopt;
      while (dirent* e = readdir(dir)) {
        if (SameNoCase(e->d_name, part)) {
          chosen = current + e->d_name;
          break;
        }
      }
      closedir(dir);
      if (chosen.empty()) return std::nullopt;
    }
    current = chosen;
    if (next < path.size()) current += '/';
  }
  return current;
}

std::optional<int64_t> LastWriteTime(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  // Seconds and nanoseconds are joined in 64 bits: 2 s and 5 ns give 2000000005.
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace platform
