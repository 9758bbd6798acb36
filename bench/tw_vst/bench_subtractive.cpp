// Fixed work through tw_vst's plug-in object, comparable across commits:
// the subtractive patch
//
//   "MIDI In" --> "Midi to CV" (polyphonic) Pitch --> "Oscillator" (saw)
//   "Oscillator" --> "Moog Filter" --> "VCA" Signal
//   "Midi to CV" Gate --> "ADSR" --> "VCA" Volume
//   "VCA" --> IO "Left Out", IO "Right Out"
//
// in a container of 8 or 16 voices, rendering 60 s in host blocks of 256,
// with the voices' filters computed side by side in voice groups
// ("grouped") or one voice at a time ("alone"):
//  - BM_Chords: a random chord of as many notes as voices every 0.5 s,
//    held 0.49 s (the same chords on every run), reported per
//    voice-sample (every voice sounds while a chord is held);
//  - BM_Idle: no notes at all, reported per voice-sample of the same
//    voices, so the two figures compare directly (the voices should sleep).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "engine/voices/VoiceGroup.h"
#include "tests/tw_vst/demo/SubtractiveProject.h"
#include "bench/tw_vst/BenchPlugin.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 256;
constexpr int kMaxVoices = 16;

struct Plugin {
  Plugin(int voices, bool grouped) {
    const bool was = VoiceGroup::Enabled();
    VoiceGroup::SetEnabled(grouped);
    effect = tw::bench::OpenPlugin(tw::test::SubtractiveProject(std::to_string(voices).c_str()), float(kRate), kBlock);
    VoiceGroup::SetEnabled(was);
  }
  ~Plugin() {
    if (effect) Dispatch(effClose);
  }
  VstIntPtr Dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    return effect->dispatcher(effect, op, index, value, ptr, opt);
  }
  AEffect* effect = nullptr;
};

// Renders 60 s; with chords, a new random chord of `voices` different notes
// (C2..C6) every 0.5 s, released 0.49 s after it starts. Returns the sum
// of squares of the left channel (to show the patch sounds).
double Render(Plugin& p, int voices, bool chords, platform::vst2::VstEventBlock& ev, std::vector<float>& left,
              std::vector<float>& right) {
  std::mt19937 random(28);
  std::uniform_int_distribution<int> note(36, 84);
  const long total = 60L * kRate;
  const long period = kRate / 2, held = kRate * 49 / 100;
  uint8_t chord[kMaxVoices] = {};
  float* noInputs[1] = {nullptr};
  float* outs[2] = {left.data(), right.data()};
  double energy = 0;
  for (long t = 0; t < total; t += kBlock) {
    ev.clear();
    for (long s = t; chords && s < t + kBlock; ++s) {
      const long phase = s % period;
      const int delta = static_cast<int>(s - t);
      if (phase == 0) {
        for (int v = 0; v < voices; ++v) {
          bool again = true;
          while (again) {
            chord[v] = static_cast<uint8_t>(note(random));
            again = false;
            for (int u = 0; u < v; ++u) again = again || chord[u] == chord[v];
          }
          ev.addMidi(delta, 0x90, chord[v], 100);
        }
      }
      if (phase == held)
        for (int v = 0; v < voices; ++v) ev.addMidi(delta, 0x80, chord[v], 0);
    }
    if (!ev.empty()) p.Dispatch(effProcessEvents, 0, 0, ev.events());
    p.effect->processReplacing(p.effect, noInputs, outs, kBlock);
    // Only the chords' sound is checked: summing the idle render's silence
    // would be most of what the idle figure measures.
    if (chords)
      for (float x : left) energy += double(x) * x;
  }
  return energy;
}

// Arguments: voices, grouped (1) or alone (0).
void Run(benchmark::State& state, bool chords) {
  platform::MessageSink::SetEchoToStderr(false);
  const int voices = static_cast<int>(state.range(0));
  Plugin p(voices, state.range(1) != 0);
  if (!p.effect) {
    state.SkipWithError("the subtractive project did not load");
    return;
  }
  platform::vst2::VstEventBlock ev;
  std::vector<float> left(kBlock), right(kBlock);
  double energy = 0;
  for (auto _ : state) energy = Render(p, voices, chords, ev, left, right);
  if (chords && energy == 0) state.SkipWithError("the chords made no sound");
  state.counters["rms"] = std::sqrt(energy / (60.0 * kRate));
  // Every voice for the whole minute (chords sound 98% of it).
  const double voiceSamples = double(voices) * 60.0 * kRate * double(state.iterations());
  state.counters["per_voice_sample"] =
      benchmark::Counter(voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  platform::MessageSink::Drain();
}

void BM_Chords(benchmark::State& state) { Run(state, true); }
void BM_Idle(benchmark::State& state) { Run(state, false); }

void Cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"voices", "grouped"});
  for (int voices : {8, 16})
    for (int grouped : {1, 0}) b->Args({voices, grouped});
  b->Unit(benchmark::kMillisecond)->Iterations(2);
}

BENCHMARK(BM_Chords)->Apply(Cases);
BENCHMARK(BM_Idle)->Apply(Cases);

}  // namespace
