// Every single-byte damage of the demo projects (the byte zeroed, its bits
// flipped, or incremented) drives the whole life of the plug-in through its
// entry: the project is either refused with a message, or it loads, renders
// a second with MIDI coming in, hands its chunk out and takes it back,
// suspends, resumes, plays on and closes. Nothing may crash, overread or
// leak (the sanitizer build checks the last two).
//
// Every byte of every demo project is damaged in each of the three ways: a
// whole life takes well under a millisecond when the project is refused and
// a few when it plays. Under AddressSanitizer a life costs many times that,
// so there the two larger projects take each byte in one of the three ways
// only (byte i the way i % 3 names): every byte is still damaged, in a
// third of the time. The smallest, the pass-through project, keeps all
// three ways at every byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "panel/skins/SkinRegistry.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/DamagedProjects.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/tw_vst/PassThroughProject.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace {

namespace kit = tw::kit;
using tw::test::DocPlugin;
using tw::test::HostEvents;
using tw::test::Midi;

enum class Damage { Zero, Flip, Increment };

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

struct DamageCase {
  const char* project;
  Damage damage;
};

std::vector<uint8_t> ProjectBytes(const std::string& name) {
  if (name == "synth") return tw::test::SynthProject();
  tw::test::PassThroughSpec spec;
  if (name == "parameters") spec.patchParameters = {{0, "Level", 6, {2.5, 7.5}, false}, {1, "Drive", 6, {1.0}, false}};
  return tw::test::PassThroughProject(spec);
}

// Renders `blocks` blocks with a few notes in each (more events than the
// declared two of a VstEvents block).
void Play(DocPlugin& p, int blocks, int block) {
  const size_t inputs = size_t(std::max(p.effect->numInputs, 0)), outputs = size_t(std::max(p.effect->numOutputs, 0));
  std::vector<float> in(size_t(block) * inputs, 0.25f), out(size_t(block) * outputs, 0.0f);
  std::vector<float*> ins(inputs + 1, nullptr), outs(outputs + 1, nullptr);
  for (size_t c = 0; c < inputs; ++c) ins[c] = &in[c * size_t(block)];
  for (size_t c = 0; c < outputs; ++c) outs[c] = &out[c * size_t(block)];
  for (int b = 0; b < blocks; ++b) {
    HostEvents ev({Midi(0, 0x90, 60 + b % 12, 100), Midi(1, 0xB0, 1, b % 128), Midi(block / 2, 0x80, 60 + b % 12, 0),
                   Midi(block - 1, 0xE0, 0, 64)});
    p.Dispatch(effProcessEvents, 0, 0, ev.get());
    p.effect->processReplacing(p.effect, ins.data(), outs.data(), block);
  }
}

// One life of the plug-in over the given project bytes. Returns false when
// the project was refused; a refusal must have told the user why.
bool Live(const std::vector<uint8_t>& bytes) {
  platform::MessageSink::Drain();
  DocPlugin p(bytes);
  if (!p.effect) {
    EXPECT_GT(platform::MessageSink::PendingCount(), 0u) << "refused without a message";
    platform::MessageSink::Drain();
    return false;
  }
  constexpr int kBlock = 512;
  p.Resume(44100.0f, kBlock);
  Play(p, 44100 / kBlock + 1, kBlock);
  void* data = nullptr;
  const VstIntPtr size = p.Dispatch(effGetChunk, 0, 0, &data);
  if (size > 0 && data) {
    const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    p.Dispatch(effSetChunk, 0, VstIntPtr(chunk.size()), const_cast<uint8_t*>(chunk.data()));
  }
  p.Dispatch(effMainsChanged, 0, 0);
  p.Dispatch(effMainsChanged, 0, 1);
  Play(p, 4, kBlock);
  p.Dispatch(effMainsChanged, 0, 0);
  platform::MessageSink::Drain();
  return true;
}

uint8_t Damaged(uint8_t b, Damage d) {
  switch (d) {
    case Damage::Zero: return 0;
    case Damage::Flip: return uint8_t(~b);
    case Damage::Increment: return uint8_t(b + 1);
  }
  return b;
}

