/*
 * Runs a chorus and a reverb on impulses, sines and noise, then checks delay lengths, echo
 * positions, levels and exact output. The tests feed one channel through a shared helper that
 * returns a left and a right buffer, and small measuring functions turn those buffers into an
 * index or a level. The effects keep their delay lines between calls, so a test that needs a fresh
 * state builds a new object. Apart from two deliberate calls made before it, initialize comes
 * before rendering and checking.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "synth/engine/effects/MEftBuf.h"
#include "synth/engine/effects/MEftCho.h"
#include "synth/engine/effects/MEftRev.h"
#include "tests/kit/SampleHash.h"

namespace
{

struct Stereo
{
    std::vector<float> l, r;
};

// Takes the input by value because the effect wants non-const pointers. State stays in b, so
// calling this again on the same object continues the signal where the last call ended.
template <class B> Stereo render(B& b, std::vector<float> in, bool replacing = true)
{
    // Starting from zeros lets the adding form give the same result as the replacing one.
    Stereo out{std::vector<float>(in.size(), 0.0f), std::vector<float>(in.size(), 0.0f)};
    float* ip[] = {in.data(), nullptr}; // input 1 must never be read
    float* op[] = {out.l.data(), out.r.data()};
    if (replacing)
        b.processReplacing(ip, op, static_cast<long>(in.size()));
    else
        b.process(ip, op, static_cast<long>(in.size()));
    return out;
}

// Index of the largest magnitude, so a negative echo counts too. On a tie the first one wins, and
// an all-zero buffer gives 0.
size_t peak(const std::vector<float>& v)
{
    return static_cast<size_t>(
        std::max_element(v.begin(), v.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) -
        v.begin());
}

// Compares with exact zero, without a threshold. A silent buffer gives v.size(), which cannot pass
// for a real onset.
size_t firstNonZero(const std::vector<float>& v)
{
    return static_cast<size_t>(std::find_if(v.begin(), v.end(), [](float x) { return x != 0.0f; }) -
                               v.begin());
}

// Covers from up to but not including to. The range must not be empty, or the division becomes 0 /
// 0.
double rms(const std::vector<float>& v, size_t from, size_t to)
{
    double s = 0;
    for (size_t i = from; i < to; ++i)
        s += double(v[i]) * v[i];
    return std::sqrt(s / double(to - from));
}

} // namespace

TEST(MEftCho, DelayAndDepthAt44100)
{
    MEftCho c;
    ASSERT_EQ(c.initialize(), 0);
    EXPECT_EQ(c.delaySamplesGet(), 661);
    EXPECT_EQ(c.readIndexGet(), 4096 - 661);
    EXPECT_NEAR(c.depthSamplesGet(), 66.15f, 1e-3);
    EXPECT_EQ(c.periodGet(), 44100);
    EXPECT_FLOAT_EQ(c.feedbackGet(), 0.06103937f);
    c.sampleRateSet(48000);
    // The delay is kept in time, not in samples: 661 * 48000 / 44100 is about 719.5, of which the
    // whole part counts.
    EXPECT_EQ(c.delaySamplesGet(), 719);
    c.sampleRateSet(400000); // beyond the ring: the longest delay
    EXPECT_EQ(c.delaySamplesGet(), 4095);
}

TEST(MEftCho, ImpulseResponse)
{
    MEftCho c;
    ASSERT_EQ(c.initialize(), 0);
    auto y = render(c, std::vector<float>(3000, 0.0f));
    EXPECT_EQ(rms(y.l, 0, 3000), 0.0);
    MEftCho d;
    ASSERT_EQ(d.initialize(), 0);
    std::vector<float> x(3000, 0.0f);
    x[0] = 1.0f;
    auto z = render(d, x);
    const size_t pl = peak(z.l);
    // The echo comes after the base delay, swung by at most the depth.
    EXPECT_GE(pl, 661u - 67u);
    // 67 is the depth of 66.15 samples rounded up.
    EXPECT_LE(pl, 661u + 67u);
    EXPECT_GT(std::fabs(z.l[pl]), 0.5f);
    EXPECT_NE(peak(z.r), pl); // the right side reads elsewhere on its ring
    // Feedback: a second, weaker echo about one delay later.
    const size_t p2 = pl + 200 + peak(std::vector<float>(z.l.begin() + long(pl) + 200, z.l.end()));
    // The search skips 200 samples so that the first echo is not found again. Both passes through
    // the line are swept, so the tolerance is about twice the depth.
    EXPECT_NEAR(p2, 2 * pl, 140u);
    EXPECT_NEAR(std::fabs(z.l[p2]) / std::fabs(z.l[pl]), 0.061, 0.03);
}

TEST(MEftCho, SineKeepsLevelAndPitch)
{
    MEftCho c;
    ASSERT_EQ(c.initialize(), 0);
    c.feedbackSet(0.0f);
    const int n = 44100;
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = std::sin(2 * M_PI * 440.0 * i / 44100.0);
    auto y = render(c, x);
    // The first 2000 samples are left out because the delay line is still filling; the longest
    // swept delay is about 728.
    EXPECT_NEAR(rms(y.l, 2000, n) / rms(x, 2000, n), 1.0, 0.05);
    int crossings = 0;
    for (int i = 2001; i < n; ++i)
        crossings += (y.l[i - 1] < 0) != (y.l[i] < 0);
    // Crossings are counted in both directions, hence the half. The span is 42099 samples or about
    // 0.955 s, so 440 Hz gives about 840 crossings.
    EXPECT_NEAR(crossings / 2.0 / ((n - 2001) / 44100.0), 440.0, 3.0);
}

TEST(MEftCho, ReplacingMatchesAddingIntoSilenceAndDelaySetMovesTheEcho)
{
    MEftCho a, b;
    ASSERT_EQ(a.initialize(), 0);
    ASSERT_EQ(b.initialize(), 0);
    std::vector<float> x(1500, 0.0f);
    x[0] = 1.0f;
    auto ya = render(a, x, true);
    auto yb = render(b, x, false);
    EXPECT_EQ(ya.l, yb.l);
    EXPECT_EQ(ya.r, yb.r);

    MEftCho c;
    ASSERT_EQ(c.initialize(), 0);
    c.delaySet(10.0f); // 441 samples
    EXPECT_EQ(c.delaySamplesGet(), 441);
    auto z = render(c, x);
    EXPECT_NEAR(double(peak(z.l)), 441.0, 67.0);
}

TEST(MEftRev, ImpulseGivesDifferentTailsAfterTheCombDelays)
{
    MEftRev rev(2);
    ASSERT_EQ(rev.initialize(), 0);
    // The shortest comb is the first on the left but the second on the right, which sets the
    // onsets checked below.
    const int left[3] = {2232, 2982, 3234}, right[3] = {2692, 2522, 3694};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(rev.combGet(0, k)->delaySamplesGet(), left[k]);
        EXPECT_EQ(rev.combGet(1, k)->delaySamplesGet(), right[k]);
        EXPECT_FLOAT_EQ(rev.combGet(0, k)->feedbackGet(), 0.684f);
        EXPECT_FLOAT_EQ(rev.combGet(1, k)->dampGet(), 0.2f);
    }
    EXPECT_EQ(rev.combGet(0, 0)->capacityGet(), 4858);
    EXPECT_EQ(rev.allpassGet(1, 3)->delaySamplesGet(), 197);
    EXPECT_EQ(rev.allpassGet(1, 3)->capacityGet(), 428);

    std::vector<float> x(44100, 0.0f);
    x[0] = 1.0f;
    auto y = render(rev, x);
    // One sample of pre-delay (0 ms), then the shortest comb of each side.
    EXPECT_EQ(firstNonZero(y.l), 1u + 2232u);
    EXPECT_EQ(firstNonZero(y.r), 1u + 2522u);
    EXPECT_NE(y.l, y.r);
    const double early = rms(y.l, 2000, 12000), late = rms(y.l, 34000, 44100);
    EXPECT_GT(late, 0.0);
    EXPECT_LT(late, early); // the tail decays
    for (float v : y.l)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(MEftRev, SettingsReachTheSubBlocks)
{
    MEftRev rev(1);
    rev.preDelaySet(0, 10.0f); // no line yet: nothing stored
    EXPECT_EQ(rev.preDelayGet(0), 0.0f);
    ASSERT_EQ(rev.initialize(), 0);
    rev.preDelaySet(0, 10.0f);
    rev.roomsizeSet(0.5f);
    rev.dampSet(0.1f);
    rev.combDelaySet(1, 1, 10.0f);
    rev.combDelaySet(2, 0, 10.0f); // no such channel
    EXPECT_FLOAT_EQ(rev.combGet(0, 2)->feedbackGet(), 0.5f);
    EXPECT_FLOAT_EQ(rev.combGet(1, 0)->dampGet(), 0.1f);
    EXPECT_EQ(rev.combGet(1, 1)->delaySamplesGet(), 441);
    std::vector<float> x(4000, 0.0f);
    x[0] = 1.0f;
    auto y = render(rev, x);
    // Only the left pre-delay was changed, to 10 ms or 441 samples. The right side keeps its one
    // sample, but its second comb is now the shortest at 441.
    EXPECT_EQ(firstNonZero(y.l), 441u + 2232u);
    EXPECT_EQ(firstNonZero(y.r), 1u + 441u);

    rev.sampleRateSet(48000); // delays stay constant in time
    // Integer division drops the fraction: 2429.39 becomes 2429.
    EXPECT_EQ(rev.combGet(0, 0)->delaySamplesGet(), 2232 * 48000 / 44100);
}

TEST(MEftRev, HostBlocksLongerThanTheBlockSizeAreSplit)
{
    MEftRev a(1), b(1);
    a.blockSizeSet(64);
    b.blockSizeSet(64);
    ASSERT_EQ(a.initialize(), 0);
    ASSERT_EQ(b.initialize(), 0);
    std::vector<float> x(5000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(0.05f * float(i));
    auto whole = render(a, x);
    Stereo parts{{}, {}};
    // The input length must be a multiple of 50, or the last piece would read past the end of x.
    for (size_t off = 0; off < x.size(); off += 50)
    {
        auto piece = render(b, std::vector<float>(x.begin() + long(off), x.begin() + long(off + 50)));
        parts.l.insert(parts.l.end(), piece.l.begin(), piece.l.end());
        parts.r.insert(parts.r.end(), piece.r.begin(), piece.r.end());
    }
    EXPECT_EQ(whole.l, parts.l);
    EXPECT_EQ(whole.r, parts.r);
    EXPECT_GT(rms(whole.l, 3000, 5000), 0.01); // the sine comes through
}

TEST(MEftRev, UninitialisedReverbIsSilent)
{
    MEftRev rev(1);
    std::vector<float> x(10, 1.0f);
    auto y = render(rev, x);
    EXPECT_EQ(y.l, std::vector<float>(10, 0.0f));
}

// The chorus's exact output bits, pinned: a swept, fed-back chorus over a
// deterministic signal, in blocks of uneven lengths so the state carries
// across calls. A rewrite of the kernel for speed must keep every bit.
TEST(MEftCho, OutputBitsArePinned)
{
    MEftCho c;
    ASSERT_EQ(c.initialize(), 0);
    c.rateSet(3.0f);
    c.depthSet(4.0f);
    c.delaySet(7.0f);
    c.feedbackSet(0.6f);
    std::vector<float> all;
    uint32_t seed = 28;
    for (long n : {100L, 333L, 1L, 4000L, 1567L})
    {
        std::vector<float> x(static_cast<size_t>(n));
        for (float& v : x)
        {
            // Unsigned arithmetic wraps at 32 bits, and the signed view divided by 2^31 lies in -1
            // to 1. From seed 28 the first state is 1060510923, a sample of about 0.4938. The seed
            // runs on across blocks, and any change to it or to the constants changes the hash.
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
        }
        const Stereo y = render(c, x, n != 333); // one block adds into silence
        // The hash depends on this order, left then right for each block. The blocks add up to
        // 6001 samples, more than the 4096 of the ring, so its wrap is covered as well.
        all.insert(all.end(), y.l.begin(), y.l.end());
        all.insert(all.end(), y.r.begin(), y.r.end());
    }
    EXPECT_EQ(tw::kit::HashSampleBits(all), 18021253474846775805u);
}
