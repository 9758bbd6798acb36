/*
 * Converts sound-file units into the values a region record holds, and tests a key and velocity
 * against the region's ranges. The index converters limit their input at both ends, so values out
 * of range land on the first or last index. The vibrato delay alone goes through a shared table,
 * which has to be built before a real-time caller asks for it.
 */
#include "synth/engine/voices/MSynRegionWtbl.h"

#include "synth/engine/voices/MSynUnitTables.h"

#include <cmath>
#include <cstdlib>

namespace
{

constexpr int kVibDelayTcMin = -12000;
constexpr int kVibDelayTcMax = 5000;

// Timecents -12000..5000 to the GS vibrato delay index: the first index v in
// 1..127 whose delay exceeds the time, minus 1; 127 when none does.
struct VibDelayIndexTable
{
    uint8_t index[kVibDelayTcMax - kVibDelayTcMin + 1];
    VibDelayIndexTable()
    {
        float ms[128];
        for (int i = 0; i < 128; ++i)
            ms[i] = qn::gsVibDelayMs(i);
        for (int tc = kVibDelayTcMin; tc <= kVibDelayTcMax; ++tc)
        {
            const float t = std::pow(2.0f, static_cast<float>(tc) / 1200.0f) * 1000.0f;
            int v = 1;
            // The bound is tested before ms[v] is read. For 0 timecents the time is 1000 ms; entry
            // 73 is about 997 ms and entry 74 about 1025 ms, so 73 is stored.
            while (v < 128 && !(ms[v] > t))
                ++v;
            index[tc - kVibDelayTcMin] = static_cast<uint8_t>(v < 128 ? v - 1 : 127);
        }
    }
};

// Built on first use (thread-safe static initialisation), never rebuilt, and
// destroyed with the library's other statics when it is unloaded.
const VibDelayIndexTable& vibDelayIndexTable()
{
    static const VibDelayIndexTable table;
    return table;
}

} // namespace

int MSynRegionWtbl::rangeCheck(int key, int velocity) const
{
    if (key < keyLow || key > keyHigh || velocity < velLow || velocity > velHigh)
        return 23;
    return 0;
}

int8_t MSynRegionWtbl::absCent2CutoffTbl(float cents)
{
    const float a = std::fabs(cents);
    int v;
    if (a < 348.682f)
        v = 0;
    else if (a > 13332.676f)
        v = 127;
    else
        v = static_cast<int>((a - 348.682f) * 127.0f / 12983.994f);
    // The scale works on the magnitude and the sign returns here: 6900 cents give 64, -6900 give
    // -64.
    return static_cast<int8_t>(cents < 0 ? -v : v);
}

int8_t MSynRegionWtbl::hz2VibRateTbl(float hertz)
{
    double v;
    if (!(hertz >= 0.0f))
        v = 0;
    else if (hertz < 9.51f)
        v = static_cast<double>(hertz) * 96.0 / 9.51 + 0.5;
    else if (hertz >= 20.0f)
        v = 127;
    else
        v = (static_cast<double>(hertz) - 9.51) * 31.0 / 10.49 + 96.0 + 0.5;
    return static_cast<int8_t>(static_cast<int>(v));
}

// Adding 0.5 rounds to the nearest index: 50 cents give 53.19, stored as 53, which FixedTables
// maps back to 50 cents.
uint8_t MSynRegionWtbl::relCent2VibDepthTbl(int cents)
{
    double v;
    if (cents < 0)
        v = 0;
    else if (cents < 93)
        v = cents * 98.0 / 93.0 + 0.5;
    else if (cents < 144)
        v = (cents - 93) * 14.0 / 51.0 + 98.0 + 0.5;
    else if (cents < 300)
        v = (cents - 144) * 9.0 / 156.0 + 112.0 + 0.5;
    else if (cents < 600)
        v = (cents - 300) * 6.0 / 300.0 + 121.0 + 0.5;
    else
        v = 127;
    return static_cast<uint8_t>(static_cast<int>(v));
}

void MSynRegionWtbl::tablesPrepare()
{
    vibDelayIndexTable();
}

uint8_t MSynRegionWtbl::timecent2VibDelayTbl(int timecents)
{
    if (timecents < -11999)
        return 0;
    if (timecents > 4999)
        return 127;
    return vibDelayIndexTable().index[timecents - kVibDelayTcMin];
}

int16_t MSynRegionWtbl::linear2Cb(float x)
{
    // The negated test also catches NaN, so the logarithm sees positive gains only; 0.5 gives 60.
    if (!(x >= 0.00001f))
        return 960;
    return static_cast<int16_t>(-200.0f * std::log10(x));
}
