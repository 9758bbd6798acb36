/*
 * Drives the plug-in the way a host would, through its dispatcher, its two process calls and its
 * parameter calls, and checks what comes back. Each test builds its own Plugin, whose fake project
 * and fake host record what reaches them: engine builds, program copies, applied parameters, MIDI
 * sent out, automation. An engine exists only between resume and suspend, so tests of sound call
 * Resume first. MIDI handed over with effProcessEvents comes out during the process call that
 * follows, so events go in before their block. The test's own thread plays the GUI thread, and two
 * tests start a second one.
 */
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "project/app/doc/CContainer.h"
#include "tests/tw_vst/TwVstFixture.h"

namespace {

using tw::test::FakeProject;
using tw::test::HostEvents;
using tw::test::Midi;
using tw::test::Plugin;

// Whole numbers that differ by channel and sample, so a swapped channel or shifted sample shows.
// The largest used here is 20000 + 4095 = 24095, and even with 0.25 added a float holds it
// exactly, which is what lets the test compare with ASSERT_EQ.
float In(int ch, int i) { return static_cast<float>((ch + 1) * 10000 + i); }

TEST(TwVst, PassesAudioAndMidiThroughSampleExactlyAtEveryBlockSizeAndCall) {
  for (int block : {32, 441, 512, 1024}) {
    for (bool replacing : {true, false}) {
      Plugin p;
      p.Resume(44100.0f, block);
      const int total = block * 4;
      // The outputs start at 0.25 so that the two calls can be told apart: process must give 0.25
      // plus the input, processReplacing the input alone.
      std::vector<float> in0(total), in1(total), out0(total, 0.25f), out1(total, 0.25f);
      for (int i = 0; i < total; ++i) {
        in0[i] = In(0, i);
        in1[i] = In(1, i);
      }
      // Note events at the first and last sample of each block, and one
      // with a negative offset (delivered at the block's first sample).
      std::vector<std::vector<VstMidiEvent>> sentPerBlock;
      for (int b = 0; b * block < total; ++b) {
        // Sent out of time order on purpose. The offset -5 becomes 0 and must come out second:
        // after the note-on that was already at 0, ahead of the note-off at block - 1.
        HostEvents ev({Midi(0, 0x90, 60, 100), Midi(block - 1, 0x80, 60, 0), Midi(-5, 0xB0, 7, 99)});
        p.Dispatch(effProcessEvents, 0, 0, ev.get());
        float* ins[2] = {&in0[b * block], &in1[b * block]};
        float* outs[2] = {&out0[b * block], &out1[b * block]};
        if (replacing)
          p.effect->processReplacing(p.effect, ins, outs, block);
        else
          p.effect->process(p.effect, ins, outs, block);
      }
      const float base = replacing ? 0.0f : 0.25f;
      for (int i = 0; i < total; ++i) {
        ASSERT_EQ(out0[i], base + in0[i]) << "block " << block << " sample " << i;
        ASSERT_EQ(out1[i], base + in1[i]) << "block " << block << " sample " << i;
      }
      // One entry per processed block, four in all, so no event slipped into a neighbouring block.
      ASSERT_EQ(p.host.midiBlocks.size(), 4u) << block;
      for (const auto& sent : p.host.midiBlocks) {
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0].deltaFrames, 0);
        EXPECT_EQ(static_cast<uint8_t>(sent[0].midiData[0]), 0x90);
        EXPECT_EQ(sent[1].deltaFrames, 0);
        EXPECT_EQ(static_cast<uint8_t>(sent[1].midiData[0]), 0xB0);
        EXPECT_EQ(sent[2].deltaFrames, block - 1);
        EXPECT_EQ(sent[2].byteSize, 24);
      }
    }
  }
}

