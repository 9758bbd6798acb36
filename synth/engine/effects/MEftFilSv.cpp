#include "synth/engine/effects/MEftFilSv.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

constexpr double kPi = 3.1415927410125732; // pi as a float, widened

struct CutoffTable
{
    float rate, minHz, maxHz;
    float f[128];
};

// The cutoff tables in use. A table is never replaced or freed while the
// library is loaded (filters keep a plain pointer into it); the registry is a
// function-local static, created on first use (thread-safe) and destroyed
// with the library's statics when it is unloaded, after every filter is gone.
struct CutoffRegistry
{
    std::mutex lock;
    std::vector<std::unique_ptr<CutoffTable>> tables;
};

CutoffRegistry& cutoffRegistry()
{
    static CutoffRegistry registry;
    return registry;
}

const float kZeroTable[128] = {};

int clampIndex(int v)
{
    return std::clamp(v, 0, 127);
}

} // namespace

// ---------------------------------------------------------------- MEftFilSv

MEftFilSv::MEftFilSv() : MEftBase(1, 1)
{
    cutoffSet(22050.0f);
}

float MEftFilSv::coefficient(float cutoff, float minHz, float maxHz, float sampleRate)
{
    if (!(sampleRate > 0.0f))
        return 0.0f;
    float c = minHz > cutoff ? minHz : std::min(maxHz, cutoff);
    c = std::min(sampleRate / 6.0f, c);
    return static_cast<float>(2.0 * std::sin(kPi * static_cast<double>(c) / static_cast<double>(sampleRate)));
}

void MEftFilSv::cutoffSet(float hz)
{
    m_cutoff = hz;
    m_f = coefficient(hz, m_cutoffMin, m_cutoffMax, m_sampleRate);
}

void MEftFilSv::qSet(float q)
{
    if (q >= 0.0f && q <= 1.0f)
    { // NaN fails both comparisons
        m_q = q;
        m_gain = q;
    }
}

int MEftFilSv::sampleRateSet(float sampleRate)
{
    MEftBase::sampleRateSet(sampleRate);
    m_f = coefficient(m_cutoff, m_cutoffMin, m_cutoffMax, m_sampleRate);
    return 0;
}

int MEftFilSv::initialize()
{
    m_low = m_high = m_band = 0.0f;
    return MEftBase::initialize();
}

void MEftFilSv::process(float** inputs, float** outputs, long n)
{
    if (n <= 0)
        return;
    const float* in = inputs[0];
    float* out = outputs[0];
    for (long i = 0; i < n; ++i)
        out[i] += step(in[i], m_gain);
}

void MEftFilSv::processReplacing(float** inputs, float** outputs, long n)
{
    if (n <= 0)
        return;
    const float* in = inputs[0];
    float* out = outputs[0];
    for (long i = 0; i < n; ++i)
        out[i] = step(in[i], m_gain);
}

// ------------------------------------------------------------ MEftFilSvLpGs

const std::array<float, 128>& MEftFilSvLpGs::Q()
{
    static const std::array<float, 128> table = []
    {
        std::array<float, 128> q{};
        q[0] = 1.0f;
        for (int v = 1; v < 128; ++v)
            q[v] = static_cast<float>(127 - v) * 0.9f / 127.0f + 0.1f;
        return q;
    }();
    return table;
}

const float* MEftFilSvLpGs::tableF(float sampleRate, float minHz, float maxHz)
{
    CutoffRegistry& registry = cutoffRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    for (const auto& t : registry.tables)
        if (t->rate == sampleRate && t->minHz == minHz && t->maxHz == maxHz)
            return t->f;
    auto t = std::make_unique<CutoffTable>();
    t->rate = sampleRate;
    t->minHz = minHz;
    t->maxHz = maxHz;
    for (int i = 0; i < 128; ++i)
    {
        float e = static_cast<float>(i) * 3.257143f / 127.0f;
        float hz = static_cast<float>(std::pow(10.0, static_cast<double>(e) + 1.0));
        t->f[i] = coefficient(hz, minHz, maxHz, sampleRate);
    }
    const float* f = t->f;
    registry.tables.push_back(std::move(t));
    return f;
}

