// Plug-in instances made, loaded, played, shown and closed each on a thread
// of its own at the same time, as a host does that opens a session with
// several instances or makes instances on worker threads: four of the
// instrument demo, four of a project hosting Kars, four of a project
// playing through the add-on modules it embeds and four of qn-0 at once,
// over several rounds. Each instance loads a bank state, selects a
// program, plays notes of its own over an input of its own, opens its
// editor headless (a picture is taken) and closes it, saves its state and
// is closed; its sound, picture and saved state are those of the same
// instance made alone.
//
// Kars excites its strings with noise from the C library's generator,
// which one process shares; this program gives that generator one sequence
// per thread, started afresh for every instance, so each Kars instance
// draws the same noise among the others as alone.
//
// Built with ThreadSanitizer (`make test-tsan`) the same run shows any
// table the instances share without a guard.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "panel/skins/SkinRegistry.h"
#include "platform/gfx/ImageDecode.h"
#include "platform/ui/EditorTestProtocol.h"
#include "platform/vst2/VstHost.h"
#include "platform/win/MessageSink.h"
#include "tests/kit/SoundFontWriter.h"
#include "tests/tw_vst/AddOnProject.h"
#include "tests/tw_vst/HostedPluginProject.h"
#include "tests/tw_vst/demo/SubtractiveInstrumentProject.h"
#include "tw_vst/DocumentProject.h"
#include "tw_vst/TwVstEntry.h"

// cairo and FreeType, built without ThreadSanitizer, hand memory between
// threads in ways it cannot follow (cairo's lock-free pool of patterns, the
// font faces cairo shares between plug-ins): what they do inside themselves
// is left out of the reports. What this program shares of cairo's objects
// shows as a crash or as a picture other than alone.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "called_from_lib:libcairo.so.2\ncalled_from_lib:libfreetype.so.6\n";
}

namespace {
thread_local uint32_t t_randState = 1;
}

// The C library's generator as hosted plug-ins see it (this program exports
// it, so it comes before the C library's): per thread.
extern "C" __attribute__((visibility("default"))) int rand() {
  t_randState = t_randState * 1103515245u + 12345u;
  return static_cast<int>((t_randState >> 1) & 0x7FFFFFFFu);
}

