// What a host meets in every plug-in this project ships: tw_vst packed with
// each demo project, and qn-0 without and with a state chunk (one naming
// the GM SoundFont, one naming a sound file that has gone). Each is loaded
// from its file and driven as a scanning host and then a DAW drive it:
//
//   scan      names, vendor, version, canDo, flags, pin properties,
//             parameter names, labels and displays, program names; every
//             text stays within the buffer hosts give (the buffer beyond
//             the limit is poisoned and checked), every parameter value is
//             finite and within 0..1, canDo agrees with flags and pins and
//             with what the plug-in does (a plug-in that sounds from MIDI
//             says it receives MIDI, and one without audio inputs is an
//             instrument);
//   state     getChunk, setChunk into a fresh instance, getChunk again:
//             byte-identical, and a chunk given to the plug-in comes back
//             unchanged (state is never lost, even when a sound file it
//             names is missing);
//   audio     blocks of 1, 7, 64, 512 and 4096 frames with notes and random
//             parameter changes from an audio thread of its own, then
//             suspend and resume: the output stays finite and bounded, and
//             setParameter, getParameter and processEvents make no heap
//             call and take no blocking lock (outside the sanitizers);
//   editor    open (headless), idle and close three times; the picture of
//             a packed tw_vst is the same without a skins folder beside it
//             as with one, and not blank.
//
// The packed plug-ins lie in a folder of their own without skins, as a
// user may copy them; the skins folder is linked in only beside a copy
// whose picture they are compared with. Plug-in libraries stay loaded for
// the whole run, as hosts keep them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/ImageDecode.h"
#include "platform/ui/EditorTestProtocol.h"
#include "platform/vst2/VstHost.h"
#include "tests/platform/win/TempDir.h"
#include "tests/tw_vst/PassThroughProject.h"
#include "tests/tw_vst/SliderProject.h"
#include "tests/tw_vst/demo/LogicProject.h"
#include "tests/tw_vst/demo/SubtractiveInstrumentProject.h"
#include "tests/tw_vst/demo/SynthProject.h"
#include "tools/twpack/ProjectPacker.h"
#ifdef TW_TEST_COUNTS_HEAP_CALLS
#include "tests/kit/AllocationCounter.h"
#endif

// fontconfig keeps its parsed configuration for the life of the process;
// the plug-ins load it through their own fonts, so the leak checker would
// count that cache against every test here. The dynamic loader's records of
// loaded libraries are reachable only through thread-local data, which the
// checker does not walk here (below).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:_dl_map_object_deps\n";
}

// Each case loads and unloads plug-ins whose libraries hold thread-local
// data; after they are unloaded the leak checker's walk of the dynamic TLS
// blocks meets the stale slots glibc leaves and crashes at exit. The heap
// is still scanned from stacks, globals and registers.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() { return "use_tls=0"; }

namespace {

const std::string kPlugins = std::string(TW_BINARY_DIR) + "/plugins/";
const char* const kGmSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr size_t kQnChunkSize = 624, kQnPathOffset = 364, kQnPathSize = 260;

// One shipped plug-in, by name: a tw_vst packed with a demo project, or
// qn-0 with a state chunk the host restores into it first.
struct Subject {
  std::string name;
  std::function<std::vector<uint8_t>()> project;  // tw_vst: the project it is packed with
  std::string soundFile;                          // qn-0: the sound file its chunk names (none: no chunk)
  bool packed() const { return static_cast<bool>(project); }
};

// A folder for the whole run: the packed plug-ins, the user's data and
// preferences (the plug-ins write there), pictures.
TempDir& Scratch() {
  static TempDir dir;
  static const bool once = [] {
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    std::filesystem::create_directories(dir / "packed");
    return true;
  }();
  (void)once;
  return dir;
}

// Test names print the subject by its name.
void PrintTo(const Subject& s, std::ostream* os) { *os << s.name; }

std::vector<Subject> Subjects() {
  return {
      {"tw_vst_passthrough", [] { return tw::test::PassThroughProject(); }, ""},
      {"tw_vst_synth", [] { return tw::test::SubtractiveInstrumentProject(); }, ""},
      {"tw_vst_drone", [] { return tw::test::SynthProject(); }, ""},
      {"tw_vst_logic", [] { return tw::test::LogicProject(); }, ""},
      {"tw_vst_slider", [] { return tw::test::SliderVcaProject(); }, ""},
      {"qn0", nullptr, ""},
      {"qn0_with_soundfont", nullptr, kGmSoundFont},
      // A sound file that was there when the state was saved and is gone.
      {"qn0_with_missing_soundfont", nullptr, "/nonexistent/sounds/TimGM6mb.sf2"},
  };
}

// --- a host as a scanner and a DAW drive plug-ins -------------------------------------------------

// The plug-in library stays loaded for the whole run (as hosts keep them),
// so what it keeps for the process is never reported as lost.
platform::vst2::PluginLibrary& Library(const std::string& path) {
  static auto* libraries = new std::vector<std::pair<std::string, std::unique_ptr<platform::vst2::PluginLibrary>>>;
  for (auto& [p, lib] : *libraries)
    if (p == path) return *lib;
  auto lib = std::make_unique<platform::vst2::PluginLibrary>();
  std::string error;
  EXPECT_TRUE(lib->open(path, error)) << error;
  libraries->emplace_back(path, std::move(lib));
  return *libraries->back().second;
}

VstIntPtr HostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  switch (opcode) {
    case audioMasterVersion: return 2400;
    case audioMasterGetSampleRate: return 44100;
    case audioMasterGetBlockSize: return 512;
    default: return 0;
  }
}

