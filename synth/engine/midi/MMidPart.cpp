/*
 * Holds the playing state of one MIDI part: controller values, selected parameter numbers, pitch
 * bend, tuning and a count of held notes. Event methods check and mask the bytes, and
 * controlChangeSet() passes a controller to its setter or simply stores it. Data entry depends on
 * earlier messages: an RPN must be selected before controllers 6 and 38 do more than get stored.
 * initialize() gives the part its defaults and is run again by the module at a reset.
 */
#include "synth/engine/midi/MMidPart.h"

#include <algorithm>

#include "synth/engine/midi/MMidModule.h"

MMidPart::MMidPart(int port, int part, MMidModule* module) : m_port(port), m_part(part), m_module(module) {}

// On false a and b are left unset, so a caller must return before using them.
bool MMidPart::twoBytes(const MMidEvent* e, uint8_t& a, uint8_t& b)
{
    if (!e || !e->data || e->length < 2)
        return false;
    a = e->data[0] & 0x7F;
    b = e->data[1] & 0x7F;
    return true;
}

// Works mostly through the setters, so the default volume of 100 also passes the volume hook. The
// general purpose controllers and the stored data entry bytes are not touched.
int MMidPart::initialize()
{
    m_held.fill(0);
    modulationSet(0);
    bankSelMSet(0);
    volumeSet(100);
    panpotSet(64);
    expressionSet(127);
    bankSelLSet(0);
    hold1Set(0);
    store(66, 0);
    store(67, 0);
    soundControl2Set(64);
    soundControl5Set(64);
    soundControl3Set(64);
    soundControl4Set(64);
    soundControl6Set(64);
    soundControl7Set(64);
    soundControl8Set(64);
    soundControl9Set(64);
    rpnNull();
    // monoSet(1) leaves 1 in controller 126, then polySet(0) makes Poly the mode. Swapped, the
    // part would start in Mono.
    monoSet(1);
    polySet(0);
    pitchBendSensitibitySet(2);
    // Centre values: 8192 is the middle of the 14-bit range and 64 of the 7-bit range.
    masterFineTuneSet(8192);
    masterCoarseTuneSet(64);
    m_program = 0;
    m_pitchBend = 8192;
    masterVolumeSet(127);
    masterPanpotSet(64);
    masterKeyShiftSet(64);
    masterTuneSet(0);
    return 0;
}

int MMidPart::noteOnSet(MMidEvent* e)
{
    uint8_t note, velocity;
    if (!twoBytes(e, note, velocity))
        return 0;
    // By the MIDI standard a note-on with velocity 0 is a note-off.
    if (velocity == 0)
        return noteOffSet(e);
    // Counting instead of flagging keeps a note struck twice held until its second note-off.
    ++m_held[note];
    return 0;
}

int MMidPart::noteOffSet(MMidEvent* e)
{
    uint8_t note, velocity;
    if (!twoBytes(e, note, velocity))
        return 0;
    // A note-off without a matching note-on must not take the count below zero.
    if (m_held[note] > 0)
        --m_held[note];
    return 0;
}

int MMidPart::allNoteOffSet()
{
    m_held.fill(0);
    return 0;
}

// Does the same as allNoteOffSet(), because only note counts are kept at this level.
int MMidPart::allSoundOffSet()
{
    m_held.fill(0);
    return 0;
}

// Deselects both parameter kinds: with the flags at 0, data entry is stored and changes nothing
// else. Writing 127 keeps controllers 98 to 101 in agreement with that.
void MMidPart::rpnNull()
{
    for (int n = 98; n <= 101; ++n)
        store(n, 127);
    m_rpn = m_nrpn = kParamNull;
    m_rpnSelected = m_nrpnSelected = 0;
}

