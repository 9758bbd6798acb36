// Wavetable voice: resampling, loops, release rules, modulation and the
// fixed-point guards, driven directly on hand-built regions over sample data
// in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "synth/engine/voices/MSynVoiceWtbl.h"

namespace
{

constexpr float kRate = 44100.0f;
constexpr int kBlock = 256;

// A region over a block of 16-bit sample data.
struct Sample
{
    std::vector<uint8_t> bytes;
    explicit Sample(const std::vector<int16_t>& frames) : bytes(frames.size() * 2)
    {
        std::memcpy(bytes.data(), frames.data(), bytes.size());
    }
    const uint8_t* at(size_t frame) const { return bytes.data() + frame * 2; }
    size_t frames() const { return bytes.size() / 2; }
};

std::vector<int16_t> sineCycle(int n, double amp = 16000.0)
{
    std::vector<int16_t> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = static_cast<int16_t>(std::lround(amp * std::sin(2.0 * M_PI * i / n)));
    return v;
}

MSynRegionWtbl regionOver(const Sample& s, bool loop, uint8_t rootKey = 69)
{
    MSynRegionWtbl r;
    r.sampleStart = s.at(0);
    r.sampleEnd = s.at(s.frames());
    r.loopStart = s.at(0);
    r.loopEnd = s.at(s.frames());
    r.loopMode = loop ? 1 : 0;
    r.rootKey = rootKey;
    r.volEnvSustain = 0;
    return r;
}

struct VoiceRig
{
    MSynVoiceInfo info;
    MSynVoiceWtbl voice{1, 1};
    std::vector<float> scratch = std::vector<float>(kBlock);
    std::vector<int16_t> ctrl = std::vector<int16_t>(kBlock);
    std::vector<float> out = std::vector<float>(kBlock);

    VoiceRig()
    {
        info.initialize(0, 0);
        EXPECT_EQ(voice.initialize(), 0);
        voice.sampleRateSet(kRate);
        voice.blockSizeSet(kBlock);
        voice.bufferSet(scratch.data(), ctrl.data());
    }
    void start(const MSynRegionWtbl& r, int note = 69, int velocity = 127)
    {
        info.note = static_cast<uint8_t>(note);
        info.velocity = static_cast<uint8_t>(velocity);
        voice.assignRegion(&info, &r);
    }
    // Renders n samples (n <= kBlock) into a fresh output block.
    int render(int n = kBlock)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        float* outs[1] = {out.data()};
        return voice.process(nullptr, outs, n);
    }
    // Renders n samples and returns what the voice wrote (the raw resampled
    // values, before filter and gain).
    std::vector<float> rawBlock(int n)
    {
        render(n);
        return std::vector<float>(scratch.begin(), scratch.begin() + n);
    }
};

int risingZeroCrossings(const std::vector<float>& v)
{
    int n = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f)
            ++n;
    return n;
}

} // namespace

TEST(WavetableVoice, LoopedCycleAtRootKeyPlaysAtTheSampleFrequency)
{
    // One 100-frame cycle at the output rate: 441 Hz at root key 69.
    Sample s(sineCycle(100));
    MSynRegionWtbl r = regionOver(s, true);
    r.cutoff = 255;
    VoiceRig rig;
    rig.info.filLevel = 0;
    rig.info.oscLevel = 0;
    rig.start(r);
    std::vector<float> all;
    for (int b = 0; b < 172; ++b)
    { // 44032 samples, just under one second
        auto blk = rig.rawBlock(kBlock);
        all.insert(all.end(), blk.begin(), blk.end());
    }
    EXPECT_EQ(risingZeroCrossings(all), 440); // 440 full cycles + start
    // Exactly one frame per output sample: the raw samples repeat the cycle.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(all[i], static_cast<float>(sineCycle(100)[i % 100])) << i;
    EXPECT_EQ(rig.voice.stateGet(), MSynVoice::kPlaying);
}

