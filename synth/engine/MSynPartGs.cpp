/*
 * Translates MIDI part state into the voice record info and passes changes on to the voice pool. A
 * setter typically lets MMidPartGs store the value, then calls a MSynPartBase helper that reads it
 * back through midi_, so the order of those two calls matters. The hold pedal is the exception,
 * because it needs the old value. Drum notes go through the drum map, whose voices run under a
 * second record; pedal, note-off and sound-off handling therefore has to address both records.
 * Levels are attenuations in cB: 0 is full level and larger numbers are quieter.
 */
#include "synth/engine/MSynPartGs.h"

#include <algorithm>
#include <cmath>

#include "synth/engine/MSynMapGs.h"
#include "synth/engine/MSynModuleGs.h"

namespace
{

// 960 cB for a linear level below 0.00001, else -200 log10(x), truncated;
// single precision as the engine has always computed it.
int16_t linearCb(float x)
{
    // Keeps log10 away from zero and negative input.
    if (x < 0.00001f)
        return 960;
    return static_cast<int16_t>(-200.0f * std::log10(x));
}

// Squaring doubles the attenuation of the linear table: value 64 gives 119 here against 59 there,
// and 127 gives 0 in both. Entry 0 is set by hand, and the quietest computed entry, for value 1,
// is 841.
MSynPartBase::Table buildSquared()
{
    MSynPartBase::Table t{};
    t[0] = 960;
    for (int v = 1; v < 128; ++v)
    {
        const float x = static_cast<float>(v) / 127.0f;
        t[v] = linearCb(x * x);
    }
    return t;
}

MSynPartBase::Table buildLinear()
{
    MSynPartBase::Table t{};
    t[0] = 960;
    for (int v = 1; v < 128; ++v)
        t[v] = linearCb(static_cast<float>(v) / 127.0f);
    return t;
}

} // namespace

// ---------------------------------------------------------------------------
// MSynPartBase

const MSynPartBase::Table& MSynPartBase::shVol2Cb()
{
    // A function-local static is built once, on the first call, and that initialisation is
    // thread-safe in C++.
    static const Table t = buildSquared();
    return t;
}

const MSynPartBase::Table& MSynPartBase::shVelocity2Cb()
{
    static const Table t = buildSquared();
    return t;
}

const MSynPartBase::Table& MSynPartBase::shEffectSend2Cb()
{
    static const Table t = buildLinear();
    return t;
}

int16_t MSynPartBase::linear2Cb(float x)
{
    return linearCb(x);
}

// Only stores the pointers and owns neither. For a MSynPartGs, midi_ points to the MMidPartGs base
// of the same object.
MSynPartBase::MSynPartBase(MSynVoices* voices, MMidPartGs* midiPart) : voices_(voices), midi_(midiPart) {}

MSynPartBase::~MSynPartBase() = default;

void MSynPartBase::volumeTableSet()
{
    // The result is dropped on purpose: the call forces the table to be built during initialize
    // instead of at the first gain change.
    shVol2Cb();
}
void MSynPartBase::velocityTableSet()
{
    shVelocity2Cb();
}
void MSynPartBase::effectSendTableSet()
{
    shEffectSend2Cb();
}

void MSynPartBase::initializeBase()
{
    info.initialize(midi_->portGet(), midi_->partGet());
    volumeTableSet();
    velocityTableSet();
    effectSendTableSet();
}

void MSynPartBase::busSet(int bus)
{
    bus_ = bus;
    gainSet();
}

// Sums master tune, basePitch_ and bend, where 100 units make one coarse-tune step. It uses
// basePitch_ as last computed, so basePitchSet has to run first when a tuning value has changed.
void MSynPartBase::pitchSet()
{
    const long tune = midi_->masterTuneGet() / 10;
    // A centred bend of 8192 gives 0. With a sensitivity of 2, bend 0 gives -200 and bend 16383
    // gives 199, since the shift drops the fraction. Multiplying before shifting keeps the
    // precision.
    const long bend = ((static_cast<long>(midi_->pitchBendGet() & 0x3FFF) * 100 - 819200) *
                       midi_->pitchBendSensitivityGet()) >>
                      13;
    const long pitch = tune + basePitch_ + bend;
    info.pitch = static_cast<int16_t>(std::clamp<long>(pitch, INT16_MIN, INT16_MAX));
    voices_->pitchUpdate(&info);
}

