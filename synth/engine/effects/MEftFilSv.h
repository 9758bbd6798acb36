// State-variable low-pass filters.
//
// MEftFilSv is a state-variable filter (Chamberlin form) whose cutoff is set
// in hertz; its low-pass output is used. MEftFilSvLpGs is the per-voice GS
// filter: cutoff and resonance are 128-step indexes into two tables, and the
// cutoff index can follow a per-sample control stream (the voice's filter
// envelope and LFO).
//
// The cutoff table depends on the sample rate and on the filter's cutoff
// limits. Tables are shared: one table per (rate, minimum, maximum) is built
// the first time a filter asks for it and is kept while the library is
// loaded, so filters at different rates (two plug-in instances) never
// overwrite each other's coefficients, and a table is never freed while a
// filter may read it; the tables are freed when the library is unloaded.
// Building a table locks a mutex; sampleRateSet only looks a table up when
// the rate or the limits changed, so re-initialising a filter per note at an
// unchanged rate takes no lock.
//
// Real-time status: the processing forms and the index setters are
// allocation- and lock-free. sampleRateSet/initialize may allocate the first
// time a new rate is seen.
#pragma once

#include <array>
#include <cstdint>

#include "synth/engine/effects/MEftBase.h"

class MEftFilSv : public MEftBase
{
  public:
    MEftFilSv();

    int initialize() override;
    int sampleRateSet(float sampleRate) override;
    void process(float** inputs, float** outputs, long n) override;
    void processReplacing(float** inputs, float** outputs, long n) override;

    // Sets the cutoff in hertz and recomputes the coefficient.
    void cutoffSet(float hz);
    // 0 <= q <= 1 sets both the damping and the input gain; other values
    // (and NaN) are ignored.
    void qSet(float q);

    void cutoffMinSet(float hz) { m_cutoffMin = hz; }
    void cutoffMaxSet(float hz) { m_cutoffMax = hz; }
    float cutoffMinGet() const { return m_cutoffMin; }
    float cutoffMaxGet() const { return m_cutoffMax; }
    float cutoffGet() const { return m_cutoff; }
    float coefficientGet() const { return m_f; }
    float dampingGet() const { return m_q; }
    float inputGainGet() const { return m_gain; }

    // f = 2 sin(pi c / sr) for the cutoff c limited to [minimum, maximum]
    // (the minimum wins) and to sr / 6. sr <= 0 gives 0.
    static float coefficient(float cutoff, float minHz, float maxHz, float sampleRate);

  protected:
    // One filter step; returns the low-pass output.
    float step(float x, float gain)
    {
        m_low += m_f * m_band;
        m_high = gain * x - m_low - m_q * m_band;
        m_band = m_f * m_high + m_band;
        return m_low;
    }

    float m_f = 1.0f;
    float m_q = 1.0f;
    float m_low = 0.0f;
    float m_high = 0.0f;
    float m_band = 0.0f;
    float m_cutoff = 22050.0f;
    float m_cutoffMin = 0.0f;
    float m_cutoffMax = 7350.0f;
    float m_gain = 1.0f;
};

class MEftFilSvLpGs : public MEftFilSv
{
  public:
    MEftFilSvLpGs();

    int initialize() override;
    int sampleRateSet(float sampleRate) override;
    void process(float** inputs, float** outputs, long n) override;
    void processReplacing(float** inputs, float** outputs, long n) override;
    void processInplace(float** io, long n) override;
    void processReplacingInplace(float** io, long n) override;

    // Index setters clamp to 0..127 and take the coefficient from the tables.
    void cutoffIndexSet(int index);
    void resonanceIndexSet(int index);
    int cutoffIndexGet() const { return m_cutoffIndex; }
    int resonanceIndexGet() const { return m_resonanceIndex; }
    // One cutoff index per sample, read from the start of the array on every
    // processing call; not owned; null for a fixed cutoff.
    void controlStreamSet(const int16_t* stream) { m_control = stream; }
    const int16_t* controlStreamGet() const { return m_control; }

    // The cutoff table in use (128 coefficients) and the rate it was built for.
    const float* F() const { return m_F; }
    float fCurrentSampleRate() const { return m_tableRate; }
    // Damping per resonance index: Q[0] = 1, then 1.0 falling to 0.1.
    static const std::array<float, 128>& Q();
    // The shared cutoff table for a rate and cutoff limits; built on first use
    // and kept while the library is loaded. Not for the audio thread.
    static const float* tableF(float sampleRate, float minHz, float maxHz);

    // processReplacingInplace of up to kGroup filters over n samples in one
    // loop, filters[i] on io[i]; each filter gives exactly the output and
    // state it gives alone. One filter's recurrence is a chain of dependent
    // operations, so running several side by side lets them overlap.
    static constexpr int kGroup = 4;
    static void processReplacingInplaceGroup(MEftFilSvLpGs* const* filters, float* const* io, int count,
                                             long n);

  private:
    template <int L> static void runGroup(MEftFilSvLpGs* const* filters, float* const* io, long n);
    template <bool Add, bool Gain> void run(const float* in, float* out, long n);

    int m_cutoffIndex = 127;
    int m_resonanceIndex = 0;
    const int16_t* m_control = nullptr;
    const float* m_F;
    float m_tableRate = 0.0f;
    float m_tableMin = -1.0f;
    float m_tableMax = -1.0f;
};
