// Shared rig for the synth module tests: a module driven in code, MIDI
// helpers and a renderer.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "synth/engine/MSynModuleGs.h"
#include "synth/engine/MSynMapGs.h"
#include "synth/engine/MSynPartGs.h"
#include "tests/kit/SoundFontWriter.h"

namespace qn_test
{

inline const char* kTimGM6mb = "/usr/share/sounds/sf2/TimGM6mb.sf2";

struct SynthRig
{
    MSynModuleGs synth{1, 1, 2, 4, 1, 1, 1};
    std::vector<uint8_t> image; // a fixture opened from memory
    int block = 512;

    explicit SynthRig(float rate = 44100.0f, int blockSize = 512) : block(blockSize)
    {
        mSynNoInstrumentFix(0);
        EXPECT_EQ(synth.initialize(), 0);
        EXPECT_EQ(synth.sampleRateSet(rate), 0);
        EXPECT_EQ(synth.blockSizeSet(blockSize), 0);
    }
    // Opens a fixture from memory and selects program 0 of bank 0.
    void open(const tw::kit::SoundFont2& sf, int program = 0)
    {
        image = sf.build();
        ASSERT_EQ(synth.memoryOpen(0, image.data(), static_cast<int>(image.size())), 0);
        send(0xC0, static_cast<uint8_t>(program));
    }
    MSynPartGs& part() { return *synth.synPartGet(0, 0); }

    void send(uint8_t status, uint8_t d1, uint8_t d2 = 0)
    {
        uint8_t d[2] = {d1, d2};
        MMidEvent e;
        e.status = status;
        e.length = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
        e.data = d;
        synth.channelMessageSet(&e);
    }
    void sysex(std::vector<uint8_t> bytes) // the bytes after 0xF0, 0xF7 included
    {
        MMidEvent e;
        e.status = 0xF0;
        e.length = static_cast<uint32_t>(bytes.size());
        e.data = bytes.data();
        synth.systemExclusiveMessageSet(&e);
    }
    // GS DT1 to address a (3 bytes) with data, checksum computed.
    void dt1(uint32_t a, std::vector<uint8_t> data)
    {
        std::vector<uint8_t> m = {0x41, 0x10, 0x42, 0x12, uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
        m.insert(m.end(), data.begin(), data.end());
        int sum = 0;
        for (size_t i = 4; i < m.size(); ++i)
            sum += m[i];
        m.push_back(static_cast<uint8_t>((-sum) & 0x7F));
        m.push_back(0xF7);
        sysex(m);
    }
    void noteOn(int key, int velocity = 100) { send(0x90, uint8_t(key), uint8_t(velocity)); }
    void noteOff(int key) { send(0x80, uint8_t(key), 0); }
    void cc(int n, int v) { send(0xB0, uint8_t(n), uint8_t(v)); }

    // Renders n samples in sub-blocks of at most the block size.
    std::vector<float> render(int n)
    {
        std::vector<float> out(static_cast<size_t>(n));
        for (int done = 0; done < n;)
        {
            const int c = std::min(block, n - done);
            float* outs[1] = {out.data() + done};
            synth.processReplacing(nullptr, outs, c);
            done += c;
        }
        return out;
    }
    int activeVoices() const { return synth.numPlayVoicesGet() + synth.numReleaseVoicesGet(); }
};

inline float peak(const std::vector<float>& v, size_t from = 0)
{
    float p = 0;
    for (size_t i = from; i < v.size(); ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}

inline int risingZeroCrossings(const std::vector<float>& v, size_t from = 0)
{
    int n = 0;
    for (size_t i = from + 1; i < v.size(); ++i)
        if (v[i - 1] < 0.0f && v[i] >= 0.0f)
            ++n;
    return n;
}

} // namespace qn_test
