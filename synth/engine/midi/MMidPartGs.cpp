/*
 * Notes, controllers and program changes are tested against the receive switches here, and what
 * passes goes on to the MMidPart handlers or straight to the virtual setters. On a drum part those
 * setters also write bank, program and tone map to the drum map, then ask the module to bring the
 * other parts on that map in line. m_rhythmGuard holds back that request while a part is being
 * assigned, and m_syncGuard while a program arrives from another part. Velocity is handled apart
 * from this, through a table rebuilt when depth or offset changes.
 */
#include "synth/engine/midi/MMidPartGs.h"

#include <algorithm>

#include "synth/engine/midi/MMidMapGs.h"
#include "synth/engine/midi/MMidModuleGs.h"

// The table starts zero-filled, so it is built here to make velocity lookups usable before
// initialize runs.
MMidPartGs::MMidPartGs(int port, int part, MMidModule* module)
    : MMidPart(port, part, module), m_rxPort(static_cast<uint8_t>(port)),
      m_rxChannel(static_cast<uint8_t>(part))
{
    velocitySenseTableSet();
}

MMidModuleGs* MMidPartGs::gsModule() const
{
    // Gives null when the module is not a GS module, so callers test the result before they sync.
    return dynamic_cast<MMidModuleGs*>(m_module);
}

int MMidPartGs::initialize()
{
    allNoteOffSet();
    m_rxPort = static_cast<uint8_t>(m_port);
    if (m_rxChannel != static_cast<uint8_t>(m_part))
    {
        m_rxChannel = static_cast<uint8_t>(m_part);
        allNoteOffSet();
    }
    rxPitchBendSet(1);
    rxChPressSet(1);
    rxProgramSet(1);
    rxControlSet(1);
    rxPolyPressSet(1);
    rxNoteMsgSet(1);
    rxRpnSet(1);
    rxNrpnSet(1);
    rxModulationSet(1);
    rxVolumeSet(1);
    rxPanpotSet(1);
    rxExpressionSet(1);
    rxHold1Set(1);
    rxSostenutoSet(1);
    rxSoftSet(1);
    assignModeSet(1);
    // Cleared before toneMap0NumberSet below, so drumWithMap is false there and the default 2
    // stays in this part instead of overwriting a shared drum map.
    m_rhythm = 0;
    m_drumMap = nullptr;
    pitchKeyShiftSet(64);
    pitchOffsetFineSet(128);
    velocitySenseDepthSet(64);
    velocitySenseOffsetSet(64);
    keyboardRangeLowSet(0);
    keyboardRangeHighSet(127);
    cc1ControllerNumberSet(16);
    cc2ControllerNumberSet(17);
    rxBankSelectSet(1);
    rxBankSelectLsbSet(1);
    toneMap0NumberSet(2);
    eqSet(1);
    return MMidPart::initialize();
}

int MMidPartGs::noteOffSet(MMidEvent* e)
{
    return m_rxNoteMsg == 1 ? MMidPart::noteOffSet(e) : 0;
}

int MMidPartGs::noteOnSet(MMidEvent* e)
{
    return m_rxNoteMsg == 1 ? MMidPart::noteOnSet(e) : 0;
}

int MMidPartGs::controlChangeSet(MMidEvent* e)
{
    uint8_t n, v;
    if (!twoBytes(e, n, v))
        return 0;
    // Channel mode messages (120 and up) go straight to the base, so no switch below can block an
    // all notes off (123).
    if (n >= 120 || m_rxControl != 1)
        return MMidPart::controlChangeSet(e);
    switch (n)
    {
    case 0:
        return m_rxBankSelect == 1 ? bankSelMSet(v) : 0;
    case 7:
        return m_rxVolume == 1 ? volumeSet(v) : 0;
    case 10:
        // A pan of 0 is passed on as 1, so controllers 0 and 1 give the same position.
        return m_rxPanpot == 1 ? panpotSet(v == 0 ? 1 : v) : 0;
    case 11:
        return m_rxExpression == 1 ? expressionSet(v) : 0;
    case 32:
        // With its switch off the LSB is set to 0 rather than ignored, which makes toneMap fall
        // back to m_toneMap0 on a melodic part.
        return bankSelLSet(m_rxBankSelectLsb == 1 ? v : 0);
    case 64:
        return m_rxHold1 == 1 ? hold1Set(v) : 0;
    default:
        return MMidPart::controlChangeSet(e);
    }
}

int MMidPartGs::nrpnDataEntryMsbSet(uint8_t v)
{
    // These parameters share the sound controller setters, so an override of a setter sees both
    // routes. Other numbers are ignored.
    switch (m_nrpn)
    {
    case 0x0108:
        return soundControl7Set(v);
    case 0x0109:
        return soundControl8Set(v);
    case 0x010A:
        return soundControl9Set(v);
    case 0x0120:
        return soundControl5Set(v);
    case 0x0121:
        return soundControl2Set(v);
    case 0x0163:
        return soundControl4Set(v);
    case 0x0164:
        return soundControl6Set(v);
    case 0x0166:
        return soundControl3Set(v);
    default:
        return 0;
    }
}

