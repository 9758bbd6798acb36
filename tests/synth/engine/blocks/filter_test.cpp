/*
 * Checks a low-pass filter effect in two ways: coefficients and gains are compared with
 * closed-form values, and blocks of output are compared bit for bit with stored hashes or with a
 * second filter. An index, set directly or read from a control stream while processing, selects a
 * coefficient from a table that filters at the same sample rate share. Filters carry state from
 * block to block, so a run that must repeat another starts with initialize or uses a twin
 * instance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "synth/engine/effects/MEftFilSv.h"
#include "tests/kit/SampleHash.h"

namespace
{

// Gives the coefficient 2 sin(pi f / sr) that the table tests expect. It reaches 1 when f is a
// sixth of the rate: 7350 Hz at 44100 gives 2 sin(pi / 6) = 1. Pi is written as the value single
// precision holds.
double coeffFor(double hz, double sr)
{
    return 2.0 * std::sin(3.1415927410125732 * hz / sr);
}

void setUp(MEftFilSvLpGs& f, float rate, float minHz)
{
    f.cutoffMinSet(minHz);
    f.initialize();
    f.sampleRateSet(rate);
}

// RMS of the filter's steady-state response to a sine.
double sineGain(MEftFilSvLpGs& f, double hz, float rate)
{
    // initialize clears the state left by an earlier sine, yet the cutoff and resonance indexes
    // the caller set beforehand must survive it, or the measured gain would belong to other
    // settings.
    f.initialize();
    f.sampleRateSet(rate);
    const int n = 8192;
    std::vector<float> buf(n);
    for (int i = 0; i < n; ++i)
        buf[i] = static_cast<float>(std::sin(2 * M_PI * hz * i / rate));
    float* io[] = {buf.data()};
    f.processReplacingInplace(io, n);
    double in = 0, out = 0;
    // The first half is left out so that the start-up transient does not count. Input and output
    // are summed over the same 4096 samples, so the sample count cancels in the ratio.
    for (int i = n / 2; i < n; ++i)
    {
        double x = std::sin(2 * M_PI * hz * i / rate);
        in += x * x;
        out += double(buf[i]) * buf[i];
    }
    return std::sqrt(out / in);
}

} // namespace

TEST(MEftFilSvLpGs, CutoffTableAt44100)
{
    struct Case
    {
        int index;
        float minHz;
        double expect;
    };
    // With a floor of 0 the low end is 10 Hz and the top indexes sit at the ceiling of 1.0. A
    // floor of 100 Hz lifts both index 0 and index 38 to the same coefficient, 2 sin(pi * 100 /
    // 44100) = 0.01425.
    const Case cases[] = {
        {127, 0, 1.0},
        {112, 0, 1.0},
        {120, 0, 1.0},
        {64, 0, 0.0624}, // about 437.9 Hz
        {0, 0, coeffFor(10, 44100)},
        {0, 100, 0.01425}, // the voice's 100 Hz floor
        {38, 100, coeffFor(100, 44100)},
    };
    for (const Case& c : cases)
    {
        MEftFilSvLpGs f;
        f.cutoffMinSet(c.minHz);
        f.initialize();
        f.cutoffIndexSet(c.index);
        EXPECT_NEAR(f.coefficientGet(), c.expect, 1e-4) << "index " << c.index << " min " << c.minHz;
    }
    MEftFilSvLpGs f;
    f.initialize();
    EXPECT_NEAR(f.F()[64], coeffFor(437.9, 44100), 1e-4);
    EXPECT_LT(f.F()[111], 1.0f);
}

TEST(MEftFilSvLpGs, ResonanceTable)
{
    // The damping falls linearly as the index rises: q[i] = (127 - i) * 0.9 / 127 + 0.1, so q[64]
    // = 63 * 0.9 / 127 + 0.1 = 0.5465.
    const auto& q = MEftFilSvLpGs::Q();
    EXPECT_FLOAT_EQ(q[0], 1.0f);
    EXPECT_NEAR(q[1], 126 * 0.9 / 127 + 0.1, 1e-6);
    EXPECT_NEAR(q[64], 0.5465, 1e-4);
    EXPECT_FLOAT_EQ(q[127], 0.1f);
    MEftFilSvLpGs f;
    f.resonanceIndexSet(300);
    EXPECT_EQ(f.resonanceIndexGet(), 127);
    EXPECT_FLOAT_EQ(f.dampingGet(), 0.1f);
}

TEST(MEftFilSvLpGs, ControlStreamClampsAndSelectsCoefficient)
{
    MEftFilSvLpGs f;
    setUp(f, 44100, 0);
    f.cutoffIndexSet(64);
    const int16_t ctl[] = {200, -5, -5, 64};
    float in[4] = {0, 0, 0, 0}, out[4];
    float* ip[] = {in};
    float* op[] = {out};
    f.controlStreamSet(ctl);
    f.processReplacing(ip, op, 1);
    EXPECT_EQ(f.cutoffIndexGet(), 127);
    EXPECT_FLOAT_EQ(f.coefficientGet(), 1.0f);
    // The second call starts at entry 1 and ends on 64. After a block, the index and the
    // coefficient are those of its last entry, so the two -5 entries are clamped without being
    // seen here.
    f.controlStreamSet(ctl + 1);
    f.processReplacing(ip, op, 3);
    EXPECT_EQ(f.cutoffIndexGet(), 64);
    EXPECT_FLOAT_EQ(f.coefficientGet(), f.F()[64]);
}

TEST(MEftFilSvLpGs, LowPassesASine)
{
    MEftFilSvLpGs f;
    f.cutoffMinSet(100);
    f.cutoffIndexSet(64); // ~438 Hz
    f.resonanceIndexSet(0);
    EXPECT_NEAR(sineGain(f, 60, 44100), 1.0, 0.05);
    EXPECT_LT(sineGain(f, 5000, 44100), 0.02);
}

TEST(MEftFilSvLpGs, TablesArePerSampleRate)
{
    MEftFilSvLpGs a, b, c;
    setUp(a, 44100, 100);
    setUp(b, 44100, 100);
    EXPECT_EQ(a.F(), b.F()); // one shared table per rate
    a.cutoffIndexSet(100);
    const float fa = a.coefficientGet();
    const float* tableA = a.F();
    const float before = tableA[100];

    setUp(c, 48000, 100);
    EXPECT_NE(c.F(), tableA);
    EXPECT_EQ(tableA[100], before); // another rate does not overwrite it
    EXPECT_FLOAT_EQ(a.coefficientGet(), fa);
    EXPECT_EQ(c.fCurrentSampleRate(), 48000.0f);

    // A rate change re-applies the stored indexes from the new table.
    a.sampleRateSet(48000);
    EXPECT_EQ(a.F(), c.F());
    EXPECT_EQ(a.cutoffIndexGet(), 100);
    EXPECT_FLOAT_EQ(a.coefficientGet(), c.F()[100]);
    // At 48000 a sixth of the rate is 8000 Hz, so the 7350 Hz limit applies first and the top
    // coefficient is about 0.925, not 1.
    EXPECT_NEAR(c.F()[127], coeffFor(7350, 48000), 1e-6); // maximum 7350 Hz below sr/6
}

TEST(MEftFilSv, QSetAcceptsOnlyZeroToOne)
{
    MEftFilSv f;
    EXPECT_FLOAT_EQ(f.coefficientGet(), 1.0f); // 22050 Hz limited to 7350 Hz at 44.1 kHz
    f.qSet(1.5f);
    // NaN compares false with both bounds, so a test that only rejects q < 0 or q > 1 would let it
    // in.
    f.qSet(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(f.dampingGet(), 1.0f);
    EXPECT_FLOAT_EQ(f.inputGainGet(), 1.0f);
    f.qSet(0.0f);
    EXPECT_FLOAT_EQ(f.dampingGet(), 0.0f);
    EXPECT_FLOAT_EQ(f.inputGainGet(), 0.0f);
}

TEST(MEftFilSv, ProcessFormsAddOrReplace)
{
    MEftFilSvLpGs a, b;
    a.initialize();
    b.initialize();
    a.cutoffIndexSet(90);
    b.cutoffIndexSet(90);
    float in[16], rep[16], add[16], inpl[16];
    for (int i = 0; i < 16; ++i)
    {
        in[i] = (i % 5) - 2.0f;
        add[i] = 1.0f;
        inpl[i] = in[i];
    }
    float* ip[] = {in};
    float* rp[] = {rep};
    float* ap[] = {add};
    float* io[] = {inpl};
    a.processReplacing(ip, rp, 16);
    b.process(ip, ap, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(add[i], 1.0f + rep[i]);
    // Without this the filter would go on from its state after 16 samples, and the in-place run
    // would not match rep.
    a.initialize();
    a.processInplace(io, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(inpl[i], in[i] + rep[i]);
    a.processReplacing(ip, rp, 0); // n <= 0: nothing
}

TEST(MEftBase, BaseCopiesAndFades)
{
    MEftBase b(1, 1);
    float in[3] = {1, 2, 3}, out[3] = {9, 9, 9};
    float* ip[] = {in};
    float* op[] = {out};
    b.process(ip, op, 3);
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_EQ(b.initialize(), 0);
    // The fade lasts a tenth of a second: 4410 samples at 44100 and 4800 at 48000. A level of -1
    // marks the fade as off.
    EXPECT_FLOAT_EQ(b.fadeStep(), 1.0f / 4410.0f);
    b.fadeoutOn();
    EXPECT_EQ(b.fadeOutLevel(), 1.0f);
    b.sampleRateSet(48000);
    EXPECT_FLOAT_EQ(b.fadeStep(), 1.0f / 4800.0f);
    b.fadeoutOff();
    EXPECT_EQ(b.fadeOutLevel(), -1.0f);
}

// Exact output of the four processing forms, with a fixed cutoff and with a
// cutoff index stream that moves every few samples, in blocks of 64: a
// rewrite of the kernel for speed must keep every bit.
TEST(MEftFilSvLpGs, FormsKeepTheirExactOutput)
{
    struct Case
    {
        const char* name;
        bool stream;
        uint64_t hash;
    } cases[] = {
        {"fixed cutoff", false, 4082602981401886017ull},
        {"control stream", true, 115339746824872635ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MEftFilSvLpGs f;
        setUp(f, 44100, 50);
        // The order counts: qSet also writes the damping, which resonanceIndexSet below then
        // replaces from its table.
        f.qSet(0.7f); // input gain of the adding form
        f.cutoffIndexSet(70);
        f.resonanceIndexSet(100);
        const int block = 64, blocks = 200;
        std::vector<int16_t> ctl(block);
        std::vector<float> all;
        uint32_t seed = 99;
        for (int b = 0; b < blocks; ++b)
        {
            // The output starts at 0.25 so that adding and replacing give different bits. The
            // in-place forms are not given this buffer, so it keeps that value in their blocks.
            std::vector<float> in(block), out(block, 0.25f);
            for (int i = 0; i < block; ++i)
            {
                in[static_cast<size_t>(i)] = tw::kit::NextNoise(seed);
                // The index climbs one step every 7 samples from 20 to 119 and then wraps. As 7
                // does not divide 64, steps run across block edges: samples 63 and 64 both give 20
                // + 9 = 29.
                ctl[static_cast<size_t>(i)] = static_cast<int16_t>(20 + ((b * block + i) / 7) % 100);
            }
            f.controlStreamSet(c.stream ? ctl.data() : nullptr);
            float* ip[] = {in.data()};
            float* op[] = {out.data()};
            switch (b % 4)
            {
            case 0:
                f.process(ip, op, block);
                break;
            case 1:
                f.processReplacing(ip, op, block);
                break;
            case 2:
                f.processInplace(ip, block);
                break;
            default:
                f.processReplacingInplace(ip, block);
                break;
            }
            all.insert(all.end(), out.begin(), out.end());
            all.insert(all.end(), in.begin(), in.end());
        }
        EXPECT_EQ(tw::kit::HashSampleBits(all), c.hash);
    }
}

// Filters run together give each filter exactly what it gives alone: fixed
// cutoffs, control streams (out of range too), and a filter whose coefficient
// was set in hertz after its index (it must not take the table's value).
TEST(MEftFilSvLpGs, GroupEqualsEachFilterAlone)
{
    const int block = 64, blocks = 6;
    for (int count : {2, 3, 4, 5, 7})
    {
        SCOPED_TRACE(count);
        std::vector<MEftFilSvLpGs> alone(static_cast<size_t>(count)), grouped(static_cast<size_t>(count));
        std::vector<std::vector<int16_t>> ctl(static_cast<size_t>(count), std::vector<int16_t>(block));
        for (auto* set : {&alone, &grouped})
            for (int k = 0; k < count; ++k)
            {
                MEftFilSvLpGs& f = (*set)[static_cast<size_t>(k)];
                setUp(f, 44100, 100);
                f.cutoffIndexSet(30 + 11 * k);
                f.resonanceIndexSet(20 * k);
                // Filter 3 gets a hertz value after its index, and its stream repeats that index
                // (63) throughout block 0, so the group form has to tell an unmoved index from a
                // new one.
                if (k == 3)
                    f.cutoffSet(1000.0f);
                if (k % 3 != 2)
                    f.controlStreamSet(ctl[static_cast<size_t>(k)].data());
            }
        uint32_t seed = 5;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<std::vector<float>> a(static_cast<size_t>(count)), g;
            for (int k = 0; k < count; ++k)
            {
                auto& buf = a[static_cast<size_t>(k)];
                for (int i = 0; i < block; ++i)
                {
                    buf.push_back(tw::kit::NextNoise(seed));
                    // Stays (at the index set, first), steps, and leaves the
                    // index range now and then.
                    ctl[static_cast<size_t>(k)][static_cast<size_t>(i)] =
                        static_cast<int16_t>(b == 0   ? 30 + 11 * k
                                             : b == 2 ? 40 + k
                                                      : (b * block + i) / 5 * (k + 1) % 160 - 10);
                }
            }
            // Copied before the lone filters run, since they overwrite a in place.
            g = a;
            std::vector<MEftFilSvLpGs*> fs;
            std::vector<float*> io;
            for (int k = 0; k < count; ++k)
            {
                float* p[] = {a[static_cast<size_t>(k)].data()};
                alone[static_cast<size_t>(k)].processReplacingInplace(p, block);
                fs.push_back(&grouped[static_cast<size_t>(k)]);
                io.push_back(g[static_cast<size_t>(k)].data());
            }
            MEftFilSvLpGs::processReplacingInplaceGroup(fs.data(), io.data(), count, block);
            for (int k = 0; k < count; ++k)
            {
                SCOPED_TRACE(k);
                EXPECT_EQ(tw::kit::HashSampleBits(g[static_cast<size_t>(k)]),
                          tw::kit::HashSampleBits(a[static_cast<size_t>(k)]));
                EXPECT_EQ(grouped[static_cast<size_t>(k)].cutoffIndexGet(),
                          alone[static_cast<size_t>(k)].cutoffIndexGet());
                EXPECT_EQ(grouped[static_cast<size_t>(k)].coefficientGet(),
                          alone[static_cast<size_t>(k)].coefficientGet());
            }
        }
    }
}
