// Signal blocks of the synth engine.
//
// Every audio block of the engine (the per-voice low-pass filter, and the
// reverb, chorus and delay blocks) derives from MEftBase. A block knows its
// sample rate, block size and channel counts and answers four processing
// forms:
//   process                  adds the block's output into the outputs,
//   processReplacing         overwrites the outputs,
//   processInplace           one set of channel pointers is input and output;
//                            the output is added to the input,
//   processReplacingInplace  the same, the output replaces the input.
// A block is brought up by initialize(): fades off, parameterUpdate(), the
// sample rate and block size applied (through the virtual setters, so a
// derived block rebuilds what depends on them), parameterUpdate() again and
// finally bufferFlush(). Derived blocks prepare their own state first and then
// call MEftBase::initialize.
//
// Real-time status: the processing forms, bufferFlush and parameterUpdate run
// on the audio thread and never allocate. initialize and sampleRateSet may
// build tables and run off the audio thread (the plug-in's set-up calls).
#pragma once

class MEftBase
{
  public:
    MEftBase(int inputs, int outputs);
    virtual ~MEftBase() = default;

    MEftBase(const MEftBase&) = delete;
    MEftBase& operator=(const MEftBase&) = delete;

    virtual int initialize();
    virtual int sampleRateSet(float sampleRate);
    virtual int blockSizeSet(long blockSize);
    // n <= 0 processes nothing.
    virtual void process(float** inputs, float** outputs, long n);
    virtual void processReplacing(float** inputs, float** outputs, long n);
    virtual void processInplace(float** io, long n);
    virtual void processReplacingInplace(float** io, long n);
    virtual void bufferFlush() {}
    virtual void numInputsSet(int n) { m_numInputs = n; }
    virtual void numOutputsSet(int n) { m_numOutputs = n; }
    virtual void parameterUpdate() {}

    float sampleRateGet() const { return m_sampleRate; }
    long blockSizeGet() const { return m_blockSize; }
    int numInputsGet() const { return m_numInputs; }
    int numOutputsGet() const { return m_numOutputs; }

    // Fade state: stored for blocks that want a 100 ms fade; -1 means off.
    void fadeinOn() { m_fadeIn = 0.0f; }
    void fadeinOff() { m_fadeIn = -1.0f; }
    void fadeoutOn()
    {
        if (m_fadeOut < 0.0f)
            m_fadeOut = 1.0f; // a running fade-out is not restarted
    }
    void fadeoutOff()
    {
        m_fadeOut = -1.0f;
        parameterUpdate();
    }
    float fadeInLevel() const { return m_fadeIn; }
    float fadeOutLevel() const { return m_fadeOut; }
    float fadeStep() const { return m_fadeStep; }

  protected:
    float m_sampleRate = 44100.0f;
    long m_blockSize = 1024;
    int m_numInputs;
    int m_numOutputs;
    float m_fadeIn = -1.0f;
    float m_fadeOut = -1.0f;
    float m_fadeStep = 1.0f / (0.1f * 44100.0f);
};