// Fine tune spans -100 to 99 around 8192 and coarse tune -6400 to 6300 around 64, so the sum fits
// int16_t. For example, fine 8192 with coarse 65 gives 100. Voices are not told here; the next
// pitchSet carries the new base to them.
void MSynPartBase::basePitchSet()
{
    const long fine = (static_cast<long>(midi_->masterFineTuneGet() & 0x3FFF) * 100 - 819200) >> 13;
    const long coarse = static_cast<long>(midi_->masterCoarseTuneGet() & 0x7F) * 100 - 6400;
    basePitch_ = static_cast<int16_t>(fine + coarse);
}

// Attenuations add up where linear gains would multiply. With master volume and controller 11 at
// 127 and controller 7 at 64, gain_ is 0 + 119 + 0 = 119. Three zero values give 2880, which still
// fits int16_t.
void MSynPartBase::gainSet()
{
    const Table& vol = shVol2Cb();
    gain_ =
        static_cast<int16_t>(vol[midi_->masterVolumeGet() & 0x7F] + vol[midi_->controlChangeGet(7) & 0x7F] +
                             vol[midi_->controlChangeGet(11) & 0x7F]);
    // The bus gains have to be refreshed before gainUpdate passes the record on; update 0 avoids a
    // second notification.
    panpotGainSet(0);
    voices_->gainUpdate(&info, 0);
}

void MSynPartBase::panpotGainSet(int update, int)
{
    for (int b = 0; b < MSynVoiceInfo::kBuses; ++b)
        info.busGain[b] = static_cast<int16_t>(b == bus_ ? std::min(gain_ + 60, 960) : 960);
    if (update)
        voices_->gainUpdate(&info, 1);
}

void MSynPartBase::keyShiftSet(int shift)
{
    info.keyShift = static_cast<int16_t>(std::clamp(shift, -24, 24));
}

void MSynPartBase::cutoffSet()
{
    // Maps 0..127 to -64..63, so controller value 64 leaves the preset's cutoff unbiased. The
    // other controller biases use the same centre.
    info.cutoffBias = static_cast<int16_t>((midi_->controlChangeGet(74) & 0x7F) - 64);
    voices_->cutoffUpdate(&info);
}

void MSynPartBase::qSet()
{
    info.qBias = static_cast<int16_t>((midi_->controlChangeGet(71) & 0x7F) - 64);
    voices_->qUpdate(&info);
}

void MSynPartBase::vibRateSet()
{
    info.vibRateBias = static_cast<int16_t>((midi_->controlChangeGet(76) & 0x7F) - 64);
    voices_->vibUpdate(&info);
}

void MSynPartBase::vibDepthSet()
{
    info.vibDepthBias = static_cast<int16_t>((midi_->controlChangeGet(77) & 0x7F) - 64);
    voices_->vibUpdate(&info);
}

// Unlike the rate and depth setters, this one changes the record without notifying the pool.
void MSynPartBase::vibDelaySet()
{
    info.vibDelayBias = static_cast<int16_t>((midi_->controlChangeGet(78) & 0x7F) - 64);
}

void MSynPartBase::modulationSet(uint8_t value)
{
    info.cc1 = value & 0x7F;
    voices_->vibUpdate(&info);
}

void MSynPartBase::hold1Set(uint8_t value)
{
    // Acts only on the step from pedal down to pedal up, so the controller must still hold its
    // previous value here. Going from 100 to 0 releases the held voices; going from 20 to 0 does
    // nothing.
    if (midi_->controlChangeGet(64) >= 64 && value <= 63)
        voices_->holdOff(&info);
}

void MSynPartBase::allSoundOffSet()
{
    voices_->allSoundOff(&info);
}

void MSynPartBase::allNoteOffSet()
{
    voices_->allNoteOff(&info);
}

// ---------------------------------------------------------------------------
// MSynPartGs

MSynPartGs::MSynPartGs(int port, int part, MSynModuleGs* module)
    : MMidPartGs(port, part, module), MSynPartBase(module, this), synModule_(module)
{
    info.initialize(port, part);
}

MSynPartGs::~MSynPartGs() = default;

// Null when no drum map is assigned or the map is of another type; callers test for it.
MSynMapGs* MSynPartGs::synMap() const
{
    return dynamic_cast<MSynMapGs*>(m_drumMap);
}

// The record is reset before the MIDI part starts. If that start fails, its code is returned and
// pitch, gain and program are left unset.
int MSynPartGs::initialize()
{
    initializeBase();
    if (int r = MMidPartGs::initialize())
        return r;
    // pitchSet adds basePitch_, so the base has to be computed first.
    basePitchSet();
    pitchSet();
    gainSet();
    programChangeSet_(0);
    return 0;
}

