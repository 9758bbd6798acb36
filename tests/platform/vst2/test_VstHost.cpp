// The host side against libraries built here: the gate plug-in (made on our
// own base classes and exported with our entry macro) and broken libraries.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vst2/VstEventBlock.h"
#include "platform/vst2/VstHost.h"
#include "tests/kit/BuiltPlugins.h"

using platform::vst2::VstEventBlock;
using platform::vst2::VstHost;

namespace {

std::string fixture(const std::string& name) { return tw::test::BuiltPlugin(name + ".so"); }

// Each case fails at a later stage of loading: no file, a file that is no library, no entry point,
// an entry that returns null, and an effect with the wrong magic number.
TEST(VstHostLoad, RefusesWhatIsNotAPlugIn) {
  std::string text = ::testing::TempDir() + "/not-a-library.so";
  std::ofstream(text) << "just text";
  struct Case {
    std::string path;
    // Only a fragment of the message, matched with find(), so the rest of the text may vary.
    const char* expected;
  } cases[] = {
      {"/nonexistent/plugin.so", "cannot load"},
      {text, "cannot load"},
      {fixture("vst2test_noentry"), "no VST 2 entry point"},
      {fixture("vst2test_nullentry"), "returned no effect"},
      {fixture("vst2test_badmagic"), "not a VST 2 plug-in (magic 0x12345678)"},
  };
  for (const Case& c : cases) {
    // A fresh host for each case, so nothing left by one failed load can affect the next.
    VstHost host;
    std::string error;
    EXPECT_FALSE(host.load(c.path, error)) << c.path;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    // The message has to stay on a single line, whatever the cause.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_FALSE(host.isLoaded());
  }
}

TEST(VstHostLoad, EntryMacroExportsBothNames) {
  void* h = dlopen(fixture("vst2test_gate").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  EXPECT_NE(dlsym(h, "VSTPluginMain"), nullptr);
  EXPECT_NE(dlsym(h, "main"), nullptr);
  // Nothing else of the plug-in is visible.
  EXPECT_EQ(dlsym(h, "_ZN11AudioEffectD2Ev"), nullptr);
  dlclose(h);
}

// Loads the gate plug-in anew for each test. `fx` is borrowed from `host` and is usable only while
// the plug-in stays loaded. A failed load is fatal in SetUp, so the test body then never runs with
// a null `fx`.
class GateHost : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host.load(fixture("vst2test_gate"), error)) << error;
    fx = host.effect();
  }
  // Renders `total` frames in blocks of `block` with the given events
  // (sample, status, data1, data2); returns both output channels.
  std::vector<std::vector<float>> render(int block, int total, const std::vector<std::array<int, 4>>& midi,
                                         float input = 0.0f) {
    // The block size is set while the effect is suspended. The suspend at the end of render()
    // restores that state, so a test can call it repeatedly with different sizes.
    host.setBlockSize(block);
    host.resume();
    std::vector<std::vector<float>> out(2, std::vector<float>(total));
    // The buffers hold one block and are reused. Both input channels point at the same constant
    // signal.
    std::vector<float> in(block, input), o0(block), o1(block);
    float* ins[] = {in.data(), in.data()};
    float* outs[] = {o0.data(), o1.data()};
    VstEventBlock events(64);
    for (int pos = 0; pos < total; pos += block) {
      // The last block may be shorter: 1100 frames in blocks of 512 give 512, 512 and 76.
      int n = std::min(block, total - pos);
      events.clear();
      // Picks the events of this block and makes their times relative to its start. With blocks of
      // 441, an event at 700 goes into the block starting at 441 with offset 259. Events are added
      // in list order, so the list should be sorted by sample.
      for (const auto& m : midi)
        if (m[0] >= pos && m[0] < pos + n) events.addMidi(m[0] - pos, uint8_t(m[1]), uint8_t(m[2]), uint8_t(m[3]));
      // Events go in before the audio they belong to, and the call is made even when the block has
      // none.
      host.processEvents(events.events());
      host.process(ins, outs, n);
      for (int i = 0; i < n; ++i) {
        out[0][pos + i] = o0[i];
        out[1][pos + i] = o1[i];
      }
    }
    host.suspend();
    return out;
  }
  VstHost host;
  AEffect* fx = nullptr;
};

