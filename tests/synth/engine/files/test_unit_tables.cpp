// Golden values of the unit tables at 44.1 and 48 kHz, and the region
// conversion helpers.
#include "synth/engine/voices/MSynRegionWtbl.h"
#include "synth/engine/voices/MSynUnitTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <thread>
#include <vector>

namespace
{

using qn::FixedTables;
using qn::RateTables;

// Each row pairs a table name and index with the exact integer expected at both rates, so one loop
// can check five different accessors through lookup(). Comparison is exact, so a change in how a
// table rounds shows up as a failure.
struct Golden
{
    const char* table;
    int index;
    long long at44100;
    long long at48000; // -1: not checked at 48 kHz
};

// The name picks the accessor. An unknown name records a failure before returning 0, so a misspelt
// row fails even when its expected value is 0.
long long lookup(const RateTables& t, const std::string& table, int index)
{
    if (table == "tc2samples")
        return t.timecent2Sample(index);
    if (table == "gsEnv")
        return t.gsEnvTbl2Sample(index);
    if (table == "vibRate")
        return t.gsVibRateTbl2Period(index);
    if (table == "vibDelay")
        return t.gsVibDelayTbl2Sample(index);
    if (table == "tc2gsEnv")
        return t.timecent2GsEnvTbl(index);
    ADD_FAILURE() << "unknown table " << table;
    return 0;
}

TEST(UnitTables, RateTablesGoldenValues)
{
    // 1200 timecents double the time and 0 is one second: 1200 gives 2 s, or 88200 samples at 44.1
    // kHz, and -1200 gives half a second, or 22050.
    const Golden rows[] = {
        {"tc2samples", -1200, 22050, 24000},
        {"tc2samples", 0, 44100, 48000},
        {"tc2samples", 1200, 88200, 96000},
        {"tc2samples", 8000, 4480280, -1},
        {"tc2samples", -32768, 0, 0}, // the no-time entry
        {"tc2samples", -40000, 0, 0}, // clamped to the no-time entry
        {"gsEnv", 0, 44, 48},         // 1 ms
        {"gsEnv", 1, 289, -1},
        {"gsEnv", 32, 33925, -1},
        {"gsEnv", 64, 87991, -1},
        {"gsEnv", 127, 1107742, -1},
        {"gsEnv", 500, 1107742, -1}, // index clamped
        {"gsEnv", -3, 44, 48},
        {"vibRate", 1, 111293, -1},
        {"vibRate", 64, 1738, -1},
        {"vibRate", 96, 1159, -1},
        {"vibRate", 127, 551, 600},
        {"vibRate", 0, 0, 0}, // 0 Hz has no period
        {"vibDelay", 1, 275, -1},
        {"vibDelay", 64, 34011, -1},
        {"vibDelay", 126, 382656, -1},
        {"vibDelay", 127, 441000, 480000},
        {"tc2gsEnv", -32768, 0, 0},
        {"tc2gsEnv", 8000, 127, 127},
    };
    const RateTables& t44 = RateTables::forRate(44100.0f);
    const RateTables& t48 = RateTables::forRate(48000.0f);
    for (const Golden& g : rows)
    {
        SCOPED_TRACE(std::string(g.table) + " @ " + std::to_string(g.index));
        EXPECT_EQ(lookup(t44, g.table, g.index), g.at44100);
        // Zero is a real expected value here, for instance for the no-time entry, so only negative
        // numbers skip the check.
        if (g.at48000 >= 0)
        {
            EXPECT_EQ(lookup(t48, g.table, g.index), g.at48000);
        }
    }
}

TEST(UnitTables, TimecentToGsIndexIsLargestIndexNotAboveTheTime)
{
    for (float rate : {44100.0f, 48000.0f})
    {
        const RateTables& t = RateTables::forRate(rate);
        // The start, 2^-10 s or about 0.98 ms, lies just under the 1 ms of index 0, and the end
        // lies beyond the last entry of about 25 s, so all three branches below are exercised. A
        // step of 37 does not divide 1200, which spreads the times over different fractions of a
        // doubling.
        for (int tc = -12000; tc < 8000; tc += 37)
        {
            const int s = t.timecent2Sample(tc);
            const int i = t.timecent2GsEnvTbl(tc);
            SCOPED_TRACE(tc);
            if (s < t.gsEnvTbl2Sample(0))
            {
                // No entry is at or below such a short time, so the search has to settle on the
                // first index.
                EXPECT_EQ(i, 0);
            }
            else if (s >= t.gsEnvTbl2Sample(127))
            {
                EXPECT_EQ(i, 127);
            }
            else
            {
                EXPECT_LE(t.gsEnvTbl2Sample(i), s);
                // Together with the line above this makes i the largest fitting index. The last
                // entry is handled in the branch before, because index 128 would be clamped to 127
                // and the entry compared with itself.
                EXPECT_GT(t.gsEnvTbl2Sample(i + 1), s);
            }
        }
    }
}

TEST(UnitTables, FixedTablesGoldenValues)
{
    const FixedTables& f = FixedTables::get();
    // 16384 stands for an unchanged rate and 32768 for an octave up. The octave down is pinned at
    // 8191, the value the table yields, not at the exact half of 8192.
    EXPECT_EQ(f.relativeCent2ResampleRate(-1200), 8191);
    EXPECT_EQ(f.relativeCent2ResampleRate(0), 16384);
    EXPECT_EQ(f.relativeCent2ResampleRate(1200), 32768);
    EXPECT_EQ(f.relativeCent2ResampleRate(99999), f.relativeCent2ResampleRate(12000));
    EXPECT_EQ(f.relativeCent2ResampleRate(-99999), f.relativeCent2ResampleRate(-12000));

    // Pairs of table index and depth in cents. Index 200 shows that indices past 127 get the last
    // entry.
    const int depth[][2] = {{0, 0},     {50, 47},   {98, 93},   {111, 140},
                            {120, 282}, {126, 550}, {127, 600}, {200, 600}};
    for (const auto& d : depth)
        EXPECT_EQ(f.gsVibDepthTbl2Cent(d[0]), d[1]) << d[0];

    // The gain carries a factor of 1/32767, so a full-scale 16-bit sample multiplied by it comes
    // out at 1.0. A tenfold change takes 1600 steps, which makes 80 steps per dB.
    EXPECT_FLOAT_EQ(f.cb2Gain(0), 1.0f / 32767.0f);
    EXPECT_FLOAT_EQ(f.cb2Gain(1600), 0.1f / 32767.0f); // 20 dB down
    EXPECT_FLOAT_EQ(f.cb2Gain(-1600), 10.0f / 32767.0f);
    EXPECT_EQ(f.cb2Gain(99999), f.cb2Gain(23040));
}

// Two instances at different rates must each keep their own tables: asking
// for another rate never rewrites a set already handed out.
TEST(UnitTables, RateSetsAreIndependentAndStable)
{
    const RateTables& a = RateTables::forRate(44100.0f);
    const int before = a.timecent2Sample(0);
    const RateTables& b = RateTables::forRate(96000.0f);
    const RateTables& again = RateTables::forRate(44100.0f);
    // Comparing addresses, not contents, proves that the second request returned the same set, so
    // a caller may keep its reference while other rates are requested.
    EXPECT_EQ(&a, &again);
    EXPECT_NE(&a, &b);
    EXPECT_EQ(a.timecent2Sample(0), before);
    EXPECT_EQ(b.timecent2Sample(0), 96000);
    EXPECT_FLOAT_EQ(RateTables::forRate(0.0f).rate(), 44100.0f); // invalid rate falls back

    // Concurrent first use from several threads builds one set per rate.
    std::vector<const RateTables*> seen(8);
    // No other test in this file asks for 22050 or 32000 Hz, so these sets can be built for the
    // first time while the threads compete. Each thread writes only its own element of a vector
    // sized beforehand, so the writes need no lock.
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = &RateTables::forRate(i % 2 ? 22050.0f : 32000.0f); });
    // All threads must be joined before seen is read, since the joins order their writes before
    // the checks.
    for (auto& t : threads)
        t.join();
    // Even indices asked for 32000 Hz and odd ones for 22050 Hz, so each pointer is compared with
    // the first of the same parity.
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(seen[i], seen[i % 2]);
    EXPECT_EQ(seen[0]->timecent2Sample(0), 32000);
    EXPECT_EQ(seen[1]->timecent2Sample(0), 22050);
}

