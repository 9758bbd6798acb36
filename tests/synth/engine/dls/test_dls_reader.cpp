// DLS reading: level 1 and 2 fixtures into region records, the connection
// blocks the articulation maps, and hostile files.
#include "synth/engine/readers/MWtblReader.h"
#include "synth/engine/readers/MWtblReaderDls.h"
#include "synth/engine/readers/MWtblReaderDlsConn.h"
#include "tests/kit/DlsWriter.h"
#include "tests/kit/SoundFontWriter.h"
#include "tests/synth/engine/files/RegionCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace
{

using namespace tw::kit;
using qn_test::RegionArray;
using qn_test::regionValid;

std::vector<int16_t> ramp16(int n)
{
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<int16_t>(i * 100 - 3000);
    return v;
}

// Opens a DLS image and keeps the reader with its result code. The bytes passed in may be a
// temporary that is gone once the constructor returns, so the tests depend on the reader holding
// its own image. Region records point into that image, so a Loaded must live as long as the
// regions loaded from it.
struct Loaded
{
    MWtblReaderDls reader;
    int rc;
    explicit Loaded(const Dls& dls) : Loaded(dls.build()) {}
    explicit Loaded(const std::vector<uint8_t>& bytes)
    {
        rc = reader.memoryOpen(bytes.data(), static_cast<int>(bytes.size()));
    }
    // The data of wave i in the reader's image.
    const uint8_t* begin(uint32_t i) const { return reader.waveGet(i)->offsetGet(); }
    // Use these only after rc is 0 and for a wave that exists, since waveGet's result is used
    // without a check. The end is one past the last byte, counted in bytes and not in frames.
    const uint8_t* end(uint32_t i) const { return begin(i) + reader.waveGet(i)->bytesGet(); }
};

int load(MWtblReaderBase& r, RegionArray& regions, uint16_t& count, uint8_t program = 0, int drum = 0,
         float rate = 44100.0f, uint16_t max = 16)
{
    // Starting from 0xFFFF shows that presetLoad itself writes the count: the failing loads
    // further down expect 0. max must not exceed the size of regions, because only a raw pointer
    // goes to the reader.
    count = 0xFFFF;
    return r.presetLoad(0, 0, program, drum, rate, regions.data(), &count, max, nullptr, 0);
}

// One instrument (program 0) with one region over wave 0.
Dls oneRegion(std::vector<DlsArtList> instArts = {}, std::vector<DlsArtList> regionArts = {})
{
    // The wave has 64 frames at 44100 Hz, which is load's default output rate, so no pitch
    // correction for the rate shows in the region. Lists in instArts belong to the instrument and
    // those in regionArts to its region.
    Dls d;
    d.waves.push_back(DlsWave::pcm16(ramp16(64), 44100));
    DlsInstrument in;
    in.name = "Piano";
    in.arts = std::move(instArts);
    DlsRegion r;
    r.wave = 0;
    r.arts = std::move(regionArts);
    in.regions.push_back(r);
    d.instruments.push_back(in);
    return d;
}

TEST(DlsReader, LevelOneInstrumentWithTwoWaves)
{
    Dls d;
    d.vers = false;
    DlsWave w16 = DlsWave::pcm16(ramp16(100), 44100);
    // The fields are unity note, fine tune, gain, loop flag, loop type, loop start and loop
    // length. The gain is 16.16 fixed point and changes sign on the way: -(10 << 16) becomes
    // attenuation 10. Loop points count frames, and with 2 bytes a frame 10 and 80 become byte
    // offsets 20 and (10 + 80) * 2 = 180.
    w16.wsmp = DlsWsmp{62, -20, -(10 << 16), true, 0, 10, 80};
    d.waves.push_back(w16);
    d.waves.push_back(DlsWave::pcm8({-100, -1, 0, 1, 100, 127}, 22050));
    DlsInstrument in;
    in.name = "Two";
    in.program = 5;
    in.bankMsb = 2;
    DlsRegion low;
    low.keyHigh = 59;
    low.keyGroup = 4;
    low.wave = 0;
    DlsRegion high;
    high.keyLow = 60;
    high.velLow = 10;
    high.velHigh = 90;
    high.wave = 1;
    high.wsmp = DlsWsmp{200, 7, 0, true, 1, 2, 3}; // unity note out of range, loop and release
    in.regions = {low, high};
    in.arts = {DlsArtList::art1({DlsConn::of(kDstEg1Attack, kSrcNone, -1200)})};
    d.instruments.push_back(in);
    Loaded l(d);
    ASSERT_EQ(l.rc, 0);
    EXPECT_EQ(l.reader.presetNumGet(), 1);
    EXPECT_EQ(l.reader.waveNumGet(), 2);
    EXPECT_STREQ(l.reader.libraryNameGet(), "Test DLS");

    RegionArray regions;
    uint16_t count;
    char name[8];
    ASSERT_EQ(l.reader.presetLoad(2, 0, 5, 0, 44100.0f, regions.data(), &count, 16, name, 7), 0);
    EXPECT_STREQ(name, "Two");
    ASSERT_EQ(count, 2);

    const MSynRegionWtbl& a = regions[0];
    EXPECT_TRUE(regionValid(a, l.begin(0), l.end(0)));
    EXPECT_EQ(a.bitsPerSample, 16);
    EXPECT_EQ(a.keyHigh, 59);
    EXPECT_EQ(a.exclusiveClass, 4);
    EXPECT_EQ(a.sampleEnd - a.sampleStart, 200);
    EXPECT_EQ(a.loopMode, 1);
    EXPECT_EQ(a.loopStart - a.sampleStart, 20);
    EXPECT_EQ(a.loopEnd - a.sampleStart, 180);
    EXPECT_EQ(a.rootKey, 62);
    EXPECT_EQ(a.rootPitch, -20);
    EXPECT_EQ(a.attenuation, 10);
    EXPECT_EQ(a.volEnvAttack, -1200); // instrument articulation
    EXPECT_EQ(a.volEnvDecay, -32768); // DLS default: no time
    EXPECT_EQ(a.gainLeft, 30);

    const MSynRegionWtbl& b = regions[1];
    EXPECT_TRUE(regionValid(b, l.begin(1), l.end(1)));
    EXPECT_EQ(b.bitsPerSample, 8);
    EXPECT_EQ(b.sampleEnd - b.sampleStart, 6);
    // Loop type 1 (loop until release) becomes mode 3, where type 0 in region 0 became mode 1.
    // With 1 byte a frame the loop offsets equal the frame numbers, 2 and 2 + 3 = 5.
    EXPECT_EQ(b.loopMode, 3);
    EXPECT_EQ(b.loopStart - b.sampleStart, 2);
    EXPECT_EQ(b.loopEnd - b.sampleStart, 5);
    // A unity note outside the key range is stored as 255. The pitch below joins the rate
    // correction and the fine tune: 1200 * log2(22050 / 44100) + 7 = -1193.
    EXPECT_EQ(b.rootKey, 255);
    EXPECT_EQ(b.rootPitch, -1200 + 7);
    EXPECT_EQ(b.velLow, 10);
    EXPECT_EQ(b.velHigh, 90);
    // 8-bit data reads as signed after the open.
    const auto* s = reinterpret_cast<const int8_t*>(b.sampleStart);
    EXPECT_EQ(s[0], -100);
    EXPECT_EQ(s[4], 100);
    EXPECT_EQ(s[5], 127);

    // Both searches miss by one field, first the drum flag and then the second bank number, and
    // give 29 for a preset that does not exist.
    EXPECT_EQ(l.reader.presetSearch(2, 0, 5, 1, nullptr), 29); // not a drum
    EXPECT_EQ(l.reader.presetSearch(2, 1, 5, 0, nullptr), 29);
}

TEST(DlsReader, DefaultsFollowTheOutputRate)
{
    Loaded l(oneRegion());
    ASSERT_EQ(l.rc, 0);
    RegionArray regions;
    uint16_t count;
    ASSERT_EQ(load(l.reader, regions, count, 0, 0, 48000.0f), 0);
    const MSynRegionWtbl& r = regions[0];
    // 48000 / 5 Hz / 4 = 2400 samples for a quarter of the LFO cycle. The delay of -7973 timecents
    // is 1200 * log2(0.01), or 10 ms, and does not depend on the rate.
    EXPECT_EQ(r.modLfoQuarterPeriod, 2400);
    EXPECT_EQ(r.modLfoDelay, -7973);
    EXPECT_EQ(r.vibRate, MSynRegionWtbl::hz2VibRateTbl(5.0f));
    EXPECT_EQ(r.vibDelay, MSynRegionWtbl::timecent2VibDelayTbl(-7973));
    EXPECT_EQ(r.cutoff, 255);
    EXPECT_EQ(r.rootKey, 60); // no wsmp anywhere: unity note 60
    // The exact value is about -146.7 cents, and trunc takes it to -146. Rounding down would give
    // -147.
    EXPECT_EQ(r.rootPitch, static_cast<int>(std::trunc(1200 * std::log2(44100.0 / 48000.0))));
}

// Each mapped connection block, applied through "art1" and "art2".
TEST(DlsArticulation, ConnectionBlocks)
{
    using Check = std::function<void(const MSynRegionWtbl&)>;
    // One connection block and what it must do to a region. Where level1 is made with unchanged
    // and level2 is given, the block is ignored in an "art1" list because its destination belongs
    // to level 2. A null level2 says that both lists treat the block alike.
    struct Case
    {
        const char* what;
        DlsConn conn;
        Check level1; // after an "art1" block
        Check level2; // after an "art2" block (null: as level1)
    };
    // Taken from the reader's own regionInitialize at the rate the loads below use, so the
    // unchanged cases need no copied constants and the tuning case can add to the default pitch.
    const MSynRegionWtbl defaults = []
    {
        MSynRegionWtbl r;
        MWtblReaderDls::regionInitialize(&r, 44100.0f);
        return r;
    }();
    auto unchanged = [defaults](auto member)
    { return [defaults, member](const MSynRegionWtbl& r) { EXPECT_EQ(r.*member, defaults.*member); }; };
    auto equals = [](auto member, auto v)
    { return [member, v](const MSynRegionWtbl& r) { EXPECT_EQ(r.*member, v); }; };
    // Some expected values come from a conversion. 6900 absolute cents is 440 Hz, so a quarter
    // cycle is 44100 / 440 / 4 = 25 samples after truncation; 7200 cents lower is 440 / 64 = 6.875
    // Hz. Sustain is given in tenths of a percent and stored as a loss: 250 for EG1 gives 960 *
    // (1000 - 250) / 1000 = 720, and 400 for EG2 gives 1000 - 400 = 600. Key number to pitch
    // scales 12800 to 100, so 6400 gives 50.
    const Case cases[] = {
        {"LFO frequency", DlsConn::of(kDstLfoFreq, kSrcNone, 6900),
         equals(&MSynRegionWtbl::modLfoQuarterPeriod, static_cast<int32_t>(44100.0f / 440.0f * 0.25f)),
         nullptr},
        {"LFO delay", DlsConn::of(kDstLfoDelay, kSrcNone, -1200),
         equals(&MSynRegionWtbl::modLfoDelay, int16_t(-1200)), nullptr},
        {"vibrato frequency", DlsConn::of(kDstVibFreq, kSrcNone, 6900 - 1200 * 6),
         unchanged(&MSynRegionWtbl::vibRate),
         equals(&MSynRegionWtbl::vibRate, uint8_t(MSynRegionWtbl::hz2VibRateTbl(440.0f / 64)))},
        {"vibrato delay", DlsConn::of(kDstVibDelay, kSrcNone, 0), unchanged(&MSynRegionWtbl::vibDelay),
         equals(&MSynRegionWtbl::vibDelay, MSynRegionWtbl::timecent2VibDelayTbl(0))},
        {"EG1 delay", DlsConn::of(kDstEg1Delay, kSrcNone, 100), unchanged(&MSynRegionWtbl::volEnvDelay),
         equals(&MSynRegionWtbl::volEnvDelay, int16_t(100))},
        {"EG1 attack", DlsConn::of(kDstEg1Attack, kSrcNone, 200),
         equals(&MSynRegionWtbl::volEnvAttack, int16_t(200)), nullptr},
        {"EG1 hold", DlsConn::of(kDstEg1Hold, kSrcNone, 300), unchanged(&MSynRegionWtbl::volEnvHold),
         equals(&MSynRegionWtbl::volEnvHold, int16_t(300))},
        {"EG1 decay", DlsConn::of(kDstEg1Decay, kSrcNone, 400),
         equals(&MSynRegionWtbl::volEnvDecay, int16_t(400)), nullptr},
        {"EG1 sustain 100 %", DlsConn::of(kDstEg1Sustain, kSrcNone, 1000),
         equals(&MSynRegionWtbl::volEnvSustain, int16_t(0)), nullptr},
        {"EG1 sustain 0 %", DlsConn::of(kDstEg1Sustain, kSrcNone, 0),
         equals(&MSynRegionWtbl::volEnvSustain, int16_t(960)), nullptr},
        {"EG1 sustain 25 %", DlsConn::of(kDstEg1Sustain, kSrcNone, 250),
         equals(&MSynRegionWtbl::volEnvSustain, int16_t(720)), nullptr},
        {"EG1 release", DlsConn::of(kDstEg1Release, kSrcNone, 500),
         equals(&MSynRegionWtbl::volEnvRelease, int16_t(500)), nullptr},
        {"EG1 shutdown is not used", DlsConn::of(kDstEg1Shutdown, kSrcNone, 500),
         unchanged(&MSynRegionWtbl::volEnvRelease), nullptr},
        {"EG1 velocity to attack", DlsConn::of(kDstEg1Attack, kSrcVelocity, -600),
         equals(&MSynRegionWtbl::volEnvVelToAttack, int16_t(-600)), nullptr},
        {"EG1 key to decay", DlsConn::of(kDstEg1Decay, kSrcKeyNumber, 50),
         equals(&MSynRegionWtbl::volEnvKeyToDecay, int16_t(50)), nullptr},
        {"EG1 key to hold", DlsConn::of(kDstEg1Hold, kSrcKeyNumber, 60),
         unchanged(&MSynRegionWtbl::volEnvKeyToHold), equals(&MSynRegionWtbl::volEnvKeyToHold, int16_t(60))},
        {"EG2 delay", DlsConn::of(kDstEg2Delay, kSrcNone, 110), unchanged(&MSynRegionWtbl::modEnvDelay),
         equals(&MSynRegionWtbl::modEnvDelay, int16_t(110))},
        {"EG2 attack", DlsConn::of(kDstEg2Attack, kSrcNone, 210),
         equals(&MSynRegionWtbl::modEnvAttack, int16_t(210)), nullptr},
        {"EG2 hold", DlsConn::of(kDstEg2Hold, kSrcNone, 310), unchanged(&MSynRegionWtbl::modEnvHold),
         equals(&MSynRegionWtbl::modEnvHold, int16_t(310))},
        {"EG2 decay", DlsConn::of(kDstEg2Decay, kSrcNone, 410),
         equals(&MSynRegionWtbl::modEnvDecay, int16_t(410)), nullptr},
        {"EG2 sustain", DlsConn::of(kDstEg2Sustain, kSrcNone, 400),
         equals(&MSynRegionWtbl::modEnvSustain, int16_t(600)), nullptr},
        {"EG2 release", DlsConn::of(kDstEg2Release, kSrcNone, 510),
         equals(&MSynRegionWtbl::modEnvRelease, int16_t(510)), nullptr},
        {"EG2 velocity to attack", DlsConn::of(kDstEg2Attack, kSrcVelocity, 20),
         equals(&MSynRegionWtbl::modEnvVelToAttack, int16_t(20)), nullptr},
        {"EG2 key to decay", DlsConn::of(kDstEg2Decay, kSrcKeyNumber, 30),
         equals(&MSynRegionWtbl::modEnvKeyToDecay, int16_t(30)), nullptr},
        {"EG2 key to hold", DlsConn::of(kDstEg2Hold, kSrcKeyNumber, 40),
         unchanged(&MSynRegionWtbl::modEnvKeyToHold), equals(&MSynRegionWtbl::modEnvKeyToHold, int16_t(40))},
        {"filter cutoff", DlsConn::of(kDstCutoff, kSrcNone, 9000), unchanged(&MSynRegionWtbl::cutoff),
         equals(&MSynRegionWtbl::cutoff, uint8_t(MSynRegionWtbl::absCent2CutoffTbl(9000)))},
        {"filter cutoff 0x7FFFFFFF turns the filter off", DlsConn{0, 0, kDstCutoff, 0, 0x7FFFFFFF},
         unchanged(&MSynRegionWtbl::cutoff), equals(&MSynRegionWtbl::cutoff, uint8_t(255))},
        {"filter Q", DlsConn::of(kDstQ, kSrcNone, 120), unchanged(&MSynRegionWtbl::filterQ),
         equals(&MSynRegionWtbl::filterQ, int16_t(120))},
        {"LFO to cutoff", DlsConn::of(kDstCutoff, kSrcLfo, 2400), unchanged(&MSynRegionWtbl::modLfoToCutoff),
         equals(&MSynRegionWtbl::modLfoToCutoff, MSynRegionWtbl::absCent2CutoffTbl(2400))},
        {"EG2 to cutoff", DlsConn::of(kDstCutoff, kSrcEg2, -2400), unchanged(&MSynRegionWtbl::modEnvToCutoff),
         equals(&MSynRegionWtbl::modEnvToCutoff, MSynRegionWtbl::absCent2CutoffTbl(-2400))},
        {"velocity to cutoff", DlsConn::of(kDstCutoff, kSrcVelocity, 1800),
         unchanged(&MSynRegionWtbl::velocityToCutoff),
         equals(&MSynRegionWtbl::velocityToCutoff, MSynRegionWtbl::absCent2CutoffTbl(1800))},
        {"key to cutoff", DlsConn::of(kDstCutoff, kSrcKeyNumber, 1200),
         unchanged(&MSynRegionWtbl::keyToCutoff),
         equals(&MSynRegionWtbl::keyToCutoff, MSynRegionWtbl::absCent2CutoffTbl(1200))},
        {"LFO to gain", DlsConn::of(kDstGain, kSrcLfo, 30),
         equals(&MSynRegionWtbl::modLfoToVolume, int16_t(30)), nullptr},
        {"EG1 to gain is not used", DlsConn::of(kDstGain, kSrcEg1, 30),
         unchanged(&MSynRegionWtbl::attenuation), nullptr},
        {"tuning", DlsConn::of(kDstPitch, kSrcNone, 250), unchanged(&MSynRegionWtbl::rootPitch),
         equals(&MSynRegionWtbl::rootPitch, int16_t(250 + defaults.rootPitch))},
        {"key number to pitch", DlsConn::of(kDstPitch, kSrcKeyNumber, 6400),
         equals(&MSynRegionWtbl::scaleTuning, int16_t(50)), nullptr},
        {"vibrato depth", DlsConn::of(kDstPitch, kSrcVibrato, -50), unchanged(&MSynRegionWtbl::vibDepth),
         equals(&MSynRegionWtbl::vibDepth, int8_t(-MSynRegionWtbl::relCent2VibDepthTbl(50)))},
        {"LFO to pitch", DlsConn::of(kDstPitch, kSrcLfo, 20),
         equals(&MSynRegionWtbl::modLfoToPitch, int16_t(20)), nullptr},
        {"EG2 to pitch", DlsConn::of(kDstPitch, kSrcEg2, -300),
         equals(&MSynRegionWtbl::modEnvToPitch, int16_t(-300)), nullptr},
        {"pan hard left", DlsConn::of(kDstPan, kSrcNone, -500),
         [](const MSynRegionWtbl& r)
         {
             // Pan runs from -500 to 500 and is stored as a loss for each side: the full side
             // loses nothing and the other 960, the same figure as an EG1 sustain of 0 %.
             EXPECT_EQ(r.gainLeft, 0);
             EXPECT_EQ(r.gainRight, 960);
         },
         nullptr},
        {"pan centre", DlsConn::of(kDstPan, kSrcNone, 0),
         [](const MSynRegionWtbl& r)
         {
             EXPECT_EQ(r.gainLeft, 30);
             EXPECT_EQ(r.gainRight, 30);
         },
         nullptr},
        {"a transform makes a block unknown", DlsConn{0, 0, kDstPitch, 1, 250 << 16},
         unchanged(&MSynRegionWtbl::rootPitch), nullptr},
        {"an unexpected control makes a block unknown", DlsConn::of(kDstEg1Attack, kSrcNone, 200, 0x81),
         unchanged(&MSynRegionWtbl::volEnvAttack), nullptr},
    };
    for (const Case& c : cases)
    {
        for (bool level2 : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (level2 ? " (art2)" : " (art1)"));
            Dls d = oneRegion({level2 ? DlsArtList::art2({c.conn}) : DlsArtList::art1({c.conn})});
            Loaded l(d);
            ASSERT_EQ(l.rc, 0);
            RegionArray regions(2);
            uint16_t count;
            ASSERT_EQ(load(l.reader, regions, count, 0, 0, 44100.0f, 2), 0);
            ASSERT_EQ(count, 1);
            EXPECT_TRUE(regionValid(regions[0], l.begin(0), l.end(0)));
            (level2 && c.level2 ? c.level2 : c.level1)(regions[0]);
        }
    }
}

