// Two plug-in instances in one process: each document's objects reach their
// own application (engine restarts, idle clients), and closing one instance
// leaves the other's services working.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/master/TwAudioMaster.h"
#include "project/app/doc/CContainer.h"
#include "tests/tw_vst/PassThroughProject.h"
#include "tests/tw_vst/TwVstFixture.h"
#include "tw_vst/DocumentProject.h"
#include "tw_vst/TwVstEntry.h"

namespace {

constexpr int kBlock = 64;

std::vector<uint8_t>& NextProject() {
  static std::vector<uint8_t> bytes;
  return bytes;
}

std::unique_ptr<tw::IVstProject> LoadNext() { return tw::DocumentProject::FromBytes(NextProject(), "/tmp/x.so"); }

// A document object that stays an idle client and counts its idle calls.
struct IdleProbe : CDocOb {
  bool OnIdle() override {
    ++calls;
    return true;
  }
  int calls = 0;
};

struct Instance {
  explicit Instance(float rate = 44100.0f, int block = kBlock) : hostBlock(block) {
    NextProject() = tw::test::PassThroughProject();
    effect = tw::TwVstEntry(&tw::test::HostCallback, &LoadNext);
    if (!effect) return;
    vst = static_cast<TwVst*>(static_cast<AudioEffect*>(effect->object));
    top = static_cast<tw::DocumentProject*>(vst->GetProject())->GetTopModule();
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, rate);
    effect->dispatcher(effect, effSetBlockSize, 0, block, nullptr, 0);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0);
  }
  ~Instance() { Close(); }
  void Close() {
    if (effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
    effect = nullptr;
  }
  void Block() {
    std::vector<float> in(hostBlock), out0(hostBlock), out1(hostBlock);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out0.data(), out1.data()};
    effect->processReplacing(effect, ins, outs, hostBlock);
    blocks.fetch_add(1);
  }
  // The running engine's clock in samples (0 without an engine).
  uint32_t EngineClock() {
    TwAudioMaster* m = vst->GetApp().GetMaster();
    return m ? m->m_block_start_clock : 0;
  }
  size_t IdleClients() { return vst->GetApp().IdleClientCount(); }

  int hostBlock;
  AEffect* effect = nullptr;
  TwVst* vst = nullptr;
  CContainer* top = nullptr;
  std::atomic<int> blocks{0};
};

// Runs host blocks on the given instances on an audio thread while an edit
// on this thread stops and rebuilds engines (a stop waits for a block).
// Returns, per instance, whether its engine was rebuilt by the edit: an
// engine left alone advances its clock by exactly the blocks it ran, a
// rebuilt one starts again from 0.
std::vector<bool> RebuiltBy(std::vector<Instance*> instances, const std::function<void()>& edit) {
  std::atomic<bool> paused{false}, go{false}, stop{false};
  std::thread audio([&] {
    for (int n = 0; n < 20; ++n)
      for (Instance* i : instances) i->Block();
    paused.store(true);
    while (!go.load()) std::this_thread::yield();
    while (!stop.load())
      for (Instance* i : instances) i->Block();
  });
  while (!paused.load()) std::this_thread::yield();
  std::vector<uint32_t> clock0;
  std::vector<int> blocks0;
  for (Instance* i : instances) {
    clock0.push_back(i->EngineClock());
    blocks0.push_back(i->blocks.load());
  }
  go.store(true);
  edit();
  stop.store(true);
  audio.join();
  std::vector<bool> rebuilt;
  for (size_t k = 0; k < instances.size(); ++k) {
    Instance& i = *instances[k];
    EXPECT_TRUE(i.vst->GetApp().IsEngineRunning());
    const uint32_t untouched = clock0[k] + static_cast<uint32_t>((i.blocks.load() - blocks0[k]) * i.hostBlock);
    EXPECT_LE(i.EngineClock(), untouched);
    rebuilt.push_back(i.EngineClock() != untouched);
  }
  return rebuilt;
}

void ToggleTwice(CContainer* module) {
  module->ToggleDisabled();
  module->ToggleDisabled();
}