int MMidPart::controlChangeSet(MMidEvent* e)
{
    uint8_t n, v;
    if (!twoBytes(e, n, v))
        return 0;
    switch (n)
    {
    case 0:
        return bankSelMSet(v);
    case 1:
        return modulationSet(v);
    case 6:
        // At most one flag is set, as each selection clears the other, so data entry goes to the
        // kind selected last.
        if (m_nrpnSelected)
            nrpnDataEntryMsbSet(v);
        else if (m_rpnSelected)
            rpnDataEntryMsbSet(v);
        store(6, v);
        return 0;
    case 7:
        return volumeSet(v);
    case 10:
        // A control change cannot produce pan 0; it becomes 1. The GS part address 40101C passes
        // its value to panpotSet() without this step.
        return panpotSet(v == 0 ? 1 : v);
    case 11:
        return expressionSet(v);
    case 16:
        return generalPurpose1MSet(v);
    case 17:
        return generalPurpose2MSet(v);
    case 18:
        return generalPurpose3MSet(v);
    case 19:
        return generalPurpose4MSet(v);
    case 32:
        return bankSelLSet(v);
    case 38:
        if (m_rpnSelected)
            rpnDataEntryLsbSet(v);
        store(38, v);
        return 0;
    case 48:
        return generalPurpose1LSet(v);
    case 49:
        return generalPurpose2LSet(v);
    case 50:
        return generalPurpose3LSet(v);
    case 51:
        return generalPurpose4LSet(v);
    case 64:
        return hold1Set(v);
    case 71:
        return soundControl2Set(v);
    case 72:
        return soundControl3Set(v);
    case 73:
        return soundControl4Set(v);
    case 74:
        return soundControl5Set(v);
    case 75:
        return soundControl6Set(v);
    case 76:
        return soundControl7Set(v);
    case 77:
        return soundControl8Set(v);
    case 78:
        return soundControl9Set(v);
    case 80:
        return generalPurpose5Set(v);
    case 81:
        return generalPurpose6Set(v);
    case 82:
        return generalPurpose7Set(v);
    case 83:
        return generalPurpose8Set(v);
    case 98:
    case 99:
        store(n, v);
        // Packed with 256 rather than 128, so each half fills one byte: 99 = 1 and 98 = 8 give
        // 0x0108.
        m_nrpn = static_cast<uint16_t>(m_controllers[99] * 256 + m_controllers[98]);
        m_nrpnSelected = 1;
        m_rpnSelected = 0;
        return 0;
    case 100:
    case 101:
        store(n, v);
        m_rpn = static_cast<uint16_t>(m_controllers[101] * 256 + m_controllers[100]);
        // Tested on the packed pair after either half arrives, so the null number may be sent in
        // either order.
        if (m_rpn == kParamNull)
        {
            rpnNull();
        }
        else
        {
            m_rpnSelected = 1;
            m_nrpnSelected = 0;
        }
        return 0;
    case 120:
        if (v == 0)
            allSoundOffSet();
        return 0;
    // Volume, pan, bank, program and the parameter selection stay as they are.
    case 121:
        // Reset all controllers: stored directly, no setter runs.
        m_pitchBend = 8192;
        store(1, 0);
        store(11, 127);
        store(64, 0);
        store(66, 0);
        store(67, 0);
        return 0;
    // Omni off and omni on (124 and 125) release the notes just like all notes off; no omni state
    // is kept.
    case 123:
    case 124:
    case 125:
        if (v == 0)
            allNoteOffSet();
        return 0;
    case 126:
        return monoSet(v);
    case 127:
        return polySet(v);
    // Controllers without a case of their own, such as 66 and 67, are only remembered.
    default:
        store(n, v);
        return 0;
    }
}

int MMidPart::bankSelMSet(uint8_t v)
{
    store(0, v);
    return 0;
}
int MMidPart::modulationSet(uint8_t v)
{
    store(1, v);
    return 0;
}
int MMidPart::volumeSet(uint8_t v)
{
    // The hook may change the value, so controller 7 can differ from what was sent.
    store(7, mMidCbChangeVol(static_cast<uint8_t>(m_port), static_cast<uint8_t>(m_part), v));
    return 0;
}
int MMidPart::panpotSet(uint8_t v)
{
    store(10, v);
    return 0;
}
int MMidPart::expressionSet(uint8_t v)
{
    store(11, v);
    return 0;
}
int MMidPart::generalPurpose1MSet(uint8_t v)
{
    store(16, v);
    return 0;
}
int MMidPart::generalPurpose2MSet(uint8_t v)
{
    store(17, v);
    return 0;
}
int MMidPart::generalPurpose3MSet(uint8_t v)
{
    store(18, v);
    return 0;
}
int MMidPart::generalPurpose4MSet(uint8_t v)
{
    store(19, v);
    return 0;
}
int MMidPart::bankSelLSet(uint8_t v)
{
    store(32, v);
    return 0;
}
int MMidPart::generalPurpose1LSet(uint8_t v)
{
    store(48, v);
    return 0;
}
int MMidPart::generalPurpose2LSet(uint8_t v)
{
    store(49, v);
    return 0;
}
int MMidPart::generalPurpose3LSet(uint8_t v)
{
    store(50, v);
    return 0;
}
int MMidPart::generalPurpose4LSet(uint8_t v)
{
    store(51, v);
    return 0;
}
int MMidPart::hold1Set(uint8_t v)
{
    store(64, v);
    return 0;
}
int MMidPart::soundControl2Set(uint8_t v)
{
    store(71, v);
    return 0;
}
int MMidPart::soundControl3Set(uint8_t v)
{
    store(72, v);
    return 0;
}
int MMidPart::soundControl4Set(uint8_t v)
{
    store(73, v);
    return 0;
}
int MMidPart::soundControl5Set(uint8_t v)
{
    store(74, v);
    return 0;
}
int MMidPart::soundControl6Set(uint8_t v)
{
    store(75, v);
    return 0;
}
int MMidPart::soundControl7Set(uint8_t v)
{
    store(76, v);
    return 0;
}
int MMidPart::soundControl8Set(uint8_t v)
{
    store(77, v);
    return 0;
}
int MMidPart::soundControl9Set(uint8_t v)
{
    store(78, v);
    return 0;
}
int MMidPart::generalPurpose5Set(uint8_t v)
{
    store(80, v);
    return 0;
}
int MMidPart::generalPurpose6Set(uint8_t v)
{
    store(81, v);
    return 0;
}
int MMidPart::generalPurpose7Set(uint8_t v)
{
    store(82, v);
    return 0;
}
int MMidPart::generalPurpose8Set(uint8_t v)
{
    store(83, v);
    return 0;
}