TEST(DlsArticulation, ListsAndPrecedence)
{
    // An unknown chunk before "art2" inside "lar2" does not stop it; within
    // a list a later block for the same field wins.
    DlsArtList lar2;
    lar2.lar2 = true;
    lar2.chunks.push_back({false, {}, "cdl ", {1, 0, 2, 0}});
    lar2.chunks.push_back(
        {true,
         {DlsConn::of(kDstEg1Attack, kSrcNone, 100), DlsConn::of(kDstEg1Attack, kSrcNone, 700)},
         {},
         {}});
    // The instrument has two lists and both apply, since they set different fields: release 50
    // from the first and attack 700 from the second.
    Dls d = oneRegion({DlsArtList::art1({DlsConn::of(kDstEg1Release, kSrcNone, 50)}), lar2});
    // Region 1 has its own articulation, which replaces the instrument's.
    DlsRegion own;
    own.wave = 0;
    own.level2 = true;
    own.arts = {DlsArtList::art2({DlsConn::of(kDstEg1Decay, kSrcNone, 900)}),
                DlsArtList::art1({DlsConn::of(kDstEg1Hold, kSrcNone, 1)})};
    d.instruments[0].regions.push_back(own);
    // Region 2 repeats region 0 but follows the one with its own lists, so it shows that region
    // 1's articulation does not carry over to the next region.
    d.instruments[0].regions.push_back(d.instruments[0].regions[0]);
    Loaded l(d);
    ASSERT_EQ(l.rc, 0);
    RegionArray regions;
    uint16_t count;
    ASSERT_EQ(load(l.reader, regions, count), 0);
    ASSERT_EQ(count, 3);
    for (int i : {0, 2})
    {
        EXPECT_EQ(regions[i].volEnvAttack, 700) << i;
        EXPECT_EQ(regions[i].volEnvRelease, 50) << i;
        EXPECT_EQ(regions[i].volEnvDecay, -32768) << i;
    }
    // Attack and release keep their defaults here, which shows that a region's lists replace the
    // instrument's as a whole and not field by field.
    EXPECT_EQ(regions[1].volEnvAttack, -32768);
    EXPECT_EQ(regions[1].volEnvRelease, -32768);
    EXPECT_EQ(regions[1].volEnvDecay, 900);   // both of the region's lists apply
    EXPECT_EQ(regions[1].volEnvHold, -32768); // hold is a level-2 destination
}

