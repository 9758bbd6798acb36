// SDK 1 framework, driven through the probe add-on the way the engine's
// wrapper drives a part: events handed over with DSP_ADD_EVENT before one
// process call per block.
#include "tests/tw_sdk/ProbeTest.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

using tw::test::DspHost;

class Sdk1 : public ProbeFixture {
protected:
  Sdk1() : ProbeFixture("tw_probe_sdk1.twp") {}

  std::vector<ProbeEntry> WithoutDispatch(int first) const {
    std::vector<ProbeEntry> out;
    for (const ProbeEntry& e : Entries(first))
      if (e.kind != kProbeDispatch) out.push_back(e);
    return out;
  }

  // Hands an event to the module directly, as the host does at block start.
  static void AddEvent(DspHost& host, int32_t time, int pin, int state, intptr_t value = 0) {
    TwEvent e{};
    e.time_stamp = time;
    e.event_type = UET_STAT_CHANGE;
    e.int_parm1 = state;
    e.int_parm2 = value;
    e.ptr_parm1 = pin;
    host.Dispatch(DSP_ADD_EVENT, 0, 0, &e);
  }
};

TEST_F(Sdk1, StructureIsFilledAsTheInterfaceRequires) {
  DspHost host(library);
  auto* s = static_cast<TWPluginStruct*>(host.Part());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->magic, TW_DSP_MAGIC);
  EXPECT_EQ(s->one, 1);
  EXPECT_NE(s->process, nullptr);
  EXPECT_NE(s->object, nullptr);
  EXPECT_EQ(s->host_handle, &host);  // written by the host after main
  EXPECT_EQ(s->sample_rate, 44100.0f);
  EXPECT_EQ(s->block_size, 1024);
  EXPECT_EQ(s->reserved2, 0);
}

TEST_F(Sdk1, HostSeesTheCallSequenceInOrder) {
  {
    DspHost host(library, 0, 32);
    host.Start();
    host.QueueState(kProbeGate, ST_STATIC, 4, 0);
    host.Process(32);
    EXPECT_EQ(host.Dispatch(DSP_EVENTS_EMPTY), 1);
    EXPECT_EQ(host.Close(), 1);
  }
  std::vector<ProbeEntry> expected;
  for (int i = 0; i <= 7; ++i) expected.push_back(D(DSP_GET_PIN_PROPERTIES, i));
  expected.push_back(D(DSP_SET_SAMPLE_RATE));
  expected.push_back(D(DSP_SET_BLOCK_SIZE, 0, 32));
  expected.push_back(D(DSP_OPEN, 0, 1));
  expected.push_back(D(DSP_ADD_EVENT));
  expected.push_back(P(0, 4, 0));
  expected.push_back(S(kProbeGate, ST_STATIC, 0));
  expected.push_back(P(4, 28, 4));
  expected.push_back(D(DSP_EVENTS_EMPTY));
  expected.push_back(D(DSP_CLOSE));
  EXPECT_EQ(Entries(), expected);
}

TEST_F(Sdk1, EventsArriveAtTheirExactSampleAndSplitTheBlock) {
  DspHost host(library);
  host.SetPinCount(9);  // "Rep" repeats for pins 7 and 8
  host.Start();
  float* in = host.Buffer(kProbeIn);
  for (int i = 0; i < 64; ++i) in[i] = 0.25f * static_cast<float>(i);
  const int first = log->count;

  host.QueueState(kProbeGate, ST_STATIC, 10, 1);
  host.QueueFloat(kProbeLevel, ST_STATIC, 10, 0.5f);
  host.QueueMidi(kProbeMidiIn, 40, 0x403C90);
  host.QueueState(8, ST_STATIC, 40, 3);  // a repeated enum pin keeps its value itself
  host.QueueState(kProbeIn, ST_STATIC, 50);
  host.QueueText(kProbeName, 63, "hello");
  host.Process(64);
  // The gate posted a call to itself for sample 13; the host hands it over at
  // the next block, where the module runs it at once.
  host.Process(64);

  const std::vector<ProbeEntry> expected = {
      D(DSP_ADD_EVENT),
      D(DSP_ADD_EVENT),
      D(DSP_ADD_EVENT),
      D(DSP_ADD_EVENT),
      D(DSP_ADD_EVENT),
      D(DSP_ADD_EVENT),
      P(0, 10, 0),
      S(kProbeGate, ST_STATIC, 1),
      S(kProbeLevel, ST_STATIC, 500),  // same time: in order, nothing processed between
      P(10, 30, 10),
      {kProbeMidi, 40, 0x403C90, 0},
      S(8, ST_STATIC, 3),
      P(40, 10, 40),
      S(kProbeIn, ST_STATIC, 12500),  // the input's value at sample 50
      P(50, 13, 50),
      S(kProbeName, ST_STATIC, 'h'),
      P(63, 1, 63),
      D(DSP_ADD_EVENT),
      {kProbeRun, 64, 0, 0},
      P(0, 64, 64),
  };
  EXPECT_EQ(Entries(first), expected);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(host.Buffer(kProbeOut)[i], in[i]);
}

