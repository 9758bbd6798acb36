/*
 * Hosts real plug-in libraries through the engine's module and through the bare wrapper, then
 * compares sound, MIDI and parameter values with a reference or a worked-out result. Graph tests
 * build a HostedGraph, queue events with Midi at an offset into the coming block, run Block, and
 * read the output channels, the event log or the plug-in itself. Comparison tests send the same
 * input through a DirectPlugin and ask for equal samples. Wrapper tests need no graph: they use
 * effVendorSpecific commands to make the fixture plug-in call its host or report what it was told.
 * Tests built on one installed library skip themselves when it is absent.
 */
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/ug_event.h"
#include "modules/Modules.h"
#include "tests/modules/hosting/HostedPluginFixture.h"

namespace {

using tw::test::DirectPlugin;
using tw::test::FixturePlugin;
using tw::test::HostedGraph;
using tw::test::Installed;
using Channels = std::vector<std::vector<float>>;

const char* const kZamComp = "/usr/lib/vst/ZamComp-vst.so";
const char* const kKars = "/usr/lib/vst/Kars-vst.so";

// A loud, then quiet, then loud sine on every channel (the compressor
// has something to do in both directions).
Channels Signal(int channels, int frames) {
  Channels c(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
  // The parity of i / 700 picks the level: samples 0 to 699 use 0.95, 700 to 1399 use 0.05, and
  // from 1400 it is loud again. Channel ch runs at ch + 1 times the base frequency, so swapped
  // channels would not compare equal.
  for (int ch = 0; ch < channels; ++ch)
    for (int i = 0; i < frames; ++i)
      c[ch][i] = static_cast<float>((i / 700 % 2 ? 0.05 : 0.95) * std::sin(0.031 * i * (ch + 1)));
  return c;
}

// Serves both as quiet input and as sized storage for Block to write its output into.
Channels Silence(int channels, int frames) {
  return Channels(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), 0.0f));
}

TEST(VstPluginModule, IsTheDspSideOfTheVstPluginType) {
  tw::RegisterModules();
  Module_Info* t = ModuleRegistry::Instance().GetModuleInfo(CString("VST Plugin"));
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->HasDspFactory());
  // The first pair of parentheses fetches the factory, the second runs it. The new object belongs
  // to this test, which deletes it at the end.
  ug_base* m = t->GetDspFactory()();
  ASSERT_NE(m, nullptr);
  EXPECT_NE(dynamic_cast<ug_vst_plugin*>(m), nullptr);
  delete m;
}

// Feeds one signal to both hosts in equal steps and accepts no rounding difference: a dropped,
// repeated or shifted sample at a block border fails at its exact position.
TEST(VstPluginModule, ZamCompInTheGraphEqualsZamCompDrivenDirectly) {
  if (!Installed(kZamComp)) GTEST_SKIP() << kZamComp << " is not installed (zam-plugins)";
  for (int block : {64, 100}) {
    HostedGraph h(kZamComp, block);
    ASSERT_TRUE(h.loaded) << h.error;
    // The reference takes its block size from the hosted module rather than from the loop
    // variable, so both instances work with the size the engine reports.
    DirectPlugin d(kZamComp, h.dsp->EngineBlockSize());
    ASSERT_TRUE(d.loaded) << d.error;
    const int total = block * 60;
    Channels in = Signal(h.ins, total);
    Channels got = Silence(h.outs, total), want = Silence(h.outs, total);
    for (int pos = 0; pos < total; pos += block) {
      h.Block(in, got, pos, block);
      d.Block(in, want, pos, block);
    }
    // Two silent outputs would compare equal too, so the summed magnitude shows that the plug-in
    // really produced sound.
    double energy = 0.0;
    for (int ch = 0; ch < h.outs; ++ch)
      for (int i = 0; i < total; ++i) {
        ASSERT_EQ(got[ch][i], want[ch][i]) << "block " << block << " channel " << ch << " sample " << i;
        energy += std::fabs(got[ch][i]);
      }
    EXPECT_GT(energy, 1.0);
  }
}

