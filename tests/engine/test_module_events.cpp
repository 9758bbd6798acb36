// Module base: events split processing at their exact sample, plug-state
// events, sleeping and waking, suspension, notifications.
#include <gtest/gtest.h>

#include "EngineFixture.h"

using namespace tw::test;

namespace {
// Source and recorder wired Out -> In, opened, engine running.
struct Pair {
  Graph g{512};
  TestSource* src;
  Recorder* rec;
  Pair() {
    src = g.Add<TestSource>();
    rec = g.Add<Recorder>();
    ug_base::ConnectPlugs(src->GetPlug(0), rec->GetPlug(0));
    g.Start();
  }
};
}  // namespace

TEST(ModuleEvents, EventSplitsTheProcessCallAtItsSample) {
  Pair p;
  p.g.master->ProcessSamples(128);  // the open-time state events are handled
  p.rec->pieces.clear();
  p.rec->log.clear();
  p.rec->AddEvent(p.rec->MakeEvent(128 + 37, UET_UI_NOTIFY, 9), true);
  p.g.master->ProcessSamples(128);
  ASSERT_EQ(p.rec->pieces.size(), 2u);
  EXPECT_EQ(p.rec->pieces[0].count, 37);
  EXPECT_EQ(p.rec->pieces[1].pos, 37);
  EXPECT_EQ(p.rec->pieces[1].count, 91);
  ASSERT_EQ(p.rec->log.size(), 1u);
  EXPECT_EQ(p.rec->log[0].time, 128u + 37);
}

TEST(ModuleEvents, EqualTimesKeepOrderAndPieceEndEventsWait) {
  Pair p;
  p.g.master->ProcessSamples(128);
  p.rec->log.clear();
  for (int code : {1, 2, 3}) p.rec->AddEvent(p.rec->MakeEvent(200, UET_UI_NOTIFY, 10 + code), true);
  p.rec->AddEvent(p.rec->MakeEvent(256, UET_UI_NOTIFY, 99), true);  // at the piece end
  p.g.master->ProcessSamples(128);
  ASSERT_EQ(p.rec->log.size(), 3u);
  EXPECT_EQ(p.rec->log[0].p1, 11);
  EXPECT_EQ(p.rec->log[1].p1, 12);
  EXPECT_EQ(p.rec->log[2].p1, 13);
  EXPECT_TRUE(p.rec->EventsWaiting());
  p.g.master->ProcessSamples(128);
  ASSERT_EQ(p.rec->log.size(), 4u);
  EXPECT_EQ(p.rec->log[3].time, 256u);
}

TEST(ModuleEvents, OpenPullsConnectedInputStatesOnly) {
  Graph g(512);
  auto* src = g.Add<TestSource>();
  auto* connected = g.Add<Recorder>();
  auto* lonely = g.Add<Recorder>();
  ug_base::ConnectPlugs(src->GetPlug(0), connected->GetPlug(0));
  src->GetPlug(0)->m_state = ST_STOP;
  g.Start();
  g.master->ProcessSamples(1);
  ASSERT_FALSE(connected->states.empty());
  EXPECT_EQ(connected->states[0], std::make_pair(0u, int(ST_STATIC)));
  EXPECT_TRUE(lonely->states.empty());
  // After the handler, a delivered ST_STATIC falls back to ST_STOP.
  EXPECT_EQ(connected->GetPlug(0)->m_state, ST_STOP);
  // An unconnected audio input reads silence, not a null buffer.
  ASSERT_NE(lonely->in, nullptr);
  EXPECT_EQ(lonely->in[0], 0.0f);
}

