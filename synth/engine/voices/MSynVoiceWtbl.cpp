/*
 * Plays one note of a wavetable region block by block: it resamples the data at the note's pitch,
 * filters the result and adds it to the mix channels through a volume envelope. The oscillator,
 * filter and amplifier share one sample buffer and one control buffer, which holds pitch, then
 * cutoff, then attenuation, so a stage must be done with it before the next one fills it. The
 * oscillator leaves the point where the data ran out in dataEnd_, and the amplifier ends the voice
 * there. initialize must succeed before a note starts, since it creates the blocks and selects the
 * tables.
 */
#include "synth/engine/voices/MSynVoiceWtbl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

// Saturates instead of wrapping, so a sum of pitches or levels beyond 16 bits stays at the nearest
// end: 40000 becomes 32767.
int16_t sat16(long v)
{
    return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

int clamp127(int v)
{
    return std::clamp(v, 0, 127);
}

// Reads one signed frame at a byte address, widened to int.
template <int Bytes> inline int readFrame(const uint8_t* p)
{
    if constexpr (Bytes == 2)
    {
        int16_t v;
        // A copy, not a pointer cast, because the byte address need not be aligned for a 16-bit
        // read.
        std::memcpy(&v, p, 2);
        return v;
    }
    else
    {
        return static_cast<int8_t>(*p);
    }
}

// Creates the block only when there is none yet, so that initialize can run again without
// replacing it. False when memory runs out.
template <class T> bool make(std::unique_ptr<T>& p, long shift)
{
    if (!p)
        p.reset(new (std::nothrow) T(shift));
    return p != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// MSynVoiceWtblBase

MSynVoiceWtblBase::MSynVoiceWtblBase(int outputs, int mixChannels) : MSynVoice(outputs, mixChannels) {}

MSynVoiceWtblBase::~MSynVoiceWtblBase() = default;

// The voice only borrows both buffers, and they must hold at least as many entries as the largest
// block rendered.
void MSynVoiceWtblBase::bufferSet(float* samples, int16_t* controls)
{
    sampleBuf_ = samples;
    ctrlBuf_ = controls;
}

// pos_ counts bytes from the start of the data, so byte 200 of a 16-bit region is frame 100.
// Without a region the frames count as 16-bit.
long MSynVoiceWtblBase::readFrameGet() const
{
    const int bytes = (region_ && region_->bitsPerSample == 8) ? 1 : 2;
    return pos_ / bytes;
}

// Level in eighths of a centibel, where 7680 stands for 960 cB. The envelope's own offset is taken
// out first, leaving its movement alone, which is then added to the note's base level.
int MSynVoiceWtblBase::currentAttenuation() const
{
    return baseLevel_ + volEg_->currentLevelGet() - volEg_->offsetLevelGet();
}

// Returns the length of the fade in samples, or 0 when the voice was freed at once. A voice that
// has not rendered yet, or is already more than 960 cB down, has nothing to fade.
int MSynVoiceWtblBase::releaseForce()
{
    if (rendered_ && currentAttenuation() <= 7680 && count10ms_ > 0)
    {
        volEg_->assignRelease(count10ms_);
        state_ = kReleasing;
        return count10ms_;
    }
    state_ = kFree;
    return count10ms_ > 0 ? 0 : count10ms_;
}

// A pitch stream that holds one value for the whole block (a vibrato still
// in its delay, or one with no depth) plays as the constant pitch it is, and
// a stream whose values all lie in the table's range looks its steps up
// without clamping each one. Every form gives the same samples: the step of
// each sample is the table's entry for its pitch.
template <int Bytes, bool ConstPitch> void MSynVoiceWtblBase::resample(int count, int cents)
{
    const qn::FixedTables& ft = *ft_;
    const int step = ft.relativeCent2ResampleRate(cents);
    if constexpr (ConstPitch)
    {
        resampleRun<Bytes, PitchForm::Constant>(count, step, step);
    }
    else
    {
        const int16_t* ctrl = ctrlBuf_;
        // The scan starts from the first entry, so count must be at least 1.
        int16_t lo = ctrl[0], hi = ctrl[0];
        for (int i = 1; i < count; ++i)
        {
            lo = std::min(lo, ctrl[i]);
            hi = std::max(hi, ctrl[i]);
        }
        if (lo == hi)
        {
            const int held = ft.relativeCent2ResampleRate(lo);
            resampleRun<Bytes, PitchForm::Constant>(count, held, held);
            return;
        }
        // The highest pitch gives the largest step, so this bounds how far a sample of this block
        // can move the position; resampleRun relies on it to leave out its end checks.
        const int maxStep = std::max(step, ft.relativeCent2ResampleRate(hi));
        if (lo >= qn::kRelCentMin && hi <= qn::kRelCentMax)
            resampleRun<Bytes, PitchForm::InRange>(count, step, maxStep);
        else
            resampleRun<Bytes, PitchForm::Clamped>(count, step, maxStep);
    }
}

// Linear interpolation between the frame at the read position and the next.
// Every sample first advances the position by the phase's whole frames; the
// step for the next sample is looked up from that sample's pitch.
//
// A sample is "checked" when it may reach the end of the data (or the loop
// end, where the position wraps and the next frame is the loop start's).
// After each checked sample the loop works out how many samples can follow
// that cannot get there even at the block's highest step, maxStep (the rate
// table never falls as the pitch rises), and runs those without the checks.
// The first sample of a block is always checked: its phase may come from the
// previous block's pitch.
template <int Bytes, MSynVoiceWtblBase::PitchForm Form>
void MSynVoiceWtblBase::resampleRun(int count, int step, int maxStep)
{
    const uint8_t* data = data_;
    long pos = pos_;
    int phase = phase_;
    const long end = sampleEnd_;
    const long loopEnd = loopEnd_;
    const long loopLen = loopLen_;
    float* out = sampleBuf_;
    const int16_t* ctrl = ctrlBuf_;
    const qn::FixedTables& ft = *ft_;
    const int32_t* rateByCent = ft.resampleRateByCent();
    // Cleared for each block; ampProcess takes any value from 0 up as the sample at which the
    // voice ends.
    dataEnd_ = -1;
    auto nextStep = [&](int i)
    {
        if constexpr (Form == PitchForm::InRange)
            step = rateByCent[ctrl[i]];
        else if constexpr (Form == PitchForm::Clamped)
            step = ft.relativeCent2ResampleRate(ctrl[i]);
    };
    // Largest advance of one sample after a checked one, in bytes.
    const long advance = std::max<long>(static_cast<long>((16383 + maxStep) >> 14) * Bytes, Bytes);
    // Positions below this read both frames without a check.
    const long limit = (loopLen == 0 ? end : loopEnd) - Bytes;
    // The fraction has 14 bits, so even the widest 16-bit difference, 65535 x 16383, fits an int.
    // 8-bit frames are scaled by 256 to the 16-bit range: frames 10 and 20 at fraction 8192 give
    // 2560 + 1280 = 3840.
    auto interpolate = [](int s0, int s1, int frac)
    {
        if constexpr (Bytes == 2)
            return s0 + (((s1 - s0) * frac) >> 14);
        else
            return s0 * 256 + ((((s1 - s0) * 256) * frac) >> 14);
    };
    int i = 0;
    while (i < count)
    {
        {
            // The phase has 14 fraction bits, with 16384 as one frame: 24576 moves on one frame
            // and reads halfway to the next.
            const int frac = phase & 16383;
            pos += static_cast<long>(phase >> 14) * Bytes;
            int s0, s1;
            if (loopLen == 0)
            {
                if (pos >= end)
                {
                    // The break leaves the outer loop, and the rest of the block is filled with
                    // silence below.
                    dataEnd_ = i;
                    break;
                }
                s0 = readFrame<Bytes>(data + pos);
                // The last frame has no successor and is interpolated towards zero.
                s1 = pos + Bytes < end ? readFrame<Bytes>(data + pos + Bytes) : 0;
            }
            else
            {
                // Takes off as many whole loops as needed, since a high pitch can overshoot a
                // short loop more than once. With loopEnd 1000, loopLen 200 and pos 1450, it
                // subtracts 600 and lands on 850.
                if (pos >= loopEnd)
                    pos -= ((pos - loopEnd) / loopLen + 1) * loopLen;
                s0 = readFrame<Bytes>(data + pos);
                s1 = pos + Bytes >= loopEnd ? readFrame<Bytes>(data + pos + Bytes - loopLen)
                                            : readFrame<Bytes>(data + pos + Bytes);
            }
            out[i] = static_cast<float>(interpolate(s0, s1, frac));
            nextStep(i);
            phase = frac + step;
            ++i;
        }
        // Room is what the position can still gain while its next frame stays inside the data.
        // With limit 1000, pos 900 and an advance of 4 bytes, room is 99, so 24 samples run
        // unchecked and reach 996 at most. A negative room sends the next sample through the
        // checks again.
        const long room = limit - 1 - pos;
        const int stop = room < 0 ? i : static_cast<int>(std::min<long>(count, i + room / advance));
        for (; i < stop; ++i)
        {
            const int frac = phase & 16383;
            pos += static_cast<long>(phase >> 14) * Bytes;
            out[i] = static_cast<float>(
                interpolate(readFrame<Bytes>(data + pos), readFrame<Bytes>(data + pos + Bytes), frac));
            nextStep(i);
            phase = frac + step;
        }
    }
    // The filter still runs over the whole block, so the tail must not hold samples of an earlier
    // one.
    if (i < count)
        std::fill(out + i, out + count, 0.0f);
    pos_ = pos;
    phase_ = phase;
}

// Every form, also for the kernel benchmarks.
template void MSynVoiceWtblBase::resample<1, false>(int, int);
template void MSynVoiceWtblBase::resample<1, true>(int, int);
template void MSynVoiceWtblBase::resample<2, false>(int, int);
template void MSynVoiceWtblBase::resample<2, true>(int, int);

// Builds the cutoff stream in ctrlBuf_ and returns the filter ready to run, or null when bit 0 of
// filLevel_ is off. It overwrites the pitch stream, so the oscillator must have finished this
// block.
MEftFilSvLpGs* MSynVoiceWtblBase::filControl(int count)
{
    if (!(filLevel_ & 1))
        return nullptr;
    int16_t* ctrl = ctrlBuf_;
    if (filLevel_ & 2)
    {
        if (state_ == kReleasing)
            filEg_->generateReplacingRelease(ctrl, count);
        else
            filEg_->generateReplacing(ctrl, count);
        // The LFO is added onto the envelope here, while in the branch below it writes the stream
        // alone and carries the base cutoff itself.
        if ((filLevel_ & 4) && modLfoFil_->running())
            modLfoFil_->generate(ctrl, count);
    }
    else if (filLevel_ & 4)
    {
        modLfoFil_->generateReplacing(ctrl, count);
    }
    // Without envelope or LFO the filter keeps the fixed cutoff index set by cutoffApply.
    filter_->controlStreamSet((filLevel_ & 6) ? ctrl : nullptr);
    return filter_.get();
}

void MSynVoiceWtblBase::filProcess(int count)
{
    if (MEftFilSvLpGs* f = filControl(count))
    {
        float* io[1] = {sampleBuf_};
        f->processReplacingInplace(io, count);
    }
}

// The caller must run the returned filter before ampProcess, which reuses the control buffer the
// filter reads its cutoff from.
void MSynVoiceWtblBase::filPrepare(int count, MEftFilSvLpGs** filter, float** io)
{
    *filter = filControl(count);
    *io = *filter ? sampleBuf_ : nullptr;
}

// Fills the control buffer with attenuation, turns it into gain and adds the samples to each
// channel that has an output.
void MSynVoiceWtblBase::ampProcess(float** outputs, int count)
{
    // The state is still the one the block started in when the sample data
    // ran out in it: a releasing voice plays its release up to its last
    // frame. A voice ends at the sample where its data runs out or its
    // envelope falls silent for good, wherever the block ends (so the sound
    // does not depend on the block sizes), and is free after the block.
    int16_t* ctrl = ctrlBuf_;
    if (state_ == kReleasing)
    {
        if (volEg_->generateReplacingRelease(ctrl, count))
            state_ = kFree;
    }
    else
    {
        volEg_->generateReplacing(ctrl, count);
    }
    // Here count shrinks to the audible part; the data end below can shorten it further, so the
    // earlier of the two ends the sound.
    if (volEg_->finished())
    {
        state_ = kFree;
        count = static_cast<int>(std::min<long>(count, volEg_->silentFromGet()));
    }
    if (dataEnd_ >= 0)
    {
        state_ = kFree;
        count = std::min(count, dataEnd_);
    }
    if ((ampLevel_ & 4) && modLfoVol_->running())
        modLfoVol_->generate(ctrl, count);
    // Checked only now, so that a voice without outputs still advances its envelope and becomes
    // free on time.
    if (!outputs)
        return;
    const float* in = sampleBuf_;
    for (int c = 0; c < mixChannels_ && c < kMaxChannels; ++c)
    {
        float* out = outputs[c];
        const int offset = gainOffset_[c];
        // An offset of 7680 is 960 cB, which counts as silent, so the channel is skipped.
        if (!out || offset >= 7680)
            continue;
        // The gain is looked up again only when the level changes, which saves the table access
        // while the envelope holds.
        int lastLevel = ctrl[0];
        float gain = ft_->cb2Gain(lastLevel + offset);
        for (int i = 0; i < count; ++i)
        {
            if (ctrl[i] != lastLevel)
            {
                lastLevel = ctrl[i];
                gain = ft_->cb2Gain(lastLevel + offset);
            }
            out[i] += in[i] * gain;
        }
    }
}

// ---------------------------------------------------------------------------
// MSynVoiceWtbl

MSynVoiceWtbl::MSynVoiceWtbl(int outputs, int mixChannels) : MSynVoiceWtblBase(outputs, mixChannels) {}

MSynVoiceWtbl::~MSynVoiceWtbl() = default;

// Returns 0, 18 when a block cannot be allocated, or the error of the filter's rate change.
// Calling it again keeps the existing blocks.
int MSynVoiceWtbl::initialize()
{
    if (!make(pitchEg_, 16) || !make(vibLfo_, 12) || !make(modLfoPitch_, 12) || !make(modLfoVol_, 13) ||
        !make(filEg_, 23) || !make(modLfoFil_, 16))
        return 18;
    if (!volEg_)
        volEg_.reset(new (std::nothrow) MEftTrnEgVol());
    if (!filter_)
        filter_.reset(new (std::nothrow) MEftFilSvLpGs());
    if (!volEg_ || !filter_)
        return 18;
    pitchEg_->shiftSet(16);
    vibLfo_->shiftSet(12);
    modLfoPitch_->shiftSet(12);
    modLfoVol_->shiftSet(13);
    filEg_->shiftSet(23);
    modLfoFil_->shiftSet(16);
    ft_ = &qn::FixedTables::get();
    filter_->cutoffMinSet(100.0f);
    filter_->initialize();
    // Channels start silent; gainUpdate opens only those that have a bus.
    for (auto& g : gainOffset_)
        g = 7680;
    // Comes after the filter is created, so that the filter receives the rate too. It also sets
    // rt_, which the time conversions dereference.
    if (int r = sampleRateSet(sampleRate_))
        return r;
    blockSizeSet(blockSize_);
    state_ = kFree;
    return 0;
}

int MSynVoiceWtbl::sampleRateSet(float rate)
{
    if (!rateHeld(rate))
        rate = sampleRate_;
    rt_ = &qn::RateTables::forRate(rate);
    if (filter_)
        if (int r = filter_->sampleRateSet(rate))
            return r;
    return MSynVoice::sampleRateSet(rate);
}

int MSynVoiceWtbl::blockSizeSet(int size)
{
    return MSynVoice::blockSizeSet(size);
}

// The region goes in before assign because the oscillator, filter and amplifier setup read it. The
// exclusive class follows, because oscAssign resets it to -1. The region is kept by pointer and
// must stay valid, with its sample data, while the voice sounds.
int MSynVoiceWtbl::assignRegion(MSynVoiceInfo* owner, const MSynRegionWtbl* region)
{
    region_ = region;
    assign(owner);
    exclusiveClass_ = region->exclusiveClass;
    return 0;
}

long MSynVoiceWtbl::timecent2Sample(int tc) const
{
    return rt_->timecent2Sample(tc);
}

// Velocity and key scaling can push a time outside the table, so the ends are chosen here: -32768
// or less gives index 0, and 8000 or more gives 127.
int MSynVoiceWtbl::gsEnvIndex(int t) const
{
    if (t < -32767)
        return 0;
    if (t > 7999)
        return 127;
    return rt_->timecent2GsEnvTbl(t);
}

// Velocity shifts the time in timecents: velocity 64 with a scale of -1200 takes off 600. The bias
// then moves two table steps per unit, so a bias of 10 adds 20 to the index before it is clamped.
long MSynVoiceWtbl::attackTimeSet(int bias, int tc, int scale, int velocity) const
{
    const int t = tc + ((velocity * scale) >> 7);
    return rt_->gsEnvTbl2Sample(clamp127(gsEnvIndex(t) + 2 * bias));
}

// Key 64 with a scale of 100 adds 50 timecents. The result is held between -32768 and 8000 before
// the conversion.
long MSynVoiceWtbl::holdTimeSet(int tc, int scale, int key) const
{
    const int t = tc + ((key * scale) >> 7);
    return timecent2Sample(t < -32767 ? -32768 : std::min(t, 8000));
}

// The table time covers the full range, so it is shortened to the part the decay crosses: a
// sustain of 480 out of 960 takes half. With nothing to cross the shortest time is used, which
// also avoids dividing by zero.
long MSynVoiceWtbl::decayTimeSet(int bias, int tc, int scale, int key, int sustain, int full) const
{
    const int t = tc + ((key * scale) >> 7);
    const long long samples = rt_->gsEnvTbl2Sample(clamp127(gsEnvIndex(t) + 2 * bias));
    if (full == 0 || sustain == 0)
        return timecent2Sample(-32768);
    return static_cast<long>(samples * std::max(0, std::min(sustain, full)) / full);
}

// The level is the distance the decay covers from the peak. A positive bias shrinks it, reaching 0
// at 63; a negative one moves it towards full, reached at -64. For level 480 of 960 and bias -32,
// the linear curve gives 720 and the quadratic one 600.
int MSynVoiceWtbl::sustainLevelSet(int bias, int level, int full, bool linear)
{
    if (bias == 0)
        return level;
    if (bias > 0)
        return level - level * bias / 63;
    if (linear)
        return level - (full - level) * bias / 64;
    return level + bias * bias * (full - level) / 4096;
}

// Scales the table time by the distance still to go, so a voice that has partly died away releases
// sooner: 720 left of 960 takes three quarters of the time.
long MSynVoiceWtbl::releaseTimeSet(int bias, int tc, int level, int full) const
{
    int index;
    if (tc == -32768)
        index = 0;
    else if (tc >= 8000)
        index = 127;
    else
        index = rt_->timecent2GsEnvTbl(tc);
    const long long samples = rt_->gsEnvTbl2Sample(clamp127(index + 2 * bias));
    if (full == 0 || level == 0)
        return timecent2Sample(-32768);
    return static_cast<long>(samples * std::max(0, std::min(level, full)) / full);
}

// Has to run before filAssign and ampAssign, which use the note_ and velocity_ stored here.
void MSynVoiceWtbl::oscAssign()
{
    const MSynRegionWtbl& r = *region_;
    const MSynVoiceInfo& o = *owner_;
    oscLevel_ = o.oscLevel;
    note_ = note2_ = o.note & 0x7F;
    noteCount_ = o.noteCount;
    velocity_ = o.velocity & 0x7F;
    exclusiveClass_ = -1;

    // Key pitch in int: (key - root) x scale tuning can exceed 16 bits.
    const int rootKey = static_cast<int8_t>(r.rootKey);
    // A root key that is negative as a signed byte switches key tracking off. Otherwise note 72
    // with root 60 and a tuning of 100 gives 1200 cents.
    long key = rootKey < 0 ? 0 : static_cast<long>(note_ + o.keyShift - rootKey) * r.scaleTuning;
    keyPitch_ = sat16(std::clamp<long>(key, qn::kRelCentMin, qn::kRelCentMax) + r.rootPitch);
    partPitch_ = o.pitch;

    // Playback addresses; a region whose points are out of order plays nothing.
    const int bytes = r.bitsPerSample == 8 ? 1 : 2;
    data_ = r.sampleStart;
    pos_ = 0;
    phase_ = 0;
    dataEnd_ = -1;
    sampleEnd_ =
        (r.sampleStart && r.sampleEnd > r.sampleStart) ? static_cast<long>(r.sampleEnd - r.sampleStart) : 0;
    // Cut to whole frames, so that a 16-bit read cannot straddle the end.
    sampleEnd_ -= sampleEnd_ % bytes;
    loopLen_ = 0;
    loopEnd_ = 0;
    // The loop is used only when its points are in order and inside the data; otherwise the region
    // plays once to its end.
    if ((r.loopMode & 1) && sampleEnd_ > 0 && r.loopStart >= r.sampleStart && r.loopEnd > r.loopStart &&
        r.loopEnd <= r.sampleEnd)
    {
        loopEnd_ = static_cast<long>(r.loopEnd - r.sampleStart);
        loopLen_ = static_cast<long>(r.loopEnd - r.loopStart);
        loopLen_ -= loopLen_ % bytes;
        loopEnd_ -= (loopEnd_ % bytes);
        // A one-byte loop in 16-bit data rounds down to nothing, and the region then plays without
        // a loop.
        if (loopLen_ <= 0 || loopLen_ > loopEnd_)
            loopLen_ = 0;
    }

    const int16_t pitchOffset = sat16(static_cast<long>(keyPitch_) + partPitch_);
    // With no depth there is nothing for the envelope to add, so the pitch goes to the LFO or is
    // played as a constant.
    if (r.modEnvToPitch == 0)
        oscLevel_ &= ~2;
    if (oscLevel_ & 2)
    {
        pitchEg_->assign(0, r.modEnvToPitch, pitchOffset, timecent2Sample(r.modEnvDelay),
                         attackTimeSet(0, r.modEnvAttack, r.modEnvVelToAttack, velocity_),
                         holdTimeSet(r.modEnvHold, r.modEnvKeyToHold, note_),
                         decayTimeSet(0, r.modEnvDecay, r.modEnvKeyToDecay, note_, r.modEnvSustain, 1000),
                         sat16(std::labs(static_cast<long>(r.modEnvToPitch) * r.modEnvSustain / 1000)));
    }
    if (oscLevel_ & 4)
    {
        vibLfo_->initialize();
        // Only one generator may carry the note's pitch. When the envelope does, the LFO starts
        // from zero, or the pitch would be counted twice.
        vibLfo_->offsetLevelSet((oscLevel_ & 2) ? 0 : pitchOffset);
        vibLfo_->delaySet(rt_->gsVibDelayTbl2Sample(r.vibDelay + 2 * o.vibDelayBias));
        vibLfo_->periodSet(rt_->gsVibRateTbl2Period(r.vibRate + o.vibRateBias));
        // Reset even when the region gives it no depth, because oscProcess asks whether it is
        // running whenever bit 2 is set.
        modLfoPitch_->initialize();
        if (r.modLfoToPitch != 0)
        {
            modLfoPitch_->delaySet(timecent2Sample(r.modLfoDelay));
            modLfoPitch_->periodSet(r.modLfoQuarterPeriod);
            modLfoPitch_->depthSet(r.modLfoToPitch);
        }
        vibUpdate(owner_);
    }
}

void MSynVoiceWtbl::vibUpdate(MSynVoiceInfo* owner)
{
    if (!active(owner) || !(oscLevel_ & 4))
        return;
    const int vibDepth = region_->vibDepth;
    const int index = vibDepth + 2 * owner->vibDepthBias;
    // The wheel adds up to 47 cents: position 64 gives 23. For a region with negative depth it is
    // added to the magnitude, and the sign is put back afterwards.
    const int modulation = (owner->cc1 & 0x7F) * 47 / 127;
    int depth;
    if (vibDepth >= 0)
        depth = ft_->gsVibDepthTbl2Cent(index) + modulation;
    else
        depth = -(ft_->gsVibDepthTbl2Cent(-index) + modulation);
    vibLfo_->depthSet(sat16(depth));
}

// Writes the pitch of each sample into the control buffer when envelope or LFOs are in use, then
// resamples; otherwise the whole block plays at one pitch.
void MSynVoiceWtbl::oscProcess(float*, int count)
{
    int16_t* ctrl = ctrlBuf_;
    const bool wide = region_->bitsPerSample != 8;
    if (oscLevel_ & 6)
    {
        if (oscLevel_ & 2)
        {
            if (state_ == kReleasing)
                pitchEg_->generateReplacingRelease(ctrl, count);
            else
                pitchEg_->generateReplacing(ctrl, count);
            if ((oscLevel_ & 4) && vibLfo_->running())
                vibLfo_->generate(ctrl, count);
        }
        else
        {
            vibLfo_->generateReplacing(ctrl, count);
        }
        if ((oscLevel_ & 4) && modLfoPitch_->running())
            modLfoPitch_->generate(ctrl, count);
        if (wide)
            resample<2, false>(count, ctrl[0]);
        else
            resample<1, false>(count, ctrl[0]);
    }
    else
    {
        const int cents = keyPitch_ + partPitch_;
        if (wide)
            resample<2, true>(count, cents);
        else
            resample<1, true>(count, cents);
    }
}

// The release time follows the envelope's present distance from the note's pitch, not its full
// depth.
void MSynVoiceWtbl::oscAssignRelease()
{
    if (oscLevel_ & 2)
    {
        const int level = std::abs(pitchEg_->currentLevelGet() - pitchEg_->offsetLevelGet());
        pitchEg_->assignRelease(
            releaseTimeSet(0, region_->modEnvRelease, level, std::abs(region_->modEnvToPitch)));
    }
    // Bit 1 of the loop mode means loop until release: with the loop length cleared, reading runs
    // on past the loop end to the end of the data.
    if (region_->loopMode & 2)
        loopLen_ = 0;
}

// The new pitch goes to the generator that oscAssign chose to carry it. With neither in use,
// oscProcess picks up partPitch_ in the next block.
void MSynVoiceWtbl::pitchUpdate(MSynVoiceInfo* owner)
{
    if (!active(owner))
        return;
    partPitch_ = owner->pitch;
    const int16_t offset = sat16(static_cast<long>(keyPitch_) + partPitch_);
    if (oscLevel_ & 2)
        pitchEg_->offsetLevelSet(offset);
    else if (oscLevel_ & 4)
        vibLfo_->offsetLevelSet(offset);
}

// A filterQ of 90 gives 51, and a bias of 5 raises it to 61; large values stop at 127.
int MSynVoiceWtbl::resonanceIndex() const
{
    return clamp127(region_->filterQ * 128 / 225 + 2 * owner_->qBias);
}

// Sends the cutoff to whatever drives the filter: the envelope, else the LFO, else the filter
// itself. The bits of filLevel_ must therefore be final before it is called.
void MSynVoiceWtbl::cutoffApply(int cutoffIndex)
{
    const int16_t offset = sat16(cutoffIndex);
    if (filLevel_ & 2)
    {
        filEg_->offsetLevelSet(offset);
    }
    else if (filLevel_ & 4)
    {
        modLfoFil_->offsetLevelSet(offset);
    }
    else
    {
        // Without the envelope its depth is added as a fixed shift.
        const int index = clamp127(cutoffIndex + region_->modEnvToCutoff);
        if (index != filter_->cutoffIndexGet())
            filter_->cutoffIndexSet(index);
    }
}

void MSynVoiceWtbl::filAssign()
{
    const MSynRegionWtbl& r = *region_;
    const MSynVoiceInfo& o = *owner_;
    filLevel_ = o.filLevel;
    // A cutoff that is negative as a signed byte means the region plays unfiltered.
    if (static_cast<int8_t>(r.cutoff) < 0)
        filLevel_ &= ~1;
    if (!(filLevel_ & 1))
        return;
    filter_->initialize();
    // Kept without the controller bias, so that cutoffUpdate can add a new bias without redoing
    // the note's scaling. Cutoff 80 with velocity 64 and a velocity depth of -20 gives 70 before
    // the key's share.
    baseCutoff_ = sat16(static_cast<long>(r.cutoff) + velocity_ * r.velocityToCutoff / 127 +
                        note_ * r.keyToCutoff / 127);
    const int cutoffIndex = baseCutoff_ + o.cutoffBias;
    const int res = resonanceIndex();
    if (res != filter_->resonanceIndexGet())
        filter_->resonanceIndexSet(res);
    // Unused sources lose their bits here and below, so filControl does not run them and a cutoff
    // that never moves needs no stream.
    if (r.modEnvToCutoff == 0)
        filLevel_ &= ~2;
    if (filLevel_ & 2)
    {
        const int sustain = sustainLevelSet(o.filSustainBias, r.modEnvSustain, 1000, true);
        filEg_->assign(
            0, r.modEnvToCutoff, sat16(cutoffIndex), timecent2Sample(r.modEnvDelay),
            attackTimeSet(o.filAttackBias, r.modEnvAttack, r.modEnvVelToAttack, velocity_),
            holdTimeSet(r.modEnvHold, r.modEnvKeyToHold, note_),
            decayTimeSet(o.filDecayBias, r.modEnvDecay, r.modEnvKeyToDecay, note_, r.modEnvSustain, 1000),
            sat16(std::labs(static_cast<long>(sustain) * r.modEnvToCutoff / 1000)));
    }
    if (filLevel_ & 4)
    {
        if (r.modLfoToCutoff != 0)
        {
            modLfoFil_->initialize();
            modLfoFil_->offsetLevelSet((filLevel_ & 2) ? 0 : sat16(cutoffIndex));
            modLfoFil_->delaySet(timecent2Sample(r.modLfoDelay));
            modLfoFil_->periodSet(r.modLfoQuarterPeriod);
            modLfoFil_->depthSet(r.modLfoToCutoff);
        }
        else
        {
            filLevel_ &= ~4;
        }
    }
    if (filLevel_ & 6)
    {
        filter_->controlStreamSet(ctrlBuf_);
    }
    else
    {
        filter_->controlStreamSet(nullptr);
        cutoffApply(cutoffIndex);
    }
}

void MSynVoiceWtbl::filAssignRelease()
{
    if ((filLevel_ & 1) && (filLevel_ & 2))
    {
        const int level = std::abs(filEg_->currentLevelGet() - filEg_->offsetLevelGet());
        filEg_->assignRelease(releaseTimeSet(owner_->filReleaseBias, region_->modEnvRelease, level,
                                             std::abs(static_cast<int>(region_->modEnvToCutoff))));
    }
}

void MSynVoiceWtbl::cutoffUpdate(MSynVoiceInfo* owner)
{
    if (!active(owner) || !(filLevel_ & 1))
        return;
    cutoffApply(baseCutoff_ + owner->cutoffBias);
}

void MSynVoiceWtbl::qUpdate(MSynVoiceInfo* owner)
{
    if (!active(owner) || !(filLevel_ & 1))
        return;
    const int res = resonanceIndex();
    if (res != filter_->resonanceIndexGet())
        filter_->resonanceIndexSet(res);
}

void MSynVoiceWtbl::gainUpdate(MSynVoiceInfo* owner, int)
{
    if (!active(owner))
        return;
    // Each bus gets 60 cB of extra attenuation, stops at 960 and is stored in eighths: a gain of 0
    // becomes 480, and 900 or more becomes the silent 7680. Channels beyond the buses keep the
    // silence set by initialize.
    for (int c = 0; c < kMaxChannels && c < MSynVoiceInfo::kBuses; ++c)
        gainOffset_[c] = static_cast<int16_t>(std::min(owner->busGain[c] + 60, 960) * 8);
}

// Sets up the volume envelope in attenuation, so larger values are quieter. Velocity 30 cB and
// region 20 cB give a base level of 400.
void MSynVoiceWtbl::ampAssign()
{
    const MSynRegionWtbl& r = *region_;
    const MSynVoiceInfo& o = *owner_;
    ampLevel_ = o.ampLevel;
    gainUpdate(owner_, 0);
    baseLevel_ = sat16((static_cast<long>(o.velocityCb) + r.attenuation) * 8);
    const int sustain = sustainLevelSet(o.volSustainBias, r.volEnvSustain, 960, false) * 8;
    volEg_->assign(
        baseLevel_, timecent2Sample(r.volEnvDelay),
        attackTimeSet(o.volAttackBias, r.volEnvAttack, r.volEnvVelToAttack, velocity_),
        holdTimeSet(r.volEnvHold, r.volEnvKeyToHold, note_),
        decayTimeSet(o.volDecayBias, r.volEnvDecay, r.volEnvKeyToDecay, note_, r.volEnvSustain, 960),
        sat16(sustain));
    if (ampLevel_ & 4)
    {
        if (r.modLfoToVolume != 0)
        {
            modLfoVol_->initialize();
            modLfoVol_->delaySet(timecent2Sample(r.modLfoDelay));
            modLfoVol_->periodSet(r.modLfoQuarterPeriod);
            // The sign is turned because the stream holds attenuation: a depth of 30 cB louder
            // becomes -240.
            modLfoVol_->depthSet(sat16(static_cast<long>(r.modLfoToVolume) * -8));
        }
        else
        {
            ampLevel_ &= ~4;
        }
    }
}

// Frees a voice that is already more than 960 cB down, and otherwise starts the release from its
// present level.
void MSynVoiceWtbl::ampAssignRelease()
{
    const int level = currentAttenuation() >> 3;
    if (level > 960)
    {
        state_ = kFree;
        return;
    }
    const long t = releaseTimeSet(owner_->volReleaseBias, region_->volEnvRelease, 960 - level, 960);
    // The floor of count15ms_ samples keeps a very short release from cutting the sound off
    // abruptly.
    volEg_->assignRelease(std::max<long>(t, count15ms_));
    // This state also makes the oscillator and filter switch to the release form of their
    // envelopes.
    state_ = kReleasing;
}

// True when the sustain lies below the peak or no loop is active. A looped voice that sustains at
// its peak would not end by itself, so it still obeys the note off. Once a region is set, owner_
// must be set too.
bool MSynVoiceWtbl::releaseIgnored() const
{
    if (!region_)
        return false;
    return sustainLevelSet(owner_->volSustainBias, region_->volEnvSustain, 960, false) > 0 || loopLen_ == 0;
}