MEftFilSvLpGs::MEftFilSvLpGs() : m_F(kZeroTable)
{
    Q(); // build the shared damping table now, not on first use
}

int MEftFilSvLpGs::initialize()
{
    m_control = nullptr;
    return MEftFilSv::initialize();
}

int MEftFilSvLpGs::sampleRateSet(float sampleRate)
{
    MEftFilSv::sampleRateSet(sampleRate);
    if (sampleRate > 0.0f &&
        (sampleRate != m_tableRate || m_cutoffMin != m_tableMin || m_cutoffMax != m_tableMax))
    {
        m_F = tableF(sampleRate, m_cutoffMin, m_cutoffMax);
        m_tableRate = sampleRate;
        m_tableMin = m_cutoffMin;
        m_tableMax = m_cutoffMax;
    }
    const int c = m_cutoffIndex;
    const int r = m_resonanceIndex;
    m_cutoffIndex = -1;
    m_resonanceIndex = -1;
    if (c != -1)
        cutoffIndexSet(c);
    if (r != -1)
        resonanceIndexSet(r);
    return 0;
}

void MEftFilSvLpGs::cutoffIndexSet(int index)
{
    m_cutoffIndex = clampIndex(index);
    m_f = m_F[m_cutoffIndex];
}

void MEftFilSvLpGs::resonanceIndexSet(int index)
{
    m_resonanceIndex = clampIndex(index);
    m_q = Q()[static_cast<size_t>(m_resonanceIndex)];
}

// The filter state and coefficients live in locals for the whole call, so
// the loop keeps them in registers (the output may alias the members). With
// a control stream the cutoff coefficient is looked up only where the index
// changes, and the loop runs in stretches of equal index.
template <bool Add, bool Gain> void MEftFilSvLpGs::run(const float* in, float* out, long n)
{
    const float g = Gain ? m_gain : 1.0f;
    const float q = m_q;
    float f = m_f;
    float low = m_low, band = m_band, high = m_high;
    const int16_t* ctl = m_control;
    long i = 0;
    while (i < n)
    {
        long end = n;
        if (ctl)
        {
            const int v = ctl[i];
            if (v != m_cutoffIndex)
            {
                m_cutoffIndex = clampIndex(v);
                f = m_F[m_cutoffIndex];
            }
            // The stretch ends where the stream leaves the current index.
            end = i + 1;
            while (end < n && ctl[end] == m_cutoffIndex)
                ++end;
        }
        for (; i < end; ++i)
        {
            low += f * band;
            high = g * in[i] - low - q * band;
            band = f * high + band;
            if constexpr (Add)
                out[i] += low;
            else
                out[i] = low;
        }
    }
    m_f = f;
    m_low = low;
    m_band = band;
    m_high = high;
}

void MEftFilSvLpGs::process(float** inputs, float** outputs, long n)
{
    if (n > 0)
        run<true, true>(inputs[0], outputs[0], n);
}

void MEftFilSvLpGs::processReplacing(float** inputs, float** outputs, long n)
{
    if (n > 0)
        run<false, false>(inputs[0], outputs[0], n);
}

void MEftFilSvLpGs::processInplace(float** io, long n)
{
    // Each sample becomes input plus low-pass output.
    if (n > 0)
        run<true, false>(io[0], io[0], n);
}

void MEftFilSvLpGs::processReplacingInplace(float** io, long n)
{
    if (n > 0)
        run<false, false>(io[0], io[0], n);
}

