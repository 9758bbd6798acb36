/*
 * Adds drum maps and GS messages to the base module's routing. A channel message is
 * length-checked, copied with masked data and offered to every GS part, and each part decides
 * whether it listens to that channel. A DT1 message has its address reduced to a form shared by
 * all parts and is then dispatched to a master setter, a part setter or a reset. Resets run under
 * m_resetting, which silences drum part synchronisation and the pan and tune broadcasts. Maps must
 * be in their slots before a reset, since it hands the first one to part 9.
 */
#include "synth/engine/midi/MMidModuleGs.h"

#include <algorithm>
#include <new>

#include "synth/engine/midi/MMidMapGs.h"
#include "synth/engine/midi/MMidPartGs.h"

// At least one map per port is guaranteed, which reset() relies on when it gives slot 0 to part 9.
MMidModuleGs::MMidModuleGs(int ports, int parts, int maps)
    : MMidModule(ports, parts), m_mapsPerPort(maps < 1 ? 1 : std::min(maps, kMaxMaps))
{
}

// Maps go before parts: the base destructor deletes the parts after this body has run, so a part's
// destructor must not touch its map.
MMidModuleGs::~MMidModuleGs()
{
    for (auto& port : m_mapSlots)
        for (MMidMapGs*& m : port)
        {
            delete m;
            m = nullptr;
        }
}

// Null means bad indexes, an empty slot or a part whose gsPart() gives none, so callers have to
// check the result.
MMidPartGs* MMidModuleGs::partGsGet(int port, int part) const
{
    MMidPart* p = partGet(port, part);
    return p ? p->gsPart() : nullptr;
}

MMidMapGs* MMidModuleGs::mapGet(int port, int map) const
{
    return validPort(port) && map >= 0 && map < m_mapsPerPort ? m_mapSlots[port][map] : nullptr;
}

// On true the module owns the map and deletes it in its destructor; on false the caller keeps it.
bool MMidModuleGs::mapSlotSet(int port, int map, MMidMapGs* m)
{
    if (!m || !validPort(port) || map < 0 || map >= m_mapsPerPort || m_mapSlots[port][map])
        return false;
    m_mapSlots[port][map] = m;
    return true;
}

// Does not call the base version, which would fill empty slots with plain MMidPart objects and end
// in a GM reset. Parts and maps are created first and a GS reset follows. An allocation failure
// returns 18 before any reset.
int MMidModuleGs::initialize()
{
    for (int q = 0; q < m_ports; ++q)
    {
        for (int k = 0; k < m_partsPerPort; ++k)
            if (!m_partSlots[q][k])
            {
                m_partSlots[q][k] = new (std::nothrow) MMidPartGs(q, k, this);
                if (!m_partSlots[q][k])
                    return 18;
            }
        for (int m = 0; m < m_mapsPerPort; ++m)
            if (!m_mapSlots[q][m])
            {
                m_mapSlots[q][m] = new (std::nothrow) MMidMapGs(q, m, this);
                if (!m_mapSlots[q][m])
                    return 18;
            }
    }
    for (int q = 0; q < m_ports; ++q)
        modeSetSet(q);
    m_deviceId = 0x10;
    return 0;
}

// ------------------------------------------------------------------ messages

