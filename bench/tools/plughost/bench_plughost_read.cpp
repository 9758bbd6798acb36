// plughost's sound-file reader: opening and reading a WAVE file block by
// block, as a render with --in does, with and without the bound on each
// call into libsndfile. Besides the times, each row counts the process's
// processor time (every thread's, the watcher's too) and its voluntary
// context switches for one whole read: what the bound costs is the
// difference between the two rows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/plughost/WaveFile.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr size_t kBlock = 512;  // plughost's block size, and so each read's

// A stereo 32-bit float WAVE file of `seconds`, written once for the run.
std::string writeInput(size_t seconds) {
  const std::string p =
      "/tmp/bench_plughost_read_" + std::to_string(getpid()) + "_" + std::to_string(seconds) + "s.wav";
  tw::plughost::WaveWriter w(p, 2, kRate);
  std::vector<float> l(kBlock), r(kBlock);
  const float* ch[] = {l.data(), r.data()};
  const size_t frames = seconds * kRate;
  for (size_t done = 0; done < frames; done += kBlock) {
    for (size_t i = 0; i < kBlock; ++i) {
      l[i] = float(std::sin(double(done + i) * 0.01));
      r[i] = -l[i];
    }
    w.write(ch, std::min(kBlock, frames - done));
  }
  w.finish();
  return p;
}

const std::string& inputFile(size_t seconds) {
  static const std::string oneMinute = writeInput(60), fiveMinutes = writeInput(300);
  static const bool removed = std::atexit([] {
                                std::remove(inputFile(60).c_str());
                                std::remove(inputFile(300).c_str());
                              }) == 0;
  (void)removed;
  return seconds == 60 ? oneMinute : fiveMinutes;
}

struct Usage {
  double cpuSeconds;
  long voluntarySwitches;
};

Usage processUsage() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return {seconds(u.ru_utime) + seconds(u.ru_stime), u.ru_nvcsw};
}

// Argument 0: the file's length in seconds; 1: under the read bound, as
// plughost reads; 0: without it.
void BM_ReadStereoFloatWave(benchmark::State& state) {
  const size_t seconds = size_t(state.range(0));
  const std::string& path = inputFile(seconds);
  const auto deadline = state.range(1) ? tw::plughost::ReadDeadline::EndProcess : tw::plughost::ReadDeadline::None;
  std::vector<float> l(kBlock), r(kBlock);
  float* ch[] = {l.data(), r.data()};
  const Usage before = processUsage();
  for (auto _ : state) {
    tw::plughost::WaveReader in(path, deadline);
    size_t frames = 0;
    for (size_t n; (n = in.read(ch, kBlock)) > 0;) frames += n;
    if (frames != seconds * kRate) state.SkipWithError("short read");
    benchmark::DoNotOptimize(l.data());
  }
  const Usage after = processUsage();
  const double reads = double(state.iterations());
  state.counters["process_cpu_s"] = (after.cpuSeconds - before.cpuSeconds) / reads;
  state.counters["voluntary_switches"] = double(after.voluntarySwitches - before.voluntarySwitches) / reads;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(seconds * kRate) * 8);
}
BENCHMARK(BM_ReadStereoFloatWave)
    ->ArgNames({"seconds", "bound"})
    ->Args({60, 1})
    ->Args({60, 0})
    ->Args({300, 1})
    ->Args({300, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
