/*
 * Holds one archive version per thread, initially the current one.
 */
#include "project/FileVersion.h"

namespace {
thread_local int32_t g_version = tw::kCurrentFileVersion;
}

int32_t GetArchiveVersion() { return g_version; }
void SetArchiveVersion(int32_t version) { g_version = version; }
