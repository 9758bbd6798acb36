// Stereo chorus: one input, two outputs. Two 4096-sample rings (left and
// right) are read behind the write position by a base delay that a sine LFO
// swings by +/- the depth; the right side reads half an LFO period further
// along the ring. Each ring is fed the input plus its own output times the
// feedback.
//
// The LFO is a two-state rotating oscillator (s1, s2): s2 is the current
// offset in samples. Real-time status: processing never allocates.
#pragma once

#include <array>

#include "synth/engine/effects/MEftBase.h"

class MEftCho : public MEftBase
{
  public:
    static constexpr int kRing = 4096;

    MEftCho();

    int initialize() override;
    int sampleRateSet(float sampleRate) override;
    // Adds the left and right chorus signals to outputs 0 and 1.
    void process(float** inputs, float** outputs, long n) override;
    // Writes them instead.
    void processReplacing(float** inputs, float** outputs, long n) override;

    void rateSet(float hz);
    void depthSet(float ms);
    void feedbackSet(float x) { m_feedback = x; }
    // Sets the base delay (at most 4095 samples) and moves the read position
    // to match it.
    void delaySet(float ms);

    int delaySamplesGet() const { return m_delaySamples; }
    float delayMsGet() const { return m_delayMs; }
    float rateGet() const { return m_rate; }
    int periodGet() const { return m_period; }
    float depthGet() const { return m_depth; }
    float depthSamplesGet() const { return m_s1; } // valid right after depthSet
    float feedbackGet() const { return m_feedback; }
    int readIndexGet() const { return m_read; }
    int writeIndexGet() const { return m_write; }

  private:
    template <bool Add> void run(const float* in, float* outL, float* outR, long n);

    std::array<float, kRing> m_left{};
    std::array<float, kRing> m_right{};
    int m_write = 0;
    int m_read = 0;
    float m_delayMs = 0.0f;
    int m_delaySamples = 0;
    float m_rate = 1.0f;
    int m_period = 44100;
    float m_depth = 1.5f;
    float m_feedback = 0.0f;
    float m_coeff = 0.0f;
    float m_s1 = 0.0f;
    float m_s2 = 0.0f;
};
