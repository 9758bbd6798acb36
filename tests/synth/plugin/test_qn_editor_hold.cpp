// The editor's hold on the engine against the audio thread's claim. A list
// that finds qn-0's queue full while the editor holds the engine waits for
// the hold to end, and that wait lasts the hold itself whatever the two
// threads' priorities and cores: rows run the audio thread at real-time
// priority (SCHED_FIFO) on the very core of the thread that holds the
// engine, where a wait that only gives the processor away keeps the holder
// from ever running, alone and with a busy real-time thread of lower
// priority on that core, which would run ahead of an ordinary holder. Where
// the system refuses real-time priority those rows skip and say so.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "platform/vst2/VstEventBlock.h"
#include "synth/engine/MSynPartGs.h"
#include "synth/plugin/qn_16.h"
#include "tests/kit/AllocationCounter.h"
#include "tests/synth/plugin/GmPluginFixture.h"

namespace
{

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A thread on one core at a scheduling policy and priority. error() is
// pthread_create's answer: EPERM where the system refuses the policy.
class PinnedThread
{
  public:
    PinnedThread(int cpu, int policy, int priority, std::function<void()> body) : body_(std::move(body))
    {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        pthread_attr_setaffinity_np(&attr, sizeof set, &set);
        pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attr, policy);
        sched_param param{};
        param.sched_priority = priority;
        pthread_attr_setschedparam(&attr, &param);
        error_ = pthread_create(&thread_, &attr, &PinnedThread::run, this);
        pthread_attr_destroy(&attr);
    }
    ~PinnedThread() { join(); }
    PinnedThread(const PinnedThread&) = delete;
    PinnedThread& operator=(const PinnedThread&) = delete;

    int error() const { return error_; }
    void join()
    {
        if (error_ == 0 && !joined_)
            pthread_join(thread_, nullptr);
        joined_ = true;
    }
    // Ordinary scheduling from now on: the way out of a wait that would
    // never end at real-time priority.
    void lower()
    {
        sched_param param{};
        if (error_ == 0 && !joined_)
            pthread_setschedparam(thread_, SCHED_OTHER, &param);
    }

  private:
    static void* run(void* self)
    {
        static_cast<PinnedThread*>(self)->body_();
        return nullptr;
    }
    std::function<void()> body_;
    pthread_t thread_{};
    int error_ = 0;
    bool joined_ = false;
};

// The first core this process may run on.
int firstCpu()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                return c;
    return 0;
}

// 20000 controller values over one call's 512 samples, more than twice what
// the queue holds; each controller's last value comes in the last events.
constexpr uint8_t kControllers[] = {1, 7, 10, 11, 91, 93};
constexpr int kCrowd = 20000;

void giveCrowd(platform::vst2::VstEventBlock& block, std::map<uint8_t, uint8_t>& last)
{
    block.clear();
    for (int i = 0; i < kCrowd; ++i)
    {
        const uint8_t c = kControllers[i % 6], v = uint8_t((i * 7 + i / 6) % 128);
        block.addMidi(VstInt32(i * 512L / kCrowd), 0xB0, c, v);
        last[c] = v;
    }
}

std::unique_ptr<qn_16> plugin()
{
    auto p = std::make_unique<qn_16>(&qn::test::versionHost);
    p->setSampleRate(44100.0f);
    p->setBlockSize(512);
    p->resume();
    return p;
}

// Renders until nothing waits; every controller then holds its last value.
void expectEveryEventPlayed(qn_16& p, const std::map<uint8_t, uint8_t>& last)
{
    std::vector<float> out(512);
    float* outs[1] = {out.data()};
    for (int k = 0; k < 16 && !p.eventsGet().empty(); ++k)
        p.processReplacing(nullptr, outs, 512);
    EXPECT_TRUE(p.eventsGet().empty()) << p.eventsGet().waiting() << " events never played";
    MSynPartGs& part = *p.coreGet()->synPartGet(0, 0);
    for (const auto& [c, v] : last)
        EXPECT_EQ(int(part.controlChangeGet(c)), int(v)) << "controller " << int(c);
}

