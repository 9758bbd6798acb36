/*
 * Turns a code address or a dlopen handle into the path of the object behind it, using the dynamic
 * linker's records. Both routes fall back to the /proc/self/exe link when the linker has no usable
 * name for the main program.
 */
#include "platform/win/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {

namespace {

std::string ExecutablePath() {
  char buf[PATH_MAX];
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string Absolute(const char* name) {
  if (!name || !*name) return ExecutablePath();
  char buf[PATH_MAX];
  // When realpath fails, the linker's name is returned unchanged.
  if (realpath(name, buf)) return buf;
  return name;
}

}  // namespace

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info)) return {};
  // The main program may be reported by the name it was started with, or
  // with no name at all; the kernel's link gives its true path.
  void* main = dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD);
  const link_map* mainMap = nullptr;
  if (main) dlinfo(main, RTLD_DI_LINKMAP, &mainMap);
  const bool isMain = mainMap && reinterpret_cast<void*>(mainMap->l_addr) == info.dli_fbase;
  // RTLD_NOLOAD still takes a reference on the handle, which this gives back.
  if (main) dlclose(main);
  if (isMain || !info.dli_fname || !*info.dli_fname || std::strcmp(info.dli_fname, program_invocation_name) == 0)
    return ExecutablePath();
  return Absolute(info.dli_fname);
}

// The function's own address serves as the probe, so the answer is the module this copy was linked
// into.
std::string ThisModulePath() { return ModulePathOf(reinterpret_cast<const void*>(&ThisModulePath)); }

std::string ThisModuleFolder() {
  std::string path = ThisModulePath();
  const auto slash = path.rfind('/');
  // "/a/b.so" gives "/a/".
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string ModulePathOfHandle(void* handle) {
  if (!handle) return {};
  const link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
  if (!map->l_name || !*map->l_name) return ExecutablePath();
  return Absolute(map->l_name);
}

}  // namespace platform
