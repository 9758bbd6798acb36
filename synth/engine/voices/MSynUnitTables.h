// Unit conversion tables of qn-0's synth engine.
//
// The voices never compute a logarithm or a power while rendering: every
// conversion (timecents to samples, GS controller indices to times and rates,
// cents to phase increments, attenuation to gain) is a look-up in one of the
// tables below. They come in two groups:
//
//  - qn::RateTables: everything that depends on the output sample rate. One
//    immutable set exists per rate in use; RateTables::forRate builds it the
//    first time a rate is asked for and keeps it while the library is
//    loaded, so two synth instances at different rates each read their own
//    set and a set is never freed or rewritten while a voice reads it.
//  - qn::FixedTables: the rate-independent tables, built once.
//
// Both are owned by function-local statics and freed when the library is
// unloaded (a host unloading the plug-in after deleting its instances), so
// nothing leaks across loads; no table may be used from another static
// object's destructor.
//
// forRate and FixedTables::get may allocate and take a lock: call them from
// sampleRateSet or initialisation, never from the render path. The look-ups
// on the returned objects are real-time safe (pure reads with clamps).
//
// Arithmetic follows the engine's historic single-precision forms (stated per
// table in the .cpp); results are truncated toward zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qn
{

// Timecents range of the time tables: -32768 is the "no time" entry.
inline constexpr int kTimecentMin = -32768;
inline constexpr int kTimecentMax = 8000;
// Relative cents range of the phase increment table.
inline constexpr int kRelCentMin = -12000;
inline constexpr int kRelCentMax = 12000;
// Attenuation range of the gain table, in eighths of a centibel.
inline constexpr int kCb8Min = -7680;
inline constexpr int kCb8Max = 23040;

class RateTables
{
  public:
    // The table set for an output rate (a rate not above 0 is taken as
    // 44100). Built on first use, shared, freed only when the library is
    // unloaded. Locks a mutex: not real-time safe.
    static const RateTables& forRate(float rate);

    float rate() const { return m_rate; }

    // 2^(tc/1200) x rate samples; tc clamped to -32768..8000.
    int32_t timecent2Sample(int tc) const;
    // GS envelope time of a 0..127 index in samples (index clamped).
    int32_t gsEnvTbl2Sample(int index) const;
    // GS envelope index for a time in timecents: 0 for -32768, 127 above 7999.
    uint8_t timecent2GsEnvTbl(int tc) const;
    // Quarter period in samples of a GS vibrato rate index (clamped 0..127).
    int32_t gsVibRateTbl2Period(int index) const;
    // Delay in samples of a GS vibrato delay index (clamped 0..127).
    int32_t gsVibDelayTbl2Sample(int index) const;

    explicit RateTables(float rate); // builds the set; use forRate

  private:
    float m_rate;
    std::vector<int32_t> m_timecent2Sample; // tc - kTimecentMin
    std::vector<uint8_t> m_timecent2GsEnv;  // tc - kTimecentMin
    int32_t m_gsEnv2Sample[128];
    int32_t m_gsVibRate2Period[128];
    int32_t m_gsVibDelay2Sample[128];
};

class FixedTables
{
  public:
    // The one set of rate-independent tables. Not real-time safe on the
    // first call (builds them); later calls are.
    static const FixedTables& get();

    // 16384 x 2^(c/1200); c clamped to -12000..12000. Never falls as c rises.
    // Inline: the voices look it up per sample.
    int32_t relativeCent2ResampleRate(int cents) const
    {
        return m_relCent2Rate[static_cast<std::size_t>((cents < kRelCentMin   ? kRelCentMin
                                                        : cents > kRelCentMax ? kRelCentMax
                                                                              : cents) -
                                                       kRelCentMin)];
    }
    // The same table addressed by cents: entry c (kRelCentMin..kRelCentMax,
    // no clamp) is the rate of c cents. For blocks whose pitches are all in
    // range.
    const int32_t* resampleRateByCent() const { return m_relCent2Rate.data() - kRelCentMin; }
    // 10^(-x/1600) / 32767 for x in eighths of a cB, clamped -7680..23040.
    float cb2Gain(int x) const
    {
        return m_cb2Gain[static_cast<std::size_t>((x < kCb8Min   ? kCb8Min
                                                   : x > kCb8Max ? kCb8Max
                                                                 : x) -
                                                  kCb8Min)];
    }
    // Cents of a GS vibrato depth index (clamped 0..127).
    int16_t gsVibDepthTbl2Cent(int index) const;

    FixedTables(); // builds the set; use get

  private:
    std::vector<int32_t> m_relCent2Rate; // c - kRelCentMin
    std::vector<float> m_cb2Gain;        // x - kCb8Min
    int16_t m_gsVibDepth2Cent[128];
};

// Milliseconds of a GS vibrato delay index 0..127 (rate independent; the
// per-rate delay table and the region's timecents-to-index table share it).
float gsVibDelayMs(int index);

} // namespace qn
