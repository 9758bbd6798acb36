/*
 * Makes a decimal-comma locale active for the calling process and puts the C one back afterwards.
 * UseGermanNumericLocale first tries the installed locale names; if none takes effect, BuildLocale
 * compiles one into a folder under the build tree, and LOCPATH is pointed there before the names
 * are tried again. Both functions change process-wide state.
 */
#include "GermanLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool IsDecimalComma() {
  const std::lconv* lc = std::localeconv();
  return lc && lc->decimal_point && std::strcmp(lc->decimal_point, ",") == 0;
}

bool TrySet() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
    if (std::setlocale(LC_NUMERIC, name) && IsDecimalComma()) return true;
  }
  return false;
}

bool BuildLocale(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A locale left by an earlier run is reused.
  if (fs::exists(dir / "de_DE.UTF-8", ec)) return true;
  if (!fs::exists("/usr/share/i18n/locales/de_DE", ec)) return false;
  fs::create_directories(dir, ec);
  // Build under a private name, then rename: test processes run in parallel.
  const std::string temp = (dir / ("build-" + std::to_string(getpid()))).string();
  const char* argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", temp.c_str(), nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  if (fs::exists(temp, ec)) {
    // When another process has renamed its copy first, this rename fails, the private copy is
    // deleted, and the final check still finds the other one.
    fs::rename(temp, dir / "de_DE.UTF-8", ec);
    if (ec) fs::remove_all(temp, ec);
  }
  return fs::exists(dir / "de_DE.UTF-8", ec);
}

}  // namespace

bool UseGermanNumericLocale() {
  if (TrySet()) return true;
  const std::filesystem::path dir = std::filesystem::path(TW_BINARY_DIR) / "test-locales";
  if (!BuildLocale(dir)) return false;
  setenv("LOCPATH", dir.c_str(), 1);
  return TrySet();
}

void RestoreCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }
