#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "synth/engine/effects/MEftTrn.h"
#include "tests/kit/SampleHash.h"

namespace
{

template <class G> std::vector<short> gen(G& g, long n)
{
    std::vector<short> b(static_cast<size_t>(n), 0);
    g.generateReplacing(b.data(), n);
    return b;
}

std::vector<short> release(MEftTrnEg& g, long n, int* done = nullptr)
{
    std::vector<short> b(static_cast<size_t>(n), 0);
    int r = g.generateReplacingRelease(b.data(), n);
    if (done)
        *done = r;
    return b;
}

} // namespace

TEST(MEftTrn, LinearTransitionStartsAtStartAndKeepsGoing)
{
    MEftTrn t(8);
    EXPECT_EQ(t.assign(0, 100, 0, 4), 0);
    EXPECT_EQ(gen(t, 5), (std::vector<short>{0, 25, 50, 75, 100}));
    // descending with an offset; zero samples keeps the previous step
    MEftTrn d(4);
    d.assign(10, 0, 5, 5);
    EXPECT_TRUE(d.descendingGet());
    EXPECT_EQ(gen(d, 3), (std::vector<short>{15, 13, 11}));
    d.assign(0, 100, 0, 0);
    EXPECT_EQ(d.countGet(), 0);
    EXPECT_EQ(gen(d, 2), (std::vector<short>{0, -2}));
}

TEST(MEftTrn, OffsetMovesARunningTransition)
{
    MEftTrn t(8);
    t.assign(0, 100, 0, 4);
    gen(t, 2); // 0, 25
    t.offsetLevelSet(1000);
    EXPECT_EQ(gen(t, 2), (std::vector<short>{1050, 1075}));
    EXPECT_EQ(t.endLevelGet(), 1100);
}

TEST(MEftTrn, LargeShiftAndSpanDoNotWrap)
{
    // The filter envelope runs with 23 fraction bits: a 32-bit accumulator
    // would wrap beyond level 255.
    MEftTrnEg fil(23);
    fil.assign(0, 300, 100, 0, 4, 0, 0, 0);
    EXPECT_EQ(gen(fil, 5), (std::vector<short>{100, 175, 250, 325, 400}));
    MEftTrn wide(16);
    wide.assign(-30000, 30000, 0, 2);
    EXPECT_EQ(gen(wide, 3), (std::vector<short>{-30000, 0, 30000}));
    // Sums beyond 16 bits saturate instead of wrapping.
    MEftTrn sat(0);
    sat.assign(30000, 30000, 10000, 1);
    EXPECT_EQ(gen(sat, 1)[0], 32767);
}

// A transition left running hits the accumulator's limit and stays there; an
// offset move can push the accumulator past the limit, and a step back from
// there must start at the limit. Checked against the plain per-sample rule
// over long calls (beyond 4096 samples) and short ones, replacing and adding.
TEST(MEftTrn, ClampedAccumulatorAgreesWithThePerSampleRule)
{
    struct Case
    {
        int shift;
        int16_t from, to;
        long samples;
        int16_t offsetMove;
    } cases[] = {
        {0, -30000, 30000, 7, 0},      // runs into the upper limit
        {15, 7680, 0, 300, 0},         // falls to the lower limit and holds
        {23, 0, 32767, 1, 32767},      // offset pushes past the limit, then rises
        {16, 32767, -32768, 1, 32767}, // past the limit, stepping back down
        {30, -32768, 32767, 5000, -32768},
        {23, 100, -100, 20000, 50}, // slow and falling, as a filter envelope
        {15, 0, 7680, 3000, -7680}, // a volume decay pushed below the lower limit
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shift);
        for (bool add : {false, true})
        {
            MEftTrn t(c.shift);
            t.assign(c.from, c.to, 0, c.samples);
            std::vector<short> got(200, 3000);
            add ? t.generate(got.data(), 100) : t.generateReplacing(got.data(), 100);
            t.offsetLevelSet(c.offsetMove);
            std::vector<short> more(9000, -3000);
            add ? t.generate(more.data(), 9000) : t.generateReplacing(more.data(), 9000);
            got.resize(100);
            got.insert(got.end(), more.begin(), more.end());

            // The rule, sample by sample.
            const int64_t limit = int64_t{1} << (c.shift + 17);
            auto sat = [](int64_t v) { return static_cast<short>(std::clamp<int64_t>(v, -32768, 32767)); };
            int64_t acc = (int64_t{c.from} << c.shift) - t.stepGet();
            std::vector<short> want;
            for (int i = 0; i < 9100; ++i)
            {
                if (i == 100)
                    acc += int64_t{c.offsetMove} << c.shift;
                acc = std::clamp(acc + t.stepGet(), -limit, limit);
                const short level = sat(acc >> c.shift);
                want.push_back(add ? sat(int64_t{i < 100 ? 3000 : -3000} + level) : level);
            }
            EXPECT_EQ(got, want) << (add ? "adding" : "replacing");
            EXPECT_EQ(t.currentLevelGet(), sat(acc >> c.shift));
        }
    }
}

