// SDK 2 framework, driven through the probe add-on the way the engine's
// wrapper drives a part.
#include "tests/tw_sdk/ProbeTest.h"

#include <cstring>

namespace {

using tw::test::DspHost;

class Sdk2 : public ProbeFixture {
protected:
  Sdk2() : ProbeFixture("tw_probe_sdk2.twp") {}
};

TEST_F(Sdk2, StructureIsFilledAsTheInterfaceRequires) {
  DspHost host(library);
  auto* s = static_cast<TWPluginStruct2*>(host.Part());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->magic, TW_DSP_MAGIC);
  EXPECT_EQ(s->version, 1);
  EXPECT_EQ(s->host_handle, &host);
  EXPECT_NE(s->object, nullptr);
  EXPECT_NE(s->dispatcher, nullptr);
  EXPECT_NE(s->sub_process, nullptr);
  EXPECT_NE(s->event_function, nullptr);
  EXPECT_EQ(s->sample_rate, 44100.0f);
  // Start has not run, so this is the framework's own default and not the 64 the host was built
  // with.
  EXPECT_EQ(s->block_size, 1024);
  EXPECT_EQ(s->reserved1, 0);
  // Unknown index or part type: no part.
  auto make = library.MakeModule();
  // Null host and handle are fine here because makeModule refuses the index or part type before it
  // constructs anything.
  EXPECT_EQ(make(1, TW_PART_DSP, nullptr, nullptr), nullptr);
  EXPECT_EQ(make(0, 3, nullptr, nullptr), nullptr);
}

TEST_F(Sdk2, HostSeesTheCallSequenceInOrder) {
  {
    DspHost host(library, 0, 32, 48000.0f);
    EXPECT_EQ(host.Pins().size(), 7u);
    host.Start();
    auto* s = static_cast<TWPluginStruct2*>(host.Part());
    EXPECT_EQ(s->sample_rate, 48000.0f);
    EXPECT_EQ(s->block_size, 32);
    host.QueueState(kProbeGate, ST_STATIC, 4, 0);
    host.Process(32);
    // SDK 1 opcodes mean nothing to an SDK 2 part.
    EXPECT_EQ(host.Dispatch(DSP_GET_MODULE_PROPERTIES), 0);
    EXPECT_EQ(host.Dispatch(DSP_EVENTS_EMPTY), 0);
    EXPECT_EQ(host.Close(), 1);
  }
  std::vector<ProbeEntry> expected;
  // Eight queries for seven pins: the listing goes on until index 7 is refused.
  for (int i = 0; i <= 7; ++i) expected.push_back(D(DSP_GET_PIN_PROPERTIES, i));
  expected.push_back(D(DSP_SET_SAMPLE_RATE));
  expected.push_back(D(DSP_SET_BLOCK_SIZE, 0, 32));
  expected.push_back(D(DSP_OPEN, 0, 1));
  // No DSP_ADD_EVENT entry comes first, unlike in SDK 1: the event goes through the event
  // function, which bypasses the dispatcher.
  expected.push_back(P(0, 4, 0));
  expected.push_back(S(kProbeGate, ST_STATIC, 0));
  expected.push_back(P(4, 28, 4));
  expected.push_back(D(DSP_GET_MODULE_PROPERTIES));
  expected.push_back(D(DSP_EVENTS_EMPTY));
  expected.push_back(D(DSP_CLOSE));
  EXPECT_EQ(Entries(), expected);
}

TEST_F(Sdk2, EventsArriveAtTheirExactSampleAndSplitTheBlock) {
  DspHost host(library);
  host.SetPinCount(9);  // "Rep" repeats for pins 7 and 8
  host.Start();
  float* in = host.Buffer(kProbeIn);
  // Multiples of 0.25 are exact in a float, so the copy can be compared with ==, and sample 50
  // holds 12.5, logged as 12500.
  for (int i = 0; i < 64; ++i) in[i] = 0.25f * static_cast<float>(i);
  // Taken after Start, so the pin listing and opening opcodes stay out of the comparison.
  const int first = log->count;

  host.QueueState(kProbeGate, ST_STOP, 10, 1);  // a state 0 arrives as ST_STATIC
  host.QueueFloat(kProbeLevel, ST_STATIC, 10, 0.5f);
  host.QueueMidi(kProbeMidiIn, 40, 0x403C90);
  host.QueueState(8, ST_STATIC, 40);
  host.QueueState(kProbeIn, ST_STATIC, 50);
  host.QueueText(kProbeName, 63, "hello");
  host.Process(64);

  // The stretches 10, 5, 25, 10, 13 and 1 add up to the 64 samples of the block. Events at one
  // time, such as the two at 10, arrive in queue order with no processing between them.
  const std::vector<ProbeEntry> expected = {
      P(0, 10, 0),
      S(kProbeGate, ST_STATIC, 1),
      S(kProbeLevel, ST_STATIC, 500),
      P(10, 5, 10),  // the gate scheduled a callback at 15
      {kProbeTimed, 15, 0, 0},
      P(15, 25, 15),
      {kProbeMidi, 40, 0x403C90, 0},
      S(8, ST_STATIC, 0),
      P(40, 10, 40),
      S(kProbeIn, ST_STATIC, 12500),  // the input's value at sample 50
      P(50, 13, 50),
      S(kProbeName, ST_STATIC, 'h'),
      P(63, 1, 63),
  };
  EXPECT_EQ(Entries(first), expected);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(host.Buffer(kProbeOut)[i], in[i]);
  // Only Open chose a processing function; choosing it again told nobody.
  EXPECT_EQ(host.CountCalls(HOST_SUB_PROCESS_CHANGED), 1);
}

