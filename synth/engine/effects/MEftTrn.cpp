#include "synth/engine/effects/MEftTrn.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

int16_t sat16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// The accumulator is kept within a little more than the 16-bit level range so
// a transition left running past its count cannot overflow.
int64_t accLimit(int shift)
{
    return int64_t{1} << (shift + 17);
}

} // namespace

// ------------------------------------------------------------------ MEftTrn

int16_t MEftTrn::accLevel() const
{
    return sat16(m_acc >> m_shift);
}

int16_t MEftTrn::assign(int16_t from, int16_t to, int16_t offset, long samples)
{
    m_offset = offset;
    m_start = sat16(int64_t{offset} + from);
    m_end = sat16(int64_t{offset} + to);
    m_count = samples;
    m_descending = m_end < m_start ? 1 : 0;
    if (samples >= 1)
    {
        const int64_t span = std::llabs(int64_t{m_end} - m_start);
        m_step = (span << m_shift) / samples;
        if (m_descending)
            m_step = -m_step;
    }
    else
    {
        m_count = 0;
    }
    m_acc = (int64_t{m_start} << m_shift) - m_step;
    m_current = m_start;
    return m_start;
}

void MEftTrn::offsetLevelSet(int16_t offset)
{
    const int64_t d = int64_t{offset} - m_offset;
    m_acc += d << m_shift;
    m_start = sat16(m_start + d);
    m_end = sat16(m_end + d);
    m_offset = offset;
}

// The accumulator steps by a constant and is clamped to +-limit after every
// step. With the sign of the step fixed, once one step has brought it inside
// the limits the clamped value after j more steps is the unclamped sum
// clamped once; and since the limit lies beyond the 16-bit level range, the
// level of the clamped value is the saturated level of the unclamped one. So
// after the first (clamped) step of a stretch each level depends only on
// that step and the sample's number, with no chain through a clamp. Stretches
// are at most 4096 samples long so that the unclamped sum cannot overflow.
//
// Within a stretch the levels go in pieces of up to 64 samples. When the
// piece's whole levels and its fraction bits plus its steps each fit 30
// bits, the sum is split into whole levels h (its top bits) and fraction
// bits x, and each level is h + ((x + k step) >> shift): the same floor of
// the same sum, in 32-bit lanes the compiler runs side by side. Other
// pieces (steep or far-out transitions) go one sample at a time.
template <bool Add> int16_t MEftTrn::run(short* buffer, long n)
{
    constexpr long kPiece = 64;
    constexpr int64_t kNarrow = int64_t{1} << 30; // steps; whole levels stay within a quarter of it
    const int shift = m_shift;
    const int64_t step = m_step;
    const int64_t limit = accLimit(shift);
    const bool narrowSteps = (int64_t{1} << shift) + (step < 0 ? -step : step) * (kPiece - 1) <= kNarrow;
    int64_t acc = m_acc;
    int16_t level = 0;
    for (long i = 0; i < n;)
    {
        const long stop = std::min(n, i + 4096);
        int64_t sum = std::clamp(acc + step, -limit, limit);
        for (;;)
        {
            const long len = std::min(kPiece, stop - i);
            const int64_t whole = sum >> shift;
            short* b = buffer + i;
            if (narrowSteps && whole >= -kNarrow / 4 && whole <= kNarrow / 4)
            {
                const int32_t h = static_cast<int32_t>(whole);
                const int32_t st = static_cast<int32_t>(step);
                int32_t x = static_cast<int32_t>(sum - (whole << shift)); // x + k step
                for (int32_t k = 0; k < static_cast<int32_t>(len); ++k, x += st)
                {
                    const int32_t v = std::clamp<int32_t>(h + (x >> shift), INT16_MIN, INT16_MAX);
                    b[k] = static_cast<short>(Add ? std::clamp<int32_t>(b[k] + v, INT16_MIN, INT16_MAX) : v);
                }
            }
            else
            {
                for (long k = 0; k < len; ++k)
                {
                    const int16_t v = sat16((sum + k * step) >> shift);
                    b[k] = Add ? sat16(int64_t{b[k]} + v) : v;
                }
            }
            level = sat16((sum + (len - 1) * step) >> shift);
            i += len;
            if (i == stop)
            {
                sum += (len - 1) * step;
                break;
            }
            sum += len * step;
        }
        acc = std::clamp(sum, -limit, limit);
    }
    m_acc = acc;
    return level;
}

void MEftTrn::generateReplacing(short* buffer, long n)
{
    if (n <= 0)
    {
        m_current = accLevel();
        return;
    }
    m_current = run<false>(buffer, n);
}

void MEftTrn::generate(short* buffer, long n)
{
    if (n <= 0)
    {
        m_current = accLevel();
        return;
    }
    m_current = run<true>(buffer, n);
}

// ---------------------------------------------------------------- MEftTrnEg

