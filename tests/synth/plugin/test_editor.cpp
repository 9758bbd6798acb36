// qn-0's editor, headless: what the panel shows of the core, what its
// controls send to the host, the File menu with the open dialog and the
// recent files, the program menu, the views, the MIDI light, and open/close
// without leftovers.
#include <malloc.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <string>

#include "platform/ui/Input.h"
#include "tests/kit/SoundFontWriter.h"
#include "synth/engine/MSynPartGs.h"
#include "tests/synth/plugin/EditorFixture.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using qn::test::automations;
using qn::test::EditorTest;

namespace
{

using Sent = std::vector<std::pair<int, float>>;

uint32_t gNow = 0;
uint32_t testClock()
{
    return gNow;
}

size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

TEST_F(EditorTest, OpenShowsTheCoreAndEveryControlOfThePanel)
{
    plugin->setParameter(0, 0.25f);
    plugin->setParameter(3, 1.0f);
    openHeadless();
    EXPECT_FLOAT_EQ(editor->controlGet(0)->getValue(), 0.25f);
    EXPECT_FLOAT_EQ(editor->controlGet(71)->getValue(), coreValue(71));
    EXPECT_EQ(menu(3)->getCurrent(), 48); // +24
    EXPECT_EQ(entryText(3, 24), " +0");
    EXPECT_EQ(entryText(97, 0), "0: -----"); // no file: five dashes
    EXPECT_EQ(menu(92)->getNbEntries(), 4);  // File, -, Open..., Close
    for (long tag : {8L, 64L, 65L, 96L})
        EXPECT_EQ(menu(tag)->getNbEntries(), 1) << tag;
    EXPECT_EQ(menu(68)->getNbEntries(), 128);
    // No file holds no program: the current one shows as the extra entry.
    EXPECT_EQ(editor->programCountGet(), 0);
    EXPECT_EQ(currentText(70), "0: -----");
    // Keys go to the host only while the window exists.
    EXPECT_TRUE(plugin->keysRequired());
    editor->close();
    EXPECT_FALSE(plugin->keysRequired());
    EXPECT_EQ(editor->controlGet(0), nullptr);
    EXPECT_TRUE(automations().empty()); // showing values sends nothing
}

TEST_F(EditorTest, ControlsSendAutomation)
{
    openHeadless();
    choose(3, 24); // master key entry 24: +0
    EXPECT_EQ(automations(), (Sent{{3, 0.5f}}));

    // Program stepping clamps, and the clamped value is still sent.
    struct Case
    {
        int from;
        long button;
        int to;
    };
    for (const Case& c : {Case{3, 100, 0}, Case{127, 99, 127}, Case{64, 101, 74}, Case{5, 98, 4}})
    {
        plugin->setParameter(70, c.from / 127.0f);
        automations().clear();
        press(c.button);
        release(c.button);
        EXPECT_EQ(automations(), (Sent{{70, c.to / 127.0f}})) << c.from << " tag " << c.button;
    }

    // A held button steps once: a second press report without a release
    // does nothing.
    plugin->setParameter(70, 10 / 127.0f);
    automations().clear();
    press(99);
    editor->valueChanged(nullptr, editor->controlGet(99)); // still held
    release(99);
    press(99);
    release(99);
    EXPECT_EQ(automations(), (Sent{{70, 11 / 127.0f}, {70, 12 / 127.0f}}));

    // Setup: resets and the bank-select switch with its check mark.
    automations().clear();
    choose(94, 3);
    EXPECT_EQ(automations(), (Sent{{81, 0.5f}, {82, 0.5f}}));
    choose(94, 6);
    EXPECT_EQ(automations().back(), (std::pair<int, float>{9, 1.0f}));
    EXPECT_TRUE(menu(94)->isCheckEntry(6));
    EXPECT_EQ(menu(94)->getCurrent(), 0);

    // With bank select ignored, a bank choice is undone and nothing is sent.
    automations().clear();
    choose(68, 5);
    EXPECT_TRUE(automations().empty());
    EXPECT_EQ(menu(68)->getCurrent(), 0);
    // and a variation step does nothing either.
    press(103);
    release(103);
    EXPECT_TRUE(automations().empty());
    choose(94, 6);
    choose(68, 5);
    EXPECT_EQ(automations().back(), (std::pair<int, float>{68, 5 / 127.0f}));

    // Keys with Shift and the wheel step the program.
    plugin->setParameter(70, 20 / 127.0f);
    automations().clear();
    VstKeyCode key{'e', 0, MODIFIER_SHIFT};
    EXPECT_TRUE(editor->onKeyDown(key));
    key.modifier = 0;
    EXPECT_FALSE(editor->onKeyDown(key));
    EXPECT_TRUE(editor->onWheel(1.0f));
    EXPECT_EQ(automations(), (Sent{{70, 30 / 127.0f}, {70, 29 / 127.0f}}));
}

TEST_F(EditorTest, AProgramChoiceNeedsARealEntry)
{
    openHeadless();
    automations().clear();
    // The program menu holds only the extra entry (no file): choosing it,
    // or a menu with no selection at all, sends nothing.
    editor->valueChanged(nullptr, menu(70));
    menu(70)->removeAllEntry();
    ASSERT_EQ(menu(70)->getCurrent(nullptr, false), -1);
    editor->valueChanged(nullptr, menu(70));
    EXPECT_TRUE(automations().empty());
    // A slot the slot menu does not have is left alone.
    editor->setParameter(17, 0.0f);
    editor->setParameter(63, 0.0f);
    editor->idle();
    EXPECT_EQ(menu(97)->getNbEntries(), 1);
}

// The keys of an open option menu start from its checked entry: Return
// keeps the choice, Down and Up move one entry from it (wrapping at the
// ends), and Right goes to the next column of the program list (128
// entries in several columns) instead of back to the first program.
TEST_F(EditorTest, MenuKeysStartFromTheCheckedEntry)
{
    const bool gm = qn::test::haveGmSoundFont();
    if (gm)
    {
        ASSERT_TRUE(core().setParameterChunk(16, const_cast<char*>(qn::test::kGmSoundFont)));
    }
    openHeadless();
    editor->idle();
    editor->idle();
    using platform::ui::VK_DOWN, platform::ui::VK_RETURN, platform::ui::VK_RIGHT, platform::ui::VK_UP;
    struct Case
    {
        long tag;
        int last; // the value of the last entry
        int checked;
        std::vector<unsigned> keys;
        int chosen; // -1: past the first column
    };
    const Case cases[] = {
        {3, 48, 30, {VK_RETURN}, 30},          {3, 48, 30, {VK_DOWN, VK_RETURN}, 31},
        {3, 48, 30, {VK_UP, VK_RETURN}, 29},   {3, 48, 48, {VK_DOWN, VK_RETURN}, 0},
        {3, 48, 0, {VK_UP, VK_RETURN}, 48},    {70, 127, 5, {VK_RETURN}, 5},
        {70, 127, 5, {VK_DOWN, VK_RETURN}, 6}, {70, 127, 5, {VK_RIGHT, VK_RETURN}, -1},
    };
    for (const Case& c : cases)
    {
        if (c.tag == 70 && !gm)
            continue; // the program list needs a file
        SCOPED_TRACE(::testing::Message()
                     << "menu " << c.tag << " from " << c.checked << ", " << c.keys.size() << " keys");
        plugin->setParameter(static_cast<VstInt32>(c.tag),
                             static_cast<float>(c.checked) / static_cast<float>(c.last));
        editor->idle();
        editor->idle();
        ASSERT_EQ(menu(c.tag)->getCurrent(), c.checked);
        automations().clear();
        headless().InjectClick(context(), platform::ui::MouseButton::Left, centre(menu(c.tag)));
        ASSERT_TRUE(headless().MenuOpen());
        for (unsigned vk : c.keys)
        {
            headless().InjectKeyDown(context(), vk);
            headless().InjectKeyUp(context(), vk);
        }
        EXPECT_FALSE(headless().MenuOpen());
        ASSERT_EQ(automations().size(), 1u);
        EXPECT_EQ(automations()[0].first, c.tag);
        const int sent = static_cast<int>(std::lround(automations()[0].second * static_cast<float>(c.last)));
        if (c.chosen >= 0)
        {
            EXPECT_EQ(sent, c.chosen);
        }
        else
        {
            EXPECT_GT(sent, c.checked + 1);
        }
        EXPECT_EQ(menu(c.tag)->getCurrent(), sent);
    }
}

TEST_F(EditorTest, OpenDialogLoadsTheFileAndIdleListsItsPrograms)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    openHeadless();
    headless().QueueFileAnswer(std::string(qn::test::kGmSoundFont));
    choose(92, 2);
    const platform::ui::FileDialogRequest& asked = headless().FileRequests().back();
    EXPECT_EQ(asked.title, "Open");
    ASSERT_EQ(asked.filters.size(), 3u);
    EXPECT_EQ(asked.filters[2].extensions, std::vector<std::string>{"dls"});
    EXPECT_EQ(entryText(97, 0), "0: TimGM6mb.sf2");
    EXPECT_EQ(menu(92)->getCurrent(), 0);
    EXPECT_EQ(menu(92)->getNbEntries(), 6); // the file is now the recent one
    EXPECT_EQ(entryText(92, 5), qn::test::kGmSoundFont);