int MMidPartGs::monoSet(uint8_t v)
{
    // Values above 16 leave the mode unchanged; accepted ones are all stored as 1.
    if (v <= 16)
    {
        m_mode = Mono;
        store(126, 1);
    }
    return 0;
}

int MMidPartGs::programChangeSet_(uint8_t v)
{
    if (m_rxProgram != 1)
        return 0;
    MMidPart::programChangeSet_(v);
    // The map takes a program only while bank MSB is 0; otherwise the change stays in this part.
    if (drumWithMap() && m_controllers[0] == 0)
    {
        m_drumMap->programChangeSet(v);
        if (!m_rhythmGuard && !m_syncGuard)
            if (MMidModuleGs* m = gsModule())
                m->mapProgramChangeSync(m_port, m_part, v);
    }
    return 0;
}

int MMidPartGs::mapProgramChangeSync(uint8_t v)
{
    // Without this guard, programChangeSet_ would report the change to the module again and the
    // parts would keep calling each other.
    m_syncGuard = 1;
    if (m_rhythm != 0)
        programChangeSet_(v);
    m_syncGuard = 0;
    return 0;
}

int MMidPartGs::bankSelMSet(uint8_t v)
{
    if (drumWithMap())
    {
        m_drumMap->bankSelMSet(v);
        if (!m_rhythmGuard)
            if (MMidModuleGs* m = gsModule())
                m->mapBankSelMSync(m_port, m_part, v);
    }
    return MMidPart::bankSelMSet(v);
}

int MMidPartGs::bankSelLSet(uint8_t v)
{
    if (drumWithMap())
    {
        m_drumMap->bankSelLSet(v);
        if (!m_rhythmGuard)
            if (MMidModuleGs* m = gsModule())
                m->mapBankSelLSync(m_port, m_part, v);
    }
    return MMidPart::bankSelLSet(v);
}

int MMidPartGs::mapBankSelMSync(uint8_t v)
{
    // Writes the controller directly instead of through bankSelMSet, so nothing is sent back to
    // the map or module.
    if (m_rhythm != 0)
        store(0, v);
    return 0;
}

int MMidPartGs::mapBankSelLSync(uint8_t v)
{
    if (m_rhythm != 0)
        store(32, v);
    return 0;
}

int MMidPartGs::toneMap0NumberSet(uint8_t v)
{
    if (drumWithMap())
    {
        m_drumMap->toneMap0NumberSet(v);
        if (!m_rhythmGuard)
            if (MMidModuleGs* m = gsModule())
                m->toneMap0NumberSync(m_port, m_part, v);
    }
    m_toneMap0 = v;
    return 0;
}

int MMidPartGs::useForRhythmPartSet(uint8_t n, MMidMapGs* map)
{
    if (n == m_rhythm || (n != 0 && !map))
        return 0; // same assignment, or no map: nothing changes
    m_rhythmGuard = 1;
    // Ends held notes while the part still has its old map and rhythm number.
    allNoteOffSet();
    if (n == 0)
    {
        // The map is detached first, so the resets to bank 0 and program 0 cannot reach it.
        m_drumMap = nullptr;
        m_rhythm = 0;
        bankSelMSet(0);
        programChangeSet_(0);
    }
    else
    {
        m_drumMap = map;
        m_rhythm = n;
        toneMap0NumberSet(map->toneMap0NumberGet());
        // Bank comes before program because programChangeSet_ tests controller 0. The values read
        // from the map are written back to it unchanged.
        bankSelMSet(map->bankSelMGet());
        programChangeSet_(map->programGet());
    }
    m_rhythmGuard = 0;
    return 0;
}

uint8_t MMidPartGs::toneMap() const
{
    uint8_t t = 0;
    if (m_rhythm != 0)
        t = m_drumMap ? m_drumMap->bankSelLGet() : 0;
    else
        t = m_controllers[32];
    // After initialize, a melodic part with controller 32 at 0 gets tone map 2; with controller 32
    // at 3 it gets 3.
    return t != 0 ? t : m_toneMap0;
}

int MMidPartGs::rxPortSet(uint8_t v)
{
    allNoteOffSet();
    m_rxPort = v;
    return 0;
}

int MMidPartGs::rxChannelSet(uint8_t v)
{
    // Setting the same channel again leaves held notes alone, unlike rxPortSet, which ends them
    // each time.
    if (v != m_rxChannel)
    {
        m_rxChannel = v;
        allNoteOffSet();
    }
    return 0;
}

int MMidPartGs::velocitySenseDepthSet(uint8_t v)
{
    m_velSenseDepth = v;
    velocitySenseTableSet();
    return 0;
}

int MMidPartGs::velocitySenseOffsetSet(uint8_t v)
{
    m_velSenseOffset = v;
    velocitySenseTableSet();
    return 0;
}

void MMidPartGs::velocitySenseTableSet()
{
    for (int k = 0; k < 128; ++k)
    {
        // Depth 64 and offset 64 give v = k. Depth 32 turns 100 into 50, while depth 64 with
        // offset 80 gives 132, clamped to 127 so the cast to a byte cannot wrap.
        const int v = m_velSenseDepth * k / 64 + 2 * m_velSenseOffset - 128;
        m_velocityTable[static_cast<size_t>(k)] = static_cast<uint8_t>(std::clamp(v, 0, 127));
    }
}