TEST_F(Sdk2, GuiMessagesPassBothWaysAndBadByteCountsAreDropped) {
  DspHost host(library);
  host.Start();
  const int first = log->count;
  // The size of 3 counts the terminating zero, so the echo is compared with an explicit length
  // below.
  host.SendGuiNotify(7, "hi", 3);
  host.SendGuiNotify(7, nullptr, 0);  // an empty message is fine
  host.SendGuiNotify(9, nullptr, 5);  // bytes missing
  host.SendGuiNotify(9, "xy", -1);    // negative count
  // Both messages with id 9 are missing: the framework drops them before OnGuiNotify, so they are
  // not echoed either.
  const std::vector<ProbeEntry> expected = {{kProbeGui, 7, 3, 'h'}, {kProbeGui, 7, 0, -1}};
  EXPECT_EQ(Entries(first, kProbeGui), expected);
  ASSERT_EQ(host.guiMessages.size(), 2u);
  EXPECT_EQ(host.guiMessages[0].id, 8);
  EXPECT_EQ(std::string(host.guiMessages[0].bytes.data(), 3), std::string("hi\0", 3));
  EXPECT_TRUE(host.guiMessages[1].bytes.empty());
}

TEST_F(Sdk2, ZeroPinsFromTheHostStillOpen) {
  DspHost host(library);
  host.SetPinCount(0);
  host.Start();
  host.QueueState(kProbeGate, ST_STATIC, 0, 1);  // no pin: ignored
  host.Process(16);
  EXPECT_EQ(Entries(0, kProbeState).size(), 0u);
  // The block is still processed, in one stretch, although there is no pin to receive the event.
  EXPECT_EQ(Entries(0, kProbeProcess).size(), 1u);
}

TEST_F(Sdk2, GuiPartGetsWhatItsDispatcherDelivers) {
  // Three pins make pin 2, used below, the last valid one.
  tw::test::GuiHost gui(library, 0, 3);
  auto* s = static_cast<TWPluginGuiStruct*>(gui.Part());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->magic, TW_GUI_MAGIC);
  EXPECT_EQ(s->version, 1);
  EXPECT_EQ(s->host_handle, &gui);
  EXPECT_NE(s->object, nullptr);

  gui.Open(true);
  float flags;
  const int32_t bits = 0x9;  // key flags travel as the bits of an int32
  // Copying the bits matters: converting 9 to 9.0f would give a different bit pattern, and the
  // part would read the wrong flags.
  std::memcpy(&flags, &bits, sizeof flags);
  TWGuiWindow window{10, 20, nullptr};
  gui.Dispatch(GUI_LBUTTON_DOWN, 12, 34, &window, flags);
  // The index carries the byte count and the value carries the id, so this is message 5 with 3
  // bytes.
  gui.Dispatch(GUI_DSP_NOTIFY, 3, 5, const_cast<char*>("ab"));
  gui.Dispatch(GUI_DSP_NOTIFY, 4, 5, nullptr);  // count without bytes: dropped
  gui.SetPinText(2, "four");
  // The one expected pin entry has value 7 and text length 4, so the text set just before must
  // still be readable when this change arrives.
  gui.SetPin(2, 7);
  EXPECT_EQ(gui.Dispatch(99), 0);

  std::vector<ProbeEntry> seen;
  // Dispatcher entries are left out, which also hides the dropped message and the unknown opcode
  // 99; what remains is what reached the handlers.
  for (const ProbeEntry& e : Entries())
    if (e.kind != kProbeGuiDispatch) seen.push_back(e);
  const std::vector<ProbeEntry> expected = {
      {kProbeGuiOpen, 1, 0, 0}, {kProbeMouse, 9, 12, 34}, {kProbeDspNotify, 5, 3, 'a'}, {kProbePinChanged, 2, 7, 4}};
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(gui.dspMessages.size(), 1u);
  EXPECT_EQ(gui.dspMessages[0].id, 6);
  EXPECT_EQ(std::string(gui.dspMessages[0].bytes.data(), 3), std::string("ab\0", 3));
  EXPECT_EQ(gui.Close(), 1);
}

}  // namespace
