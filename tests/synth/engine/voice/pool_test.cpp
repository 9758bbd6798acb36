// Voice pool: allocation and stealing order, the stolen-voice fade ring, note
// off and hold rules, mono, same-note and exclusive-class cuts, layering.
// Presets come from a reader stand-in that hands out regions over a constant
// sample in memory, so every voice is audible and every region is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "synth/engine/voices/MSynVoicesWtbl.h"

namespace
{

constexpr float kRate = 44100.0f;

// Regions given by the test; every one plays a looped constant sample.
class TableReader : public MWtblReaderBase
{
  public:
    std::vector<MSynRegionWtbl> regions;
    // Counts successful loads only, which lets a test see whether the pool reloaded by itself.
    int loads = 0;

    int presetSearch(uint8_t, uint8_t, uint8_t program, int, uint32_t* index) override
    {
        // Program 99 is the missing preset; tests use it to check that the reader's error code 29
        // comes back unchanged.
        if (program == 99)
            return 29;
        // presetLoad passes null here because it wants just the result code.
        if (index)
            *index = 0;
        return 0;
    }
    int presetNameGet(uint8_t, uint8_t, uint8_t, int, char*, int) override { return 0; }
    int presetLoad(uint8_t msb, uint8_t lsb, uint8_t program, int drum, float, MSynRegionWtbl** out,
                   uint16_t* count, uint16_t maxCount, char* name, int) override
    {
        // A failed search returns before the counter moves and leaves the caller's regions and
        // count as they were.
        if (int r = presetSearch(msb, lsb, program, drum, nullptr))
            return r;
        ++loads;
        // The caller supplies maxCount region slots, so a longer list is cut to fit.
        const size_t n = std::min<size_t>(regions.size(), maxCount);
        for (size_t i = 0; i < n; ++i)
            *out[i] = regions[i];
        *count = static_cast<uint16_t>(n);
        if (name)
            std::strcpy(name, "Table");
        return 0;
    }
};

// A pool whose level and bus setters do nothing, so these tests deal with voice allocation alone.
// The voice count goes to the base class unchecked here; the base class does the clamping.
class TestPool : public MSynVoicesWtbl
{
  public:
    explicit TestPool(int voices = 4) : MSynVoicesWtbl(voices, 1, 1, 1) {}
    void oscLevelSet(int, int, int) override {}
    void ampLevelSet(int, int, int) override {}
    void filLevelSet(int, int, int) override {}
    void busSet(int, int, int) override {}
};

struct PoolRig
{
    // Regions hold raw pointers into this vector, so it must not be resized once they are loaded.
    // It is declared before the reader and the pool, and so outlives both. A constant 16384 makes
    // the output level follow the number of sounding voices.
    std::vector<int16_t> data = std::vector<int16_t>(200, 16384);
    TableReader reader;
    TestPool pool;
    // Two owners. Both are initialised alike and use the same region set, so the pool has to tell
    // their voices apart by the record passed in.
    MSynVoiceInfo part, other;
    std::vector<float> out = std::vector<float>(1024);