// Host blocks of 50 do not divide into calls of 32, so the module has to carry samples from one
// block to the next. The price is a fixed delay of 32 samples, which the test looks for as leading
// zeros and then as a shifted copy of the reference.
TEST(VstPluginModule, AlignmentFixDelaysZamCompByThirtyTwoSamplesOfSilence) {
  if (!Installed(kZamComp)) GTEST_SKIP() << kZamComp << " is not installed (zam-plugins)";
  HostedGraph h(kZamComp, 50, [](ug_vst_plugin* m) { m->m_alignment_fix = true; });
  ASSERT_TRUE(h.loaded) << h.error;
  EXPECT_EQ(h.dsp->LatencySamples(), 32);
  DirectPlugin d(kZamComp, 32);
  ASSERT_TRUE(d.loaded) << d.error;
  const int total = 50 * 40;
  Channels in = Signal(h.ins, total);
  Channels got = Silence(h.outs, total);
  for (auto& c : got) std::fill(c.begin(), c.end(), 7.0f);  // no old contents may survive
  Channels want = Silence(h.outs, total);
  for (int pos = 0; pos < total; pos += 50) h.Block(in, got, pos, 50);
  // Only whole calls of 32 run: 62 of them cover 1984 of the 2000 samples. That is enough, because
  // the comparison below reads the reference no further than index 1999 - 32 = 1967.
  for (int pos = 0; pos + 32 <= total; pos += 32) d.Block(in, want, pos, 32);
  for (int ch = 0; ch < h.outs; ++ch) {
    for (int i = 0; i < 32; ++i) ASSERT_EQ(got[ch][i], 0.0f) << "sample " << i;
    for (int i = 32; i < total; ++i) ASSERT_EQ(got[ch][i], want[ch][i - 32]) << "channel " << ch << " sample " << i;
  }
}

// The fixture plug-in: output 0 is input 0 times the gain plus a gate that
// opens at a note-on's sample; every MIDI event is echoed to the host.
struct GateCase {
  int channel;     // the module's "Channel" (-1 all)
  uint8_t status;  // sent note-on status
  bool aligned;
  int expectOpen;  // first sample of the open gate, -1 none
  int echoStatus;  // status the plug-in received, -1 none
};

TEST(VstPluginModule, NoteReachesThePluginAtItsSampleAndComesBack) {
  const std::string gate = FixturePlugin("vst2test_gate");
  const GateCase cases[] = {
      {-1, 0x90, false, 10, 0x90},  // deltaFrames 10 of a 64-sample call
      {-1, 0x93, false, 10, 0x93},  // "All" leaves the channel
      {4, 0x94, false, 10, 0x90},   // channel 5 arrives as channel 1
      {4, 0x90, false, -1, -1},     // other channels are filtered
      {-1, 0x90, true, 42, 0x90},   // 32-sample calls: 32 samples later
  };
  for (const GateCase& c : cases) {
    // The channel filter is zero-based, so 4 selects the channel that musicians call 5, and -1
    // lets every channel pass.
    HostedGraph h(gate, 64, [&](ug_vst_plugin* m) {
      m->m_midi_in.channel = static_cast<int16_t>(c.channel);
      m->m_alignment_fix = c.aligned;
    });
    ASSERT_TRUE(h.loaded) << h.error;
    Channels in = Silence(h.ins, 128), out = Silence(h.outs, 128);
    // With the gain at 0 the input adds nothing, so a sample of exactly 1 can only come from the
    // open gate.
    h.wrapper.effect()->setParameter(h.wrapper.effect(), 0, 0.0f);
    // Read before the blocks run, because logged times are absolute: offset 10 is expected back at
    // start + 10, and the aligned case at start + 42.
    const uint32_t start = h.dsp->m_clock;
    h.Midi(10, PackMidi(c.status, 60, 100));
    h.Block(in, out, 0, 64);
    h.Block(in, out, 64, 64);
    int open = -1;
    for (int i = 0; i < 128 && open < 0; ++i)
      if (out[0][i] == 1.0f) open = i;
    EXPECT_EQ(open, c.expectOpen) << "status " << int(c.status) << " channel " << c.channel;
    int echo = -1;
    uint32_t echoTime = 0;
    // The last MIDI entry wins. With none in the log, echo keeps its -1, which is what the
    // filtered case expects.
    for (const auto& e : h.midi->log)
      if (e.type == UET_MIDI) {
        echo = e.p1 & 0xFF;
        echoTime = e.time;
      }
    EXPECT_EQ(echo, c.echoStatus);
    // A filtered note has no time to compare, and its expectOpen of -1 would wrap around as an
    // unsigned offset.
    if (c.echoStatus >= 0) {
      EXPECT_EQ(echoTime, start + static_cast<uint32_t>(c.expectOpen));
    }
  }
}

