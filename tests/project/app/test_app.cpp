// The application object: engine build, start, stop and destruction, idle
// processing, message boxes and lookup tables.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "engine/graph/LookupTable.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/graph/TwException.h"
#include "engine/graph/ug_container.h"
#include "project/app/CTonewrightAppBase.h"
#include "engine/patchmem/PatchMessages.h"
#include "tests/engine/EngineFixture.h"
#include "tests/project/app/AppFixture.h"

using tw::test::RecordingApp;

namespace {

// A root whose DSP graph is built in code: a source feeding a recorder.
struct CodeRoot : tw::IEngineRoot {
  // Borrowed, not owned: ReleaseDspObject only clears the pointer and counts the call, it deletes
  // nothing.
  ug_container* top = nullptr;
  int builds = 0;
  int releases = 0;
  // Runs once both modules are in the container but before it is returned, so a throw from here
  // leaves the application with a partly built graph to clean up.
  std::function<void()> onBuild;  // may throw
  std::string containerTitle = "Main";
  bool wiresMarked = false;

  ug_container* CreateDspGraph(TwAudioMaster* master) override {
    ++builds;
    top = new ug_container;
    top->SetAudioMaster(master);
    top->CreatePlugsFromDescriptions();
    // The casts give both elements one type, which a braced list in a range-for needs.
    for (ug_base* m :
         {static_cast<ug_base*>(new tw::test::TestSource), static_cast<ug_base*>(new tw::test::Recorder)}) {
      m->SetAudioMaster(master);
      m->CreatePlugsFromDescriptions();
      top->AddModule(m);
      m->AllocateAudioBuffers();
    }
    if (onBuild) onBuild();
    return top;
  }
  // Works on the container left in top, so CreateDspGraph must have succeeded first. Connections
  // are resolved before sorting, and voices are made last.
  void FinishDspGraph() override {
    top->ResolveIoConnections();
    top->SortModules();
    top->CreateVoices();
  }
  ug_container* GetDspContainer() override { return top; }
  void ReleaseDspObject() override {
    top = nullptr;
    ++releases;
  }
  bool HighlightWires(ug_base*, ug_base*) override { return wiresMarked; }
  std::string ContainerTitleOf(ug_base*) override { return containerTitle; }
};

// A processing gate like the plug-in object's.
struct Gate : tw::IProcessingGate {
  bool open = false;
  bool resumed = true;
  int closes = 0;
  void CloseProcessingGate() override {
    open = false;
    ++closes;
  }
  // Opens only while resumed is set; it starts true, so here a started engine finds its gate open.
  void OpenProcessingGateIfResumed() override { open = resumed; }
  int GetHostBlockSize() override { return 512; }
};

struct Counter : Refreshable {
  int calls = 0;
  // Optional hook that lets a test run code in the middle of a refresh pass.
  std::function<void()> action;
  void Refresh() override {
    ++calls;
    if (action) action();
  }
};

// Only the title matters to these tests, as the last part of a module's path in error texts; the
// other answers are neutral.
struct TitledDoc : tw::IDspDocument {
  explicit TitledDoc(std::string t) : title(std::move(t)) {}
  int GetPinCount() const override { return 0; }
  tw::DocPin GetPin(int) const override { return {}; }
  int32_t GetMessageHandle() const override { return 0; }
  std::string GetTitle() const override { return title; }
  bool PlugsFromModule() const override { return true; }
  TwAudioMaster* GetAudioMaster() override { return nullptr; }
  std::string title;
};

class AppTest : public ::testing::Test {
protected:
  void SetUp() override { app.SetProcessingGate(&gate); }
  // Destroys the engine while root and gate still exist. Members are destroyed in reverse order,
  // so app outlives both and would otherwise still hold an engine built on a dead root.
  void TearDown() override { app.DestroyEngine(); }
  RecordingApp app;
  CodeRoot root;
  Gate gate;
};

}  // namespace

TEST_F(AppTest, StopAndWaitDestroysTheEngineOnceTheMasterAcknowledges) {
  ASSERT_TRUE(app.StartEngine(&root));
  EXPECT_TRUE(app.IsEngineRunning());
  EXPECT_TRUE(gate.open);
  // The host's audio thread stands in as an idle client here: each round
  // of the wait processes one block, which acknowledges the stop.
  app.AddIdleClient(&app, [](void* a) {
    auto* self = static_cast<CTonewrightAppBase*>(a);
    // The client can be called when no engine is left, hence the check.
    if (self->GetMaster()) self->GetMaster()->ProcessSamples(64);
    // Answering true keeps the client listed, so each later round of the wait gets its block too.
    return true;
  });
  app.StopEngineAndWait();
  EXPECT_EQ(app.GetMaster(), nullptr);
  EXPECT_EQ(root.releases, 1);
  EXPECT_FALSE(gate.open);
  EXPECT_TRUE(app.shown.empty());
}