int MMidPart::rpnDataEntryMsbSet(uint8_t v)
{
    switch (m_rpn)
    {
    case 0x0000:
        return pitchBendSensitibitySet(v);
    case 0x0001:
        // An MSB clears the low 7 bits, so it has to come before the LSB: 64 gives 8192, and an
        // LSB of 5 then makes 8197.
        return masterFineTuneSet(static_cast<uint16_t>(v * 128));
    case 0x0002:
        return masterCoarseTuneSet(v);
    default:
        return 0;
    }
}

int MMidPart::rpnDataEntryLsbSet(uint8_t v)
{
    // Fine tune is the one RPN here that uses an LSB; for the others it is dropped.
    if (m_rpn == 0x0001)
        return masterFineTuneSet(static_cast<uint16_t>((m_fineTune & ~0x7F) + v));
    return 0;
}

// No NRPN has an effect here, though controlChangeSet() still stores the value as controller 6.
int MMidPart::nrpnDataEntryMsbSet(uint8_t)
{
    return 0;
}
int MMidPart::pitchBendSensitibitySet(uint8_t v)
{
    m_bendSensitivity = v;
    return 0;
}
int MMidPart::masterFineTuneSet(uint16_t v)
{
    m_fineTune = v;
    return 0;
}
int MMidPart::masterCoarseTuneSet(uint8_t v)
{
    m_coarseTune = v;
    return 0;
}

int MMidPart::monoSet(uint8_t v)
{
    // Accepts 0 to 16, the channel counts mono mode can carry; a larger value changes neither the
    // mode nor controller 126.
    if (v <= 16)
    {
        m_mode = Mono;
        store(126, v);
    }
    return 0;
}

int MMidPart::polySet(uint8_t v)
{
    // Controller 126 keeps its last number, so the current mode can be told from m_mode alone.
    if (v == 0)
        m_mode = Poly;
    return 0;
}

int MMidPart::programChangeSet(MMidEvent* e)
{
    if (!e || !e->data || e->length < 1)
        return 0;
    return programChangeSet_(e->data[0] & 0x7F);
}

// Takes the bare number, so a program can also be set without an event.
int MMidPart::programChangeSet_(uint8_t v)
{
    m_program = v;
    return 0;
}

int MMidPart::pitchBendChangeSet(MMidEvent* e)
{
    uint8_t lsb, msb;
    if (!twoBytes(e, lsb, msb))
        return 0;
    // The LSB comes first: bytes 00 40 give 64 * 128 = 8192, no bend, and 7F 7F give the maximum,
    // 16383.
    m_pitchBend = static_cast<uint16_t>(msb * 128 + lsb);
    return 0;
}

int MMidPart::masterVolumeSet(uint8_t v)
{
    // The master values have fields of their own, so a change of master volume does not overwrite
    // the part's controller 7.
    m_masterVolume = v;
    return 0;
}
int MMidPart::masterPanpotSet(uint8_t v)
{
    m_masterPan = v;
    return 0;
}
int MMidPart::masterKeyShiftSet(uint8_t v)
{
    m_masterKeyShift = v;
    return 0;
}
int MMidPart::masterTuneSet(int16_t v)
{
    m_masterTune = v;
    return 0;
}

// Finds the nearest held note, trying above the given one first and then below; the note itself is
// not considered. With 60 and 67 held, 64 gives 67 and 70 also gives 67, from the downward search.
// 255 means that no other note is held.
uint8_t MMidPart::regartNote(uint8_t note) const
{
    for (int k = note + 1; k < 128; ++k)
        if (m_held[static_cast<size_t>(k)] > 0)
            return static_cast<uint8_t>(k);
    // The limit of 128 starts the search at 127 at the highest, so a note such as 255 cannot index
    // past the table.
    for (int k = std::min<int>(note, 128) - 1; k >= 0; --k)
        if (m_held[static_cast<size_t>(k)] > 0)
            return static_cast<uint8_t>(k);
    return 255;
}