TEST(TwoInstances, EditsRestartOnlyTheirOwnEngineAlsoAfterTheOtherCloses) {
  tw::test::HostLog host;
  tw::test::CurrentHostLog() = &host;
  Instance a, b;
  ASSERT_NE(a.effect, nullptr);
  ASSERT_NE(b.effect, nullptr);
  ASSERT_NE(a.top, nullptr);
  ASSERT_NE(b.top, nullptr);

  EXPECT_EQ(RebuiltBy({&a, &b}, [&] { ToggleTwice(a.top); }), (std::vector<bool>{true, false}));
  EXPECT_EQ(RebuiltBy({&a, &b}, [&] { ToggleTwice(b.top); }), (std::vector<bool>{false, true}));

  a.Close();
  EXPECT_EQ(RebuiltBy({&b}, [&] { ToggleTwice(b.top); }), (std::vector<bool>{true}));
  tw::test::CurrentHostLog() = nullptr;
}

TEST(TwoInstances, IdleClientsJoinTheirOwnApplicationAlsoAfterTheOtherCloses) {
  Instance a, b;
  ASSERT_NE(a.top, nullptr);
  ASSERT_NE(b.top, nullptr);
  const size_t baseA = a.IdleClients(), baseB = b.IdleClients();

  IdleProbe inA, inB;
  inA.SetContainer(a.top);
  inB.SetContainer(b.top);
  inA.RequestIdle();
  inB.RequestIdle();
  EXPECT_EQ(a.IdleClients(), baseA + 1);
  EXPECT_EQ(b.IdleClients(), baseB + 1);
  // Each idle pass runs only its own document's clients.
  inA.calls = inB.calls = 0;
  b.effect->dispatcher(b.effect, effIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(inA.calls, 0);
  EXPECT_EQ(inB.calls, 1);

  inA.CancelIdle();
  EXPECT_EQ(a.IdleClients(), baseA);
  EXPECT_EQ(b.IdleClients(), baseB + 1);
  inA.SetContainer(nullptr);
  a.Close();

  // The survivor still takes new clients and runs them.
  IdleProbe late;
  late.SetContainer(b.top);
  late.RequestIdle();
  EXPECT_EQ(b.IdleClients(), baseB + 2);
  b.effect->dispatcher(b.effect, effIdle, 0, 0, nullptr, 0);
  EXPECT_EQ(inB.calls, 2);
  EXPECT_EQ(late.calls, 2);  // once when it joined, once in the pass

  // A client that left its container is still withdrawn from the
  // application it joined.
  late.SetContainer(nullptr);
  late.CancelIdle();
  inB.CancelIdle();
  EXPECT_EQ(b.IdleClients(), baseB);
}

}  // namespace

// Each instance's engine runs at its own host's rate and block size, also
// when it is rebuilt after another instance started at others: a shared
// value would size one instance's buffers by the other's blocks.
TEST(TwoInstances, EachEngineKeepsItsOwnRateAndBlockSize) {
  Instance a(96000.0f, 1024);
  Instance b(48000.0f, 32);
  ASSERT_TRUE(a.effect && b.effect && a.top);
  // An edit rebuilds a's engine after b's started.
  EXPECT_EQ(RebuiltBy({&a, &b}, [&] { ToggleTwice(a.top); }), (std::vector<bool>{true, false}));
  TwAudioMaster* ma = a.vst->GetApp().GetMaster();
  TwAudioMaster* mb = b.vst->GetApp().GetMaster();
  ASSERT_TRUE(ma && mb);
  EXPECT_EQ(ma->SampleRate(), 96000.0f);
  EXPECT_EQ(ma->BlockSize(), TwAudioMaster::CalcBlockSize(1024));
  EXPECT_EQ(mb->SampleRate(), 48000.0f);
  EXPECT_EQ(mb->BlockSize(), TwAudioMaster::CalcBlockSize(32));

  // Both still pass their host blocks through unchanged.
  for (auto [inst, n] : {std::pair{&a, 1024}, std::pair{&b, 32}}) {
    std::vector<float> in(n), out0(n, 7.0f), out1(n, 7.0f);
    for (int i = 0; i < n; ++i) in[i] = static_cast<float>(i % 97) / 97.0f;
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out0.data(), out1.data()};
    inst->effect->processReplacing(inst->effect, ins, outs, n);
    EXPECT_EQ(out0, in) << "block " << n;
  }
}
