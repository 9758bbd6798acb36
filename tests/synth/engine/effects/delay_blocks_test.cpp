#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "synth/engine/effects/MEftBuf.h"
#include "tests/kit/SampleHash.h"

namespace
{

std::vector<float> impulse(size_t n, float v = 1.0f)
{
    std::vector<float> x(n, 0.0f);
    x[0] = v;
    return x;
}

template <class B> std::vector<float> run(B& b, std::vector<float> in)
{
    std::vector<float> out(in.size(), 0.0f);
    float* ip[] = {in.data()};
    float* op[] = {out.data()};
    b.processReplacing(ip, op, static_cast<long>(in.size()));
    return out;
}

template <class B> void prepare(B& b, float rate, long capacity, float ms)
{
    ASSERT_EQ(b.delayMaxSet(capacity), 0);
    b.sampleRateSet(rate);
    ASSERT_EQ(b.initialize(), 0);
    b.delaySet(ms);
}

} // namespace

TEST(MEftBuf, DelayIsLimitedToOneToCapacity)
{
    MEftBuf b(3, 7);
    EXPECT_EQ(b.numInputsGet(), 1);
    EXPECT_EQ(b.numOutputsGet(), 1);
    prepare(b, 1000, 100, 50);
    struct Case
    {
        float ms;
        int samples;
    };
    const Case cases[] = {{50, 50}, {500, 100}, {0, 1},
                          {-3, 1},  {2.9f, 2},  {std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const Case& c : cases)
    {
        b.delaySet(c.ms);
        EXPECT_EQ(b.delaySamplesGet(), c.samples) << c.ms << " ms";
    }
    // The delay stays constant in time across a rate change.
    b.delaySet(40);
    b.sampleRateSet(2000);
    EXPECT_EQ(b.delaySamplesGet(), 80);
}

TEST(MEftBuf, ImpulseAndSineAreDelayedExactly)
{
    MEftBuf b;
    prepare(b, 1000, 100, 17);
    auto y = run(b, impulse(60));
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(y[i], i == 17 ? 1.0f : 0.0f) << i;

    MEftBuf s;
    prepare(s, 1000, 100, 23);
    std::vector<float> x(200);
    for (int i = 0; i < 200; ++i)
        x[i] = std::sin(0.3f * i);
    auto out = run(s, x);
    for (int i = 23; i < 200; ++i)
        ASSERT_EQ(out[i], x[i - 23]) << i;

    // process adds to what is there
    MEftBuf a;
    prepare(a, 1000, 10, 2);
    std::vector<float> in{1, 2, 3, 4}, acc{10, 10, 10, 10};
    float* ip[] = {in.data()};
    float* op[] = {acc.data()};
    a.process(ip, op, 4);
    EXPECT_EQ(acc, (std::vector<float>{10, 10, 11, 12}));
}

TEST(MEftFilComb, ImpulseResponseDecaysByFeedback)
{
    MEftFilComb c;
    prepare(c, 1000, 50, 10);
    c.feedbackSet(0.5f);
    c.dampSet(0.0f);
    auto y = run(c, impulse(45));
    for (int i = 0; i < 45; ++i)
    {
        const float expect = i == 10 ? 1.0f : i == 20 ? 0.5f : i == 30 ? 0.25f : i == 40 ? 0.125f : 0.0f;
        EXPECT_FLOAT_EQ(y[i], expect) << i;
    }
    // Damping low-passes the recirculated signal: the second echo spreads.
    MEftFilComb d;
    prepare(d, 1000, 50, 10);
    d.feedbackSet(0.5f);
    d.dampSet(0.5f);
    auto z = run(d, impulse(32));
    EXPECT_FLOAT_EQ(z[10], 1.0f);
    EXPECT_FLOAT_EQ(z[20], 0.25f);
    // The store keeps halving between echoes: 0.5^10 left when the echo at
    // 20 arrives, so the next echo is 0.5 * (0.25 * 0.5 + 0.5^11).
    EXPECT_FLOAT_EQ(z[30], 0.5f * (0.125f + 0.00048828125f));
    EXPECT_GT(z[25], 0.0f); // the tail smears between echoes
}

TEST(MEftFilComb, DenormalsReadAsZero)
{
    const float tiny = std::numeric_limits<float>::denorm_min() * 64;
    ASSERT_EQ(std::fpclassify(tiny), FP_SUBNORMAL);
    MEftFilComb c;
    prepare(c, 1000, 20, 5);
    auto y = run(c, impulse(8, tiny));
    EXPECT_EQ(y[5], 0.0f);
    MEftBuf plain; // the plain delay line passes it through
    prepare(plain, 1000, 20, 5);
    EXPECT_EQ(run(plain, impulse(8, tiny))[5], tiny);
}

TEST(MEftFilAllpass, ImpulseResponse)
{
    MEftFilAllpass a;
    prepare(a, 1000, 50, 10);
    a.feedbackSet(0.5f);
    auto y = run(a, impulse(35));
    for (int i = 0; i < 35; ++i)
    {
        const float expect = i == 0 ? -1.0f : i == 10 ? 1.0f : i == 20 ? 0.5f : i == 30 ? 0.25f : 0.0f;
        EXPECT_FLOAT_EQ(y[i], expect) << i;
    }
    // In place with the adding form the delayed sample is left in the buffer.
    MEftFilAllpass b;
    prepare(b, 1000, 50, 3);
    std::vector<float> io{1, 0, 0, 0, 0};
    float* p[] = {io.data()};
    b.processInplace(p, 5);
    EXPECT_EQ(io, (std::vector<float>{0, 0, 0, 1, 0}));
}

TEST(MEftBuf, UnsizedLineOutputsSilence)
{
    MEftBuf b;
    b.delaySet(10);
    auto y = run(b, impulse(4));
    EXPECT_EQ(y, (std::vector<float>(4, 0.0f)));
}

namespace
{

// Steady-state gain for a sine at `period` samples through a freshly sized
// block with a 10-sample delay and feedback 0.5 at 1000 Hz.
template <class B> double sineGain(double period)
{
    B b;
    prepare(b, 1000, 50, 10);
    b.feedbackSet(0.5f);
    std::vector<float> x(4000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(std::sin(2 * M_PI * double(i) / period));
    auto y = run(b, x);
    double sx = 0, sy = 0;
    for (size_t i = 2000; i < x.size(); ++i)
    {
        sx += double(x[i]) * x[i];
        sy += double(y[i]) * y[i];
    }
    return std::sqrt(sy / sx);
}

} // namespace

TEST(MEftFilComb, SineGainPeaksAtTheDelayHarmonics)
{
    // y = z^-d / (1 - g z^-d): 1 / (1 - g) in phase with the delay, 1 / (1 + g) against it.
    EXPECT_NEAR(sineGain<MEftFilComb>(10.0), 2.0, 0.01);
    EXPECT_NEAR(sineGain<MEftFilComb>(20.0), 2.0 / 3.0, 0.01);
}

TEST(MEftFilAllpass, SineGainOfTheFeedbackForm)
{
    // y = ((1 + g) z^-d - 1) / (1 - g z^-d): 1 in phase, (2 + g) / (1 + g) against.
    EXPECT_NEAR(sineGain<MEftFilAllpass>(10.0), 1.0, 0.01);
    EXPECT_NEAR(sineGain<MEftFilAllpass>(20.0), 5.0 / 3.0, 0.01);
}

// The exact bits of the three delay blocks through every processing form,
// in blocks shorter and longer than the delay, so that a rewrite for speed
// keeps them.
TEST(MEftBuf, OutputBitsArePinned)
{
    MEftBuf line;
    MEftFilComb comb;
    MEftFilAllpass allpass;
    prepare(line, 44100, 2000, 7.3f);
    prepare(comb, 44100, 2000, 11.1f);
    prepare(allpass, 44100, 2000, 3.7f);
    comb.feedbackSet(0.84f);
    comb.dampSet(0.3f);
    allpass.feedbackSet(0.5f);
    std::vector<float> all;
    uint32_t seed = 17;
    const long sizes[] = {64, 700, 1, 333};
    for (int b = 0; b < 24; ++b)
    {
        const size_t n = static_cast<size_t>(sizes[b % 4]);
        std::vector<float> in(n), out(n, 0.125f);
        for (float& x : in)
            x = tw::kit::NextNoise(seed);
        float* ip[] = {in.data()};
        float* op[] = {out.data()};
        const long len = static_cast<long>(n);
        switch (b % 8)
        {
        case 0:
            line.process(ip, op, len);
            break;
        case 1:
            line.processReplacing(ip, op, len);
            break;
        case 2:
            comb.process(ip, op, len);
            break;
        case 3:
            comb.processReplacing(ip, op, len);
            break;
        case 4:
            allpass.process(ip, op, len);
            break;
        case 5:
            allpass.processReplacing(ip, op, len);
            break;
        case 6:
            allpass.processInplace(ip, len);
            break;
        default:
            allpass.processReplacingInplace(ip, len);
            break;
        }
        all.insert(all.end(), out.begin(), out.end());
        all.insert(all.end(), in.begin(), in.end());
    }
    EXPECT_EQ(tw::kit::HashSampleBits(all), 9360821040281256352u);
}
