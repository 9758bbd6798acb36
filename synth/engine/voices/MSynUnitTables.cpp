#include "synth/engine/voices/MSynUnitTables.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace qn
{

namespace
{

int clampi(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The per-rate sets in use. Function-local static: created on first use
// (thread-safe), destroyed with the library's statics when it is unloaded,
// after every synth instance is gone.
struct RateRegistry
{
    std::mutex lock;
    std::map<float, std::unique_ptr<RateTables>> sets;
};

RateRegistry& rateRegistry()
{
    static RateRegistry registry;
    return registry;
}

// Envelope time in milliseconds of a GS index 1..127 (index 0 is 1 ms and
// handled by the caller).
float gsEnvMs(int index)
{
    float e;
    if (index < 64)
        e = 3.3f * (1.0f + (5.0f / 12.0f) * std::log10(static_cast<float>(index) / 64.0f));
    else
        e = 3.3f + 1.1f * static_cast<float>(index - 64) / 63.0f;
    return std::pow(10.0f, e);
}

float gsVibRateHz(int index)
{
    if (index < 96)
        return static_cast<float>(index) * 9.51f / 96.0f;
    if (index < 127)
        return static_cast<float>(index - 96) * 10.49f / 31.0f + 9.51f;
    return 20.0f;
}

} // namespace

float gsVibDelayMs(int index)
{
    index = clampi(index, 0, 127);
    if (index == 127)
        return 10000.0f;
    const float rest = static_cast<float>(127 - index);
    return std::log10(127.0f / rest) * 50000.0f / 12.0f / (rest * 1.3f / 127.0f + 1.0f);
}

RateTables::RateTables(float rate)
    : m_rate(rate), m_timecent2Sample(kTimecentMax - kTimecentMin + 1),
      m_timecent2GsEnv(kTimecentMax - kTimecentMin + 1)
{
    for (int tc = kTimecentMin; tc <= kTimecentMax; ++tc)
        m_timecent2Sample[tc - kTimecentMin] =
            static_cast<int32_t>(std::pow(2.0f, static_cast<float>(tc) / 1200.0f) * rate);

    m_gsEnv2Sample[0] = static_cast<int32_t>(rate / 1000.0f);
    for (int i = 1; i < 128; ++i)
        m_gsEnv2Sample[i] = static_cast<int32_t>(gsEnvMs(i) * rate / 1000.0f);

    // Per entry: the largest GS index whose time is not above the sample
    // count (the GS times rise with the index).
    for (int tc = kTimecentMin; tc <= kTimecentMax; ++tc)
    {
        const int32_t s = m_timecent2Sample[tc - kTimecentMin];
        uint8_t idx;
        if (s < m_gsEnv2Sample[0])
            idx = 0;
        else if (s >= m_gsEnv2Sample[127])
            idx = 127;
        else
        {
            int i = 126;
            while (i > 0 && m_gsEnv2Sample[i] > s)
                --i;
            idx = static_cast<uint8_t>(i);
        }
        m_timecent2GsEnv[tc - kTimecentMin] = idx;
    }

    for (int i = 0; i < 128; ++i)
    {
        const float hz = gsVibRateHz(i);
        m_gsVibRate2Period[i] = hz == 0.0f ? 0 : static_cast<int32_t>(rate * 0.25f / hz);
        m_gsVibDelay2Sample[i] = static_cast<int32_t>(gsVibDelayMs(i) * rate / 1000.0f);
    }
}

const RateTables& RateTables::forRate(float rate)
{
    if (!(rate > 0.0f))
        rate = 44100.0f;
    // A set is never replaced or freed while the library is loaded: voices
    // hold references to it without any lifetime tracking.
    RateRegistry& r = rateRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.sets.find(rate);
    if (it == r.sets.end())
        it = r.sets.emplace(rate, std::make_unique<RateTables>(rate)).first;
    return *it->second;
}

int32_t RateTables::timecent2Sample(int tc) const
{
    return m_timecent2Sample[clampi(tc, kTimecentMin, kTimecentMax) - kTimecentMin];
}

int32_t RateTables::gsEnvTbl2Sample(int index) const
{
    return m_gsEnv2Sample[clampi(index, 0, 127)];
}

uint8_t RateTables::timecent2GsEnvTbl(int tc) const
{
    if (tc <= kTimecentMin)
        return 0;
    if (tc > 7999)
        return 127;
    return m_timecent2GsEnv[tc - kTimecentMin];
}

int32_t RateTables::gsVibRateTbl2Period(int index) const
{
    return m_gsVibRate2Period[clampi(index, 0, 127)];
}

int32_t RateTables::gsVibDelayTbl2Sample(int index) const
{
    return m_gsVibDelay2Sample[clampi(index, 0, 127)];
}

FixedTables::FixedTables() : m_relCent2Rate(kRelCentMax - kRelCentMin + 1), m_cb2Gain(kCb8Max - kCb8Min + 1)
{
    for (int c = kRelCentMin; c <= kRelCentMax; ++c)
    {
        const float ratio = static_cast<float>(std::pow(1.0005778074264526, static_cast<double>(c)));
        m_relCent2Rate[c - kRelCentMin] = static_cast<int32_t>(ratio * 16384.0f);
    }
    for (int x = kCb8Min; x <= kCb8Max; ++x)
        m_cb2Gain[x - kCb8Min] = std::pow(10.0f, -static_cast<float>(x) / 1600.0f) / 32767.0f;
    for (int i = 0; i < 128; ++i)
    {
        int v;
        if (i < 98)
            v = i * 93 / 98;
        else if (i < 112)
            v = 93 + (i - 98) * 51 / 14;
        else if (i < 121)
            v = 144 + (i - 112) * 156 / 9;
        else if (i < 127)
            v = 300 + (i - 121) * 300 / 6;
        else
            v = 600;
        m_gsVibDepth2Cent[i] = static_cast<int16_t>(v);
    }
}

const FixedTables& FixedTables::get()
{
    // Built on first use (thread-safe), destroyed when the library is unloaded.
    static const FixedTables tables;
    return tables;
}

int16_t FixedTables::gsVibDepthTbl2Cent(int index) const
{
    return m_gsVibDepth2Cent[clampi(index, 0, 127)];
}

} // namespace qn