int MMidModuleGs::channelMessageSet(MMidEvent* e)
{
    if (!e || !e->data)
        return 0;
    const uint8_t kind = e->status & 0xF0;
    uint32_t need;
    // need is the number of data bytes the message kind must bring, so a short message is dropped
    // before data[1] is read.
    switch (kind)
    {
    case 0x80:
    case 0x90:
    case 0xB0:
    case 0xE0:
        need = 2;
        break;
    case 0xC0:
        need = 1;
        break;
    default:
        return 0; // key and channel pressure, system bytes: no receiver
    }
    if (e->length < need)
        return 0;
    // The parts see a copy whose data bytes are masked to 7 bits.
    uint8_t bytes[2] = {static_cast<uint8_t>(e->data[0] & 0x7F),
                        static_cast<uint8_t>(need > 1 ? e->data[1] & 0x7F : 0)};
    // ev points at the local array and is valid only during this call. Its length is need, so
    // surplus bytes are hidden from the parts.
    MMidEvent ev{e->port, e->status, need, bytes};
    const uint8_t channel = e->status & 0x0F;
    for (int q = 0; q < m_ports; ++q)
        for (int k = 0; k < m_partsPerPort; ++k)
        {
            // The channel is not a part index here: several parts may accept the same channel, and
            // each of them then gets the message.
            MMidPartGs* p = partGsGet(q, k);
            if (!p || !p->canReceiveEvent(e->port, channel))
                continue;
            switch (kind)
            {
            case 0x80:
                p->noteOffSet(&ev);
                break;
            case 0x90:
                p->noteOnSet(&ev);
                break;
            case 0xB0:
                p->controlChangeSet(&ev);
                break;
            case 0xE0:
                p->pitchBendChangeSet(&ev);
                break;
            case 0xC0:
                // Program change is the one kind whose receive switch is tested here; the others
                // go to the part once canReceiveEvent() agrees.
                if (p->rxProgramGet() == 1)
                    p->programChangeSet(&ev);
                break;
            default:
                break;
            }
        }
    return 0;
}

int MMidModuleGs::systemExclusiveMessageSet(MMidEvent* e)
{
    if (!e || !e->data || e->length < 2)
        return 0;
    // 0x41 is the manufacturer ID that opens GS messages; other system exclusive falls back to the
    // universal messages of the base module.
    if (e->data[0] == 0x41)
        rolandSystemExclusiveMessageSet(e);
    else
        MMidModule::systemExclusiveMessageSet(e);
    return 0;
}

int MMidModuleGs::checkSum(const MMidEvent* e)
{
    if (!e || !e->data || e->length < 7)
        return 24;
    // Adds address and parameter bytes, from index 4 up to the byte before the checksum at length
    // - 2. For the GS reset 41 10 42 12 40 00 7F 00 41 F7 the sum is 0xBF, and -0xBF & 0x7F = 0x41
    // matches. The minimum length of 7 keeps length - 3 from wrapping.
    unsigned s = 0;
    for (uint32_t i = 4; i <= e->length - 3; ++i)
        s += e->data[i];
    return e->data[e->length - 2] == ((0u - s) & 0x7F) ? 0 : 24;
}

// Expects an address whose part block is already cleared, since 0x401000 stands for all the parts.
// Unlisted addresses count as one byte.
int MMidModuleGs::gsParameterBytes(uint32_t address)
{
    switch (address)
    {
    case 0x400000:
        return 4;
    case 0x401000:
    case 0x40102A:
        return 2;
    default:
        return 1;
    }
}