class Instance {
public:
  explicit Instance(const std::string& path) {
    platform::vst2::PluginLibrary& lib = Library(path);
    if (lib.entry()) effect_ = lib.entry()(&HostCallback);
    if (effect_) Dispatch(effOpen);
  }
  ~Instance() {
    if (effect_) Dispatch(effClose);
  }
  AEffect* operator->() const { return effect_; }
  explicit operator bool() const { return effect_ != nullptr; }
  VstIntPtr Dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    return effect_->dispatcher(effect_, op, index, value, ptr, opt);
  }
  std::vector<uint8_t> GetChunk() {
    void* data = nullptr;
    const VstIntPtr n = Dispatch(effGetChunk, 0, 0, &data);
    if (n <= 0 || !data) return {};
    return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
  }
  void SetChunk(std::vector<uint8_t> chunk) {
    // Hosts ignore the answer; what counts is what getChunk gives later.
    Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data());
  }
  int CanDo(const char* what) {
    std::string text = what;
    return static_cast<int>(Dispatch(effCanDo, 0, 0, text.data()));
  }

private:
  AEffect* effect_ = nullptr;
};

// What a subject is on disk: the plug-in's file and the chunk to restore
// (none: the plug-in's own state). A tw_vst is packed on first use.
struct Resolved {
  std::string path;
  std::vector<uint8_t> chunk;
  std::string skipped;  // why the subject cannot run here
};

Resolved Resolve(const Subject& s) {
  Resolved r;
  if (s.packed()) {
    r.path = Scratch() / ("packed/" + s.name + ".so");
    std::string error;
    if (access(r.path.c_str(), R_OK) != 0 && !tw::PackProjectBytes(kPlugins + "tw_vst.so", s.project(), r.path, error))
      ADD_FAILURE() << "packing " << s.name << ": " << error;
    return r;
  }
  r.path = kPlugins + "qn-0.so";
  if (s.soundFile.empty()) return r;
  if (access(kGmSoundFont, R_OK) != 0) {
    r.skipped = std::string(kGmSoundFont) + " is missing (package timgm6mb-soundfont)";
    return r;
  }
  // The plug-in's default state with the sound file put into its path
  // field.
  Instance p(r.path);
  if (!p) return r;
  r.chunk = p.GetChunk();
  if (r.chunk.size() != kQnChunkSize || s.soundFile.size() >= kQnPathSize) {
    ADD_FAILURE() << "qn-0's state is " << r.chunk.size() << " bytes";
    r.chunk.clear();
    return r;
  }
  std::memset(&r.chunk[kQnPathOffset], 0, kQnPathSize);
  std::memcpy(&r.chunk[kQnPathOffset], s.soundFile.data(), s.soundFile.size());
  return r;
}

