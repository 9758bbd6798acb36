// The master: engine block sizes, cutting host blocks into pieces, the
// active-list walk, stop requests and the host time information.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"
#include "engine/master/TwAudioMaster.h"
#include "platform/classlib/CFile.h"

#include <cstdio>
#include <unistd.h>

using namespace tw::test;

// Every expected block divides its host block, so a host block that starts on a boundary splits
// into equal pieces: 441 gives seven of 63. The choice is not simply the largest divisor up to
// 128: 480 gives 96 although 120 divides it, and 882 gives 98 although 126 does. 199 and 1031 are
// prime and stay whole.
TEST(EngineBlockSize, FollowsTheHostBlockSize) {
  const std::pair<int, int> cases[] = {{32, 32},    {96, 96},     {100, 100},  {192, 96},   {199, 199}, {256, 128},
                                       {300, 100},  {441, 63},    {480, 96},   {512, 128},  {735, 105}, {882, 98},
                                       {1024, 128}, {1031, 1031}, {2048, 128}, {4096, 128}, {1, 1}};
  for (auto [host, block] : cases) {
    EXPECT_EQ(TwAudioMaster::CalcBlockSize(host), block) << "host block " << host;
    EXPECT_LE(TwAudioMaster::CalcBlockSize(host), host);
  }
}

// One sample is the floor, since pieces of zero samples would never use up the host block. Three
// samples then make three pieces.
TEST(EngineBlockSize, ZeroOrNegativeHostBlockGivesOne) {
  EXPECT_EQ(TwAudioMaster::CalcBlockSize(0), 1);
  EXPECT_EQ(TwAudioMaster::CalcBlockSize(-5), 1);
  Graph g(0);
  EXPECT_EQ(TwAudioMaster::GetBlockSize(), 1);
  auto* r = g.Add<Recorder>();
  g.Start();
  g.master->ProcessSamples(3);  // must not hang
  EXPECT_EQ(r->pieces.size(), 3u);
}

// The position inside the engine block carries over from one host block to the next. After 512
// samples it is back at 0, 100 more leave it at 100, and the next 512 first fill the remaining 28,
// then give three whole pieces and leave 100 again.
TEST(Scheduler, CutsHostBlocksAtEngineBlockBoundaries) {
  Graph g(512);
  ASSERT_EQ(TwAudioMaster::GetBlockSize(), 128);
  auto* r = g.Add<Recorder>();
  g.Start();
  struct Expect {
    int host;
    std::vector<int> pieces;
    std::vector<int> positions;
  };
  const Expect blocks[] = {
      {512, {128, 128, 128, 128}, {0, 0, 0, 0}}, {100, {100}, {0}}, {512, {28, 128, 128, 128, 100}, {100, 0, 0, 0, 0}}};
  // Adds up the expected pieces across all host blocks, so a lost or repeated sample shows at the
  // next piece; the end is 512 + 100 + 512 = 1124.
  uint32_t clock = 0;
  for (const Expect& b : blocks) {
    r->pieces.clear();
    g.master->ProcessSamples(b.host);
    ASSERT_EQ(r->pieces.size(), b.pieces.size());
    for (size_t i = 0; i < b.pieces.size(); ++i) {
      EXPECT_EQ(r->pieces[i].count, b.pieces[i]);
      EXPECT_EQ(r->pieces[i].pos, b.positions[i]);
      EXPECT_EQ(r->pieces[i].clock, clock);
      clock += b.pieces[i];
    }
  }
  EXPECT_EQ(g.master->m_clock, 1124u);
}

// A module that leaves the active list inside its own Process, and one that
// wakes another module.
class SleepsAtOnce : public ug_base {
public:
  SleepsAtOnce() { SET_PROCESS_FUNC(&SleepsAtOnce::Go); }
  void Go(int, int) {
    ++calls;
    // Leaves the list before waking the other module, so one call can both remove from the list
    // and insert into it while the master walks it.
    SleepIfIdle();
    if (wake) wake->Wake();
  }
  int calls = 0;
  // Not owned; null wakes nobody.
  ug_base* wake = nullptr;
};