TEST(WavetableVoice, OctaveUpAdvancesTwoFramesAndOctaveDownInterpolates)
{
    std::vector<int16_t> ramp(4000);
    for (int i = 0; i < 4000; ++i)
        ramp[i] = static_cast<int16_t>(i * 8);
    Sample s(ramp);
    MSynRegionWtbl r = regionOver(s, false);
    {
        VoiceRig rig;
        rig.info.oscLevel = 0;
        rig.start(r, 81); // +1200 cents
        auto blk = rig.rawBlock(100);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(blk[i], static_cast<float>(ramp[2 * i])) << i;
        EXPECT_EQ(rig.voice.readFrameGet(), 198);
    }
    {
        VoiceRig rig;
        rig.info.oscLevel = 0;
        rig.start(r, 57); // -1200 cents: increment 8191/16384
        auto blk = rig.rawBlock(8);
        EXPECT_EQ(blk[0], 0.0f);
        EXPECT_NEAR(blk[1], 4.0f, 1.0f); // halfway between frames 0 and 1
        EXPECT_NEAR(blk[2], 8.0f, 1.0f);
        EXPECT_NEAR(blk[7], 28.0f, 1.0f);
    }
}

TEST(WavetableVoice, UnloopedSampleEndsTheVoiceInTheBlockWhereItRunsOut)
{
    Sample s(std::vector<int16_t>(100, 1000));
    MSynRegionWtbl r = regionOver(s, false);
    VoiceRig rig;
    rig.info.oscLevel = 0;
    rig.start(r);
    EXPECT_EQ(rig.render(64), 0);
    EXPECT_EQ(rig.render(64), 1); // frames 64..99, then the end
    EXPECT_EQ(rig.scratch[35], 1000.0f);
    EXPECT_EQ(rig.scratch[36], 0.0f);
    EXPECT_EQ(rig.out[40], 0.0f);
}

TEST(WavetableVoice, RootKeyNoneAndScaleTuningExtremes)
{
    Sample s(sineCycle(100));
    MSynRegionWtbl r = regionOver(s, true, 255);
    r.rootPitch = -35;
    for (int key : {0, 60, 127})
    {
        VoiceRig rig;
        rig.start(r, key);
        EXPECT_EQ(rig.voice.keyPitchGet(), -35) << key;
    }
    // (127 - 0) x 1200 cents does not fit 16 bits: saturates instead of wrapping.
    r.rootKey = 0;
    r.rootPitch = 0;
    r.scaleTuning = 1200;
    VoiceRig rig;
    rig.start(r, 127);
    EXPECT_EQ(rig.voice.keyPitchGet(), 12000);
    rig.info.keyShift = -24;
    rig.start(r, 0);
    EXPECT_EQ(rig.voice.keyPitchGet(), -12000);
}

TEST(WavetableVoice, FilterEnvelopeOffsetBeyondTheIndexRangeDoesNotWrap)
{
    Sample s(sineCycle(100));
    MSynRegionWtbl r = regionOver(s, true);
    r.cutoff = 127;
    r.velocityToCutoff = 127;
    r.keyToCutoff = 127;
    r.modEnvToCutoff = -100; // envelope pulls the cutoff down from 444
    r.modEnvAttack = 8000;
    VoiceRig rig;
    rig.info.cutoffBias = 63;
    rig.start(r, 127, 127);
    rig.render(16);
    EXPECT_EQ(rig.voice.filterGet()->cutoffIndexGet(), 127);
}

TEST(WavetableVoice, ReleaseRules)
{
    Sample s(sineCycle(100));
    MSynRegionWtbl looped = regionOver(s, true);
    { // A voice released before it ever rendered is freed and silent.
        VoiceRig rig;
        rig.start(looped);
        EXPECT_EQ(rig.voice.release(&rig.info, 0), 1);
        EXPECT_EQ(rig.voice.stateGet(), MSynVoice::kFree);
        EXPECT_EQ(rig.render(), 1);
        for (float v : rig.out)
            ASSERT_EQ(v, 0.0f);
    }
    { // A looped voice sounds through its release, then frees itself.
        VoiceRig rig;
        looped.volEnvRelease = -1200; // about 0.5 s
        rig.start(looped);
        rig.render();
        EXPECT_EQ(rig.voice.release(&rig.info, 0), 1);
        EXPECT_EQ(rig.voice.stateGet(), MSynVoice::kReleasing);
        rig.render();
        float peak = 0;
        for (float v : rig.out)
            peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.1f);
        int blocks = 0;
        while (rig.render() == 0 && blocks < 1000)
            ++blocks;
        EXPECT_LT(blocks, 1000);
        EXPECT_EQ(rig.voice.stateGet(), MSynVoice::kFree);
    }
    { // Loop while held: the note off leaves the loop and the sample ends.
        MSynRegionWtbl held = regionOver(s, true);
        held.loopMode = 3;
        held.volEnvRelease = 8000;
        VoiceRig rig;
        rig.start(held);
        rig.render();
        rig.voice.release(&rig.info, 0);
        EXPECT_EQ(rig.render(), 1);
    }
    { // Another owner's or an older note's note off is not taken.
        VoiceRig rig;
        rig.start(looped);
        rig.render();
        MSynVoiceInfo other;
        other.note = 69;
        EXPECT_EQ(rig.voice.release(&other, 0), 0);
        rig.info.note = 70;
        EXPECT_EQ(rig.voice.release(&rig.info, 0), 0);
        rig.info.note = 69;
        rig.info.noteCount = 5; // two newer note-ons of this key came since
        EXPECT_EQ(rig.voice.release(&rig.info, 0), 0);
        EXPECT_EQ(rig.voice.release(&rig.info, 1), 1); // forced: all notes off
    }
}

