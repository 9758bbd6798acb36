// The plug-in over a real document: a project stream read into the
// document, its top module wired to the host input and output modules,
// and the engine built from it on resume.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "panel/skins/SkinRegistry.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/AddOnProject.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/PassThroughProject.h"

namespace {

using tw::test::DocPlugin;
using tw::test::HostEvents;
using tw::test::Midi;

TEST(DocumentProject, APassThroughProjectShowsItsPinsAndIdentity) {
  tw::test::PassThroughSpec spec;
  spec.projectFlags = 3;
  DocPlugin p(tw::test::PassThroughProject(spec));
  ASSERT_NE(p.effect, nullptr);
  EXPECT_EQ(p.effect->numInputs, 2);
  EXPECT_EQ(p.effect->numOutputs, 2);
  EXPECT_EQ(p.effect->uniqueID, 0x54775074);  // "TwPt"
  EXPECT_TRUE(p.effect->flags & effFlagsIsSynth);
  EXPECT_EQ(p.effect->numPrograms, 1);
  char name[64] = {};
  p.Dispatch(effGetEffectName, 0, 0, name);
  EXPECT_STREQ(name, "Thru");
  // The product text is read only by the editing application; the plug-in
  // answers it empty rather than with the title.
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(p.Dispatch(effGetProductString, 0, 0, name), 1);
  EXPECT_STREQ(name, "");
}

TEST(DocumentProject, AudioAndMidiPassThroughSampleExactly) {
  for (int block : {32, 441}) {
    DocPlugin p(tw::test::PassThroughProject());
    ASSERT_NE(p.effect, nullptr);
    p.Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    p.Dispatch(effSetBlockSize, 0, block);
    p.Dispatch(effMainsChanged, 0, 1);
    const int total = block * 3;
    std::vector<float> in0(total), in1(total), out0(total, 9.0f), out1(total, 9.0f);
    for (int i = 0; i < total; ++i) {
      in0[i] = static_cast<float>(i + 1);
      in1[i] = -static_cast<float>(i + 1);
    }
    for (int b = 0; b < 3; ++b) {
      HostEvents ev({Midi(0, 0x90, 60, 100), Midi(block - 1, 0x80, 60, 0)});
      p.Dispatch(effProcessEvents, 0, 0, ev.get());
      float* ins[2] = {&in0[b * block], &in1[b * block]};
      float* outs[2] = {&out0[b * block], &out1[b * block]};
      p.effect->processReplacing(p.effect, ins, outs, block);
    }
    for (int i = 0; i < total; ++i) {
      ASSERT_EQ(out0[i], in0[i]) << "block " << block << " sample " << i;
      ASSERT_EQ(out1[i], in1[i]) << "block " << block << " sample " << i;
    }
    ASSERT_EQ(p.host.midiBlocks.size(), 3u) << block;
    for (const auto& sent : p.host.midiBlocks) {
      ASSERT_EQ(sent.size(), 2u);
      EXPECT_EQ(sent[0].deltaFrames, 0);
      EXPECT_EQ(static_cast<uint8_t>(sent[0].midiData[0]), 0x90);
      EXPECT_EQ(sent[1].deltaFrames, block - 1);
      EXPECT_EQ(static_cast<uint8_t>(sent[1].midiData[0]), 0x80);
    }
  }
}

TEST(DocumentProject, ADamagedOrEmptyProjectBuildsNoPlugin) {
  // Cut anywhere, inside nested pins and wires included.
  const std::vector<uint8_t> whole = tw::test::PassThroughProject();
  for (size_t length = 0; length < whole.size(); ++length) {
    DocPlugin damaged(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    ASSERT_EQ(damaged.effect, nullptr) << length;
  }
  // A later load starts afresh.
  DocPlugin good(tw::test::PassThroughProject());
  EXPECT_NE(good.effect, nullptr);
}

}  // namespace

namespace {

TEST(DocumentProject, ChunksRoundTripThroughTheDocumentAndBadOnesChangeNothing) {
  DocPlugin a(tw::test::PassThroughProject());
  ASSERT_NE(a.effect, nullptr);
  char name[32] = "Warm";
  a.Dispatch(effSetProgramName, 0, 0, name);
  void* data = nullptr;
  const VstIntPtr size = a.Dispatch(effGetChunk, 0, 0, &data);
  ASSERT_GT(size, 0);
  ASSERT_NE(data, nullptr);
  const std::vector<uint8_t> saved(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);

  DocPlugin b(tw::test::PassThroughProject());
  ASSERT_NE(b.effect, nullptr);
  EXPECT_EQ(b.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(saved.size()), const_cast<uint8_t*>(saved.data())), 1);
  char got[32] = {};
  b.Dispatch(effGetProgramName, 0, 0, got);
  EXPECT_STREQ(got, "Warm");
  void* again = nullptr;
  const VstIntPtr size2 = b.Dispatch(effGetChunk, 0, 0, &again);
  ASSERT_EQ(size2, size);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(again), static_cast<uint8_t*>(again) + size2), saved);

  // A damaged chunk leaves the programs as they were.
  std::vector<uint8_t> cut(saved.begin(), saved.begin() + saved.size() / 2);
  char other[32] = "Other";
  b.Dispatch(effSetProgramName, 0, 0, other);
  // A damaged or foreign chunk leaves the programs as they were, and the
  // user is told once, with the size and the reason.
  std::vector<uint8_t> foreign(40, 0x5A);
  struct Refused {
    std::vector<uint8_t>* bytes;
    const char* reason;
  };
  platform::MessageSink::SetEchoToStderr(false);
  for (const Refused& r : {Refused{&cut, "damaged"}, Refused{&foreign, "not a program chunk"}}) {
    platform::MessageSink::Drain();
    EXPECT_EQ(b.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(r.bytes->size()), r.bytes->data()), 0);
    b.Dispatch(effGetProgramName, 0, 0, got);
    EXPECT_STREQ(got, "Other");
    const auto messages = platform::MessageSink::Drain();
    ASSERT_EQ(messages.size(), 1u) << r.reason;
    EXPECT_NE(messages[0].text.find(std::to_string(r.bytes->size()) + " bytes was refused"), std::string::npos)
        << messages[0].text;
    EXPECT_NE(messages[0].text.find(r.reason), std::string::npos) << messages[0].text;
  }
  platform::MessageSink::SetEchoToStderr(true);
}

}  // namespace

