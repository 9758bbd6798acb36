/*
 * Moves a project into and out of a plug-in's resource section. Packing rebuilds the whole table
 * in memory, the plug-in's own entries first and the scrambled project last, and only then hands
 * it to PackResources with the output path. Reading back finds the same type and id and undoes the
 * scrambling. Each function returns false with a message in error, and no state is kept between
 * calls.
 */
#include "tools/twpack/ProjectPacker.h"

#include <fstream>
#include <iterator>

#include "platform/win/ResourcePacker.h"
#include "platform/win/ResourceTable.h"
#include "platform/win/Resources.h"
#include "project/app/ProjectScramble.h"

namespace tw {

namespace {

const platform::ResourceType kProjectType = platform::ResourceType::Named(platform::kProjectResourceType);

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  // The position at the end of the file is its size; tellg gives -1 on failure, which the next
  // test catches before the cast to unsigned.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) {
    error = "cannot read " + path;
    return false;
  }
  // Tested before the resize, so an oversized file costs no allocation. Exactly 1073741824 bytes
  // still pass, one more is refused.
  if (static_cast<uint64_t>(size) > kMaxProjectSize) {
    error = path + ": too large for a plug-in resource";
    return false;
  }
  in.seekg(0, std::ios::beg);
  out.resize(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

}  // namespace

bool PackProjectBytes(const std::string& plugin, std::span<const uint8_t> projectBytes, const std::string& output,
                      std::string& error) {
  if (projectBytes.empty()) {
    error = "the project is empty";
    return false;
  }
  if (projectBytes.size() > kMaxProjectSize) {
    error = "the project is too large for a plug-in resource";
    return false;
  }

  // Keep whatever the plug-in already carries, except an older project.
  platform::ResourceTable existing;
  std::string readError;
  // Only Bad stops the packing: a plug-in without a resource section is accepted here, while
  // ReadPackedProject treats that as an error.
  if (platform::LoadResourceTableFromFile(plugin, existing, readError) == platform::ResourceLoad::Bad) {
    error = plugin + ": " + readError;
    return false;
  }
  platform::ResourceTableWriter writer;
  for (const platform::ResourceEntry& e : existing.Entries()) {
    // Dropping the old project leaves its type and id free for the one added below, so a packed
    // plug-in can be packed again.
    if (e.type.Matches(kProjectType) && e.id == platform::kProjectResourceId) continue;
    if (!writer.Add(e.type, e.id, e.data)) {
      error = plugin + ": its resource section lists a resource twice";
      return false;
    }
  }

  // Scrambling works in place, so it needs a copy; the caller's bytes stay readable.
  std::vector<uint8_t> stored(projectBytes.begin(), projectBytes.end());
  ScrambleProject(stored.data(), stored.size());
  writer.Add(kProjectType, platform::kProjectResourceId, stored);
  const std::vector<uint8_t> table = writer.Encode();
  // The project was just added, so an empty result means failure, not an empty table.
  if (table.empty()) {
    error = "the resources do not fit in one section";
    return false;
  }
  return platform::PackResources(plugin, table, output, error);
}

bool ReadProjectFile(const std::string& project, std::vector<uint8_t>& bytes, std::string& error) {
  if (!ReadWholeFile(project, bytes, error)) return false;
  if (bytes.empty()) {
    error = project + ": the project file is empty";
    return false;
  }
  return true;
}

bool PackProject(const std::string& plugin, const std::string& project, const std::string& output, std::string& error) {
  std::vector<uint8_t> bytes;
  return ReadProjectFile(project, bytes, error) && PackProjectBytes(plugin, bytes, output, error);
}

bool ReadPackedProject(const std::string& plugin, std::vector<uint8_t>& project, std::string& error) {
  platform::ResourceTable table;
  switch (platform::LoadResourceTableFromFile(plugin, table, error)) {
    case platform::ResourceLoad::Bad: error = plugin + ": " + error; return false;
    case platform::ResourceLoad::NoSection: error = plugin + ": carries no resources"; return false;
    case platform::ResourceLoad::Loaded: break;
  }
  const platform::ResourceEntry* e = table.Find(kProjectType, platform::kProjectResourceId);
  if (!e) {
    error = plugin + ": carries no project";
    return false;
  }
  // Copied out because table is local and the unscrambling writes in place.
  project.assign(e->data.begin(), e->data.end());
  UnscrambleProject(project.data(), project.size());
  return true;
}

}  // namespace tw
