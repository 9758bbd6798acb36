/*
 * Gets the project's bytes from the plug-in's resource table or, when the resource is absent, from
 * the data file beside the plug-in. Only the resource form is unscrambled; both end up in the same
 * buffer, and kind records which was used. A resource that is present is taken whatever its size,
 * with no fallback to the file.
 */
#include "project/app/ProjectSource.h"

#include <cstdio>
#include <fstream>

#include "project/app/ProjectScramble.h"

namespace tw {

namespace {

// Projects are small; anything past this is not a project file.
constexpr std::streamoff kMaxProjectFile = std::streamoff(1) << 30;

// A dot counts as an extension only behind the last slash: "/a.b/plug" comes back unchanged, while
// "/a.b/plug.dll" gives "/a.b/plug".
std::string WithoutExtension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string BaseWithoutExtension(const std::string& path) {
  const std::string stem = WithoutExtension(path);
  const size_t slash = stem.find_last_of("/\\");
  return slash == std::string::npos ? stem : stem.substr(slash + 1);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 when the position cannot be told, which the first test turns into a failure.
  if (size < 0 || size > kMaxProjectFile) return false;
  in.seekg(0, std::ios::beg);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // An empty file skips the read and succeeds with no bytes; out is replaced only after a complete
  // read.
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return false;
  out = std::move(bytes);
  return true;
}

}  // namespace

std::string ProjectDataFileFor(const std::string& pluginPath) { return WithoutExtension(pluginPath) + ".dat"; }

bool LoadProjectBytes(const platform::ResourceTable& resources, const std::string& pluginPath, ProjectBytes& out,
                      std::string& message) {
  const platform::ResourceEntry* entry =
      resources.Find(platform::ResourceType::Named(platform::kProjectResourceType), platform::kProjectResourceId);
  if (entry) {
    // Copied first, because unscrambling works in place and the table is const.
    out.bytes.assign(entry->data.begin(), entry->data.end());
    UnscrambleProject(out.bytes.data(), out.bytes.size());
    out.kind = ProjectSourceKind::Resource;
    out.path.clear();
    return true;
  }
  const std::string dat = ProjectDataFileFor(pluginPath);
  if (!ReadWholeFile(dat, out.bytes)) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s: Can't find plugin data file. (%s)", BaseWithoutExtension(dat).c_str(),
                  dat.c_str());
    message = text;
    return false;
  }
  out.kind = ProjectSourceKind::DataFile;
  out.path = dat;
  return true;
}

}  // namespace tw