    PoolRig()
    {
        part.initialize(0, 0);
        other.initialize(0, 0);
        EXPECT_EQ(pool.initialize(), 0);
        pool.sampleRateSet(kRate);
        pool.blockSizeSet(1024);
    }
    // Builds a region that loops the whole sample, so a note never ends by running out of data.
    // The end pointers are one past the last frame, 200 frames x 2 bytes = 400 bytes after the
    // start.
    MSynRegionWtbl region(int keyLow = 0, int keyHigh = 127)
    {
        MSynRegionWtbl r;
        r.sampleStart = r.loopStart = reinterpret_cast<const uint8_t*>(data.data());
        r.sampleEnd = r.loopEnd = reinterpret_cast<const uint8_t*>(data.data() + data.size());
        r.loopMode = 1;
        r.rootKey = 60;
        r.keyLow = static_cast<uint8_t>(keyLow);
        r.keyHigh = static_cast<uint8_t>(keyHigh);
        return r;
    }
    void load(std::vector<MSynRegionWtbl> regions)
    {
        reader.regions = std::move(regions);
        // A failed ASSERT leaves just this helper; the calling test goes on.
        ASSERT_EQ(pool.regionsGet(0, 0)->presetLoad(&reader, 0, 0, 0, 0), 0);
    }
    // The pool reads key and count from the owner's record, so both are written before the call.
    // The count is the number of note-ons of this key already down, 0 for the first.
    void noteOn(MSynVoiceInfo& info, int note, int count = 0)
    {
        info.note = static_cast<uint8_t>(note);
        info.noteCount = count;
        pool.assign(&info);
    }
    // The default count 1 pairs with noteOn's default 0: a single note-on raised the count to 1.
    // next names the key that mono mode falls back to; 255 lies outside the 0 to 127 key range and
    // means none.
    void noteOff(MSynVoiceInfo& info, int note, int count = 1, int next = 255)
    {
        info.note = static_cast<uint8_t>(note);
        info.noteCount = count;
        pool.release(&info, static_cast<uint8_t>(next), static_cast<uint8_t>(note));
    }
    // n must not exceed 1024, the size of out.
    void render(int n = 1024)
    {
        float* outs[1] = {out.data()};
        pool.processReplacing(nullptr, outs, n);
    }
    // Lists keys from the oldest voice to the newest. Releasing voices are not in the playing
    // list, so they do not show up here.
    std::vector<int> playingNotes() const
    {
        std::vector<int> notes;
        for (int i = 0; i < pool.playingList().count(); ++i)
            notes.push_back(pool.voice(pool.playingList().at(i))->noteGet());
        return notes;
    }
};

} // namespace

TEST(VoicePool, ConstructionClampsVoicesAndStartsAllFree)
{
    // Requests are clamped to the range 1 to 4: 8 gives 4 and 0 gives 1.
    EXPECT_EQ(TestPool(8).numVoicesGet(), 4);
    EXPECT_EQ(TestPool(0).numVoicesGet(), 1);
    PoolRig rig;
    EXPECT_EQ(rig.pool.numFreeVoicesGet(), 4);
    // The ring holds one 10 ms fade: 44100 x 0.01 = 441 samples.
    EXPECT_EQ(rig.pool.ringLengthGet(), 441);
    rig.render();
    EXPECT_TRUE(std::all_of(rig.out.begin(), rig.out.end(), [](float v) { return v == 0.0f; }));
}

TEST(VoicePool, StealingOrder)
{
    { // A releasing voice is stolen first, whatever its owner.
        PoolRig rig;
        rig.load({rig.region()});
        rig.noteOn(rig.other, 40);
        rig.noteOn(rig.part, 41);
        rig.noteOn(rig.part, 42);
        rig.noteOn(rig.part, 43);
        // Needed so that the note off below leaves a releasing voice to steal; a voice that never
        // rendered would be freed at once.
        rig.render();
        rig.noteOff(rig.other, 40);
        rig.noteOn(rig.part, 44);
        EXPECT_EQ(rig.playingNotes(), (std::vector<int>{41, 42, 43, 44}));
        EXPECT_EQ(rig.pool.numReleaseVoicesGet(), 0);
    }
    { // None releasing: the oldest playing voice of the same owner.
        PoolRig rig;
        rig.load({rig.region()});
        rig.noteOn(rig.other, 40);
        rig.noteOn(rig.part, 41);
        rig.noteOn(rig.other, 42);
        rig.noteOn(rig.part, 43);
        // The pool is full. 40 is older but belongs to the other owner, so 41 goes.
        rig.noteOn(rig.part, 44);
        EXPECT_EQ(rig.playingNotes(), (std::vector<int>{40, 42, 43, 44}));
        // An owner with no voice takes the oldest of all.
        MSynVoiceInfo third;
        third.initialize(0, 0);
        rig.noteOn(third, 45);
        EXPECT_EQ(rig.playingNotes(), (std::vector<int>{42, 43, 44, 45}));
    }
}

