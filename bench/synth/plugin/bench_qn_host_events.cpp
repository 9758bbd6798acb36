// What the host's events cost qn-0, per event, through processEvents and the
// process call that plays them, at host blocks of 64 and 8192:
//  - Sorted: one list a call in rising delta order, four events a sample
//    (at most what the queue holds);
//  - Falling: the same list in falling delta order;
//  - OverFull: three times what the queue holds in one call (bank selects,
//    controllers, note-ons and note-offs), so the plug-in renders ahead;
//  - Held/N: calls of 64 frames, each with N events for samples far ahead
//    (past the call, many past the told block), so events wait across calls;
//  - LongerThanTold: a host that told 512 frames (or, with 0, nothing)
//    calls with 4096, two events a sample spread over each call, so most
//    deltas lie past the told block and are moved to their own samples at
//    the call's start;
//  - OverFullLongerThanTold: the same host, three times what the queue
//    holds in one call of 4096 in falling delta order;
//  - Crowd/N/R: one call of 512 frames, told 512, that brings N mixed
//    events spread over it, with room for R: with the queue's own room
//    (R = 8192) the plug-in renders ahead, with room for them all (R =
//    65536) everything fits, and the two should cost about the same;
//  - EndingFlood/K/R: the same for 65536 messages that end sound: note-offs
//    of every key (K = 0), pedal releases (1) or resets of all controllers
//    (2);
//  - FirstCrowd/T: told T (again) between lists, as hosts do at every
//    start of playback, then one call of 512 frames with 65536 note-offs:
//    what the first crowd after the block size is told costs;
//  - CrowdedHost: told 2048, calls of 64 frames, each with 2000 events for
//    samples of the told block ahead, so the queue stays full (8192 wait)
//    and every call is crowded; "over" is the share of calls whose
//    processor time passed their 1.45 ms of audio.
// No sound file is loaded: what is measured is taking, ordering and
// handing events to the engine, plus rendering idle voices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "synth/plugin/qn_16.h"

