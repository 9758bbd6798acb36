/*
 * Mixes a mono input with delayed copies of itself whose delay is slowly swung by a sine LFO,
 * giving a different signal on each side. sampleRateSet places the read position behind the write
 * position and resets rate and depth, so custom rateSet, depthSet and delaySet calls belong after
 * it. run then advances both positions and the LFO together, sample by sample, and carries them
 * over to the next block.
 */
#include "synth/engine/effects/MEftCho.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;
// Wrapping with & works only while kRing is a power of two; it also brings negative positions back
// into the ring, so -661 becomes 3435.
constexpr int kMask = MEftCho::kRing - 1;
} // namespace

MEftCho::MEftCho() : MEftBase(1, 2) {}

int MEftCho::sampleRateSet(float sampleRate)
{
    MEftBase::sampleRateSet(sampleRate);
    if (!(sampleRate > 0.0f))
        return 0;
    m_delayMs = 14.992125f;
    // At 44100 Hz this is 661.15, cut to 661 samples, so reading starts at 4096 - 661 = 3435.
    m_delaySamples = static_cast<int>(std::trunc(sampleRate * 14.992125f / 1000.0f));
    m_delaySamples = std::clamp(m_delaySamples, 0, kRing - 1);
    m_write = 0;
    m_read = (kRing - m_delaySamples) & kMask;
    rateSet(1.0f);
    depthSet(1.5f);
    return 0;
}

int MEftCho::initialize()
{
    const int r = MEftBase::initialize();
    m_left.fill(0.0f);
    m_right.fill(0.0f);
    m_feedback = 0.06103937f;
    return r;
}

void MEftCho::rateSet(float hz)
{
    if (!(hz > 0.0f) || !(m_sampleRate > 0.0f))
        return;
    m_rate = hz;
    // The limit keeps the conversion to int in range for very low rates.
    m_period = static_cast<int>(std::min(m_sampleRate / hz, 1.0e9f));
    m_coeff = static_cast<float>(2.0 * std::sin(kPi * hz / m_sampleRate));
}

void MEftCho::depthSet(float ms)
{
    m_depth = ms;
    // The swing must stay inside the ring.
    m_s1 = std::clamp(m_sampleRate * ms / 1000.0f, 0.0f, static_cast<float>(kRing / 2 - 2));
    // Restarts the sine at its zero crossing with s1 as the swing: 1.5 ms at 44100 Hz gives about
    // +/-66 samples.
    m_s2 = 0.0f;
}

void MEftCho::delaySet(float ms)
{
    m_delayMs = ms;
    const float x = m_sampleRate * ms / 1000.0f;
    m_delaySamples = x >= 1.0f ? static_cast<int>(std::min(x, static_cast<float>(kRing - 1))) : 0;
    m_read = (m_write - m_delaySamples) & kMask;
}

template <bool Add> void MEftCho::run(const float* in, float* outL, float* outR, long n)
{
    // The state lives in locals for the block: the output stores could
    // otherwise alias the members, and every sample would reload them.
    const int half = m_period / 2;
    const float coeff = m_coeff, feedback = m_feedback;
    float s1 = m_s1, s2 = m_s2;
    int read = m_read, write = m_write;
    float* const left = m_left.data();
    float* const right = m_right.data();
    for (long k = 0; k < n; ++k)
    {
        const float x = in[k];
        s1 = s1 - coeff * s2;
        s2 = s2 + coeff * s1;
        const int i = static_cast<int>(s2); // toward zero
        const float fr = s2 - static_cast<float>(i);
        const int r1 = (read + i) & kMask;
        const int r2 = (r1 + half) & kMask;
        float yL, yR;
        if (i < 0)
        {
            // An offset of -2.25 gives i = -2 and fr = -0.25, so the result lies 0.75 of the way
            // from read - 3 to read - 2.
            const float l0 = left[(r1 - 1) & kMask], r0 = right[(r2 - 1) & kMask];
            yL = l0 + (left[r1] - l0) * (fr + 1.0f);
            yR = r0 + (right[r2] - r0) * (fr + 1.0f);
        }
        else
        {
            const float l0 = left[r1], r0 = right[r2];
            yL = l0 + (left[(r1 + 1) & kMask] - l0) * fr;
            yR = r0 + (right[(r2 + 1) & kMask] - r0) * fr;
        }
        read = (read + 1) & kMask;
        if constexpr (Add)
        {
            outL[k] += yL;
            outR[k] += yR;
        }
        else
        {
            outL[k] = yL;
            outR[k] = yR;
        }
        left[write] = yL * feedback + x;
        right[write] = yR * feedback + x;
        write = (write + 1) & kMask;
    }
    m_s1 = s1;
    m_s2 = s2;
    m_read = read;
    m_write = write;
}

void MEftCho::process(float** inputs, float** outputs, long n)
{
    if (n > 0)
        run<true>(inputs[0], outputs[0], outputs[1], n);
}

void MEftCho::processReplacing(float** inputs, float** outputs, long n)
{
    if (n > 0)
        run<false>(inputs[0], outputs[0], outputs[1], n);
}