TEST(DlsReader, SampleInformationAndWaveLinks)
{
    Dls d;
    DlsWave w = DlsWave::pcm16(ramp16(40), 22050);
    w.wsmp = DlsWsmp{70, 12, 0, true, 0, 4, 30};
    w.dataBeforeFmt = true; // chunk order inside a wave does not matter
    d.waves.push_back(w);
    d.waves.push_back(DlsWave::pcm16(ramp16(10), 44100));
    DlsInstrument in;
    DlsRegion noWsmp; // takes the wave's wsmp, loop included
    noWsmp.wave = 0;
    DlsRegion noWlnk;  // uses wave 0
    DlsRegion ownWsmp; // its own wsmp without a loop wins over the wave's
    ownWsmp.wave = 1;
    ownWsmp.wsmp = DlsWsmp{50, 0, 0, false, 0, 0, 0};
    in.regions = {noWsmp, noWlnk, ownWsmp};
    d.instruments.push_back(in);
    Loaded l(d);
    ASSERT_EQ(l.rc, 0);
    RegionArray regions;
    uint16_t count;
    ASSERT_EQ(load(l.reader, regions, count), 0);
    ASSERT_EQ(count, 3);
    // Region 0 names wave 0 and region 1 has no link, yet both must give the same values. The
    // pitch is an octave down for 22050 Hz played at 44100, plus the fine tune of 12.
    for (int i : {0, 1})
    {
        EXPECT_TRUE(regionValid(regions[i], l.begin(0), l.end(0)));
        EXPECT_EQ(regions[i].sampleEnd - regions[i].sampleStart, 80) << i;
        EXPECT_EQ(regions[i].rootKey, 70);
        EXPECT_EQ(regions[i].loopMode, 1);
        EXPECT_EQ(regions[i].loopStart - regions[i].sampleStart, 8);
        EXPECT_EQ(regions[i].loopEnd - regions[i].sampleStart, 68);
        EXPECT_EQ(regions[i].rootPitch, -1200 + 12);
    }
    EXPECT_TRUE(regionValid(regions[2], l.begin(1), l.end(1)));
    EXPECT_EQ(regions[2].rootKey, 50);
    EXPECT_EQ(regions[2].loopMode, 0);
    EXPECT_EQ(regions[2].rootPitch, 0);
}