TEST(VstPluginModule, ProgramChangeCarriesFfAndSystemMessagesStayOut) {
  HostedGraph h(FixturePlugin("vst2test_gate"), 64);
  ASSERT_TRUE(h.loaded) << h.error;
  Channels in = Silence(h.ins, 64), out = Silence(h.outs, 64);
  // 0xF8 is the MIDI timing clock, a system message. It goes in ahead of the program change, and
  // the single echo below shows that it never reached the plug-in.
  h.Midi(1, 0xF8);
  h.Midi(2, PackMidi(0xC0, 5, 0));
  h.Block(in, out, 0, 64);
  std::vector<int32_t> echoed;
  for (const auto& e : h.midi->log)
    if (e.type == UET_MIDI) echoed.push_back(e.p1);
  ASSERT_EQ(echoed.size(), 1u);
  // In hex this is 0xFF05C0: the status in the low byte, program 5 above it, and 0xFF in the third
  // byte although the message was sent with 0 there.
  EXPECT_EQ(echoed[0], 0xC0 | 5 << 8 | 0xFF << 16);
}

// The plug-in's list is read to its numEvents, past the two pointers its
// array is declared with: four note-ons at one sample all come back.
TEST(VstPluginModule, EveryEventOfAListThePluginSendsBackLeaves) {
  HostedGraph h(FixturePlugin("vst2test_gate"), 64);
  ASSERT_TRUE(h.loaded) << h.error;
  Channels in = Silence(h.ins, 64), out = Silence(h.outs, 64);
  const uint32_t start = h.dsp->m_clock;
  for (uint8_t key = 60; key < 64; ++key) h.Midi(5, PackMidi(0x90, key, 100));
  h.Block(in, out, 0, 64);
  std::vector<tw::test::Recorder::Ev> echoed;
  for (const auto& e : h.midi->log)
    if (e.type == UET_MIDI) echoed.push_back(e);
  ASSERT_EQ(echoed.size(), 4u);
  // Order counts as well as number: echo i must carry key 60 + i, and all four must keep the
  // sample they were sent at.
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(echoed[i].p1, PackMidi(0x90, uint8_t(60 + i), 100));
    EXPECT_EQ(echoed[i].time, start + 5);
  }
}

TEST(VstPluginModule, MidiBeyondTheRingIsDroppedAndCounted) {
  HostedGraph h(FixturePlugin("vst2test_gate"), 64);
  ASSERT_TRUE(h.loaded) << h.error;
  Channels in = Silence(h.ins, 64), out = Silence(h.outs, 64);
  // Sized from the module's own constant, so the overflow stays at 100 events if the capacity
  // changes.
  const int sent = static_cast<int>(ug_vst_plugin::kMidiCapacity) + 100;
  // All events fall on one sample of one block, which leaves no process call between them to empty
  // the ring. The mask keeps the controller value within 0 to 127 as i grows.
  for (int i = 0; i < sent; ++i) h.Midi(3, PackMidi(0xB0, 1, i & 0x7F));
  h.Block(in, out, 0, 64);
  EXPECT_EQ(h.dsp->MidiDropped(), 100u);
}

