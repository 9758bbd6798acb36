// The host callback as parts see it, and "sdk" messages between the GUI
// side and a DSP part.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/voices/Voice.h"
#include "engine/master/lock_free_fifo.h"
#include "tests/engine/addon/AddOnFixture.h"

namespace {

using tw::test::AddOnGraph;
using tw::test::AddOnPath;
using tw::test::Recorder;
using tw::test::Stepper;

// Pin indexes of the probe. There are seven, so the pin count is expected to be 7, and index 7 is
// the first without a pin.
enum { kIn, kOut, kGate, kLevel, kMidiIn, kName, kRep };
constexpr int kBlock = 64;
// The module is registered under this number; "sdk" messages are addressed with it and come back
// carrying it.
constexpr int32_t kHandle = 77;

// An opened probe part: In fed by a source, Out feeding a recorder, the
// other pins unconnected.
struct CallbackRig {
  explicit CallbackRig(const char* file)
      : type(CString(AddOnPath(file)), CString(file), CString("Test"), MI_ON_STRUCTURE, CString(), -1, 0) {
    platform::MessageSink::SetEchoToStderr(false);
    module = g.AddAddOn(type);
    // Without a module the rest of the rig stays null and the graph is never started, so each test
    // asserts module before using the rig.
    if (!module) return;
    source = g.Add<Stepper>();
    recorder = g.Add<Recorder>();
    AddOnGraph::Connect(source, Stepper::kAudio, module, kIn);
    AddOnGraph::Connect(module, kOut, recorder, 0);
    g.Master()->RegisterMessageTarget(module, kHandle);
    g.Start();
    // One block is processed, so the sample clock stands at 64 when the test begins.
    g.Run(kBlock);
  }
  // Calls the module directly from the test's thread, as a part would; module must not be null.
  intptr_t Call(int32_t opcode, intptr_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return module->HostCallback(opcode, index, value, ptr, opt);
  }