TEST(TwVst, ProgramChangeAndChannelPressureGoOutWithDataTwoFF) {
  Plugin p;
  p.Resume(44100.0f, 64);
  // Program change (0xC.) and channel pressure (0xD.) carry one data byte, pitch bend (0xE.) two.
  // The first two must have their unused second byte turned from 0 into 0xFF, while pitch bend
  // keeps its 2. The channel in the low four bits stays.
  HostEvents ev({Midi(3, 0xC3, 5, 0), Midi(4, 0xD1, 40, 0), Midi(5, 0xE0, 1, 2)});
  p.Dispatch(effProcessEvents, 0, 0, ev.get());
  std::vector<float> buf(64);
  float* io[2] = {buf.data(), buf.data()};
  p.effect->processReplacing(p.effect, io, io, 64);
  ASSERT_EQ(p.host.midiBlocks.size(), 1u);
  const auto& s = p.host.midiBlocks[0];
  ASSERT_EQ(s.size(), 3u);
  const uint8_t want[3][4] = {{0xC3, 5, 0xFF, 0}, {0xD1, 40, 0xFF, 0}, {0xE0, 1, 2, 0}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(static_cast<uint8_t>(s[i].midiData[k]), want[i][k]) << i << "," << k;
}

TEST(TwVst, MoreMidiThanTheRingHoldsIsDroppedAndCountedNotCorrupted) {
  Plugin p;
  p.Resume(44100.0f, 1024);
  std::vector<VstMidiEvent> many;
  // All 450 offsets lie inside the 1024-sample block, so only the ring's capacity can lose events.
  // Offset and note number both follow i, for example event 130 has note 2, which exposes a gap, a
  // repeat or an overwritten entry.
  for (int i = 0; i < 450; ++i) many.push_back(Midi(i, 0x90, static_cast<uint8_t>(i % 128), 1));
  HostEvents ev(many);
  p.Dispatch(effProcessEvents, 0, 0, ev.get());
  std::vector<float> buf(1024);
  float* io[2] = {buf.data(), buf.data()};
  p.effect->processReplacing(p.effect, io, io, 1024);
  ASSERT_EQ(p.host.midiBlocks.size(), 1u);
  const auto& s = p.host.midiBlocks[0];
  // The ring holds one event fewer than its size. The loop below shows that the earliest events
  // are the ones kept, so the overflow is dropped from the end.
  ASSERT_EQ(s.size(), static_cast<size_t>(ug_vst_out::kMidiRingSize - 1));
  for (size_t i = 0; i < s.size(); ++i) {
    ASSERT_EQ(s[i].deltaFrames, static_cast<int>(i));
    ASSERT_EQ(static_cast<uint8_t>(s[i].midiData[1]), i % 128);
  }
  // Kept and dropped events must add up to the 450 sent.
  EXPECT_EQ(p.vst->GetOutputModule()->DroppedMidiCount(), 450 - static_cast<int>(s.size()));
}

TEST(TwVst, SilenceWhileNoEngineRuns) {
  Plugin p;
  std::vector<float> in(64, 1.0f), out(64, 7.0f);
  float* ins[2] = {in.data(), in.data()};
  float* outs[2] = {out.data(), out.data()};
  // Not resumed yet. With inputs of 1, a pass-through would give 8 here; adding silence leaves 7,
  // while the replacing call must overwrite the old contents with 0.
  p.effect->process(p.effect, ins, outs, 64);
  EXPECT_EQ(out[0], 7.0f) << "adding leaves the buffers alone";
  p.effect->processReplacing(p.effect, ins, outs, 64);
  EXPECT_EQ(out[0], 0.0f);
  p.Resume();
  EXPECT_EQ(p.project->builds, 1);
  // Suspending tears the engine down: the replacing call writes silence again, and both module
  // pointers must be null rather than point at the old engine.
  p.Dispatch(effMainsChanged, 0, 0);
  std::fill(out.begin(), out.end(), 7.0f);
  p.effect->processReplacing(p.effect, ins, outs, 64);
  EXPECT_EQ(out[63], 0.0f);
  EXPECT_EQ(p.vst->GetInputModule(), nullptr);
  EXPECT_EQ(p.vst->GetOutputModule(), nullptr);
}

TEST(TwVst, SampleRateChangeWhileResumedRebuildsTheEngine) {
  Plugin p;
  p.Resume(44100.0f);
  p.Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  EXPECT_EQ(p.project->builds, 1) << "an unchanged rate changes nothing";
  // No suspend and resume around this call: the new rate alone must rebuild the engine and leave
  // it running, with a master at 48000 and an output module in place.
  p.Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  EXPECT_EQ(p.project->builds, 2);
  ASSERT_NE(p.vst->GetApp().GetMaster(), nullptr);
  EXPECT_EQ(p.vst->GetApp().GetMaster()->SampleRate(), 48000.0f);
  EXPECT_NE(p.vst->GetOutputModule(), nullptr);
}

TEST(TwVst, IdentityPinsAndCapabilities) {
  Plugin p;
  EXPECT_EQ(p.effect->uniqueID, 0x61622020);
  EXPECT_EQ(p.effect->numInputs, 2);
  EXPECT_EQ(p.effect->numOutputs, 2);
  EXPECT_EQ(p.effect->numPrograms, 16);
  EXPECT_TRUE(p.effect->flags & effFlagsProgramChunks);
  EXPECT_TRUE(p.effect->flags & effFlagsCanReplacing);
  EXPECT_FALSE(p.effect->flags & effFlagsIsSynth);

  // The whole string has to match. Text that runs on past a known name or stops short of it gets
  // 0, "don't know", while -1 is a definite no.
  struct Case {
    const char* text;
    VstIntPtr answer;
  } cases[] = {{"receiveVstMidiEvent", 1},
               {"sendVstMidiEvent", 1},
               {"sendVstTimeInfo", -1},
               {"receiveVstMidiEventsPlease", 0},
               {"receiveVstMidi", 0},
               {"sendVstMidiEventX", 0},
               {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(p.Dispatch(effCanDo, 0, 0, const_cast<char*>(c.text)), c.answer) << c.text;

  VstPinProperties pin;
  ASSERT_EQ(p.Dispatch(effGetOutputProperties, 1, 0, &pin), 1);
  EXPECT_STREQ(pin.label, "Out R");
  EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
  // Pin indexes count from 0, so with two outputs index 2 is already out of range.
  EXPECT_EQ(p.Dispatch(effGetOutputProperties, 2, 0, &pin), 0);

  auto project = std::make_unique<FakeProject>();
  // The third name is cut to seven characters, and the 40-character title to 31 in the effect
  // name.
  project->outputNames = {CString("A"), CString("B"), CString("A long output name beyond seven")};
  project->title = std::string(40, 't');
  Plugin three(std::move(project));
  ASSERT_EQ(three.Dispatch(effGetOutputProperties, 2, 0, &pin), 1);
  EXPECT_EQ(pin.flags, kVstPinIsActive) << "three outputs do not pair up";
  EXPECT_STREQ(pin.shortLabel, "A long ");
  char name[80];
  three.Dispatch(effGetEffectName, 0, 0, name);
  EXPECT_EQ(std::string(name), std::string(31, 't'));
  ASSERT_EQ(three.Dispatch(effGetVendorString, 0, 0, name), 1);
  EXPECT_STREQ(name, "Pemberoy");
  EXPECT_EQ(three.Dispatch(effGetVendorVersion), 1);
}

TEST(TwVst, ProgramsNamesAndCopies) {
  Plugin p;
  p.project->names[3] = "A program name longer than twenty-three";
  p.Dispatch(effSetProgram, 0, 3);
  EXPECT_EQ(p.Dispatch(effGetProgram), 3);
  char name[64];
  // The filler shows how far the plug-in writes: 23 characters, the terminator at index 23, and
  // index 24 untouched.
  std::memset(name, 'x', sizeof name);
  p.Dispatch(effGetProgramName, 0, 0, name);
  EXPECT_EQ(std::string(name), "A program name longer t");
  EXPECT_EQ(name[24], 'x') << "nothing written past the 24-byte field";
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(p.Dispatch(effGetProgramNameIndexed, 3, 0, name), 1);
  EXPECT_EQ(std::strlen(name), 23u);

  // The values just outside 0..15. A refused index leaves program 3 selected and never reaches the
  // project's list of copies, which is why that list holds only 15 further down.
  for (VstInt32 bad : {-1, 16}) {
    p.Dispatch(effSetProgram, 0, bad);
    EXPECT_EQ(p.Dispatch(effGetProgram), 3) << bad;
    EXPECT_EQ(p.Dispatch(effCopyProgram, bad), 0) << bad;
    EXPECT_EQ(p.Dispatch(effGetProgramNameIndexed, bad, 0, name), 0) << bad;
  }
  EXPECT_EQ(p.Dispatch(effCopyProgram, 15), 1);
  EXPECT_EQ(p.project->copies, std::vector<int>{15});

  char newName[] = "Renamed";
  p.Dispatch(effSetProgramName, 0, 0, newName);
  EXPECT_EQ(p.project->names[3], "Renamed");
}

TEST(TwVst, ProgramParameterIsFollowed) {
  auto project = std::make_unique<FakeProject>();
  // The parameter's text chooses the program already at construction, and the project is moved to
  // it as well.
  project->programParameter = std::make_unique<tw::test::TextParameter>("Program", "5");
  Plugin p(std::move(project));
  EXPECT_EQ(p.Dispatch(effGetProgram), 5);
  EXPECT_EQ(p.project->program, 5);
  p.project->programParameter->SetValueFromText(CString("7"));
  EXPECT_EQ(p.Dispatch(effGetProgram), 7);
  EXPECT_EQ(p.host.updateDisplay, 2);
  p.project->programParameter->SetValueFromText(CString("99"));
  EXPECT_EQ(p.Dispatch(effGetProgram), 7) << "outside the programs";
  // The parameter goes away before the plug-in does, so the watch has to be cleared with it or it
  // would be left dangling.
  p.project->programParameter.reset();  // destroyed while watched
  EXPECT_EQ(p.vst->GetWatchedParameter(), nullptr);
}

TEST(TwVst, ChunksGoToTheProjectAndBadOnesAreRefused) {
  Plugin p;
  void* data = nullptr;
  const VstIntPtr size = p.Dispatch(effGetChunk, 0, 0, &data);
  ASSERT_EQ(size, 10);
  // The return value is the chunk's length, and the string is built from it instead of relying on
  // a terminator.
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "ok:initial");
  EXPECT_EQ(p.Dispatch(effGetChunk, 1, 0, &data), 11) << "current program only";

  std::string good = "ok:restored";
  EXPECT_EQ(p.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(good.size()), good.data()), 1);
  std::string bad = "damaged";
  EXPECT_EQ(p.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bad.size()), bad.data()), 0);
  // The refused chunk leaves the state restored just before it in place.
  EXPECT_EQ(p.project->state, "ok:restored");
  EXPECT_EQ(p.Dispatch(effSetChunk, 0, -4, good.data()), 0);
  EXPECT_EQ(p.Dispatch(effSetChunk, 0, 4, nullptr), 0);
}

