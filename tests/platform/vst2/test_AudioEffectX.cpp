// The plug-in base classes, driven in-process through the AEffect record as
// a host would drive them.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/vst2/AEffGUIEditor.h"
#include "platform/vst2/AudioEffectX.h"
#include "platform/vst2/VstPluginMain.h"

namespace {

// Drives a small plug-in through its AEffect record and checks three things: the answer a call
// returns, the counters and last-seen values kept by Probe and Editor, and the calls the host
// callback appended to hostCalls. That log and hostVersionAnswer are shared by all tests here, so
// the log is cleared before a new round of checks. The fixture builds a Probe with an Editor
// attached, while the entry and GUI editor tests build their own. Objects end through effClose,
// after which their pointers must not be used.
struct HostCall {
  VstInt32 opcode;
  VstInt32 index;
  VstIntPtr value;
  float opt;
};
std::vector<HostCall> hostCalls;
VstIntPtr hostVersionAnswer = 2400;

// Logs the call and answers 0 unless the opcode is audioMasterVersion, so a test can steer the
// entry function through hostVersionAnswer alone.
VstIntPtr recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float opt) {
  hostCalls.push_back({opcode, index, value, opt});
  return opcode == audioMasterVersion ? hostVersionAnswer : 0;
}

// Searches everything logged since the last clear, so a match says nothing about order or count.
bool sawHostCall(VstInt32 opcode) {
  for (const HostCall& c : hostCalls)
    if (c.opcode == opcode) return true;
  return false;
}

struct Editor : AEffEditor {
  explicit Editor(AudioEffect* fx) : AEffEditor(fx) {}
  int idles = 0;
  VstKeyCode lastKey{};
  void idle() override { ++idles; }
  bool onKeyDown(VstKeyCode& k) override {
    // Copied because k is a reference owned by the caller. The result is true for 'u' alone, which
    // gives the tests one handled and one unhandled key.
    lastKey = k;
    return k.character == 'u';
  }
};

struct Probe : AudioEffectX {
  // Four programs and three parameters, so valid indices run 0 to 3 and 0 to 2. The flag behind
  // destroyed must outlive the object, since the destructor writes to it.
  explicit Probe(audioMasterCallback am, bool* destroyed = nullptr) : AudioEffectX(am, 4, 3), destroyed(destroyed) {}
  ~Probe() override {
    if (destroyed != nullptr) *destroyed = true;
  }
  bool* destroyed;
  int suspends = 0, resumes = 0, opens = 0;
  bool lastPreset = false;
  // -99 is an index no test passes, so a call that never arrived cannot look like a match.
  VstInt32 lastCategory = -99, lastIndex = -99;
  float params[3] = {};
  char chunk[4] = {'a', 'b', 'c', 'd'};

  void open() override { ++opens; }
  void suspend() override { ++suspends; }
  void resume() override {
    ++resumes;
    // Nothing in Probe itself sends audioMasterWantMidi, which the mains test looks for, so this
    // base call must stay.
    AudioEffectX::resume();
  }
  unsigned csrInside = 0;
  void processReplacing(float**, float** out, VstInt32 n) override {
    // Sampled during the call because the caller's register state is expected back once processing
    // returns.
    csrInside = _mm_getcsr();
    // Inputs are not read and only the first output is written, which is why the process test can
    // pass null inputs.
    for (VstInt32 i = 0; i < n; ++i) out[0][i] = 1.0f;
  }
  void setParameter(VstInt32 i, float v) override {
    if (i >= 0 && i < 3) params[i] = v;
  }
  float getParameter(VstInt32 i) override { return i >= 0 && i < 3 ? params[i] : 0.0f; }
  void getParameterName(VstInt32 i, char* text) override {
    // Index 2 throws so that a test can send an exception into the dispatcher.
    if (i == 2) throw std::runtime_error("no name");
    platform::vst2::copyText(text, "P", 8);
  }
  VstInt32 getChunk(void** data, bool isPreset) override {
    // Hands out the member array itself, so the pointer is good only while this Probe lives.
    lastPreset = isPreset;
    *data = chunk;
    return 4;
  }
  VstInt32 setChunk(void* data, VstInt32 size, bool isPreset) override {
    lastPreset = isPreset;
    if (size == 4) std::memcpy(chunk, data, 4);
    // The size is returned even when nothing was copied. An answer of 0 to a size of -4 therefore
    // shows that the call was stopped before this override.
    return size;
  }
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override {
    lastCategory = category;
    lastIndex = index;
    platform::vst2::copyText(text, "Prog", 24);
    return true;
  }
  VstInt32 canDo(char* text) override { return std::strcmp(text, "receiveVstEvents") == 0 ? 1 : -1; }
};