int MMidModuleGs::rolandSystemExclusiveMessageSet(MMidEvent* e)
{
    if (!e || !e->data || e->length < 7)
        return 0;
    const uint8_t* d = e->data;
    if (d[1] != m_deviceId || d[2] != 0x42 || d[3] != 0x12)
        return 0;
    if (checkSum(e) != 0)
        return 0;
    // 41 dev 42 12 a a a data... sum F7: three address bytes and at least
    // one parameter byte must be present.
    if (e->length < 10)
        return 0;
    uint32_t a = (uint32_t{d[4]} << 16) | (uint32_t{d[5]} << 8) | d[6];
    // Nine bytes are not parameters: four of header, three of address, the checksum and F7.
    const uint32_t available = e->length - 9;
    int p = e->port;

    if (a < 0x200000)
    {
        int port = 0, part = 0;
        // Addresses 000100 to 00011F name a part: bit 4 picks the port and the low nibble the
        // block. 000112 gives port 1 and block 2, which is part 1.
        if ((a & 0xFFFFE0) == 0x000100)
        {
            port = static_cast<int>((a >> 4) & 15);
            part = blockToPart(static_cast<int>(a & 15));
        }
        return gsSystemParameterSet(port, part, a, d + 7);
    }
    if (a < 0x220000)
        return 0; // user instruments and drum sets
    // Lets only 400000 to 5FFFFF through.
    if ((a & 0xE00000) != 0x400000)
        return 0;
    // The 50 range mirrors the 40 range, so it is folded onto the same addresses with the port
    // flipped. In a module with one port, port 0 turns into 1 and a part address then ends with 22
    // in gsPatchPartParameterSet().
    if ((a & 0xF00000) == 0x500000)
    {
        a &= 0xEFFFFF;
        p ^= 1; // the second port of a pair
    }
    int part = 0;
    const bool partBlock = a >= 0x401000 && a < 0x410000;
    if (partBlock)
    {
        // Bits 8 to 11 hold the part block, and clearing them leaves one address for all the
        // parts: 401115 is block 1, so part 0, and becomes 401015.
        part = blockToPart(static_cast<int>((a >> 8) & 15));
        a &= 0xEFF0FF;
    }
    // Looked up after the folding, because gsParameterBytes() knows only folded addresses. Bytes
    // beyond need are ignored, not carried on to the next address.
    const int need = gsParameterBytes(a);
    if (available < static_cast<uint32_t>(need))
        return 0; // too short for the bytes it sets
    uint8_t bytes[4] = {};
    for (int i = 0; i < need; ++i)
        bytes[i] = d[7 + i] & 0x7F;

    if (a >= 0x400000 && a < 0x401000)
        return gsPatchCommonParameterSet(p, a, bytes);
    if (partBlock)
        return gsPatchPartParameterSet(p, part, a, bytes);
    return 0; // drum setup and the rest
}

int MMidModuleGs::gsSystemParameterSet(int port, int part, uint32_t, const uint8_t*)
{
    // Only the indexes are checked: 22 for a port or part beyond the module, otherwise 0, with
    // nothing changed.
    return port >= m_ports || part >= m_partsPerPort ? 22 : 0;
}

int MMidModuleGs::gsPatchCommonParameterSet(int port, uint32_t address, const uint8_t* d)
{
    switch (address)
    {
    case 0x400000:
    {
        // The bytes carry nibbles, high one first, with 1024 standing for no detune: 00 04 00 00
        // gives 0 and 00 07 0E 08 gives 2024 - 1024 = 1000.
        const int t = d[0] * 4096 + (d[1] & 15) * 256 + (d[2] & 15) * 16 + (d[3] & 15) - 1024;
        masterTuneSet(port, static_cast<int16_t>(t));
        break;
    }
    case 0x400004:
        masterVolumeSet(port, d[0]);
        break;
    case 0x400005:
        masterKeyShiftSet(port, d[0]);
        break;
    case 0x400006:
        masterPanpotSet(port, d[0]);
        break;
    // The data byte is not looked at, so any value triggers the reset.
    case 0x40007F:
        modeSetSet(port);
        break;
    default:
        break;
    }
    return 0;
}

