// Framework core: parameter table, display texts, value paths, links,
// chunks, the event queue, and the MIDI side (note table, learning, tuning).
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "synth/plugin/effectCore.h"
#include "synth/plugin/pluginCore.h"

namespace
{

// A core with hooks that record what the MIDI side calls.
class RecordingCore : public pluginCore
{
  public:
    // Eight parameter slots, so indexes 0 to 7 are valid; the learn test below binds slot 5 and
    // uses 99 as an index outside them.
    RecordingCore() : pluginCore(0, 8, 1000) {}
    int noteOn(int note, int velocity) override
    {
        // Hook calls are kept as text, such as "on 60 100", so one comparison checks their kind,
        // order and arguments.
        calls.push_back("on " + std::to_string(note) + " " + std::to_string(velocity));
        return 0;
    }
    int noteOff(int note) override
    {
        calls.push_back("off " + std::to_string(note));
        return 0;
    }
    std::vector<std::string> calls;
};

std::string text(pluginCore& c, int kind, int index)
{
    // The preset text shows up in a failed comparison when getParameter writes nothing, instead of
    // an uninitialised buffer being read.
    char buf[64] = "unchanged";
    c.getParameter(kind, index, buf);
    return buf;
}

TEST(PluginCoreParameters, InvalidIndexAnswersMinusOneAndChangesNothing)
{
    pluginCore core(0, 4, 1000);
    core.addParameter(0, "gain", 9, 0.0f, 1.0f, 0.25f, false, 0);
    // With four slots, -1 is just below the valid range and 4 is the first index past it.
    for (int index : {-1, 4})
    {
        for (int kind = 0; kind <= 10; ++kind)
        {
            char buf[32] = "x";
            EXPECT_EQ(core.getParameter(kind, index, buf), -1.0f) << "kind " << kind << " index " << index;
        }
        EXPECT_FALSE(core.setParameter(index, 0.5f, true));
        EXPECT_FALSE(core.setParameterNormalized(index, 0.5f, true));
        EXPECT_EQ(core.getParameterChunk(index, nullptr), 0);
    }
    // An unknown kind on a valid index also gives -1, so the answer alone does not tell a bad kind
    // from a bad index.
    EXPECT_EQ(core.getParameter(11, 0, nullptr), -1.0f);
    EXPECT_EQ(core.getParameter(0, 0, nullptr), -1.0f); // text kind without text
    // Kind 4 is the numeric value and needs no text buffer. It still reads 0.25, so the refused
    // writes above did not land in slot 0.
    EXPECT_EQ(core.getParameter(4, 0, nullptr), 0.25f);
}

TEST(PluginCoreParameters, UndefinedRecordReadsAsZeroRecord)
{
    pluginCore core(0, 4, 1000);
    // Hosts take NaN for garbage: an empty range reads 0, and a record never
    // defined takes no value.
    EXPECT_EQ(core.getParameterNormalized(2), 0.0f);
    EXPECT_FALSE(core.setParameter(2, 0.5f, false));
    EXPECT_FALSE(core.setParameterNormalized(2, 0.5f, true));
    EXPECT_EQ(core.getParameter(4, 2, nullptr), 0.0f);
    EXPECT_EQ(text(core, 0, 2), "0.00");
    EXPECT_EQ(text(core, 1, 2), "");
    EXPECT_EQ(text(core, 2, 2), "Cents");
    EXPECT_EQ(core.getParameter(10, 2, nullptr), 0.0f);
}

TEST(PluginCoreParameters, DisplayTextsFollowTheUnitTypeWithoutTheLocale)
{
    // Hosts set LC_NUMERIC; number texts must not change with it.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The string setlocale returns may be overwritten by the next call, so it is copied before the
    // locale changes.
    std::string saved = old ? old : "C";
    // This locale writes a decimal comma, so a text formatted through it would read "0,50" instead
    // of "0.50".
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    struct Case
    {
        int type;
        float value;
        // Types 5 and 25 cut toward zero, so 7.9 shows "7" and -2.7 shows "-2". Type 20 keeps one
        // decimal, and 55.55f is stored slightly below 55.55, hence "55.5".
        const char* display;
        const char* label;
    } cases[] = {
        {9, 0.5f, "0.50", ""},       {6, -3.25f, "-3.25", "dB"}, {5, 7.9f, "7", " "},
        {25, -2.7f, "-2", "Frames"}, {20, 5.0f, "5.0", "%"},     {20, 55.55f, "55.5", "%"},
        {2, 0.0f, "Off", ""},        {2, 1.0f, "On", ""},        {24, 12.0f, "12.00", "Semitones"},
    };
    pluginCore core(0, 1, 1000);
    for (const Case& c : cases)
    {
        // Each pass defines slot 0 again, so addParameter has to replace the type and value of the
        // previous case.
        core.addParameter(0, "p", c.type, -100.0f, 100.0f, c.value, false, 0);
        EXPECT_EQ(text(core, 0, 0), c.display) << "type " << c.type;
        EXPECT_EQ(text(core, 2, 0), c.label) << "type " << c.type;
    }
    // The locale belongs to the whole process and would leak into later tests. The loop uses
    // EXPECT, not ASSERT, so a failed case still reaches this line.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(PluginCoreParameters, ValuePathsOnOffPlainNormalisedAndLog)
{
    pluginCore core(0, 4, 1000);
    core.addParameter(0, "switch", 2, 0.0f, 1.0f, 0.0f, false, 0);
    core.addParameter(1, "amount", 9, 0.0f, 100.0f, 0.0f, false, 0);
    core.addParameter(2, "freq", 27, 20.0f, 20000.0f, 20.0f, false, 0);

    // The switch turns on only above the middle: exactly 0.5 is accepted but stores 0, while 0.51
    // stores 1.
    EXPECT_TRUE(core.setParameter(0, 0.5f, false));
    EXPECT_EQ(core.getParameter(4, 0, nullptr), 0.0f);
    EXPECT_TRUE(core.setParameter(0, 0.51f, false));
    EXPECT_EQ(core.getParameter(4, 0, nullptr), 1.0f);
    EXPECT_EQ(text(core, 0, 0), "On");

    core.setParameter(1, 50.0f, false); // plain value
    EXPECT_EQ(core.getParameter(4, 1, nullptr), 50.0f);
    // The same call that took 50 as it stands takes 0.5 as a fraction of the range: 0.5 * 100 =
    // 50.
    core.setParameter(1, 0.5f, false); // normalised path
    EXPECT_EQ(core.getParameter(4, 1, nullptr), 50.0f);

    core.setParameterNormalized(2, 0.5f, false);
    // Type 27 is logarithmic: halfway between 20 and 20000 is 20 * sqrt(1000), about 632.46, where
    // a linear range would give 10010.
    EXPECT_NEAR(core.getParameter(4, 2, nullptr), 632.5f, 0.1f);
    EXPECT_NEAR(core.getParameterNormalized(2), 0.5f, 1e-6f);
}

TEST(PluginCoreParameters, LinksFollowEveryChangeAndLockedKeepsItsValue)
{
    pluginCore core(0, 2, 1000);
    core.addParameter(0, "level", 9, 0.0f, 1.0f, 0.2f, true, 0);
    // -1 lies outside the parameter's range, so a link that was never written can be recognised.
    float a = -1.0f, b = -1.0f;
    core.addEffectLink(0, &a);
    core.addEffectLink(0, &b);
    // On a locked parameter setParameter fails outright and leaves the links alone, unlike
    // setParameterNormalized below.
    EXPECT_FALSE(core.setParameter(0, 0.7f, false));
    EXPECT_EQ(a, -1.0f);
    // Locked: the value stays, the links are still rewritten.
    EXPECT_TRUE(core.setParameterNormalized(0, 0.7f, false));
    EXPECT_EQ(core.getParameter(4, 0, nullptr), 0.2f);
    EXPECT_EQ(a, 0.2f);
    EXPECT_EQ(b, 0.2f);
    EXPECT_EQ(text(core, 1, 0), "(Hidden)");
    // A true third argument overrides the lock, so the value changes and reaches the links.
    EXPECT_TRUE(core.setParameterNormalized(0, 0.7f, true));
    EXPECT_FLOAT_EQ(b, 0.7f);
}

TEST(PluginCoreParameters, StringChunkAlwaysEndsInsideItsBuffer)
{
    pluginCore core(0, 3, 1000);
    // The last argument is the chunk's size in bytes: 8 for the name, 0 for the empty one and 4
    // for the blob.
    core.addParameter(0, "name", 28, 0.0f, 1.0f, 0.0f, false, 8);
    core.addParameter(1, "empty", 28, 0.0f, 1.0f, 0.0f, false, 0);
    core.addParameter(2, "blob", 29, 0.0f, 1.0f, 0.0f, false, 4);
    char out[16];
    EXPECT_TRUE(core.setParameterChunk(0, const_cast<char*>("abcdefghijkl")));
    // Twelve letters go into 8 bytes, so seven are kept and the last byte is the terminator. The
    // returned size is the whole buffer, not the text length.
    ASSERT_EQ(core.getParameterChunk(0, out), 8);
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_TRUE(core.setParameterChunk(0, nullptr));
    core.getParameterChunk(0, out);
    // Null clears all eight bytes, so no tail of the old text remains in the chunk.
    EXPECT_EQ(std::string(out, 8), std::string(8, '\0'));
    // A string chunk of size 0 has no room even for a terminator, so the write is refused.
    EXPECT_FALSE(core.setParameterChunk(1, const_cast<char*>("x")));
    EXPECT_EQ(core.getParameterChunk(1, out), 0);
    // The zero in the second place would end a string copy early; type 29 has to carry all four
    // bytes through.
    const uint8_t bytes[4] = {1, 0, 2, 0};
    EXPECT_TRUE(core.setParameterChunk(2, const_cast<uint8_t*>(bytes)));
    uint8_t back[4] = {};
    EXPECT_EQ(core.getParameterChunk(2, back), 4);
    EXPECT_EQ(std::memcmp(back, bytes, 4), 0);
}

// ---- Event queue -------------------------------------------------------------

struct OrderListener : eventListener
{
    std::vector<int> seen;
    eventManager* queue = nullptr;
    void handleEvent(void* data) override
    {
        // The listener only reads the block and does not free it.
        const int id = *static_cast<int*>(data);
        seen.push_back(id);
        // Only event 1 queues another, and only when a queue is set, so the pass ends and the
        // replace test gets no extra event.
        if (id == 1 && queue)
        { // queues another one from inside the pass
            int* more = static_cast<int*>(std::malloc(sizeof(int)));
            *more = 3;
            // Time 0 is already due in the running pass, so the queue has to cope with growing
            // while it is delivering.
            queue->addEvent(this, 0, more, false);
        }
    }
};

int* block(int id)
{
    int* p = static_cast<int*>(std::malloc(sizeof(int)));
    *p = id;
    return p;
}

TEST(PluginCoreEvents, DueEventsRunInInsertionOrderAndLateOnesWait)
{
    eventManager q;
    OrderListener l;
    l.queue = &q;
    q.addEvent(&l, 10, block(1), false);
    q.addEvent(&l, 12, block(2), false);
    q.addEvent(&l, 13, block(4), false);
    // An event is due when its time is at or below the clock, so 10 and 12 run and 13 stays. Event
    // 3 has the earliest time, 0, yet runs after 2 because it was added later.
    q.update(12);
    EXPECT_EQ(l.seen, (std::vector<int>{1, 2, 3})); // 3 was queued by 1 in the same pass
    EXPECT_EQ(q.eventCount(), 1);
    q.update(13);
    EXPECT_EQ(l.seen.back(), 4);
    EXPECT_EQ(q.eventCount(), 0);
}

TEST(PluginCoreEvents, ReplaceTakesOverTheFirstEventOfTheListener)
{
    eventManager q;
    OrderListener l;
    q.addEvent(&l, 100, block(1), false);
    // With replace set, the waiting event's time goes from 100 to 5 and its data from 1 to 2, so
    // one event remains and block 1 is never delivered.
    q.addEvent(&l, 5, block(2), true);
    EXPECT_EQ(q.eventCount(), 1);
    q.update(5);
    EXPECT_EQ(l.seen, (std::vector<int>{2}));
}

// ---- MIDI side -----------------------------------------------------------------

TEST(PluginCoreMidi, NoteTableFollowsNotesAcrossChannels)
{
    RecordingCore c;
    c.processMidi(0x90, 2, 60, 100, 0);
    // A second note-on for a held note only updates its velocity; noteOn is not called again and
    // the table does not grow.
    c.processMidi(0x90, 2, 60, 50, 0);
    EXPECT_EQ(c.getMidiNoteCount(), 1);
    EXPECT_EQ(c.getMidiNoteVelocity(0), 50);
    EXPECT_EQ(c.calls, (std::vector<std::string>{"on 60 100"}));
    c.processMidi(0x90, 0, 64, 127, 0);
    c.processMidi(0xD0, 0, 64, 0, 0); // channel pressure scales velocities
    // Velocities are read scaled by the pressure: 50 * 64 / 127 is 25.2, read as 25, and 127 * 64
    // / 127 is 64.
    EXPECT_EQ(c.getMidiNoteVelocity(0), 25);
    EXPECT_EQ(c.getMidiNoteVelocity(1), 64);
    c.processMidi(0x80, 5, 60, 0, 0); // another channel still ends it
    EXPECT_EQ(c.getMidiNoteCount(), 1);
    // Removing entry 0 moves the later note down, so a table index is not a lasting handle for a
    // note.
    EXPECT_EQ(c.getMidiNoteNumber(0), 64);
    c.processMidi(0x90, 0, 64, 0, 0); // velocity 0 is a note off
    EXPECT_EQ(c.getMidiNoteCount(), 0);
    c.processMidi(0x80, 0, 70, 0, 0); // not held: nothing
    EXPECT_EQ(c.calls.back(), "off 64");

    c.processMidi(0x90, 0, 61, 1, 0);
    c.processMidi(0xB0, 0, 7, 120, 0);
    EXPECT_EQ(c.getMidiNoteCount(), 1);
    // Controller 123 clears the held notes, while controller 7 just above leaves them alone.
    c.processMidi(0xB0, 0, 123, 0, 0);
    EXPECT_EQ(c.getMidiNoteCount(), 0);
    c.deleteNote(3); // outside the table: nothing
}

TEST(PluginCoreMidi, LearnBindsTheNextControllerThenDrivesTheParameter)
{
    RecordingCore c;
    c.addParameter(5, "cutoff", 9, 0.0f, 1.0f, 0.1f, false, 0);
    c.setMidiLearn(5);
    // The message that makes the binding does not move the parameter, which still reads 0.1; the
    // next one with this controller does.
    c.processMidi(0xB0, 0, 74, 64, 0);
    EXPECT_EQ(c.getMidiLearn(74), 5);
    EXPECT_EQ(c.getParameter(4, 5, nullptr), 0.1f);
    c.processMidi(0xB0, 0, 74, 64, 0);
    // Controller value 64 lands exactly on 0.5, where 64 / 127 would give about 0.504.
    EXPECT_EQ(c.getParameter(4, 5, nullptr), 0.5f);
    // Unlearning takes the parameter's index, not the controller's number.
    c.setMidiUnlearn(5);
    EXPECT_EQ(c.getMidiLearn(74), -1);
    // A target that is no parameter stays waiting and binds nothing.
    c.setMidiLearn(99);
    c.processMidi(0xB0, 0, 1, 10, 0);
    EXPECT_EQ(c.getMidiLearn(1), -1);
}

TEST(PluginCoreMidi, DelayedMessageWaitsForTheSampleClock)
{
    RecordingCore c;
    c.process(nullptr, nullptr, 50);
    // The delay counts from the current clock, so the note is due at 50 + 100 = 150: still absent
    // at 149, present one sample later.
    c.processMidi(0x90, 0, 60, 90, 100);
    c.process(nullptr, nullptr, 99);
    EXPECT_EQ(c.getMidiNoteCount(), 0);
    c.process(nullptr, nullptr, 1);
    EXPECT_EQ(c.getMidiNoteCount(), 1);
    EXPECT_EQ(c.getTicks(), 150);
}

TEST(PluginCoreMidi, TuningTableAndBoundedQueues)
{
    RecordingCore c;
    EXPECT_NEAR(c.getMidiNoteTableFreq(69), 440.0f, 0.01f);
    // Note 57 is twelve semitones below 69, so it has half the frequency.
    EXPECT_NEAR(c.getMidiNoteTableFreq(57), 220.0f, 0.01f);
    c.setTuning(442.0f);
    EXPECT_NEAR(c.getMidiNoteTableFreq(69), 442.0f, 0.01f);
    // Nothing reads the queue here, so it has to stop at its limit by itself. The mask keeps each
    // value within 0 to 127.
    for (int i = 0; i < 1000; ++i)
        c.processMidi(0xB0, 0, 7, i & 127, 0);
    EXPECT_EQ(c.controllerQueue().size(), pluginCore::kQueueMax);
    // Character literals are used because 0xF0 and 0xF7 would be narrowing errors in this list
    // where char is signed.
    char msg[3] = {'\xF0', 0x7E, '\xF7'};
    c.processSysex(3, msg);
    ASSERT_EQ(c.sysexQueue().size(), 1u);
    EXPECT_EQ(c.sysexQueue().front().bytes.size(), 3u);
}

} // namespace

namespace
{

TEST(PluginCoreEffect, CachedSlotsFollowTheirParameters)
{
    pluginCore core(0, 3, 1000);
    core.addParameter(1, "drive", 9, 0.0f, 10.0f, 4.0f, false, 0);
    effectCore fx(&core, 2);
    fx.linkParameter(1, 0);
    fx.linkParameter(1, 7); // no such slot
    // Recaching fills the linked slot with the parameter's present value; later changes arrive
    // through the link without another call.
    fx.recache();
    EXPECT_EQ(fx.getParameter(0), 4.0f);
    core.setParameter(1, 6.0f, false);
    EXPECT_EQ(fx.getParameter(0), 6.0f);
    // Slot 1 exists but has no link, and slot 9 does not exist; both read 0, so 0 does not tell
    // them apart.
    EXPECT_EQ(fx.getParameter(1), 0.0f);
    EXPECT_EQ(fx.getParameter(9), 0.0f);
}

TEST(PluginCoreEffect, ACacheGoneBeforeTheCoreIsNoLongerWritten)
{
    pluginCore core(0, 1, 1000);
    core.addParameter(0, "drive", 9, 0.0f, 1.0f, 0.5f, false, 0);
    {
        // The inner scope destroys the effect while the core lives on; its destructor has to take
        // its link out of the core's list.
        effectCore fx(&core, 1);
        fx.linkParameter(0, 0);
    }
    EXPECT_TRUE(core.setParameter(0, 0.25f, false)); // ASan: no write into the freed cache
    EXPECT_TRUE(core.parameterGet(0)->links.empty());
}

} // namespace