class DamagedProject : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedProject, IsRefusedOrLivesAWholeLife) {
  platform::MessageSink::SetEchoToStderr(false);
  const DamageCase& c = GetParam();
  const std::vector<uint8_t> whole = ProjectBytes(c.project);
  ASSERT_TRUE(Live(whole)) << "the undamaged project must load";
  const bool oneWayPerByte = kSanitized && std::string(c.project) != "passthrough";
  int loaded = 0, refused = 0;
  for (size_t at = oneWayPerByte ? size_t(c.damage) : 0; at < whole.size(); at += oneWayPerByte ? 3 : 1) {
    std::vector<uint8_t> bytes = whole;
    const uint8_t before = bytes[at];
    bytes[at] = Damaged(before, c.damage);
    if (bytes[at] == before) continue;
    SCOPED_TRACE("byte " + std::to_string(at) + " of " + std::to_string(whole.size()));
    (Live(bytes) ? loaded : refused)++;
    if (HasFatalFailure()) return;
  }
  platform::MessageSink::SetEchoToStderr(true);
  RecordProperty("loaded", loaded);
  RecordProperty("refused", refused);
  // Both outcomes occur: the damage reaches past the parts that are merely
  // copied (names, rectangles) into the structure.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

std::string CaseName(const ::testing::TestParamInfo<DamageCase>& info) {
  static const char* const kinds[] = {"Zeroed", "Flipped", "Incremented"};
  return std::string(info.param.project) + "_" + kinds[int(info.param.damage)];
}

INSTANTIATE_TEST_SUITE_P(
    Demo, DamagedProject,
    ::testing::Values(DamageCase{"passthrough", Damage::Zero}, DamageCase{"passthrough", Damage::Flip},
                      DamageCase{"passthrough", Damage::Increment}, DamageCase{"parameters", Damage::Zero},
                      DamageCase{"parameters", Damage::Flip}, DamageCase{"parameters", Damage::Increment},
                      DamageCase{"synth", Damage::Zero}, DamageCase{"synth", Damage::Flip},
                      DamageCase{"synth", Damage::Increment}),
    CaseName);

// Streams that once crashed the plug-in, each built to show one fault.
std::vector<uint8_t> ContainerOwningItsReader(bool throughInner) {
  kit::ProjectStreamWriter w(95710);
  w.ProjectHeader("TwPt", false, 2, 1);
  const uint32_t root = w.BeginContainer("Main");
  w.BeginChildren(1);
  if (throughInner) {  // an inner container adopts the root being read
    w.BeginContainer("Inner");
    w.BeginChildren(1);
    w.Ref(root);
    w.EndChildren();
    w.ContainerTail();
  } else {  // the root lists itself as its child
    w.Ref(root);
  }
  w.EndChildren();
  w.ContainerTail();
  return w.Bytes();
}

// The pass-through project whose header lists one embedded file that is a
// null object.
std::vector<uint8_t> NullEmbeddedFile() {
  std::vector<uint8_t> b = tw::test::PassThroughProject();
  // Bytes 4..5 hold the embedded-file count (0): one entry, a null tag.
  b[4] = 1;
  b.insert(b.begin() + 6, {0, 0});
  return b;
}

std::vector<uint8_t> DataFile(const std::string& name) {
  std::ifstream in(std::string(TW_SOURCE_DIR) + "/tests/data/projects/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DamagedProjectStreams, AreRefusedOrLiveAWholeLife) {
  platform::MessageSink::SetEchoToStderr(false);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool loads;
  };
  const Case cases[] = {
      {"a container listing itself as its child", ContainerOwningItsReader(false), false},
      {"an inner container adopting the root being read", ContainerOwningItsReader(true), false},
      {"a null object in the embedded-file list", NullEmbeddedFile(), true},
      // A failed read: a wire left for the load scope to delete names pins
      // that went with their module before it.
      {"a wire that outlives its pins", DataFile("wire-outlives-its-pins.dat"), false},
      // A pin lists a wire of its container that joins other pins: the
      // container deletes the wire at close, and the pin then walks it.
      {"a pin listing a wire it is no end of", DataFile("pin-lists-a-wire-it-is-no-end-of.dat"), true},
      {"an empty entry in a stored skin's font styles", tw::test::EmptyFontStyleProject(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    EXPECT_EQ(Live(c.bytes), c.loads);
  }
  platform::MessageSink::SetEchoToStderr(true);
}

// An empty font style in a stored skin goes, with one line in the load's
// message; the skin keeps the styles around it.
TEST(DamagedProjectStreams, AnEmptyFontStyleIsDroppedAndNamed) {
  platform::MessageSink::SetEchoToStderr(false);
  platform::MessageSink::Drain();
  {
    DocPlugin p(tw::test::EmptyFontStyleProject());
    ASSERT_NE(p.effect, nullptr);
    // One message for what was mended (others, such as the first load's
    // word on the skins folder, may come beside it).
    std::vector<std::string> mended;
    for (const platform::PendingMessage& m : platform::MessageSink::Drain())
      if (m.text.find("mended") != std::string::npos) mended.push_back(m.text);
    EXPECT_EQ(mended,
              std::vector<std::string>{"The project was mended while loading:\nSkin 'Damaged Styles': an empty font "
                                       "style; dropped"});
    SkinInfo* skin = GetSkinRegistry().FindSkin("Damaged Styles");
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetName(), CString("Damaged Styles"));
    EXPECT_EQ(skin->GetFontInfo("heading 1")->size, 18);
    EXPECT_NE(skin->GetFontInfo("normal"), &SkinInfo::DefaultStyle());
    for (const auto& style : skin->GetFontStyles()) EXPECT_NE(style, nullptr);
  }
  platform::MessageSink::SetEchoToStderr(true);
}

}  // namespace
