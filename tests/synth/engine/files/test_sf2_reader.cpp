// SoundFont 2 and SFP reading: generated fixtures for the rules of zone
// building and region generation, hostile files, and the Debian GM
// SoundFont read whole at three output rates.
#include "synth/engine/readers/MWtblReader.h"
#include "synth/engine/readers/MWtblReaderSf2.h"
#include "synth/engine/readers/MWtblReaderSfp.h"
#include "tests/kit/SoundFontWriter.h"
#include "tests/synth/engine/files/RegionCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

namespace
{

using namespace tw::kit;
using qn_test::RegionArray;
using qn_test::regionValid;

// A system file that may not be installed; the tests of the TimGm fixture are skipped without it.
const char* const kTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A reader over an exact-size heap copy of an image, so that any read past
// its end is caught by the sanitizers.
struct MemReader
{
    // Declared before the reader, so it is destroyed after it. The reader works on these bytes, so
    // the order of the two members matters.
    std::vector<uint8_t> image;
    MWtblReaderSf2 reader;
    int rc;
    explicit MemReader(const std::vector<uint8_t>& bytes) : image(bytes)
    {
        // An empty vector may hand out a null pointer, which would be refused as a bad argument. A
        // non-null address with size 0 makes the size the thing under test.
        rc = reader.memoryOpen(image.empty() ? reinterpret_cast<const void*>("") : image.data(),
                               static_cast<int>(image.size()));
    }
    const uint8_t* smplBegin() const { return reader.smplChunk().data; }
    // One past the last byte, the exclusive end that regionValid expects.
    const uint8_t* smplEnd() const { return reader.smplChunk().data + reader.smplChunk().size; }
};

int load(MWtblReaderBase& r, RegionArray& regions, uint16_t& count, uint8_t msb = 0, uint8_t program = 0,
         int drum = 0, float rate = 44100.0f, uint16_t max = 1280)
{
    // A marker that no load here can produce, so a caller can see whether presetLoad wrote the
    // count. The array must hold at least max regions.
    count = 0xFFFF;
    return r.presetLoad(msb, 0, program, drum, rate, regions.data(), &count, max, nullptr, 0);
}

std::vector<int16_t> ramp(int n)
{
    // Neighbouring samples differ by 7. The longest ramp used has 200 samples and ends at 1393,
    // far inside 16 bits.
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<int16_t>(i * 7);
    return v;
}

TEST(Sf2Reader, SimpleFontGivesExpectedRegion)
{
    // The sample is recorded at 22050 Hz and played at 44100 Hz, so the output rate has a visible
    // part in the pitch. The loop covers all 100 samples.
    SoundFont2 sf = simpleSoundFont(oneCycleSine(100), 0, 100, 69,
                                    {Sf2Gen::value(kGenPan, 500), Sf2Gen::value(kGenInitialAttenuation, 100),
                                     Sf2Gen::value(kGenSampleModes, 1), Sf2Gen::value(kGenCoarseTune, 2),
                                     Sf2Gen::value(kGenFineTune, -7), Sf2Gen::value(kGenExclusiveClass, 3)},
                                    22050);
    MemReader m(sf.build());
    ASSERT_EQ(m.rc, 0);
    EXPECT_EQ(m.reader.presetNumGet(), 1);
    EXPECT_STREQ(m.reader.libraryNameGet(), "Test Library");
    RegionArray regions;
    uint16_t count;
    ASSERT_EQ(load(m.reader, regions, count), 0);
    ASSERT_EQ(count, 1);
    const MSynRegionWtbl& r = regions[0];
    EXPECT_TRUE(regionValid(r, m.smplBegin(), m.smplEnd()));
    EXPECT_EQ(r.sampleStart, m.smplBegin());
    // 100 samples of 2 bytes each; region points are byte addresses, not sample numbers.
    EXPECT_EQ(r.sampleEnd - r.sampleStart, 200);
    EXPECT_EQ(r.loopStart, r.sampleStart);
    EXPECT_EQ(r.loopEnd, r.sampleEnd);
    EXPECT_EQ(r.loopMode, 1);
    EXPECT_EQ(r.rootKey, 69);
    // In cents: 2 semitones are 200, the rate ratio of one half is an octave down, and the fine
    // tune is -7, together -1007.
    EXPECT_EQ(r.rootPitch, 200 - 1200 - 7); // coarse, half the output rate, fine
    // The font's 100 is scaled by 0.4. The 50 in the global zone test gives 20 by the same rule.
    EXPECT_EQ(r.attenuation, 40);
    // Pan 500 becomes the linear gains 0.25 and 0.75, so the left side stays audible. The region
    // stores both in the unit of linear2Cb.
    EXPECT_EQ(r.gainLeft, MSynRegionWtbl::linear2Cb(0.25f));
    EXPECT_EQ(r.gainRight, MSynRegionWtbl::linear2Cb(0.75f));
    EXPECT_EQ(r.exclusiveClass, 3);
    EXPECT_EQ(r.cutoff, 127 - 17); // 13500 cents default, minus the fixed velocity steps
    EXPECT_EQ(r.velocityToCutoff, 17);
    EXPECT_EQ(r.volEnvAttack, -12000);
    // A quarter of a period counted in output samples. With no frequency in the font the default
    // of 8.176 Hz applies: 44100 / 8.176 / 4 is about 1348.
    EXPECT_EQ(r.modLfoQuarterPeriod, static_cast<int>(44100.0f / 8.176f * 0.25f));

    // The output rate enters the tuning.
    ASSERT_EQ(load(m.reader, regions, count, 0, 0, 0, 44100.0f * 2), 0);
    // 22050 Hz is now a quarter of the output rate, two octaves, which makes -2207 in all. Loading
    // again needs no new open.
    EXPECT_EQ(regions[0].rootPitch, 200 - 2400 - 7);
}

// The cases of zone building and generator combination, each on its own
// small font.
TEST(Sf2Reader, ZoneRules)
{
    struct Case
    {
        const char* what;
        std::vector<Sf2Gen> presetGens;
        std::vector<Sf2Gen> instGens;
        std::function<void(const MSynRegionWtbl&)> check;
        // Cases that expect no region set 0 here and leave check empty. Calling an empty
        // std::function would throw, so the loop below tests this number first.
        int regions = 1;
    };
    // Preset and instrument amounts are added: 1200 and -2400 give -1200. The sum 30000 + 8000 =
    // 38000 would wrap to -27536 in 16 bits; the expected 8000 shows that it is limited from above
    // instead. Cases without a check for a field rely on regionValid to catch a bad value.
    const Case cases[] = {
        {"preset key range intersects the instrument's",
         {Sf2Gen::range(kGenKeyRange, 40, 70)},
         {Sf2Gen::range(kGenKeyRange, 60, 80)},
         [](const MSynRegionWtbl& r)
         {
             // The higher of the lows 40 and 60, and the lower of the highs 70 and 80.
             EXPECT_EQ(r.keyLow, 60);
             EXPECT_EQ(r.keyHigh, 70);
         }},
        {"disjoint key ranges make no region",
         {Sf2Gen::range(kGenKeyRange, 10, 20)},
         {Sf2Gen::range(kGenKeyRange, 60, 80)},
         nullptr,
         0},
        {"disjoint velocity ranges make no region",
         {Sf2Gen::range(kGenVelRange, 10, 20)},
         {Sf2Gen::range(kGenVelRange, 21, 80)},
         nullptr,
         0},
        {"a key range after the pan discards the pan",
         {},
         {Sf2Gen::value(kGenPan, 400), Sf2Gen::range(kGenKeyRange, 0, 100)},
         [](const MSynRegionWtbl& r)
         {
             // Generators are taken in file order, and a key range starts the zone afresh. The pan
             // of 400 came earlier and is lost, so both sides are equal.
             EXPECT_EQ(r.gainLeft, r.gainRight);
             EXPECT_EQ(r.keyHigh, 100);
         }},
        {"sample modes 2 does not loop",
         {},
         {Sf2Gen::value(kGenSampleModes, 2)},
         [](const MSynRegionWtbl& r) { EXPECT_EQ(r.loopMode, 0); }},
        {"sample modes 3 loops until release",
         {},
         {Sf2Gen::value(kGenSampleModes, 3)},
         [](const MSynRegionWtbl& r) { EXPECT_EQ(r.loopMode, 3); }},
        {"preset amounts add to the instrument's",
         {Sf2Gen::value(kGenAttackVolEnv, 1200)},
         {Sf2Gen::value(kGenAttackVolEnv, -2400)},
         [](const MSynRegionWtbl& r) { EXPECT_EQ(r.volEnvAttack, -1200); }},
        {"a sum beyond 16 bits saturates instead of wrapping",
         {Sf2Gen::value(kGenAttackVolEnv, 30000)},
         {Sf2Gen::value(kGenAttackVolEnv, 8000)},
         [](const MSynRegionWtbl& r) { EXPECT_EQ(r.volEnvAttack, 8000); }},
        {"preset sample offsets are ignored",
         {Sf2Gen::value(kGenStartAddrsOffset, 10)},
         {},
         [](const MSynRegionWtbl& r) { EXPECT_EQ(r.sampleEnd - r.sampleStart, 2 * 200); }},
        {"sample offsets move the points",
         {},
         {Sf2Gen::value(kGenStartAddrsOffset, 10), Sf2Gen::value(kGenEndAddrsOffset, -10),
          Sf2Gen::value(kGenStartloopAddrsOffset, 5), Sf2Gen::value(kGenEndloopAddrsOffset, -5)},
         [](const MSynRegionWtbl& r)
         {
             // The start moves 10 samples up and the end 10 down, leaving 180 of 200. Loop points
             // are measured from the new start, so the loop begins at 55 - 10 = 45 samples, or 90
             // bytes, and ends at 135 samples, or 270 bytes.
             EXPECT_EQ(r.sampleEnd - r.sampleStart, 2 * 180);
             EXPECT_EQ(r.loopStart - r.sampleStart, 2 * (50 + 5 - 10));
             EXPECT_EQ(r.loopEnd - r.sampleStart, 2 * (150 - 5 - 10));
         }},
        {"offsets that break the order fall back to the header's points",
         {},
         {Sf2Gen::value(kGenStartAddrsOffset, 60)},
         [](const MSynRegionWtbl& r)
         {
             // Starting at 60 would put the start behind the loop start at 50. The offset is then
             // dropped, and both the full 200 samples and the loop start at 50 come back.
             EXPECT_EQ(r.sampleEnd - r.sampleStart, 2 * 200);
             EXPECT_EQ(r.loopStart - r.sampleStart, 2 * 50);
         }},
        {"a very low filter cutoff gives index 0, not a wrapped byte",
         {},
         {Sf2Gen::value(kGenInitialFilterFc, 1500)},
         [](const MSynRegionWtbl& r) { EXPECT_EQ(r.cutoff, 0); }},
        {"key to decay moves the decay and stores the key scaling",
         {},
         {Sf2Gen::value(kGenDecayVolEnv, 0), Sf2Gen::value(kGenKeynumToVolEnvDecay, 100)},
         [](const MSynRegionWtbl& r)
         {
             // The stored decay is the one for key 0: 0 plus 60 keys of 100 gives 6000. The slope
             // is -100 per key times 128, or -12800, so at key 60 the two cancel and the font's
             // own 0 is left.
             EXPECT_EQ(r.volEnvDecay, 6000);
             EXPECT_EQ(r.volEnvKeyToDecay, -12800);
         }},
        {"a large key scaling is held inside 16 bits",
         {},
         {Sf2Gen::value(kGenKeynumToModEnvHold, 1200)},
         [](const MSynRegionWtbl& r)
         {
             // 1200 times 128 is 153600, far beyond 16 bits, so the slope stops at -32768. The
             // hold is -12000 by default plus 60 times 1200, or 60000, and stops at 32767.
             EXPECT_EQ(r.modEnvKeyToHold, -32768);
             EXPECT_EQ(r.modEnvHold, 32767);
         }},
        {"values are clamped to the engine's ranges",
         {},
         {Sf2Gen::value(kGenInitialFilterQ, 2000), Sf2Gen::value(kGenCoarseTune, 127),
          Sf2Gen::value(kGenSustainVolEnv, 2000), Sf2Gen::value(kGenScaleTuning, 5000)},
         [](const MSynRegionWtbl& r)
         {
             EXPECT_EQ(r.filterQ, 960);
             // 127 semitones would be 12700 cents; the limit is 12000 either way of the root.
             EXPECT_EQ(r.rootPitch, 12000);
             EXPECT_EQ(r.volEnvSustain, 1440);
             EXPECT_EQ(r.scaleTuning, 1200);
         }},
        {"overriding root key and vibrato",
         {},
         {Sf2Gen::value(kGenOverridingRootKey, 72), Sf2Gen::value(kGenVibLfoToPitch, -50),
          Sf2Gen::value(kGenFreqVibLfo, 0)},
         [](const MSynRegionWtbl& r)
         {
             EXPECT_EQ(r.rootKey, 72);
             // The table is looked up with the magnitude 50 and the sign is put back afterwards,
             // so a downward vibrato mirrors an upward one.
             EXPECT_EQ(r.vibDepth, -MSynRegionWtbl::relCent2VibDepthTbl(50));
             EXPECT_EQ(r.vibRate, MSynRegionWtbl::hz2VibRateTbl(8.176f));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SoundFont2 sf = simpleSoundFont(ramp(200), 50, 150, 60, c.instGens);
        // simpleSoundFont takes generators for the instrument only, so those of the preset are set
        // here, before the image is built.
        sf.presets[0].zones[0].gens = c.presetGens;
        MemReader m(sf.build());
        ASSERT_EQ(m.rc, 0);
        RegionArray regions(4);
        uint16_t count;
        ASSERT_EQ(load(m.reader, regions, count, 0, 0, 0, 44100.0f, 4), 0);
        ASSERT_EQ(count, c.regions);
        if (c.regions)
        {
            EXPECT_TRUE(regionValid(regions[0], m.smplBegin(), m.smplEnd()));
            c.check(regions[0]);
        }
    }
}

TEST(Sf2Reader, GlobalZonesAndLookups)
{
    // Preset 0: a global zone, a zone, then a second global zone whose pan
    // reaches only the zones after it. Preset 5 in bank 128 is a drum kit.
    SoundFont2 sf = simpleSoundFont(ramp(64), 0, 64, 60, {Sf2Gen::value(kGenInitialAttenuation, 50)});
    // A sample index of -1 makes a zone global, and it must come before the zones it serves, hence
    // the insertion at the front.
    sf.instruments[0].zones.insert(sf.instruments[0].zones.begin(),
                                   {{Sf2Gen::value(kGenAttackVolEnv, 100)}, -1});
    sf.presets[0].zones = {
        {{Sf2Gen::value(kGenAttackVolEnv, 200)}, -1}, {{}, 0}, {{Sf2Gen::value(kGenPan, -300)}, -1}, {{}, 0}};
    Sf2Preset drum;
    drum.name = "Kit";
    drum.bank = 128;
    drum.program = 5;
    drum.zones = {{{}, 0}};
    sf.presets.push_back(drum);
    MemReader m(sf.build());
    ASSERT_EQ(m.rc, 0);

    RegionArray regions;
    uint16_t count;
    ASSERT_EQ(load(m.reader, regions, count), 0);
    ASSERT_EQ(count, 2);
    // Instrument global zone 100 + preset global 200 reach both zones (the
    // second global zone starts as a copy of the first); the instrument zone
    // keeps its own attenuation; the pan reaches only the zone after it.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(regions[i].volEnvAttack, 300) << i;
        EXPECT_EQ(regions[i].attenuation, 20) << i;
    }
    EXPECT_EQ(regions[0].gainLeft, regions[0].gainRight);
    EXPECT_NE(regions[1].gainLeft, regions[1].gainRight);

    // A marker that is not a valid index in a font of two presets.
    uint32_t index = 99;
    // Drum kits live in bank 128 of the file, but the caller asks with bank 0 and the drum flag.
    // The index is the place in the preset list, here the second.
    EXPECT_EQ(m.reader.presetSearch(0, 0, 5, 1, &index), 0);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(m.reader.presetSearch(1, 0, 5, 1, &index), 29);
    EXPECT_EQ(m.reader.presetSearch(0, 1, 0, 0, &index), 29); // bank LSB must be 0
    EXPECT_EQ(m.reader.presetSearch(0, 0, 1, 0, &index), 29);
    EXPECT_EQ(load(m.reader, regions, count, 0, 9), 29);
    EXPECT_EQ(count, 0xFFFF); // nothing written on failure
    char name[8];
    EXPECT_EQ(m.reader.presetNameGet(0, 0, 5, 1, name, sizeof name), 0);
    EXPECT_STREQ(name, "Kit");
}

TEST(Sf2Reader, RegionsStartFromDefaultsOnEveryLoad)
{
    SoundFont2 sf = simpleSoundFont(ramp(64), 0, 64, 60);
    Sf2Instrument busy;
    // Each of these generators gives a value that differs from the default, so a field that the
    // next load fails to reset would be seen.
    busy.zones = {{{Sf2Gen::value(kGenPan, 300), Sf2Gen::value(kGenAttackVolEnv, 500),
                    Sf2Gen::value(kGenVibLfoToPitch, 80), Sf2Gen::value(kGenInitialFilterFc, 4000),
                    Sf2Gen::value(kGenSampleModes, 3), Sf2Gen::value(kGenExclusiveClass, 9)},
                   0}};
    sf.instruments.push_back(busy);
    Sf2Preset p;
    p.program = 1;
    p.zones = {{{}, 1}};
    sf.presets.push_back(p);
    MemReader m(sf.build());
    ASSERT_EQ(m.rc, 0);

    RegionArray fresh(4), reused(4);
    uint16_t count;
    ASSERT_EQ(load(m.reader, fresh, count, 0, 0, 0, 44100.0f, 4), 0);
    // Fills the regions from the busy preset first. The next load of preset 0 must leave no trace
    // of it and match the array that never held it.
    ASSERT_EQ(load(m.reader, reused, count, 0, 1, 0, 44100.0f, 4), 0);
    ASSERT_EQ(load(m.reader, reused, count, 0, 0, 0, 44100.0f, 4), 0);
    EXPECT_TRUE(qn_test::regionsEqual(fresh[0], m.image.data(), reused[0], m.image.data()));
}

TEST(Sf2Reader, FullRegionArrayReportsOneLess)
{
    // 1280 instrument zones over one preset zone.
    SoundFont2 sf = simpleSoundFont(ramp(16), 0, 16, 60);
    // Just as many zones as the array has regions, so the limit is reached exactly.
    sf.instruments[0].zones.assign(1280, {{}, 0});
    MemReader m(sf.build());
    ASSERT_EQ(m.rc, 0);
    RegionArray regions;
    uint16_t count;
    ASSERT_EQ(load(m.reader, regions, count), 0);
    // A full array reports one less than its maximum: 1279 for 1280, and 2 for 3. A maximum of 0
    // must give 0, since 0 - 1 would wrap to 65535 in the 16-bit count.
    EXPECT_EQ(count, 1279);
    ASSERT_EQ(load(m.reader, regions, count, 0, 0, 0, 44100.0f, 3), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(load(m.reader, regions, count, 0, 0, 0, 44100.0f, 0), 0);
    EXPECT_EQ(count, 0);
}

TEST(Sf2Reader, PresetNamesAreBounded)
{
    SoundFont2 sf = simpleSoundFont(ramp(16), 0, 16, 60);
    sf.presets[0].name = "ABCDEFGHIJKLMNOPQRST"; // all 20 bytes used
    // A byte outside ASCII. presetNameGet shows it as a question mark, while presetLoad below
    // hands it over unchanged.
    sf.presets[0].name[3] = static_cast<char>(0xE9);
    MemReader m(sf.build());
    ASSERT_EQ(m.rc, 0);
    char shown[32];
    std::memset(shown, 'x', sizeof shown);
    ASSERT_EQ(m.reader.presetNameGet(0, 0, 0, 0, shown, 21), 0);
    EXPECT_STREQ(shown, "ABC?EFGHIJKLMNOPQRST");

    // A load copies the stored bytes, never more than nameSize + 1.
    RegionArray regions(2);
    uint16_t count;
    char name[24];
    std::memset(name, 'x', sizeof name);
    // A nameSize of 5 copies 6 bytes and adds no terminator, as the x left in name[6] shows. The
    // caller needs nameSize + 1 bytes and a zeroed buffer to use the result as a string.
    ASSERT_EQ(m.reader.presetLoad(0, 0, 0, 0, 44100.0f, regions.data(), &count, 2, name, 5), 0);
    // The literal is split because a hex escape takes every hex digit that follows; joined, E and
    // F would become part of it.
    EXPECT_EQ(std::string(name, 6), std::string("ABC\xE9"
                                                "EF"));
    EXPECT_EQ(name[6], 'x');
    std::memset(name, 'x', sizeof name);
    // 19 is the size for a whole name, since it copies all 20 bytes of the field.
    ASSERT_EQ(m.reader.presetLoad(0, 0, 0, 0, 44100.0f, regions.data(), &count, 2, name, 19), 0);
    EXPECT_EQ(std::string(name, 20), sf.presets[0].name);
    EXPECT_EQ(name[20], 'x');
}

TEST(Sf2Reader, CompressedSoundFontsAreRefused)
{
    // Two separate signs of compression: a major version of 3, and a sample type with bit 0x10 set
    // in a font whose version is left alone. Either must be refused at open, and a load afterwards
    // then answers -1.
    SoundFont2 v3 = simpleSoundFont(ramp(16), 0, 16, 60);
    v3.versionMajor = 3;
    SoundFont2 typed = simpleSoundFont(ramp(16), 0, 16, 60);
    typed.samples[0].type = 0x11;
    for (const SoundFont2* sf : {&v3, &typed})
    {
        MemReader m(sf->build());
        EXPECT_EQ(m.rc, 12);
        EXPECT_FALSE(m.reader.isOpen());
        RegionArray regions(2);
        uint16_t count;
        EXPECT_EQ(load(m.reader, regions, count), -1);
    }
}

// Damaged files: each edit gives a result code at open or at load, never a
// crash or a read outside the image.
TEST(Sf2Reader, HostileFilesGiveResultCodes)
{
    const std::vector<uint8_t> good = simpleSoundFont(ramp(64), 8, 56, 60).build();
    // riffFind gives the place where a chunk starts, so its size is at +4 and its data at +8.
    // Places are looked up in the good image, since the edited copy may no longer be walkable.
    auto chunkData = [&](const char* id) { return static_cast<size_t>(riffFind(good, id)) + 8; };
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> edit;
        int openRc; // 0: the load must fail instead
        int loadRc;
    };
    // Damage to chunk sizes shows up at open, damage to indexes only when a preset is loaded. A
    // zone's range ends where the next record begins, so the edits at phdr + 38 + 24, pbag + 4 and
    // inst + 22 + 20 change the second record and stretch the range of the first. In shdr the
    // sample start is at 20, its end at 24 and its rate at 36.
    const Case cases[] = {
        {"RIFF size larger than the file",
         [](auto& b) { putU32(b, 4, static_cast<uint32_t>(b.size()) + 100); }, 5, 0},
        {"pdta list larger than the file", [&](auto& b) { putU32(b, riffFind(good, "pdta") + 4, 1000000); },
         10, 0},
        {"sdta list larger than its parent",
         [&](auto& b) { putU32(b, riffFind(good, "sdta") + 4, static_cast<uint32_t>(b.size())); }, 10, 0},
        {"LIST too small for its type", [&](auto& b) { putU32(b, riffFind(good, "pdta") + 4, 2); }, 10, 0},
        {"shdr chunk larger than the file",
         [&](auto& b) { putU32(b, riffFind(good, "shdr") + 4, 0x7FFFFFF0); }, 10, 0},
        {"not a RIFF file", [](auto& b) { std::memcpy(b.data(), "RIFX", 4); }, 11, 0},
        {"wrong form type", [](auto& b) { std::memcpy(b.data() + 8, "WAVE", 4); }, 11, 0},
        {"short ifil", [&](auto& b) { putU32(b, riffFind(good, "ifil") + 4, 2); }, 10, 0},
        {"preset bag index beyond pbag", [&](auto& b) { putU16(b, chunkData("phdr") + 38 + 24, 900); }, 0,
         10},
        {"generator index beyond pgen", [&](auto& b) { putU16(b, chunkData("pbag") + 4, 900); }, 0, 10},
        {"instrument index out of range", [&](auto& b) { putU16(b, chunkData("pgen") + 2, 77); }, 0, 10},
        {"instrument bag index beyond ibag", [&](auto& b) { putU16(b, chunkData("inst") + 22 + 20, 500); }, 0,
         10},
        {"sample ID out of range", [&](auto& b) { putU16(b, chunkData("igen") + 2, 300); }, 0, 10},
        {"sample end beyond the sample data", [&](auto& b) { putU32(b, chunkData("shdr") + 24, 100000); }, 0,
         10},
        {"sample points out of order",
         [&](auto& b)
         {
             // Start 60 and end 10 both lie inside the 64 samples, so only their order is wrong.
             putU32(b, chunkData("shdr") + 20, 60);
             putU32(b, chunkData("shdr") + 24, 10);
         },
         0, 10},
        {"sample rate 0", [&](auto& b) { putU32(b, chunkData("shdr") + 36, 0); }, 0, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case edits its own copy, so one edit cannot hide or cause the result of another.
        std::vector<uint8_t> bytes = good;
        c.edit(bytes);
        MemReader m(bytes);
        EXPECT_EQ(m.rc, c.openRc);
        if (c.openRc == 0)
        {
            RegionArray regions(4);
            uint16_t count;
            EXPECT_EQ(load(m.reader, regions, count, 0, 0, 0, 44100.0f, 4), c.loadRc);
        }
        else
        {
            EXPECT_FALSE(m.reader.isOpen());
        }
    }
}

TEST(Sf2Reader, LoopOutsideItsSampleIsKeptInside)
{
    // The loop is meant to end at 90, but the sample has only 64. The load still succeeds, with
    // the loop end pulled back to the end of the sample.
    SoundFont2 sf = simpleSoundFont(ramp(64), 40, 90, 60, {Sf2Gen::value(kGenSampleModes, 1)});
    MemReader m(sf.build());
    ASSERT_EQ(m.rc, 0);
    RegionArray regions(2);
    uint16_t count;
    ASSERT_EQ(load(m.reader, regions, count, 0, 0, 0, 44100.0f, 2), 0);
    ASSERT_EQ(count, 1);
    EXPECT_TRUE(regionValid(regions[0], m.smplBegin(), m.smplEnd()));
    EXPECT_EQ(regions[0].loopEnd, regions[0].sampleEnd);
}

// Every prefix of a small font either fails to open or loads valid regions.
TEST(Sf2Reader, TruncatedFilesNeverReadOutside)
{
    const std::vector<uint8_t> good = simpleSoundFont(ramp(32), 4, 28, 60).build();
    // Starts at 0, so the empty image is tried too. The full size is left out, because that one
    // opens.
    for (size_t n = 0; n < good.size(); ++n)
    {
        MemReader m(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
        EXPECT_NE(m.rc, 0) << n; // the RIFF size always claims the whole file
    }
}

TEST(SfpReader, HeaderIsCheckedAndRewritten)
{
    const std::vector<uint8_t> sf2 = simpleSoundFont(oneCycleSine(50), 0, 50, 69).build();
    std::vector<uint8_t> sfp = sfpFromSf2(sf2);
    const std::vector<uint8_t> callerCopy = sfp;

    MWtblReaderSfp reader;
    ASSERT_EQ(reader.memoryOpen(sfp.data(), static_cast<int>(sfp.size())), 0);
    EXPECT_EQ(sfp, callerCopy); // the caller's block is not rewritten
    MemReader plain(sf2);
    RegionArray a(2), b(2);
    uint16_t ca, cb;
    ASSERT_EQ(load(reader, a, ca, 0, 0, 0, 44100.0f, 2), 0);
    ASSERT_EQ(load(plain.reader, b, cb, 0, 0, 0, 44100.0f, 2), 0);
    ASSERT_EQ(ca, cb);
    // The SFP reader works on an image of its own, so the base is its address() and not the vector
    // passed in. Equal offsets show that both formats share one layout.
    EXPECT_TRUE(qn_test::regionsEqual(a[0], reader.address(), b[0], plain.image.data()));

    std::vector<uint8_t> badVersion = sfp;
    badVersion[10] = 1; // 01 00 01 00
    // The SFP reader checks the version itself and answers 10. The dispatcher below never gets
    // that far: the header matches no known type, so the same file gives 12.
    EXPECT_EQ(reader.memoryOpen(badVersion.data(), static_cast<int>(badVersion.size())), 10);
    const std::string path = qn_test::tempPath("bad.sfp");
    ASSERT_TRUE(writeBytes(path, badVersion));
    EXPECT_EQ(reader.fileOpen(path.c_str()), 10);
    MWtblReader dispatch;
    EXPECT_EQ(dispatch.fileOpen(path.c_str()), 12);
    std::remove(path.c_str());
}

// ------------------------------------------------------------ the GM font

std::vector<uint8_t> readAll(const char* path)
{
    // A missing file gives an empty vector and no error, so the fixture has to check for the file
    // first.
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    // The bytes are widened to int before the shift. The top one is cast to unsigned because a
    // value from 0x80 up, shifted by 24, would not fit a signed int. The caller must make sure
    // that four bytes are there.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// (bank, program) -> name of the first phdr record, read straight from the
// bytes with a walk of our own.
std::map<std::pair<int, int>, std::string> rawPresetList(const std::vector<uint8_t>& b)
{
    std::map<std::pair<int, int>, std::string> out;
    size_t phdr = 0, size = 0;
    std::function<void(size_t, size_t)> walk = [&](size_t pos, size_t end)
    {
        while (pos + 8 <= end)
        {
            const uint32_t sz = le32(b, pos + 4);
            // Both containers have a type code after the size, so their content starts at 12 and
            // not at 8. It ends at 8 plus the size, which counts the type code.
            if (!std::memcmp(&b[pos], "LIST", 4) || !std::memcmp(&b[pos], "RIFF", 4))
                walk(pos + 12, pos + 8 + sz);
            else if (!std::memcmp(&b[pos], "phdr", 4))
            {
                phdr = pos + 8;
                size = sz;
            }
            // Chunks are padded to an even length that the size leaves out: a size of 5 advances
            // by 8 + 5 + 1 = 14.
            pos += 8 + sz + (sz & 1);
        }
    };
    walk(0, b.size());
    // The last 38-byte record only marks the end and is no preset. Writing i + 1 on the left
    // avoids an unsigned wrap when no phdr was found and the size is 0.
    for (size_t i = 0; i + 1 < size / 38; ++i)
    {
        const uint8_t* r = &b[phdr + 38 * i];
        const int program = r[20] | r[21] << 8;
        const int bank = r[22] | r[23] << 8;
        // A name of 20 characters has no terminator in the file, so the length is bounded.
        std::string name(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), 20));
        // emplace keeps the entry that is already there, so the first of several records with the
        // same bank and program wins.
        out.emplace(std::make_pair(bank, program), name);
    }
    return out;
}

class TimGm : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running, so the tests below may take the file
        // for granted.
        if (!std::ifstream(kTimGm))
            GTEST_SKIP() << kTimGm << " is missing (Debian package timgm6mb-soundfont)";
    }
};

TEST_F(TimGm, EveryPresetLoadsAtThreeRatesWithValidRegions)
{
    MWtblReader reader;
    ASSERT_EQ(reader.fileOpen(kTimGm), 0);
    EXPECT_EQ(reader.fileTypeGet(), MWtblReader::kSf2);
    // The sample data bounds are offered by the SoundFont reader, not through the dispatcher, so
    // the inner reader is needed in its own type.
    auto* sf2 = dynamic_cast<MWtblReaderSf2*>(reader.baseReader());
    ASSERT_NE(sf2, nullptr);
    const uint8_t* begin = sf2->smplChunk().data;
    const uint8_t* end = begin + sf2->smplChunk().size;
    const auto presets = rawPresetList(readAll(kTimGm));
    // Without this an empty list would let the loops below pass without loading anything.
    ASSERT_GT(presets.size(), 100u);
    RegionArray regions;
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
    {
        for (const auto& [key, name] : presets)
        {
            // Bank 128 of the file is asked for as bank 0 with the drum flag set, as presetLoad
            // expects.
            const int drum = key.first == 128;
            uint16_t count = 0;
            ASSERT_EQ(reader.presetLoad(drum ? 0 : key.first, 0, key.second, drum, rate, regions.data(),
                                        &count, 1280, nullptr, 0),
                      0)
                << name;
            EXPECT_GT(count, 0) << name;
            // The same regions are refilled for each preset and rate, so a value left over from an
            // earlier load can turn up here as well.
            for (int i = 0; i < count; ++i)
                ASSERT_TRUE(regionValid(regions[i], begin, end)) << name << " region " << i << " at " << rate;
        }
    }
}

TEST_F(TimGm, PresetListMatchesTheRawHeaders)
{
    const auto presets = rawPresetList(readAll(kTimGm));
    MWtblReader reader;
    ASSERT_EQ(reader.fileOpen(kTimGm), 0);
    std::map<std::pair<int, int>, std::string> found;
    for (int bank = 0; bank <= 128; ++bank)
    {
        for (int program = 0; program < 128; ++program)
        {
            const int drum = bank == 128;
            // Zeroed and one byte longer than the 20 passed, so a name of full length still ends.
            char name[21] = {};
            if (reader.presetNameGet(drum ? 0 : bank, 0, program, drum, name, 20) == 0)
                found.emplace(std::make_pair(bank, program), name);
        }
    }
    // Every bank and program was asked for, so this catches presets the reader misses, ones it
    // makes up, and names that differ.
    EXPECT_EQ(found, presets);
    // The reader may count more than the map holds, because records with the same bank and program
    // fall together in the map.
    EXPECT_GE(reader.presetNumGet(), static_cast<int>(presets.size()));
}

TEST_F(TimGm, SfpMadeFromItGivesIdenticalRegions)
{
    const std::vector<uint8_t> sf2 = readAll(kTimGm);
    const std::string path = qn_test::tempPath("timgm.sfp");
    ASSERT_TRUE(writeBytes(path, sfpFromSf2(sf2)));
    MWtblReader a, b;
    ASSERT_EQ(a.fileOpen(kTimGm), 0);
    ASSERT_EQ(b.fileOpen(path.c_str()), 0);
    // The name can go at once: an image copied at open no longer needs the file, and on POSIX
    // systems a mapping outlives the removal of the name.
    std::remove(path.c_str());
    EXPECT_EQ(b.fileTypeGet(), MWtblReader::kSfp);
    EXPECT_EQ(a.presetNumGet(), b.presetNumGet());
    RegionArray ra, rb;
    for (const auto& [key, name] : rawPresetList(sf2))
    {
        const int drum = key.first == 128;
        uint16_t ca = 0, cb = 0;
        // The load copies up to 20 raw bytes without a terminator, so the zeros behind them are
        // what ends the strings compared below.
        char na[24] = {}, nb[24] = {};
        ASSERT_EQ(
            a.presetLoad(drum ? 0 : key.first, 0, key.second, drum, 48000.0f, ra.data(), &ca, 1280, na, 19),
            0);
        ASSERT_EQ(
            b.presetLoad(drum ? 0 : key.first, 0, key.second, drum, 48000.0f, rb.data(), &cb, 1280, nb, 19),
            0);
        // Must hold before the loop, which walks both arrays with the count of the first.
        ASSERT_EQ(ca, cb) << name;
        EXPECT_STREQ(na, nb);
        for (int i = 0; i < ca; ++i)
            ASSERT_TRUE(qn_test::regionsEqual(ra[i], a.address(), rb[i], b.address())) << name << " " << i;
    }
}

} // namespace