TEST_F(GateHost, ReadsIdentityTextsAndPins) {
  EXPECT_EQ(std::string(host.entryName()), "VSTPluginMain");
  EXPECT_EQ(host.effectName(), "Gate");
  EXPECT_EQ(host.vendorString(), "tw tests");
  EXPECT_EQ(host.productString(), "Gate Fixture");
  EXPECT_EQ(host.parameterName(0), "Gain");
  EXPECT_EQ(host.parameterDisplay(1), "50");
  EXPECT_EQ(host.parameterLabel(0), "%");
  std::string name;
  EXPECT_TRUE(host.programNameIndexed(1, name));
  EXPECT_EQ(name, "Second");
  EXPECT_FALSE(host.programNameIndexed(2, name));
  VstPinProperties pin{};
  ASSERT_TRUE(host.pinProperties(false, 1, pin));
  EXPECT_STREQ(pin.label, "Gate Out R");
  EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
  EXPECT_FALSE(host.pinProperties(true, 0, pin));
  EXPECT_EQ(host.canDo("receiveVstMidiEvent"), 1);
  // In VST 2 a canDo answer of -1 is a definite no, while 0 would mean "don't know".
  EXPECT_EQ(host.canDo("offline"), -1);
}

TEST_F(GateHost, AnswersThePlugInsCalls) {
  host.resume();
  EXPECT_TRUE(host.wantsMidi());                      // announced by the base class's resume
  EXPECT_EQ(host.dispatch(effVendorSpecific, 5), 1);  // host vendor version
  EXPECT_EQ(host.dispatch(effVendorSpecific, 6), 1);  // canDo sendVstTimeInfo
  EXPECT_EQ(host.dispatch(effVendorSpecific, 4), 1);  // automates parameter 1
  auto automation = host.automation();
  ASSERT_EQ(automation.size(), 1u);
  EXPECT_EQ(automation[0].index, 1);
  EXPECT_EQ(automation[0].value, 0.25f);
  // Automating also changed the plug-in's own parameter, not just the host's record of it.
  EXPECT_EQ(fx->getParameter(fx, 1), 0.25f);
  host.suspend();
}

TEST_F(GateHost, EventsLandAtTheirSampleWhateverTheBlockSize) {
  const std::vector<std::array<int, 4>> midi = {
      {100, 0x90, 60, 100}, {700, 0x80, 60, 0}, {1023, 0x91, 62, 1}, {1090, 0x81, 62, 0}};
  // The sizes put events at different places in a block. With 1024, the note at 1023 falls on the
  // last sample of the first block; with 32, the release at 1090 is at offset 2 of the short final
  // block.
  for (int block : {32, 441, 512, 1024}) {
    auto out = render(block, 1100, midi);
    for (int i = 0; i < 1100; ++i) {
      // A note sounds from its own sample up to, but not including, the sample of its release.
      // Velocity 1 opens the gate as fully as velocity 100.
      float expected = (i >= 100 && i < 700) || (i >= 1023 && i < 1090) ? 1.0f : 0.0f;
      ASSERT_EQ(out[0][i], expected) << "block " << block << " sample " << i;
    }
  }
  // The plug-in echoed every event back; the host collected them in order.
  auto echoed = host.receivedMidi();
  // Four events in each of four renders; the host's list keeps growing across suspend and resume.
  ASSERT_EQ(echoed.size(), 16u);
  // midiData holds plain chars, which may be signed, so status bytes are cast before comparing.
  EXPECT_EQ(uint8_t(echoed[0].midiData[0]), 0x90);
  EXPECT_EQ(uint8_t(echoed[2].midiData[0]), 0x91);
}

TEST_F(GateHost, TimeInfoFollowsTheRender) {
  host.setTempo(90.0);
  render(256, 1024, {});
  // The plug-in saw the start of the last block.
  EXPECT_EQ(host.dispatch(effVendorSpecific, 2), 768);
  // The answer is an integer, so the tempo comes back in thousandths: 90.0 becomes 90000.
  EXPECT_EQ(host.dispatch(effVendorSpecific, 3), 90000);
  // After the last block the position has moved on to the next frame to render, 768 + 256 = 1024.
  EXPECT_EQ(host.timeInfo().samplePos, 1024.0);
  // Seconds times beats per second: 1024 / 44100 s at 90 / 60 = 1.5 beats gives about 0.035
  // quarter notes.
  EXPECT_DOUBLE_EQ(host.timeInfo().ppqPos, 1024.0 / 44100.0 * 1.5);
}