TEST(DlsReader, RegionsStartFromDefaultsOnEveryLoad)
{
    Dls d = oneRegion();
    DlsInstrument busy = d.instruments[0];
    busy.program = 1;
    // This instrument differs from the defaults in cutoff, pan, attack, pitch, key group,
    // attenuation and loop, so a field that a load forgets to reset would show in the comparison.
    busy.arts = {
        DlsArtList::art2({DlsConn::of(kDstCutoff, kSrcNone, 8000), DlsConn::of(kDstPan, kSrcNone, 200),
                          DlsConn::of(kDstEg1Attack, kSrcNone, 100), DlsConn::of(kDstPitch, kSrcNone, 40)})};
    busy.regions[0].keyGroup = 3;
    busy.regions[0].wsmp = DlsWsmp{64, 5, -(20 << 16), true, 1, 1, 10};
    d.instruments.push_back(busy);
    Loaded l(d);
    ASSERT_EQ(l.rc, 0);
    RegionArray fresh(4), reused(4);
    uint16_t count;
    ASSERT_EQ(load(l.reader, fresh, count, 0, 0, 44100.0f, 4), 0);
    // reused takes program 1 first and program 0 after, so its last load writes over a used
    // record, while fresh is loaded once. Both come from one reader, so their sample pointers lie
    // in the same image.
    ASSERT_EQ(load(l.reader, reused, count, 1, 0, 44100.0f, 4), 0);
    ASSERT_EQ(load(l.reader, reused, count, 0, 0, 44100.0f, 4), 0);
    EXPECT_TRUE(qn_test::regionsEqual(fresh[0], nullptr, reused[0], nullptr));
}