// Fills the record, starts the voice and only then passes the event to the MIDI part, so
// heldNoteCount describes the keys held before this note. A velocity of 0 starts no voice but
// still reaches the MIDI part.
int MSynPartGs::noteOnSet(MMidEvent* e)
{
    if (m_rxNoteMsg != 1)
        return 0;
    uint8_t key, velocity;
    if (!twoBytes(e, key, velocity))
        return 0;
    // Keys outside the range stop here, so the MIDI part does not see them either.
    if (key < m_keyLow || key > m_keyHigh)
        return 0;
    pitchSet();
    if (velocity != 0)
    {
        info.note = key;
        info.noteCount = heldNoteCount(key);
        // The velocity table is applied first and its result converted to cB: a mapped velocity of
        // 64 gives 119.
        info.velocity = velocityTableGet(velocity) & 0x7F;
        info.velocityCb = shVelocity2Cb()[info.velocity];
        if (controlChangeGet(10) == 0)
            panpotGainSet(0);
        // The map copies this record, so the note and velocity fields above must be complete by
        // now.
        if (info.drum)
        {
            if (MSynMapGs* map = synMap())
                map->noteOnSet(e, this);
        }
        else
        {
            voices_->assign(&info);
        }
    }
    return MMidPartGs::noteOnSet(e);
}

int MSynPartGs::noteOffSet(MMidEvent* e)
{
    if (m_rxNoteMsg != 1)
        return 0;
    uint8_t key, velocity;
    if (!twoBytes(e, key, velocity))
        return 0;
    if (info.drum)
    {
        if (MSynMapGs* map = synMap())
            map->noteOffSet(e, this);
    }
    else
    {
        info.note = key;
        info.noteCount = heldNoteCount(key);
        // With the pedal at 64 or more the voice is marked as held instead of released; hold1Set
        // lets it go later.
        if (controlChangeGet(64) < 64)
        {
            if (modeGet() == Mono)
                voices_->release(&info, regartNote(key), key);
            else
                voices_->release(&info, 255, 0);
        }
        else
        {
            voices_->holdOn(&info);
        }
    }
    return MMidPartGs::noteOffSet(e);
}

// Both bases have a modulationSet, so each call names its class.
int MSynPartGs::modulationSet(uint8_t v)
{
    MMidPartGs::modulationSet(v);
    MSynPartBase::modulationSet(v);
    return 0;
}

int MSynPartGs::volumeSet(uint8_t v)
{
    MMidPartGs::volumeSet(v);
    gainSet();
    return 0;
}

int MSynPartGs::expressionSet(uint8_t v)
{
    MMidPartGs::expressionSet(v);
    gainSet();
    return 0;
}

int MSynPartGs::masterVolumeSet(uint8_t v)
{
    MMidPartGs::masterVolumeSet(v);
    gainSet();
    return 0;
}

int MSynPartGs::panpotSet(uint8_t v)
{
    MMidPartGs::panpotSet(v);
    panpotGainSet(1, 0);
    return 0;
}

int MSynPartGs::masterPanpotSet(uint8_t v)
{
    MMidPartGs::masterPanpotSet(v);
    panpotGainSet(1, 0);
    return 0;
}

int MSynPartGs::hold1Set(uint8_t v)
{
    // Drum voices held by the pedal belong to the drum map's record; the
    // pedal going up releases them with the part's own.
    if (controlChangeGet(64) >= 64 && (v & 0x7F) <= 63)
        if (MSynMapGs* map = synMap())
            voices_->holdOff(&map->infoGet());
    // This must come before MMidPartGs::hold1Set, which replaces the pedal value that the
    // transition test reads.
    MSynPartBase::hold1Set(v);
    return MMidPartGs::hold1Set(v);
}

int MSynPartGs::soundControl2Set(uint8_t v)
{
    MMidPartGs::soundControl2Set(v);
    qSet();
    return 0;
}

int MSynPartGs::soundControl3Set(uint8_t v)
{
    MMidPartGs::soundControl3Set(v);
    // One controller biases the volume and filter envelopes alike. The pool is not notified, as
    // with the attack and decay controllers below.
    info.volReleaseBias = info.filReleaseBias = static_cast<int16_t>((v & 0x7F) - 64);
    return 0;
}

int MSynPartGs::soundControl4Set(uint8_t v)
{
    MMidPartGs::soundControl4Set(v);
    info.volAttackBias = info.filAttackBias = static_cast<int16_t>((v & 0x7F) - 64);
    return 0;
}

int MSynPartGs::soundControl5Set(uint8_t v)
{
    MMidPartGs::soundControl5Set(v);
    cutoffSet();
    return 0;
}

