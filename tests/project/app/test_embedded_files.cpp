// Files embedded in a project: kept in memory or written beside the
// add-ons, never outside the target folder and never truncated in place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "base/Conversion.h"
#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CFile.h"
#include "platform/win/Paths.h"
#include "project/app/imbedded_file.h"
#include "tests/project/app/AppFixture.h"

using tw::test::RecordingApp;
using tw::test::TempDir;

namespace fs = std::filesystem;

TEST(EmbeddedFiles, StoredNamesAreReducedToASafeBaseName) {
  const std::pair<const char*, const char*> cases[] = {
      {"lib.dll", "lib.dll"},
      {"C:\\Program Files\\Addons\\lib.dll", "lib.dll"},
      {"..\\..\\..\\etc\\evil.dll", "evil.dll"},
      {"../../.bashrc", ".bashrc"},
      {"/usr/lib/x.dll", "x.dll"},
      {"", nullptr},
      {".", nullptr},
      {"..", nullptr},
      {"dir\\..", nullptr},
      {"folder/", nullptr},
  };
  for (auto [stored, expected] : cases) {
    auto got = tw::SafeEmbeddedBaseName(stored);
    if (expected)
      EXPECT_EQ(got.value_or("<refused>"), expected) << stored;
    else
      EXPECT_FALSE(got.has_value()) << stored;
  }
}

TEST(EmbeddedFiles, WrittenOnlyWhenMissingOrOlderAndReplacedNotTruncated) {
  TempDir dir;
  std::unique_ptr<imbedded_file> f(imbedded_file::Make("C:\\x\\addon.dll", {1, 2, 3}));
  const int64_t reference = 2'000'000'000'000'000'000;  // nanoseconds since 1970

  EXPECT_EQ(f->WriteToDisk(dir.path, reference), dir.File("addon.dll"));
  EXPECT_EQ(dir.Read("addon.dll"), (std::vector<uint8_t>{1, 2, 3}));

  // A newer file in the folder stays.
  dir.Write("addon.dll", {9});
  fs::last_write_time(dir.File("addon.dll"), fs::file_time_type::clock::now() + std::chrono::hours(24 * 365 * 40));
  EXPECT_EQ(f->WriteToDisk(dir.path, reference), dir.File("addon.dll"));
  EXPECT_EQ(dir.Read("addon.dll"), (std::vector<uint8_t>{9}));

  // An older one is replaced; whoever still has the old file open (or
  // mapped) keeps its bytes: the new file is a new inode.
  fs::last_write_time(dir.File("addon.dll"), fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 40));
  fs::create_hard_link(dir.File("addon.dll"), dir.File("mapped-view"));
  EXPECT_EQ(f->WriteToDisk(dir.path, reference), dir.File("addon.dll"));
  EXPECT_EQ(dir.Read("addon.dll"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(dir.Read("mapped-view"), (std::vector<uint8_t>{9}));

  // A refused name writes nothing.
  std::unique_ptr<imbedded_file> bad(imbedded_file::Make("..", {1}));
  EXPECT_EQ(bad->WriteToDisk(dir.path, reference), "");
}

TEST(EmbeddedFiles, SoundFilesStayInMemoryLibrariesGoToTheFolder) {
  TempDir dir;
  const std::string plugin = dir.File("plugin.so");
  dir.Write("plugin.so", {0});
  RecordingApp app;
  app.SetPluginPath(plugin);
  app.SetEmbeddedFolder(dir.File("addons"));

  std::vector<imbedded_file*> files = {
      imbedded_file::Make("C:\\Samples\\kick.WAV", {1, 2}),
      imbedded_file::Make("..\\..\\outside.dll", {3}),
      imbedded_file::Make("song.mid", {4}),
  };
  app.SetEmbeddedFiles(files);
  EXPECT_TRUE(files.empty());
  ASSERT_EQ(app.GetEmbeddedFiles().size(), 2u);
  EXPECT_EQ(app.GetEmbeddedFiles()[0]->GetName(), "C:\\Samples\\kick.WAV");
  EXPECT_EQ(app.GetEmbeddedFiles()[1]->GetName(), "song.mid");
  EXPECT_EQ(dir.Read("addons/outside.dll"), (std::vector<uint8_t>{3}));
  EXPECT_FALSE(fs::exists(dir.File("outside.dll")));
  bool registered = false;
  for (const CString& f : ModuleRegistry::Instance().GetFileList()) registered |= f.Find("outside.dll") >= 0;
  EXPECT_TRUE(registered);

  // A second project does not replace the files kept from the first.
  std::vector<imbedded_file*> second = {imbedded_file::Make("other.wav", {5})};
  app.SetEmbeddedFiles(second);
  EXPECT_EQ(app.GetEmbeddedFiles().size(), 2u);

  // Data files: the disk first, then an embedded file of that base name.
  std::unique_ptr<CFile> kick = app.OpenDataFile("D:\\lost\\kick.wav", "wav");
  ASSERT_NE(kick, nullptr);
  uint8_t bytes[4] = {};
  EXPECT_EQ(kick->Read(bytes, 4), 2u);
  EXPECT_EQ(bytes[1], 2);
  EXPECT_EQ(app.OpenDataFile("missing.wav", "wav"), nullptr);
  std::unique_ptr<CFile> disk = app.OpenDataFile(CString(plugin), "so");
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->GetLength(), 1u);
}

TEST(EmbeddedFiles, FullPathsJoinTheDefaultFolderUnlessAbsolute) {
  RecordingApp app;
  const CString folder = ModuleRegistry::Instance().GetDefaultFolder("wav");
  EXPECT_EQ(app.MakeFullPath(CString("piano"), CString("wav")), CombinePath(folder, "piano.wav"));
  EXPECT_EQ(app.MakeFullPath(CString("C:\\Samples\\a.wav"), CString("wav")), "C:\\Samples\\a.wav");
  EXPECT_EQ(app.MakeFullPath(CString("/home/u/a.wav"), CString("wav")), "/home/u/a.wav");
}
