// Delay-line blocks: the plain delay line MEftBuf and the two filters built
// on it, the feedback comb MEftFilComb and the allpass MEftFilAllpass, as
// used by the reverb.
//
// A delay line has a capacity (delayMaxSet, allocates) and a delay in
// milliseconds (delaySet) that is kept constant in time when the sample rate
// changes; the delay in samples is limited to 1..capacity.
//
// Real-time status: processing never allocates; delayMaxSet and initialize
// allocate and belong to set-up time.
#pragma once

#include <memory>

#include "synth/engine/effects/MEftBase.h"

class MEftBuf : public MEftBase
{
  public:
    MEftBuf(int inputs = 1, int outputs = 1);

    int initialize() override;
    int sampleRateSet(float sampleRate) override;
    void process(float** inputs, float** outputs, long n) override;
    void processReplacing(float** inputs, float** outputs, long n) override;
    virtual void delaySet(float ms);

    // Sizes (or clears) the ring; 13 when it cannot be allocated.
    int delayMaxSet(long n);

    float delayMsGet() const { return m_delayMs; }
    int delaySamplesGet() const { return m_delaySamples; }
    int capacityGet() const { return m_capacity; }

  protected:
    bool ready() const { return m_ring && m_delaySamples >= 1 && m_delaySamples <= m_capacity; }
    // The ring position after pos.
    static int nextPos(int pos, int len) { return pos + 1 >= len ? 0 : pos + 1; }
    // Zeros and denormals (exponent bits 0) read as 0.
    static float flush(float v);
    // The plain delay line over one call, adding into or replacing out.
    template <bool Add> void delayRun(const float* in, float* out, long n);

    int m_pos = 0;
    std::unique_ptr<float[]> m_ring;
    float m_delayMs = 0.0f;
    int m_delaySamples = 0;
    int m_capacity = 0;
};

class MEftFilComb : public MEftBuf
{
  public:
    MEftFilComb() = default;

    int initialize() override;
    void process(float** inputs, float** outputs, long n) override;
    void processReplacing(float** inputs, float** outputs, long n) override;

    void feedbackSet(float f) { m_feedback = f; }
    void dampSet(float d)
    {
        m_damp = d;
        m_damp1 = 1.0f - d;
    }
    float feedbackGet() const { return m_feedback; }
    float dampGet() const { return m_damp; }

  private:
    template <bool Add> void run(const float* in, float* out, long n);

    float m_feedback = 0.0f;
    float m_store = 0.0f;
    float m_damp = 0.0f;
    float m_damp1 = 1.0f;
};

class MEftFilAllpass : public MEftBuf
{
  public:
    MEftFilAllpass() = default;

    void process(float** inputs, float** outputs, long n) override;
    void processReplacing(float** inputs, float** outputs, long n) override;
    void processInplace(float** io, long n) override;
    void processReplacingInplace(float** io, long n) override;

    void feedbackSet(float f) { m_feedback = f; }
    float feedbackGet() const { return m_feedback; }

  private:
    template <bool Add, bool Flush> void run(const float* in, float* out, long n);

    float m_feedback = 0.0f;
};
