/*
 * Hands notes to a small set of voices and mixes those voices block by block. Between calls each
 * usable voice index sits on one of three lists: assign puts it on playing_, release and holdOff
 * move it on, and render returns it to free_ when the voice ends. A voice cut early is rendered
 * ahead into a ring, which render plays before it adds the live voices. initialize has to come
 * first, since it fills the lists and sizes the ring; until listsReady_ is set no note starts.
 */
#include "synth/engine/voices/MSynVoices.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "synth/engine/effects/MEftFilSv.h"

namespace
{
int clampVoices(int n)
{
    return n < 1 ? 1 : (n > MSynVoices::kMaxVoices ? MSynVoices::kMaxVoices : n);
}
// Samples in 10 ms, rounded down: 44100 gives 441, 11025 gives 110.
int ringLengthFor(float rate)
{
    return static_cast<int>(rate * 10.0f / 1000.0f);
}
} // namespace

// The last two arguments are ignored and both counts stay at 1. voices_ is still empty here; a
// derived class must fill it before this class's initialize runs, which otherwise returns 18.
MSynVoices::MSynVoices(int voices, int outputs, int mixChannels)
    : outputs_(1), mixChannels_(1), numVoices_(clampVoices(voices))
{
    (void)outputs;
    (void)mixChannels;
}

MSynVoices::~MSynVoices()
{
    for (MSynVoice*& v : voices_)
    {
        delete v;
        v = nullptr;
    }
}

// Stops the first polyphony_ voices without a fade and lists them as free in index order. Voices
// from polyphony_ up are on no list and can't be picked: with polyphony_ 2, voices 2 and 3 stay
// idle.
void MSynVoices::listsRefill()
{
    free_.reset(polyphony_);
    playing_.reset(polyphony_);
    releasing_.reset(polyphony_);
    for (int i = 0; i < polyphony_; ++i)
    {
        if (voices_[i])
            voices_[i]->freeSet();
        free_.add(i);
    }
    listsReady_ = true;
}

int MSynVoices::initialize()
{
    if (polyphony_ < 0)
        polyphony_ = numVoices_;
    for (int i = 0; i < numVoices_; ++i)
    {
        if (!voices_[i])
            return 18;
        if (int r = voices_[i]->initialize())
            return r;
    }
    listsRefill();
    // Both calls are virtual, so a derived pool's own rate and buffer set-up runs from here and
    // must find its objects already created.
    if (int r = sampleRateSet(sampleRate_))
        return r;
    if (int r = blockSizeSet(blockSize_))
        return r;
    for (auto& ring : ring_)
        if (ring)
            std::fill_n(ring.get(), ringLength_, 0.0f);
    ringReadPos_ = 0;
    ringInUse_ = 0;
    return 0;
}

int MSynVoices::sampleRateSet(float rate)
{
    if (!MSynVoice::rateHeld(rate))
        rate = sampleRate_;
    const int length = std::max(1, ringLengthFor(rate));
    for (int c = 0; c < mixChannels_; ++c)
    {
        // The rate is compared as well as the length, because two rates can share a length (44100
        // and 44150 both give 441) and a fade rendered at the old rate would play at the wrong
        // pitch.
        if (!ring_[c] || rate != ringRate_ || length != ringLength_)
        {
            ring_[c].reset(new (std::nothrow) float[length]());
            if (!ring_[c])
            {
                // Rings of differing lengths must never be used: drop them all.
                for (auto& ring : ring_)
                    ring.reset();
                ringLength_ = 0;
                ringReadPos_ = 0;
                ringInUse_ = 0;
                return 13;
            }
            ringReadPos_ = 0;
            ringInUse_ = 0;
        }
    }
    ringLength_ = length;
    ringRate_ = rate;
    sampleRate_ = rate;
    for (int i = 0; i < numVoices_; ++i)
        if (voices_[i])
            if (int r = voices_[i]->sampleRateSet(rate))
                return r;
    return 0;
}

int MSynVoices::blockSizeSet(int size)
{
    if (size < 1)
        size = 1024;
    // Every mix channel is a caller buffer in this edition (outputs ==
    // mix channels), so there are no internal mix buffers to size.
    blockSize_ = size;
    for (int i = 0; i < numVoices_; ++i)
        if (voices_[i])
            if (int r = voices_[i]->blockSizeSet(size))
                return r;
    return 0;
}

// Sets how many voices may sound, from 0 to numVoices_; a negative n keeps an earlier setting.
// Rebuilding the lists stops the sounding notes even when the number is unchanged.
int MSynVoices::polySet(int n)
{
    if (n >= 0)
        polyphony_ = std::min(n, numVoices_);
    else if (polyphony_ < 0)
        polyphony_ = numVoices_;
    for (int i = 0; i < numVoices_; ++i)
        if (voices_[i])
            voices_[i]->initialize();
    listsRefill();
    return 0;
}

int MSynVoices::programChangeSet(MSynVoiceInfo*, uint8_t, uint8_t, uint8_t)
{
    return 0;
}