#if defined(__x86_64__) || defined(__SSE__)
// ZamComp and Kars are built for fast arithmetic: loading them switches
// flush-to-zero and denormals-are-zero on for the thread. Hosting them
// (load, open, process, parameters, close) leaves the thread's modes as
// they were, so the engine's own modules (the denormal detector, the
// monitor's count) keep seeing denormal numbers.
TEST(VstPluginModule, AHostedPluginLeavesTheThreadsFloatingPointModesAlone) {
  for (const char* path : {kZamComp, kKars}) {
    // A missing library only drops out of the loop, so the other one is still tested.
    if (!Installed(path)) continue;
    SCOPED_TRACE(path);
    // Takes the thread's whole SSE control and status register, so the later comparisons cover the
    // sticky exception flags as well as the two denormal modes.
    const unsigned before = _mm_getcsr();
    {
      // The inner scope ends the plug-in's life before the last register check, so closing is
      // covered as well.
      HostedGraph h(path, 64);
      ASSERT_TRUE(h.loaded) << h.error;
      EXPECT_EQ(_mm_getcsr(), before) << "after loading";
      // A plug-in without audio inputs still gets one silent channel, so the input is never an
      // empty vector.
      Channels in = Silence(std::max(h.ins, 1), 128), out = Silence(h.outs, 128);
      h.Midi(3, PackMidi(0x90, 60, 100));
      h.Block(in, out, 0, 64);
      h.wrapper.SetParameter(0, 0.5f);
      h.Block(in, out, 64, 64);
      EXPECT_EQ(_mm_getcsr(), before) << "after processing";
    }
    EXPECT_EQ(_mm_getcsr(), before) << "after closing";
    // 1e-39 is below the smallest normal float, about 1.18e-38, and half of it is still
    // representable as a denormal. With either mode left on, the product would be zero. The
    // volatile keeps the compiler from working it out at build time.
    volatile float tiny = 1e-39f;
    EXPECT_NE(tiny * 0.5f, 0.0f) << "denormal arithmetic still works";
  }
}
#endif

TEST(VstPluginModule, PluginMidiSentOutsideProcessingLeavesAtTheNextBlock) {
  HostedGraph h(FixturePlugin("vst2test_gate"), 64);
  ASSERT_TRUE(h.loaded) << h.error;
  Channels in = Silence(h.ins, 128), out = Silence(h.outs, 128);
  h.Block(in, out, 0, 64);
  // The clock now stands at the start of the second block, which is where the queued event must
  // appear.
  const uint32_t next = h.dsp->m_clock;
  ASSERT_EQ(h.wrapper.dispatch(effVendorSpecific, 9), 1);  // queued, nothing sent yet
  // Copies the log afresh on each call, so the same question can be asked before and after the
  // second block.
  auto midiLog = [&] {
    std::vector<tw::test::Recorder::Ev> l;
    for (const auto& e : h.midi->log)
      if (e.type == UET_MIDI) l.push_back(e);
    return l;
  };
  EXPECT_TRUE(midiLog().empty());
  h.Block(in, out, 64, 64);
  const auto log = midiLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].time, next);
  EXPECT_EQ(log[0].p1, PackMidi(0x90, 64, 99));
}

// The note goes in at offset 10 of the second block, so samples 0 to 73 must be silent before the
// two runs are compared over their whole length.
TEST(VstPluginModule, KarsNoteAtSampleTenEqualsKarsDrivenDirectly) {
  if (!Installed(kKars)) GTEST_SKIP() << kKars << " is not installed (dpf-plugins-vst)";
  HostedGraph h(kKars, 64);
  ASSERT_TRUE(h.loaded) << h.error;
  DirectPlugin d(kKars, h.dsp->EngineBlockSize());
  ASSERT_TRUE(d.loaded) << d.error;
  const int total = 64 * 40;
  Channels in = Silence(std::max(h.ins, 1), total);
  Channels got = Silence(h.outs, total), want = Silence(h.outs, total);
  // Kars excites its strings with the C library's random numbers: both
  // runs start from the same seed, one after the other.
  srand(1);
  // The two loops must stay separate: run in turns, both instances would draw from one shared
  // random sequence and get different numbers.
  for (int pos = 0; pos < total; pos += 64) {
    if (pos == 64) h.Midi(10, PackMidi(0x90, 60, 100));
    h.Block(in, got, pos, 64);
  }
  srand(1);
  for (int pos = 0; pos < total; pos += 64) {
    if (pos == 64) d.events.addMidi(10, 0x90, 60, 100);
    d.Block(in, want, pos, 64);
  }
  for (int i = 0; i < 64 + 10; ++i) ASSERT_EQ(got[0][i], 0.0f) << "sample " << i;
  double energy = 0.0;
  for (int i = 0; i < total; ++i) {
    ASSERT_EQ(got[0][i], want[0][i]) << "sample " << i;
    energy += std::fabs(got[0][i]);
  }
  EXPECT_GT(energy, 1.0);
}

