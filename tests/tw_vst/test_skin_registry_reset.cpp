// The skin registry is one per process, as in the plug-in. Some tests point
// its folder at the repository's skins and leave it there; a later test
// that loads a project with stored skins then looks for them in the wrong
// folder. After every test the registry goes back to the folder it had
// when the program started, and forgets the skins read from elsewhere, so
// no test sees what another left behind.
#include <gtest/gtest.h>

#include <string>

#include "panel/skins/SkinRegistry.h"

namespace {

class SkinRegistryReset : public ::testing::EmptyTestEventListener {
public:
  SkinRegistryReset() : m_folder(GetSkinRegistry().GetSkinsFolderPath()) {}
  void OnTestEnd(const ::testing::TestInfo&) override {
    SkinRegistry& registry = GetSkinRegistry();
    if (registry.GetSkinsFolderPath() == m_folder) return;
    registry.Clear();
    registry.SetSkinsFolder(m_folder);
  }

private:
  std::string m_folder;
};

const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new SkinRegistryReset);
  return true;
}();

}  // namespace
