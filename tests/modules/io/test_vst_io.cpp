/*
 * Drives the VST Input and VST Output modules the way a host does: give both their buffers,
 * process a block, then look at the output samples and the MIDI ring. Most tests use PassThrough,
 * which joins the two modules for two audio channels and MIDI. The rest cover missing channels, an
 * unconnected output, registration with the application object, and the callback interval worked
 * out from a sample rate.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/master/SampleClock.h"
#include "tests/modules/io/VstIoFixture.h"

namespace {

using tw::test::HostGraph;
using tw::test::Recorder;

// VST Input (2 channels) -> Recorder -> VST Output channel 0, and VST
// Input channel 1 straight to VST Output channel 1; MIDI straight through.
struct PassThrough {
  explicit PassThrough(int hostBlock) : g(hostBlock) {
    in = g.Add<ug_vst_in>();
    // Plug 0 carries MIDI and audio starts at plug 1, so host channel n is plug n + 1. The plugs
    // must exist before ConnectPlugs asks for them.
    HostGraph::AddAudioPlugs(in, DR_OUT, 2);
    out = g.Add<ug_vst_out>();
    HostGraph::AddAudioPlugs(out, DR_IN, 2);
    rec = g.Add<Recorder>();
    ug_base::ConnectPlugs(in->GetPlug(1), rec->GetPlug(0));
    ug_base::ConnectPlugs(rec->GetPlug(1), out->GetPlug(1));
    ug_base::ConnectPlugs(in->GetPlug(2), out->GetPlug(2));
    ug_base::ConnectPlugs(in->GetPlug(0), out->GetPlug(0));
    g.Start();
  }
  // One host block: frames samples of both channels, output replaced or
  // added.
  void Block(float* in0, float* in1, float* out0, float* out1, int frames, bool replacing) {
    // Both pointer arrays are locals, so every block sets input and output buffers again before
    // ProcessSamples.
    float* ins[2] = {in0, in1};
    float* outs[2] = {out0, out1};
    in->SetInputBuffers(ins, 2);
    out->SetOutputBuffers(outs, 2, replacing);
    g.master->ProcessSamples(frames);
  }
  HostGraph g;
  ug_vst_in* in;
  ug_vst_out* out;
  Recorder* rec;
};

// Gives each sample its own value, so a shifted, lost or swapped sample shows up: channel 0 starts
// at 1, channel 1 at 100001. The longest run is 5127 samples, so the channels never overlap, and
// float holds these values exactly even with 0.5 added.
float Signal(int ch, int i) { return static_cast<float>(ch * 100000 + i + 1); }

TEST(VstHostIo, PassesAudioThroughSampleExactAtEveryHostBlockSize) {
  for (int block : {32, 441, 512, 1024}) {
    for (bool replacing : {true, false}) {
      PassThrough p(block);
      // Five full blocks and a last one of 7 frames, so a call shorter than the block size is
      // covered too; for 32 that makes 167 samples.
      const int total = block * 5 + 7;
      std::vector<float> in0(total), in1(total), out0(total, 0.5f), out1(total, 0.5f);
      for (int i = 0; i < total; ++i) {
        in0[i] = Signal(0, i);
        in1[i] = Signal(1, i);
      }
      for (int pos = 0; pos < total; pos += block) {
        const int n = std::min(block, total - pos);
        p.Block(&in0[pos], &in1[pos], &out0[pos], &out1[pos], n, replacing);
      }
      // The outputs were prefilled with 0.5. Replacing must wipe that out, while adding keeps it:
      // the first sample of channel 0 becomes 1.0 or 1.5.
      const float base = replacing ? 0.0f : 0.5f;
      for (int i = 0; i < total; ++i) {
        ASSERT_EQ(out0[i], base + in0[i]) << "block " << block << " replacing " << replacing << " sample " << i;
        ASSERT_EQ(out1[i], base + in1[i]) << "block " << block << " replacing " << replacing << " sample " << i;
      }
    }
  }
}

TEST(VstHostIo, EachHostCallChoosesReplaceOrAddForItself) {
  // An accumulating first block does not turn later replacing blocks into
  // adding ones, nor the other way round.
  PassThrough p(64);
  std::vector<float> in(64, 1.0f), out0(64), out1(64);
  // The order covers add to replace, replace to replace and replace to add.
  const bool modes[] = {false, true, true, false, true};
  for (bool replacing : modes) {
    // Refilled each round so that the expected value does not depend on the round before: 10 + 1
    // gives 11 when adding, 1 when replacing.
    std::fill(out0.begin(), out0.end(), 10.0f);
    std::fill(out1.begin(), out1.end(), 10.0f);
    p.Block(in.data(), in.data(), out0.data(), out1.data(), 64, replacing);
    const float want = replacing ? 1.0f : 11.0f;
    EXPECT_EQ(out0[0], want);
    EXPECT_EQ(out1[63], want);
  }
}

TEST(VstHostIo, PlugsBeyondTheHostChannelsAreLeftOut) {
  HostGraph g(128);
  auto* in = g.Add<ug_vst_in>();
  HostGraph::AddAudioPlugs(in, DR_OUT, 3);
  auto* out = g.Add<ug_vst_out>();
  HostGraph::AddAudioPlugs(out, DR_IN, 3);
  for (int i = 1; i <= 3; ++i) ug_base::ConnectPlugs(in->GetPlug(i), out->GetPlug(i));
  g.Start();
  std::vector<float> a(128, 2.0f), o(128, -1.0f);
  // One pointer for three audio plugs, so reading a second channel would run past the end of the
  // array.
  float* ins[1] = {a.data()};
  float* outs[1] = {o.data()};
  in->SetInputBuffers(ins, 1);
  out->SetOutputBuffers(outs, 1, true);
  g.master->ProcessSamples(128);
  EXPECT_EQ(o[0], 2.0f);
  EXPECT_EQ(o[127], 2.0f);
  // No host buffers at all: nothing is touched.
  in->SetInputBuffers(nullptr, 0);
  // No expectation follows; the test is that a block runs through with null arrays and a count of
  // 0.
  out->SetOutputBuffers(nullptr, 0, true);
  g.master->ProcessSamples(128);
}

TEST(VstHostIo, UnconnectedOutputChannelIsSilentWhenReplacing) {
  HostGraph g(64);
  auto* out = g.Add<ug_vst_out>();
  HostGraph::AddAudioPlugs(out, DR_IN, 1);
  g.Start();
  std::vector<float> o(64, 3.0f);
  float* outs[1] = {o.data()};
  // Adding a silent channel leaves the 3.0 in place, whereas replacing must write zeros over it.
  out->SetOutputBuffers(outs, 1, false);
  g.master->ProcessSamples(64);
  EXPECT_EQ(o[5], 3.0f);
  out->SetOutputBuffers(outs, 1, true);
  g.master->ProcessSamples(64);
  EXPECT_EQ(o[5], 0.0f);
}

TEST(VstHostIo, HostMidiReachesTheOutputRingAtItsSample) {
  PassThrough p(100);
  std::vector<float> buf(100), o0(100), o1(100);
  // The plug-in object stamps host events at the input module's clock.
  const uint32_t start = p.in->m_clock;
  p.in->SendHostMidi(start + 0, 0x00403C90);
  p.in->SendHostMidi(start + 99, 0x00003C80);   // last sample of this block
  p.in->SendHostMidi(start + 100, 0x00004090);  // first sample of the next
  p.in->WakeMidiDestinations();
  p.Block(buf.data(), buf.data(), o0.data(), o1.data(), 100, true);

  // After the block the output module's clock stands at its end, so going back 100 samples gives
  // the start that the offsets are measured from.
  const uint32_t blockStart = p.out->m_clock - 100;
  std::vector<std::pair<int, int32_t>> sent;
  MidiEvent e;
  // PeekMidi leaves the event in the ring and TakeMidi removes it. The loop would also stop at an
  // event 100 or more samples in, which is why the ring is checked for emptiness afterwards.
  while (p.out->PeekMidi(e) && tw::ClockDiff(static_cast<uint32_t>(e.timeStamp), blockStart) < 100) {
    sent.push_back({tw::ClockDiff(static_cast<uint32_t>(e.timeStamp), blockStart), e.message});
    p.out->TakeMidi();
  }
  const std::vector<std::pair<int, int32_t>> want = {{0, 0x00403C90}, {99, 0x00003C80}};
  EXPECT_EQ(sent, want);
  EXPECT_FALSE(p.out->PeekMidi(e)) << "the next block's event is not delivered early";
  p.Block(buf.data(), buf.data(), o0.data(), o1.data(), 100, true);
  ASSERT_TRUE(p.out->PeekMidi(e));
  EXPECT_EQ(e.message, 0x00004090);
  // blockStart still belongs to the first block, so 100 is the first sample of the second.
  EXPECT_EQ(tw::ClockDiff(static_cast<uint32_t>(e.timeStamp), blockStart), 100);
}

TEST(VstHostIo, FullMidiRingRefusesNewEventsAndKeepsTheUnreadOnes) {
  PassThrough p(512);
  std::vector<float> buf(512), o0(512), o1(512);
  const uint32_t start = p.in->m_clock;
  // Must exceed what the ring holds, or nothing would be dropped, and stay within 512 so that
  // every event falls into the one block.
  const int sent = 450;
  // The event number sets both the time and the second byte, which wraps at 128: event 130 is sent
  // at start + 130 as 0x00010290.
  for (int i = 0; i < sent; ++i) p.in->SendHostMidi(start + static_cast<uint32_t>(i), 0x90 | (i % 128) << 8 | 1 << 16);
  p.in->WakeMidiDestinations();
  p.Block(buf.data(), buf.data(), o0.data(), o1.data(), 512, true);

  // The ring holds one event fewer than its size. The first ones sent must survive in order, and
  // the later ones are counted as dropped.
  const int kept = ug_vst_out::kMidiRingSize - 1;
  EXPECT_EQ(p.out->DroppedMidiCount(), sent - kept);
  MidiEvent e;
  for (int i = 0; i < kept; ++i) {
    ASSERT_TRUE(p.out->PeekMidi(e)) << i;
    ASSERT_EQ(e.message, 0x90 | (i % 128) << 8 | 1 << 16) << i;
    ASSERT_EQ(tw::ClockDiff(static_cast<uint32_t>(e.timeStamp), start), i);
    p.out->TakeMidi();
  }
  EXPECT_FALSE(p.out->PeekMidi(e));
  // Once read, the ring takes events again.
  p.in->SendHostMidi(p.in->m_clock, 0x00003C80);
  p.in->WakeMidiDestinations();
  p.Block(buf.data(), buf.data(), o0.data(), o1.data(), 512, true);
  ASSERT_TRUE(p.out->PeekMidi(e));
  EXPECT_EQ(e.message, 0x00003C80);
}

TEST(VstHostIo, ModulesRegisterWhileOpenAndOldOnesDoNotClearNewOnes) {
  auto p = std::make_unique<PassThrough>(64);
  tw::test::HostApp& app = p->g.app;
  EXPECT_EQ(app.in, p->in);
  EXPECT_EQ(app.out, p->out);
  p->in->Close();
  p->out->Close();
  EXPECT_EQ(app.in, nullptr);
  EXPECT_EQ(app.out, nullptr);

  // A module of a newer engine registered; destroying the old one leaves it.
  PassThrough newer(64);
  // Still points to a live module, because p is reset only at the end of the test.
  ug_vst_in* stale = p->in;
  // Cleared first, so that the pointer found below was set by the call through the interface and
  // not when newer was built.
  newer.g.app.in = nullptr;
  tw::IVstHostIo& host = newer.g.app;
  host.RegisterInputModule(newer.in);
  host.WithdrawInputModule(stale);
  EXPECT_EQ(newer.g.app.in, newer.in);
  p.reset();
}

TEST(VstHostIo, UiDeferralCallbackInterval) {
  const struct {
    float rate;
    // A quarter of the rate with the fraction cut off, and at least 1: 22050.7 / 4 = 5512.675
    // gives 5512, and 3 / 4 = 0.75 would give 0 but is raised to 1.
    int interval;
  } cases[] = {{44100.0f, 11025}, {22050.7f, 5512}, {48000.0f, 12000}, {3.0f, 1}};
  for (const auto& c : cases) EXPECT_EQ(VstInputCallbackInterval(c.rate), c.interval) << c.rate;
}

}  // namespace
