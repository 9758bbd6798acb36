/*
 * Wraps the engine part's setters so that each change also reaches the parameter table and the
 * editor. A setter first calls the base class, then scales its raw argument to the table's
 * normalized range and hands it to mirror, which adds the part number to find the record. Event
 * handlers only pass the event on and flash the light. Every override returns the engine's own
 * result unchanged. The core pointer is used unchecked, so the core must be there whenever the
 * engine drives the part.
 */
#include "synth/plugin/qn_16Part.h"

#include "synth/plugin/qn_16Core.h"
#include "synth/plugin/qn_16EditorLink.h"

qn_16Part::qn_16Part(int port, int part, MSynModuleGs* module, qn_16Core* core)
    : MSynPartGs(port, part, module), core_(core)
{
}

qn_16Part::~qn_16Part() = default;

// Records of one kind lie next to each other, one for each part: base + 3 is the record of part
// number 3. The table is updated even with no editor attached, so an editor opened later can read
// the current value.
void qn_16Part::mirror(int base, float value)
{
    const int index = base + partGet();
    core_->mirrorValue(index, value);
    if (qn_16EditorLink* e = core_->editorGet())
        e->setParameter(index, value);
}

void qn_16Part::flash()
{
    if (qn_16EditorLink* e = core_->editorGet())
        e->midiIn(partGet());
}

bool qn_16Part::ignoreBankSelect() const
{
    return core_->getParameterNormalized(qn_16Core::kIgnoreBankSelect) >= 0.5f;
}

int qn_16Part::noteOffSet(MMidEvent* e)
{
    const int r = MSynPartGs::noteOffSet(e);
    flash();
    return r;
}

int qn_16Part::noteOnSet(MMidEvent* e)
{
    const int r = MSynPartGs::noteOnSet(e);
    flash();
    return r;
}

int qn_16Part::controlChangeSet(MMidEvent* e)
{
    const int r = MSynPartGs::controlChangeSet(e);
    flash();
    return r;
}

int qn_16Part::pitchBendChangeSet(MMidEvent* e)
{
    const int r = MSynPartGs::pitchBendChangeSet(e);
    flash();
    return r;
}

// The replacement comes before both the engine call and the mirror, so an ignored bank select
// leaves the engine and the table agreeing on the kept bank.
int qn_16Part::bankSelMSet(uint8_t v)
{
    if (ignoreBankSelect())
        v = controlChangeGet(0);
    const int r = MSynPartGs::bankSelMSet(v);
    mirror(qn_16Core::kBankMsb, v / 127.0f);
    return r;
}

// Unlike bankSelMSet, this applies v as given and does not consult the ignore setting.
int qn_16Part::mapBankSelMSync(uint8_t v)
{
    const int r = MSynPartGs::mapBankSelMSync(v);
    mirror(qn_16Core::kBankMsb, v / 127.0f);
    return r;
}

int qn_16Part::bankSelLSet(uint8_t v)
{
    if (ignoreBankSelect())
        v = controlChangeGet(32);
    const int r = MSynPartGs::bankSelLSet(v);
    mirror(qn_16Core::kBankLsb, v / 127.0f);
    return r;
}

int qn_16Part::programChangeSet_(uint8_t p)
{
    const int r = MSynPartGs::programChangeSet_(p);
    mirror(qn_16Core::kProgram, p / 127.0f);
    flash();
    return r;
}

int qn_16Part::volumeSet(uint8_t v)
{
    const int r = MSynPartGs::volumeSet(v);
    mirror(qn_16Core::kVol, v / 127.0f);
    return r;
}

int qn_16Part::panpotSet(uint8_t v)
{
    const int r = MSynPartGs::panpotSet(v);
    mirror(qn_16Core::kPan, v / 127.0f);
    return r;
}

int qn_16Part::masterCoarseTuneSet(uint8_t v)
{
    const int r = MSynPartGs::masterCoarseTuneSet(v);
    // Centres 64 on 0.5, with 24 steps to either end: 40 gives 0, 76 gives 0.75 and 88 gives 1.
    mirror(qn_16Core::kKey, (static_cast<float>(v) - 64.0f) * 0.5f / 24.0f + 0.5f);
    return r;
}

int qn_16Part::masterFineTuneSet(uint16_t v)
{
    const int r = MSynPartGs::masterFineTuneSet(v);
    // The value has 14 bits, so 16383 maps to 1 and the centre 8192 lands just above 0.5.
    mirror(qn_16Core::kTune, v / 16383.0f);
    return r;
}

int qn_16Part::pitchBendSensitibitySet(uint8_t v)
{
    const int r = MSynPartGs::pitchBendSensitibitySet(v);
    // The range is 0 to 24, so 12 gives 0.5; dividing by 127 as elsewhere would misplace the knob.
    mirror(qn_16Core::kBend, v / 24.0f);
    return r;
}

// The sound controller numbers do not follow envelope order: 4 is attack, 6 decay and 3 release.
int qn_16Part::soundControl4Set(uint8_t v)
{
    const int r = MSynPartGs::soundControl4Set(v);
    mirror(qn_16Core::kAttack, v / 127.0f);
    return r;
}

int qn_16Part::soundControl6Set(uint8_t v)
{
    const int r = MSynPartGs::soundControl6Set(v);
    mirror(qn_16Core::kDecay, v / 127.0f);
    return r;
}

int qn_16Part::soundControl3Set(uint8_t v)
{
    const int r = MSynPartGs::soundControl3Set(v);
    mirror(qn_16Core::kRelease, v / 127.0f);
    return r;
}

int qn_16Part::soundControl5Set(uint8_t v)
{
    const int r = MSynPartGs::soundControl5Set(v);
    mirror(qn_16Core::kCutoff, v / 127.0f);
    return r;
}

int qn_16Part::soundControl2Set(uint8_t v)
{
    const int r = MSynPartGs::soundControl2Set(v);
    mirror(qn_16Core::kQ, v / 127.0f);
    return r;
}

int qn_16Part::soundControl7Set(uint8_t v)
{
    const int r = MSynPartGs::soundControl7Set(v);
    mirror(qn_16Core::kVibRate, v / 127.0f);
    return r;
}

int qn_16Part::soundControl8Set(uint8_t v)
{
    const int r = MSynPartGs::soundControl8Set(v);
    mirror(qn_16Core::kVibDepth, v / 127.0f);
    return r;
}

int qn_16Part::soundControl9Set(uint8_t v)
{
    const int r = MSynPartGs::soundControl9Set(v);
    mirror(qn_16Core::kVibDelay, v / 127.0f);
    return r;
}

int qn_16Part::useForRhythmPartSet(uint8_t mode, MMidMapGs* map)
{
    const int r = MSynPartGs::useForRhythmPartSet(mode, map);
    // Three modes share the range: 0, 1 and 2 become 0, 0.5 and 1.
    mirror(qn_16Core::kType, mode / 2.0f);
    return r;
}