namespace
{

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct Midi
{
    VstInt32 delta;
    uint8_t status, data1, data2;
};

struct Rig
{
    // A told block of 0 tells the plug-in none; frames is the longest call.
    explicit Rig(VstInt32 block, VstInt32 frames = 0)
        : plugin(&host), out(size_t(std::max({block, frames, VstInt32(64)})))
    {
        platform::MessageSink::SetEchoToStderr(false);
        plugin.setSampleRate(44100.0f);
        if (block > 0)
            plugin.setBlockSize(block);
        plugin.resume();
    }
    ~Rig() { platform::MessageSink::Drain(); }
    void call(VstEvents* events, VstInt32 frames)
    {
        if (events)
            plugin.processEvents(events);
        float* o[1] = {out.data()};
        plugin.processReplacing(nullptr, o, frames);
    }
    qn_16 plugin;
    std::vector<float> out;
};

// A mix of controllers, notes and bank selects.
Midi mixed(int i, VstInt32 delta)
{
    switch (i % 4)
    {
    case 0:
        return {delta, 0xB0, 1, uint8_t(i % 128)};
    case 1:
        return {delta, 0x90, uint8_t(36 + i % 48), 100};
    case 2:
        return {delta, 0x80, uint8_t(36 + (i + 47) % 48), 0};
    default:
        return {delta, 0xB0, 0, uint8_t(i % 2)};
    }
}

void run(benchmark::State& state, const std::vector<Midi>& list, VstInt32 block, VstInt32 frames = 0,
         size_t room = 0)
{
    Rig rig(block, frames);
    if (room > 0)
        rig.plugin.eventRoomSet(room);
    platform::vst2::VstEventBlock ev(list.size());
    for (const Midi& m : list)
        ev.addMidi(m.delta, m.status, m.data1, m.data2);
    for (auto _ : state)
        rig.call(ev.events(), frames > 0 ? frames : block);
    state.SetItemsProcessed(state.iterations() * int64_t(list.size()));
}

size_t capacityAt(VstInt32 block)
{
    return hostEventQueue(block).capacity();
}

// n mixed events spread over the block, in rising or falling delta order.
std::vector<Midi> spread(VstInt32 block, size_t n, bool falling)
{
    std::vector<Midi> list;
    for (size_t i = 0; i < n; ++i)
    {
        const auto at = VstInt32(i * size_t(block) / n);
        list.push_back(mixed(int(i), falling ? block - 1 - at : at));
    }
    return list;
}

// Four events a sample, at most what the queue holds.
size_t fitting(VstInt32 block)
{
    return std::min(capacityAt(block), size_t(4) * size_t(block));
}

void BM_Sorted(benchmark::State& state)
{
    const auto block = static_cast<VstInt32>(state.range(0));
    run(state, spread(block, fitting(block), false), block);
}

void BM_Falling(benchmark::State& state)
{
    const auto block = static_cast<VstInt32>(state.range(0));
    run(state, spread(block, fitting(block), true), block);
}

void BM_OverFull(benchmark::State& state)
{
    const auto block = static_cast<VstInt32>(state.range(0));
    run(state, spread(block, 3 * capacityAt(block), false), block);
}

// Lists for 64 calls, perCall mixed events each, deltas drawn from
// 0 .. span - 1 by a fixed sequence.
std::vector<std::unique_ptr<platform::vst2::VstEventBlock>> listsAhead(int perCall, uint32_t span,
                                                                       uint32_t seed)
{
    std::vector<std::unique_ptr<platform::vst2::VstEventBlock>> lists;
    for (int k = 0; k < 64; ++k)
    {
        lists.push_back(std::make_unique<platform::vst2::VstEventBlock>(size_t(perCall)));
        for (int i = 0; i < perCall; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const Midi m = mixed(i, VstInt32(seed % span));
            lists.back()->addMidi(m.delta, m.status, m.data1, m.data2);
        }
    }
    return lists;
}

void BM_Held(benchmark::State& state)
{
    const auto block = static_cast<VstInt32>(state.range(0));
    const auto perCall = static_cast<int>(state.range(1));
    constexpr VstInt32 kCall = 64;
    Rig rig(block);
    // Deltas up to 100000 samples ahead.
    const auto lists = listsAhead(perCall, 100000, 12345);
    size_t k = 0;
    for (auto _ : state)
        rig.call(lists[k++ % lists.size()]->events(), kCall);
    state.SetItemsProcessed(state.iterations() * perCall);
}

void BM_LongerThanTold(benchmark::State& state)
{
    const auto told = static_cast<VstInt32>(state.range(0));
    constexpr VstInt32 kCall = 4096;
    run(state, spread(kCall, 2 * size_t(kCall), false), told, kCall);
}

void BM_OverFullLongerThanTold(benchmark::State& state)
{
    const auto told = static_cast<VstInt32>(state.range(0));
    constexpr VstInt32 kCall = 4096;
    run(state, spread(kCall, 3 * capacityAt(told > 0 ? told : qn_16::kInitialBuffer), true), told, kCall);
}

// One call of 512 frames, told 512, with room for `room` events.
void runCall(benchmark::State& state, const std::vector<Midi>& list, int64_t room)
{
    constexpr VstInt32 kCall = 512;
    run(state, list, kCall, kCall, size_t(room));
}

void BM_Crowd(benchmark::State& state)
{
    runCall(state, spread(512, size_t(state.range(0)), false), state.range(1));
}

void BM_EndingFlood(benchmark::State& state)
{
    constexpr VstInt32 kBlock = 512;
    constexpr size_t kCount = 65536;
    const auto kind = state.range(0);
    std::vector<Midi> list;
    for (size_t i = 0; i < kCount; ++i)
    {
        const auto at = VstInt32(i * size_t(kBlock) / kCount);
        if (kind == 0)
            list.push_back({at, 0x80, uint8_t(i % 128), 0});
        else
            list.push_back({at, 0xB0, uint8_t(kind == 1 ? 64 : 121), 0});
    }
    runCall(state, list, state.range(1));
}

void BM_FirstCrowd(benchmark::State& state)
{
    const auto told = static_cast<VstInt32>(state.range(0));
    Rig rig(told, 512);
    platform::vst2::VstEventBlock ev(65536);
    for (size_t i = 0; i < 65536; ++i)
        ev.addMidi(VstInt32(i / 128), 0x80, uint8_t(i % 128), 0);
    for (auto _ : state)
    {
        state.PauseTiming();
        rig.plugin.suspend();
        rig.plugin.setBlockSize(told);
        rig.plugin.resume();
        state.ResumeTiming();
        rig.call(ev.events(), 512);
    }
    state.SetItemsProcessed(state.iterations() * 65536);
}

// Processor time of this thread, in seconds.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void BM_CrowdedHost(benchmark::State& state)
{
    constexpr VstInt32 kTold = 2048;
    constexpr VstInt32 kCall = 64;
    constexpr int kPerCall = 2000;
    constexpr double kAudio = double(kCall) / 44100.0;
    Rig rig(kTold);
    // Deltas anywhere in the told block ahead.
    const auto lists = listsAhead(kPerCall, uint32_t(kTold), 54321);
    // Fill the queue before timing: the host has kept it crowded for a while.
    size_t k = 0;
    for (; k < 2 * lists.size(); ++k)
        rig.call(lists[k % lists.size()]->events(), kCall);
    int64_t over = 0;
    for (auto _ : state)
    {
        const double start = threadSeconds();
        rig.call(lists[k++ % lists.size()]->events(), kCall);
        over += threadSeconds() - start > kAudio;
    }
    state.SetItemsProcessed(state.iterations() * kPerCall);
    state.counters["waiting"] = double(rig.plugin.eventsGet().waiting());
    state.counters["over"] = double(over) / double(state.iterations());
}

} // namespace

BENCHMARK(BM_Sorted)->Arg(64)->Arg(8192);
BENCHMARK(BM_Falling)->Arg(64)->Arg(8192);
BENCHMARK(BM_OverFull)->Arg(64)->Arg(8192);
BENCHMARK(BM_Held)->Args({64, 64})->Args({64, 2000})->Args({8192, 64})->Args({8192, 2000});
BENCHMARK(BM_LongerThanTold)->Arg(0)->Arg(512);
BENCHMARK(BM_OverFullLongerThanTold)->Arg(0)->Arg(512);
BENCHMARK(BM_Crowd)->Args({16384, 8192})->Args({65536, 8192})->Args({65536, 65536});
BENCHMARK(BM_EndingFlood)->ArgsProduct({{0, 1, 2}, {8192, 65536}});
BENCHMARK(BM_FirstCrowd)->Arg(512)->Arg(65536);
BENCHMARK(BM_CrowdedHost);