TEST_F(AppTest, StopAndWaitWithoutHostBlocksReportsAndKeepsTheEngine) {
  app.SetStopWait(5, 1);  // the plug-in waits 300 rounds of 10 ms
  ASSERT_TRUE(app.StartEngine(&root));
  // Nothing calls ProcessSamples in this test, so the stop is never acknowledged and the wait runs
  // out after its five short rounds.
  app.StopEngineAndWait();
  ASSERT_EQ(app.shown.size(), 1u);
  EXPECT_EQ(app.shown[0], "Sound Engine not responding. Please Save and Exit");
  EXPECT_NE(app.GetMaster(), nullptr);
  EXPECT_EQ(root.releases, 0);
  // A restart after edits refuses while the old engine still stands.
  EXPECT_FALSE(app.StartEngine(&root));
}

TEST_F(AppTest, IdleWorkThatDestroysAStoppedEngineEndsTheWait) {
  ASSERT_TRUE(app.StartEngine(&root));
  // Queued before the application's own refresh: a block arrives (the
  // acknowledgement), then a module's message is shown, which destroys the
  // stopped engine in the middle of the wait.
  Counter block;
  // Uses the master without a null check. That holds because this entry is queued ahead of the
  // message whose display destroys the engine.
  block.action = [&] { app.GetMaster()->ProcessSamples(64); };
  app.GetRefreshQueue()->Add(&block);
  app.PostMessageBox("Wave Player : can't open file");
  app.StopEngineAndWait();
  EXPECT_EQ(app.GetMaster(), nullptr);
  EXPECT_EQ(root.releases, 1);
  EXPECT_EQ(app.shown, std::vector<std::string>{"Wave Player : can't open file"});
}

TEST_F(AppTest, ResumeReplacesAnEngineThatStoppedItself) {
  app.ResumeEngine(&root);
  ASSERT_TRUE(app.IsEngineRunning());
  // A module met a fatal error: the master stops at its next block.
  app.GetMaster()->RequestStop();
  // The stop request takes effect only when a block is processed, so this call is what ends the
  // running state.
  app.GetMaster()->ProcessSamples(64);
  ASSERT_FALSE(app.IsEngineRunning());
  ASSERT_NE(app.GetMaster(), nullptr);
  // The stopped master still stands, so resuming has to release the old graph before building
  // anew: two builds in total but one release.
  app.ResumeEngine(&root);
  EXPECT_TRUE(app.IsEngineRunning());
  EXPECT_EQ(root.builds, 2);
  EXPECT_EQ(root.releases, 1);
}

TEST_F(AppTest, AMessagePostedWhileTheEngineStopsItselfIsShownThenTheEngineGoes) {
  app.ResumeEngine(&root);
  app.PostMessageBox("Module failed");
  app.GetMaster()->RequestStop();
  app.GetMaster()->ProcessSamples(64);
  // No stop-and-wait is involved: a single idle pass both shows the message and removes the engine
  // that has stopped.
  app.OnIdle();
  EXPECT_EQ(app.shown, std::vector<std::string>{"Module failed"});
  EXPECT_EQ(app.GetMaster(), nullptr);
}

TEST_F(AppTest, BuildErrorsAreReportedAndLeaveNoEngine) {
  // The exceptions carry pointers to these modules, and hidden gets no document, so it has no
  // title to build a path from.
  ug_base osc, filter, hidden;
  TitledDoc oscDoc("Osc"), filterDoc("Filter");
  osc.SetDocument(&oscDoc);
  filter.SetDocument(&filterDoc);
  // Code 2 yields a fixed text. Code 1 names both modules as container title, dot, module title,
  // giving "Main.Osc -> Main.Filter"; the remark about red appears only when the wires could be
  // marked. If one module has no document, the whole path line is left out.
  struct Case {
    int code;
    ug_base* first;
    ug_base* second;
    bool marked;
    std::string text;
  } cases[] = {
      {2, nullptr, nullptr, false,
       "ERROR: You have more than one 'MidiToCv', 'Soundfont Player', or 'Drum Trigger' in same container (or in a "
       "sub-container)."},
      {1, &osc, &filter, true,
       "This patch contains a FEEDBACK path (highlighed in red), Please remove.\n Main.Osc -> Main.Filter"},
      {1, &osc, &filter, false, "This patch contains a FEEDBACK path, Please remove.\n Main.Osc -> Main.Filter"},
      {1, &hidden, &filter, false, "This patch contains a FEEDBACK path, Please remove."},
  };
  for (const Case& c : cases) {
    // Cleared per case so that the count of one below covers this build alone.
    app.shown.clear();
    root.wiresMarked = c.marked;
    root.onBuild = [&] { throw TwException(c.code, c.first, c.second); };
    EXPECT_FALSE(app.StartEngine(&root));
    EXPECT_EQ(app.GetMaster(), nullptr);
    ASSERT_EQ(app.shown.size(), 1u);
    EXPECT_EQ(app.shown[0], c.text);
  }
}

