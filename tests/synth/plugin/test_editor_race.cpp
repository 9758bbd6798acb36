// The hand-over from the thread that drives the core to the editor's GUI
// thread. An executable of its own without the test kit's allocator hooks,
// so that it also runs in the ThreadSanitizer tree (TW_TSAN).
#include <atomic>
#include <thread>

#include "tests/synth/plugin/EditorFixture.h"

using qn::test::EditorTest;

namespace
{

// The host's audio thread automates parameters and sends notes, program
// changes and controllers while the GUI thread idles and paints: the
// engine reports through the editor's link, values meet only in atomics.
// Run in the sanitizer trees (ThreadSanitizer with TW_TSAN).
TEST_F(EditorTest, TheAudioThreadHandsValuesOverWhileTheWindowDraws)
{
    constexpr VstInt32 kBlock = 256;
    plugin->setSampleRate(44100.0f);
    plugin->setBlockSize(kBlock);
    plugin->resume();
    openHeadless();
    std::atomic<bool> stop{false};
    std::atomic<unsigned> blocks{0};
    std::thread audio(
        [&]
        {
            std::vector<float> out(kBlock);
            float* outputs[1] = {out.data()};
            VstMidiEvent event{};
            event.type = kVstMidiType;
            event.byteSize = sizeof event;
            struct
            {
                VstInt32 numEvents;
                VstIntPtr reserved;
                VstEvent* events[1];
            } list{1, 0, {reinterpret_cast<VstEvent*>(&event)}};
            static constexpr uint8_t kStatus[] = {0x90, 0xC0, 0xB0, 0x80};
            for (unsigned i = 0; !stop.load(); ++i)
            {
                plugin->setParameter(static_cast<int>(i % 91), static_cast<float>(i % 128) / 127.0f);
                event.midiData[0] = static_cast<char>(kStatus[i % 4]);
                event.midiData[1] = static_cast<char>(i % 100);
                event.midiData[2] = 64;
                plugin->processEvents(reinterpret_cast<VstEvents*>(&list));
                plugin->processReplacing(nullptr, outputs, kBlock);
                blocks.fetch_add(1);
            }
        });
    for (int round = 0; round < 100 || blocks.load() < 100; ++round)
    {
        editor->idle();
        editor->getFrame()->update();
    }
    stop = true;
    audio.join();

    // What came last is what shows (the engine takes automation at the
    // start of its next block).
    plugin->setParameter(0, 64 / 127.0f); // on the engine's 1/127 steps
    plugin->setParameter(73, 1.0f);
    std::vector<float> out(kBlock);
    float* outputs[1] = {out.data()};
    plugin->processReplacing(nullptr, outputs, kBlock);
    editor->idle();
    EXPECT_FLOAT_EQ(editor->controlGet(0)->getValue(), 64 / 127.0f);
    EXPECT_EQ(menu(73)->getCurrent(), 48);
}

} // namespace
