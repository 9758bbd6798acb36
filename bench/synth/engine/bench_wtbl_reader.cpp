// Sound-file reader costs on the host thread: opening the Debian GM
// SoundFont and loading one preset (what a program change costs), and the
// per-rate unit tables built for a new output rate.
#include "synth/engine/voices/MSynUnitTables.h"
#include "synth/engine/readers/MWtblReader.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <vector>

namespace
{

const char* const kTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

bool haveFont(benchmark::State& state)
{
    if (std::ifstream(kTimGm))
        return true;
    state.SkipWithError("TimGM6mb.sf2 is missing (Debian package timgm6mb-soundfont)");
    return false;
}

void BM_OpenTimGm(benchmark::State& state)
{
    if (!haveFont(state))
        return;
    for (auto _ : state)
    {
        MWtblReader reader;
        benchmark::DoNotOptimize(reader.fileOpen(kTimGm));
    }
}
BENCHMARK(BM_OpenTimGm)->Unit(benchmark::kMillisecond);

// Loads programs 0..127 of bank 0 in turn into 1280 reused records.
void BM_PresetLoad(benchmark::State& state)
{
    if (!haveFont(state))
        return;
    MWtblReader reader;
    if (reader.fileOpen(kTimGm) != 0)
    {
        state.SkipWithError("cannot open the SoundFont");
        return;
    }
    std::vector<std::unique_ptr<MSynRegionWtbl>> records;
    std::vector<MSynRegionWtbl*> pointers;
    for (int i = 0; i < 1280; ++i)
    {
        records.push_back(std::make_unique<MSynRegionWtbl>());
        pointers.push_back(records.back().get());
    }
    int program = 0;
    long regions = 0;
    for (auto _ : state)
    {
        uint16_t count = 0;
        char name[24];
        reader.presetLoad(0, 0, static_cast<uint8_t>(program), 0, 44100.0f, pointers.data(), &count, 1280,
                          name, 19);
        regions += count;
        program = (program + 1) & 127;
    }
    state.counters["regions/load"] = benchmark::Counter(static_cast<double>(regions) / state.iterations());
}
BENCHMARK(BM_PresetLoad)->Unit(benchmark::kMicrosecond);

// Building one rate's tables (done once per rate for the process).
void BM_RateTablesBuild(benchmark::State& state)
{
    for (auto _ : state)
    {
        qn::RateTables tables(44100.0f);
        benchmark::DoNotOptimize(tables.timecent2Sample(0));
    }
}
BENCHMARK(BM_RateTablesBuild)->Unit(benchmark::kMillisecond);

} // namespace