TEST(RegionHelpers, Conversions)
{
    // 100 cents lies below the 348.682 offset of the formula and gives 0 instead of a negative
    // index.
    EXPECT_EQ(MSynRegionWtbl::absCent2CutoffTbl(100), 0);
    EXPECT_EQ(MSynRegionWtbl::absCent2CutoffTbl(5000), -MSynRegionWtbl::absCent2CutoffTbl(-5000));
    EXPECT_EQ(MSynRegionWtbl::absCent2CutoffTbl(5000),
              static_cast<int>((5000 - 348.682f) * 127 / 12983.994f));
    // The formula alone would give about 128.6 here, so this checks the clamp, and the next line
    // checks it for the negative side.
    EXPECT_EQ(MSynRegionWtbl::absCent2CutoffTbl(13500), 127);
    EXPECT_EQ(MSynRegionWtbl::absCent2CutoffTbl(-13500), -127);

    EXPECT_EQ(MSynRegionWtbl::hz2VibRateTbl(20.0f), 127);
    EXPECT_EQ(MSynRegionWtbl::hz2VibRateTbl(-1.0f), 0);
    EXPECT_EQ(MSynRegionWtbl::hz2VibRateTbl(5.0f), 50); // 5 x 96 / 9.51 + 0.5
    EXPECT_EQ(MSynRegionWtbl::hz2VibRateTbl(9.51f), 96);

    EXPECT_EQ(MSynRegionWtbl::relCent2VibDepthTbl(600), 127);
    EXPECT_EQ(MSynRegionWtbl::relCent2VibDepthTbl(5000), 127);
    EXPECT_EQ(MSynRegionWtbl::relCent2VibDepthTbl(-5), 0);
    // The depth helper inverts the depth table on its break points.
    const FixedTables& f = FixedTables::get();
    for (int i : {0, 98, 112, 121})
        EXPECT_EQ(MSynRegionWtbl::relCent2VibDepthTbl(f.gsVibDepthTbl2Cent(i)), i) << i;

    EXPECT_EQ(MSynRegionWtbl::timecent2VibDelayTbl(-12000), 0);
    // 5000 timecents are about 18 s, longer than the 10 s of the last delay entry.
    EXPECT_EQ(MSynRegionWtbl::timecent2VibDelayTbl(5000), 127);
    // The index found has a delay not above the time, the next one above it.
    for (int tc : {-7973, -3000, 0, 2000, 3500})
    {
        const int v = MSynRegionWtbl::timecent2VibDelayTbl(tc);
        const float ms = std::pow(2.0f, tc / 1200.0f) * 1000.0f;
        SCOPED_TRACE(tc);
        // An ASSERT, because the check of v + 1 below needs an index that still has a successor in
        // the table.
        ASSERT_LT(v, 127);
        EXPECT_LE(qn::gsVibDelayMs(v), ms);
        EXPECT_GT(qn::gsVibDelayMs(v + 1), ms);
    }

    // Silence has no finite logarithm and is given 960 cB, or 96 dB. For 0.5 the result is 200 x
    // log10(2), about 60.2, kept as 60.
    EXPECT_EQ(MSynRegionWtbl::linear2Cb(0.0f), 960);
    EXPECT_EQ(MSynRegionWtbl::linear2Cb(0.5f), 60);
    EXPECT_EQ(MSynRegionWtbl::linear2Cb(1.0f), 0);
}

TEST(RegionHelpers, RangeCheck)
{
    MSynRegionWtbl r;
    r.keyLow = 40;
    r.keyHigh = 70;
    r.velLow = 10;
    r.velHigh = 100;
    const struct
    {
        // The first two cases sit on the corners, showing that both limits are inclusive. Each of
        // the others breaks exactly one of the four limits by one, so every comparison has to work
        // by itself; 23 is the code for being outside.
        int key, vel, rc;
    } cases[] = {
        {40, 10, 0}, {70, 100, 0}, {39, 50, 23}, {71, 50, 23}, {50, 9, 23}, {50, 101, 23},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.rangeCheck(c.key, c.vel), c.rc) << c.key << "/" << c.vel;
}

} // namespace