struct HeldCall
{
    int refused = 0;        // pthread_create's answer for a real-time thread
    bool held = false;      // the holder took the engine
    bool stuck = false;     // the call had not returned 5 s after the hold's length
    double callMs = 0;      // processEvents from its call to its return
    double afterHoldMs = 0; // its return after the hold ended (negative: before)
    long allocations = 0;   // on the audio thread during the call
};

// The engine held by an ordinary thread on `cpu` for `holdMs` from the start
// of processEvents, which runs on an audio thread at SCHED_FIFO 10 on the
// same core; with `busy`, a thread at SCHED_FIFO 5 spins on that core for up
// to 3 s meanwhile.
HeldCall callWhileHeld(qn_16& p, VstEvents* list, int cpu, int holdMs, bool busy)
{
    HeldCall r;
    std::atomic<bool> ready{false}, abandon{false}, stop{false}, returned{false};
    std::atomic<int64_t> callStart{0}, callEnd{0}, holdEnd{0};
    // The hold busies its thread, as the editor's engine calls do.
    PinnedThread holder(cpu, SCHED_OTHER, 0,
                        [&]
                        {
                            r.held = p.coreGet()->guiEnter();
                            ready = true;
                            if (!r.held)
                                return;
                            for (;;)
                            {
                                const int64_t s = callStart.load();
                                if (abandon || (s != 0 && nowNs() >= s + int64_t(holdMs) * 1'000'000))
                                    break;
                            }
                            holdEnd = nowNs();
                            p.coreGet()->guiLeave();
                        });
    while (!ready)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    auto refused = [&](int error)
    {
        r.refused = error;
        abandon = stop = true;
        return r;
    };
    if (!r.held)
        return refused(0);
    std::optional<PinnedThread> spinner;
    if (busy)
    {
        spinner.emplace(cpu, SCHED_FIFO, 5,
                        [&]
                        {
                            const int64_t until = nowNs() + 3'000'000'000;
                            while (!stop && nowNs() < until)
                            {
                            }
                        });
        if (spinner->error() != 0)
            return refused(spinner->error());
    }
    PinnedThread audio(cpu, SCHED_FIFO, 10,
                       [&]
                       {
                           tw::kit::CountOnlyThisThread();
                           tw::kit::AllocationCount() = 0;
                           tw::kit::AllocationCounting() = true;
                           callStart = nowNs();
                           p.processEvents(list);
                           callEnd = nowNs();
                           tw::kit::AllocationCounting() = false;
                           r.allocations = tw::kit::AllocationCount();
                           tw::kit::CountAllThreads();
                           returned = true;
                       });
    if (audio.error() != 0)
        return refused(audio.error());
    const int64_t giveUp = nowNs() + (int64_t(holdMs) + 5000) * 1'000'000;
    while (!returned && nowNs() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!returned)
    {
        r.stuck = true;
        audio.lower();
        if (spinner)
            spinner->lower();
    }
    audio.join();
    stop = true;
    spinner.reset();
    holder.join();
    r.callMs = double(callEnd - callStart) / 1e6;
    r.afterHoldMs = double(callEnd - holdEnd) / 1e6;
    return r;
}

class EditorHold : public qn::test::GmPluginTest
{
};

// The audio thread at real-time priority on the holder's core: the call
// returns within a few milliseconds of the hold's end (bounded at 200 ms,
// where a wait the holder cannot end lasts until the kernel throttles
// real-time threads, about a second, or for ever where it does not), and
// every event plays.
TEST_F(EditorHold, AFullQueueAtRealTimePriorityWaitsOnlyAsLongAsTheHoldOnItsCore)
{
    struct Row
    {
        const char* what;
        int holdMs;
        bool busy;
    };
    const Row rows[] = {
        {"a 1 ms hold", 1, false},
        {"a 20 ms hold", 20, false},
        {"a 1 ms hold, a busy real-time thread of lower priority on the core", 1, true},
        {"a 20 ms hold, a busy real-time thread of lower priority on the core", 20, true},
    };
    const int cpu = firstCpu();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        auto p = plugin();
        platform::vst2::VstEventBlock block(kCrowd, 0);
        std::map<uint8_t, uint8_t> last;
        giveCrowd(block, last);
        const HeldCall c = callWhileHeld(*p, block.events(), cpu, row.holdMs, row.busy);
        if (c.refused == EPERM)
            GTEST_SKIP() << "the system refuses real-time priority (SCHED_FIFO: EPERM), so the audio thread "
                            "cannot be made to outrank the holder here";
        ASSERT_EQ(c.refused, 0) << std::strerror(c.refused);
        ASSERT_TRUE(c.held) << "the engine was not free to hold";
        EXPECT_FALSE(c.stuck) << "processEvents had not returned " << row.holdMs + 5000 << " ms on";
        EXPECT_LE(c.callMs, row.holdMs + 200.0) << "returned " << c.afterHoldMs << " ms after the hold ended";
        EXPECT_GE(c.afterHoldMs, 0.0) << "returned while the engine was held";
        EXPECT_EQ(c.allocations, 0);
        std::printf("MEASURE %s: call %.2f ms, after hold end %.2f ms\n", row.what, c.callMs, c.afterHoldMs);
        expectEveryEventPlayed(*p, last);
    }
}

