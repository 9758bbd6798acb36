// A tiny plug-in-like library for the resource tests: it answers questions
// about its own module through the Win32-style calls, exactly as a plug-in
// does when it looks for its project and its strings.
#include <cstring>

#include "platform/win/Resources.h"
#include "platform/win/Win32.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT unsigned probe_module_path(char* buffer, unsigned size) {
  return GetModuleFileNameA(nullptr, buffer, size);
}

// Finds a resource of this module; type is a text, or a number when
// typeNumber is non-zero.
PROBE_EXPORT int probe_find(const char* type, unsigned typeNumber, const char* name, unsigned id, const void** data,
                            unsigned* size) {
  HRSRC r =
      FindResourceA(nullptr, name ? name : MAKEINTRESOURCEA(id), typeNumber ? MAKEINTRESOURCEA(typeNumber) : type);
  if (!r) return 0;
  *data = LockResource(LoadResource(nullptr, r));
  *size = SizeofResource(nullptr, r);
  return 1;
}

PROBE_EXPORT int probe_string(unsigned id, char* buffer, int size) { return LoadStringA(nullptr, id, buffer, size); }

PROBE_EXPORT const char* probe_resources_error() { return platform::ModuleResourcesError().c_str(); }

PROBE_EXPORT int probe_version() { return PROBE_VERSION; }
