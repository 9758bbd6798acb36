// Fixed work through tw_vst's plug-in object, comparable across commits:
// the 8-voice subtractive patch
//
//   "MIDI In" --> "Midi to CV" (polyphonic) Pitch --> "Oscillator" (saw)
//   "Oscillator" --> "Moog Filter" --> "VCA" Signal
//   "Midi to CV" Gate --> "ADSR" --> "VCA" Volume
//   "VCA" --> IO "Left Out", IO "Right Out"
//
// in a container of 8 voices, rendering 60 s in host blocks of 256:
//  - BM_Chords: a random 8-note chord every 0.5 s, held 0.49 s (the same
//    chords on every run), reported per voice-sample (8 voices sound while
//    a chord is held);
//  - BM_Idle: no notes at all, reported per voice-sample of the same 8
//    voices, so the two figures compare directly (the voices should sleep).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/demo/SubtractiveProject.h"
#include "tw_vst/DocumentProject.h"
#include "tw_vst/TwVstEntry.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 256;
constexpr int kVoices = 8;

std::vector<uint8_t>& NextProject() {
  static std::vector<uint8_t> bytes;
  return bytes;
}

std::unique_ptr<tw::IVstProject> LoadNextProject() { return tw::DocumentProject::FromBytes(NextProject(), "/tmp/bench.so"); }

VstIntPtr Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

struct Plugin {
  Plugin() {
    NextProject() = tw::test::SubtractiveProject("8");
    effect = tw::TwVstEntry(&Host, &LoadNextProject);
    if (!effect) return;
    Dispatch(effSetSampleRate, 0, 0, nullptr, float(kRate));
    Dispatch(effSetBlockSize, 0, kBlock);
    Dispatch(effMainsChanged, 0, 1);
  }
  ~Plugin() {
    if (effect) Dispatch(effClose);
  }
  VstIntPtr Dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    return effect->dispatcher(effect, op, index, value, ptr, opt);
  }
  AEffect* effect = nullptr;
};

// Renders 60 s; with chords, a new random chord of 8 different notes
// (C2..C6) every 0.5 s, released 0.49 s after it starts. Returns the sum
// of squares of the left channel (to show the patch sounds).
double Render(Plugin& p, bool chords, platform::vst2::VstEventBlock& ev, std::vector<float>& left,
              std::vector<float>& right) {
  std::mt19937 random(28);
  std::uniform_int_distribution<int> note(36, 84);
  const long total = 60L * kRate;
  const long period = kRate / 2, held = kRate * 49 / 100;
  uint8_t chord[kVoices] = {};
  float* noInputs[1] = {nullptr};
  float* outs[2] = {left.data(), right.data()};
  double energy = 0;
  for (long t = 0; t < total; t += kBlock) {
    ev.clear();
    for (long s = t; chords && s < t + kBlock; ++s) {
      const long phase = s % period;
      const int delta = static_cast<int>(s - t);
      if (phase == 0) {
        for (int v = 0; v < kVoices; ++v) {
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
        for (uint8_t n : chord) ev.addMidi(delta, 0x80, n, 0);
    }
    if (!ev.empty()) p.Dispatch(effProcessEvents, 0, 0, ev.events());
    p.effect->processReplacing(p.effect, noInputs, outs, kBlock);
    for (float x : left) energy += double(x) * x;
  }
  return energy;
}

void Run(benchmark::State& state, bool chords) {
  platform::MessageSink::SetEchoToStderr(false);
  Plugin p;
  if (!p.effect) {
    state.SkipWithError("the subtractive project did not load");
    return;
  }
  platform::vst2::VstEventBlock ev;
  std::vector<float> left(kBlock), right(kBlock);
  double energy = 0;
  for (auto _ : state) energy = Render(p, chords, ev, left, right);
  if (chords && energy == 0) state.SkipWithError("the chords made no sound");
  state.counters["rms"] = std::sqrt(energy / (60.0 * kRate));
  // Eight voices for the whole minute (chords sound 98% of it).
  const double voiceSamples = double(kVoices) * 60.0 * kRate * double(state.iterations());
  state.counters["per_voice_sample"] =
      benchmark::Counter(voiceSamples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  platform::MessageSink::Drain();
}

void BM_Chords(benchmark::State& state) { Run(state, true); }
void BM_Idle(benchmark::State& state) { Run(state, false); }

BENCHMARK(BM_Chords)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Idle)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