TEST(VstPluginModule, ReplacingFixCallsTheAccumulatingEntryOnClearedOutputs) {
  // The fixture's accumulating entry adds nothing: with the fix the output
  // is the cleared buffer, block after block, never old contents.
  for (bool fix : {false, true}) {
    HostedGraph h(FixturePlugin("vst2test_gate"), 64, [&](ug_vst_plugin* m) { m->m_replacing_fix = fix; });
    ASSERT_TRUE(h.loaded) << h.error;
    // At gain 1 the constant input of 0.5 must come out as 0.5 through the replacing entry, while
    // the accumulating entry leaves the zeros it was given.
    h.wrapper.effect()->setParameter(h.wrapper.effect(), 0, 1.0f);
    Channels in(static_cast<size_t>(h.ins), std::vector<float>(192, 0.5f)), out = Silence(h.outs, 192);
    for (int pos = 0; pos < 192; pos += 64) h.Block(in, out, pos, 64);
    for (int i = 0; i < 192; ++i) ASSERT_EQ(out[0][i], fix ? 0.0f : 0.5f) << "fix " << fix << " sample " << i;
  }
}

// The fixture's parameter 0 ("Gain") learned on a controller.
struct Automation {
  explicit Automation(int controller, int nrpn = -1) {
    gain.index = 0;
    gain.controller = controller;
    gain.nrpn = nrpn;
    params.push_back(&gain);
  }
  HostedParameter gain;
  std::vector<HostedParameter*> params;
};

// Asks the plug-in directly, so the answer does not depend on what the host remembers.
float Gain(HostedGraph& h) { return h.wrapper.effect()->getParameter(h.wrapper.effect(), 0); }

TEST(VstPluginModule, ControlChangeOnChannelOneDrivesALearnedParameter) {
  struct Case {
    int controller;  // learned
    uint8_t status;
    int cc;
    bool moves;
  } cases[] = {
      {7, 0xB0, 7, true},              // channel 1
      {7, 0xB1, 7, false},             // channel 2
      {7, 0xB0, 8, false},             // another controller
      {200, 0xB0, 200 & 0x7F, false},  // a number no controller has is ignored
      {-5, 0xB0, 0, false},
  };
  for (const Case& c : cases) {
    Automation a(c.controller);
    HostedGraph h(FixturePlugin("vst2test_gate"), 64, [&](ug_vst_plugin* m) {
      m->m_midi_automation = true;
      m->SetParameters(&a.params);
    });
    ASSERT_TRUE(h.loaded) << h.error;
    h.wrapper.effect()->setParameter(h.wrapper.effect(), 0, 0.25f);
    Channels in = Silence(h.ins, 64), out = Silence(h.outs, 64);
    // The row that learned 200 sends 200 & 0x7F = 72, the number a plain mask would turn it into,
    // so masking instead of ignoring would show up as a moved parameter.
    h.Midi(5, PackMidi(c.status, static_cast<uint8_t>(c.cc), 127));
    h.Block(in, out, 0, 64);
    EXPECT_EQ(Gain(h), c.moves ? 1.0f : 0.25f) << "learned " << c.controller << " cc " << c.cc;
    // The flag must agree with the value: raised when MIDI moved the parameter, untouched when the
    // message was ignored.
    EXPECT_EQ(a.gain.changedByMidi.load(), c.moves);
  }
}