// Goes through the function pointer in the record, the same path a host takes. The defaults let a
// test name just the arguments its opcode uses.
VstIntPtr call(AEffect* e, VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
               float opt = 0.0f) {
  return e->dispatcher(e, op, index, value, ptr, opt);
}

class AudioEffectXTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Cleared before the Probe is built, so calls made during construction are logged too.
    hostCalls.clear();
    hostVersionAnswer = 2400;
    probe = new Probe(&recordingHost, &destroyed);
    editor = new Editor(probe);
    probe->setEditor(editor);
    fx = probe->getAeffect();
  }
  void TearDown() override {
    // CloseDeletesThePlugIn has already freed the object, and a second effClose would go through a
    // dead record. The flag lives in the fixture, so it can still be read.
    if (!destroyed) call(fx, effClose);
  }
  bool destroyed = false;
  Probe* probe = nullptr;
  Editor* editor = nullptr;
  AEffect* fx = nullptr;
};

TEST_F(AudioEffectXTest, RecordDescribesThePlugIn) {
  EXPECT_EQ(fx->magic, kEffectMagic);
  EXPECT_EQ(fx->numPrograms, 4);
  EXPECT_EQ(fx->numParams, 3);
  EXPECT_EQ(fx->object, probe);
  probe->canProcessReplacing();
  probe->programsAreChunks();
  probe->isSynth();
  // Compares the whole word, so an extra flag fails as well. The editor flag comes from setEditor
  // in SetUp, the other three from the calls just above.
  EXPECT_EQ(fx->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth);
  EXPECT_EQ(call(fx, effGetPlugCategory), kPlugCategSynth);
  probe->programsAreChunks(false);
  EXPECT_EQ(fx->flags & effFlagsProgramChunks, 0);
  EXPECT_EQ(call(fx, effGetVstVersion), 2400);
}

TEST_F(AudioEffectXTest, DispatcherReachesTheOperations) {
  call(fx, effOpen);
  EXPECT_EQ(probe->opens, 1);
  call(fx, effSetSampleRate, 0, 0, nullptr, 48000.0f);
  EXPECT_EQ(probe->getSampleRate(), 48000.0f);
  call(fx, effSetBlockSize, 0, 441);
  EXPECT_EQ(probe->getBlockSize(), 441);

  call(fx, effSetProgram, 0, 3);
  EXPECT_EQ(call(fx, effGetProgram), 3);
  call(fx, effSetProgram, 0, 4);  // out of range: kept
  call(fx, effSetProgram, 0, -1);
  EXPECT_EQ(call(fx, effGetProgram), 3);

  char text[64] = {};
  // The program index travels in index and the category in value, while the override takes the
  // category first. 2 and 5 differ so that a swap would show.
  EXPECT_EQ(call(fx, effGetProgramNameIndexed, 2, 5, text), 1);
  EXPECT_STREQ(text, "Prog");
  EXPECT_EQ(probe->lastIndex, 2);
  EXPECT_EQ(probe->lastCategory, 5);

  EXPECT_EQ(call(fx, effCanDo, 0, 0, const_cast<char*>("receiveVstEvents")), 1);
  // One extra letter must miss, so the text has to arrive whole.
  EXPECT_EQ(call(fx, effCanDo, 0, 0, const_cast<char*>("receiveVstEventss")), -1);
  EXPECT_EQ(call(fx, effCanBeAutomated, 1), 1);
  EXPECT_EQ(call(fx, effKeysRequired), 1);  // keys not needed: the answer's old sense

  fx->setParameter(fx, 1, 0.75f);
  EXPECT_EQ(fx->getParameter(fx, 1), 0.75f);
}

TEST_F(AudioEffectXTest, MainsChangedSuspendsAndResumesAndResumeAnnouncesMidi) {
  call(fx, effMainsChanged, 0, 1);
  EXPECT_EQ(probe->resumes, 1);
  EXPECT_TRUE(sawHostCall(audioMasterWantMidi));
  call(fx, effMainsChanged, 0, 0);
  EXPECT_EQ(probe->suspends, 1);
}