  // Members are destroyed in reverse order, so being declared before g is what keeps the record
  // alive longer. Keep this order.
  Module_Info_Plugin type;  // outlives the graph and its parts
  AddOnGraph g;
  ug_plugin* module = nullptr;
  Stepper* source = nullptr;
  Recorder* recorder = nullptr;
};

TEST(AddOnHostCallback, AnswersAboutThePartsPlugsAndTheHost) {
  CallbackRig rig("tw_probe_sdk2.twp");
  ASSERT_NE(rig.module, nullptr);
  struct Case {
    int32_t opcode;
    intptr_t index;
    intptr_t expected;
  };
  const Case cases[] = {
      {HOST_GET_HOST_VERSION, 0, 95750},   {25, 0, 0},  // unknown opcode
      {HOST_GET_PIN_COUNT, 0, 7},          {HOST_GET_AUDIO_INPUT_COUNT, 0, 1},
      {HOST_GET_AUDIO_OUTPUT_COUNT, 0, 1}, {HOST_IS_PIN_CONNECTED, kIn, 1},
      {HOST_IS_PIN_CONNECTED, kOut, 1},    {HOST_IS_PIN_CONNECTED, kGate, 0},
      {HOST_IS_PIN_CONNECTED, 7, 0},       {HOST_IS_PIN_CONNECTED, -1, 0},  // no such pin
      {HOST_GET_PIN_BUFFER, 99, 0},        {HOST_GET_SAMPLE_CLOCK, 0, kBlock},
      {HOST_GET_HANDLE, 0, kHandle},
  };
  for (const Case& c : cases) EXPECT_EQ(rig.Call(c.opcode, c.index), c.expected) << "opcode " << c.opcode;
  // The callback has to hand out the plug's own buffer, not a copy, hence the comparison of
  // addresses.
  EXPECT_EQ(rig.Call(HOST_GET_PIN_BUFFER, kOut), reinterpret_cast<intptr_t>(rig.module->GetPlug(kOut)->GetSamplePtr()));
  EXPECT_EQ(rig.Call(HOST_GET_PIN_BUFFER, kGate), 0);  // not audio
}

TEST(AddOnHostCallback, PinStatesGoToConnectedModulesButNeverIntoThePast) {
  CallbackRig rig("tw_probe_sdk2.twp");
  ASSERT_NE(rig.module, nullptr);
  // Clears what starting the graph left in the queue, so that FirstEvent() shows only what the
  // calls below cause.
  rig.recorder->DeleteEvents();
  const uint32_t now = rig.module->m_clock;
  // The pointer argument carries a sample time as a number, not an address. This call is one
  // sample in the past, the next names an input pin and the third a state that does not exist;
  // none may reach the recorder.
  rig.Call(HOST_SET_PIN_STATUS, kOut, ST_RUN, reinterpret_cast<void*>(static_cast<uintptr_t>(now - 1)));
  rig.Call(HOST_SET_PIN_STATUS, kIn, ST_RUN, reinterpret_cast<void*>(static_cast<uintptr_t>(now)));  // an input
  rig.Call(HOST_SET_PIN_STATUS, kOut, 7, reinterpret_cast<void*>(static_cast<uintptr_t>(now)));      // no state
  EXPECT_EQ(rig.recorder->FirstEvent(), nullptr);
  rig.Call(HOST_SET_PIN_STATUS, kOut, ST_RUN, reinterpret_cast<void*>(static_cast<uintptr_t>(now + 5)));
  ASSERT_NE(rig.recorder->FirstEvent(), nullptr);
  // A time ahead of the clock is kept exactly, with the state in parm1.
  EXPECT_EQ(rig.recorder->FirstEvent()->timeStamp, now + 5);
  EXPECT_EQ(rig.recorder->FirstEvent()->parm1, ST_RUN);
}

// The allowed type depends on the SDK of the part: timed callbacks for SDK 2, run-function events
// for SDK 1. What one may queue is refused to the other.
TEST(AddOnHostCallback, PartsMayQueueOnlyTheirOwnEventTypes) {
  struct Case {
    const char* file;
    int32_t type;
    bool queued;
  };
  const Case cases[] = {
      {"tw_probe_sdk2.twp", UET_TIMED_CALLBACK, true}, {"tw_probe_sdk2.twp", UET_STAT_CHANGE, false},
      {"tw_probe_sdk2.twp", UET_MIDI, false},          {"tw_probe_sdk2.twp", UET_RUN_FUNCTION, false},
      {"tw_probe_sdk1.twp", UET_RUN_FUNCTION, true},   {"tw_probe_sdk1.twp", UET_TIMED_CALLBACK, false},
      {"tw_probe_sdk1.twp", UET_PARAM_VALUE, false},
  };
  for (const Case& c : cases) {
    CallbackRig rig(c.file);
    ASSERT_NE(rig.module, nullptr);
    // Starts from an empty queue, so EventsWaiting() tells about this one event alone.
    rig.module->DeleteEvents();
    TwEvent e{};
    // Dated three samples ahead, so a refusal comes from the type and not from a late date.
    e.time_stamp = static_cast<int32_t>(rig.module->m_clock + 3);
    e.event_type = c.type;
    e.ptr_parm1 = 0;  // a call object of none: the part ignores it
    rig.Call(HOST_ADD_EVENT, 0, 0, &e);
    EXPECT_EQ(rig.module->EventsWaiting(), c.queued) << c.file << " type " << c.type;
    rig.module->DeleteEvents();
  }
}

TEST(AddOnHostCallback, SharedTablesKeepOneAllocationPerNameAndSize) {
  CallbackRig rig("tw_probe_sdk2.twp");
  ASSERT_NE(rig.module, nullptr);
  float* a = nullptr;
  float* b = nullptr;
  float* c = nullptr;
  char name[] = "curve";
  EXPECT_EQ(rig.Call(HOST_GET_SHARED_TABLE, reinterpret_cast<intptr_t>(&a), 100, name, 44100.0f), 1);
  ASSERT_NE(a, nullptr);
  // Writing the last element marks the table; the mark shows later whether a second request got
  // the same memory and whether a new table disturbed it.
  a[99] = 1.5f;
  EXPECT_EQ(rig.Call(HOST_GET_SHARED_TABLE, reinterpret_cast<intptr_t>(&b), 100, name, 44100.0f), 1);
  EXPECT_EQ(b, a);
  EXPECT_EQ(b[99], 1.5f);  // filled once, kept
  // Same name, but another size and rate: this has to be a separate table of 200 values.
  EXPECT_EQ(rig.Call(HOST_GET_SHARED_TABLE, reinterpret_cast<intptr_t>(&c), 200, name, 48000.0f), 1);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, a);
  EXPECT_EQ(a[99], 1.5f);  // the first table is still there
  c[199] = 2.0f;
  EXPECT_EQ(rig.Call(HOST_GET_SHARED_TABLE, 0, 100, name), 0);  // nowhere to write
  // Starts as a non-null value, so finding null afterwards proves that the failed call wrote to
  // it.
  float* d = reinterpret_cast<float*>(1);
  EXPECT_EQ(rig.Call(HOST_GET_SHARED_TABLE, reinterpret_cast<intptr_t>(&d), -1, name), 0);
  EXPECT_EQ(d, nullptr);
}