TEST_F(AppTest, IdleDrainsTheDspQueueAndRefreshesEachObjectOnce) {
  std::vector<std::pair<int32_t, int32_t>> delivered;
  app.SetUiMessageDelivery([&](int32_t handle, int32_t id, my_input_stream& strm) {
    delivered.push_back({handle, strm.ReadInt32()});
    EXPECT_EQ(id, tw::kMsgLearn);
  });
  // Message i goes to handle 40 + i with value i * 10, so the expected list also proves that
  // messages arrive in the order sent.
  for (int i = 0; i < 3; ++i) {
    my_msg_que_output_stream out(app.GetDspToUiQueue(), 40 + i, tw::kMsgLearn);
    out.WriteInt32(i * 10);
    out.Send();
  }
  Counter c;
  app.GetRefreshQueue()->Add(&c);
  // Adding an object that is already queued has no further effect, hence the single call below.
  app.GetRefreshQueue()->Add(&c);
  app.OnIdle();
  EXPECT_EQ(c.calls, 1);
  EXPECT_EQ(delivered, (std::vector<std::pair<int32_t, int32_t>>{{40, 0}, {41, 10}, {42, 20}}));
  EXPECT_TRUE(app.GetDspToUiQueue()->IsEmpty());
}

TEST_F(AppTest, AFullDspQueueDropsMessagesUntilTheNextIdlePass) {
  int delivered = 0;
  app.SetUiMessageDelivery([&](int32_t, int32_t, my_input_stream&) { ++delivered; });
  std::vector<uint8_t> payload(900, 7);
  // Loops until the application reports dropping, so the test does not depend on the size of the
  // queue.
  while (!app.IsDropping()) {
    my_msg_que_output_stream out(app.GetDspToUiQueue(), 1, tw::kMsgLearn);
    out.Write(payload.data(), static_cast<int>(payload.size()));
    out.Send();
  }
  app.OnIdle();  // discards what the queue held
  EXPECT_EQ(delivered, 0);
  EXPECT_FALSE(app.IsDropping());
  // After that pass the queue accepts messages again, and this one arrives normally.
  my_msg_que_output_stream out(app.GetDspToUiQueue(), 1, tw::kMsgLearn);
  out.WriteInt32(5);
  out.Send();
  app.OnIdle();
  EXPECT_EQ(delivered, 1);
}

TEST_F(AppTest, IdleClientsRunUntilTheyAnswerFalse) {
  int calls = 0;
  // Lambdas without captures cannot reach locals, so the counters are reached through statics.
  static int* s_calls;
  s_calls = &calls;
  auto never = [](void*) { return ++*s_calls, false; };
  app.AddIdleClient(&calls, never);  // on the GUI thread: tried once, not added
  EXPECT_EQ(app.IdleClientCount(), 0u);
  EXPECT_EQ(calls, 1);

  static int s_left;
  // The first call takes this from 2 to 1 and answers true; any later call finds it at 0 or below
  // and answers false, so one idle pass removes the client.
  s_left = 2;
  auto twice = [](void*) { return --s_left > 0; };
  app.AddIdleClient(&s_left, twice);  // first call answers true: added
  app.AddIdleClient(&s_left, twice);  // already listed
  EXPECT_EQ(app.IdleClientCount(), 1u);
  app.OnIdle();
  EXPECT_EQ(app.IdleClientCount(), 0u);
}

TEST(AppLookupTables, SharedByNameAndRefilledWhenTheKeyChanges) {
  RecordingApp app;
  LookupTable* a = app.GetLookupTable("db Curve", -1, tw::LookupKind::Float);
  // Stands in for a caller filling the table; the flag must survive a second request with the same
  // key.
  a->filled = true;
  EXPECT_EQ(app.GetLookupTable("db Curve", -1, tw::LookupKind::Float), a);
  EXPECT_TRUE(a->filled);
  LookupTable* r = app.GetLookupTable("rate", 44100, tw::LookupKind::Integer);
  EXPECT_NE(dynamic_cast<ULookup_Integer*>(r), nullptr);
  r->filled = true;
  // The same object comes back under the new key, so pointers held elsewhere stay valid, but
  // filled is reset and the contents must be computed again.
  EXPECT_EQ(app.GetLookupTable("rate", 48000, tw::LookupKind::Integer), r);
  EXPECT_FALSE(r->filled);
  EXPECT_EQ(r->key, 48000);
  EXPECT_NE(app.GetLookupTable("db curve", -1, tw::LookupKind::Float), a) << "names match exactly";
}

TEST(AppGuiThread, WorkFromHostThreadsWaitsForTheNextIdlePass) {
  RecordingApp app;
  std::thread::id ranOn;
  int runs = 0;
  std::thread host([&] { app.RunOnGuiThread([&] { ranOn = std::this_thread::get_id(), ++runs; }); });
  // Joining first makes sure the work was handed over before the checks, and that runs is read
  // with no other thread alive to change it.
  host.join();
  EXPECT_EQ(runs, 0);
  app.OnIdle();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  app.RunOnGuiThread([&] { ++runs; });  // already on the GUI thread: at once
  EXPECT_EQ(runs, 2);
}
