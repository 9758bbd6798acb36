/*
 * Builds a stereo reverb from the first input channel. Each side has its own chain: a pre-delay
 * feeds three parallel combs, whose sum runs through four allpasses in series. Delay times are
 * stored in milliseconds and pushed into the units, which initialize creates, while blockSizeSet
 * allocates the work buffers the chains render into. Both are needed before any sound comes out;
 * ready() checks for them. The two public processing forms cut a call into pieces that fit the
 * work buffers and differ only in copying or adding the result.
 */
#include "synth/engine/effects/MEftRev.h"

#include <algorithm>
#include <new>

#include "synth/engine/effects/MEftBuf.h"

namespace
{

// Lengths in samples at 44100 Hz, [side][index].
constexpr int kCombLen[2][3] = {{2232, 2982, 3234}, {2692, 2522, 3694}};
constexpr int kAllpassLen[2][4] = {{556, 441, 341, 225}, {528, 413, 313, 197}};
// In samples: 200 ms at 96 kHz, about 435 ms at 44100 Hz.
constexpr long kPreDelayCapacity = 19200;

// Scales a 44100 Hz length to the room it needs at 96 kHz: 2232 becomes 4858. At higher rates the
// default times no longer fit, and the units limit them to this capacity.
long capacityFor(int len44)
{
    return static_cast<long>(len44) * 96000 / 44100;
}

// Indexes into m_work. process_ adds the side number (0 left, 1 right) to PreL and SumL, so each
// right entry must directly follow its left one.
enum
{
    PreL,
    PreR,
    SumL,
    SumR
};

} // namespace

MEftRev::MEftRev(int inputs) : MEftBase(inputs, 2)
{
    for (int c = 0; c < 2; ++c)
    {
        for (int k = 0; k < 3; ++k)
            m_combMs[c][k] = static_cast<float>(kCombLen[c][k]) * 1000.0f / 44100.0f;
        for (int k = 0; k < 4; ++k)
            m_allpassMs[c][k] = static_cast<float>(kAllpassLen[c][k]) * 1000.0f / 44100.0f;
    }
}

MEftRev::~MEftRev() = default;

// Can be called again: units that already exist are kept and only set up anew. Returns 18 when a
// unit cannot be created, or passes on the unit's own error code; units made before a failure stay
// in place.
int MEftRev::initialize()
{
    for (int c = 0; c < 2; ++c)
    {
        if (!m_pre[c])
            m_pre[c].reset(new (std::nothrow) MEftBuf());
        if (!m_pre[c])
            return 18;
        // The capacity has to come before delaySet, which limits the delay to it.
        if (int r = m_pre[c]->delayMaxSet(kPreDelayCapacity))
            return r;
        if (int r = m_pre[c]->initialize())
            return r;
        m_pre[c]->delaySet(m_preMs[c]);
    }
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 2; ++c)
        {
            auto& comb = m_comb[c][k];
            if (!comb)
                comb.reset(new (std::nothrow) MEftFilComb());
            if (!comb)
                return 18;
            if (int r = comb->delayMaxSet(capacityFor(kCombLen[c][k])))
                return r;
            if (int r = comb->initialize())
                return r;
            comb->delaySet(m_combMs[c][k]);
        }
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 2; ++c)
        {
            auto& ap = m_allpass[c][k];
            if (!ap)
                ap.reset(new (std::nothrow) MEftFilAllpass());
            if (!ap)
                return 18;
            if (int r = ap->delayMaxSet(capacityFor(kAllpassLen[c][k])))
                return r;
            if (int r = ap->initialize())
                return r;
            ap->delaySet(m_allpassMs[c][k]);
            ap->feedbackSet(0.5f);
        }
    for (auto& w : m_work)
        std::fill(w.begin(), w.end(), 0.0f);
    // Hands the stored values to the combs, because a setter called before they existed could only
    // store its number.
    roomsizeSet(m_roomSize);
    dampSet(m_damp);
    return MEftBase::initialize();
}

int MEftRev::sampleRateSet(float sampleRate)
{
    MEftBase::sampleRateSet(sampleRate);
    // Reaches only units that already exist, and stops at the first one that reports an error.
    for (auto& p : m_pre)
        if (p)
            if (int r = p->sampleRateSet(sampleRate))
                return r;
    for (auto& side : m_comb)
        for (auto& c : side)
            if (c)
                if (int r = c->sampleRateSet(sampleRate))
                    return r;
    for (auto& side : m_allpass)
        for (auto& a : side)
            if (a)
                if (int r = a->sampleRateSet(sampleRate))
                    return r;
    return 0;
}

int MEftRev::blockSizeSet(long n)
{
    const bool haveAll =
        std::all_of(std::begin(m_work), std::end(m_work), [](const auto& w) { return !w.empty(); });
    // An unchanged size keeps the buffers, but one left empty by a failed allocation forces a new
    // attempt even for the same n.
    if (!haveAll || n != m_blockSize)
    {
        // At least one sample, since an empty buffer means "not allocated" to ready() and would
        // give the processing loops a step of zero.
        const size_t size = static_cast<size_t>(std::max(n, 1L));
        for (auto& w : m_work)
        {
            // Frees the old memory before asking for the new, so the two are not held at the same
            // time.
            std::vector<float>().swap(w);
            try
            {
                w.assign(size, 0.0f);
            }
            catch (const std::bad_alloc&)
            {
                // This buffer stays empty, so ready() is false and nothing is rendered until a
                // later call succeeds.
                return 13;
            }
        }
    }
    MEftBase::blockSizeSet(n);
    for (auto& p : m_pre)
        if (p)
            p->blockSizeSet(n);
    for (auto& side : m_comb)
        for (auto& c : side)
            if (c)
                c->blockSizeSet(n);
    for (auto& side : m_allpass)
        for (auto& a : side)
            if (a)
                a->blockSizeSet(n);
    return 0;
}

