// Text values sent from the GUI side while the engine runs reach a module's
// text input (the patch memory's message, its value event on the feeding
// module, the plug state to the input) without a heap call, a free or a
// blocking lock on the audio thread; so do new enum lists of list
// parameters. Texts longer than the plugs' room and new lists come through
// the engine's hand-over and go back to it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "engine/master/TwAudioMaster.h"
#include "engine/graph/ug_container.h"
#include "engine/patchmem/PatchMessages.h"
#include "engine/patchmem/PersistenceRegistry.h"
#include "engine/patchmem/dsp_patch_manager.h"
#include "tests/engine/GraphFixture.h"
#include "tests/kit/AllocationCounter.h"
#include "tests/project/app/AppFixture.h"

namespace {

class TextTarget : public ug_base {
public:
  ug_base* Create() override { return new TextTarget; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&text, DR_IN, DT_TEXT, "T", "", "", IO_PATCH_TO_DSP));
  }
  void OnPlugStateChange(uint32_t, connector*, state_type) override { ++changes; }
  std::string text;
  int changes = 0;
};

class ListTarget : public ug_base {
public:
  ug_base* Create() override { return new ListTarget; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&value, DR_IN, DT_LIST, "L", "0", "", IO_PATCH_TO_DSP));
  }
  int16_t value = 0;
};

class ListSource : public ug_base {
public:
  ug_base* Create() override { return new ListSource; }
  void ListPlugs(std::vector<InterfaceObject>& l) override {
    l.push_back(InterfaceObject::Var(&value, DR_OUT, DT_LIST, "L"));
  }
  int16_t value = 0;
};

// Runs blocks with the counter on for this thread; true when nothing was
// allocated, freed or locked.
struct Counted {
  long allocations = 0, frees = 0, locks = 0;
};
template <class F>
Counted CountDuring(F&& blocks) {
  tw::kit::AllocationCount() = 0;
  tw::kit::FreeCount() = 0;
  tw::kit::BlockingLockCount() = 0;
  tw::kit::CountOnlyThisThread();
  tw::kit::AllocationCounting() = true;
  blocks();
  tw::kit::AllocationCounting() = false;
  tw::kit::CountAllThreads();
  return {tw::kit::AllocationCount().load(), tw::kit::FreeCount().load(), tw::kit::BlockingLockCount().load()};
}

void SendText(TwAudioMaster& master, int32_t handle, const std::u16string& text) {
  my_msg_que_output_stream out(master.GetUiQueue(), handle, tw::kMsgPatchValue);
  const uint8_t flag = 0;
  out.Write(&flag, 1);
  out.WriteInt32(static_cast<int32_t>(text.size()));
  for (char16_t c : text) {
    const uint8_t b[2] = {uint8_t(c), uint8_t(c >> 8)};
    out.Write(b, 2);
  }
  out.Send();
}