TEST(AddOnHostCallback, ResolvedFileNamesAreCutAndTerminatedInBothForms) {
  CallbackRig rig("tw_probe_sdk2.twp");
  ASSERT_NE(rig.module, nullptr);
  // The resolved path has 13 characters and needs 14 with its terminator. Size 14 is therefore the
  // smallest that fits it whole, size 5 leaves four characters, "/snd", and size 1 only the
  // terminator.
  rig.module->GetPlug(kName)->TextValue() = "abcdefgh";  // "/snd/abcdefgh"
  struct Case {
    intptr_t size;
    std::string expected;
  };
  for (const Case& c : {Case{5, "/snd"}, Case{1, ""}, Case{14, "/snd/abcdefgh"}, Case{64, "/snd/abcdefgh"}}) {
    char buffer[80];
    // The fill character makes a write past the given size visible. The buffer is larger than the
    // largest size tried, 64, so buffer[c.size] is always a valid element.
    std::memset(buffer, '#', sizeof buffer);
    rig.Call(HOST_RESOLVE_FILENAME, kName, c.size, buffer);
    EXPECT_EQ(std::string(buffer), c.expected) << c.size;
    EXPECT_EQ(buffer[c.size], '#') << "nothing written past the buffer, size " << c.size;
  }
  const char16_t name[] = u"loop.wav";  // "/snd/loop.wav"
  // Sizes count char16_t units here, not bytes: 14 units hold the 13 characters and the
  // terminator, where 14 bytes would hold only seven units.
  for (const Case& c : {Case{5, "/snd"}, Case{14, "/snd/loop.wav"}, Case{30, "/snd/loop.wav"}}) {
    char16_t buffer[40];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    rig.Call(HOST_RESOLVE_FILENAME_W, reinterpret_cast<intptr_t>(name), c.size, buffer);
    EXPECT_EQ(std::u16string(buffer), std::u16string(c.expected.begin(), c.expected.end())) << c.size;
    EXPECT_EQ(buffer[c.size], u'#') << c.size;
  }
  char small[4] = {'#', '#', '#', '#'};
  rig.Call(HOST_RESOLVE_FILENAME, kGate, 4, small);  // not a text pin: untouched
  EXPECT_EQ(small[0], '#');
}