bool MEftRev::ready() const
{
    for (const auto& w : m_work)
        if (w.empty())
            return false;
    for (int c = 0; c < 2; ++c)
    {
        if (!m_pre[c])
            return false;
        for (const auto& x : m_comb[c])
            if (!x)
                return false;
        for (const auto& x : m_allpass[c])
            if (!x)
                return false;
    }
    return true;
}

// Renders up to one work buffer of samples and leaves the result in SumL and SumR. Both sides read
// the same input; their different delay lengths make the stereo image.
void MEftRev::process_(float** inputs, long n)
{
    n = std::min<long>(n, static_cast<long>(m_work[SumL].size()));
    if (n <= 0 || !ready())
        return;
    float* in[] = {inputs[0]};
    for (int c = 0; c < 2; ++c)
    {
        float* pre[] = {m_work[PreL + c].data()};
        float* sum[] = {m_work[SumL + c].data()};
        m_pre[c]->processReplacing(in, pre, n);
        // The first comb must replace, as it clears out the previous piece's sum; the other two
        // add to it.
        m_comb[c][0]->processReplacing(pre, sum, n);
        m_comb[c][1]->process(pre, sum, n);
        m_comb[c][2]->process(pre, sum, n);
        for (auto& ap : m_allpass[c])
            ap->processReplacingInplace(sum, n);
    }
}

void MEftRev::processReplacing(float** inputs, float** outputs, long n)
{
    if (n <= 0)
        return;
    if (!ready())
    {
        // The caller expects its buffers to be overwritten, so silence is written instead of
        // leaving old contents there.
        std::fill_n(outputs[0], n, 0.0f);
        std::fill_n(outputs[1], n, 0.0f);
        return;
    }
    const long chunk = static_cast<long>(m_work[SumL].size());
    // With 512-sample buffers, n = 1200 runs as 512, 512 and 176. The units keep their state
    // between pieces, so the cuts leave no gaps.
    for (long off = 0; off < n; off += chunk)
    {
        const long k = std::min(chunk, n - off);
        float* in[] = {inputs[0] + off};
        process_(in, k);
        std::copy_n(m_work[SumL].data(), k, outputs[0] + off);
        std::copy_n(m_work[SumR].data(), k, outputs[1] + off);
    }
}

void MEftRev::process(float** inputs, float** outputs, long n)
{
    // Adding nothing is the silent result here, so the outputs stay untouched.
    if (n <= 0 || !ready())
        return;
    const long chunk = static_cast<long>(m_work[SumL].size());
    for (long off = 0; off < n; off += chunk)
    {
        const long k = std::min(chunk, n - off);
        float* in[] = {inputs[0] + off};
        process_(in, k);
        for (long i = 0; i < k; ++i)
        {
            outputs[0][off + i] += m_work[SumL][static_cast<size_t>(i)];
            outputs[1][off + i] += m_work[SumR][static_cast<size_t>(i)];
        }
    }
}

void MEftRev::combDelaySet(int channel, int index, float ms)
{
    if (channel < 0 || channel > 1 || index < 0 || index > 2)
        return;
    // Stored even without a unit, for initialize to apply later. The getter returns this requested
    // time, while the unit may use a shorter one if its capacity is too small.
    m_combMs[channel][index] = ms;
    if (m_comb[channel][index])
        m_comb[channel][index]->delaySet(ms);
}

void MEftRev::allpassDelaySet(int channel, int index, float ms)
{
    if (channel < 0 || channel > 1 || index < 0 || index > 3)
        return;
    m_allpassMs[channel][index] = ms;
    if (m_allpass[channel][index])
        m_allpass[channel][index]->delaySet(ms);
}

float MEftRev::combDelayGet(int channel, int index) const
{
    return channel >= 0 && channel < 2 && index >= 0 && index < 3 ? m_combMs[channel][index] : 0.0f;
}

float MEftRev::allpassDelayGet(int channel, int index) const
{
    return channel >= 0 && channel < 2 && index >= 0 && index < 4 ? m_allpassMs[channel][index] : 0.0f;
}

void MEftRev::preDelaySet(int channel, float ms)
{
    // Takes effect only once initialize has created the line; an earlier call leaves the stored
    // time as it was.
    if (channel < 0 || channel > 1 || !m_pre[channel])
        return;
    m_preMs[channel] = ms;
    m_pre[channel]->delaySet(ms);
}

float MEftRev::preDelayGet(int channel) const
{
    return channel >= 0 && channel < 2 ? m_preMs[channel] : 0.0f;
}

void MEftRev::roomsizeSet(float x)
{
    m_roomSize = x;
    for (auto& side : m_comb)
        for (auto& c : side)
            if (c)
                c->feedbackSet(x);
}

void MEftRev::dampSet(float x)
{
    m_damp = x;
    for (auto& side : m_comb)
        for (auto& c : side)
            if (c)
                c->dampSet(x);
}

// The pointer stays owned by the reverb; it is null for an index out of range or before initialize
// has created the unit.
const MEftFilComb* MEftRev::combGet(int channel, int index) const
{
    return channel >= 0 && channel < 2 && index >= 0 && index < 3 ? m_comb[channel][index].get() : nullptr;
}

const MEftFilAllpass* MEftRev::allpassGet(int channel, int index) const
{
    return channel >= 0 && channel < 2 && index >= 0 && index < 4 ? m_allpass[channel][index].get() : nullptr;
}