TEST(Scheduler, ModuleLeavingTheListDoesNotStopTheWalk) {
  Graph g(128);
  auto* a = g.Add<SleepsAtOnce>();
  auto* b = g.Add<Recorder>();
  g.Start();
  // The higher sort order runs first, so a drops out while the walk stands on it and b must still
  // be reached in the same piece.
  a->m_sort_order = 10;
  b->m_sort_order = 1;
  // The orders changed after Start, so both modules are taken out and inserted again to be placed
  // by the new ones.
  g.master->RemoveActive(a);
  g.master->RemoveActive(b);
  g.master->InsertActive(a);
  g.master->InsertActive(b);
  g.master->ProcessSamples(128);
  EXPECT_EQ(a->calls, 1);
  EXPECT_EQ(b->pieces.size(), 1u);
  EXPECT_TRUE(a->sleeping);
}

TEST(Scheduler, WokenModuleRunsInThisPieceOnlyWhenItSortsAfterTheRunningOne) {
  Graph g(128);
  auto* waker = g.Add<SleepsAtOnce>();
  auto* later = g.Add<Recorder>();    // sorts after the waker
  auto* earlier = g.Add<Recorder>();  // sorts before the waker
  g.Start();
  waker->m_sort_order = 10;
  later->m_sort_order = 5;
  earlier->m_sort_order = 20;
  for (ug_base* m : {static_cast<ug_base*>(waker), static_cast<ug_base*>(later), static_cast<ug_base*>(earlier)})
    g.master->RemoveActive(m);
  // Set by hand to match their absence from the list; the waker alone is active when the first
  // piece starts.
  later->sleeping = earlier->sleeping = true;
  g.master->InsertActive(waker);

  waker->wake = later;
  g.master->ProcessSamples(128);
  ASSERT_EQ(later->pieces.size(), 1u);
  EXPECT_EQ(later->pieces[0].clock, 0u);  // from the piece start, in this piece

  waker->wake = earlier;
  // The waker put itself to sleep in the first piece, so it has to be made active again before it
  // can wake the other module.
  waker->sleeping = false;
  g.master->InsertActive(waker);
  g.master->ProcessSamples(128);
  EXPECT_TRUE(earlier->pieces.empty());  // its turn in this piece has passed
  g.master->ProcessSamples(128);
  ASSERT_EQ(earlier->pieces.size(), 1u);
  // Woken during the piece at clock 128, it first runs in the one at 256.
  EXPECT_EQ(earlier->pieces[0].clock, 256u);
}

// The block size behind SetBlockSize and GetBlockSize is static and so shared by all masters,
// while a started graph must go on cutting at its own 96. A piece reaching beyond 96 would mean it
// had picked up the new 128.
TEST(Scheduler, AnotherInstancesBlockSizeDoesNotChangeARunningGraph) {
  Graph g(96);
  auto* r = g.Add<Recorder>();
  g.Start();
  TwAudioMaster::SetBlockSize(512);  // a second plug-in instance in the process
  ASSERT_EQ(TwAudioMaster::GetBlockSize(), 128);
  g.master->ProcessSamples(512);
  for (auto& p : r->pieces) EXPECT_LE(p.pos + p.count, 96);
}

// RequestStop only asks: the master still counts as running until the next ProcessSamples call
// takes note of it. That call and later ones run no modules, so the recorder keeps the single
// piece from before the request.
TEST(Scheduler, StopRequestIsAcknowledgedAtTheNextBlock) {
  Graph g(128);
  auto* r = g.Add<Recorder>();
  g.Start();
  g.master->ProcessSamples(128);
  g.master->RequestStop();
  EXPECT_TRUE(g.master->IsRunning());
  g.master->ProcessSamples(128);
  EXPECT_FALSE(g.master->IsRunning());
  g.master->ProcessSamples(128);
  EXPECT_EQ(r->pieces.size(), 1u);
}

TEST(Scheduler, AHostValueGoesToTheTargetOfItsHandleInsideTheCallback) {
  Graph g(128);
  g.Start();
  struct Target : dsp_msg_target {
    void SetValueFromHost(float x, uint64_t, int32_t) override {
      values.push_back(x);
      inCallback = master->InAudioCallback();
    }
    TwAudioMaster* master = nullptr;
    std::vector<float> values;
    bool inCallback = false;
  } target;
  target.master = g.master.get();
  g.master->RegisterMessageTarget(&target, 4242);
  g.master->ApplyHostValue(4242, 0.25f, 1, 0);
  g.master->ApplyHostValue(4243, 0.5f, 2, 0);  // nobody there: ignored
  // Handle 0 reaches no target either, so 0.25 stays the only value received.
  g.master->ApplyHostValue(0, 0.75f, 3, 0);
  EXPECT_EQ(target.values, std::vector<float>{0.25f});
  EXPECT_TRUE(target.inCallback) << "the target sees the master inside its audio callback, as during a block";
  EXPECT_FALSE(g.master->InAudioCallback());
}