TEST(TwVst, HostParametersAreSortedAndCut) {
  auto project = std::make_unique<FakeProject>();
  project->paramSpecs = {{"Cutoff", false},
                         {"Meter", true},
                         {"Attack", false},
                         {std::string(40, 'n'), false},
                         {std::string(31, 'm'), false}};
  Plugin p(std::move(project));
  ASSERT_EQ(p.effect->numParams, 5);
  char text[80];
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) {
    p.Dispatch(effGetParamName, i, 0, text);
    names.push_back(text);
  }
  // Names sort alphabetically, but meters follow all the others: by name alone "Meter" would stand
  // third. The 40-character name is cut to 31, and the one of exactly 31 stays whole.
  const std::vector<std::string> want = {"Attack", "Cutoff", std::string(31, 'm'), std::string(31, 'n'), "Meter"};
  EXPECT_EQ(names, want);
  EXPECT_EQ(p.Dispatch(effCanBeAutomated, 0), 1);
  EXPECT_EQ(p.Dispatch(effCanBeAutomated, 4), 0) << "meters cannot be automated";
  EXPECT_EQ(p.Dispatch(effCanBeAutomated, 5), 0);
  p.Dispatch(effGetParamName, 9, 0, text);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(p.effect->getParameter(p.effect, 9), 0.0f);
}