// Calls `fill` with a buffer poisoned beyond `limit` bytes; the text must
// end within the limit and the bytes after it stay untouched. Returns the
// text.
std::string PoisonedText(size_t limit, const std::string& what, const std::function<void(char*)>& fill) {
  constexpr unsigned char kPoison = 0xA5;
  std::vector<char> buffer(limit + 256, static_cast<char>(kPoison));
  buffer[0] = 0;
  fill(buffer.data());
  const size_t length = strnlen(buffer.data(), buffer.size());
  EXPECT_LT(length, limit) << what << " runs past its " << limit << " bytes";
  for (size_t i = limit; i < buffer.size(); ++i)
    if (static_cast<unsigned char>(buffer[i]) != kPoison) {
      ADD_FAILURE() << what << " wrote byte " << i << " beyond its " << limit << "-byte buffer";
      break;
    }
  return std::string(buffer.data(), std::min(length, limit));
}

// Every value finite and within 0..1; the first few that are not are named.
void ExpectParametersInRange(Instance& p, const std::string& when) {
  int wrong = 0;
  std::string named;
  for (VstInt32 i = 0; i < p->numParams; ++i) {
    const float v = p->getParameter(p.operator->(), i);
    if (std::isfinite(v) && v >= 0.0f && v <= 1.0f) continue;
    if (++wrong <= 5) named += " " + std::to_string(i) + "=" + std::to_string(v);
  }
  EXPECT_EQ(wrong, 0) << "parameters not finite or outside 0..1 " << when << ":" << named;
}

// Renders `frames` in blocks of `block` with the given notes at the start.
struct Render {
  explicit Render(Instance& p, int block)
      : p_(p),
        block_(block),
        in_(std::max(p->numInputs, 1), std::vector<float>(size_t(block), 0.1f)),
        out_(std::max(p->numOutputs, 1), std::vector<float>(size_t(block))) {
    for (auto& c : in_) ins_.push_back(c.data());
    for (auto& c : out_) outs_.push_back(c.data());
  }
  // Energy of the first output over the blocks; false outputs (NaN, huge)
  // are counted in `bad`.
  double Blocks(int count, const std::function<void(int)>& before = nullptr) {
    double energy = 0;
    for (int b = 0; b < count; ++b) {
      if (before) before(b);
      p_->processReplacing(p_.operator->(), ins_.data(), outs_.data(), block_);
      for (VstInt32 c = 0; c < p_->numOutputs; ++c)
        for (float x : out_[size_t(c)]) {
          if (!std::isfinite(x) || std::abs(x) > 64.0f) ++bad;
          if (c == 0) energy += double(x) * x;
        }
    }
    return energy;
  }
  long bad = 0;
  const std::vector<float>& First() const { return out_[0]; }

private:
  Instance& p_;
  int block_;
  std::vector<std::vector<float>> in_, out_;
  std::vector<float*> ins_, outs_;
};