TEST(AddOnHostCallback, VoiceClonesAreSeparatePartsThatFindEachOther) {
  CallbackRig rig("tw_probe_sdk2.twp");
  ASSERT_NE(rig.module, nullptr);
  CUGLookupList lookup;
  ug_base* clone = rig.module->Clone(lookup);
  ASSERT_NE(clone, nullptr);
  rig.g.graph.top->AddModule(clone);  // the graph owns it
  auto* part = dynamic_cast<ug_plugin2*>(clone);
  ASSERT_NE(part, nullptr);
  ASSERT_TRUE(part->HasPart());
  // The clone must have a part of its own, not share the original's structure; the type then
  // counts two live parts.
  EXPECT_NE(part->GetStructure(), rig.module->GetStructure());
  EXPECT_EQ(part->GetPlugCount(), rig.module->GetPlugCount());
  EXPECT_NE(part->m_flags & UGF_CLONE, 0u);
  EXPECT_EQ(rig.type.LivePartCount(), 2);

  // Answers come back through the pointer argument. The chain runs from the original to the clone
  // and ends with null; found still holds the clone before the last call, so null there has really
  // been written.
  void* found = nullptr;
  EXPECT_EQ(part->HostCallback(HOST_GET_FIRST_CLONE, 0, 0, &found, 0.0f), 1);
  EXPECT_EQ(found, rig.module->GetStructure());
  rig.Call(HOST_GET_NEXT_CLONE, 0, 0, &found);
  EXPECT_EQ(found, part->GetStructure());
  part->HostCallback(HOST_GET_NEXT_CLONE, 0, 0, &found, 0.0f);
  EXPECT_EQ(found, nullptr);
}

// "sdk" messages: GUI side -> UI-to-DSP queue -> DSP_GUI_NOTIFY; the probe
// echoes with id + 1 through HOST_SEND_GUI_MESSAGE -> DSP-to-UI queue.
void SendSdk(TwAudioMaster* master, int32_t id, int32_t count, const std::string& bytes) {
  // The count is a parameter of its own, not taken from bytes, so that a test can send one that
  // does not match.
  my_msg_que_output_stream out(master->GetUiQueue(), kHandle, tw::AddOnSdkMessageId());
  out.WriteInt32(id);
  out.WriteInt32(count);
  out.Write(bytes.data(), static_cast<int>(bytes.size()));
  out.Send();
}

TEST(AddOnSdkMessages, PassBothWaysAndABadByteCountIsDropped) {
  CallbackRig rig("tw_probe_sdk2.twp");
  ASSERT_NE(rig.module, nullptr);
  rig.g.Master()->SetRunning(false);  // handled at once on this thread

  SendSdk(rig.g.Master(), 40, 3, "xyz");
  int32_t handle = 0, id = 0;
  std::vector<uint8_t> rest;
  ASSERT_TRUE(rig.g.app.NextMessage(handle, id, rest));
  EXPECT_EQ(handle, kHandle);
  EXPECT_EQ(id, tw::AddOnSdkMessageId());
  // NextMessage() has already taken off the handle and the message id. What is left is the probe's
  // id, the count and the bytes: 4 + 4 + 3 = 11 bytes for "xyz".
  my_msg_que_input_stream body(rest.data(), static_cast<int>(rest.size()));
  EXPECT_EQ(body.ReadInt32(), 41);
  ASSERT_EQ(body.ReadInt32(), 3);
  char echoed[3];
  body.Read(echoed, 3);
  // The three bytes have no terminator, so the length is given.
  EXPECT_EQ(std::string(echoed, 3), "xyz");

  SendSdk(rig.g.Master(), 50, 0, "");  // empty messages pass
  // Reading this echo also takes it out of the queue; otherwise the last check would find it.
  EXPECT_TRUE(rig.g.app.NextMessage(handle, id, rest));

  // Counts that do not match the message reach nobody.
  SendSdk(rig.g.Master(), 60, 100, "abc");
  // A negative count is tried as well as one larger than the three bytes sent, and neither may
  // produce an echo.
  SendSdk(rig.g.Master(), 61, -1, "abc");
  EXPECT_FALSE(rig.g.app.NextMessage(handle, id, rest));
}

}  // namespace