TEST(ModuleEvents, StaticInputsComputeOnceThenSleepUntilWoken) {
  Pair p;
  p.rec->sleepWhenStatic = true;
  p.src->value = 0.25f;
  p.src->GetPlug(0)->TransmitState(0, ST_STATIC);
  p.g.master->ProcessSamples(512);
  // One engine block of output, then the module left the active list.
  int computed = 0;
  for (auto& piece : p.rec->pieces) computed += piece.count;
  EXPECT_EQ(computed, 128);
  EXPECT_TRUE(p.rec->sleeping);
  EXPECT_EQ(p.rec->out[127], 0.25f);
  const size_t before = p.rec->pieces.size();
  p.g.master->ProcessSamples(512);
  EXPECT_EQ(p.rec->pieces.size(), before);  // costs nothing while asleep

  // A new static value wakes it at the exact sample.
  p.src->value = 0.5f;
  p.src->GetPlug(0)->TransmitState(1024 + 300, ST_STATIC);
  p.g.master->ProcessSamples(512);
  EXPECT_FALSE(p.rec->states.empty());
  EXPECT_EQ(p.rec->states.back().first, 1024u + 300);
  EXPECT_EQ(p.rec->out[300 - 256], 0.5f);
}

TEST(ModuleEvents, SuspendedModuleKeepsOnlyTheLatestStateOfAConnection) {
  Pair p;
  p.g.master->ProcessSamples(512);
  p.rec->Suspend();
  connector* c = p.rec->GetPlug(0)->connections[0];
  for (uint32_t t : {600u, 610u, 620u}) p.rec->QueuePlugStateChange(t, c, t == 620u ? ST_RUN : ST_STATIC);
  p.g.master->ProcessSamples(512);  // block start moves past them
  p.rec->QueuePlugStateChange(1100, c, ST_STATIC);
  int waiting = 0;
  for (ug_event* e = p.rec->FirstEvent(); e; e = e->next) ++waiting;
  EXPECT_EQ(waiting, 2);  // the latest before the block start, and the new one
  EXPECT_EQ(p.rec->FirstEvent()->parm1, ST_RUN);
  p.rec->states.clear();
  p.rec->Resume();
  p.g.master->ProcessSamples(512);
  ASSERT_EQ(p.rec->states.size(), 2u);
  EXPECT_EQ(p.rec->states[0].second, int(ST_RUN));
}

TEST(ModuleEvents, NotificationWakesSleepingModuleAndStoppedEngineCallsAtOnce) {
  Pair p;
  p.rec->sleepWhenStatic = true;
  p.g.master->ProcessSamples(1024);
  ASSERT_TRUE(p.rec->sleeping);
  p.g.master->RegisterMessageTarget(p.rec, 77);
  p.rec->SendNotification(5, 42);  // GUI thread; handled at the next block
  EXPECT_TRUE(p.rec->notifications.empty());
  p.g.master->ProcessSamples(64);
  ASSERT_EQ(p.rec->notifications.size(), 1u);
  EXPECT_EQ(p.rec->notifications[0], std::make_pair(5, 42));

  p.g.master->SetRunning(false);
  p.rec->SendNotification(6, 1);
  ASSERT_EQ(p.rec->notifications.size(), 2u);
  EXPECT_EQ(p.rec->notifications[1].first, 6);
}

TEST(ModuleEvents, ClockComparisonsSurviveTheWrap) {
  Pair p;
  p.g.master->ProcessSamples(128);
  // Move the engine close to the end of the 32-bit clock.
  const uint32_t nearEnd = 0xFFFFFF00u;
  p.g.master->m_clock = nearEnd;
  p.g.master->m_block_start_clock = nearEnd;
  p.rec->SetClock(nearEnd);
  p.src->SetClock(nearEnd);
  p.rec->log.clear();
  p.rec->pieces.clear();
  p.rec->AddEvent(p.rec->MakeEvent(nearEnd + 300, UET_UI_NOTIFY, 2), true);  // after the wrap
  p.rec->AddEvent(p.rec->MakeEvent(nearEnd + 10, UET_UI_NOTIFY, 1), true);   // before it
  p.g.master->ProcessSamples(512);
  ASSERT_EQ(p.rec->log.size(), 2u);
  EXPECT_EQ(p.rec->log[0].p1, 1);
  EXPECT_EQ(p.rec->log[0].time, nearEnd + 10);
  EXPECT_EQ(p.rec->log[1].time, nearEnd + 300);
  EXPECT_EQ(p.g.master->m_clock, nearEnd + 512);
}