TEST(MEftTrnEg, PhasesInOrderAndAcrossCalls)
{
    // start 0, peak 100, offset 10, delay 1, attack 2, hold 1, decay 2, depth 40
    const std::vector<short> expect{10, 10, 60, 110, 110, 90, 70, 70};
    MEftTrnEg whole(4), split(4);
    whole.assign(0, 100, 10, 1, 2, 1, 2, 40);
    split.assign(0, 100, 10, 1, 2, 1, 2, 40);
    EXPECT_EQ(whole.sustainLevelGet(), 60);
    EXPECT_EQ(gen(whole, 8), expect);
    std::vector<short> got;
    for (int i = 0; i < 8; ++i)
        got.push_back(gen(split, 1)[0]);
    EXPECT_EQ(got, expect);
    EXPECT_EQ(split.currentLevelGet(), 70);
}

TEST(MEftTrnEg, SkippedPhasesAndSustainSide)
{
    MEftTrnEg g;
    g.assign(5, 50, 0, 2, 0, 0, 0, 20);
    EXPECT_EQ(gen(g, 4), (std::vector<short>{5, 5, 30, 30}));
    MEftTrnEg down;
    down.assign(100, 20, 0, 0, 0, 0, 0, 10); // peak below start: sustain above the peak
    EXPECT_EQ(down.sustainLevelGet(), 30);
    MEftTrnEg decayOnly;
    decayOnly.assign(0, 100, 0, 0, 0, 0, 2, 50);
    EXPECT_EQ(gen(decayOnly, 3), (std::vector<short>{100, 75, 50}));
}

TEST(MEftTrnEg, ReleaseRunsBackToStartAndHolds)
{
    MEftTrnEg g;
    g.assign(0, 100, 10, 0, 0, 0, 0, 30); // sustain 70 + 10
    gen(g, 2);
    g.assignRelease(4);
    int done = -1;
    EXPECT_EQ(release(g, 2, &done), (std::vector<short>{80, 63}));
    EXPECT_EQ(done, 0);
    EXPECT_EQ(release(g, 4, &done), (std::vector<short>{46, 29, 10, 10}));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(release(g, 2, &done), (std::vector<short>{10, 10}));
    EXPECT_EQ(done, 1);

    MEftTrnEg quick;
    quick.assign(0, 100, 0, 0, 0, 0, 0, 0);
    gen(quick, 1);
    quick.assignRelease(0); // one sample
    EXPECT_EQ(quick.releaseCountGet(), 1);
    EXPECT_EQ(release(quick, 3, &done), (std::vector<short>{100, 0, 0}));
    EXPECT_EQ(done, 1);
}

TEST(MEftTrnEgVol, AttackTableGoldenValues)
{
    const auto& t = MEftTrnEgVol::shAttackBuffer();
    const std::pair<int, int> cases[] = {{0, 4968},  {127, 1600}, {319, 960}, {639, 480},
                                         {959, 192}, {1278, 0},   {1279, 0},  {1280, 0}};
    for (auto [i, v] : cases)
        EXPECT_EQ(t[i], v) << "entry " << i;
    for (int i = 1; i < 1281; ++i)
        ASSERT_LE(t[i], t[i - 1]) << "not convex-falling at " << i;
}

TEST(MEftTrnEgVol, AttackFollowsTableAndReachesFullLevel)
{
    MEftTrnEgVol v;
    v.assign(100, 0, 1280, 0, 0, 0);
    auto b = gen(v, 1281);
    EXPECT_EQ(b[0], 4968 + 100);
    EXPECT_EQ(b[127], 1600 + 100);
    EXPECT_EQ(b[1279], 100);
    EXPECT_EQ(b[1280], 100); // sustain at full level
    EXPECT_FALSE(v.finished());

    MEftTrnEgVol noAttack;
    noAttack.assign(0, 3, 0, 0, 0, 0);
    EXPECT_EQ(gen(noAttack, 5), (std::vector<short>{7680, 7680, 7680, 0, 0}));
}

TEST(MEftTrnEgVol, FinishedOnlyWhenSilentForGood)
{
    // A quiet note (large offset) with a delay and an attack that starts
    // below the silence line is not finished by its delay or attack.
    MEftTrnEgVol quiet;
    quiet.assign(3000, 4, 8, 0, 0, 0);
    gen(quiet, 6);
    EXPECT_FALSE(quiet.finished());
    gen(quiet, 10);
    EXPECT_FALSE(quiet.finished());

    // A release to 7680 sets the flag in the call that reaches it.
    MEftTrnEgVol v;
    v.assign(0, 0, 0, 0, 0, 800);
    gen(v, 4);
    v.assignRelease(10);
    int done = 0;
    release(v, 9, &done);
    EXPECT_FALSE(v.finished());
    auto tail = release(v, 4, &done);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(v.finished());
    EXPECT_EQ(tail[3], 7680);

    // Decaying to a silent sustain finishes the note.
    MEftTrnEgVol decay;
    decay.assign(0, 0, 0, 0, 8, 7680);
    gen(decay, 4);
    EXPECT_FALSE(decay.finished());
    gen(decay, 8);
    EXPECT_TRUE(decay.finished());
}

