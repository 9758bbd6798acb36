// What the host's parameter entries cost with many parameters: a project
// of 800 or 1,600 sliders, each a host parameter, playing at 48 kHz, block
// 1024, a thread of its own calling process every millisecond as a host's
// audio thread does (except in BM_SetParameterOffThreadAndBlock, whose
// loop is that thread).
//  - BM_Idle: one effIdle call while nothing changed.
//  - BM_SetParameterOnPluginThread: setParameter on the thread that made
//    the plug-in (it takes effect in the document at once), one parameter
//    after another.
//  - BM_SetEveryParameterOnPluginThread: a host setting every parameter
//    from its GUI thread once.
//  - BM_SetParameterOffThreadAndBlock: setParameter from the host's audio
//    thread for one parameter, then the process call that takes it.
//  - BM_GetParameter: getParameter of one parameter.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bench/tw_vst/BenchPlugin.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/demo/SynthProject.h"

namespace {

std::vector<uint8_t> Sliders(int count) {
  using namespace tw::test::synth_detail;
  std::vector<Module> modules;
  for (int i = 0; i < count; ++i) {
    const int32_t rect[4] = {10 * (i % 40), 10 * (i / 40), 10 * (i % 40) + 8, 10 * (i / 40) + 8};
    const std::string title = "S" + std::to_string(10000 + i);
    modules.push_back(Slider(title.c_str(), 5.0, "0", "10", rect));
  }
  modules.push_back({"Patch Select", "Programs", Values({"-1", "0", ""}), "Ctl_PatchSel"});
  return tw::test::StereoProject("TwBp", "Many Sliders", std::move(modules), {}, 4);
}

struct Plugin {
  explicit Plugin(int count, bool playing = true) {
    platform::MessageSink::SetEchoToStderr(false);
    effect = tw::bench::OpenPlugin(Sliders(count), 48000.0f, 1024);
    if (playing)
      audio = std::thread([this] {
        while (!stop.load()) {
          Block();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
  }
  ~Plugin() {
    stop.store(true);
    if (audio.joinable()) audio.join();
    if (effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
  }
  std::atomic<bool> stop{false};
  std::thread audio;
  void Block() {
    float* io[2] = {left.data(), right.data()};
    effect->processReplacing(effect, io, io, 1024);
  }
  AEffect* effect = nullptr;
  std::vector<float> left = std::vector<float>(1024), right = std::vector<float>(1024);
};

void BM_Idle(benchmark::State& state) {
  Plugin p(static_cast<int>(state.range(0)));
  p.effect->dispatcher(p.effect, effIdle, 0, 0, nullptr, 0);
  for (auto _ : state) p.effect->dispatcher(p.effect, effIdle, 0, 0, nullptr, 0);
}
BENCHMARK(BM_Idle)->Arg(800)->Arg(1600)->Unit(benchmark::kMicrosecond);

void BM_SetParameterOnPluginThread(benchmark::State& state) {
  Plugin p(static_cast<int>(state.range(0)));
  const int n = p.effect->numParams;
  int i = 0;
  float x = 0.0f;
  for (auto _ : state) {
    p.effect->setParameter(p.effect, i, x);
    if (++i == n) {
      i = 0;
      x = x > 0.5f ? 0.1f : x + 0.3f;
    }
  }
}
BENCHMARK(BM_SetParameterOnPluginThread)->Arg(800)->Arg(1600)->Unit(benchmark::kMicrosecond);

void BM_SetEveryParameterOnPluginThread(benchmark::State& state) {
  Plugin p(static_cast<int>(state.range(0)));
  float x = 0.2f;
  for (auto _ : state) {
    for (int i = 0; i < p.effect->numParams; ++i) p.effect->setParameter(p.effect, i, x);
    x = x > 0.5f ? 0.2f : x + 0.1f;
  }
}
BENCHMARK(BM_SetEveryParameterOnPluginThread)->Arg(800)->Arg(1600)->Unit(benchmark::kMillisecond);

void BM_SetParameterOffThreadAndBlock(benchmark::State& state) {
  Plugin p(static_cast<int>(state.range(0)), false);
  // The host's audio thread is not the one that made the plug-in.
  std::thread audio([&] {
    float x = 0.1f;
    for (auto _ : state) {
      p.effect->setParameter(p.effect, 3, x);
      p.Block();
      x = x > 0.8f ? 0.1f : x + 0.01f;
    }
  });
  audio.join();
}
BENCHMARK(BM_SetParameterOffThreadAndBlock)->Arg(800)->Arg(1600)->Unit(benchmark::kMicrosecond);

void BM_GetParameter(benchmark::State& state) {
  Plugin p(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(p.effect->getParameter(p.effect, 7));
}
BENCHMARK(BM_GetParameter)->Arg(800)->Arg(1600);

}  // namespace