TEST(DlsReader, HostileFilesGiveResultCodes)
{
    const Dls base = oneRegion({DlsArtList::art1({DlsConn::of(kDstEg1Attack, kSrcNone, 10)})});
    const std::vector<uint8_t> good = base.build();
    // Offsets found in good fit only the rows that leave the description alone. A row that also
    // adds a wsmp shifts the chunks behind it, so its edit searches the new bytes b instead.
    auto at = [&](const char* id) { return static_cast<size_t>(riffFind(good, id)); };
    struct Case
    {
        const char* what;
        std::function<void(Dls&)> describe;              // changes to the description
        std::function<void(std::vector<uint8_t>&)> edit; // then byte edits
        // Some faults are found at open and others only when the preset is loaded. A bad wsmp
        // shows both: in a wave it fails memoryOpen, in a region it passes that and fails
        // presetLoad, each time with 10. Where openRc is not 0 the row ends there, so its loadRc
        // is only a filler.
        int openRc;
        int loadRc;
    };
    // Counted from a chunk's id, +4 is its size, +8 its first data field and +12 the second. In
    // wsmp the first field is the header's own size, so 400 puts the loop past the chunk; in
    // "art1" the second is the number of blocks. Byte 8 of the file is the form type. In this
    // table 10 stands for a broken structure or reference, 11 for the wrong form, 12 for a wave
    // format that is not accepted and -1 for a caller's array that is too small.
    const Case cases[] = {
        {"colh count beyond the file", [](Dls& d) { d.colhCount = 0x10000000; }, nullptr, 10, 0},
        {"ptbl cue count beyond the chunk", [](Dls& d) { d.cueCount = 0x4000000; }, nullptr, 10, 0},
        {"stereo wave", [](Dls& d) { d.waves[0].channels = 2; }, nullptr, 12, 0},
        {"compressed wave", [](Dls& d) { d.waves[0].formatTag = 2; }, nullptr, 12, 0},
        {"12-bit wave", [](Dls& d) { d.waves[0].bits = 12; }, nullptr, 12, 0},
        {"sample rate 0", [](Dls& d) { d.waves[0].sampleRate = 0; }, nullptr, 12, 0},
        {"wrong form", nullptr, [](auto& b) { std::memcpy(b.data() + 8, "sfbk", 4); }, 11, 0},
        {"chunk larger than its parent", nullptr, [&](auto& b) { putU32(b, at("insh") + 4, 200); }, 10, 0},
        {"chunk larger than the file", nullptr, [&](auto& b) { putU32(b, at("data") + 4, 0x7FFFFF00); }, 10,
         0},
        {"short colh", nullptr, [&](auto& b) { putU32(b, at("colh") + 4, 2); }, 10, 0},
        {"wsmp loop header beyond the chunk",
         [](Dls& d) { d.waves[0].wsmp = DlsWsmp{60, 0, 0, true, 0, 0, 4}; },
         [&](auto& b) { putU32(b, static_cast<size_t>(riffFind(b, "wsmp")) + 8, 400); }, 10, 0},
        {"region wsmp loop header beyond the chunk",
         [](Dls& d) { d.instruments[0].regions[0].wsmp = DlsWsmp{60, 0, 0, true, 0, 0, 4}; },
         [&](auto& b) { putU32(b, static_cast<size_t>(riffFind(b, "wsmp")) + 8, 400); }, 0, 10},
        {"wave link out of range", [](Dls& d) { d.instruments[0].regions[0].wave = 5; }, nullptr, 0, 10},
        {"wave without a data chunk", nullptr,
         [&](auto& b) { std::memcpy(b.data() + at("data"), "junk", 4); }, 0, 10},
        {"regions beyond the insh count",
         [](Dls& d)
         {
             d.instruments[0].regions.push_back(d.instruments[0].regions[0]);
             // regionCount sets the number written to insh apart from the two regions present, so
             // the second lies beyond the stated count.
             d.instruments[0].regionCount = 1;
         },
         nullptr, 0, 10},
        {"more regions than the caller holds",
         [](Dls& d) { d.instruments[0].regions.assign(20, d.instruments[0].regions[0]); }, nullptr, 0, -1},
        {"art1 block count beyond its chunk", nullptr,
         [&](auto& b) { putU32(b, static_cast<size_t>(riffFind(good, "art1")) + 12, 1000); }, 0, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Dls d = base;
        if (c.describe)
            c.describe(d);
        std::vector<uint8_t> bytes = d.build();
        if (c.edit)
            c.edit(bytes);
        Loaded l(bytes);
        EXPECT_EQ(l.rc, c.openRc);
        if (c.openRc != 0)
        {
            EXPECT_FALSE(l.reader.isOpen());
            continue;
        }
        RegionArray regions;
        uint16_t count;
        const int rc = load(l.reader, regions, count);
        EXPECT_EQ(rc, c.loadRc);
        if (rc != 0)
        {
            // load set the count to 0xFFFF, so 0 here means that presetLoad cleared it, also in
            // the rows where the first region alone would load.
            EXPECT_EQ(count, 0);
        }
    }
}

TEST(DlsReader, LoopsAreKeptInsideTheWave)
{
    Dls d = oneRegion();
    // The loop would end at frame 50 + 1000 = 1050. Its start lies inside the wave, and the test
    // expects its end to be pulled back to frame 64, where the sample ends.
    d.instruments[0].regions[0].wsmp = DlsWsmp{60, 0, 0, true, 0, 50, 1000}; // 64 frames only
    Loaded l(d);
    ASSERT_EQ(l.rc, 0);
    RegionArray regions(2);
    uint16_t count;
    ASSERT_EQ(load(l.reader, regions, count, 0, 0, 44100.0f, 2), 0);
    EXPECT_TRUE(regionValid(regions[0], l.begin(0), l.end(0)));
    EXPECT_EQ(regions[0].loopEnd, regions[0].sampleEnd);
}

TEST(DlsReader, TruncatedFilesNeverReadOutside)
{
    const std::vector<uint8_t> good =
        oneRegion({DlsArtList::art2({DlsConn::of(kDstPan, kSrcNone, 100)})}).build();
    for (size_t n = 0; n < good.size(); ++n)
    {
        // Each prefix gets its own buffer of n bytes, so a read past the end leaves the data and a
        // memory checker can report it. An empty vector may return a null pointer, so n = 0 passes
        // a real address with length 0 instead.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        MWtblReaderDls reader;
        EXPECT_NE(reader.memoryOpen(cut.empty() ? good.data() : cut.data(), static_cast<int>(n)), 0) << n;
    }
}

TEST(DlsReader, DispatchReplacesTheReaderKind)
{
    const std::vector<uint8_t> sf2 = simpleSoundFont(oneCycleSine(32), 0, 32, 69).build();
    const std::vector<uint8_t> dls = oneRegion().build();
    MWtblReader reader;
    // The same object opens a SoundFont first, so the later fileOpen has to swap in another kind
    // of reader rather than reuse the one from before.
    ASSERT_EQ(reader.memoryOpen(sf2.data(), static_cast<int>(sf2.size())), 0);
    reader.fileClose();
    const std::string path = qn_test::tempPath("x.dls");
    ASSERT_TRUE(writeBytes(path, dls));
    ASSERT_EQ(reader.fileOpen(path.c_str()), 0);
    // The file goes as soon as it is open, so it does not stay behind if a later check fails. The
    // name and region reads below must therefore work from what the open kept.
    std::remove(path.c_str());
    EXPECT_EQ(reader.fileTypeGet(), MWtblReader::kDls);
    EXPECT_NE(dynamic_cast<MWtblReaderDls*>(reader.baseReader()), nullptr);
    char name[20];
    EXPECT_EQ(reader.presetNameGet(0, 0, 0, 0, name, 19), 0);
    EXPECT_STREQ(name, "Piano");
    RegionArray regions(2);
    uint16_t count;
    EXPECT_EQ(load(reader, regions, count, 0, 0, 44100.0f, 2), 0);
    EXPECT_EQ(count, 1);
}

} // namespace
