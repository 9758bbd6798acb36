// Shared pieces of the skin tests: a scratch skins folder, the registry
// pointed at it and emptied around each test, and the message boxes shown.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "panel/SkinRegistry.h"
#include "platform/win/MessageSink.h"
#include "tests/kit/PngWriter.h"

namespace tw::test {

class SkinFolder {
public:
  SkinFolder() {
    char tmpl[] = "/tmp/tw_skin_test_XXXXXX";
    root = mkdtemp(tmpl);
    root += "/";
  }
  ~SkinFolder() { std::filesystem::remove_all(root); }
  // A file under the folder (sub-folders made as needed).
  std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string path = root + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    kit::WriteFile(path, bytes);
    return path;
  }
  std::string PutText(const std::string& name, const std::string& text) const {
    return Put(name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string root;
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