TEST(TextValuesWhileRunning, ReachTheModuleWithoutHeapCallsOrLocksOnTheAudioThread) {
  constexpr int32_t kManager = 5, kModule = 77, kParam = 100;
  tw::RegisterDspPatchParameters();
  tw::test::BasicGraph<tw::test::RecordingApp> g(64);
  auto* feeder = g.Add<tw::test::TextSource>();  // stands in for the hidden setter
  auto* target = g.Add<TextTarget>();
  ug_base::ConnectPlugs(feeder->GetPlug(0), target->GetPlug(0));
  g.master->RegisterMessageTarget(target, kModule);
  auto pm = std::make_unique<dsp_patch_manager>(kManager, g.top.get(), g.master.get());
  g.top->SetPatchManager(std::move(pm));
  {
    my_msg_que_output_stream out(g.master->GetUiQueue(), kManager, tw::kMsgInit);
    out.WriteInt32(tw::kPersistDspText);
    out.WriteInt32(kParam);
    out.WriteInt32(kModule);
    out.WriteInt32(0);   // plug index
    out.WriteInt32(-1);  // no controller
    out.WriteString("first.wav");
    out.WriteString("wav");
    out.Send();
  }
  g.Start();
  for (int i = 0; i < 4; ++i) g.master->ProcessSamples(64);
  EXPECT_EQ(target->text, "first.wav");

  // Texts of every length up to the room made at build, with characters
  // outside Latin-1 (a surrogate pair among them) converted on the way.
  const std::u16string texts[] = {
      u"/home/user/samples/a much longer name than before.wav",
      u"\u20ac \U0001F3B5 x",
      std::u16string(UPlug::kTextCapacity - 1, u'k'),
      u"",
  };
  const std::string expected[] = {
      "/home/user/samples/a much longer name than before.wav",
      "\x80 ? x",
      std::string(UPlug::kTextCapacity - 1, 'k'),
      "",
  };
  for (size_t i = 0; i < std::size(texts); ++i) {
    SendText(*g.master, kParam, texts[i]);  // the GUI side writes the queue
    const int before = target->changes;
    tw::kit::AllocationCount() = 0;
    tw::kit::FreeCount() = 0;
    tw::kit::BlockingLockCount() = 0;
    tw::kit::CountOnlyThisThread();
    tw::kit::AllocationCounting() = true;
    for (int b = 0; b < 3; ++b) g.master->ProcessSamples(64);
    tw::kit::AllocationCounting() = false;
    tw::kit::CountAllThreads();
    EXPECT_EQ(tw::kit::AllocationCount().load(), 0) << i;
    EXPECT_EQ(tw::kit::FreeCount().load(), 0) << i;
    EXPECT_EQ(tw::kit::BlockingLockCount().load(), 0) << i;
    EXPECT_EQ(target->text, expected[i]) << i;
    EXPECT_GT(target->changes, before) << i;
  }
  // A text longer than the room still arrives whole.
  SendText(*g.master, kParam, std::u16string(1500, u'z'));
  for (int b = 0; b < 3; ++b) g.master->ProcessSamples(64);
  EXPECT_EQ(target->text, std::string(1500, 'z'));
}

}  // namespace

namespace {

// A graph whose patch memory holds a text parameter feeding a text input
// and a list parameter feeding a list input, running.
struct PatchGraph {
  static constexpr int32_t kManager = 5, kTextModule = 77, kListModule = 78, kText = 100, kList = 200;
  PatchGraph() : g(64) {
    tw::RegisterDspPatchParameters();
    auto* textFeeder = g.Add<tw::test::TextSource>();
    text = g.Add<TextTarget>();
    ug_base::ConnectPlugs(textFeeder->GetPlug(0), text->GetPlug(0));
    auto* listFeeder = g.Add<ListSource>();
    list = g.Add<ListTarget>();
    ug_base::ConnectPlugs(listFeeder->GetPlug(0), list->GetPlug(0));
    g.master->RegisterMessageTarget(text, kTextModule);
    g.master->RegisterMessageTarget(list, kListModule);
    auto pm = std::make_unique<dsp_patch_manager>(kManager, g.top.get(), g.master.get());
    manager = pm.get();
    g.top->SetPatchManager(std::move(pm));
    Init(tw::kPersistDspText, kText, kTextModule, [](my_output_stream& o) {
      o.WriteString("first.txt");
      o.WriteString("txt");
    });
    Init(tw::kPersistDspList, kList, kListModule, [](my_output_stream& o) {
      const uint8_t v[2] = {1, 0};
      o.Write(v, 2);
      o.WriteString("A,B");
    });
    g.Start();
    Blocks(4);
  }
  template <class F>
  void Init(int32_t dspId, int32_t handle, int32_t module, F&& tail) {
    my_msg_que_output_stream out(g.master->GetUiQueue(), kManager, tw::kMsgInit);
    out.WriteInt32(dspId);
    out.WriteInt32(handle);
    out.WriteInt32(module);
    out.WriteInt32(0);   // plug index
    out.WriteInt32(-1);  // no controller
    tail(out);
    out.Send();
  }
  void Blocks(int n) {
    for (int b = 0; b < n; ++b) g.master->ProcessSamples(64);
  }
  // On a thread of its own, as the GUI thread writes.
  template <class F>
  void FromGui(F&& f) {
    std::thread t(std::forward<F>(f));
    t.join();
  }
  dsp_patch_parameter<short>* ListParameter() {
    return dynamic_cast<dsp_patch_parameter<short>*>(manager->GetParameters().at(1).get());
  }