TEST(WavetableVoice, DrumNoteOffIgnoredForOneShotsAndDecayingSounds)
{
    Sample s(sineCycle(100));
    struct Case
    {
        bool loop;
        int16_t sustainCb;
        int expected;
    } cases[] = {{false, 0, 0}, {true, 100, 0}, {true, 0, 1}};
    for (const Case& c : cases)
    {
        MSynRegionWtbl r = regionOver(s, c.loop);
        r.volEnvSustain = c.sustainCb;
        VoiceRig rig;
        rig.info.drum = 1;
        rig.start(r);
        rig.render();
        EXPECT_EQ(rig.voice.release(&rig.info, 1), c.expected) << c.loop << " " << c.sustainCb;
        EXPECT_EQ(rig.voice.release(&rig.info, 0), 0);
    }
}

TEST(WavetableVoice, GainOfAFullLevelVoiceIncludesTheTwelveDecibelHeadroom)
{
    Sample s(std::vector<int16_t>(400, 16384));
    MSynRegionWtbl r = regionOver(s, true);
    VoiceRig rig;
    rig.start(r);
    rig.render();
    // Bus gain 0 cB + 60 cB headroom: 16384 x 10^(-480/1600) / 32767.
    EXPECT_NEAR(rig.out[200], 16384.0 * std::pow(10.0, -0.3) / 32767.0, 1e-5);
    EXPECT_EQ(rig.voice.gainOffsetGet(0), 480);
    // Bus gain 960 cB (silent part) writes nothing.
    rig.info.busGain[0] = 960;
    rig.voice.gainUpdate(&rig.info, 0);
    rig.render();
    EXPECT_EQ(rig.out[100], 0.0f);
}

TEST(WavetableVoice, ModulationWheelAddsVibratoDepthToSoundingVoices)
{
    Sample s(sineCycle(100));
    MSynRegionWtbl r = regionOver(s, true);
    r.vibRate = 64;
    VoiceRig rig;
    rig.start(r);
    rig.render();
    EXPECT_EQ(rig.voice.vibLfoGet()->depthStepGet(), 0);
    rig.info.cc1 = 127;
    rig.voice.vibUpdate(&rig.info);
    const int period = rig.voice.vibLfoGet()->periodGet();
    EXPECT_EQ(rig.voice.vibLfoGet()->depthStepGet(), (47 << 12) / period);
}

