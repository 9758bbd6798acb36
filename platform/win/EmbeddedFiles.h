// Files carried inside the library that uses them.
//
// A target lists the files it carries with tw_embed_files (cmake/
// TwHelpers.cmake); the build writes a source holding their bytes
// (cmake/EmbedFiles.cmake) and a function returning this table. A plug-in
// copied alone into a folder still finds what it needs there.
//
// Thread-safe: the table and the bytes never change.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

namespace platform {

struct EmbeddedFile {
  const char* name;  // file name, no folder
  const unsigned char* data;
  size_t size;

  std::span<const unsigned char> Bytes() const { return {data, size}; }
};

// The file of that name in a table, or null.
inline const EmbeddedFile* FindEmbeddedFile(const std::vector<EmbeddedFile>& files, const char* name) {
  for (const EmbeddedFile& f : files)
    if (std::strcmp(f.name, name) == 0) return &f;
  return nullptr;
}

}  // namespace platform
