// The application's file dialog: what it asks the editor's dialog for and
// how the chosen path comes back as a stored name.
#include <gtest/gtest.h>

#include "engine/registry/ModuleRegistry.h"
#include "tests/project/app/AppFixture.h"

namespace tw::test {
namespace {

TEST(BrowseForFile, AsksForTheTypesFilesAndStoresNamesInsideTheDefaultFolderRelative) {
  ModuleRegistry::Instance().InitFileTypes();
  const std::string home = ModuleRegistry::Instance().GetDefaultFolder("wav").str();
  RecordingApp app;
  std::vector<platform::ui::FileDialogRequest> asked;
  std::optional<std::string> answer;
  app.SetFileDialogRunner([&](const platform::ui::FileDialogRequest& r) {
    asked.push_back(r);
    return answer;
  });

  struct Case {
    bool open;
    const char* extension;
    const char* stored;
    std::optional<std::string> chosen;
    std::string startsAt;  // the dialog's initial path
    const char* result;    // the name afterwards
    bool ok;
  } cases[] = {
      // Only the file name for an image inside the default folder; the
      // dialog starts in the skins folder.
      {true, "bmp", "knob.bmp", home + "skins/default/knob2.png", home + "skins/default/knob.bmp", "knob2.png", true},
      {true, "wav", "drums\\kick.wav", home + "Drums/Snare.wav", home + "drums/kick.wav", "Drums/Snare.wav", true},
      {false, "wav", "", std::string("/elsewhere/take 1.wav"), home, "/elsewhere/take 1.wav", true},
      {true, "wav", "C:\\Samples\\kick.wav", std::string("/mnt/c/Samples/kick.wav"), "C:/Samples/kick.wav",
       "/mnt/c/Samples/kick.wav", true},
      // Cancelled: the name stays.
      {true, "wav", "kick.wav", std::nullopt, home + "kick.wav", "kick.wav", false},
  };
  for (const Case& c : cases) {
    asked.clear();
    answer = c.chosen;
    CString name(c.stored);
    EXPECT_EQ(app.BrowseForFile(c.open, c.extension, name), c.ok) << c.stored;
    EXPECT_STREQ(name.GetString(), c.result) << c.stored;
    ASSERT_EQ(asked.size(), 1u);
    const platform::ui::FileDialogRequest& r = asked[0];
    EXPECT_EQ(r.mode, c.open ? platform::ui::FileDialogMode::Open : platform::ui::FileDialogMode::Save);
    EXPECT_EQ(r.initialPath, c.startsAt) << c.stored;
    ASSERT_EQ(r.filters.size(), 2u);
    std::vector<std::string> own = {c.extension};
    if (std::string(c.extension) == "bmp") own.push_back("png");
    EXPECT_EQ(r.filters[0].extensions, own);
    EXPECT_EQ(r.filters[1].name, "All Files");
  }
}

}  // namespace
}  // namespace tw::test
