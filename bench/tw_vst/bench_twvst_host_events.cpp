// The cost per host MIDI event through tw_vst's plug-in object (the entry's
// queue, then the "MIDI In" module's) for the orders a host may send, at
// host blocks of 64 and 8192 samples, in the 8-voice subtractive project.
// Each iteration is one process call with its events (Held: a host cycle of
// calls), reported per event:
//  - BM_Sorted: as many controller values as the entry takes, in time order;
//  - BM_Falling: the same in falling time order;
//  - BM_Notes: as many note events, pairs of a note-on and its note-off at
//    one sample, keys 62 to 100 in turn, in time order: every note wakes a
//    voice, whose "Midi to CV" queues its gate ahead of the notes still
//    waiting for it;
//  - BM_OverFull: four times as many, controller values and note-offs of
//    keys not sounding, at random samples: the entry chooses what stays;
//  - BM_Held: the block size told, calls of 64 frames, each with 512
//    controller values for random samples up to the block size ahead, so
//    events wait across many calls in "MIDI In" (a full one at 8192);
//  - BM_SteadySorted, BM_SteadyNotes: a steady flood of 2,000 controller
//    values, or notes as BM_Notes, every call of 64, reported per call
//    (what the events' memory traffic costs shows here).
// The worst should stay within a few times BM_Sorted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/midi/TimedMidiQueue.h"
#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/demo/SubtractiveProject.h"
#include "bench/tw_vst/BenchPlugin.h"

namespace {

constexpr int kRate = 44100;
constexpr int kHeldCall = 64;
constexpr int kHeldEvents = 512;
constexpr size_t kSteadyEvents = 2000;

struct Plugin {
  explicit Plugin(int block) : left(size_t(block)), right(size_t(block)) {
    effect = tw::bench::OpenPlugin(tw::test::SubtractiveProject("8"), float(kRate), block);
  }
  ~Plugin() {
    if (effect) Dispatch(effClose);
  }
  VstIntPtr Dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    return effect->dispatcher(effect, op, index, value, ptr, opt);
  }
  void Call(platform::vst2::VstEventBlock& events, int frames) {
    if (!events.empty()) Dispatch(effProcessEvents, 0, 0, events.events());
    float* ins[1] = {nullptr};
    float* outs[2] = {left.data(), right.data()};
    effect->processReplacing(effect, ins, outs, frames);
  }
  AEffect* effect = nullptr;
  std::vector<float> left, right;
};

enum class Shape { kSorted, kFalling, kNotes, kOverFull, kHeld };

// count 0: as the shape takes (the entry's capacity, or more, or the held
// shape's number).
void Run(benchmark::State& state, Shape shape, size_t count = 0) {
  platform::MessageSink::SetEchoToStderr(false);
  const int block = static_cast<int>(state.range(0));
  Plugin p(block);
  if (!p.effect) {
    state.SkipWithError("the subtractive project did not load");
    return;
  }
  const size_t capacity = tw::HostEventCapacity(block);
  if (count == 0) count = shape == Shape::kOverFull ? 4 * capacity : shape == Shape::kHeld ? kHeldEvents : capacity;
  platform::vst2::VstEventBlock events(count, 0);
  std::mt19937 random(56);
  // One host cycle of calls for the held shape, one call otherwise.
  const int calls = shape == Shape::kHeld ? std::max(1, block / kHeldCall) : 1;
  const int frames = shape == Shape::kHeld ? std::min(block, kHeldCall) : block;
  size_t given = 0;
  for (auto _ : state) {
    for (int c = 0; c < calls; ++c) {
      events.clear();
      for (size_t i = 0; i < count; ++i) {
        const auto spread = int32_t(i * size_t(block) / count);
        const auto value = uint8_t(i % 128);
        switch (shape) {
          case Shape::kSorted: events.addMidi(spread, 0xB0, 1, value); break;
          case Shape::kFalling: events.addMidi(block - 1 - spread, 0xB0, 1, value); break;
          case Shape::kNotes: {
            const auto pair = int32_t(i / 2 * 2 * size_t(block) / count);
            const auto key = uint8_t(62 + i / 2 % 39);
            if (i % 2)
              events.addMidi(pair, 0x80, key, 0);
            else
              events.addMidi(pair, 0x90, key, 1);
            break;
          }
          case Shape::kOverFull:
            if (i % 2)
              events.addMidi(int32_t(random() % uint32_t(block)), 0x80, value, 0);
            else
              events.addMidi(int32_t(random() % uint32_t(block)), 0xB0, uint8_t(1 + i % 3), value);
            break;
          case Shape::kHeld: events.addMidi(int32_t(random() % uint32_t(block)), 0xB0, 1, value); break;
        }
      }
      p.Call(events, frames);
      given += count;
    }
  }
  state.counters["per_event"] =
      benchmark::Counter(double(given), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  platform::MessageSink::Drain();
}

void BM_Sorted(benchmark::State& state) { Run(state, Shape::kSorted); }
void BM_Falling(benchmark::State& state) { Run(state, Shape::kFalling); }
void BM_Notes(benchmark::State& state) { Run(state, Shape::kNotes); }
void BM_OverFull(benchmark::State& state) { Run(state, Shape::kOverFull); }
void BM_Held(benchmark::State& state) { Run(state, Shape::kHeld); }
void BM_SteadySorted(benchmark::State& state) { Run(state, Shape::kSorted, kSteadyEvents); }
void BM_SteadyNotes(benchmark::State& state) { Run(state, Shape::kNotes, kSteadyEvents); }

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"block"});
  for (int block : {64, 8192}) b->Args({block});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Sorted)->Apply(Cases);
BENCHMARK(BM_Falling)->Apply(Cases);
BENCHMARK(BM_Notes)->Apply(Cases);
BENCHMARK(BM_OverFull)->Apply(Cases);
BENCHMARK(BM_Held)->Apply(Cases);
BENCHMARK(BM_SteadySorted)->ArgNames({"block"})->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SteadyNotes)->ArgNames({"block"})->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