int MSynPartGs::soundControl6Set(uint8_t v)
{
    MMidPartGs::soundControl6Set(v);
    info.volDecayBias = info.filDecayBias = static_cast<int16_t>((v & 0x7F) - 64);
    return 0;
}

int MSynPartGs::soundControl7Set(uint8_t v)
{
    MMidPartGs::soundControl7Set(v);
    vibRateSet();
    return 0;
}

int MSynPartGs::soundControl8Set(uint8_t v)
{
    MMidPartGs::soundControl8Set(v);
    vibDepthSet();
    return 0;
}

int MSynPartGs::soundControl9Set(uint8_t v)
{
    MMidPartGs::soundControl9Set(v);
    vibDelaySet();
    return 0;
}

int MSynPartGs::masterFineTuneSet(uint16_t v)
{
    MMidPartGs::masterFineTuneSet(v);
    basePitchSet();
    return 0;
}

int MSynPartGs::masterCoarseTuneSet(uint8_t v)
{
    MMidPartGs::masterCoarseTuneSet(v);
    basePitchSet();
    return 0;
}

// Drum voices run under the map's record, so the part's own record alone would not reach them.
int MSynPartGs::allNoteOffSet()
{
    MMidPartGs::allNoteOffSet();
    MSynPartBase::allNoteOffSet();
    if (MSynMapGs* map = synMap())
        voices_->allNoteOff(&map->infoGet());
    return 0;
}

int MSynPartGs::allSoundOffSet()
{
    MMidPartGs::allSoundOffSet();
    MSynPartBase::allSoundOffSet();
    if (MSynMapGs* map = synMap())
        voices_->allSoundOff(&map->infoGet());
    return 0;
}

int MSynPartGs::monoSet(uint8_t v)
{
    MMidPartGs::monoSet(v);
    // The record follows the mode the MIDI part ended up in, not the request, so a refused change
    // leaves info.mono alone.
    if (modeGet() == Mono)
        info.mono = 1;
    return 0;
}

int MSynPartGs::polySet(uint8_t v)
{
    MMidPartGs::polySet(v);
    if (modeGet() != Mono)
        info.mono = 0;
    return 0;
}

// Ignored entirely while program reception is off, including the initial program 0 sent by
// initialize. Otherwise the preset is looked up by bank and program: controller 0 at 1, controller
// 32 at 2 and v at 5 request 1, 2, 5 on a melodic part.
int MSynPartGs::programChangeSet_(uint8_t v)
{
    if (m_rxProgram != 1)
        return 0;
    v &= 0x7F;
    MMidPartGs::programChangeSet_(v);
    const uint8_t msb = controlChangeGet(0) & 0x7F;
    if (info.drum)
    {
        // Drum parts take the low bank number from the map instead of controller 32. Without a map
        // the program is passed to the MIDI part but no kit is requested.
        if (m_drumMap)
            voices_->programChangeSet(&info, msb, m_drumMap->bankSelLGet(), v);
    }
    else
    {
        voices_->programChangeSet(&info, msb, controlChangeGet(32) & 0x7F, v);
    }
    return 0;
}

int MSynPartGs::pitchBendChangeSet(MMidEvent* e)
{
    MMidPartGs::pitchBendChangeSet(e);
    pitchSet();
    return 0;
}

int MSynPartGs::masterTuneSet(int16_t v)
{
    MMidPartGs::masterTuneSet(v);
    pitchSet();
    return 0;
}

// Both shifts are centred on 64, hence the 128: 76 and 64 give 12. keyShiftSet limits the sum to
// -24..24. Drum parts keep their shift unchanged.
void MSynPartGs::keyShiftUpdate()
{
    if (!info.drum)
        keyShiftSet(static_cast<int>(masterKeyShiftGet()) + pitchKeyShiftGet() - 128);
}

int MSynPartGs::masterKeyShiftSet(uint8_t v)
{
    MMidPartGs::masterKeyShiftSet(v);
    keyShiftUpdate();
    return 0;
}

int MSynPartGs::pitchKeyShiftSet(uint8_t v)
{
    MMidPartGs::pitchKeyShiftSet(v);
    keyShiftUpdate();
    return 0;
}

int MSynPartGs::useForRhythmPartSet(uint8_t n, MMidMapGs* map)
{
    // A drum assignment without a drum map changes nothing, the flag included.
    if (n == 0 || map)
        info.drum = n != 0 ? 1 : 0;
    MMidPartGs::useForRhythmPartSet(n, map);
    // The MIDI part has the final word: the flag set above is visible during its call, then is
    // brought into line with the role it reports.
    info.drum = rhythmGet() != 0 ? 1 : 0;
    return 0;
}
