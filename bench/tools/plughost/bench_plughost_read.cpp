// plughost's sound-file reader: opening and reading a 60 s stereo 32-bit
// float WAVE file block by block, as a render with --in does.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/plughost/WaveFile.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr size_t kFrames = 60 * kRate;
constexpr size_t kBlock = 512;

// The input file, written once for the whole run.
const std::string& inputFile() {
  static const std::string path = [] {
    const std::string p = "/tmp/bench_plughost_read_" + std::to_string(getpid()) + ".wav";
    tw::plughost::WaveWriter w(p, 2, kRate);
    std::vector<float> l(kBlock), r(kBlock);
    const float* ch[] = {l.data(), r.data()};
    for (size_t done = 0; done < kFrames; done += kBlock) {
      for (size_t i = 0; i < kBlock; ++i) {
        l[i] = float(std::sin(double(done + i) * 0.01));
        r[i] = -l[i];
      }
      w.write(ch, std::min(kBlock, kFrames - done));
    }
    w.finish();
    std::atexit([] { std::remove(inputFile().c_str()); });
    return p;
  }();
  return path;
}

void BM_ReadSixtySecondsStereoFloat(benchmark::State& state) {
  const std::string& path = inputFile();
  std::vector<float> l(kBlock), r(kBlock);
  float* ch[] = {l.data(), r.data()};
  for (auto _ : state) {
    tw::plughost::WaveReader in(
        path, state.range(0) ? tw::plughost::ReadDeadline::EndProcess : tw::plughost::ReadDeadline::None);
    size_t frames = 0;
    for (size_t n; (n = in.read(ch, kBlock)) > 0;) frames += n;
    if (frames != kFrames) state.SkipWithError("short read");
    benchmark::DoNotOptimize(l.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrames) * 8);
}
// Argument 1: under the read deadline, as plughost reads; 0: without it.
BENCHMARK(BM_ReadSixtySecondsStereoFloat)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