// Each lane looks its coefficient up every sample from its clamped index (a
// lane without a control stream reads its fixed coefficient through index
// 0). That equals the lookup on change of the single form as long as the
// coefficient in use is the table's entry for the index in use, which holds
// after every index setter and table change; a filter for which it does not
// hold runs alone. On x86-64 the lanes are the four places of one SSE
// register (packed single-precision operations round each place exactly as
// the scalar ones do); lanes past L compute on zeros and are not stored.
template <int L> void MEftFilSvLpGs::runGroup(MEftFilSvLpGs* const* filters, float* const* io, long n)
{
    static const int16_t kZeroIndex = 0;
    float low[4] = {}, band[4] = {}, high[4] = {}, q[4] = {}, fixed[4] = {};
    const float* table[4];
    const int16_t* ctl[4];
    long step[4];
    for (int l = 0; l < 4; ++l)
    {
        table[l] = &fixed[l];
        ctl[l] = &kZeroIndex;
        step[l] = 0;
    }
    for (int l = 0; l < L; ++l)
    {
        const MEftFilSvLpGs& f = *filters[l];
        low[l] = f.m_low;
        band[l] = f.m_band;
        high[l] = f.m_high;
        q[l] = f.m_q;
        fixed[l] = f.m_f;
        if (f.m_control)
        {
            table[l] = f.m_F;
            ctl[l] = f.m_control;
            step[l] = 1;
        }
    }
#if defined(__SSE2__)
    __m128 vlow = _mm_loadu_ps(low), vband = _mm_loadu_ps(band), vhigh = _mm_loadu_ps(high);
    const __m128 vq = _mm_loadu_ps(q);
    for (long i = 0; i < n; ++i)
    {
        float fs[4], xs[4] = {};
        for (int l = 0; l < 4; ++l)
        {
            fs[l] = table[l][clampIndex(*ctl[l])];
            ctl[l] += step[l];
        }
        for (int l = 0; l < L; ++l)
            xs[l] = io[l][i];
        const __m128 f = _mm_loadu_ps(fs);
        vlow = _mm_add_ps(vlow, _mm_mul_ps(f, vband));
        vhigh = _mm_sub_ps(_mm_sub_ps(_mm_loadu_ps(xs), vlow), _mm_mul_ps(vq, vband));
        vband = _mm_add_ps(_mm_mul_ps(f, vhigh), vband);
        float ys[4];
        _mm_storeu_ps(ys, vlow);
        for (int l = 0; l < L; ++l)
            io[l][i] = ys[l];
    }
    _mm_storeu_ps(low, vlow);
    _mm_storeu_ps(band, vband);
    _mm_storeu_ps(high, vhigh);
#else
    for (long i = 0; i < n; ++i)
    {
        for (int l = 0; l < L; ++l)
        {
            const float f = table[l][clampIndex(*ctl[l])];
            ctl[l] += step[l];
            float* p = io[l] + i;
            low[l] += f * band[l];
            high[l] = *p - low[l] - q[l] * band[l];
            band[l] = f * high[l] + band[l];
            *p = low[l];
        }
    }
#endif
    for (int l = 0; l < L; ++l)
    {
        MEftFilSvLpGs& f = *filters[l];
        f.m_low = low[l];
        f.m_band = band[l];
        f.m_high = high[l];
        if (f.m_control)
        {
            f.m_cutoffIndex = clampIndex(f.m_control[n - 1]);
            f.m_f = f.m_F[f.m_cutoffIndex];
        }
    }
}

void MEftFilSvLpGs::processReplacingInplaceGroup(MEftFilSvLpGs* const* filters, float* const* io, int count,
                                                 long n)
{
    if (n <= 0)
        return;
    MEftFilSvLpGs* group[kGroup];
    float* bufs[kGroup];
    int k = 0;
    for (int i = 0; i < count; ++i)
    {
        MEftFilSvLpGs* f = filters[i];
        const bool coherent = f->m_cutoffIndex >= 0 && f->m_cutoffIndex <= 127 &&
                              std::memcmp(&f->m_f, &f->m_F[f->m_cutoffIndex], sizeof(float)) == 0;
        if (!f->m_control || coherent)
        {
            group[k] = f;
            bufs[k++] = io[i];
        }
        else
        {
            f->run<false, false>(io[i], io[i], n);
        }
        if (k == kGroup || (i + 1 == count && k > 0))
        {
            switch (k)
            {
            case 1:
                group[0]->run<false, false>(bufs[0], bufs[0], n);
                break;
            case 2:
                runGroup<2>(group, bufs, n);
                break;
            case 3:
                runGroup<3>(group, bufs, n);
                break;
            default:
                runGroup<4>(group, bufs, n);
                break;
            }
            k = 0;
        }
    }
}