TEST_F(AudioEffectXTest, ChunksPassThePresetFlagAndSize) {
  void* data = nullptr;
  // Index 1 asks for a single preset and index 0, used below, for the bank.
  EXPECT_EQ(call(fx, effGetChunk, 1, 0, &data), 4);
  EXPECT_TRUE(probe->lastPreset);
  EXPECT_EQ(std::memcmp(data, "abcd", 4), 0);
  char in[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(call(fx, effSetChunk, 0, 4, in), 4);
  EXPECT_FALSE(probe->lastPreset);
  EXPECT_EQ(std::memcmp(probe->chunk, "wxyz", 4), 0);
  // A negative size or a null pointer with a size never reaches the plug-in.
  EXPECT_EQ(call(fx, effSetChunk, 0, -4, in), 0);
  EXPECT_EQ(call(fx, effSetChunk, 0, 4, nullptr), 0);
  EXPECT_EQ(std::memcmp(probe->chunk, "wxyz", 4), 0);
}

TEST_F(AudioEffectXTest, SetParameterAutomatedSetsAndTellsTheHost) {
  probe->setParameterAutomated(2, 0.5f);
  EXPECT_EQ(probe->params[2], 0.5f);
  // back() on an empty vector is undefined, so the test stops here if nothing was logged.
  ASSERT_FALSE(hostCalls.empty());
  EXPECT_EQ(hostCalls.back().opcode, audioMasterAutomate);
  EXPECT_EQ(hostCalls.back().index, 2);
  EXPECT_EQ(hostCalls.back().opt, 0.5f);
}

TEST_F(AudioEffectXTest, EditorOpcodesReachTheEditor) {
  // Starts as a non-null junk value, so the null seen afterwards must have been written by the
  // dispatcher.
  ERect* rect = reinterpret_cast<ERect*>(1);
  EXPECT_EQ(call(fx, effEditGetRect, 0, 0, &rect), 0);  // the plain base has no size
  EXPECT_EQ(rect, nullptr);
  int window = 0;
  call(fx, effEditOpen, 0, 0, &window);
  EXPECT_TRUE(editor->isOpen());
  call(fx, effEditIdle);
  call(fx, effEditIdle);
  EXPECT_EQ(editor->idles, 2);
  // The character travels in index, the virtual key in value and the modifier in opt as a float.
  // All three are put together again into one VstKeyCode.
  EXPECT_EQ(call(fx, effEditKeyDown, 'u', 7, nullptr, float(MODIFIER_SHIFT)), 1);
  EXPECT_EQ(editor->lastKey.character, 'u');
  EXPECT_EQ(editor->lastKey.virt, 7);
  EXPECT_EQ(editor->lastKey.modifier, MODIFIER_SHIFT);
  EXPECT_EQ(call(fx, effEditKeyDown, 'x'), 0);
  call(fx, effEditClose);
  EXPECT_FALSE(editor->isOpen());
}

TEST_F(AudioEffectXTest, BadCallsAnswerZeroAndNothingEscapes) {
  // Null text buffers and a throwing operation.
  EXPECT_EQ(call(fx, effGetParamName, 0, 0, nullptr), 0);
  EXPECT_EQ(call(fx, effCanDo, 0, 0, nullptr), 0);
  EXPECT_EQ(call(fx, effGetChunk, 0, 0, nullptr), 0);
  char text[64] = "unchanged";
  // Parameter 2 throws inside getParameterName. The dispatcher has to turn that into 0, as an
  // exception must not reach the host.
  EXPECT_EQ(call(fx, effGetParamName, 2, 0, text), 0);
  EXPECT_EQ(call(fx, 9999), 0);
  // A record that is not ours is refused by the trampolines.
  AEffect forged = *fx;
  // Works on a copy that keeps the real function pointers, so only the magic differs and fx stays
  // usable for TearDown.
  forged.magic = 0;
  EXPECT_EQ(forged.dispatcher(&forged, effGetProgram, 0, 0, nullptr, 0), 0);
}

TEST_F(AudioEffectXTest, ProcessRunsWithDenormalsFlushedAndRestoresTheHostState) {
  const unsigned hostCsr = _mm_getcsr();
  std::vector<float> o(8);
  float* outs[] = {o.data(), o.data()};
  fx->processReplacing(fx, nullptr, outs, 8);
  EXPECT_EQ(o[7], 1.0f);
  // 0x8000 is flush-to-zero and 0x0040 denormals-are-zero; the mask ignores the other bits.
  EXPECT_EQ(probe->csrInside & 0x8040u, 0x8040u);  // flush-to-zero, denormals-are-zero
  EXPECT_EQ(_mm_getcsr(), hostCsr);
}

TEST_F(AudioEffectXTest, CloseDeletesThePlugIn) {
  EXPECT_EQ(call(fx, effClose), 1);
  EXPECT_TRUE(destroyed);
}

// ---- entry ------------------------------------------------------------------

AudioEffect* makeProbe(audioMasterCallback am) { return new Probe(am); }
AudioEffect* makeNothing(audioMasterCallback) { return nullptr; }
AudioEffect* makeThrow(audioMasterCallback) { throw std::bad_alloc(); }

TEST(StandardPluginEntry, AsksTheHostVersionAndBuildsTheObject) {
  hostCalls.clear();
  hostVersionAnswer = 2400;
  AEffect* e = platform::vst2::standardPluginEntry(&recordingHost, &makeProbe);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->magic, kEffectMagic);
  // front() shows that the version is asked before anything else, including calls made while the
  // Probe is built.
  EXPECT_EQ(hostCalls.front().opcode, audioMasterVersion);
  e->dispatcher(e, effClose, 0, 0, nullptr, 0);

  hostVersionAnswer = 0;
  EXPECT_EQ(platform::vst2::standardPluginEntry(&recordingHost, &makeProbe), nullptr);
  // Set back to a good version so the next refusals come from the factory or the null callback,
  // not from the version.
  hostVersionAnswer = 2400;
  EXPECT_EQ(platform::vst2::standardPluginEntry(&recordingHost, &makeNothing), nullptr);
  EXPECT_EQ(platform::vst2::standardPluginEntry(&recordingHost, &makeThrow), nullptr);
  EXPECT_EQ(platform::vst2::standardPluginEntry(nullptr, &makeProbe), nullptr);
}

