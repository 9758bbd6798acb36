// Host overhead per block and per MIDI event.
//
// BM_DirectCall is the baseline: the plug-in's processReplacing called
// straight through its record. BM_HostBlock adds what VstHost::process and
// the plug-in's time-info call through the host callback cost per block;
// BM_HostEvents adds filling a VstEventBlock and effProcessEvents per event
// (items per second = events). Compare BM_HostBlock with BM_DirectCall for
// the per-block overhead.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/vst2/VstEventBlock.h"
#include "platform/vst2/VstHost.h"

using platform::vst2::VstEventBlock;
using platform::vst2::VstHost;

namespace {

const std::string kPlugin = std::string(TW_BINARY_DIR) + "/test-plugins/bench_vst2_null.so";

struct Buffers {
  explicit Buffers(int frames) : a(frames), b(frames), c(frames), d(frames) {}
  std::vector<float> a, b, c, d;
  float* in[2] = {a.data(), b.data()};
  float* out[2] = {c.data(), d.data()};
};

bool loadOrSkip(VstHost& host, benchmark::State& state, int block) {
  std::string error;
  if (!host.load(kPlugin, error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  host.setBlockSize(block);
  host.resume();
  return true;
}

void BM_DirectCall(benchmark::State& state) {
  VstHost host;
  int block = int(state.range(0));
  if (!loadOrSkip(host, state, block)) return;
  Buffers buf(block);
  AEffect* fx = host.effect();
  for (auto _ : state) {
    fx->processReplacing(fx, buf.in, buf.out, block);
    benchmark::DoNotOptimize(buf.c[0]);
  }
}
BENCHMARK(BM_DirectCall)->Arg(32)->Arg(512);

void BM_HostBlock(benchmark::State& state) {
  VstHost host;
  int block = int(state.range(0));
  if (!loadOrSkip(host, state, block)) return;
  Buffers buf(block);
  for (auto _ : state) {
    host.process(buf.in, buf.out, block);
    benchmark::DoNotOptimize(buf.c[0]);
  }
}
BENCHMARK(BM_HostBlock)->Arg(32)->Arg(512);

void BM_HostEvents(benchmark::State& state) {
  VstHost host;
  const int block = 512;
  int perBlock = int(state.range(0));
  if (!loadOrSkip(host, state, block)) return;
  Buffers buf(block);
  VstEventBlock events(1024);
  for (auto _ : state) {
    events.clear();
    for (int i = 0; i < perBlock; ++i) events.addMidi(i * block / perBlock, 0x90, uint8_t(i & 0x7F), 100);
    host.processEvents(events.events());
    host.process(buf.in, buf.out, block);
    benchmark::DoNotOptimize(buf.c[0]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * perBlock);
}
BENCHMARK(BM_HostEvents)->Arg(1)->Arg(16)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