    editor->idle(); // rebuilds the program menu
    ASSERT_GT(editor->programCountGet(), 100);
    const std::regex form(R"(\d+: .+)");
    for (long i = 0; i < editor->programCountGet(); ++i)
        EXPECT_TRUE(std::regex_match(entryText(70, i), form)) << entryText(70, i);
    EXPECT_EQ(entryText(70, 0), "0: Piano 1");
    editor->idle(); // selects the current program
    EXPECT_EQ(currentText(70), "0: Piano 1");
    EXPECT_EQ(menu(70)->getNbEntries(), editor->programCountGet());

    // A program from the menu goes to the host.
    automations().clear();
    choose(70, 5);
    EXPECT_EQ(automations(), (Sent{{70, 5 / 127.0f}}));
    // A program the file lacks shows as an extra entry after a separator.
    plugin->setParameter(70, 1.0f);
    editor->idle();
    EXPECT_EQ(currentText(70), "127: Gun Shot");
    plugin->setParameter(68, 100 / 127.0f);
    plugin->setParameter(70, 1.0f);
    editor->idle();
    editor->idle();
    EXPECT_EQ(currentText(70), "127: -----");
    EXPECT_EQ(entryText(70, menu(70)->getNbEntries() - 2), "-");
}

TEST_F(EditorTest, ProgramButtonsAndKnobsActWhileTheHostMakesNoProcessCall)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    ASSERT_TRUE(core().setParameterChunk(16, const_cast<char*>(qn::test::kGmSoundFont)));
    // The host resumes the plug-in and then, its transport stopped, makes
    // only idle calls.
    plugin->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    openHeadless();
    editor->idle();
    ASSERT_EQ(currentText(70), "0: Piano 1");
    press(99); // program +1
    release(99);
    editor->idle();
    editor->idle();
    EXPECT_EQ(core().synPartGet(0, 0)->programChangeGet(), 1);
    EXPECT_EQ(currentText(70), "1: Piano 2");
    // The part volume knob dragged up.
    const platform::ui::Point knob = centre(editor->controlGet(71));
    const int before = core().synPartGet(0, 0)->controlChangeGet(7);
    headless().InjectMouseDown(context(), platform::ui::MouseButton::Left, knob);
    headless().InjectMouseMove(context(), {knob.x, knob.y - 30});
    headless().InjectMouseUp(context(), platform::ui::MouseButton::Left, {knob.x, knob.y - 30});
    editor->idle();
    const int after = core().synPartGet(0, 0)->controlChangeGet(7);
    EXPECT_GT(after, before);
    EXPECT_EQ(after, qn_16Core::float2Int(coreValue(71), 127));

    // A process call after the pause takes up from there.
    std::vector<float> out(64);
    float* o[1] = {out.data()};
    plugin->processReplacing(nullptr, o, 64);
    EXPECT_EQ(core().synPartGet(0, 0)->programChangeGet(), 1);
}