int MSynVoices::assign(MSynVoiceInfo* info)
{
    // A full playing list refuses the note here. Below that limit a free or releasing voice
    // exists, so no playing voice is stolen.
    if (playing_.count() >= playing_.capacity())
        return MSynVoiceControl::kListFull;
    const int idx = freeVoiceGet(info);
    if (idx < 0)
        return 0;
    voices_[idx]->assign(info);
    playing_.add(idx);
    return 0;
}

int MSynVoices::release(MSynVoiceInfo* info, uint8_t, uint8_t)
{
    if (!listsReady_)
        return 0;
    for (int i = 0; i < playing_.count();)
    {
        const int idx = playing_.at(i);
        if (voices_[idx]->release(info, 0))
        {
            // Taking entry i off the list brings the next one into its place, so i must not
            // advance or a voice would be skipped.
            playing_.increment(i);
            (voices_[idx]->isActive() ? releasing_ : free_).add(idx);
        }
        else
        {
            ++i;
        }
    }
    return 0;
}

// Releasing voices are not told, so a pedal pressed after the release has begun does not catch
// them.
void MSynVoices::holdOn(MSynVoiceInfo* info)
{
    if (!listsReady_)
        return;
    for (int i = 0; i < playing_.count(); ++i)
        voices_[playing_.at(i)]->holdOn(info);
}

void MSynVoices::holdOff(MSynVoiceInfo* info)
{
    if (!listsReady_)
        return;
    for (int i = 0; i < playing_.count();)
    {
        const int idx = playing_.at(i);
        if (voices_[idx]->holdOff(info))
        {
            playing_.increment(i);
            (voices_[idx]->isActive() ? releasing_ : free_).add(idx);
        }
        else
        {
            ++i;
        }
    }
}

void MSynVoices::allNoteOff(MSynVoiceInfo* info)
{
    if (!listsReady_)
        return;
    for (int i = 0; i < playing_.count();)
    {
        const int idx = playing_.at(i);
        if (voices_[idx]->release(info, 1))
        {
            playing_.increment(i);
            (voices_[idx]->isActive() ? releasing_ : free_).add(idx);
        }
        else
        {
            ++i;
        }
    }
}

void MSynVoices::allSoundOff(MSynVoiceInfo* info)
{
    if (!listsReady_)
        return;
    cutVoices(true, [info](MSynVoice* v) { return v->ownerGet() == info; });
}

// Releasing voices get the call too, so a fading note still follows its part's controllers. The
// macro contains a bare return and several statements, so it fits only as the whole body of a void
// function.
#define MSYN_FORWARD(call)                                                                                   \
    if (!listsReady_)                                                                                        \
        return;                                                                                              \
    for (int i = 0; i < playing_.count(); ++i)                                                               \
        voices_[playing_.at(i)]->call;                                                                       \
    for (int i = 0; i < releasing_.count(); ++i)                                                             \
        voices_[releasing_.at(i)]->call;

void MSynVoices::pitchUpdate(MSynVoiceInfo* info)
{
    MSYN_FORWARD(pitchUpdate(info))
}
void MSynVoices::gainUpdate(MSynVoiceInfo* info, int flag)
{
    MSYN_FORWARD(gainUpdate(info, flag))
}
void MSynVoices::cutoffUpdate(MSynVoiceInfo* info)
{
    MSYN_FORWARD(cutoffUpdate(info))
}
void MSynVoices::qUpdate(MSynVoiceInfo* info)
{
    MSYN_FORWARD(qUpdate(info))
}
void MSynVoices::vibUpdate(MSynVoiceInfo* info)
{
    MSYN_FORWARD(vibUpdate(info))
}
#undef MSYN_FORWARD

// The index returned is on no list; the caller must add it to one, or the pool loses the voice.
int MSynVoices::freeVoiceGet(MSynVoiceInfo* info)
{
    if (!listsReady_)
        return -1;
    if (free_.count() > 0)
    {
        const int idx = free_.at(0);
        free_.increment(0);
        return idx;
    }
    if (releasing_.count() > 0)
    {
        const int idx = releasing_.at(0);
        voiceOverWrite(idx);
        releasing_.increment(0);
        return idx;
    }
    if (playing_.count() == 0)
        return -1;
    int pos = 0;
    for (int i = 0; i < playing_.count(); ++i)
        if (voices_[playing_.at(i)]->ownerGet() == info)
        {
            pos = i;
            break;
        }
    const int idx = playing_.at(pos);
    voiceOverWrite(idx);
    playing_.increment(pos);
    return idx;
}

