/*
 * Implements a mono ring-buffer delay and two filters built on it, a damped feedback comb and an
 * allpass. delayMaxSet allocates and clears the ring, delaySet chooses how much of it is used, and
 * the processing loops read each slot before overwriting it. The position m_pos persists between
 * calls, so a signal continues across blocks. When ready() is false, adding and in-place forms
 * leave the buffer untouched, while replacing forms write silence.
 */
#include "synth/engine/effects/MEftBuf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>

MEftBuf::MEftBuf(int, int) : MEftBase(1, 1) {}

float MEftBuf::flush(float v)
{
    // Tests the exponent bits of the IEEE float: all zero means zero or a denormal, which would
    // slow the feedback loops. 1e-40 becomes 0, while 1e-30 passes unchanged.
    return (std::bit_cast<uint32_t>(v) & 0x7F800000u) == 0 ? 0.0f : v;
}

int MEftBuf::delayMaxSet(long n)
{
    const long cap = std::clamp(n, 1L, 1L << 26); // at least one sample
    if (m_ring && m_capacity == cap)
    {
        std::fill_n(m_ring.get(), cap, 0.0f);
    }
    else
    {
        // The old ring is freed before the new one is requested, so both never exist together. If
        // allocation fails, the capacity stays 0 and 13 is returned.
        m_ring.reset();
        m_capacity = 0;
        m_ring.reset(new (std::nothrow) float[static_cast<size_t>(cap)]);
        if (!m_ring)
            return 13;
        std::fill_n(m_ring.get(), cap, 0.0f);
        m_capacity = static_cast<int>(cap);
    }
    m_pos = 0;
    // The delay may not reach past the end of a smaller ring.
    if (m_delaySamples > m_capacity)
        m_delaySamples = m_capacity;
    return 0;
}

void MEftBuf::delaySet(float ms)
{
    const float x = m_sampleRate * ms / 1000.0f;
    int d = 1;
    // The limit is checked in float, so an oversized value is never cast to int. At 44100 Hz, 10
    // ms gives 441 samples; anything below one sample becomes 1.
    if (x >= 1.0f)
        d = x >= static_cast<float>(m_capacity) ? m_capacity : static_cast<int>(x);
    if (d < 1)
        d = std::min(1, m_capacity);
    m_delayMs = ms;
    // The position must stay below the length in use, so shortening the delay restarts it at 0.
    if (d < m_delaySamples || m_pos >= d)
        m_pos = 0;
    m_delaySamples = d;
}

int MEftBuf::sampleRateSet(float sampleRate)
{
    MEftBase::sampleRateSet(sampleRate);
    // The delay is kept in milliseconds and converted again: 10 ms goes from 441 samples at 44100
    // Hz to 480 at 48000 Hz.
    delaySet(m_delayMs);
    return 0;
}

int MEftBuf::initialize()
{
    // The ring must exist first, because MEftBase::initialize calls sampleRateSet, which limits
    // the delay to m_capacity.
    const int r = delayMaxSet(m_capacity);
    if (r != 0)
        return r;
    return MEftBase::initialize();
}

// Ring position in a local for the call (the output may alias the members
// otherwise).
template <bool Add> void MEftBuf::delayRun(const float* in, float* out, long n)
{
    float* ring = m_ring.get();
    const int len = m_delaySamples;
    int pos = m_pos;
    for (long i = 0; i < n; ++i)
    {
        // The input is saved before the output is written, so both may be the same buffer.
        const float x = in[i];
        if constexpr (Add)
            out[i] += ring[pos];
        else
            out[i] = ring[pos];
        ring[pos] = x;
        pos = nextPos(pos, len);
    }
    m_pos = pos;
}

void MEftBuf::process(float** inputs, float** outputs, long n)
{
    if (n > 0 && ready())
        delayRun<true>(inputs[0], outputs[0], n);
}

void MEftBuf::processReplacing(float** inputs, float** outputs, long n)
{
    if (n <= 0)
        return;
    if (ready())
        delayRun<false>(inputs[0], outputs[0], n);
    else
        std::fill_n(outputs[0], n, 0.0f);
}

// ---------------------------------------------------------------- comb

int MEftFilComb::initialize()
{
    // The damping state lies outside the ring, so clearing the ring does not reset it.
    m_store = 0.0f;
    return MEftBuf::initialize();
}

template <bool Add> void MEftFilComb::run(const float* in, float* out, long n)
{
    // Ring position, store and coefficients in locals for the call (the
    // output may alias the members otherwise).
    float* ring = m_ring.get();
    const int len = m_delaySamples;
    const float feedback = m_feedback, damp = m_damp, damp1 = m_damp1;
    int pos = m_pos;
    float store = m_store;
    for (long i = 0; i < n; ++i)
    {
        const float x = in[i];
        const float y = flush(ring[pos]);
        // A one-pole low-pass in the feedback path, so repeats lose treble as they circulate. With
        // damp1 0.8, damp 0.2, feedback 0.5, an empty store and y = 1, store becomes 0.8 and the
        // ring receives 0.4 plus the input.
        store = flush(y * damp1 + store * damp);
        ring[pos] = feedback * store + x;
        if constexpr (Add)
            out[i] += y;
        else
            out[i] = y;
        pos = nextPos(pos, len);
    }
    m_pos = pos;
    m_store = store;
}

void MEftFilComb::process(float** inputs, float** outputs, long n)
{
    if (n > 0 && ready())
        run<true>(inputs[0], outputs[0], n);
}

void MEftFilComb::processReplacing(float** inputs, float** outputs, long n)
{
    if (n <= 0)
        return;
    if (ready())
        run<false>(inputs[0], outputs[0], n);
    else
        std::fill_n(outputs[0], n, 0.0f);
}

// ------------------------------------------------------------- allpass

template <bool Add, bool Flush> void MEftFilAllpass::run(const float* in, float* out, long n)
{
    float* ring = m_ring.get();
    const int len = m_delaySamples;
    const float feedback = m_feedback;
    int pos = m_pos;
    for (long i = 0; i < n; ++i)
    {
        const float x = in[i];
        const float b = Flush ? flush(ring[pos]) : ring[pos];
        // With feedback 0.5 and an empty ring, an input of 1 followed by silence gives -1 at once,
        // then 1 and 0.5 on the next two passes of that slot.
        ring[pos] = feedback * b + x;
        if constexpr (Add)
            out[i] += b - x;
        else
            out[i] = b - x;
        pos = nextPos(pos, len);
    }
    m_pos = pos;
}

void MEftFilAllpass::process(float** inputs, float** outputs, long n)
{
    if (n > 0 && ready())
        run<true, true>(inputs[0], outputs[0], n);
}

void MEftFilAllpass::processReplacing(float** inputs, float** outputs, long n)
{
    if (n <= 0)
        return;
    if (ready())
        run<false, true>(inputs[0], outputs[0], n);
    else
        std::fill_n(outputs[0], n, 0.0f);
}

void MEftFilAllpass::processInplace(float** io, long n)
{
    // Input plus (b - x): the delayed sample is left in the buffer.
    if (n > 0 && ready())
        run<true, false>(io[0], io[0], n);
}

void MEftFilAllpass::processReplacingInplace(float** io, long n)
{
    // run copies each input sample before writing, so the shared buffer can be replaced in place.
    if (n > 0 && ready())
        run<false, false>(io[0], io[0], n);
}
