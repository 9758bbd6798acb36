// MSynVoice: the base of a sounding voice of the synth engine.
//
// The voice pool (MSynVoices) owns a fixed set of voices and moves them
// between its free, playing and releasing lists; a voice knows its own
// state, the record it was started with (its owner, MSynVoiceInfo) and how
// to render itself into the pool's mix channels. The wavetable voice
// (MSynVoiceWtbl) is the only concrete voice; this base keeps the state
// machine and the owner and note rules that every voice shares.
//
// State: free -> assigning -> playing -> (held ->) releasing -> free; any
// active state can go straight to free (stealing, end of sample, finished
// envelope). All operations run on the render thread and never allocate,
// except initialize, which creates the voice's blocks.
#pragma once

#include <cstdint>

#include "synth/engine/voices/MSynVoiceInfo.h"

class MEftFilSvLpGs;

class MSynVoice
{
  public:
    enum State
    {
        kFree = 0,
        kAssigning = 1,
        kPlaying = 2,
        kReleasing = 3,
        kHeld = 4
    };

    // The sample rates the engine runs at: below a kilohertz nothing is
    // audible, no audio interface gives more than a megahertz, and the
    // counts taken from a rate (ring lengths, fades, one-second timers) stay
    // in range between the two.
    static constexpr float kLowestRate = 1000.0f;
    static constexpr float kHighestRate = 1000000.0f;
    // False for zero, negative, NaN, infinite and every rate outside the range.
    static constexpr bool rateHeld(float rate) { return rate >= kLowestRate && rate <= kHighestRate; }

    MSynVoice(int outputs, int mixChannels);
    virtual ~MSynVoice();
    MSynVoice(const MSynVoice&) = delete;
    MSynVoice& operator=(const MSynVoice&) = delete;

    virtual int initialize();
    // A rate outside rateHeld keeps the voice's rate.
    virtual int sampleRateSet(float rate);
    virtual int blockSizeSet(int size);
    virtual int assign(MSynVoiceInfo* owner);
    virtual int release(MSynVoiceInfo* owner, int forced);
    virtual int releaseForce();
    virtual void pitchUpdate(MSynVoiceInfo*) {}
    virtual void gainUpdate(MSynVoiceInfo*, int) {}
    virtual void vibUpdate(MSynVoiceInfo*) {}
    virtual void cutoffUpdate(MSynVoiceInfo*) {}
    virtual void qUpdate(MSynVoiceInfo*) {}
    virtual void oscAssign() {}
    virtual void oscAssignRelease() {}
    virtual void oscProcess(float*, int) {}
    virtual void ampAssign() {}
    virtual void ampAssignRelease() {}
    virtual void ampProcess(float**, int) {}
    virtual void filAssign() {}
    virtual void filAssignRelease() {}
    virtual void filProcess(int) {}
    // Prepares the filter for count samples and hands it to the caller, or
    // (this default) filters at once and hands nothing.
    virtual void filPrepare(int count, MEftFilSvLpGs** filter, float** io)
    {
        filProcess(count);
        *filter = nullptr;
        *io = nullptr;
    }

    // Renders count samples, adding into outputs (one pointer per mix
    // channel; a null pointer is skipped). Returns 1 when the voice is free
    // afterwards. Real-time safe.
    int process(float* input, float** outputs, int count);

    // process() in two halves, so that the pool can run the filters of all
    // its voices together between them: processFront runs the oscillator
    // and prepares the filter; when the voice leaves its filter to the
    // caller it sets *filter and *io (the filter to run in place on io),
    // else it filters itself and leaves them null. processBack runs the
    // amplifier; it returns what process() returns.
    void processFront(float* input, int count, MEftFilSvLpGs** filter, float** io);
    int processBack(float** outputs, int count);

    // Hold pedal: a playing voice of this owner's latest note becomes held;
    // holdOff releases a held voice of this owner. 1 when applied.
    int holdOn(MSynVoiceInfo* owner);
    int holdOff(MSynVoiceInfo* owner);
    // True when a new note of this owner with this exclusive class cuts the voice.
    bool exclusive(const MSynVoiceInfo* owner, int cls) const;

    int stateGet() const { return state_; }
    bool isActive() const { return state_ != kFree; }
    MSynVoiceInfo* ownerGet() const { return owner_; }
    uint8_t noteGet() const { return note_; }
    int exclusiveClassGet() const { return exclusiveClass_; }
    float sampleRateGet() const { return sampleRate_; }
    int blockSizeGet() const { return blockSize_; }
    int fadeCountGet() const { return count10ms_; }
    bool renderedGet() const { return rendered_ != 0; }
    void freeSet() { state_ = kFree; }

  protected:
    // Whether a note off is ignored altogether (drum voices that play out).
    virtual bool releaseIgnored() const { return false; }
    // Starts the release stages of a matched voice (or frees one that never rendered).
    void releaseStart();

    int outputs_;
    int mixChannels_;
    int state_ = kFree;
    MSynVoiceInfo* owner_ = nullptr;
    uint8_t note_ = 0;
    uint8_t note2_ = 0;
    uint8_t velocity_ = 0;
    int noteCount_ = 0;
    int oscLevel_ = 0;
    int exclusiveClass_ = -1;
    int ampLevel_ = 0;
    int count10ms_ = 441;
    int count15ms_ = 661;
    int count50ms_ = 2205;
    int count1s_ = 44100;
    int filLevel_ = 0;
    int rendered_ = 0;
    bool sounding_ = false; // between processFront and processBack
    float sampleRate_ = 44100.0f;
    int blockSize_ = 1024;
};