TEST(TwVst, SetParameterOnTheGuiThreadSetsTheDocumentOtherThreadsDeferToTheNextBlock) {
  Plugin p;
  p.effect->setParameter(p.effect, 0, 0.5f);  // "Attack", on the GUI thread
  tw::test::FakeParam* attack = nullptr;
  tw::test::FakeParam* cutoff = nullptr;
  // Parameters are looked up by their host index, so the test does not depend on the order of the
  // list.
  for (auto* q : p.project->params) {
    if (q->Index() == 0) attack = q;
    if (q->Index() == 1) cutoff = q;
  }
  ASSERT_NE(attack, nullptr);
  ASSERT_NE(cutoff, nullptr);
  EXPECT_EQ(attack->documentValue, 0.5f);
  EXPECT_TRUE(p.host.automate.empty()) << "host changes are not reported back";

  p.Resume(44100.0f, 64);
  std::thread other([&] {
    p.effect->setParameter(p.effect, 0, 0.25f);
    p.effect->setParameter(p.effect, 1, 0.75f);
  });
  other.join();
  EXPECT_EQ(attack->documentValue, 0.5f) << "not on the GUI thread: the document copy waits";
  // The host reads its new value back at once, although neither the document nor the engine has it
  // yet.
  EXPECT_EQ(p.effect->getParameter(p.effect, 0), 0.25f);
  EXPECT_TRUE(p.project->appliedLog.applied.empty());
  std::vector<float> buf(64);
  float* io[2] = {buf.data(), buf.data()};
  p.effect->processReplacing(p.effect, io, io, 64);
  const std::vector<std::pair<int, float>> want = {{1, 0.75f}, {0, 0.25f}};
  EXPECT_EQ(p.project->appliedLog.applied, want) << "applied at the block start, higher index first";

  // Equal values are ignored; a change made inside the plug-in is reported.
  p.effect->setParameter(p.effect, 1, 0.75f);
  // Setting 0.75 again adds nothing to the log, which stays at the two entries of the earlier
  // block.
  p.effect->processReplacing(p.effect, io, io, 64);
  EXPECT_EQ(p.project->appliedLog.applied.size(), 2u);
  cutoff->ChangeInside(0.1f);
  ASSERT_EQ(p.host.automate.size(), 1u);
  EXPECT_EQ(p.host.automate[0], (std::pair<int, float>{1, 0.1f}));
}

TEST(TwVst, BlocksFromAnotherThreadWhileTheGuiThreadRebuilds) {
  // The gate: suspend and resume on this thread while another thread runs
  // blocks; every block either runs a whole engine or writes silence.
  Plugin p;
  p.Resume(44100.0f, 128);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> in(128, 1.0f), out(128);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    while (!stop.load()) {
      p.effect->processReplacing(p.effect, ins, outs, 128);
      // The input is all ones, so a whole engine gives 1 and silence gives 0. A failed ASSERT only
      // leaves this lambda, so the main thread still gets to its join.
      ASSERT_TRUE(out[0] == 0.0f || out[0] == 1.0f);
    }
  });
  for (int i = 0; i < 20; ++i) {
    p.Dispatch(effMainsChanged, 0, 0);
    p.Dispatch(effMainsChanged, 0, 1);
  }
  stop.store(true);
  // The thread uses p and stop by reference, so it must end before they are destroyed.
  audio.join();
  // One build from the first Resume and one for each of the 20 rounds.
  EXPECT_EQ(p.project->builds, 21);
}

}  // namespace