TEST(VoicePool, StolenVoiceFadeIsHeardInTheNextBlocks)
{
    PoolRig rig;
    rig.load({rig.region()});
    // With a limit of two voices, each of the next note-ons has to steal one.
    rig.pool.polySet(2);
    rig.noteOn(rig.part, 60);
    rig.noteOn(rig.part, 61);
    rig.render();
    // Two equal voices sound, so half the output is one voice; sample 1000 is late enough for the
    // level to have settled.
    const float level = rig.out[1000] / 2; // one voice
    ASSERT_GT(level, 0.1f);
    // Steal both voices before the next block: both fades sum in the ring.
    rig.noteOn(rig.part, 62);
    rig.noteOn(rig.part, 63);
    EXPECT_EQ(rig.playingNotes(), (std::vector<int>{62, 63}));
    EXPECT_EQ(rig.pool.ringInUseGet(), 1);
    // Null output: voices advance, the ring keeps its content.
    float* none[1] = {nullptr};
    rig.pool.processReplacing(nullptr, none, 64);
    EXPECT_EQ(rig.pool.ringInUseGet(), 1);
    EXPECT_EQ(rig.pool.ringReadPositionGet(), 0);
    rig.render(100);
    // The 0.98 leaves room for the small drop a fade may already show at its first sample.
    EXPECT_GT(rig.out[0], 2 * level * 0.98f); // two fade tails plus the new notes
    EXPECT_LT(rig.out[99], rig.out[0]);
    EXPECT_EQ(rig.pool.ringReadPositionGet(), 100);
    // A block longer than the ring empties it in one go.
    rig.render(1024);
    // 441 - 100 = 341 samples of the fade were left, fewer than the 1024 asked for. Samples 500
    // and 900 therefore both lie behind the tail and must match.
    EXPECT_EQ(rig.pool.ringInUseGet(), 0);
    EXPECT_EQ(rig.pool.ringReadPositionGet(), 0);
    EXPECT_NEAR(rig.out[500], rig.out[900], 1e-6); // only the new voice remains
}

TEST(VoicePool, NoteOffEndsOnlyTheLatestNoteOnOfAKey)
{
    PoolRig rig;
    rig.load({rig.region()});
    rig.noteOn(rig.part, 60, 0);
    rig.noteOn(rig.part, 60, 1);
    rig.noteOn(rig.part, 60, 2);
    rig.render();
    // Count 3 fits the voice started at count 2; those started at 0 and 1 keep playing.
    rig.noteOff(rig.part, 60, 3);
    EXPECT_EQ(rig.pool.numPlayVoicesGet(), 2);
    EXPECT_EQ(rig.pool.numReleaseVoicesGet(), 1);
}

TEST(VoicePool, HoldPedalKeepsReleasedKeysUntilPedalUp)
{
    PoolRig rig;
    rig.load({rig.region()});
    rig.noteOn(rig.part, 60);
    rig.noteOn(rig.part, 62);
    rig.render();
    rig.part.note = 60;
    rig.part.noteCount = 1;
    // With the pedal down, this call takes the place of release for a key let go: the voice turns
    // kHeld but stays in the playing list.
    rig.pool.holdOn(&rig.part);
    EXPECT_EQ(rig.pool.voice(rig.pool.playingList().at(0))->stateGet(), MSynVoice::kHeld);
    // Pedal up releases the held voice 60. Key 62 was never let go, so it plays on.
    rig.pool.holdOff(&rig.part);
    EXPECT_EQ(rig.playingNotes(), std::vector<int>{62});
    EXPECT_EQ(rig.pool.numReleaseVoicesGet(), 1);
}

TEST(VoicePool, MonoCutsOtherNotesAndFallsBackToTheHeldKey)
{
    PoolRig rig;
    rig.load({rig.region()});
    rig.part.mono = 1;
    rig.noteOn(rig.part, 60);
    rig.render();
    rig.noteOn(rig.part, 64);
    EXPECT_EQ(rig.playingNotes(), std::vector<int>{64});
    rig.render();
    // Key 60 was cut by 64 and has no voice left, so the release call itself has to start a new
    // one from next.
    rig.noteOff(rig.part, 64, 1, 60);
    EXPECT_EQ(rig.playingNotes(), std::vector<int>{60});
}