namespace {

// The embedded add-on libraries are written into the user's default folder:
// a fresh one for the test.
class AddOnFolder {
public:
  AddOnFolder() {
    char tmpl[] = "/tmp/tw_vst_addons_XXXXXX";
    m_path = mkdtemp(tmpl);
    if (const char* old = std::getenv("XDG_DATA_HOME")) m_old = old, m_hadOld = true;
    setenv("XDG_DATA_HOME", m_path.c_str(), 1);
  }
  ~AddOnFolder() {
    if (m_hadOld)
      setenv("XDG_DATA_HOME", m_old.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(m_path);
  }

private:
  std::string m_path, m_old;
  bool m_hadOld = false;
};

// Add-on modules of both SDKs, stored as projects store them, load from the
// libraries the project embeds and play: the audio passes through them
// unchanged at any host block size, with no message.
TEST(DocumentProject, AudioPassesThroughEmbeddedAddOnModules) {
  const std::vector<uint8_t> project = tw::test::AddOnProject(std::string(TW_BINARY_DIR) + "/plugins");
  ASSERT_FALSE(project.empty()) << "the add-on libraries are built with the tree";
  AddOnFolder folder;
  // The panel's skins from the source tree, so that the only messages are
  // the add-ons' (this test binary has no skins folder beside it).
  GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
  platform::MessageSink::Drain();
  for (int block : {32, 441}) {
    DocPlugin p(project);
    ASSERT_NE(p.effect, nullptr);
    EXPECT_EQ(p.effect->numInputs, 2);
    EXPECT_EQ(p.effect->numOutputs, 2);
    p.Resume(44100.0f, block);
    const int total = block * 4;
    std::vector<float> in0(total), in1(total), out0(total, 9.0f), out1(total, 9.0f);
    for (int i = 0; i < total; ++i) {
      in0[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
      in1[i] = -0.25f * std::cos(0.02f * static_cast<float>(i));
    }
    for (int b = 0; b < 4; ++b) {
      float* ins[2] = {&in0[b * block], &in1[b * block]};
      float* outs[2] = {&out0[b * block], &out1[b * block]};
      p.effect->processReplacing(p.effect, ins, outs, block);
    }
    for (int i = 0; i < total; ++i) {
      ASSERT_EQ(out0[i], in0[i]) << "block " << block << " sample " << i;
      ASSERT_EQ(out1[i], in1[i]) << "block " << block << " sample " << i;
    }
    p.Dispatch(effMainsChanged, 0, 0);
  }
  for (const auto& m : platform::MessageSink::Drain()) ADD_FAILURE() << m.text;
}

}  // namespace
