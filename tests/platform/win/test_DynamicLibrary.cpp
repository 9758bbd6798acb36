/*
 * Checks loading, symbol lookup and unloading of shared libraries, through DynamicLibrary and
 * through the Win32-style calls. Two builds of a probe library, answering version 1 and 2, show
 * which code is really mapped. The last test checks what a module reports as its own path.
 */
#include "platform/win/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "platform/win/Module.h"
#include "platform/win/Win32.h"

using platform::DynamicLibrary;

namespace {
// A missing symbol gives -1, which no probe answers, so a failed lookup shows as a wrong version
// instead of a call through null.
int CallVersion(const DynamicLibrary& lib) {
  auto fn = reinterpret_cast<int (*)()>(lib.Symbol("probe_version"));
  return fn ? fn() : -1;
}
}  // namespace

TEST(DynamicLibrary, LoadFailuresAndMissingSymbolsSayWhy) {
  DynamicLibrary lib;
  EXPECT_FALSE(lib.Load("/nonexistent/folder/lib.so"));
  EXPECT_NE(lib.Error().find("lib.so"), std::string::npos) << lib.Error();
  EXPECT_FALSE(lib.IsLoaded());

  ASSERT_TRUE(lib.Load(WIN_PROBE1)) << lib.Error();
  EXPECT_EQ(lib.Symbol("no_such_symbol"), nullptr);
  EXPECT_NE(lib.Error().find("no_such_symbol"), std::string::npos) << lib.Error();
  EXPECT_EQ(lib.Symbol("platform_private_function"), nullptr);

  // A failed load leaves the loaded library in place.
  EXPECT_FALSE(lib.Load("/nonexistent/other.so"));
  EXPECT_EQ(CallVersion(lib), 1);
}

TEST(DynamicLibrary, AChangedFileIsReallyLoadedAgainFromAPrivateCopy) {
  TempDir dir;
  const std::string path = dir / "plugin.so";
  std::filesystem::copy_file(WIN_PROBE1, path);

  DynamicLibrary first;
  ASSERT_TRUE(first.Load(path)) << first.Error();
  EXPECT_EQ(CallVersion(first), 1);

  // Replace the file on disk, as a rebuild does.
  std::filesystem::copy_file(WIN_PROBE2, dir / "new.so");
  // The rename puts a new file under the name while the old one stays mapped for first, so its
  // code does not change while it is loaded.
  std::filesystem::rename(dir / "new.so", path);

  DynamicLibrary samePath;
  ASSERT_TRUE(samePath.Load(path));
  EXPECT_EQ(CallVersion(samePath), 1) << "the loader hands back the cached library for a path it has open";

  DynamicLibrary fresh;
  ASSERT_TRUE(fresh.LoadFreshCopy(path)) << fresh.Error();
  EXPECT_EQ(CallVersion(fresh), 2);
  EXPECT_EQ(fresh.RequestedPath(), path);
  // Taken before Close, because the checks after it need the path of a copy that is gone by then.
  const std::string copy = fresh.LoadedPath();
  EXPECT_NE(copy, path);
  EXPECT_EQ(std::filesystem::path(copy).filename(), "plugin.so") << "the copy keeps the base name";
  EXPECT_EQ(platform::ModulePathOfHandle(fresh.Handle()), std::filesystem::canonical(copy).string());

  fresh.Close();
  EXPECT_FALSE(std::filesystem::exists(copy)) << "closing removes the private copy";
  // The copy has a folder to itself, which lets it keep the base name; that folder must go too.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(copy).parent_path()));

  DynamicLibrary missing;
  EXPECT_FALSE(missing.LoadFreshCopy(dir / "absent.so"));
  EXPECT_FALSE(missing.Error().empty());
}

TEST(DynamicLibrary, Win32StyleCalls) {
  HMODULE h = LoadLibraryA(WIN_PROBE1);
  ASSERT_NE(h, nullptr) << platform::LastLoadError();
  auto fn = reinterpret_cast<int (*)()>(GetProcAddress(h, "probe_version"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(), 1);
  char path[4096];
  const DWORD n = GetModuleFileNameA(h, path, sizeof path);
  EXPECT_EQ(std::string(path, n), std::filesystem::canonical(WIN_PROBE1).string());
  EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(LoadLibraryA("/nonexistent.so"), nullptr);
  EXPECT_FALSE(platform::LastLoadError().empty());
}

TEST(Module, ThisModuleIsTheProgramItIsLinkedInto) {
  const std::string self = platform::ThisModulePath();
  EXPECT_EQ(self, std::filesystem::canonical("/proc/self/exe").string());
  // The folder keeps its slash: for "/a/b/test" rfind gives 4, and the first 5 characters are
  // "/a/b/".
  EXPECT_EQ(platform::ThisModuleFolder(), self.substr(0, self.rfind('/') + 1));

  // The Win32 form cuts to the buffer, terminates, and reports the cut.
  char small[8];
  // Eight bytes hold seven characters and the terminator. The result is 8, not 7, and that is how
  // a caller tells a cut path from one that just fits.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), DWORD(sizeof small));
  EXPECT_EQ(std::string(small), self.substr(0, 7));
  char big[4096];
  EXPECT_EQ(GetModuleFileNameA(nullptr, big, sizeof big), DWORD(self.size()));
}
