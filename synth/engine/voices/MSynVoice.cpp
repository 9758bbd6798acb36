/*
 * Runs the life of one voice as a state machine around the oscillator, filter and amplifier hooks.
 * A block is rendered either by process alone or by processFront and then processBack, with the
 * caller running the returned filter in between. Note-off, hold pedal and forced release act only
 * for the owner the voice was assigned to, and end in releaseStart.
 */
#include "synth/engine/voices/MSynVoice.h"

MSynVoice::MSynVoice(int outputs, int mixChannels) : outputs_(outputs), mixChannels_(mixChannels) {}

MSynVoice::~MSynVoice() = default;

int MSynVoice::initialize()
{
    state_ = kFree;
    return 0;
}

int MSynVoice::sampleRateSet(float rate)
{
    // A rate that rateHeld turns down leaves the current one in force. At 44100 the 10 ms count is
    // 441.
    if (!rateHeld(rate))
        rate = sampleRate_;
    sampleRate_ = rate;
    count10ms_ = static_cast<int>(rate * 10.0f / 1000.0f);
    count15ms_ = static_cast<int>(rate * 15.0f / 1000.0f);
    count50ms_ = static_cast<int>(rate * 50.0f / 1000.0f);
    count1s_ = static_cast<int>(rate);
    return 0;
}

int MSynVoice::blockSizeSet(int size)
{
    blockSize_ = size < 1 ? 1024 : size;
    return 0;
}

int MSynVoice::assign(MSynVoiceInfo* owner)
{
    state_ = kAssigning;
    owner_ = owner;
    oscAssign();
    filAssign();
    ampAssign();
    rendered_ = 0;
    state_ = kPlaying;
    return 0;
}

int MSynVoice::process(float* input, float** outputs, int count)
{
    if (count > 0 && (state_ == kPlaying || state_ == kReleasing || state_ == kHeld))
    {
        oscProcess(input, count);
        filProcess(count);
        ampProcess(outputs, count);
    }
    rendered_ = 1;
    return state_ == kFree ? 1 : 0;
}

void MSynVoice::processFront(float* input, int count, MEftFilSvLpGs** filter, float** io)
{
    *filter = nullptr;
    *io = nullptr;
    // The decision is kept for processBack, so both halves of a block agree even if the state
    // changes in between.
    sounding_ = count > 0 && (state_ == kPlaying || state_ == kReleasing || state_ == kHeld);
    if (sounding_)
    {
        oscProcess(input, count);
        filPrepare(count, filter, io);
    }
}

int MSynVoice::processBack(float** outputs, int count)
{
    if (sounding_)
        ampProcess(outputs, count);
    sounding_ = false;
    rendered_ = 1;
    return state_ == kFree ? 1 : 0;
}

void MSynVoice::releaseStart()
{
    // A voice released before its first block has made no sound, so it is freed without a release
    // stage.
    if (!rendered_)
    {
        state_ = kFree;
        return;
    }
    state_ = kReleasing;
    oscAssignRelease();
    ampAssignRelease(); // may free a voice that is already below -96 dB
    if (state_ != kFree)
        filAssignRelease();
}

int MSynVoice::release(MSynVoiceInfo* owner, int forced)
{
    if (owner_ && owner_->drum && releaseIgnored())
        return 0;
    if (owner != owner_)
        return 0;
    if (forced)
    {
        if (state_ != kPlaying && state_ != kHeld)
            return 0;
    }
    else
    {
        // A held voice ignores a plain note-off until holdOff. With noteCount_ 4, an owner count
        // of 5 still matches, while 6 leaves this voice playing.
        if (state_ != kPlaying || note_ != owner->note || noteCount_ + 1 < owner->noteCount)
            return 0;
    }
    releaseStart();
    return 1;
}

int MSynVoice::releaseForce()
{
    state_ = kFree;
    return 0;
}

int MSynVoice::holdOn(MSynVoiceInfo* owner)
{
    if (owner != owner_ || state_ != kPlaying || note_ != owner->note || noteCount_ + 1 < owner->noteCount)
        return 0;
    state_ = kHeld;
    return 1;
}

int MSynVoice::holdOff(MSynVoiceInfo* owner)
{
    if (owner != owner_ || state_ != kHeld)
        return 0;
    releaseStart();
    return 1;
}

bool MSynVoice::exclusive(const MSynVoiceInfo* owner, int cls) const
{
    // Class 0 means no group, so it matches no voice.
    return state_ != kFree && owner == owner_ && cls >= 1 && exclusiveClass_ == cls;
}