int MMidModuleGs::gsPatchPartParameterSet(int port, int part, uint32_t address, const uint8_t* d)
{
    // The port comes from the event, possibly flipped, so this test also guards the direct
    // m_mapSlots access below.
    MMidPartGs* x = validPart(port, part) ? partGsGet(port, part) : nullptr;
    if (!x)
        return 22;
    const uint8_t v = d[0];
    switch (address)
    {
    case 0x401000:
        // The bank goes in before the program, as in MIDI, where a bank select takes effect with
        // the program change after it.
        x->bankSelMSet(v);
        x->programChangeSet_(d[1]);
        break;
    case 0x401002:
        x->rxChannelSet(v);
        break;
    case 0x401003:
        x->rxPitchBendSet(v);
        break;
    case 0x401004:
        x->rxChPressSet(v);
        break;
    case 0x401005:
        x->rxProgramSet(v);
        break;
    case 0x401006:
        x->rxControlSet(v);
        break;
    case 0x401007:
        x->rxPolyPressSet(v);
        break;
    case 0x401008:
        x->rxNoteMsgSet(v);
        break;
    case 0x401009:
        x->rxRpnSet(v);
        break;
    case 0x40100A:
        x->rxNrpnSet(v);
        break;
    case 0x40100B:
        x->rxModulationSet(v);
        break;
    case 0x40100C:
        x->rxVolumeSet(v);
        break;
    case 0x40100D:
        x->rxPanpotSet(v);
        break;
    case 0x40100E:
        x->rxExpressionSet(v);
        break;
    case 0x40100F:
        x->rxHold1Set(v);
        break;
    case 0x401011:
        x->rxSostenutoSet(v);
        break;
    case 0x401012:
        x->rxSoftSet(v);
        break;
    case 0x401013:
        // Values above 1 are ignored. The arguments are those of the mode controllers;
        // MMidPart::polySet() reacts to 0 alone.
        if (v == 0)
            x->monoSet(1);
        else if (v == 1)
            x->polySet(0);
        break;
    case 0x401014:
        x->assignModeSet(v);
        break;
    // Values count maps from 1 while the slots count from 0, so 2 selects slot 1.
    case 0x401015:
        // A map number beyond the port's drum maps names no map: ignored.
        if (v == 0)
            x->useForRhythmPartSet(0, nullptr);
        else if (v <= m_mapsPerPort)
            x->useForRhythmPartSet(v, m_mapSlots[port][v - 1]);
        break;
    case 0x401016:
        x->pitchKeyShiftSet(v);
        break;
    case 0x401017:
        x->pitchOffsetFineSet(v);
        break;
    case 0x401019:
        x->volumeSet(v);
        break;
    case 0x40101A:
        x->velocitySenseDepthSet(v);
        break;
    case 0x40101B:
        x->velocitySenseOffsetSet(v);
        break;
    case 0x40101C:
        x->panpotSet(v);
        break;
    case 0x40101D:
        x->keyboardRangeLowSet(v);
        break;
    case 0x40101E:
        x->keyboardRangeHighSet(v);
        break;
    case 0x40101F:
        x->cc1ControllerNumberSet(v);
        break;
    case 0x401020:
        x->cc2ControllerNumberSet(v);
        break;
    case 0x401023:
        x->rxBankSelectSet(v);
        break;
    case 0x401024:
        x->rxBankSelectLsbSet(v);
        break;
    case 0x40102A:
        // Two 7-bit halves, high one first: 40 00 gives 64 * 128 = 8192, the centre that
        // MMidPart::initialize() also sets.
        x->masterFineTuneSet(static_cast<uint16_t>(v * 128 + d[1]));
        break;
    // These addresses do not follow the sound control numbers: 30 leads to control 7, which
    // MMidPart stores as controller 76, and 33 to control 2, stored as 71. Check each pair singly
    // when changing this block.
    case 0x401030:
        x->soundControl7Set(v);
        break;
    case 0x401031:
        x->soundControl8Set(v);
        break;
    case 0x401032:
        x->soundControl5Set(v);
        break;
    case 0x401033:
        x->soundControl2Set(v);
        break;
    case 0x401034:
        x->soundControl4Set(v);
        break;
    case 0x401035:
        x->soundControl6Set(v);
        break;
    case 0x401036:
        x->soundControl3Set(v);
        break;
    case 0x401037:
        x->soundControl9Set(v);
        break;
    // Addresses 40 4x pass through the same folding as 40 1x, since the part block test spans
    // 401000 to 40FFFF.
    case 0x404000:
        x->bankSelLSet(v);
        break;
    case 0x404001:
        x->toneMap0NumberSet(v);
        break;
    case 0x404020:
        x->eqSet(v);
        break;
    default:
        break;
    }
    return 0;
}

