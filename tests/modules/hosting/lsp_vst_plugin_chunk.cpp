// A hosted plug-in that keeps its state as a chunk: lsp's Compressor
// Stereo (lsp-plugins-vst, exporting only VSTPluginMain) in a project's
// "VST Plugin" module. Its chunk travels through the project (bank chunk)
// and through program and bank files in chunk form (.fxp "FPCh", .fxb
// "FBCh"), and comes back with the value it had.
//
// Its own executable, outside the sanitizer build: lsp's plug-ins leak at
// unload.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "modules/Modules.h"
#include "modules/hosting/Ctl_VST_Plugin.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "tests/project/ProjectFixture.h"
#include "tests/project/app/AppFixture.h"
#include "tests/tw_vst/HostedPluginProject.h"

namespace {

namespace fs = std::filesystem;

const char* const kLsp = "/usr/lib/vst/lsp-plugins/compressor-stereo.so";

class LspChunk : public tw::test::ProjectTest {
protected:
  void SetUp() override {
    if (!fs::exists(kLsp)) GTEST_SKIP() << kLsp << " is not installed (lsp-plugins-vst)";
    ProjectTest::SetUp();
    tw::RegisterAppClasses();
    tw::RegisterModules();
    work = fs::path(::testing::TempDir()) / ("lsp_chunk_" + std::to_string(::getpid()));
    fs::create_directories(work);
  }
  void TearDown() override {
    docs.clear();
    ProjectTest::TearDown();
    if (!work.empty()) fs::remove_all(work);
  }
  Ctl_VST_Plugin* Load(const std::vector<uint8_t>& bytes) {
    docs.push_back(std::make_unique<CTonewrightDocVST>(&app));
    if (!docs.back()->LoadProjectBytes(bytes.data(), bytes.size())) return nullptr;
    for (CDocOb* d : docs.back()->GetTopModule()->GetChildren())
      if (auto* p = dynamic_cast<Ctl_VST_Plugin*>(d)) return p;
    return nullptr;
  }
  // The project shape Compressor Stereo stores: chunk flag, its parameter
  // and program counts, and a bank chunk.
  std::vector<uint8_t> Project(const std::vector<uint8_t>& bank, int32_t params, int32_t programs) {
    tw::test::HostedPluginSpec spec;
    spec.inputs = spec.outputs = 2;
    spec.plugin.library = kLsp;
    spec.plugin.uniqueId = 0x756e7363;  // 'unsc'
    spec.plugin.chunkFlag = 1;
    spec.plugin.paramCount = params;
    spec.plugin.programCount = programs;
    spec.plugin.bankChunk = bank;
    return tw::test::HostedPluginProject(spec);
  }
  static std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  tw::test::RecordingApp app;
  std::vector<std::unique_ptr<CTonewrightDocVST>> docs;
  fs::path work;
};

TEST_F(LspChunk, ChunkRoundTripsThroughTheProjectAndThroughProgramAndBankFiles) {
  Ctl_VST_Plugin* m = Load(Project({}, 0, 1));
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->IsLoaded()) << "an entry named VSTPluginMain alone is found";
  ASSERT_TRUE(m->UsesChunkFiles());
  EXPECT_EQ(m->Wrapper().entryName(), std::string("VSTPluginMain"));
  const int32_t params = m->Wrapper().GetNumParams();
  const int32_t programs = std::max(m->GetNumPrograms(), 1);
  const float gain = m->Wrapper().GetParameter(1);
  const float wanted = gain > 0.5f ? 0.25f : 0.75f;

  // Through the project: the bank chunk of a plug-in set to `wanted`.
  m->Wrapper().SetParameter(1, wanted);
  void* data = nullptr;
  const int32_t size = m->GetChunk(&data, false);
  ASSERT_GT(size, 0);
  const std::vector<uint8_t> bank(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  Ctl_VST_Plugin* restored = Load(Project(bank, params, programs));
  ASSERT_TRUE(restored && restored->IsLoaded());
  EXPECT_NEAR(restored->Wrapper().GetParameter(1), wanted, 1e-4);
  // A stored shape that differs (another parameter count) leaves the
  // plug-in as it starts.
  Ctl_VST_Plugin* other = Load(Project(bank, params + 1, programs));
  ASSERT_TRUE(other && other->IsLoaded());
  EXPECT_NEAR(other->Wrapper().GetParameter(1), gain, 1e-4);

  // Through files in chunk form.
  for (bool program : {true, false}) {
    SCOPED_TRACE(program ? "program file" : "bank file");
    const std::string path = (work / (program ? "c.fxp" : "c.fxb")).string();
    m->Wrapper().SetParameter(1, wanted);
    ASSERT_TRUE(m->SaveProgramOrBank(program, CString(path.c_str())));
    const std::vector<uint8_t> file = Read(path);
    ASSERT_GT(file.size(), program ? 60u : 160u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "CcnK");
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 12), program ? "FPCh" : "FBCh");
    EXPECT_EQ(std::string(file.begin() + 16, file.begin() + 20), "unsc");
    m->Wrapper().SetParameter(1, gain);
    ASSERT_TRUE(m->LoadProgramOrBank(program, CString(path.c_str())));
    EXPECT_NEAR(m->Wrapper().GetParameter(1), wanted, 1e-4);
  }
}

}  // namespace