TEST(VstPluginModule, NrpnParameterFollowsDataEntryOnlyWhileSelected) {
  // 99 is the controller that carries the high half of an NRPN, and here it marks the parameter as
  // learned on number 300.
  Automation a(99, 300);
  HostedGraph h(FixturePlugin("vst2test_gate"), 64, [&](ug_vst_plugin* m) {
    m->m_midi_automation = true;
    m->SetParameters(&a.params);
  });
  ASSERT_TRUE(h.loaded) << h.error;
  Channels in = Silence(h.ins, 64), out = Silence(h.outs, 64);
  // Each message gets a block of its own, so its effect can be read before the next one is sent.
  auto cc = [&](int controller, int value) {
    h.Midi(1, PackMidi(0xB0, static_cast<uint8_t>(controller), static_cast<uint8_t>(value)));
    h.Block(in, out, 0, 64);
  };
  h.wrapper.effect()->setParameter(h.wrapper.effect(), 0, 0.0f);
  cc(6, 64);
  EXPECT_EQ(Gain(h), 0.0f) << "no NRPN selected yet";
  cc(99, 2);
  cc(98, 44);  // 2 * 128 + 44 = 300
  cc(6, 64);
  EXPECT_EQ(Gain(h), ControllerValueToFloat(64 << 7));
  // Controller 38 is the low half of data entry. It joins the high half already received: 64 * 128
  // + 5 = 8197.
  cc(38, 5);
  EXPECT_EQ(Gain(h), ControllerValueToFloat(64 << 7 | 5));
  cc(101, 0);  // an RPN now: deaf until the NRPN is selected again
  cc(6, 10);
  EXPECT_EQ(Gain(h), ControllerValueToFloat(64 << 7 | 5));
}

// ---- The wrapper ------------------------------------------------------------------

TEST(VstWrapper, EachWrapperAnswersItsOwnDirectoryAndTheBlockSizeItGave) {
  const std::string gate = FixturePlugin("vst2test_gate");
  tw::test::PluginOwner owner;
  VST_Wrapper a(&owner), b(&owner);
  std::string error;
  ASSERT_TRUE(a.Load(gate, error)) << error;
  // The second copy has another folder and another file name, so an answer that leaked from one
  // wrapper to the other could not pass.
  const std::string dir = testing::TempDir() + "/hostvst_dir";
  ASSERT_EQ(system(("mkdir -p " + dir + " && cp " + gate + " " + dir + "/other.so").c_str()), 0);
  ASSERT_TRUE(b.Load(dir + "/other.so", error)) << error;
  const char* da = reinterpret_cast<const char*>(a.dispatch(effVendorSpecific, 7));
  const char* db = reinterpret_cast<const char*>(b.dispatch(effVendorSpecific, 7));
  ASSERT_NE(da, nullptr);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(std::string(da), gate);
  EXPECT_EQ(std::string(db), dir + "/other.so");
  a.setBlockSize(37);
  EXPECT_EQ(a.dispatch(effVendorSpecific, 8), 37);
}

TEST(VstWrapper, ProgramNamesOutsideTheCacheAreEmpty) {
  tw::test::PluginOwner owner;
  VST_Wrapper w(&owner);
  std::string error;
  ASSERT_TRUE(w.Load(FixturePlugin("vst2test_gate"), error)) << error;
  ASSERT_EQ(w.CachedProgramCount(), static_cast<size_t>(w.GetNumPrograms()));
  // Tries one below the range, the first index past its end and one far beyond.
  for (int i : {-1, w.GetNumPrograms(), 1000}) EXPECT_EQ(w.GetCachedProgramName(i), "") << i;
  w.SetProgramName(std::string(300, 'x'));  // cut for the plug-in, kept whole in the cache
  EXPECT_EQ(w.GetCachedProgramName(static_cast<int>(w.dispatch(effGetProgram))), std::string(300, 'x'));
}

TEST(VstWrapper, PluginTextsPastTheirNominalLengthAreReadWholeThenCut) {
  tw::test::PluginOwner owner;
  VST_Wrapper w(&owner);
  std::string error;
  ASSERT_TRUE(w.Load(FixturePlugin("vst2test_gate"), error)) << error;
  // Command 11 switches the fixture to its overlong texts, which the three reads below then
  // receive.
  ASSERT_EQ(w.dispatch(effVendorSpecific, 11, 1), 1);
  EXPECT_EQ(w.GetParamName(0), "Gain") << "cut before a byte above 127";
  EXPECT_EQ(w.GetParamName(1), std::string(20, 'M')) << "cut after 20 characters";
  EXPECT_EQ(w.GetParamLabel(0), std::string(200, 'L'));
}