// --- events of one sample: one order whatever the cuts ---------------------------

namespace {
// Sends MIDI from its MIDI output: from its runs, each message within the
// run that holds its sample (as a hosted plug-in's output or "MIDI In"
// does), or, for a notification with code c, message c at sample c's
// time (as a module that schedules ahead from its handler).
class MidiSender : public ug_base {
public:
  struct Send {
    uint32_t time;
    int32_t message;
  };
  MidiSender() { SET_PROCESS_FUNC(&MidiSender::Run); }
  ug_base* Create() override { return new MidiSender; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&out, DR_OUT, DT_MIDI, "MIDI Out"));
  }
  void Run(int, int n) {
    for (const Send& s : fromRuns)
      if (!tw::ClockBefore(s.time, m_clock) && tw::ClockBefore(s.time, m_clock + static_cast<uint32_t>(n)))
        out.Send(s.time, s.message);
  }
  void HandleEvent(ug_event* e) override {
    if (e->eventType == UET_UI_NOTIFY) {
      const Send& s = fromHandler[static_cast<size_t>(e->parm1)];
      out.Send(s.time, s.message);
    }
    ug_base::HandleEvent(e);
  }
  midi_output out;
  std::vector<Send> fromRuns, fromHandler;
};

constexpr int32_t Msg(int status, int d1, int d2) { return status | d1 << 8 | d2 << 16; }

// Cuttings of calls over engine blocks of 128 (host block 512).
const std::vector<std::vector<uint32_t>> kCutsAround300 = {{},         {300},           {299},
                                                           {256, 300}, {100, 250, 301}, {260, 280, 300}};

// Runs the graph to sample `total` in calls cut at the given samples;
// before each call, before(from, to) with the call's samples.
template <class Before>
void RunCut(Graph& g, const std::vector<uint32_t>& cuts, uint32_t total, Before&& before) {
  std::vector<uint32_t> ends = cuts;
  ends.push_back(total);
  uint32_t at = 0;
  for (uint32_t end : ends) {
    before(at, end);
    g.master->ProcessSamples(static_cast<int>(end - at));
    at = end;
  }
}

// The MIDI a recorder takes when the same events meet it with the host's
// calls cut at the given samples (host events given with the call that
// holds their sample). The module "run" sends from its runs and comes
// before "handler" in the walk.
struct MeetingCase {
  std::string name;
  std::vector<MidiSender::Send> host, fromRuns, fromHandler;
  std::vector<uint32_t> handlerAt;  // the sample of each fromHandler send's notification
  std::vector<int32_t> expected;    // the messages at the recorder, in order
  int hostBlock = 512;
  std::vector<std::vector<uint32_t>> cuts = kCutsAround300;
};

std::vector<int32_t> Meet(const MeetingCase& k, const std::vector<uint32_t>& cuts) {
  Graph g(k.hostBlock);
  auto* run = g.Add<MidiSender>();
  auto* handler = g.Add<MidiSender>();
  auto* rec = g.Add<Recorder>();
  ug_base::ConnectPlugs(run->GetPlug(0), rec->GetPlug(2));
  ug_base::ConnectPlugs(handler->GetPlug(0), rec->GetPlug(2));
  run->fromRuns = k.fromRuns;
  handler->fromHandler = k.fromHandler;
  g.Start();
  for (size_t i = 0; i < k.handlerAt.size(); ++i)
    handler->AddEvent(handler->MakeEvent(k.handlerAt[i], UET_UI_NOTIFY, static_cast<int32_t>(i)), true);
  RunCut(g, cuts, 1024, [&](uint32_t from, uint32_t to) {
    for (const MidiSender::Send& h : k.host)
      if (!tw::ClockBefore(h.time, from) && tw::ClockBefore(h.time, to))
        rec->QueueMidiEvent(h.time, h.message, rec->GetPlug(2));
  });
  std::vector<int32_t> got;
  for (const Recorder::Ev& e : rec->log)
    if (e.type == UET_MIDI) got.push_back(e.p1);
  return got;
}
}  // namespace