// Leaves the lists alone; the caller moves the index. The voice adds its fade from ringReadPos_
// on, where the next ringDrain begins, so it starts with the next output sample and several fades
// can overlap in one ring.
void MSynVoices::voiceOverWrite(int index)
{
    MSynVoice* v = voice(index);
    if (!v)
        return;
    const int count = v->releaseForce();
    if (count < 1 || !ring_[0])
    {
        v->freeSet();
        return;
    }
    ringInUse_ = 1;
    int remaining = std::min(count, ringLength_);
    int pos = ringReadPos_;
    float* ptrs[kMaxChannels];
    while (remaining > 0 && v->isActive())
    {
        // A piece may exceed neither the voice's scratch buffers nor the end of the ring. With
        // blocks of 1024, ring length 441, position 400 and 441 samples to do, the pieces are 41
        // and 400.
        const int piece = std::min({remaining, blockSize_, ringLength_ - pos});
        for (int c = 0; c < mixChannels_; ++c)
            ptrs[c] = ring_[c].get() + pos;
        v->process(nullptr, ptrs, piece);
        pos += piece;
        if (pos >= ringLength_)
            pos = 0;
        remaining -= piece;
    }
    v->freeSet();
}

// When replacing, whatever the ring does not cover is filled with zeros. This is what clears the
// buffer for the voices, which add to it afterwards.
void MSynVoices::ringDrain(float* out, int count, bool replace)
{
    float* ring = ring_[0].get();
    if (!ringInUse_ || !ring)
    {
        if (replace)
            std::fill_n(out, count, 0.0f);
        return;
    }
    auto move = [&](float* dst, float* src, int n)
    {
        if (replace)
            std::copy_n(src, n, dst);
        else
            for (int i = 0; i < n; ++i)
                dst[i] += src[i];
        // voiceOverWrite adds to what the ring holds, so samples left here would sound again on
        // the next pass.
        std::fill_n(src, n, 0.0f);
    };
    const int len = ringLength_;
    int pos = ringReadPos_;
    if (len <= count)
    {
        move(out, ring + pos, len - pos);
        move(out + (len - pos), ring, pos);
        if (replace)
            std::fill_n(out + len, count - len, 0.0f);
        ringInUse_ = 0;
        ringReadPos_ = 0;
        return;
    }
    // Part of the ring is still to be played, so it stays in use. With length 441, position 400
    // and count 256, 41 samples come from the end and 215 from the start, and the position becomes
    // 215.
    const int first = std::min(count, len - pos);
    move(out, ring + pos, first);
    move(out + first, ring, count - first);
    ringReadPos_ = (pos + count) % len;
}

void MSynVoices::render(float** outputs, int count, bool replace)
{
    if (count <= 0)
        return;
    if (!listsReady_)
    { // not initialised: silence, never stale memory
        if (replace && outputs)
            for (int c = 0; c < outputs_; ++c)
                if (outputs[c])
                    std::fill_n(outputs[c], count, 0.0f);
        return;
    }
    int done = 0;
    while (done < count)
    {
        // The voices' scratch buffers hold blockSize_ samples, so a longer request is split: 2500
        // at 1024 runs as 1024, 1024 and 452.
        const int n = std::min(count - done, blockSize_);
        for (int c = 0; c < mixChannels_; ++c)
            mix_[c] = (outputs && c < outputs_ && outputs[c]) ? outputs[c] + done : nullptr;
        // With one mix channel the ring is drained only into a real buffer;
        // without one it keeps its content and read position.
        if (mix_[0])
            ringDrain(mix_[0], n, replace);
        // Every sounding voice runs its oscillator and prepares its filter,
        // the filters run together, then each voice's amplifier mixes in
        // list order (the order of the additions into the mix is kept).
        MSynVoice* order[2 * MSynVoiceControl::kStorage];
        int voices = 0;
        for (MSynVoiceControl* list : {&playing_, &releasing_})
            for (int i = 0; i < list->count(); ++i)
                order[voices++] = voices_[list->at(i)];
        MEftFilSvLpGs* filters[2 * MSynVoiceControl::kStorage];
        float* io[2 * MSynVoiceControl::kStorage];
        int filtered = 0;
        for (int v = 0; v < voices; ++v)
        {
            // A voice without a filter leaves null in the slot and the next voice writes over it,
            // so filters and io stay packed and paired.
            order[v]->processFront(nullptr, n, &filters[filtered], &io[filtered]);
            if (filters[filtered])
                ++filtered;
        }
        MEftFilSvLpGs::processReplacingInplaceGroup(filters, io, filtered, n);
        bool freed[2 * MSynVoiceControl::kStorage];
        for (int v = 0; v < voices; ++v)
            freed[v] = order[v]->processBack(mix_, n) != 0;
        // v counts through the order array for every voice, while i advances only past voices that
        // stay. If playing_ holds 2 and 0 and voice 2 has ended, it is removed at i 0, and voice 0
        // is then tested at i 0 with v 1.
        int v = 0;
        for (MSynVoiceControl* list : {&playing_, &releasing_})
        {
            for (int i = 0; i < list->count(); ++v)
            {
                if (freed[v])
                {
                    free_.add(list->at(i));
                    list->increment(i);
                }
                else
                {
                    ++i;
                }
            }
        }
        done += n;
    }
}

int MSynVoices::processReplacing(float**, float** outputs, int count)
{
    render(outputs, count, true);
    return 0;
}

int MSynVoices::process(float**, float** outputs, int count)
{
    render(outputs, count, false);
    return 0;
}