TEST_F(EditorTest, AStateRestoredWhileOpenShowsItsFileAndValuesAtTheNextIdle)
{
    if (!qn::test::haveGmSoundFont())
        GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)";
    openHeadless();
    void* data = nullptr;
    const VstInt32 size = plugin->getChunk(&data, false);
    ASSERT_EQ(size, qn_16Core::kChunkSize);
    std::vector<uint8_t> chunk(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    std::strcpy(reinterpret_cast<char*>(chunk.data() + qn_16Core::kPathOffset), qn::test::kGmSoundFont);
    const float volume = 0.5f;
    std::memcpy(chunk.data(), &volume, sizeof volume);
    ASSERT_EQ(plugin->setChunk(chunk.data(), size, false), size);
    EXPECT_EQ(entryText(97, 0), "0: -----"); // nothing drawn changes before idle
    editor->idle();
    EXPECT_EQ(entryText(97, 0), "0: TimGM6mb.sf2");
    EXPECT_FLOAT_EQ(editor->controlGet(0)->getValue(), 0.5f);
    editor->idle();
    editor->idle();
    EXPECT_EQ(currentText(70), "0: Piano 1");
}

TEST_F(EditorTest, RecentFilesFillTheFileMenuAndLoadFromIt)
{
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i)
    {
        files.push_back(tmp / ("sound" + std::to_string(i) + ".sf2"));
        ASSERT_TRUE(tw::kit::writeBytes(
            files.back(), tw::kit::simpleSoundFont(tw::kit::oneCycleSine(64), 0, 64, 60).build()));
        ASSERT_TRUE(core().setParameterChunk(16, const_cast<char*>(files.back().c_str())));
    }
    openHeadless();
    ASSERT_EQ(menu(92)->getNbEntries(), 10);
    EXPECT_EQ(entryText(92, 5), files[4]); // newest first
    choose(92, 7);                         // the third most recent
    EXPECT_EQ(entryText(97, 0), "0: sound2.sf2");
    EXPECT_EQ(entryText(92, 5), files[2]);
    EXPECT_EQ(menu(92)->getNbEntries(), 10);

    // Close empties the slot.
    choose(92, 3);
    EXPECT_EQ(entryText(97, 0), "0: --------");
    editor->idle();
    EXPECT_EQ(editor->programCountGet(), 0);
}

