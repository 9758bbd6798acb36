// The main of every GoogleTest program of the project.
//
// Before any test runs, the process gets a home of its own: a fresh folder
// becomes HOME, and XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_STATE_HOME point inside it. Whatever the code under test keeps in the
// user's folders (qn-0's preferences, the copy of the built-in skin, a
// recorded wave file) lands there, never in the developer's own home, and
// processes started by a test (plughost runs) inherit it. The folder is
// made under $TEST_TMPDIR (the build tree's test-tmp folder when CTest runs
// the program), else under the system's temporary folder, one per process
// so that tests running in parallel never share it; it is removed when the
// tests end.
//
// A process started with a home made this way (TW_TEST_HOME equal to HOME,
// as a test re-running its own program would be) keeps it.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

class FreshHome {
public:
  FreshHome() {
    const char* home = std::getenv("HOME");
    const char* made = std::getenv("TW_TEST_HOME");
    if (home && made && std::string(home) == made) return;  // inherited from the parent test process
    std::error_code ec;
    fs::path base;
    if (const char* t = std::getenv("TEST_TMPDIR"); t && *t == '/' && fs::is_directory(t, ec)) {
      base = t;
    } else {
      base = fs::temp_directory_path(ec);
      if (ec) base = "/tmp";
    }
    std::string pattern = (base / "home-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
      std::fprintf(stderr, "test main: cannot make a home folder under %s\n", base.c_str());
      std::exit(1);
    }
    path_ = pattern;
    const fs::path root(path_);
    const struct {
      const char* variable;
      fs::path folder;
    } folders[] = {
        {"XDG_CONFIG_HOME", root / ".config"},
        {"XDG_DATA_HOME", root / ".local" / "share"},
        {"XDG_CACHE_HOME", root / ".cache"},
        {"XDG_STATE_HOME", root / ".local" / "state"},
    };
    for (const auto& f : folders) {
      fs::create_directories(f.folder, ec);
      ::setenv(f.variable, f.folder.c_str(), 1);
    }
    ::setenv("HOME", path_.c_str(), 1);
    ::setenv("TW_TEST_HOME", path_.c_str(), 1);
  }
  ~FreshHome() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  FreshHome(const FreshHome&) = delete;
  FreshHome& operator=(const FreshHome&) = delete;

private:
  std::string path_;  // empty: the home was inherited
};

}  // namespace

int main(int argc, char** argv) {
  FreshHome home;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