// Where a note falls silent for good is one sample whatever lengths the
// envelope is generated in: the first level at or past the silence line
// after the delay and the attack (a release from full level with an offset,
// a decay to a silent sustain, a note too quiet to be heard).
TEST(MEftTrnEgVol, SilentFromIsOneSampleWhateverTheCallLengths)
{
    struct Case
    {
        const char* what;
        int16_t offset;
        long delay, attack, hold, decay;
        int16_t sustain;
        long releaseAt; // 0: no release
        long silentAt;
    } cases[] = {
        {"release", 2000, 0, 30, 5, 0, 0, 100, 100 + 296},
        {"decay", 0, 10, 40, 0, 300, 7680, 0, 10 + 40 + 300},
        {"too quiet", 8000, 3, 20, 0, 0, 0, 0, 3 + 20},
    };
    for (const Case& c : cases)
        for (long piece : {1L, 3L, 37L, 64L, 4096L})
        {
            MEftTrnEgVol v;
            v.assign(c.offset, c.delay, c.attack, c.hold, c.decay, c.sustain);
            long at = 0, silentAt = -1;
            while (silentAt < 0 && at < 4096)
            {
                long n = piece;
                if (c.releaseAt > at)
                    n = std::min(n, c.releaseAt - at);
                if (c.releaseAt > 0 && at >= c.releaseAt)
                    release(v, n);
                else
                    gen(v, n);
                if (v.finished())
                    silentAt = at + v.silentFromGet();
                else
                    EXPECT_EQ(v.silentFromGet(), n);
                at += n;
                if (at == c.releaseAt)
                    v.assignRelease(400);
            }
            EXPECT_EQ(silentAt, c.silentAt) << c.what << " in pieces of " << piece;
        }
}

TEST(MEftTrnLfo, TriangleGolden)
{
    MEftTrnLfo lfo(16);
    lfo.initialize();
    lfo.periodSet(100);
    lfo.depthSet(50);
    auto b = gen(lfo, 1 + 800);
    const std::pair<int, int> cases[] = {{0, 0},    {1, 0},     {2, 1},     {100, 50}, {101, 49},
                                         {200, 0},  {300, -50}, {301, -50}, {400, 0},  {401, 0},
                                         {500, 50}, {700, -50}, {800, 0}};
    for (auto [i, v] : cases)
        EXPECT_EQ(b[i], v) << "sample " << i;
    for (int i = 1; i <= 400; ++i)
        ASSERT_EQ(b[i], b[i + 400]) << "cycle drifts at " << i;

    MEftTrnLfo coarse(0); // depth step 50/100 = 0: stays off at the offset
    coarse.initialize();
    coarse.offsetLevelSet(7);
    coarse.periodSet(100);
    coarse.depthSet(50);
    EXPECT_FALSE(coarse.running());
    EXPECT_EQ(gen(coarse, 3), (std::vector<short>{7, 7, 7}));
}

// Every output value of a delayed LFO with an odd period over an offset,
// pinned, in blocks of uneven lengths (state carried across calls), added
// into a ramp and written alone.
TEST(MEftTrnLfo, OutputsArePinnedAcrossBlocks)
{
    MEftTrnLfo lfo(12);
    lfo.initialize();
    lfo.offsetLevelSet(-300);
    lfo.delaySet(37);
    lfo.periodSet(113);
    lfo.depthSet(1500);
    std::vector<float> all;
    int block = 0;
    for (long n : {1L, 50L, 333L, 7L, 2000L, 96L})
    {
        std::vector<short> b(static_cast<size_t>(n));
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<short>(i * 13 % 4000 - 2000);
        if (++block % 2)
            lfo.generate(b.data(), n);
        else
            lfo.generateReplacing(b.data(), n);
        all.insert(all.end(), b.begin(), b.end());
    }
    EXPECT_EQ(tw::kit::HashSampleBits(all), 12526341063265320807u);
}

TEST(MEftTrnLfo, DelayAddAndRestart)
{
    MEftTrnLfo lfo(8);
    lfo.initialize();
    lfo.offsetLevelSet(0);
    lfo.delaySet(2);
    lfo.periodSet(2);
    lfo.depthSet(4); // step 2 per sample
    std::vector<short> b{100, 100, 100, 100, 100, 100, 100};
    lfo.generate(b.data(), 7);
    // three delay samples at 0, then +2, +4, then down
    EXPECT_EQ(b, (std::vector<short>{100, 100, 100, 102, 104, 102, 100}));

    lfo.depthSet(8); // a running LFO takes it at the next cycle...
    lfo.update();    // ...or at once with update, without the delay
    EXPECT_EQ(lfo.stateGet(), MEftTrnLfo::FirstQuarter);
    EXPECT_EQ(gen(lfo, 2), (std::vector<short>{4, 8}));

    MEftTrnLfo stopped(8);
    stopped.initialize();
    stopped.periodSet(10);
    stopped.depthSet(0);
    EXPECT_FALSE(stopped.running());
    std::vector<short> z{5, 5};
    stopped.generate(z.data(), 2); // adds nothing while off
    EXPECT_EQ(z, (std::vector<short>{5, 5}));
}
