// The audio callbacks allocate nothing once running, including the block
// at which a new sound file is swapped in. The test binary replaces the
// global operator new to count allocations made while a flag is set. A
// crowd after the block size is told takes no page fault on the audio
// thread.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "platform/vst2/VstEventBlock.h"
#include "platform/win/MessageSink.h"
#include "synth/plugin/qn_16.h"
#include "tests/synth/plugin/TestFolders.h"
#include "tests/kit/AllocationCounter.h"

namespace
{
std::atomic<bool>& gCounting = tw::kit::AllocationCounting();
std::atomic<long>& gAllocations = tw::kit::AllocationCount();
} // namespace

namespace
{

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

TEST(Realtime, AudioCallbacksAllocateNothing)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    platform::MessageSink::SetEchoToStderr(false);
    qn::test::TempFolder tmp;
    qn::test::ScopedEnv config("XDG_CONFIG_HOME", tmp.path());
    qn_16 p(&host);
    p.setSampleRate(44100.0f);
    p.setBlockSize(256);
    p.resume();
    p.coreGet()->setParameterChunk(16,
                                   const_cast<char*>(qn::test::kGmSoundFont)); // waits for the audio thread

    platform::vst2::VstEventBlock ev(30000);
    std::vector<float> out(256);
    float* o[1] = {out.data()};
    const uint8_t gsVolume[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x04, 0x64, 0x58, 0xF7};
    gAllocations = 0;
    for (int block = 0; block < 200; ++block)
    {
        ev.clear();
        if (block % 10 == 0)
        {
            ev.addMidi(3, 0x90, static_cast<uint8_t>(48 + block % 24), 100);
            ev.addMidi(100, 0xB0, 74, static_cast<uint8_t>(block % 128));
            ev.addMidi(100, 0xE0, 0, 80);
            ev.addSysex(120, gsVolume, sizeof gsVolume);
        }
        if (block % 50 == 25) // more than the queue holds, in falling order
            for (int i = 0; i < 30000; ++i)
                ev.addMidi(255 - i % 256, static_cast<uint8_t>(i % 3 ? 0xB0 : 0x80),
                           static_cast<uint8_t>(i % 128), 0);
        if (block % 10 == 5)
        {
            ev.addMidi(0, 0x80, static_cast<uint8_t>(48 + (block - 5) % 24), 0);
            ev.addMidi(200, 0xC0, static_cast<uint8_t>(block % 8), 0);
        }
        if (block % 7 == 0)
        { // a host or editor changing parameters between blocks
            p.setParameter(81, static_cast<float>(block % 100) / 100.0f);
            p.setParameter(70, static_cast<float>(block % 5) / 127.0f);
        }
        if (block == 150)
            p.coreGet()->setParameterChunk(16, const_cast<char*>(qn::test::kGmSoundFont)); // another swap
        gCounting = block >= 20; // after warm-up (process-wide tables built on first use)
        if (!ev.empty())
            p.processEvents(ev.events());
        p.processReplacing(nullptr, o, 256);
        gCounting = false;
    }
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_FALSE(p.coreGet()->fileChangePending());
    platform::MessageSink::Drain();
}

// Minor page faults of the calling thread so far.
long threadFaults()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

// The host tells a block size (as many do at every start of playback), then
// gives 65536 note-offs in one list, three times the room: the audio thread
// takes no page fault while the plug-in renders ahead, whether the size
// told is new or the same as before.
TEST(Realtime, ACrowdAfterTheBlockSizeIsToldTakesNoPageFault)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "not under AddressSanitizer (it maps its own memory on the thread as it goes)";
#endif
    platform::MessageSink::SetEchoToStderr(false);
    platform::vst2::VstEventBlock crowd(65536), one(1);
    for (int i = 0; i < 65536; ++i)
        crowd.addMidi(i / 128, 0x80, static_cast<uint8_t>(i % 128), 0);
    one.addMidi(0, 0xB0, 1, 0);
    std::vector<float> out(65536, 0.0f);
    float* o[1] = {out.data()};
    {
        // The code of rendering ahead, and what the process builds on first
        // use, paged in by another instance: what is measured below is the
        // memory of the instance under test.
        qn_16 warm(&host);
        warm.setSampleRate(44100.0f);
        warm.setBlockSize(512);
        warm.resume();
        warm.processEvents(crowd.events());
        warm.processReplacing(nullptr, o, 512);
        warm.suspend();
    }
    qn_16 p(&host);
    p.setSampleRate(44100.0f);
    for (VstInt32 told : {65536, 65536, 512})
    {
        p.suspend();
        p.setBlockSize(told);
        p.resume();
        long faults = -1;
        // A fresh audio thread each time; its stack and the engine's path
        // are warmed by a call with one event first.
        std::thread audio(
            [&]
            {
                volatile char stack[128 << 10];
                for (size_t i = 0; i < sizeof stack; i += 4096)
                    stack[i] = 0;
                p.processEvents(one.events());
                p.processReplacing(nullptr, o, 512);
                const long before = threadFaults();
                p.processEvents(crowd.events());
                p.processReplacing(nullptr, o, 512);
                faults = threadFaults() - before;
            });
        audio.join();
        EXPECT_EQ(faults, 0) << "told " << told;
    }
    platform::MessageSink::Drain();
}

} // namespace
