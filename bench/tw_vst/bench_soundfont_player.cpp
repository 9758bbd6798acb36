// Fixed work of the "Soundfont Player" (the block tests' project: 16 voices
// playing TimGM6mb from the host's MIDI), comparable across commits:
//  - BM_SoundFontSong: 10 s in host blocks of 256 of a song on four
//    channels (three General MIDI programs and the drum kit), a note every
//    eighth of a second on each, held a quarter of a second; the same
//    notes on every run. RenderSong is the function to count instructions
//    of under callgrind (--toggle-collect='*RenderSong*').
//  - BM_LoadTimGm: reading the SoundFont file into a SoundFontData, as the
//    panel does when a project names it (LoadSoundFontFile under callgrind).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include "modules/soundfont/SoundFontData.h"
#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/blocks/SoundFontPlayerProject.h"
#include "bench/tw_vst/BenchPlugin.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 256;
constexpr long kSeconds = 10;

// Renders the song; returns the sum of squares of the left channel.
[[gnu::noinline]] double RenderSong(AEffect* effect, platform::vst2::VstEventBlock& ev, std::vector<float>& left,
                                    std::vector<float>& right) {
  struct Part {
    uint8_t channel, program, low, high;
  };
  const Part parts[] = {{0, 0, 48, 84}, {1, 33, 28, 52}, {2, 48, 60, 96}, {9, 0, 35, 59}};
  std::mt19937 random(59);
  const long total = kSeconds * kRate;
  const long period = kRate / 8, held = kRate / 4;
  uint8_t sounding[4][2] = {};  // each part's two last notes (a note lasts two periods)
  float* noInputs[1] = {nullptr};
  float* outs[2] = {left.data(), right.data()};
  double energy = 0;
  for (long t = 0; t < total; t += kBlock) {
    ev.clear();
    for (long s = t; s < t + kBlock; ++s) {
      const int delta = static_cast<int>(s - t);
      if (s == 0)
        for (const Part& p : parts) ev.addMidi(delta, 0xC0 | p.channel, p.program);
      if (s % period != 0) continue;
      const long step = s / period;
      for (size_t i = 0; i < 4; ++i) {
        const Part& p = parts[i];
        uint8_t& slot = sounding[i][step & 1];
        if (step >= held / period) ev.addMidi(delta, 0x80 | p.channel, slot, 0);
        slot = static_cast<uint8_t>(std::uniform_int_distribution<int>(p.low, p.high)(random));
        ev.addMidi(delta, 0x90 | p.channel, slot, static_cast<uint8_t>(60 + 8 * i));
      }
    }
    if (!ev.empty()) effect->dispatcher(effect, effProcessEvents, 0, 0, ev.events(), 0);
    effect->processReplacing(effect, noInputs, outs, kBlock);
    for (float x : left) energy += double(x) * x;
  }
  return energy;
}

void BM_SoundFontSong(benchmark::State& state) {
  if (!std::filesystem::exists(tw::test::kTimGm)) {
    state.SkipWithError("timgm6mb-soundfont is not installed");
    return;
  }
  platform::MessageSink::SetEchoToStderr(false);
  AEffect* effect = tw::bench::OpenPlugin(tw::test::SoundFontPlayerProject(), float(kRate), kBlock);
  if (!effect) {
    state.SkipWithError("the SoundFont player project did not load");
    return;
  }
  platform::vst2::VstEventBlock ev;
  std::vector<float> left(kBlock), right(kBlock);
  double energy = 0;
  for (auto _ : state) energy = RenderSong(effect, ev, left, right);
  if (energy == 0) state.SkipWithError("the song made no sound");
  state.counters["rms"] = std::sqrt(energy / double(kSeconds * kRate));
  effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
  platform::MessageSink::Drain();
}

[[gnu::noinline]] int LoadSoundFontFile(const char* path) {
  auto* sf = new SoundFontData;
  sf->AddRef();
  const int result = sf->LoadFile(path);
  const int presets = result == 0 ? sf->PresetCount() : -1;
  sf->Release();
  return presets;
}

void BM_LoadTimGm(benchmark::State& state) {
  if (!std::filesystem::exists(tw::test::kTimGm)) {
    state.SkipWithError("timgm6mb-soundfont is not installed");
    return;
  }
  int presets = 0;
  for (auto _ : state) presets = LoadSoundFontFile(tw::test::kTimGm);
  if (presets <= 0) state.SkipWithError("the file did not load");
}

BENCHMARK(BM_SoundFontSong)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LoadTimGm)->Unit(benchmark::kMillisecond);

}  // namespace
