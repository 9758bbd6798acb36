// One sound described as a DLS instrument and as a SoundFont 2 preset: a
// looped one-cycle sine with root key 69 and the same volume envelope. Both
// are played through the wavetable voice and must render the same pitch,
// loop and envelope timing.
#include "synth/engine/voices/MSynVoiceWtbl.h"
#include "synth/engine/readers/MWtblReaderDls.h"
#include "synth/engine/readers/MWtblReaderSf2.h"
#include "tests/kit/DlsWriter.h"
#include "tests/kit/SoundFontWriter.h"
#include "tests/synth/engine/files/RegionCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

using namespace tw::kit;

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;
constexpr int kCycle = 100; // frames: 441 Hz at the output rate

// Envelope in timecents and sustain in cB (SoundFont units).
constexpr int kAttack = -1200; // 0.5 s
constexpr int kDecay = 0;      // 1 s
constexpr int kSustainCb = 240;
constexpr int kRelease = -1200;

std::vector<float> play(const MSynRegionWtbl& region, int onBlocks, int offBlocks)
{
    MSynVoiceInfo info;
    info.initialize(0, 0);
    info.note = 69;
    info.velocity = 127;
    MSynVoiceWtbl voice(1, 1);
    EXPECT_EQ(voice.initialize(), 0);
    voice.sampleRateSet(kRate);
    voice.blockSizeSet(kBlock);
    std::vector<float> scratch(kBlock);
    std::vector<int16_t> ctrl(kBlock);
    voice.bufferSet(scratch.data(), ctrl.data());
    voice.assignRegion(&info, &region);
    std::vector<float> out;
    std::vector<float> block(kBlock);
    for (int b = 0; b < onBlocks + offBlocks; ++b)
    {
        if (b == onBlocks)
            voice.release(&info, 0);
        std::fill(block.begin(), block.end(), 0.0f);
        float* outs[1] = {block.data()};
        voice.process(nullptr, outs, kBlock);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// RMS over consecutive 10-ms windows.
std::vector<double> envelope(const std::vector<float>& v)
{
    const size_t w = 441;
    std::vector<double> e;
    for (size_t i = 0; i + w <= v.size(); i += w)
    {
        double s = 0;
        for (size_t j = i; j < i + w; ++j)
            s += static_cast<double>(v[j]) * v[j];
        e.push_back(std::sqrt(s / w));
    }
    return e;
}

int risingZeroCrossings(const std::vector<float>& v, size_t from, size_t to)
{
    int n = 0;
    for (size_t i = from + 1; i < to; ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f)
            ++n;
    return n;
}

TEST(DlsAndSoundFont, SameSoundRendersAlike)
{
    const std::vector<int16_t> sine = oneCycleSine(kCycle);

    SoundFont2 sf =
        simpleSoundFont(sine, 0, kCycle, 69,
                        {Sf2Gen::value(kGenAttackVolEnv, kAttack), Sf2Gen::value(kGenDecayVolEnv, kDecay),
                         Sf2Gen::value(kGenSustainVolEnv, kSustainCb),
                         Sf2Gen::value(kGenReleaseVolEnv, kRelease), Sf2Gen::value(kGenSampleModes, 1)},
                        44100);
    const std::vector<uint8_t> sfImage = sf.build();
    MWtblReaderSf2 sfReader;
    ASSERT_EQ(sfReader.memoryOpen(sfImage.data(), static_cast<int>(sfImage.size())), 0);

    // The same in DLS terms: the sustain as 75 % (240 cB of 960), the short
    // delay and hold a SoundFont has by default, and the SoundFont reader's
    // fixed filter (cutoff 110 steps plus 17 at full velocity).
    Dls dls;
    DlsWave wave = DlsWave::pcm16(sine, 44100);
    wave.wsmp = DlsWsmp{69, 0, 0, true, 0, 0, kCycle};
    dls.waves.push_back(wave);
    DlsInstrument in;
    DlsRegion r;
    r.level2 = true;
    r.wave = 0;
    in.regions = {r};
    in.arts = {DlsArtList::art2({
        DlsConn::of(kDstEg1Delay, kSrcNone, -12000),
        DlsConn::of(kDstEg1Hold, kSrcNone, -12000),
        DlsConn::of(kDstEg1Attack, kSrcNone, kAttack),
        DlsConn::of(kDstEg1Decay, kSrcNone, kDecay),
        DlsConn::of(kDstEg1Sustain, kSrcNone, 750),
        DlsConn::of(kDstEg1Release, kSrcNone, kRelease),
        DlsConn::of(kDstCutoff, kSrcNone, 11600),
        DlsConn::of(kDstCutoff, kSrcVelocity, 2090),
    })};
    dls.instruments.push_back(in);
    const std::vector<uint8_t> dlsImage = dls.build();
    MWtblReaderDls dlsReader;
    ASSERT_EQ(dlsReader.memoryOpen(dlsImage.data(), static_cast<int>(dlsImage.size())), 0);

    qn_test::RegionArray a(2), b(2);
    uint16_t ca = 0, cb = 0;
    ASSERT_EQ(sfReader.presetLoad(0, 0, 0, 0, kRate, a.data(), &ca, 2, nullptr, 0), 0);
    ASSERT_EQ(dlsReader.presetLoad(0, 0, 0, 0, kRate, b.data(), &cb, 2, nullptr, 0), 0);
    ASSERT_EQ(ca, 1);
    ASSERT_EQ(cb, 1);
    EXPECT_EQ(a[0].volEnvSustain, b[0].volEnvSustain);
    EXPECT_EQ(a[0].cutoff, b[0].cutoff);

    const int onBlocks = 172 * 2; // about two seconds
    const int offBlocks = 86;     // about half a second
    const std::vector<float> fromSf = play(a[0], onBlocks, offBlocks);
    const std::vector<float> fromDls = play(b[0], onBlocks, offBlocks);

    // Pitch: 441 Hz over the first second of sustain.
    const size_t s0 = 44100, s1 = 88200;
    EXPECT_NEAR(risingZeroCrossings(fromSf, s0, s1), 441, 1);
    EXPECT_EQ(risingZeroCrossings(fromSf, s0, s1), risingZeroCrossings(fromDls, s0, s1));

    // Envelope timing: the two level curves agree window by window, and the
    // peak, the sustain and the end of the release fall in the same window.
    const std::vector<double> ea = envelope(fromSf), eb = envelope(fromDls);
    ASSERT_EQ(ea.size(), eb.size());
    const double peak = *std::max_element(ea.begin(), ea.end());
    ASSERT_GT(peak, 0.0);
    for (size_t i = 0; i < ea.size(); ++i)
        ASSERT_NEAR(ea[i], eb[i], 0.01 * peak) << "window " << i;
    EXPECT_EQ(std::max_element(ea.begin(), ea.end()) - ea.begin(),
              std::max_element(eb.begin(), eb.end()) - eb.begin());
    // The sustain is 24 dB below the peak, the release ends in silence.
    const double sustain = ea[static_cast<size_t>(onBlocks * kBlock / 441) - 2];
    EXPECT_NEAR(20.0 * std::log10(sustain / peak), -24.0, 1.0);
    EXPECT_LT(ea.back(), 0.001 * peak);
    EXPECT_LT(eb.back(), 0.001 * peak);
}

} // namespace