TEST_F(EditorTest, AFileThatFailsOrDoesNotFitLeavesTheSlotEmptyAndSaysWhy)
{
    openHeadless();
    headless().QueueFileAnswer(tmp / "missing.sf2");
    choose(92, 2);
    EXPECT_EQ(entryText(97, 0), "0: --------");
    EXPECT_EQ(menu(92)->getNbEntries(), 4); // not among the recent files
    EXPECT_FALSE(platform::MessageSink::Drain().empty());

    // A path longer than the state's 260-byte field is never cut to another
    // file's name: it is refused with a message.
    const std::string longPath = tmp.path() + "/" + std::string(300, 'x') + ".sf2";
    headless().QueueFileAnswer(longPath);
    choose(92, 2);
    EXPECT_EQ(entryText(97, 0), "0: --------");
    ASSERT_FALSE(headless().Messages().empty());
    EXPECT_NE(headless().Messages().back().text.find("too long"), std::string::npos);
    char path[260] = {};
    core().getParameterChunk(16, path);
    EXPECT_STREQ(path, "");
}

TEST_F(EditorTest, ViewsFollowRequestsAcrossCloseAndOpen)
{
    openHeadless();
    choose(95, 3); // About...
    EXPECT_EQ(editor->viewRequestGet(), 0);
    editor->idle();
    EXPECT_EQ(editor->viewShownGet(), 0);
    auto* about = dynamic_cast<DialogViewAbout*>(editor->dialogGet(0));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(editor->getFrame()->isChild(about->viewGet()));
    EXPECT_STREQ(about->versionLabelGet()->textGet(), "Version 4.0.4 (VST 2.4/VSTGUI 3.0)");
    EXPECT_FALSE(editor->getFrame()->isChild(editor->ledGet()));

    // While it shows, panel controls are not the panel's: nothing is sent.
    automations().clear();
    editor->valueChanged(nullptr, editor->controlGet(0));
    EXPECT_TRUE(automations().empty());

    // The request survives close and open.
    editor->close();
    ASSERT_TRUE(editor->open(nullptr));
    editor->idle();
    EXPECT_EQ(editor->viewShownGet(), 0);
    // Its close button returns to the panel at the next idle.
    headless().InjectClick(context(), platform::ui::MouseButton::Left, {517, 248});
    EXPECT_EQ(editor->viewRequestGet(), -1);
    editor->idle();
    EXPECT_EQ(editor->viewShownGet(), -1);
    EXPECT_TRUE(editor->getFrame()->isChild(editor->ledGet()));

    // Suspend covers the panel with the inactive view; resume removes it.
    plugin->suspend();
    editor->idle();
    EXPECT_EQ(editor->viewShownGet(), 1);
    EXPECT_TRUE(editor->getFrame()->isChild(editor->dialogGet(1)->viewGet()));
    plugin->resume();
    editor->idle();
    EXPECT_EQ(editor->viewShownGet(), -1);
}