// A note-off and a note-on of one key at one sample, one from the host and
// one from a module (from a run that began before the sample, or from a
// handler that scheduled it earlier): the recorder takes them in one order
// however the host cuts its calls, the order calls of whole engine blocks
// give: the host's first, then the modules' by the engine block they were
// sent in, and inside one engine block in the order of the walk.
TEST(ModuleEvents, EventsOfOneSampleKeepOneOrderWhateverTheCuts) {
  const int32_t off = Msg(0x80, 60, 0), on = Msg(0x90, 60, 100), other = Msg(0x90, 64, 90);
  const std::vector<MeetingCase> cases = {
      {"host note-off, a run's note-on", {{300, off}}, {{300, on}}, {}, {}, {off, on}},
      {"host note-on, a run's note-off", {{300, on}}, {{300, off}}, {}, {}, {on, off}},
      {"host, a handler's send from 250 (the engine block before), a run's",
       {{300, off}},
       {{300, on}},
       {{300, other}},
       {250},
       {off, other, on}},
      // Engine block 64: the run of the module first in the walk sends for
      // 40, the other's handler at 20 for 40 too. Whole calls meet them in
      // the walk's order, and so does every cutting.
      {"engine block 64, a run's send for 40, a handler's from 20",
       {},
       {{40, on}},
       {{40, other}},
       {20},
       {on, other},
       64,
       {{}, {30}, {40}, {20}}},
  };
  for (const MeetingCase& k : cases)
    for (const auto& c : k.cuts) {
      std::string where;
      for (uint32_t s : c) where += " " + std::to_string(s);
      EXPECT_EQ(Meet(k, c), k.expected) << k.name << ", cut at" << where;
    }
}

// --- an event sent back in the walk ---------------------------------------------------

namespace {
// Sends notifications to a module earlier in the walk: each from the run
// that holds sample `at`, for sample `time`, with its code.
class BackSender : public ug_base {
public:
  struct Send {
    uint32_t at, time;
    int32_t code;
  };
  BackSender() { SET_PROCESS_FUNC(&BackSender::Run); }
  ug_base* Create() override { return new BackSender; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Audio(&in, DR_IN, "In", "0"));
    l.push_back(InterfaceObject::Audio(&out, DR_OUT, "Out", "0"));
  }
  void Run(int, int n) {
    for (const Send& s : sends)
      if (!tw::ClockBefore(s.at, m_clock) && tw::ClockBefore(s.at, m_clock + static_cast<uint32_t>(n))) {
        targetAsleep = target->sleeping;
        target->AddEvent(target->MakeEvent(s.time, UET_UI_NOTIFY, s.code), true);
      }
  }
  float* in = nullptr;
  float* out = nullptr;
  ug_base* target = nullptr;
  std::vector<Send> sends;
  bool targetAsleep = false;
};

// A walk of three: `first` feeds a recorder, which feeds a BackSender that
// sends to the recorder.
template <class First>
struct SentBackWalk {
  explicit SentBackWalk(int hostBlock) : g(hostBlock) {
    first = g.Add<First>();
    rec = g.Add<Recorder>();
    back = g.Add<BackSender>();
    ug_base::ConnectPlugs(first->GetPlugByName("Out"), rec->GetPlug(0));
    ug_base::ConnectPlugs(rec->GetPlug(1), back->GetPlug(0));
    back->target = rec;
  }
  // The notifications the recorder handled: (sample, code).
  std::vector<std::pair<uint32_t, int>> Handled() const {
    std::vector<std::pair<uint32_t, int>> got;
    for (const Recorder::Ev& e : rec->log)
      if (e.type == UET_UI_NOTIFY) got.push_back({e.time, e.p1});
    return got;
  }
  Graph g;
  First* first;
  Recorder* rec;
  BackSender* back;
};

