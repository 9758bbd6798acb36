// MSynVoiceWtbl: the wavetable voice. One voice plays one region of a preset
// (one sample with its articulation) for one note.
//
// Per block the voice runs three stages over its two scratch buffers from the
// pool (a float sample buffer and a 16-bit control buffer):
//  - oscillator: the pitch envelope and the vibrato and modulation LFOs write
//    cents per sample into the control buffer; the sample data is read
//    straight from the sound-file image and resampled with linear
//    interpolation (phase: 14 fraction bits, 16384 = one sample) into the
//    sample buffer, full scale +-32768;
//  - filter: the filter envelope and modulation LFO write a cutoff index per
//    sample and the GS low-pass filter runs in place (when the region has a
//    filter);
//  - amplifier: the volume envelope and the modulation LFO to volume write
//    attenuation levels (eighths of a centibel) and the voice adds
//    sample x gain(level + channel offset) into each mix channel.
// All per-sample conversions are table look-ups (qn::RateTables for the
// voice's output rate, qn::FixedTables); nothing on the render path
// allocates, locks or computes a logarithm or power.
//
// Levels that come from the region and the part are summed in int and
// saturated to 16 bits before they reach the generators, so extreme key
// shifts, scale tunings or cutoff biases never wrap around.
#pragma once

#include <cstdint>
#include <memory>

#include "synth/engine/effects/MEftFilSv.h"
#include "synth/engine/effects/MEftTrn.h"
#include "synth/engine/voices/MSynRegionWtbl.h"
#include "synth/engine/voices/MSynUnitTables.h"
#include "synth/engine/voices/MSynVoice.h"

class MSynVoiceWtblBase : public MSynVoice
{
  public:
    static constexpr int kMaxChannels = 1;

    MSynVoiceWtblBase(int outputs, int mixChannels);
    ~MSynVoiceWtblBase() override;

    // Takes its scratch buffers from the pool (block size long each).
    void bufferSet(float* samples, int16_t* controls);

    int releaseForce() override;
    void ampProcess(float** outputs, int count) override;
    void filProcess(int count) override;
    void filPrepare(int count, MEftFilSvLpGs** filter, float** io) override;

    const MSynRegionWtbl* regionGet() const { return region_; }
    int16_t keyPitchGet() const { return keyPitch_; }
    int16_t partPitchGet() const { return partPitch_; }
    int phaseGet() const { return phase_; }
    // Whether the sample data ran out in the block last resampled.
    bool dataEndedGet() const { return dataEnd_ >= 0; }
    // Read position in sample frames from the region's first frame.
    long readFrameGet() const;
    int16_t baseLevelGet() const { return baseLevel_; }
    int16_t gainOffsetGet(int channel) const { return gainOffset_[channel]; }
    int oscLevelGet() const { return oscLevel_; }
    int ampLevelGet() const { return ampLevel_; }
    int filLevelGet() const { return filLevel_; }
    const MEftFilSvLpGs* filterGet() const { return filter_.get(); }
    const MEftTrnEgVol* volEnvGet() const { return volEg_.get(); }
    const MEftTrnLfo* vibLfoGet() const { return vibLfo_.get(); }
    const MEftTrnEg* pitchEnvGet() const { return pitchEg_.get(); }
    const MEftTrnEg* filEnvGet() const { return filEg_.get(); }

  protected:
    template <int Bytes, bool ConstPitch> void resample(int count, int cents);
    // How resampleRun finds each sample's step: one step for the block, a
    // lookup per sample in the table by cents, or a clamped lookup.
    enum class PitchForm
    {
        Constant,
        InRange,
        Clamped
    };
    template <int Bytes, PitchForm Form> void resampleRun(int count, int step, int maxStep);
    // Writes the filter's control stream for count samples; the filter to
    // run, or null when the voice has none.
    MEftFilSvLpGs* filControl(int count);
    // Current attenuation of the volume envelope in eighths of a cB.
    int currentAttenuation() const;

    float* sampleBuf_ = nullptr;
    int16_t* ctrlBuf_ = nullptr;
    std::unique_ptr<MEftTrnEg> pitchEg_;
    std::unique_ptr<MEftTrnLfo> vibLfo_;
    std::unique_ptr<MEftTrnLfo> modLfoPitch_;
    int16_t keyPitch_ = 0;
    int16_t partPitch_ = 0;
    // Playback position as byte offsets from the region's first frame.
    const uint8_t* data_ = nullptr;
    long pos_ = 0;
    long loopEnd_ = 0;
    long sampleEnd_ = 0;
    long loopLen_ = 0;
    int phase_ = 0;
    // The sample of the block being rendered at which the data ran out (the
    // voice is free after the block), or -1.
    int dataEnd_ = -1;
    int16_t gainOffset_[kMaxChannels] = {7680};
    int16_t baseLevel_ = 0;
    std::unique_ptr<MEftTrnEgVol> volEg_;
    std::unique_ptr<MEftTrnLfo> modLfoVol_;
    std::unique_ptr<MEftFilSvLpGs> filter_;
    std::unique_ptr<MEftTrnEg> filEg_;
    std::unique_ptr<MEftTrnLfo> modLfoFil_;
    int16_t baseCutoff_ = 0;
    const MSynRegionWtbl* region_ = nullptr;
    const qn::RateTables* rt_ = nullptr;
    const qn::FixedTables* ft_ = nullptr;
};

class MSynVoiceWtbl : public MSynVoiceWtblBase
{
  public:
    MSynVoiceWtbl(int outputs, int mixChannels);
    ~MSynVoiceWtbl() override;

    int initialize() override;
    int sampleRateSet(float rate) override;
    int blockSizeSet(int size) override;
    void pitchUpdate(MSynVoiceInfo* owner) override;
    void gainUpdate(MSynVoiceInfo* owner, int flag) override;
    void vibUpdate(MSynVoiceInfo* owner) override;
    void cutoffUpdate(MSynVoiceInfo* owner) override;
    void qUpdate(MSynVoiceInfo* owner) override;
    void oscAssign() override;
    void oscAssignRelease() override;
    void oscProcess(float* input, int count) override;
    void ampAssign() override;
    void ampAssignRelease() override;
    void filAssign() override;
    void filAssignRelease() override;

    // Starts the voice on a region for the owner's note. Real-time safe.
    int assignRegion(MSynVoiceInfo* owner, const MSynRegionWtbl* region);

    // Envelope time and level helpers (samples; tc in timecents).
    long attackTimeSet(int bias, int tc, int scale, int velocity) const;
    long holdTimeSet(int tc, int scale, int key) const;
    long decayTimeSet(int bias, int tc, int scale, int key, int sustain, int full) const;
    static int sustainLevelSet(int bias, int level, int full, bool linear);
    long releaseTimeSet(int bias, int tc, int level, int full) const;

  protected:
    bool releaseIgnored() const override;

  private:
    bool active(const MSynVoiceInfo* owner) const { return state_ != kFree && owner == owner_; }
    int gsEnvIndex(int t) const;
    long timecent2Sample(int tc) const;
    void cutoffApply(int cutoffIndex);
    int resonanceIndex() const;
};