// -------------------------------------------------------------------- resets

void MMidModuleGs::reset(bool gm)
{
    // While this is set, syncDrumParts() does nothing, so a part being reset cannot alter others
    // on its map, and masterPanpotSet() and masterTuneSet() only record their values.
    m_resetting = 1;
    for (int q = 0; q < m_ports; ++q)
    {
        for (int m = 0; m < m_mapsPerPort; ++m)
            if (MMidMapGs* map = m_mapSlots[q][m])
                map->initialize();
        for (int k = 0; k < m_partsPerPort; ++k)
        {
            MMidPart* part = m_partSlots[q][k];
            if (!part)
                continue;
            part->initialize();
            if (MMidPartGs* gs = part->gsPart())
            {
                // Part 9, which is block 0 in the part addresses, becomes the drum part on the
                // port's first map; the others get no map. This comes after initialize() so that
                // it has the last word.
                if (k == 9)
                    gs->useForRhythmPartSet(1, m_mapSlots[q][0]);
                else
                    gs->useForRhythmPartSet(0, nullptr);
                // A GM reset also switches off reception of NRPN and both bank select messages; a
                // GS reset leaves them as initialize() set them.
                if (gm)
                {
                    gs->rxNrpnSet(0);
                    gs->rxBankSelectSet(0);
                    gs->rxBankSelectLsbSet(0);
                }
            }
        }
        // The setters cover all ports, so parts of a later port are written here and then
        // initialized in their own pass. The last pass writes every port again, which leaves the
        // right volume and key shift behind.
        masterTuneSet(q, 0);
        masterVolumeSet(q, 127);
        masterKeyShiftSet(q, 64);
        masterPanpotSet(q, 64);
    }
    m_resetting = 0;
}

int MMidModuleGs::modeSetSet(int)
{
    reset(false);
    return 0;
}

int MMidModuleGs::gmResetSet(int)
{
    reset(true);
    return 0;
}

// -------------------------------------------------------- drum-map keeping

template <class F> int MMidModuleGs::syncDrumParts(int port, int part, F&& apply)
{
    if (m_resetting)
        return 0;
    // A drumMap() of -1 marks a part without a map, which has no one to keep in step. Maps belong
    // to a port, so only parts of the same port are compared.
    const MMidPartGs* src = partGsGet(port, part);
    if (!src || src->drumMap() == -1)
        return 0;
    for (int k = 0; k < m_partsPerPort; ++k)
    {
        if (k == part)
            continue;
        // apply must not lead back into the module's sync methods, or parts sharing a map could
        // call each other without end.
        MMidPartGs* other = partGsGet(port, k);
        if (other && other->drumMap() == src->drumMap())
            apply(*other);
    }
    return 0;
}

// The part method of the same name makes the change on each receiving part. The result is 0
// whether or not a part was changed.
int MMidModuleGs::mapBankSelMSync(int port, int part, uint8_t v)
{
    return syncDrumParts(port, part, [v](MMidPartGs& p) { p.mapBankSelMSync(v); });
}

int MMidModuleGs::mapBankSelLSync(int port, int part, uint8_t v)
{
    return syncDrumParts(port, part, [v](MMidPartGs& p) { p.mapBankSelLSync(v); });
}

int MMidModuleGs::mapProgramChangeSync(int port, int part, uint8_t v)
{
    return syncDrumParts(port, part, [v](MMidPartGs& p) { p.mapProgramChangeSync(v); });
}

// Kept in step like bank and program, because MMidMapGs holds all of them once per map.
int MMidModuleGs::toneMap0NumberSync(int port, int part, uint8_t v)
{
    return syncDrumParts(port, part, [v](MMidPartGs& p) { p.toneMap0NumberSync(v); });
}