// The samples at which the recorder (awake, or asleep since its input fell
// static) handles a notification for sample 300 that a module after it in
// the walk sends, with the host's calls cut at the given samples.
std::vector<uint32_t> SentBack(bool asleep, const std::vector<uint32_t>& cuts) {
  SentBackWalk<TestSource> w(512);
  w.rec->sleepWhenStatic = asleep;
  w.back->sends = {{300, 300, 7}};
  w.g.Start();
  if (asleep) w.first->GetPlug(0)->TransmitState(0, ST_STATIC);
  RunCut(w.g, cuts, 512, [](uint32_t, uint32_t) {});
  EXPECT_EQ(w.back->targetAsleep, asleep);
  std::vector<uint32_t> got;
  for (const auto& [time, code] : w.Handled()) got.push_back(time);
  return got;
}
}  // namespace

// An event a module sends to one the walk has passed, for a sample inside
// the engine block under way (256 to 384), acts at the block's end, where
// calls of whole engine blocks have it, wherever the host cuts the block.
TEST(ModuleEvents, AnEventSentBackInTheWalkActsAtTheBlocksEndWhateverTheCuts) {
  std::vector<std::vector<uint32_t>> cutsAt = kCutsAround300;
  cutsAt.insert(cutsAt.end(), {{310}, {330, 383}, {256, 301, 302}});
  for (const bool asleep : {false, true}) {
    for (const auto& cuts : cutsAt) {
      std::string where;
      for (uint32_t s : cuts) where += " " + std::to_string(s);
      EXPECT_EQ(SentBack(asleep, cuts), std::vector<uint32_t>{384})
          << (asleep ? "asleep" : "awake") << ", cut at" << where;
    }
  }
}

// Engine block 64, walk Early -> Ctl -> Later. Later's run sends Ctl code 1
// for sample 202, after Ctl has done its piece; code 2 for the block's end
// (256) comes from Early's run at 192 (as a program change is sent) or
// from outside the walk with the call that holds 256 (a host's parameter).
// Both act at 256, the earlier sample's first, so Ctl holds 2 from there,
// however the host cuts its calls.
TEST(ModuleEvents, AnEventSentBackInTheWalkGoesBeforeTheEventsMeantForTheBlocksEnd) {
  const std::vector<std::vector<uint32_t>> cutsAt = {
      {64, 128, 192, 256}, {}, {192, 212, 256}, {192, 222, 256}, {192, 240, 256}};
  for (const bool fromOutside : {false, true}) {
    for (const auto& cuts : cutsAt) {
      SentBackWalk<BackSender> w(64);  // Early -> Ctl -> Later
      w.first->target = w.rec;
      w.back->sends = {{202, 202, 1}};
      if (!fromOutside) w.first->sends = {{192, 256, 2}};
      w.g.Start();
      RunCut(w.g, cuts, 320, [&](uint32_t from, uint32_t to) {
        if (fromOutside && !tw::ClockBefore(256, from) && tw::ClockBefore(256, to))
          w.rec->AddEvent(w.rec->MakeEvent(256, UET_UI_NOTIFY, 2), true);
      });
      const std::vector<std::pair<uint32_t, int>> got = w.Handled();
      std::string where;
      for (uint32_t s : cuts) where += " " + std::to_string(s);
      EXPECT_EQ(got, (std::vector<std::pair<uint32_t, int>>{{256, 1}, {256, 2}}))
          << (fromOutside ? "from outside" : "from Early") << ", cut at" << where;
    }
  }
}

// --- events due late keep their order ------------------------------------------------

