// Shared pieces of the skin tests: a scratch skins folder, the registry
// pointed at it and emptied around each test, and the message boxes shown.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "panel/skins/SkinRegistry.h"
#include "platform/win/MessageSink.h"
#include "tests/platform/win/TempDir.h"

namespace tw::test {

class SkinFolder {
public:
  // A file under the folder (sub-folders made as needed).
  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = root + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteAll(path, bytes);
    return path;
  }
  std::string PutText(const std::string& name, const std::string& text) const {
    return Put(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  TempDir dir;
  std::string root = dir.path() + "/";
};

class SkinTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
    tw::InstallSkins();
    GetSkinRegistry().Clear();
    GetSkinRegistry().SetSkinsFolder(folder.root);
  }
  void TearDown() override {
    GetSkinRegistry().Clear();
    platform::MessageSink::Drain();
    platform::MessageSink::SetEchoToStderr(true);
  }
  static size_t MessagesShown() { return platform::MessageSink::Drain().size(); }

  SkinFolder folder;
};

}  // namespace tw::test