void MEftTrnEg::assign(int16_t start, int16_t peak, int16_t offset, long delay, long attack, long hold,
                       long decay, int16_t depth)
{
    m_offset = offset;
    m_startLevel = start;
    m_peak = peak;
    m_delay = delay;
    m_attack = attack;
    m_hold = hold;
    m_decay = decay;
    m_release = 0;
    m_sustain = start <= peak ? sat16(int64_t{peak} - depth) : sat16(int64_t{peak} + depth);
    if (delay > 0)
        return;
    if (attack >= 1)
        MEftTrn::assign(start, peak, offset, attack);
    else if (hold <= 0 && decay >= 1)
        MEftTrn::assign(peak, m_sustain, offset, decay);
}

void MEftTrnEg::afterDelay()
{
    if (m_attack >= 1)
        MEftTrn::assign(m_startLevel, m_peak, m_offset, m_attack);
    else if (m_hold <= 0)
        afterHold();
}

void MEftTrnEg::afterAttack()
{
    if (m_hold <= 0)
        afterHold();
}

void MEftTrnEg::afterHold()
{
    if (m_decay >= 1)
        MEftTrn::assign(m_peak, m_sustain, m_offset, m_decay);
}

void MEftTrnEg::fill(short* buffer, long n, int16_t level)
{
    for (long i = 0; i < n; ++i)
        buffer[i] = level;
    if (n > 0)
        m_current = level;
}

void MEftTrnEg::generateReplacing(short* buffer, long n)
{
    long i = 0;
    while (i < n)
    {
        const long rest = n - i;
        if (m_delay > 0)
        {
            const long k = std::min(m_delay, rest);
            fill(buffer + i, k, sat16(int64_t{m_startLevel} + m_offset));
            m_delay -= k;
            i += k;
            if (m_delay == 0)
                afterDelay();
        }
        else if (m_attack > 0)
        {
            const long k = std::min(m_attack, rest);
            attackRun(buffer + i, k);
            m_attack -= k;
            i += k;
            if (m_attack == 0)
                afterAttack();
        }
        else if (m_hold > 0)
        {
            const long k = std::min(m_hold, rest);
            fill(buffer + i, k, sat16(int64_t{m_peak} + m_offset));
            m_hold -= k;
            i += k;
            if (m_hold == 0)
                afterHold();
        }
        else if (m_decay > 0)
        {
            const long k = std::min(m_decay, rest);
            MEftTrn::generateReplacing(buffer + i, k);
            m_decay -= k;
            i += k;
        }
        else
        {
            fill(buffer + i, rest, sat16(int64_t{m_sustain} + m_offset));
            i = n;
        }
    }
}

void MEftTrnEg::assignRelease(long n)
{
    m_release = std::max(n, 1L);
    MEftTrn::assign(sat16(int64_t{m_current} - m_offset), m_startLevel, m_offset, m_release);
}

int MEftTrnEg::releaseRun(short* buffer, long n)
{
    if (m_release > n)
    {
        MEftTrn::generateReplacing(buffer, n);
        m_release -= n;
        return 0;
    }
    const long k = std::max(m_release, 0L);
    if (k > 0)
    {
        MEftTrn::generateReplacing(buffer, k);
        // The release has run its course: hold its end level exactly (the
        // linear steps stop one step short of it).
        m_release = 0;
        m_acc = int64_t{m_end} << m_shift;
        m_current = m_end;
    }
    for (long i = k; i < n; ++i)
        buffer[i] = m_current;
    return 1;
}

int MEftTrnEg::generateReplacingRelease(short* buffer, long n)
{
    return releaseRun(buffer, n);
}

// ------------------------------------------------------------- MEftTrnEgVol

const std::array<uint16_t, 1281>& MEftTrnEgVol::shAttackBuffer()
{
    static const std::array<uint16_t, 1281> table = []
    {
        std::array<uint16_t, 1281> t{};
        for (int i = 0; i < 1280; ++i)
        {
            const int v = i + 1;
            float x = static_cast<float>(std::log10(static_cast<double>(v) / 1280.0));
            x = x * -20.0f / 768.0f;
            if (x > 1.0f)
                t[i] = 61440;
            else if (x < 0.0f)
                t[i] = 0;
            else
                t[i] = static_cast<uint16_t>(8 * static_cast<int>(std::trunc(x * 7680.0f)));
        }
        t[1280] = 0;
        return t;
    }();
    return table;
}

float MEftTrnEgVol::convex(int a, int b)
{
    if (b == 0)
        return 1.0f;
    const double r = static_cast<double>(b - a) / static_cast<double>(b);
    if (!(r > 0.0))
        return 1.0f; // log of zero or less: silence
    return std::clamp(static_cast<float>(-20.0 * std::log10(r) / 768.0), 0.0f, 1.0f);
}

MEftTrnEgVol::MEftTrnEgVol() : MEftTrnEg(15)
{
    shAttackBuffer();
}

void MEftTrnEgVol::assign(int16_t offset, long delay, long attack, long hold, long decay, int16_t sustain)
{
    MEftTrnEg::assign(kSilence, 0, offset, delay, attack, hold, decay, sustain);
    if (attack > 0)
    {
        m_attackStep = (int64_t{1280} << 15) / attack;
        m_attackAcc = -m_attackStep;
    }
    m_finished = 0;
}