TEST(HostTime, ShiftsToThePieceAndNeverDividesByZero) {
  Graph g(512);
  g.Start();
  g.app.hasTime = true;
  g.app.time.samplePos = 1000.0;
  g.app.time.ppqPos = 2.0;
  g.app.time.tempo = 120.0;
  g.app.time.barStartPos = 0.0;
  g.app.time.flags =
      tw::EngineTimeInfo::kPpqPosValid | tw::EngineTimeInfo::kBarsValid | tw::EngineTimeInfo::kTempoValid;

  struct Probe : ug_base {
    Probe() { SET_PROCESS_FUNC(&Probe::Go); }
    void Go(int, int) {
      // Looks only at the piece that starts 128 samples into the host block, where a shift from
      // the block start can be seen. The result is copied because GetTimeInfo returns a pointer;
      // it is null without host time, so hasTime must be true while this runs.
      if (m_clock - m_audio_master->m_host_block_start_clock == 128 && !got) {
        info = *m_audio_master->GetTimeInfo(0x200);
        got = true;
      }
    }
    tw::EngineTimeInfo info;
    bool got = false;
  };
  auto* p = g.Add<Probe>();
  // The probe was added after Start, so the master is initialised again to take it in.
  g.master->Init(g.top.get());
  g.master->ProcessSamples(512);
  ASSERT_TRUE(p->got);
  // The probe asks with 0x200 alone, yet the application must be asked for both bits of 0xA00.
  EXPECT_EQ(g.app.lastFilter & 0xA00, 0xA00);
  EXPECT_DOUBLE_EQ(p->info.samplePos, 1128.0);
  // k is the number of 24ths of a quarter note per sample, about 0.001088 at tempo 120. Over 128
  // samples that is about 0.1393, which moves ppqPos from 2.0 to about 2.0058.
  const double k = 120.0 * 24.0 / (44100.0 * 60.0);
  EXPECT_NEAR(p->info.ppqPos, (2.0 * 24.0 + k * 128.0) / 24.0, 1e-12);
  EXPECT_DOUBLE_EQ(p->info.barStartPos, 0.0);  // the host's bar start stays

  // Zero tempo and a host without ppq: no division, no invented flags.
  g.app.time.tempo = 0.0;
  // With no flags set the position must come through unshifted, so ppqPos stays exactly 2.0 even
  // 128 samples into the block.
  g.app.time.flags = 0;
  p->got = false;
  g.master->ProcessSamples(512);
  ASSERT_TRUE(p->got);
  EXPECT_EQ(p->info.flags & 0xA00, 0);
  EXPECT_DOUBLE_EQ(p->info.ppqPos, 2.0);
  EXPECT_TRUE(std::isfinite(p->info.ppqPos));

  g.app.hasTime = false;
  EXPECT_EQ(g.master->GetTimeInfo(0), nullptr);
}

// The master passes name and extension to MakeFullPath and opens what comes back: "song" has no
// dot and becomes song.mid in the temporary folder. A file that does not exist gives false.
TEST(MasterFiles, OpenFileCompletesTheNameThroughTheApplication) {
  struct PathApp : TestApp {
    std::string MakeFullPath(const std::string& name, const std::string& ext) override {
      return folder + "/" + name + (name.find('.') == std::string::npos ? "." + ext : "");
    }
    std::string folder;
  } app;
  // A writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/tw_engine_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  app.folder = tmpl;
  const std::string path = app.folder + "/song.mid";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("MThd", f);
  std::fclose(f);
  TwAudioMaster master(&app);
  CFile file;
  EXPECT_TRUE(master.OpenFile(file, "song", "mid", CFile::modeRead));
  file.Close();
  CFile missing;
  EXPECT_FALSE(master.OpenFile(missing, "absent", "mid", CFile::modeRead));
  // The file goes first, since rmdir removes only an empty directory.
  std::remove(path.c_str());
  rmdir(tmpl);
}