TEST(WavetableVoice, EnvelopeTimeAndLevelHelpers)
{
    VoiceRig rig;
    const auto& rt = qn::RateTables::forRate(kRate);
    MSynVoiceWtbl& v = rig.voice;
    // Attack: bias +63 moves 126 steps along the GS table, clamped at 127.
    EXPECT_EQ(v.attackTimeSet(63, 0, 0, 127), rt.gsEnvTbl2Sample(127));
    EXPECT_EQ(v.attackTimeSet(0, -32768, 0, 0), rt.gsEnvTbl2Sample(0));
    EXPECT_EQ(v.attackTimeSet(-63, 8000, 0, 0), rt.gsEnvTbl2Sample(1));
    // Hold: plain timecents, clamped at both ends.
    EXPECT_EQ(v.holdTimeSet(0, 0, 60), 44100);
    EXPECT_EQ(v.holdTimeSet(-32768, -128, 127), 0);
    EXPECT_EQ(v.holdTimeSet(8000, 1200, 127), rt.timecent2Sample(8000));
    // Decay and release shrink with the part of the range they cover.
    const long full = v.decayTimeSet(0, 0, 0, 60, 960, 960);
    EXPECT_EQ(v.decayTimeSet(0, 0, 0, 60, 480, 960), full / 2);
    EXPECT_EQ(v.decayTimeSet(0, 0, 0, 60, 0, 960), 0);
    EXPECT_EQ(v.releaseTimeSet(0, 0, 240, 960), full / 4);
    EXPECT_EQ(v.releaseTimeSet(0, 0, 240, 0), 0);
    // Sustain level with bias.
    struct
    {
        int bias, level, full;
        bool linear;
        int expected;
    } cases[] = {
        {0, 500, 960, false, 500},    {63, 500, 960, false, 0},    {21, 630, 960, false, 420},
        {-64, 500, 1000, true, 1000}, {-32, 500, 1000, true, 750}, {-64, 480, 960, false, 960},
        {-32, 480, 960, false, 600},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MSynVoiceWtbl::sustainLevelSet(c.bias, c.level, c.full, c.linear), c.expected)
            << c.bias << " " << c.level;
}

TEST(WavetableVoice, StolenVoiceFadesOverTenMilliseconds)
{
    Sample s(std::vector<int16_t>(400, 16384));
    MSynRegionWtbl r = regionOver(s, true);
    VoiceRig rig;
    rig.start(r);
    EXPECT_EQ(rig.voice.releaseForce(), 0); // never rendered: freed at once
    EXPECT_EQ(rig.voice.stateGet(), MSynVoice::kFree);
    rig.start(r);
    rig.render();
    EXPECT_EQ(rig.voice.releaseForce(), 441);
    EXPECT_EQ(rig.voice.stateGet(), MSynVoice::kReleasing);
    rig.render(220);
    const float mid = rig.out[219];
    EXPECT_EQ(rig.render(221), 1);
    EXPECT_GT(mid, 0.0f);
    EXPECT_LT(mid, 0.25f);
}

TEST(WavetableVoice, RegionsWithPointsOutOfOrderNeverReadOutsideTheirSample)
{
    Sample s(std::vector<int16_t>(64, 1000));
    struct Case
    {
        const char* what;
        size_t start, end, loopStart, loopEnd;
        int loopMode;
        bool ends; // the voice ends by itself within a block
    } cases[] = {
        {"end before start", 10, 5, 5, 5, 0, true},
        {"loop past the end", 0, 32, 0, 64, 1, true},
        {"loop before the start", 16, 64, 0, 32, 1, true},
        {"empty loop", 0, 64, 20, 20, 1, true},
        {"valid loop", 0, 32, 8, 32, 1, false},
    };
    for (const Case& c : cases)
    {
        MSynRegionWtbl r = regionOver(s, false);
        r.sampleStart = s.at(c.start);
        r.sampleEnd = s.at(c.end);
        r.loopStart = s.at(c.loopStart);
        r.loopEnd = s.at(c.loopEnd);
        r.loopMode = static_cast<uint16_t>(c.loopMode);
        VoiceRig rig;
        rig.info.oscLevel = 0;
        rig.start(r, 81);
        EXPECT_EQ(rig.render(), c.ends ? 1 : 0) << c.what;
    }
}

