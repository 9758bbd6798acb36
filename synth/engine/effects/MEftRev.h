// Stereo reverb: mono in (input 0), stereo out. Each side runs a pre-delay
// line, three parallel feedback combs summed, then four allpasses in series.
// Left and right use different comb and allpass lengths, so one impulse gives
// two different tails. There is no wet/dry mix: the outputs are the tails.
//
// Delays are given in milliseconds (from sample lengths at 44100 Hz) and the
// rings are sized for 96 kHz. Work buffers hold one block; longer host blocks
// are processed in block-sized pieces.
//
// Real-time status: processing never allocates; initialize and blockSizeSet
// allocate.
#pragma once

#include <memory>
#include <vector>

#include "synth/engine/effects/MEftBase.h"

class MEftBuf;
class MEftFilAllpass;
class MEftFilComb;

class MEftRev : public MEftBase
{
  public:
    explicit MEftRev(int inputs);
    ~MEftRev() override;

    int initialize() override;
    int sampleRateSet(float sampleRate) override;
    int blockSizeSet(long n) override;
    void process(float** inputs, float** outputs, long n) override;
    void processReplacing(float** inputs, float** outputs, long n) override;
    // Runs the network over n <= block size samples of input 0 into the sums.
    virtual void process_(float** inputs, long n);

    void combDelaySet(int channel, int index, float ms);
    void allpassDelaySet(int channel, int index, float ms);
    float combDelayGet(int channel, int index) const;
    float allpassDelayGet(int channel, int index) const;
    void preDelaySet(int channel, float ms);
    float preDelayGet(int channel) const;
    void roomsizeSet(float x);
    void dampSet(float x);
    float roomsizeGet() const { return m_roomSize; }
    float dampGet() const { return m_damp; }

    const MEftFilComb* combGet(int channel, int index) const;
    const MEftFilAllpass* allpassGet(int channel, int index) const;

  private:
    bool ready() const;

    std::unique_ptr<MEftFilComb> m_comb[2][3];
    float m_combMs[2][3];
    std::unique_ptr<MEftFilAllpass> m_allpass[2][4];
    float m_allpassMs[2][4];
    float m_roomSize = 0.684f;
    float m_damp = 0.2f;
    std::unique_ptr<MEftBuf> m_pre[2];
    std::vector<float> m_work[4]; // pre-delay L, pre-delay R, sum L, sum R
    float m_preMs[2] = {0.0f, 0.0f};
};