void MEftTrnEgVol::attackRun(short* buffer, long n)
{
    // Accumulator, step and offset in locals for the call (the buffer may
    // alias the members otherwise).
    const auto& table = shAttackBuffer();
    const int64_t step = m_attackStep;
    const int64_t offset = m_offset;
    int64_t acc = m_attackAcc;
    for (long i = 0; i < n; ++i)
    {
        acc += step;
        const int64_t idx = std::clamp<int64_t>(acc >> 15, 0, 1280);
        buffer[i] = sat16(offset + table[static_cast<size_t>(idx)]);
    }
    m_attackAcc = acc;
    if (n > 0)
        m_current = buffer[n - 1];
}

void MEftTrnEgVol::silentFromFind(const short* buffer, long n, long rising)
{
    // Past the attack the attenuation only grows (hold, decay, sustain,
    // release), so the silent levels are the last ones of the call.
    long k = std::max(n, 0L);
    if (m_finished)
        while (k > rising && buffer[k - 1] >= kSilence)
            --k;
    m_silentFrom = k;
}

void MEftTrnEgVol::generateReplacing(short* buffer, long n)
{
    const long rising = std::min(std::max(n, 0L), std::max(m_delay, 0L) + std::max(m_attack, 0L));
    MEftTrnEg::generateReplacing(buffer, n);
    // Only once the level can no longer rise: a silent delay or the quiet
    // start of the attack does not end the note.
    if (m_delay <= 0 && m_attack <= 0 && m_current >= kSilence)
        m_finished = 1;
    silentFromFind(buffer, n, rising);
}

int MEftTrnEgVol::generateReplacingRelease(short* buffer, long n)
{
    const int r = releaseRun(buffer, n);
    if (m_current >= kSilence)
        m_finished = 1;
    silentFromFind(buffer, n, 0);
    return r;
}

// --------------------------------------------------------------- MEftTrnLfo

void MEftTrnLfo::initialize()
{
    m_acc = 0;
    m_counter = 0;
    m_delayLen = 0;
    m_offset = 0;
    m_current = 0;
    m_state = Off;
}

void MEftTrnLfo::cycleStart(int state)
{
    m_counter = 0;
    m_phaseLength = std::max(m_period, 1);
    m_step = m_depthStep;
    m_acc = int64_t{m_offset} << m_shift;
    m_state = state;
}

void MEftTrnLfo::depthSet(int16_t depth)
{
    m_depthStep = m_period >= 1 ? (int64_t{depth} << m_shift) / m_period : 0;
    if (m_state == Off && m_depthStep != 0)
        cycleStart(Delay);
}

void MEftTrnLfo::update()
{
    if (m_depthStep == 0)
        m_state = Off;
    else
        cycleStart(m_state == Off ? Delay : FirstQuarter);
}

void MEftTrnLfo::phaseSwitch()
{
    switch (m_state)
    {
    case Delay:
        if (m_depthStep != 0)
            cycleStart(FirstQuarter);
        else
            m_state = Off;
        break;
    case FirstQuarter:
        m_counter = 0;
        m_phaseLength *= 2;
        m_step = -m_step;
        m_state = MiddleHalf;
        break;
    case MiddleHalf:
        m_counter = 0;
        m_phaseLength = std::max(m_phaseLength / 2, 1);
        m_step = -m_step;
        m_state = LastQuarter;
        break;
    case LastQuarter:
        if (m_depthStep == 0)
            m_state = Off;
        else
            cycleStart(FirstQuarter); // back to the offset exactly: no drift
        break;
    default:
        break;
    }
}

void MEftTrnLfo::offsetLevelSet(int16_t offset)
{
    m_acc += (int64_t{offset} - m_offset) << m_shift;
    m_offset = offset;
}

template <bool Add> void MEftTrnLfo::run(short* buffer, long n)
{
    // The accumulator, the counter and the last level live in locals for
    // each stretch between phase switches (the buffer may alias the
    // members otherwise) and are written back before a switch reads them.
    long i = 0;
    while (i < n)
    {
        if (m_state == Off)
        {
            if (!Add)
                for (; i < n; ++i)
                    buffer[i] = m_offset;
            m_current = m_offset;
            break;
        }
        const bool delay = m_state == Delay;
        const int shift = m_shift;
        const int64_t step = delay ? 0 : m_step;
        const int64_t limit = delay ? int64_t{m_delayLen} + 1 : m_phaseLength;
        int64_t acc = m_acc;
        int counter = m_counter;
        int16_t current = m_current;
        for (; i < n && counter < limit; ++i, ++counter)
        {
            acc += step;
            current = sat16(acc >> shift);
            buffer[i] = Add ? sat16(int64_t{buffer[i]} + current) : current;
        }
        m_acc = acc;
        m_counter = counter;
        m_current = current;
        if (counter >= limit)
            phaseSwitch();
    }
}

void MEftTrnLfo::generate(short* buffer, long n)
{
    run<true>(buffer, n);
}
void MEftTrnLfo::generateReplacing(short* buffer, long n)
{
    run<false>(buffer, n);
}