TEST(VoicePool, SameNoteAndExclusiveClassCutsLeaveTheLaterRegion)
{
    {
        PoolRig rig;
        rig.load({rig.region(), rig.region()});
        rig.part.noteOverlap = 0; // as a drum map
        rig.part.drum = 1;
        rig.noteOn(rig.part, 38);
        // Both regions match the key, but with overlap off the second cuts the first. Class 0
        // below shows that the same-note rule did this, not an exclusive class.
        EXPECT_EQ(rig.pool.numPlayVoicesGet(), 1);
        EXPECT_EQ(rig.pool.voice(rig.pool.playingList().at(0))->exclusiveClassGet(), 0);
    }
    {
        PoolRig rig;
        MSynRegionWtbl a = rig.region(), b = rig.region();
        a.exclusiveClass = b.exclusiveClass = 3;
        rig.load({a, b, rig.region()});
        rig.noteOn(rig.part, 42);
        EXPECT_EQ(rig.pool.numPlayVoicesGet(), 2); // the later class-3 region and the plain one
        // Another note of the class cuts the sounding one; another owner's is kept.
        rig.noteOn(rig.other, 46);
        rig.noteOn(rig.part, 44);
        int class3 = 0;
        for (int i = 0; i < rig.pool.playingList().count(); ++i)
            class3 += rig.pool.voice(rig.pool.playingList().at(i))->exclusiveClassGet() == 3;
        // One class-3 voice is left for each owner: note 44 replaced the part's own, while the
        // other owner's stayed.
        EXPECT_EQ(class3, 2);
    }
}

TEST(VoicePool, ManyLayersOfOneNoteLeaveTheLastFourSounding)
{
    PoolRig rig;
    std::vector<MSynRegionWtbl> regions(MSynRegionsWtbl::kCapacity, rig.region());
    for (size_t i = 0; i < regions.size(); ++i)
        regions[i].attenuation = static_cast<int16_t>(i % 1000); // tags the region
    rig.load(regions);
    EXPECT_EQ(rig.pool.regionsGet(0, 0)->countGet(), 1280);
    // A single note-on matches all 1280 regions with four voices to share, so later layers keep
    // stealing from earlier ones.
    rig.noteOn(rig.part, 60);
    std::vector<const MSynRegionWtbl*> sounding;
    for (int i = 0; i < rig.pool.playingList().count(); ++i)
        sounding.push_back(
            static_cast<MSynVoiceWtbl*>(rig.pool.voice(rig.pool.playingList().at(i)))->regionGet());
    ASSERT_EQ(sounding.size(), 4u);
    // Regions are compared by address, which shows that voices point into the pool's set. The
    // survivors are its last four entries, 1276 to 1279, in start order.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sounding[i], rig.pool.regionsGet(0, 0)->regionGet(1276 + i));
}

TEST(VoicePool, KeyShiftIsClampedBeforeTheRangeLookup)
{
    PoolRig rig;
    rig.load({rig.region(0, 0), rig.region(127, 127)});
    rig.part.keyShift = -24;
    // 10 - 24 = -14 is clamped to key 0 and finds the first region; below, 120 + 24 = 144 is
    // clamped to 127 and finds the second.
    rig.noteOn(rig.part, 10);
    rig.part.keyShift = 24;
    rig.noteOn(rig.part, 120);
    EXPECT_EQ(rig.pool.numPlayVoicesGet(), 2);
    // Drum parts use the key as it comes.
    rig.part.drum = 1;
    // Unshifted key 120 lies in neither region, so no voice is added. A shift would have reached
    // 127 and started one.
    rig.noteOn(rig.part, 120);
    EXPECT_EQ(rig.pool.numPlayVoicesGet(), 2);
}

