// The file version of the project stream being read.
//
// Fields added to the project format over time are gated by the project's
// file version, never by a class schema: every class's reading code asks
// GetArchiveVersion. It equals the stream's version while a project is read
// (ScopedArchiveVersion) and kCurrentFileVersion otherwise.
//
// Threads: GUI thread (project loading); one value per thread.
#pragma once

#include <cstdint>

namespace tw {
inline constexpr int32_t kCurrentFileVersion = 95710;
}

int32_t GetArchiveVersion();
void SetArchiveVersion(int32_t version);

namespace tw {
// Sets the version for a scope and restores the previous one after it.
class ScopedArchiveVersion {
public:
  explicit ScopedArchiveVersion(int32_t version) : m_previous(GetArchiveVersion()) { SetArchiveVersion(version); }
  ~ScopedArchiveVersion() { SetArchiveVersion(m_previous); }
  ScopedArchiveVersion(const ScopedArchiveVersion&) = delete;
  ScopedArchiveVersion& operator=(const ScopedArchiveVersion&) = delete;

private:
  int32_t m_previous;
};
}  // namespace tw
