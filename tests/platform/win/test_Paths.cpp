/*
 * Checks how stored Windows-style names and per-user folders become paths on this system, how
 * files are found when their case differs, and how a file is replaced whole. Tests that need the
 * data folder create a DataHome first, which redirects it to a temporary one. That changes the
 * environment of the whole process until the object is gone.
 */
#include "platform/win/Paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "TempDir.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Win32.h"

using namespace platform;

namespace {

// Points $XDG_DATA_HOME at a temporary folder for the life of the object.
class DataHome {
public:
  DataHome() {
    const char* old = std::getenv("XDG_DATA_HOME");
    // The text is copied because setenv may invalidate the pointer from getenv. The flag tells a
    // variable that was unset from one that was set but empty.
    if (old) old_ = old, hadOld_ = true;
    setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
  }
  ~DataHome() {
    if (hadOld_)
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  const TempDir& dir() const { return dir_; }

private:
  // Members are destroyed after the destructor body, so the variable is restored before the folder
  // it named is removed.
  TempDir dir_;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace

TEST(Paths, DefaultFolderIsPerUserAndCreated) {
  DataHome home;
  const std::string folder = DefaultFolder();
  EXPECT_EQ(folder, home.dir().path() + "/tonewright/");
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  char buf[4096];
  const UINT n = GetWindowsDirectoryA(buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n), home.dir().path() + "/tonewright");
  // The size needed counts the terminator, hence n + 1, while a successful call returns the length
  // without it.
  EXPECT_EQ(GetWindowsDirectoryA(buf, 4), n + 1) << "too small: the size needed";

  setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored
  const char* homeVar = std::getenv("HOME");
  // The fallback is built from $HOME, so it is checked only where that is an absolute path.
  if (homeVar && *homeVar == '/') {
    EXPECT_EQ(UserDataHome(), std::string(homeVar) + "/.local/share");
  }
}

TEST(Paths, StoredNamesResolve) {
  DataHome home;
  const std::string def = home.dir().path() + "/tonewright/";
  struct Case {
    const char* stored;
    const char* folder;
    std::string expected;
  };
  // A drive or server path keeps only its base name, under the default folder. A rooted path stays
  // where it is, and a relative one is joined to the given folder with a single slash, or left
  // alone when that folder is empty.
  const Case cases[] = {
      {"C:\\Program Files\\Synth\\bass.wav", "/songs", def + "bass.wav"},
      {"d:/samples/kick.wav", "", def + "kick.wav"},
      {"\\\\server\\share\\snare.wav", "/songs", def + "snare.wav"},
      {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/songs", "/usr/share/sounds/sf2/TimGM6mb.sf2"},
      {"\\abs\\file.wav", "/songs", "/abs/file.wav"},
      {"sub\\dir/file.wav", "/songs", "/songs/sub/dir/file.wav"},
      {"file.wav", "/songs/", "/songs/file.wav"},
      {"file.wav", "", "file.wav"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveStoredPath(c.stored, c.folder), c.expected) << c.stored;

  EXPECT_EQ(BaseNameOf("C:\\a/b\\c.wav"), "c.wav");
  EXPECT_EQ(BaseNameOf("dir\\"), "");
  EXPECT_EQ(ToPosixSeparators("a\\b/c"), "a/b/c");
}

TEST(Paths, LookupFallsBackToCaseInsensitiveMatchAtEveryLevel) {
  TempDir dir;
  std::filesystem::create_directories(dir / "Samples/Drums");
  WriteAll(dir / "Samples/Drums/Kick.WAV", {1});
  EXPECT_EQ(FindFileNoCase(dir / "Samples/Drums/Kick.WAV").value_or(""), dir / "Samples/Drums/Kick.WAV");
  // The result carries the spelling found on disk, not the one asked for.
  EXPECT_EQ(FindFileNoCase(dir / "samples/DRUMS/kick.wav").value_or(""), dir / "Samples/Drums/Kick.WAV");
  EXPECT_FALSE(FindFileNoCase(dir / "samples/drums/snare.wav").has_value());
  EXPECT_FALSE(FindFileNoCase(dir / "nothing/kick.wav").has_value());
  EXPECT_FALSE(FindFileNoCase("").has_value());
  EXPECT_TRUE(LastWriteTime(dir / "Samples/Drums/Kick.WAV").has_value());
  EXPECT_FALSE(LastWriteTime(dir / "missing").has_value());
}

TEST(AtomicFile, ReplacesWholeOrNotAtAll) {
  TempDir dir;
  const std::string path = dir / "song.dat";
  WriteAll(path, {'o', 'l', 'd'});
  // 0640 differs from the usual 0644 and from the 0600 of a mkstemp file, so the check below can
  // tell a kept mode from a default one.
  chmod(path.c_str(), 0640);

  {
    AtomicFile f;
    ASSERT_TRUE(f.Open(path)) << f.Error();
    f.Write("new data", 8);
    EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{'o', 'l', 'd'})) << "the old file stays until commit";
    // abandoned: destructor without commit
  }
  EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left behind";

  AtomicFile f;
  ASSERT_TRUE(f.Open(path));
  ASSERT_TRUE(f.Write("RIFF----data", 12));
  ASSERT_TRUE(f.WriteAt(4, "1234", 4));  // a header patched after the data
  // WriteAt must not move the append position: this byte lands at offset 12, after the data, and
  // the size becomes 13.
  ASSERT_TRUE(f.Write("!", 1));
  EXPECT_EQ(f.Size(), 13u);
  ASSERT_TRUE(f.Commit()) << f.Error();
  const auto bytes = ReadAll(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "RIFF1234data!");
  struct stat st {};
  stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "permissions of the replaced file are kept";

  std::string error;
  const std::vector<uint8_t> two = {1, 2};
  EXPECT_TRUE(WriteFileAtomically(dir / "fresh.bin", two, &error)) << error;
  EXPECT_EQ(ReadAll(dir / "fresh.bin"), two);
  EXPECT_FALSE(WriteFileAtomically(dir / "no/such/folder/x.bin", two, &error));
  EXPECT_NE(error.find("x.bin"), std::string::npos) << error;
}