namespace
{

// The resampler on its own, over raw sample data, next to the per-sample rule
// written out plainly: position and fraction, the end or loop wrap, the next
// frame (0 past the end, the loop start's past the loop end), then the next
// step from that sample's pitch through the clamped rate table.
struct ResamplerRig : MSynVoiceWtbl
{
    std::vector<float> samples = std::vector<float>(kBlock);
    std::vector<int16_t> pitch = std::vector<int16_t>(kBlock);
    ResamplerRig(const std::vector<uint8_t>& bytes, long loopStart) : MSynVoiceWtbl(1, 1)
    {
        EXPECT_EQ(initialize(), 0);
        bufferSet(samples.data(), pitch.data());
        data_ = bytes.data();
        sampleEnd_ = loopEnd_ = static_cast<long>(bytes.size());
        loopLen_ = loopStart < 0 ? 0 : sampleEnd_ - loopStart;
        state_ = kPlaying;
    }
    template <int Bytes> void run(int n, bool constPitch)
    {
        if (constPitch)
            resample<Bytes, true>(n, pitch[0]);
        else
            resample<Bytes, false>(n, pitch[0]);
    }
    template <int Bytes> std::vector<float> reference(long& pos, int& phase, bool& ended, int n) const
    {
        auto frame = [&](long p)
        {
            return Bytes == 2 ? static_cast<int>(static_cast<int16_t>(data_[p] | data_[p + 1] << 8))
                              : static_cast<int>(static_cast<int8_t>(data_[p]));
        };
        std::vector<float> out(static_cast<size_t>(n), 0.0f);
        for (int i = 0; i < n && !ended; ++i)
        {
            const int frac = phase & 16383;
            pos += static_cast<long>(phase >> 14) * Bytes;
            int s0, s1;
            if (loopLen_ == 0)
            {
                if (pos >= sampleEnd_)
                {
                    ended = true;
                    break;
                }
                s0 = frame(pos);
                s1 = pos + Bytes < sampleEnd_ ? frame(pos + Bytes) : 0;
            }
            else
            {
                while (pos >= loopEnd_)
                    pos -= loopLen_;
                s0 = frame(pos);
                s1 = pos + Bytes >= loopEnd_ ? frame(pos + Bytes - loopLen_) : frame(pos + Bytes);
            }
            const int v =
                Bytes == 2 ? s0 + (((s1 - s0) * frac) >> 14) : s0 * 256 + ((((s1 - s0) * 256) * frac) >> 14);
            out[static_cast<size_t>(i)] = static_cast<float>(v);
            phase = frac + qn::FixedTables::get().relativeCent2ResampleRate(pitch[static_cast<size_t>(i)]);
        }
        return out;
    }
    long posGet() const { return pos_; }
    bool freeGet() const { return dataEndedGet(); }
};

// Pitch per block: a held value, a moving one in range, and one reaching past
// the table's ends.
int16_t pitchAt(int form, int block, int i)
{
    const int t = block * kBlock + i;
    switch (form)
    {
    case 0:
        return static_cast<int16_t>(-700 + 150 * block);
    case 1:
        return static_cast<int16_t>(900 + ((t * 37) % 2400) - 1200);
    default:
        return static_cast<int16_t>((t % 7) * 9000 - 27000);
    }
}

template <int Bytes> void expectResamplerFollowsTheRule(long loopStart, int frames)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(frames * Bytes));
    uint32_t seed = 11;
    for (uint8_t& b : bytes)
    {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    for (int form = 0; form < 3; ++form)
    {
        for (bool constPitch : {false, true})
        {
            if (constPitch && form != 0)
                continue;
            ResamplerRig rig(bytes, loopStart < 0 ? -1 : loopStart * Bytes);
            long pos = 0;
            int phase = 0;
            bool ended = false;
            for (int block = 0; block < 12; ++block)
            {
                const int n = block % 3 == 2 ? 37 : kBlock; // odd block lengths too
                for (int i = 0; i < n; ++i)
                    rig.pitch[static_cast<size_t>(i)] = pitchAt(form, block, i);
                const std::vector<float> want = rig.reference<Bytes>(pos, phase, ended, n);
                rig.run<Bytes>(n, constPitch);
                ASSERT_EQ(
                    std::memcmp(want.data(), rig.samples.data(), sizeof(float) * static_cast<size_t>(n)), 0)
                    << "bytes " << Bytes << " loop " << loopStart << " form " << form << " block " << block;
                ASSERT_EQ(rig.posGet(), pos) << "form " << form << " block " << block;
                ASSERT_EQ(rig.phaseGet(), phase) << "form " << form << " block " << block;
                ASSERT_EQ(rig.freeGet(), ended) << "form " << form << " block " << block;
                if (ended)
                    break;
            }
        }
    }
}

} // namespace

TEST(WavetableVoice, ResamplerForEveryPitchFormFollowsThePerSampleRule)
{
    expectResamplerFollowsTheRule<2>(-1, 1500);  // unlooped: runs out within the blocks
    expectResamplerFollowsTheRule<2>(100, 1500); // looped, many wraps
    expectResamplerFollowsTheRule<1>(-1, 3000);
    expectResamplerFollowsTheRule<1>(1490, 1500); // a ten-frame loop: wraps every sample at high pitch
}
