// qn_16: the object a VST 2 host talks to. An instrument with no audio
// inputs, one output and a MIDI input; it owns the product core (qn_16Core)
// and translates host calls into core calls.
//
// Sample accuracy: processEvents takes the host's events into a queue in
// time order (hostEventQueue), stamped with the sample they play at;
// processReplacing renders up to each due event's sample, plays it and
// goes on, so every event takes effect exactly at its sample, across lists
// and calls, and an event for a later call waits without holding back the
// ones before it. Deltas are held to the host's cycle, the longer of the
// block it told and the call that follows (one past both plays at the
// cycle's last sample, a negative one at the call's first); blocks longer
// than the engine's block are rendered in pieces. When an event finds the
// queue full, processEvents renders ahead into a buffer sized with the
// block (up to the event in hand when it comes before every waiting one,
// else to the earliest waiting event, playing the events due there) and
// the next processReplacing hands those samples out first, so no event is
// left out for room; when the editor holds the engine (a change applied
// while the audio thread was away) it waits for that change to end. The
// queue's storage is fixed and written when the plug-in is made, the
// buffer for rendering ahead when the block is told, so the audio thread
// takes no page fault on either. The host's event records are only read;
// dumps are copied, or played at once when longer than the ring of dump
// bytes. Events still waiting at suspend are played then, in order, so no
// note-off, controller, program or dump the host gave is lost, but
// note-ons are not: their sample never comes. At a new block size every
// waiting event plays.
//
// The state is one 624-byte chunk (qn_16Core); each instance has its own
// chunk buffer, valid until its next getChunk.
//
// A host rate outside [MSynVoice::kLowestRate, kHighestRate] is refused:
// the plug-in keeps its last good rate and reports the first refusal.
//
// Threads: processEvents and processReplacing run on the host's audio
// thread and allocate nothing; setBlockSize, setSampleRate, suspend and
// resume come while processing is stopped; chunks come from the host's GUI
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vst2/AudioEffectX.h"
#include "synth/plugin/hostEvents.h"
#include "synth/plugin/qn_16Core.h"

class qn_16 : public AudioEffectX, private hostEventQueue::Player
{
  public:
    static constexpr int kNumParams = 91;
    static constexpr int kInitialBuffer = 1024;

    explicit qn_16(audioMasterCallback audioMaster);
    ~qn_16() override;

    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 n) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void setParameterAutomated(VstInt32 index, float value) override;
    VstInt32 getProgram() override;
    void setProgram(VstInt32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(VstInt32 index, char* label) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    void getParameterName(VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    VstInt32 getNumMidiInputChannels() override { return 1; }
    VstInt32 getNumMidiOutputChannels() override { return 0; }
    VstInt32 processEvents(VstEvents* events) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return 1000; }
    VstInt32 canDo(char* text) override;
    VstPlugCategory getPlugCategory() override { return kPlugCategSynth; }
    bool keysRequired() override;
    VstInt32 fxIdle() override;

    qn_16Core* coreGet() { return core_.get(); }
    const hostEventQueue& eventsGet() const { return events_; }
    // Room for `room` waiting events instead of hostEventQueue::kRoom, for
    // comparing a full queue against one that holds a whole crowd (tests
    // and benchmarks). Plays what waits and allocates: processing stopped.
    void eventRoomSet(size_t room);

  private:
    // The audio thread's hold on the engine for one host call.
    struct EngineClaim
    {
        explicit EngineClaim(qn_16Core& c) : core(c), held(c.audioEnter()) {}
        ~EngineClaim()
        {
            if (held)
                core.audioLeave();
        }
        EngineClaim(const EngineClaim&) = delete;
        EngineClaim& operator=(const EngineClaim&) = delete;
        qn_16Core& core;
        const bool held;
    };

    // hostEventQueue::Player: renders ahead of the next call into ahead_,
    // and hands an event (MIDI or SysEx) to the core.
    int64_t renderAhead(int64_t from, int64_t to) override;
    void play(const hostEventQueue::Event& e, const uint8_t* dump) override;
    // Plays every waiting event at once, in order (processing is stopped);
    // note-ons only when notesToo.
    void playWaiting(bool notesToo);
    // Sizes ahead_ for the told block.
    void aheadSize();

    std::unique_ptr<qn_16Core> core_;
    hostEventQueue events_{kInitialBuffer};
    // Samples rendered ahead of the next call: the next call's first sample
    // is at aheadAt_, the queue tells how many there are.
    std::vector<float> ahead_;
    size_t aheadAt_ = 0;
    // The engine is held for the rest of a processEvents call (claimed
    // the first time rendering ahead needs it); eventsLeave_ when that
    // claim is the call's own to give back (not the editor's on this
    // thread).
    bool eventsClaimed_ = false;
    bool eventsLeave_ = false;
    bool rateRefused_ = false;                                 // a refused host rate was reported
    std::array<uint8_t, qn_16Core::kChunkSize> state_{};
};