TEST(VoicePool, AllSoundOffAndAllNotesOffReachOnlyTheOwnersVoices)
{
    PoolRig rig;
    rig.load({rig.region()});
    rig.noteOn(rig.part, 60);
    rig.noteOn(rig.other, 61);
    rig.noteOn(rig.part, 62);
    rig.render();
    // All notes off lets the voices fade through their release; all sound off then frees them at
    // once, leaving 4 - 1 = 3 free.
    rig.pool.allNoteOff(&rig.part);
    EXPECT_EQ(rig.playingNotes(), std::vector<int>{61});
    EXPECT_EQ(rig.pool.numReleaseVoicesGet(), 2);
    rig.pool.allSoundOff(&rig.part);
    EXPECT_EQ(rig.pool.numReleaseVoicesGet(), 0);
    EXPECT_EQ(rig.pool.numFreeVoicesGet(), 3);
}

TEST(VoicePool, ProgramChangeFailureEmptiesTheSetAndRateChangeReloads)
{
    PoolRig rig;
    rig.load({rig.region()});
    MSynRegionsWtbl* set = rig.pool.regionsGet(0, 0);
    EXPECT_STREQ(set->presetNameGet(), "Table");
    const int loads = rig.reader.loads;
    // Changing the rate makes the pool load the current preset again through the same reader, so
    // the reader must still exist at this point.
    rig.pool.sampleRateSet(48000.0f);
    EXPECT_EQ(rig.reader.loads, loads + 1);
    EXPECT_EQ(set->sampleRateGet(), 48000.0f);
    // The failed load also drops the preset that was there before, so the set ends up empty with
    // the name "-" and later notes find no region.
    EXPECT_EQ(set->presetLoad(&rig.reader, 0, 0, 99, 0), 29);
    EXPECT_EQ(set->countGet(), 0);
    EXPECT_STREQ(set->presetNameGet(), "-");
    rig.pool.sampleRateSet(44100.0f);
    EXPECT_EQ(rig.reader.loads, loads + 1); // nothing loaded, nothing reloaded
    rig.noteOn(rig.part, 60);
    EXPECT_EQ(rig.pool.numPlayVoicesGet(), 0);
}

TEST(VoicePool, SlotOperationsCheckTheirSlot)
{
    PoolRig rig;
    // The pool was built with a single slot, so 1 and -1 are both out of range and give 22.
    EXPECT_EQ(rig.pool.fileOpen(1, "/nonexistent"), 22);
    EXPECT_EQ(rig.pool.fileOpen(-1, "/nonexistent"), 22);
    EXPECT_NE(rig.pool.fileOpen(0, "/nonexistent/file.sf2"), 0);
    EXPECT_EQ(rig.pool.reader(1), nullptr);
    EXPECT_EQ(rig.pool.isReady(0), 0);
    // Nothing is returned to check; closing a slot that does not exist must simply do no harm.
    rig.pool.fileClose(5);
}

TEST(VoicePool, RenderCallLongerThanTheBlockSizeIsSplitNotOverrun)
{
    PoolRig a, b;
    for (PoolRig* r : {&a, &b})
    {
        r->pool.blockSizeSet(64);
        r->load({r->region()});
        r->noteOn(r->part, 60);
    }
    std::vector<float> whole(1000), pieces(1000);
    float* outs[1] = {whole.data()};
    // 1000 samples against a block size of 64 means 15 full blocks and one of 40, the same cuts
    // the loop below makes by hand.
    a.pool.processReplacing(nullptr, outs, 1000);
    for (int done = 0; done < 1000; done += 64)
    {
        outs[0] = pieces.data() + done;
        b.pool.processReplacing(nullptr, outs, std::min(64, 1000 - done));
    }
    // Exact float equality holds only if both rigs advance their voices over the same block
    // borders.
    EXPECT_EQ(whole, pieces);
    // Guards against a pass where both buffers are merely silent.
    EXPECT_GT(whole[999], 0.0f);
}