struct Notes {
  explicit Notes(std::initializer_list<std::array<uint8_t, 3>> messages) {
    for (const auto& m : messages) {
      VstMidiEvent e{};
      e.type = kVstMidiType;
      e.byteSize = sizeof e;
      std::memcpy(e.midiData, m.data(), 3);
      events.push_back(e);
    }
    block.resize(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(block.data());
    list->numEvents = static_cast<VstInt32>(events.size());
    VstEvent** slots = const_cast<VstEvent**>(VstEventList(list));
    for (size_t i = 0; i < events.size(); ++i) slots[i] = reinterpret_cast<VstEvent*>(&events[i]);
  }
  VstEvents* get() { return reinterpret_cast<VstEvents*>(block.data()); }
  std::vector<VstMidiEvent> events;
  std::vector<uint8_t> block;
};

void Prepare(Instance& p, const Resolved& s, int block) {
  p.Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  p.Dispatch(effSetBlockSize, 0, block);
  if (!s.chunk.empty()) p.SetChunk(s.chunk);
}

class Conformance : public ::testing::TestWithParam<Subject> {
protected:
  void SetUp() override {
    subject = Resolve(GetParam());
    if (!subject.skipped.empty()) GTEST_SKIP() << subject.skipped;
  }
  Resolved subject;
};

// --- scan -----------------------------------------------------------------------------------------

TEST_P(Conformance, AScanFindsNamesTextsAndValuesWithinTheirLimits) {
  const Resolved& s = subject;
  Instance p(s.path);
  ASSERT_TRUE(p) << s.path << " gave no plug-in";
  EXPECT_EQ(p->magic, kEffectMagic);
  Prepare(p, s, 512);
  const std::string name = PoisonedText(64, "the effect name", [&](char* t) { p.Dispatch(effGetEffectName, 0, 0, t); });
  EXPECT_FALSE(name.empty()) << "the plug-in has no name";
  const std::string vendor = PoisonedText(64, "the vendor", [&](char* t) { p.Dispatch(effGetVendorString, 0, 0, t); });
  EXPECT_FALSE(vendor.empty());
  PoisonedText(64, "the product", [&](char* t) { p.Dispatch(effGetProductString, 0, 0, t); });
  EXPECT_GT(p.Dispatch(effGetVendorVersion), 0);
  EXPECT_GE(p.Dispatch(effGetVstVersion), 2300);
  p.Dispatch(effGetPlugCategory);
  EXPECT_NE(p->uniqueID, 0);
  EXPECT_TRUE(p->flags & effFlagsCanReplacing) << "hosts call processReplacing";
  EXPECT_GE(p->numOutputs, 1);
  for (bool input : {true, false}) {
    const VstInt32 count = input ? p->numInputs : p->numOutputs;
    for (VstInt32 i = 0; i < count; ++i) {
      PoisonedText(64, "a pin label", [&](char* t) {
        VstPinProperties props;
        std::memset(&props, 0, sizeof props);
        if (p.Dispatch(input ? effGetInputProperties : effGetOutputProperties, i, 0, &props) == 0) return;
        std::memcpy(t, props.label, sizeof props.label);
        EXPECT_LT(strnlen(props.shortLabel, sizeof props.shortLabel), sizeof props.shortLabel)
            << "a short pin label fills its 8 bytes";
      });
    }
  }
  for (VstInt32 i = 0; i < p->numParams; ++i) {
    const std::string which = "parameter " + std::to_string(i);
    PoisonedText(64, which + "'s name", [&](char* t) { p.Dispatch(effGetParamName, i, 0, t); });
    PoisonedText(64, which + "'s label", [&](char* t) { p.Dispatch(effGetParamLabel, i, 0, t); });
    PoisonedText(64, which + "'s display", [&](char* t) { p.Dispatch(effGetParamDisplay, i, 0, t); });
    p.Dispatch(effCanBeAutomated, i);
  }
  ExpectParametersInRange(p, "after the scan");
  for (VstInt32 i = 0; i < p->numPrograms; ++i)
    PoisonedText(25, "program name " + std::to_string(i),
                 [&](char* t) { p.Dispatch(effGetProgramNameIndexed, i, 0, t); });
  PoisonedText(25, "the program name", [&](char* t) { p.Dispatch(effGetProgramName, 0, 0, t); });
  for (const char* what : {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents", "receiveVstMidiEvent",
                           "receiveVstTimeInfo", "offline", "bypass", "midiProgramNames", "x"}) {
    const int answer = p.CanDo(what);
    EXPECT_TRUE(answer == 1 || answer == 0 || answer == -1) << "canDo " << what << " answers " << answer;
  }
}

TEST_P(Conformance, CanDoAgreesWithFlagsPinsAndWhatThePluginDoes) {
  const Resolved& s = subject;
  Instance p(s.path);
  ASSERT_TRUE(p);
  Prepare(p, s, 512);
  const int events = p.CanDo("receiveVstEvents"), midi = p.CanDo("receiveVstMidiEvent");
  const bool receives = events == 1 || midi == 1;
  EXPECT_EQ(events == 1, midi == 1) << "receiveVstEvents and receiveVstMidiEvent disagree";
  const bool synth = (p->flags & effFlagsIsSynth) != 0;
  if (synth) {
    EXPECT_TRUE(receives) << "an instrument that takes no MIDI cannot be played";
  }

  // Does MIDI change what it plays? Two instances play side by side; one
  // of them gets a held chord.
  Instance quiet(s.path);
  ASSERT_TRUE(quiet);
  Prepare(quiet, s, 512);
  p.Dispatch(effMainsChanged, 0, 1);
  quiet.Dispatch(effMainsChanged, 0, 1);
  Render r(p, 512), q(quiet, 512);
  Notes chord({{0x90, 57, 100}, {0x90, 60, 100}, {0x90, 64, 100}});
  float difference = 0.0f;
  for (int b = 0; b < 60; ++b) {
    if (b == 10) p.Dispatch(effProcessEvents, 0, 0, chord.get());
    r.Blocks(1);
    q.Blocks(1);
    for (size_t i = 0; i < r.First().size(); ++i)
      difference = std::max(difference, std::abs(r.First()[i] - q.First()[i]));
  }
  p.Dispatch(effMainsChanged, 0, 0);
  quiet.Dispatch(effMainsChanged, 0, 0);
  if (difference > 1e-4f) {
    EXPECT_TRUE(receives) << "the plug-in plays MIDI but tells hosts it takes none (they would send it none)";
    if (p->numInputs == 0) {
      EXPECT_TRUE(synth) << "a MIDI-played plug-in without audio inputs is not flagged as an instrument";
    }
  }
  EXPECT_EQ(r.bad, 0) << "samples that are not finite or out of bounds";
}

// --- state ----------------------------------------------------------------------------------------

TEST_P(Conformance, StateRoundTripsByteForByteAndIsNeverLost) {
  const Resolved& s = subject;
  Instance p(s.path);
  ASSERT_TRUE(p);
  if (!(p->flags & effFlagsProgramChunks)) GTEST_SKIP() << "no chunks";
  Prepare(p, s, 512);
  const std::vector<uint8_t> first = p.GetChunk();
  ASSERT_FALSE(first.empty()) << "no state";
  if (!s.chunk.empty()) {
    EXPECT_TRUE(first == s.chunk) << "the state the host restored is not what the plug-in saves again (lost at the "
                                     "host's next save)";
  }
  ExpectParametersInRange(p, "after restoring the state");
  Instance fresh(s.path);
  ASSERT_TRUE(fresh);
  fresh.Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  fresh.SetChunk(first);
  EXPECT_EQ(fresh.GetChunk(), first) << "a saved state restored into a fresh instance saves differently";
  ExpectParametersInRange(fresh, "after restoring the state");
}

// --- audio ----------------------------------------------------------------------------------------

TEST_P(Conformance, BlocksOfEverySizeWithAutomationFromTheAudioThread) {
  const Resolved& s = subject;
  Instance p(s.path);
  ASSERT_TRUE(p);
  Prepare(p, s, 4096);
  p.Dispatch(effMainsChanged, 0, 1);
  std::atomic<long> bad{0};
  long heapCalls = 0, locks = 0;
  // The audio thread is not the thread that made the plug-in (hosts play
  // automation on it). The host calls it makes besides processing must
  // neither allocate nor block (counted where the counter is built in).
  std::thread audio([&] {
#ifdef TW_TEST_COUNTS_HEAP_CALLS
    tw::kit::CountOnlyThisThread();
    tw::kit::AllocationCount().store(0);
    tw::kit::BlockingLockCount().store(0);
#endif
    auto counted = [](const std::function<void()>& call) {
#ifdef TW_TEST_COUNTS_HEAP_CALLS
      tw::kit::AllocationCounting().store(true);
      call();
      tw::kit::AllocationCounting().store(false);
#else
      call();
#endif
    };
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int block : {1, 7, 64, 512, 4096}) {
      Render r(p, block);
      Notes on({{0x90, 60, 100}, {0x90, 67, 90}}), off({{0x80, 60, 0}, {0x80, 67, 0}});
      const int blocks = std::max(8, 8192 / block);
      r.Blocks(blocks, [&](int b) {
        if (p->numParams > 0 && b % 3 == 0) {
          const auto index = static_cast<VstInt32>(random() % unsigned(p->numParams));
          const float v = value(random);
          counted([&] {
            p->setParameter(p.operator->(), index, v);
            p->getParameter(p.operator->(), index);
          });
        }
        if (b == 0) counted([&] { p.Dispatch(effProcessEvents, 0, 0, on.get()); });
        if (b == blocks / 2) counted([&] { p.Dispatch(effProcessEvents, 0, 0, off.get()); });
      });
      bad += r.bad;
    }
#ifdef TW_TEST_COUNTS_HEAP_CALLS
    heapCalls = tw::kit::AllocationCount().load();
    locks = tw::kit::BlockingLockCount().load();
    tw::kit::CountAllThreads();
#endif
  });
  audio.join();
  EXPECT_EQ(bad.load(), 0) << "samples that are not finite or out of bounds";
  EXPECT_EQ(heapCalls, 0) << "heap calls in setParameter, getParameter or processEvents on the audio thread";
  EXPECT_EQ(locks, 0) << "blocking locks in setParameter, getParameter or processEvents on the audio thread";
  ExpectParametersInRange(p, "after automation");
  // Suspend and resume, as hosts do around changes, and play on.
  p.Dispatch(effMainsChanged, 0, 0);
  p.Dispatch(effMainsChanged, 0, 1);
  Render again(p, 512);
  again.Blocks(8);
  EXPECT_EQ(again.bad, 0);
  p.Dispatch(effMainsChanged, 0, 0);
}