TEST_F(Sdk1, PendingEventsKeepTheirTimeAcrossBlocks) {
  DspHost host(library);
  host.Start();
  const int first = log->count;
  AddEvent(host, 64, kProbeGate, ST_STATIC);  // the first sample after this block
  host.Process(64);
  EXPECT_EQ(host.Dispatch(DSP_EVENTS_EMPTY), 0);
  host.Process(64);
  EXPECT_EQ(host.Dispatch(DSP_EVENTS_EMPTY), 1);
  const std::vector<ProbeEntry> expected = {P(0, 64, 0), S(kProbeGate, ST_STATIC, 0), P(0, 64, 64)};
  const std::vector<ProbeEntry> seen = WithoutDispatch(first);
  EXPECT_EQ(seen, expected);
}

TEST_F(Sdk1, ResumeMovesEventsDatedWhileAsleepToTheClock) {
  DspHost host(library);
  host.Start();
  host.Process(64);
  AddEvent(host, 70, kProbeGate, ST_STATIC);
  host.ForceSleep();
  host.Process(64);  // asleep: nothing runs, the clock moves on to 128
  host.Process(64);
  host.Resume();
  const int first = log->count;
  host.Process(64);
  const std::vector<ProbeEntry> seen = WithoutDispatch(first);
  const std::vector<ProbeEntry> expected = {S(kProbeGate, ST_STATIC, 0), P(0, 64, 192)};
  EXPECT_EQ(seen, expected);
}

TEST_F(Sdk1, EventsDatedBeforeTheClockAreHandledAtTheClock) {
  DspHost host(library);
  host.Start();
  host.Process(64);
  AddEvent(host, 10, kProbeGate, ST_STATIC);  // a host fault: already past
  AddEvent(host, 64, kProbeLevel, ST_STATIC);
  const int first = log->count;
  host.Process(64);
  const std::vector<ProbeEntry> seen = WithoutDispatch(first);
  const std::vector<ProbeEntry> expected = {S(kProbeGate, ST_STATIC, 0), S(kProbeLevel, ST_STATIC, 0), P(0, 64, 64)};
  EXPECT_EQ(seen, expected);
}

// A flood of events in time order (appended at once) with events earlier
// than waiting ones among them (placed from the head): every event is
// handled after every event of its time that came before it, as a stable
// sort by time orders them; also after the list ran empty, and for events
// dated before the clock (handled at the clock).
TEST_F(Sdk1, AFloodOfAppendsAndEarlierEventsKeepsTheOrderOfArrivalAtEachTime) {
  DspHost host(library);
  host.Start();
  int32_t clock = 0, id = 0;
  for (int round = 0; round < 2; ++round) {
    log->count = 0;  // the log holds one round
    std::vector<std::pair<int32_t, int32_t>> sent;  // time handled at, id
    for (int i = 0; i < 1500; ++i) {
      int32_t time = clock + i / 6;  // six events a sample, in order
      if (i % 7 == 3) time = clock + (i * 37) % (i / 6 + 1);  // among the waiting ones
      if (round == 1 && i % 50 == 0) time = clock - 5;        // already past
      TwEvent e{};
      e.time_stamp = time;
      e.event_type = UET_MIDI;
      e.int_parm1 = ++id;
      host.Dispatch(DSP_ADD_EVENT, 0, 0, &e);
      sent.emplace_back(std::max(time, clock), id);
    }
    std::stable_sort(sent.begin(), sent.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int b = 0; b < 4; ++b) host.Process(64);
    ASSERT_EQ(host.Dispatch(DSP_EVENTS_EMPTY), 1);
    clock += 256;
    std::vector<std::pair<int32_t, int32_t>> handled;
    for (const ProbeEntry& e : Entries(0, kProbeMidi)) handled.emplace_back(e.a, e.b);
    EXPECT_EQ(handled, sent) << "round " << round;
  }
}

TEST_F(Sdk1, EmptyBlocksDoNothing) {
  DspHost host(library);
  host.Start();
  auto* s = static_cast<TWPluginStruct*>(host.Part());
  const int first = log->count;
  s->process(s, 0, 0);
  s->process(s, 0, -5);
  EXPECT_TRUE(Entries(first).empty());
}

TEST_F(Sdk1, NameAndIdAreAlwaysTerminatedWithinTheBuffer) {
  DspHost host(library);
  char buffer[TW_NAME_BUFFER_SIZE + 16];
  std::memset(buffer, 0x7F, sizeof buffer);
  ASSERT_EQ(host.Dispatch(DSP_GET_NAME, 0, 0, buffer), 1);
  // The module filled all 100 bytes without a terminator.
  EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(TW_NAME_BUFFER_SIZE - 1));
  EXPECT_EQ(buffer[TW_NAME_BUFFER_SIZE], 0x7F);  // nothing written past the buffer
  std::memset(buffer, 0x7F, sizeof buffer);
  ASSERT_EQ(host.Dispatch(DSP_GET_UNIQUE_ID, 0, 0, buffer), 1);
  EXPECT_STREQ(buffer, "probe1 id");
  EXPECT_EQ(host.Dispatch(DSP_GET_NAME, 0, 0, nullptr), 0);
  // No module properties: the host falls back to name and id.
  TWModuleProperties properties{};
  EXPECT_EQ(host.Dispatch(DSP_GET_MODULE_PROPERTIES, 0, 0, &properties), 0);
}

}  // namespace