namespace {
// The waiting events follow one another in the one order (TakenBefore).
bool InOrder(const EventProcessor& m) {
  for (const ug_event* e = m.FirstEvent(); e && e->next; e = e->next)
    if (EventProcessor::TakenBefore(e->next, e)) return false;
  return true;
}

// Queues a notification with the code for m as a sender of the given rank
// would while handling an event at sample sentAt (rank 0: from outside the
// walk, as the host's).
void QueueFrom(ug_base* m, uint32_t rank, uint32_t sentAt, uint32_t time, int32_t code) {
  TwAudioMaster* master = m->m_audio_master;
  EventProcessor sender;
  sender.m_send_rank = rank;
  sender.m_clock = sentAt;
  const EventProcessor* was = master->m_handling;
  master->m_handling = rank ? &sender : nullptr;
  m->AddEvent(m->MakeEvent(time, UET_UI_NOTIFY, code), false);
  master->m_handling = was;
}

// A recorder that, handling its first event once armed, queues two events
// from outside the walk at the sample it handles it at, and notes whether
// the waiting events were in order before and after.
class LateRecorder : public Recorder {
public:
  ug_base* Create() override { return new LateRecorder; }
  void HandleEvent(ug_event* e) override {
    Recorder::HandleEvent(e);
    if (!armed) return;
    armed = false;
    inOrderBefore = InOrder(*this);
    for (int32_t code : {91, 92}) QueueFrom(this, 0, e->timeStamp, e->timeStamp, code);
    inOrderAfter = InOrder(*this);
  }
  bool armed = false, inOrderBefore = false, inOrderAfter = false;
};

// A recorder whose clock (128) has passed the samples of the notifications
// 0 to 3 waiting for it: at 90, 100, 110, 120, from senders ranked 3, 7, 0
// (outside the walk) and 2.
LateRecorder* QueueLate(Graph& g) {
  auto* rec = g.Add<LateRecorder>();
  g.Start();
  g.master->ProcessSamples(128);
  rec->log.clear();
  const uint32_t ranks[] = {3, 7, 0, 2};
  for (int32_t i = 0; i < 4; ++i) QueueFrom(rec, ranks[i], 90 + 10 * uint32_t(i), 90 + 10 * uint32_t(i), i);
  return rec;
}
}  // namespace

// Events for samples a module's clock has passed are handled at its clock in the order of their samples, and
// stay in the one order while they wait: what a handler queues for the
// clock's sample meanwhile goes after them, as a walk from the front would
// place it.
TEST(ModuleEvents, EventsDueLateKeepTheirOrder) {
  Graph g(512);
  LateRecorder* rec = QueueLate(g);
  ASSERT_TRUE(InOrder(*rec));
  rec->armed = true;
  rec->HandleEventsDueAt(128, &ug_base::UpdatePlugVariableFromEvent);
  EXPECT_TRUE(rec->inOrderBefore);
  EXPECT_TRUE(rec->inOrderAfter);
  std::vector<int> codes;
  for (const Recorder::Ev& e : rec->log) {
    codes.push_back(e.p1);
    EXPECT_EQ(e.time, 128u) << "handled at the clock";
  }
  EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 3, 91, 92}));
  EXPECT_FALSE(rec->EventsWaiting());
}

// A module woken so late that the clock's wrap would soon take its oldest
// events for later ones moves them up, in their order and before the rest.
TEST(ModuleEvents, SetClockMovesOldEventsUpInOrder) {
  Graph g(512);
  LateRecorder* rec = QueueLate(g);
  QueueFrom(rec, 0, 0, 140 + (1u << 30), 4);  // young enough to keep its sample
  const uint32_t now = 140 + (1u << 30);
  rec->SetClock(now);
  EXPECT_TRUE(InOrder(*rec));
  std::vector<int> codes;
  for (const ug_event* e = rec->FirstEvent(); e; e = e->next) {
    codes.push_back(e->parm1);
    EXPECT_TRUE(tw::ClockBefore(e->timeStamp, now) || e->parm1 == 4) << e->parm1;
    EXPECT_LE(tw::ClockDiff(now, e->timeStamp), int32_t(1u << 30) + 8) << e->parm1;
  }
  EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 3, 4}));
}
