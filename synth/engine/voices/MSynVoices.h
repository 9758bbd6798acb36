// MSynVoices: the voice pool of the synth engine.
//
// The pool owns a fixed set of voices (1..4) in three ordered lists: free,
// playing (key down or held by the pedal) and releasing. When a note needs a
// voice and none is free, the pool steals one (the oldest releasing voice,
// else the oldest playing voice of the same owner, else the oldest playing
// voice) and pre-renders that voice's 10-ms fade-out into the overwrite ring
// at once; the render entry plays the ring over the next blocks before it
// adds the playing and releasing voices. So a stolen voice never clicks and
// the render loop needs no extra voice slots.
//
// Part-wide operations (pitch, gain, filter, vibrato, hold pedal, all notes
// off, all sound off) select voices by owner: the address of the
// MSynVoiceInfo record a voice was started with.
//
// MSynVoicesWtbl (the wavetable layer) creates the voices, owns the
// sound-file readers and per-part region sets, and turns a note into one
// voice per matching region.
//
// Threads: none. Everything runs on the caller's thread; render, MIDI and
// file operations must not overlap. The render entry, note, controller and
// program operations never allocate; initialize, sampleRateSet and
// blockSizeSet do (they size rings and buffers) and must not run on the
// audio thread while it renders.
#pragma once

#include <cstdint>
#include <memory>

#include "synth/engine/voices/MSynVoice.h"
#include "synth/engine/voices/MSynVoiceControl.h"
#include "synth/engine/voices/MSynVoiceInfo.h"

class MSynVoices
{
  public:
    static constexpr int kMaxVoices = 4;
    static constexpr int kMaxChannels = 1;

    MSynVoices(int voices, int outputs, int mixChannels);
    virtual ~MSynVoices();
    MSynVoices(const MSynVoices&) = delete;
    MSynVoices& operator=(const MSynVoices&) = delete;

    virtual int initialize();
    // A rate outside MSynVoice::rateHeld keeps the rate the pool had.
    virtual int sampleRateSet(float rate);
    virtual int blockSizeSet(int size);
    virtual int programChangeSet(MSynVoiceInfo* info, uint8_t bankMsb, uint8_t bankLsb, uint8_t program);
    virtual int assign(MSynVoiceInfo* info);
    virtual int release(MSynVoiceInfo* info, uint8_t nextNote, uint8_t releasedNote);

    int polySet(int n);
    MSynVoice* voice(int i) const { return (i >= 0 && i < kMaxVoices) ? voices_[i] : nullptr; }
    int numFreeVoicesGet() const { return listsReady_ ? free_.count() : 0; }
    int numPlayVoicesGet() const { return listsReady_ ? playing_.count() : 0; }
    int numReleaseVoicesGet() const { return listsReady_ ? releasing_.count() : 0; }
    int numVoicesGet() const { return numVoices_; }
    float sampleRateGet() const { return sampleRate_; }
    int blockSizeGet() const { return blockSize_; }
    const MSynVoiceControl& playingList() const { return playing_; }
    const MSynVoiceControl& releasingList() const { return releasing_; }
    int ringLengthGet() const { return ringLength_; }
    int ringInUseGet() const { return ringInUse_; }
    int ringReadPositionGet() const { return ringReadPos_; }

    void holdOn(MSynVoiceInfo* info);
    void holdOff(MSynVoiceInfo* info);
    void allNoteOff(MSynVoiceInfo* info);
    void allSoundOff(MSynVoiceInfo* info);
    void pitchUpdate(MSynVoiceInfo* info);
    void gainUpdate(MSynVoiceInfo* info, int flag);
    void cutoffUpdate(MSynVoiceInfo* info);
    void qUpdate(MSynVoiceInfo* info);
    void vibUpdate(MSynVoiceInfo* info);

    // Index of a voice to start (taken off its list), stealing when none is
    // free; -1 when there is none at all.
    int freeVoiceGet(MSynVoiceInfo* info);
    // Fades a voice out into the overwrite ring (10 ms) and frees it.
    void voiceOverWrite(int index);

    // Render entry: outputs holds one buffer pointer per output (a null
    // pointer renders the voices without writing). processReplacing
    // overwrites the outputs, process adds to them. Real-time safe.
    int processReplacing(float** inputs, float** outputs, int count);
    int process(float** inputs, float** outputs, int count);

  protected:
    // Fades every active voice matching pred into the ring and frees it.
    template <class Pred> void cutVoices(bool releasingToo, Pred pred);
    void listsRefill();
    void render(float** outputs, int count, bool replace);
    void ringDrain(float* out, int count, bool replace);

    int outputs_;
    int mixChannels_;
    int polyphony_ = -1;
    int numVoices_;
    MSynVoice* voices_[kMaxVoices] = {nullptr, nullptr, nullptr, nullptr};
    MSynVoiceControl free_, playing_, releasing_;
    bool listsReady_ = false;
    float sampleRate_ = 44100.0f;
    int blockSize_ = 1024;
    float* mix_[kMaxChannels] = {nullptr};
    std::unique_ptr<float[]> ring_[kMaxChannels];
    int ringLength_ = 441;
    float ringRate_ = 0.0f;
    int ringReadPos_ = 0;
    int ringInUse_ = 0;
};

template <class Pred> void MSynVoices::cutVoices(bool releasingToo, Pred pred)
{
    for (MSynVoiceControl* list : {&playing_, &releasing_})
    {
        if (list == &releasing_ && !releasingToo)
            break;
        for (int i = 0; i < list->count();)
        {
            const int idx = list->at(i);
            MSynVoice* v = voices_[idx];
            if (v && pred(v))
            {
                voiceOverWrite(idx);
                list->increment(i);
                free_.add(idx);
            }
            else
            {
                ++i;
            }
        }
    }
}