namespace {

namespace fs = std::filesystem;

constexpr int kBlock = 256, kBlocks = 96, kInstances = 4, kRounds = 3;
// qn-0's state: 624 bytes with the sound file's path at 364 (260 bytes).
constexpr size_t kQnChunkSize = 624, kQnPathOffset = 364, kQnPathSize = 260;

VstIntPtr Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// The project the tw_vst entry loads on this thread.
thread_local const std::vector<uint8_t>* t_project = nullptr;
std::unique_ptr<tw::IVstProject> LoadThreadProject() {
  return tw::DocumentProject::FromBytes(*t_project, "/tmp/instances-at-once.so");
}

// One kind of instance: how it is made and the bank state it loads.
struct Subject {
  std::string name;
  std::vector<uint8_t> project;  // a tw_vst project; empty: qn-0
  platform::vst2::PluginLibrary::Entry entry = nullptr;
  std::vector<uint8_t> state;
  AEffect* Make() const {
    if (!entry) {
      t_project = &project;
      return tw::TwVstEntry(&Host, &LoadThreadProject);
    }
    return entry(&Host);
  }
};

// What one instance leaves: both channels, its editor's picture and the
// state it saves.
struct Life {
  std::vector<float> sound;
  std::vector<uint32_t> picture;
  std::vector<uint8_t> state;
};

VstIntPtr Dispatch(AEffect* e, VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0) {
  return e->dispatcher(e, op, index, value, ptr, opt);
}

void Send(AEffect* e, int status, int key, int velocity, int delta) {
  VstMidiEvent m{};
  m.type = kVstMidiType;
  m.byteSize = sizeof m;
  m.deltaFrames = delta;
  m.midiData[0] = static_cast<char>(status);
  m.midiData[1] = static_cast<char>(key);
  m.midiData[2] = static_cast<char>(velocity);
  VstEvents list{};
  list.numEvents = 1;
  list.events[0] = reinterpret_cast<VstEvent*>(&m);
  Dispatch(e, effProcessEvents, 0, 0, &list);
}

std::vector<uint8_t> BankState(AEffect* e) {
  void* data = nullptr;
  const VstIntPtr n = Dispatch(e, effGetChunk, 0, 0, &data);
  if (n <= 0 || !data) return {};
  return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
}

// The life of instance `id` of a subject; `picture` names the file its
// editor's picture goes through.
Life Live(const Subject& s, int id, const std::string& picture) {
  Life life;
  t_randState = 1;
  AEffect* e = s.Make();
  if (!e) {
    ADD_FAILURE() << s.name << " " << id << " was not made";
    return life;
  }
  Dispatch(e, effOpen);
  Dispatch(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
  Dispatch(e, effSetBlockSize, 0, kBlock);
  std::vector<uint8_t> state = s.state;  // the host's copy
  if (!state.empty()) Dispatch(e, effSetChunk, 0, static_cast<VstIntPtr>(state.size()), state.data());
  Dispatch(e, effSetProgram, 0, id % std::max(e->numPrograms, 1));
  Dispatch(e, effMainsChanged, 0, 1);
  std::vector<float> input(kBlock), left(kBlock), right(kBlock);
  for (int k = 0; k < kBlocks; ++k) {
    for (int n = 0; n < kBlock; ++n) input[n] = 0.25f * std::sin(0.01f * (id + 1) * float(k * kBlock + n));
    const int key = 48 + id * 3 + (k / 16) % 12;
    if (k % 16 == 2) Send(e, 0x90, key, 100, (k * 37 + id * 11) % kBlock);
    if (k % 16 == 11) Send(e, 0x80, key, 0, (k * 53 + id) % kBlock);
    if (k == kBlocks / 2) {
      EXPECT_EQ(Dispatch(e, effEditOpen), 1) << s.name << " " << id << ": the editor did not open";
      for (int i = 0; i < 3; ++i) Dispatch(e, effEditIdle);
      const intptr_t op = platform::ui::kEditorTestSavePng;
      platform::DecodedImage image;
      if (Dispatch(e, effVendorSpecific, platform::ui::kEditorTestMagic, op, const_cast<char*>(picture.c_str())))
        platform::DecodePngFile(picture, false, image);
      life.picture = std::move(image.colour);
      Dispatch(e, effEditClose);
    }
    float* ins[2] = {input.data(), input.data()};
    float* outs[2] = {left.data(), right.data()};
    e->processReplacing(e, ins, outs, kBlock);
    life.sound.insert(life.sound.end(), left.begin(), left.end());
    life.sound.insert(life.sound.end(), right.begin(), right.end());
  }
  life.state = BankState(e);
  Dispatch(e, effMainsChanged, 0, 0);
  Dispatch(e, effClose);
  return life;
}

class InstancesAtOnce : public ::testing::Test {
protected:
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
    m_work = fs::path(::testing::TempDir()) / ("instances_at_once_" + std::to_string(::getpid()));
    fs::create_directories(m_work);
  }
  void TearDown() override {
    platform::MessageSink::Drain();
    platform::MessageSink::SetEchoToStderr(true);
    if (!m_work.empty()) fs::remove_all(m_work);
  }

  // A subject with the bank state of an instance whose first parameter was
  // moved, so that loading it changes something.
  Subject WithMovedState(Subject s) {
    AEffect* e = s.Make();
    if (!e) return s;
    Dispatch(e, effOpen);
    if (e->numParams > 0) e->setParameter(e, 0, 0.3f);
    s.state = BankState(e);
    Dispatch(e, effClose);
    return s;
  }

  // qn-0 from the build, its state naming a small SoundFont.
  Subject Qn0() {
    Subject s{"qn-0", {}, nullptr, {}};
    // Loaded for the rest of the process, as hosts keep plug-in libraries.
    static auto* library = new platform::vst2::PluginLibrary;
    std::string error;
    if (!library->isOpen() && !library->open(std::string(TW_BINARY_DIR) + "/plugins/qn-0.so", error)) {
      ADD_FAILURE() << error;
      return s;
    }
    s.entry = library->entry();
    const std::string sf2 = (m_work / "sine.sf2").string();
    tw::kit::writeBytes(sf2, tw::kit::simpleSoundFont(tw::kit::oneCycleSine(64), 0, 64, 60).build());
    AEffect* e = s.Make();
    s.state = BankState(e);
    Dispatch(e, effClose);
    if (s.state.size() != kQnChunkSize || sf2.size() >= kQnPathSize) {
      ADD_FAILURE() << "qn-0's state is " << s.state.size() << " bytes";
      s.state.clear();
      return s;
    }
    std::memset(&s.state[kQnPathOffset], 0, kQnPathSize);
    std::memcpy(&s.state[kQnPathOffset], sf2.data(), sf2.size());
    return s;
  }

  fs::path m_work;
};

TEST_F(InstancesAtOnce, EveryInstanceSoundsShowsAndSavesAsAlone) {
  std::vector<Subject> subjects;
  subjects.push_back(WithMovedState({"instrument demo", tw::test::SubtractiveInstrumentProject()}));
  if (fs::exists(tw::test::kKarsLibrary))
    subjects.push_back(WithMovedState({"Kars host", tw::test::HostedPluginProject(tw::test::HostedKars())}));
  else
    std::fprintf(stderr, "%s is not installed (dpf-plugins-vst): the Kars host project is left out\n",
                 tw::test::kKarsLibrary);
  subjects.push_back(
      WithMovedState({"add-on project", tw::test::AddOnProject(std::string(TW_BINARY_DIR) + "/plugins")}));
  subjects.push_back(Qn0());
  ASSERT_FALSE(::testing::Test::HasFailure());

  // Instance i of subject k plays notes and a program of its own. The
  // rounds at once come first, so that the first meets the process's
  // editor tables (skins, fonts, images) still empty.
  auto picture = [this](size_t k, int i, const std::string& when) {
    return (m_work / (std::to_string(k) + "-" + std::to_string(i) + "-" + when + ".png")).string();
  };
  using Lives = std::vector<std::vector<Life>>;
  std::vector<Lives> rounds(kRounds, Lives(subjects.size(), std::vector<Life>(kInstances)));
  for (Lives& together : rounds) {
    std::vector<std::thread> threads;
    for (size_t k = 0; k < subjects.size(); ++k)
      for (int i = 0; i < kInstances; ++i)
        threads.emplace_back([&, k, i] { together[k][i] = Live(subjects[k], i, picture(k, i, "together")); });
    for (std::thread& t : threads) t.join();
  }
  for (size_t k = 0; k < subjects.size(); ++k)
    for (int i = 0; i < kInstances; ++i) {
      const Life alone = Live(subjects[k], i, picture(k, i, "alone"));
      SCOPED_TRACE(subjects[k].name + " " + std::to_string(i));
      EXPECT_TRUE(std::any_of(alone.sound.begin(), alone.sound.end(), [](float x) { return x != 0.0f; })) << "silent";
      EXPECT_FALSE(alone.picture.empty()) << "shows no picture";
      EXPECT_FALSE(alone.state.empty()) << "saves no state";
      for (int round = 0; round < kRounds; ++round) {
        const Life& together = rounds[round][k][i];
        EXPECT_TRUE(together.sound == alone.sound) << "round " << round << ": sounds other than alone";
        EXPECT_TRUE(together.picture == alone.picture) << "round " << round << ": shows other than alone";
        EXPECT_TRUE(together.state == alone.state) << "round " << round << ": saves other than alone";
      }
    }
}

}  // namespace