TEST_F(GateHost, SysexReachesThePlugInAsSysexEvent) {
  host.resume();
  // Room for 8 events and 64 bytes of sysex data.
  VstEventBlock events(8, 64);
  const uint8_t dump[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7};
  ASSERT_TRUE(events.addSysex(5, dump, sizeof dump));
  std::vector<float> o0(16), o1(16), in(16);
  float* ins[] = {in.data(), in.data()};
  float* outs[] = {o0.data(), o1.data()};
  host.processEvents(events.events());
  host.process(ins, outs, 16);
  // The gate writes the dump's length, 6 bytes, into the right channel at the event's sample, and
  // the sample before it stays silent.
  EXPECT_EQ(o1[5], 6.0f);
  EXPECT_EQ(o1[4], 0.0f);
  EXPECT_EQ(host.dispatch(effVendorSpecific, 1), 0xF0);
  // The pool is bounded: a dump larger than what is left is dropped.
  std::vector<uint8_t> big(100, 0x7F);
  EXPECT_FALSE(events.addSysex(0, big.data(), big.size()));
  EXPECT_EQ(events.dropped(), 1u);
  host.suspend();
}

TEST_F(GateHost, ChunkRoundTrip) {
  // 0.125 is exact in binary, so the restored value can be compared without a tolerance.
  fx->setParameter(fx, 0, 0.125f);
  std::vector<uint8_t> chunk = host.getChunk();
  ASSERT_EQ(chunk.size(), 8u);
  fx->setParameter(fx, 0, 0.9f);
  EXPECT_TRUE(host.setChunk(chunk));
  EXPECT_EQ(fx->getParameter(fx, 0), 0.125f);
  EXPECT_FALSE(host.setChunk({}));
}

// Both hosts load the same library file, so calls from each plug-in instance must find the host
// that owns it.
TEST(VstHostLoad, TwoLoadedPlugInsReachTheirOwnHosts) {
  VstHost a, b;
  std::string error;
  ASSERT_TRUE(a.load(fixture("vst2test_gate"), error)) << error;
  ASSERT_TRUE(b.load(fixture("vst2test_gate"), error)) << error;
  ASSERT_NE(a.effect(), b.effect());
  b.setTempo(77.0);
  b.dispatch(effVendorSpecific, 4);  // b's plug-in automates
  EXPECT_TRUE(a.automation().empty());
  EXPECT_EQ(b.automation().size(), 1u);
  std::vector<float> o(8), in(8);
  float* ins[] = {in.data(), in.data()};
  // Both outputs may share a buffer because the samples are not checked; the block is only run so
  // that the plug-in reads the time info.
  float* outs[] = {o.data(), o.data()};
  b.resume();
  b.process(ins, outs, 8);
  EXPECT_EQ(b.dispatch(effVendorSpecific, 3), 77000);  // b's time info, not a's
  // Unloading one host must leave the other's plug-in working, callbacks included. Reading
  // automation() does not empty it, so b's count goes from 1 to 2.
  a.unload();
  b.dispatch(effVendorSpecific, 4);
  EXPECT_EQ(b.automation().size(), 2u);
}

TEST(VstEventBlock, DropsWhatDoesNotFit) {
  // Two events at most, so the third is refused and counted while the first two stay intact.
  VstEventBlock block(2, 16);
  EXPECT_TRUE(block.addMidi(0, 0x90, 1, 2));
  EXPECT_TRUE(block.addMidi(3, 0x80, 1, 0));
  EXPECT_FALSE(block.addMidi(4, 0x90, 1, 2));
  EXPECT_EQ(block.dropped(), 1u);
  VstEvents* ev = block.events();
  ASSERT_EQ(ev->numEvents, 2);
  auto* m = reinterpret_cast<VstMidiEvent*>(ev->events[1]);
  EXPECT_EQ(m->type, kVstMidiType);
  EXPECT_EQ(m->deltaFrames, 3);
  EXPECT_EQ(uint8_t(m->midiData[0]), 0x80);
  block.clear();
  EXPECT_EQ(block.events()->numEvents, 0);
}

}  // namespace