  tw::test::BasicGraph<tw::test::RecordingApp> g;
  dsp_patch_manager* manager = nullptr;
  TextTarget* text = nullptr;
  ListTarget* list = nullptr;
};

TEST(TextValuesWhileRunning, TextsLongerThanTheRoomArriveWholeWithoutHeapCallsOnTheAudioThread) {
  PatchGraph pg;
  ASSERT_EQ(pg.text->text, "first.txt");
  // Longer than the plugs' room, than the queue, than the room grown by
  // the text before; then short again.
  const std::string texts[] = {std::string(1500, 'a'), std::string(3000, 'b') + "\x80", std::string(12000, 'c'),
                               std::string(2000, 'd'), "short.wav"};
  for (const std::string& t : texts) {
    pg.FromGui([&] {
      my_msg_que_output_stream out(pg.g.master->GetUiQueue(), PatchGraph::kText, tw::kMsgPatchValue);
      const uint8_t flag = 0;
      out.Write(&flag, 1);
      tw::WriteTextValue(out, pg.g.master.get(), t);
      EXPECT_TRUE(out.Send());
    });
    const Counted c = CountDuring([&] { pg.Blocks(3); });
    EXPECT_EQ(c.allocations, 0) << t.size();
    EXPECT_EQ(c.frees, 0) << t.size();
    EXPECT_EQ(c.locks, 0) << t.size();
    EXPECT_EQ(pg.text->text, t) << t.size();
  }
  EXPECT_GE(pg.g.master->TextRoom(), 12000u);
  // What came back is freed at idle: nothing stays held.
  pg.g.master->GetHandOver().Collect();
  EXPECT_EQ(pg.g.master->GetHandOver().HeldCount(), 0u);
}

TEST(EnumListsWhileRunning, NewListsAreSwappedInWithoutHeapCallsAndTheOldOnesFreedAtIdle) {
  PatchGraph pg;
  dsp_patch_parameter<short>* p = pg.ListParameter();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->EnumList().Text(), "A,B");
  EXPECT_EQ(pg.list->value, 1);
  tw::HandOver& handOver = pg.g.master->GetHandOver();

  struct Case {
    std::string list;
    float position;
    int16_t value;  // what the host position maps to in the new list
  };
  std::string many;
  for (int i = 0; i < 800; ++i)
    many += (i ? "," : "") + std::string("Item") + std::to_string(i) + "=" + std::to_string(i * 3);
  const Case cases[] = {{"Off=0,Low=10,Mid=20,High=30", 1.0f, 30},
                        {"range -5,10", 0.0f, -5},
                        {many, 1.0f, 799 * 3},  // longer than the queue
                        {"", 0.5f, 0}};
  for (const Case& c : cases) {
    pg.FromGui([&] { EXPECT_TRUE(tw::SendEnumListMeta(pg.g.master.get(), PatchGraph::kList, c.list)); });
    const Counted counted = CountDuring([&] {
      pg.Blocks(1);  // the block start takes the message
      p->SetValueFromHost(c.position, 0, 0);
      pg.Blocks(2);
    });
    EXPECT_EQ(counted.allocations, 0) << c.list.substr(0, 20);
    EXPECT_EQ(counted.frees, 0) << c.list.substr(0, 20);
    EXPECT_EQ(counted.locks, 0) << c.list.substr(0, 20);
    EXPECT_EQ(p->EnumList().Text(), c.list);
    EXPECT_EQ(p->value, c.value) << c.list.substr(0, 20);
    EXPECT_EQ(pg.list->value, c.value) << c.list.substr(0, 20);
  }
  // Only the list in use is held once idle freed the others.
  handOver.Collect();
  EXPECT_EQ(handOver.HeldCount(), 1u);
}

// A block whose message was dropped goes back to the sender; one that never
// found its receiver, and one in use, are freed with the engine (the leak
// checker of the sanitizer build watches).
TEST(HandOver, FreesWhatCameBackAtCollectAndTheRestWithItself) {
  auto handOver = std::make_unique<tw::HandOver>();
  tw::HandOverBlock* inUse = handOver->Send(std::make_unique<tw::TextBlock>("a", 0, 0));
  tw::HandOverBlock* dropped = handOver->Send(std::make_unique<tw::TextBlock>("b", 0, 0));
  tw::HandOverBlock* done = handOver->Send(std::make_unique<tw::TextBlock>("c", 0, 0));
  handOver->Cancel(dropped);
  handOver->Return(done);
  EXPECT_EQ(handOver->HeldCount(), 2u);
  handOver->Collect();
  EXPECT_EQ(handOver->HeldCount(), 1u);
  (void)inUse;
  handOver.reset();
}

}  // namespace