// ---- GUI editor base ---------------------------------------------------------

int frameIdles = 0;
void countFrameIdle(CFrame*) { ++frameIdles; }

struct GuiEditor : AEffGUIEditor {
  // rect and frame are reachable only from a derived class. The order is top, left, bottom, right:
  // 200 is the height and 320 the width.
  explicit GuiEditor(AudioEffect* fx) : AEffGUIEditor(fx) { rect = ERect{0, 0, 200, 320}; }
  void setFrame(CFrame* f) { frame = f; }
};

TEST(AEffGUIEditor, RectIdleAndEditGestures) {
  hostCalls.clear();
  auto* probe = new Probe(&recordingHost);
  auto* editor = new GuiEditor(probe);  // registers itself with the effect
  AEffect* fx = probe->getAeffect();
  EXPECT_EQ(probe->getEditor(), editor);
  EXPECT_NE(fx->flags & effFlagsHasEditor, 0);

  ERect* r = nullptr;
  EXPECT_EQ(call(fx, effEditGetRect, 0, 0, &r), 1);  // before open
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->right, 320);
  EXPECT_EQ(r->bottom, 200);

  frameIdles = 0;
  AEffGUIEditor::setFrameIdle(&countFrameIdle);
  call(fx, effEditIdle);
  EXPECT_EQ(frameIdles, 0);  // no frame yet
  // The editor's address is just a non-null value here; countFrameIdle ignores its argument.
  editor->setFrame(reinterpret_cast<CFrame*>(editor));
  call(fx, effEditIdle);
  EXPECT_EQ(frameIdles, 1);
  // Cleared before effClose so that closing does not meet a pointer that is no real frame. The
  // idle hook is static and would otherwise carry over to other editors.
  editor->setFrame(nullptr);
  AEffGUIEditor::setFrameIdle(nullptr);

  editor->beginEdit(1);
  editor->endEdit(1);
  EXPECT_TRUE(sawHostCall(audioMasterBeginEdit));
  EXPECT_TRUE(sawHostCall(audioMasterEndEdit));
  EXPECT_EQ(call(fx, effSetEditKnobMode, 0, 2), 1);
  EXPECT_EQ(AEffGUIEditor::getKnobMode(), 2);
  call(fx, effClose);
}

}  // namespace
