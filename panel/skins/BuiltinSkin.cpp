/*
 * Unpacks the embedded default skin into a per-user folder and returns the folder above "default".
 * The folder name comes from a hash over all names and contents, so a changed skin gets a new
 * folder. Files already present at the right size are left alone, and the first failure ends the
 * work with an empty result.
 */
#include "panel/skins/BuiltinSkin.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/win/AtomicFile.h"
#include "platform/win/Paths.h"

namespace tw {

namespace {

// FNV-1a over the names and bytes: builds with other skin files use other
// folders, so two plug-ins never rewrite each other's copy.
uint64_t ContentHash(const std::vector<EmbeddedFile>& files) {
  uint64_t h = 1469598103934665603ull;
  auto add = [&h](const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  for (const EmbeddedFile& f : files) {
    // The terminating zero is hashed too, which marks where a name ends and its data begins.
    add(reinterpret_cast<const unsigned char*>(f.name), std::char_traits<char>::length(f.name) + 1);
    add(f.data, f.size);
  }
  return h;
}

// Compares the size, not the bytes; a folder or other non-regular file does not count.
bool HasFileOfSize(const std::string& path, size_t size) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == size;
}

}  // namespace

std::string BuiltinSkinsFolder(std::string* error) {
  const std::vector<EmbeddedFile>& files = BuiltinDefaultSkinFiles();
  // Sixteen hex digits and the terminator.
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(ContentHash(files)));
  const std::string skins =
      platform::UserDataHome() + "/" + platform::kProductFolderName + "/builtin-skins/" + hash + "/";
  const std::string folder = skins + "default/";
  if (!platform::MakeFolders(folder)) {
    if (error) *error = "cannot make the folder " + folder;
    return {};
  }
  for (const EmbeddedFile& f : files) {
    const std::string path = folder + f.name;
    if (HasFileOfSize(path, f.size)) continue;
    if (!platform::WriteFileAtomically(path, std::span<const uint8_t>(f.data, f.size), error)) return {};
  }
  return skins;
}

}  // namespace tw