// --- editor ---------------------------------------------------------------------------------------

// The picture of the open editor (tw_vst's editors save one on request);
// empty when the editor cannot save it.
platform::DecodedImage Picture(Instance& p, const std::string& file) {
  platform::DecodedImage image;
  if (p.Dispatch(effVendorSpecific, platform::ui::kEditorTestMagic, platform::ui::kEditorTestSavePng,
                 const_cast<char*>(file.c_str())) == 0)
    return image;
  platform::DecodePngFile(file, false, image);
  return image;
}

TEST_P(Conformance, TheEditorOpensIdlesAndClosesThreeTimes) {
  const Resolved& s = subject;
  Instance p(s.path);
  ASSERT_TRUE(p);
  if (!(p->flags & effFlagsHasEditor)) GTEST_SKIP() << "no editor";
  Prepare(p, s, 512);
  p.Dispatch(effMainsChanged, 0, 1);
  Render r(p, 512);
  platform::DecodedImage first;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ERect* rect = nullptr;
    ASSERT_NE(p.Dispatch(effEditGetRect, 0, 0, &rect), 0);
    ASSERT_NE(rect, nullptr);
    EXPECT_GT(rect->right - rect->left, 0);
    EXPECT_GT(rect->bottom - rect->top, 0);
    ASSERT_EQ(p.Dispatch(effEditOpen, 0, 0, nullptr), 1) << "the editor did not open";
    for (int i = 0; i < 5; ++i) {
      r.Blocks(1);
      p.Dispatch(effEditIdle);
      p.Dispatch(effIdle);
    }
    if (round == 0) first = Picture(p, Scratch() / (GetParam().name + ".png"));
    p.Dispatch(effEditClose);
  }
  p.Dispatch(effMainsChanged, 0, 0);
  if (!GetParam().packed()) return;
  // Not blank: the skin's background is a texture, and its controls are
  // images; an unskinned panel is one flat colour with empty frames.
  ASSERT_GT(first.width, 0) << "no picture of the editor";
  std::map<uint32_t, size_t> colours;
  for (uint32_t c : first.colour) ++colours[c];
  size_t commonest = 0;
  for (const auto& [colour, count] : colours) commonest = std::max(commonest, count);
  EXPECT_LT(commonest, first.colour.size() / 2) << "the panel looks blank: one colour covers most of it";
  // The same picture with the skins folder beside the plug-in.
  const std::string skinned = Scratch() / ("skinned-" + GetParam().name);
  const std::string copy = skinned + "/" + std::filesystem::path(s.path).filename().string();
  if (!std::filesystem::exists(copy)) {
    std::filesystem::create_directories(skinned);
    std::filesystem::copy_file(s.path, copy);
    std::filesystem::create_directory_symlink(kPlugins + "skins", skinned + "/skins");
  }
  Instance q(copy);
  ASSERT_TRUE(q);
  Prepare(q, s, 512);
  ASSERT_EQ(q.Dispatch(effEditOpen, 0, 0, nullptr), 1);
  q.Dispatch(effEditIdle);
  const platform::DecodedImage reference = Picture(q, Scratch() / (GetParam().name + "-skinned.png"));
  q.Dispatch(effEditClose);
  EXPECT_EQ(first.width, reference.width);
  EXPECT_EQ(first.height, reference.height);
  EXPECT_TRUE(first.colour == reference.colour) << "without skins beside it the panel looks different";
}

INSTANTIATE_TEST_SUITE_P(ShippedPlugins, Conformance, ::testing::ValuesIn(Subjects()),
                         [](const ::testing::TestParamInfo<Subject>& info) { return info.param.name; });

}  // namespace