// A host that gives a list from inside the editor's hold, on the thread
// that holds it: the wait would never end, so the list plays on the engine
// that thread already holds, and the hold is still its own afterwards.
TEST_F(EditorHold, AFullQueueOnTheHoldersOwnThreadPlaysWithoutWaiting)
{
    auto p = plugin();
    platform::vst2::VstEventBlock block(kCrowd, 0);
    std::map<uint8_t, uint8_t> last;
    giveCrowd(block, last);
    std::atomic<bool> done{false};
    bool took = false, heldAfter = false;
    std::thread host(
        [&]
        {
            took = p->coreGet()->guiEnter();
            if (took)
            {
                p->processEvents(block.events());
                heldAfter = !p->coreGet()->audioEnter();
                p->coreGet()->guiLeave();
            }
            done = true;
        });
    for (int ms = 0; !done && ms < 10000; ++ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!done)
    {
        // Nothing can end that wait from outside.
        std::fprintf(stderr, "processEvents on the thread that holds the engine never returned\n");
        std::abort();
    }
    host.join();
    ASSERT_TRUE(took) << "the engine was not free to hold";
    EXPECT_TRUE(heldAfter) << "the list ended the editor's hold";
    expectEveryEventPlayed(*p, last);
}

// The editor's hold and the audio thread's claims on two threads at random
// moments: never both at once, a claim that waits always gets the engine,
// and a hold never nests. QN_EDITOR_HOLD_SEED sets the seed.
TEST_F(EditorHold, TheEditorsHoldAndTheAudioThreadsClaimsNeverOverlap)
{
    auto p = plugin();
    qn_16Core& core = *p->coreGet();
    const char* seedText = std::getenv("QN_EDITOR_HOLD_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20260090u;
    constexpr int kRounds = 4000;
    std::atomic<bool> inside{false}, stop{false};
    std::atomic<int> overlaps{0}, nested{0}, holds{0};
    auto work = [&](std::mt19937& rng)
    {
        if (inside.exchange(true))
            ++overlaps;
        const int64_t until = nowNs() + int64_t(rng() % 50'000);
        while (nowNs() < until)
        {
        }
        inside = false;
    };
    std::thread editor(
        [&]
        {
            std::mt19937 rng(seed + 1);
            while (!stop)
            {
                if (core.guiEnter())
                {
                    ++holds;
                    if (core.guiEnter())
                        ++nested;
                    work(rng);
                    core.guiLeave();
                }
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 100));
            }
        });
    std::mt19937 rng(seed);
    int awaited = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        if (rng() % 2)
        {
            if (!core.audioEnter())
                continue;
        }
        else
        {
            ASSERT_TRUE(core.audioEnterAwaiting()) << "seed " << seed << ", round " << round;
            ++awaited;
        }
        work(rng);
        core.audioLeave();
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 100));
    }
    stop = true;
    editor.join();
    EXPECT_EQ(overlaps.load(), 0) << "seed " << seed;
    EXPECT_EQ(nested.load(), 0) << "seed " << seed;
    EXPECT_GT(holds.load(), 0);
    EXPECT_GT(awaited, 0);
}

} // namespace