TEST(VstWrapper, FileSelectorFillsTheReturnPathWithinItsSize) {
  tw::test::PluginOwner owner;
  VST_Wrapper w(&owner);
  std::string error;
  ASSERT_TRUE(w.Load(FixturePlugin("vst2test_gate"), error)) << error;
  const std::string chosen = "/home/user/presets/bright.gate";
  struct Case {
    // The path is 30 characters long, so a buffer of 31 just holds it with its terminator and one
    // of 30 must be refused.
    const char* what;
    std::string chosen;
    size_t size;
    bool save;
    VstIntPtr answer;
  } cases[] = {
      {"a file to load", chosen, 64, false, 1},
      {"a file to save", chosen, chosen.size() + 1, true, 1},
      {"a path one byte too long for the buffer", chosen, chosen.size(), false, 0},
      {"cancelled", "", 64, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    owner.chosen = c.chosen;
    owner.asked.clear();
    // Eight marker bytes follow the size that the plug-in announces, and a write past the limit
    // would change them.
    std::vector<char> buffer(c.size + 8, '#');  // bytes past the size must stay
    const VstIntPtr answer =
        w.dispatch(effVendorSpecific, 10, static_cast<VstIntPtr>(c.size), buffer.data(), c.save ? 1.0f : 0.0f);
    EXPECT_EQ(answer, c.answer);
    ASSERT_EQ(owner.asked.size(), 1u);
    EXPECT_EQ(owner.asked[0].first, !c.save);
    EXPECT_EQ(owner.asked[0].second, "gate");
    // On success the whole path is compared. On refusal only the first byte is, and it must still
    // be the marker, meaning that nothing was written.
    EXPECT_EQ(std::string(buffer.data(), c.answer ? chosen.size() : 1), c.answer ? chosen : std::string(1, '#'));
    for (size_t i = c.size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << "byte " << i;
  }
  // A record without a return buffer is refused before anyone is asked.
  owner.asked.clear();
  EXPECT_EQ(w.dispatch(effVendorSpecific, 10, 64, nullptr), 0);
  EXPECT_TRUE(owner.asked.empty());
}

TEST(VstWrapper, PrivateCopyIsUniqueAndRemovedAndAFailedCopyFailsTheLoad) {
  const std::string dir = testing::TempDir() + "/hostvst_copy";
  ASSERT_EQ(system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
  const std::string lib = dir + "/synth.so";
  ASSERT_EQ(system(("cp " + FixturePlugin("vst2test_gate") + " " + lib).c_str()), 0);
  // A file squatting on the plain ".tmp" name is neither loaded nor touched.
  { std::ofstream(dir + "/synth.tmp") << "not a library"; }
  tw::test::PluginOwner owner;
  owner.copy = true;
  VST_Wrapper a(&owner), b(&owner);
  std::string error;
  ASSERT_TRUE(a.Load(lib, error)) << error;
  ASSERT_TRUE(b.Load(lib, error)) << error;
  EXPECT_NE(a.LoadedFile(), lib);
  EXPECT_NE(a.LoadedFile(), b.LoadedFile());
  EXPECT_EQ(a.LibraryPath(), lib);
  // The name is kept as a string because the file is looked for again after Unload, which must
  // have deleted it.
  const std::string copy = a.LoadedFile();
  EXPECT_EQ(access(copy.c_str(), R_OK), 0);
  a.Unload();
  EXPECT_NE(access(copy.c_str(), R_OK), 0);

  // A source that cannot be copied must fail the load with its name in the message and leave the
  // wrapper unloaded, not fall back to anything else.
  VST_Wrapper c(&owner);
  EXPECT_FALSE(c.Load(dir + "/missing.so", error));
  EXPECT_NE(error.find("missing.so"), std::string::npos) << error;
  EXPECT_FALSE(c.IsLoaded());
  std::ifstream squat(dir + "/synth.tmp");
  std::string text;
  std::getline(squat, text);
  EXPECT_EQ(text, "not a library");
}

}  // namespace