TEST_F(EditorTest, TheMidiLightGoesOutAfter300Milliseconds)
{
    openHeadless();
    editor->tickSourceSet(&testClock);
    CLed* led = editor->ledGet();
    gNow = 0xFFFFFF00u; // the tick count wraps in between
    editor->midiIn(0);
    editor->idle();
    EXPECT_TRUE(led->lit);
    EXPECT_EQ(led->getValue(), 1.0f);
    gNow += 300;
    editor->idle();
    EXPECT_TRUE(led->lit);
    gNow += 1;
    editor->idle();
    EXPECT_FALSE(led->lit);
    EXPECT_EQ(led->getValue(), 0.0f);

    // Another part, or a note while the about view shows, lights nothing.
    editor->midiIn(1);
    editor->idle();
    EXPECT_FALSE(led->lit);
    editor->viewRequestSet(0);
    editor->idle();
    editor->midiIn(0);
    editor->idle();
    EXPECT_FALSE(led->lit);
    editor->viewRequestSet(-1);
    editor->idle();
    editor->midiIn(0);
    editor->idle();
    EXPECT_TRUE(led->lit);

    // A note from the engine reaches the light the same way.
    gNow += 1000;
    editor->idle();
    ASSERT_FALSE(led->lit);
    const uint8_t note[2] = {60, 100};
    MMidEvent e;
    e.status = 0x90;
    e.length = 2;
    e.data = note;
    core().channelMessageSet(&e);
    editor->idle();
    EXPECT_TRUE(led->lit);
    editor->tickSourceSet(nullptr);
}

TEST_F(EditorTest, OpeningAndClosingAHundredTimesLeavesNothingBehind)
{
    size_t before = 0;
    for (int round = 0; round < 120; ++round)
    {
        // After the first-use caches of the font and drawing libraries,
        // which grow over the first few dozen windows up to their limits.
        if (round == 20)
            before = heapInUse();
        ASSERT_TRUE(editor->open(nullptr));
        editor->idle();
        if (round % 3 == 0)
            editor->viewRequestSet(round % 2 ? 0 : -1);
        editor->close();
    }
    // A hundred rounds: even 50 bytes left behind per window would exceed
    // this bound (one frame with its surface and controls is far more).
    EXPECT_LT(heapInUse(), before + 4096);
}

} // namespace
