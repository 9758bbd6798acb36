#include "synth/engine/midi/MMidModuleGs.h"

#include <algorithm>
#include <new>

#include "synth/engine/midi/MMidMapGs.h"
#include "synth/engine/midi/MMidPartGs.h"

MMidModuleGs::MMidModuleGs(int ports, int parts, int maps)
    : MMidModule(ports, parts), m_mapsPerPort(maps < 1 ? 1 : std::min(maps, kMaxMaps))
{
}

MMidModuleGs::~MMidModuleGs()
{
    for (auto& port : m_mapSlots)
        for (MMidMapGs*& m : port)
        {
            delete m;
            m = nullptr;
        }
}

MMidPartGs* MMidModuleGs::partGsGet(int port, int part) const
{
    MMidPart* p = partGet(port, part);
    return p ? p->gsPart() : nullptr;
}

MMidMapGs* MMidModuleGs::mapGet(int port, int map) const
{
    return validPort(port) && map >= 0 && map < m_mapsPerPort ? m_mapSlots[port][map] : nullptr;
}

bool MMidModuleGs::mapSlotSet(int port, int map, MMidMapGs* m)
{
    if (!m || !validPort(port) || map < 0 || map >= m_mapsPerPort || m_mapSlots[port][map])
        return false;
    m_mapSlots[port][map] = m;
    return true;
}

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

uint32_t MMidModuleGs::dataBytesTaken(uint8_t status)
{
    switch (status & 0xF0)
    {
    case 0x80:
    case 0x90:
    case 0xB0:
    case 0xE0:
        return 2;
    case 0xC0:
        return 1;
    default:
        return 0; // key and channel pressure, system bytes: no receiver
    }
}

int MMidModuleGs::channelMessageSet(MMidEvent* e)
{
    if (!e || !e->data)
        return 0;
    const uint8_t kind = e->status & 0xF0;
    const uint32_t need = dataBytesTaken(e->status);
    if (need == 0 || e->length < need)
        return 0;
    // The parts see a copy whose data bytes are masked to 7 bits.
    uint8_t bytes[2] = {static_cast<uint8_t>(e->data[0] & 0x7F),
                        static_cast<uint8_t>(need > 1 ? e->data[1] & 0x7F : 0)};
    MMidEvent ev{e->port, e->status, need, bytes};
    const uint8_t channel = e->status & 0x0F;
    for (int q = 0; q < m_ports; ++q)
        for (int k = 0; k < m_partsPerPort; ++k)
        {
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
    unsigned s = 0;
    for (uint32_t i = 4; i <= e->length - 3; ++i)
        s += e->data[i];
    return e->data[e->length - 2] == ((0u - s) & 0x7F) ? 0 : 24;
}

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

bool MMidModuleGs::decodeDt1(const MMidEvent* e, Dt1& out) const
{
    if (!e || !e->data || e->length < 7)
        return false;
    const uint8_t* d = e->data;
    if (d[1] != m_deviceId || d[2] != 0x42 || d[3] != 0x12)
        return false;
    if (checkSum(e) != 0)
        return false;
    // 41 dev 42 12 a a a data... sum F7: three address bytes and at least
    // one parameter byte must be present.
    if (e->length < 10)
        return false;
    uint32_t a = (uint32_t{d[4]} << 16) | (uint32_t{d[5]} << 8) | d[6];
    const uint32_t available = e->length - 9;
    out = Dt1{};
    out.port = e->port;
    out.data = d + 7;
    if (a < 0x200000)
    {
        out.where = Dt1::kSystem;
        if ((a & 0xFFFFE0) == 0x000100)
        {
            out.port = static_cast<int>((a >> 4) & 15);
            out.part = blockToPart(static_cast<int>(a & 15));
        }
        else
        {
            out.port = 0;
        }
        out.address = a;
        return true;
    }
    if (a < 0x220000)
        return false; // user instruments and drum sets
    if ((a & 0xE00000) != 0x400000)
        return false;
    if ((a & 0xF00000) == 0x500000)
    {
        a &= 0xEFFFFF;
        out.port ^= 1; // the second port of a pair
    }
    const bool partBlock = a >= 0x401000 && a < 0x410000;
    if (partBlock)
    {
        out.part = blockToPart(static_cast<int>((a >> 8) & 15));
        a &= 0xEFF0FF;
    }
    const int need = gsParameterBytes(a);
    if (available < static_cast<uint32_t>(need))
        return false; // too short for the bytes it sets
    for (int i = 0; i < need; ++i)
        out.bytes[i] = d[7 + i] & 0x7F;
    out.address = a;
    if (a >= 0x400000 && a < 0x401000)
        out.where = Dt1::kCommon;
    else if (partBlock)
        out.where = Dt1::kPart;
    else
        return false; // drum setup and the rest
    return true;
}

int MMidModuleGs::rolandSystemExclusiveMessageSet(MMidEvent* e)
{
    Dt1 m;
    if (!decodeDt1(e, m))
        return 0;
    switch (m.where)
    {
    case Dt1::kSystem:
        return gsSystemParameterSet(m.port, m.part, m.address, m.data);
    case Dt1::kCommon:
        return gsPatchCommonParameterSet(m.port, m.address, m.bytes);
    default:
        return gsPatchPartParameterSet(m.port, m.part, m.address, m.bytes);
    }
}

MMidEffect::Kind MMidModuleGs::partParameterKind(uint32_t address, uint8_t value) const
{
    if ((address & 0xFFFF00) == 0x404000)
        return address == 0x404000 || address == 0x404001 || address == 0x404020 ? MMidEffect::kValue
                                                                                : MMidEffect::kVoid;
    if ((address & 0xFFFF00) != 0x401000)
        return MMidEffect::kVoid;
    const uint32_t n = address & 0xFF;
    switch (n)
    {
    case 0x02:
        return MMidEffect::kMoves; // the receive channel
    case 0x15:
        // The rhythm assignment; a map number beyond the port's drum maps
        // names no map.
        return value <= m_mapsPerPort ? MMidEffect::kMoves : MMidEffect::kVoid;
    case 0x13:
        return value <= 1 ? MMidEffect::kReceive : MMidEffect::kVoid; // mono / poly
    case 0x01:
    case 0x10:
    case 0x18:
    case 0x21:
    case 0x22:
        return MMidEffect::kVoid;
    default:
        break;
    }
    // Receive switches, assign mode, controller assignments, bank select
    // receive: what they set decides how later messages are taken.
    if ((n >= 0x03 && n <= 0x14) || n == 0x1F || n == 0x20 || n == 0x23 || n == 0x24)
        return MMidEffect::kReceive;
    if (n == 0x00 || (n >= 0x16 && n <= 0x1E) || n == 0x2A || (n >= 0x30 && n <= 0x37))
        return MMidEffect::kValue;
    return MMidEffect::kVoid;
}

const MMidPartGs* MMidModuleGs::partHearing(int channel) const
{
    for (int k = 0; k < m_partsPerPort; ++k)
        if (const MMidPartGs* p = partGsGet(0, k); p && p->canReceiveEvent(0, uint8_t(channel)))
            return p;
    return nullptr;
}

int MMidModuleGs::heldOf(int channel, uint8_t key) const
{
    const MMidPartGs* p = partHearing(channel);
    return p ? p->heldNoteCount(key) : -1;
}

MMidEffect MMidModuleGs::effectOf(const MMidEvent& e) const
{
    MMidEffect x;
    if (!e.data)
        return x;
    if ((e.status & 0xF0) != 0xF0)
    {
        const uint8_t kind = e.status & 0xF0, channel = e.status & 0x0F;
        const uint32_t need = dataBytesTaken(e.status);
        if (need == 0 || e.length < need)
            return x;
        const uint8_t a = e.data[0] & 0x7F, v = need > 1 ? e.data[1] & 0x7F : 0;
        x.channel = channel;
        switch (kind)
        {
        case 0x80:
            return {MMidEffect::kNoteOff, channel, a};
        case 0x90:
            return {v == 0 ? MMidEffect::kNoteOff : MMidEffect::kNoteOn, channel, a};
        case 0xC0:
            return {MMidEffect::kProgram, channel, MMidEffect::channelKey(channel, MMidEffect::kProgramKey)};
        case 0xE0:
            return {MMidEffect::kValue, channel, MMidEffect::channelKey(channel, MMidEffect::kBend)};
        default:
            break;
        }
        x.key = MMidEffect::cc(channel, a);
        switch (a)
        {
        case 6:
        case 38:
            x.kind = MMidEffect::kData;
            break;
        case 64:
            x.kind = v >= 64 ? MMidEffect::kPedalDown : MMidEffect::kPedalUp;
            break;
        case 120:
            x.kind = v == 0 ? MMidEffect::kSoundOff : MMidEffect::kVoid;
            break;
        case 121:
            x.kind = MMidEffect::kResetControllers;
            break;
        case 123:
        case 124:
        case 125:
            x.kind = v == 0 ? MMidEffect::kNotesOff : MMidEffect::kVoid;
            break;
        case 126:
        case 127:
            // Mono takes 0..16 voices, poly only 0; other values are ignored.
            x.kind = (a == 126 ? v <= 16 : v == 0) ? MMidEffect::kValue : MMidEffect::kVoid;
            x.key = MMidEffect::channelKey(channel, MMidEffect::kMode);
            break;
        default:
            x.kind = MMidEffect::kValue;
            break;
        }
        return x;
    }
    if (e.status != 0xF0 || e.length < 2)
        return x;
    const uint8_t* d = e.data;
    if (d[0] == 0x41)
    {
        Dt1 m;
        if (!decodeDt1(&e, m) || m.where == Dt1::kSystem)
            return x;
        if (m.where == Dt1::kCommon)
        {
            switch (m.address)
            {
            case 0x400000:
                return {MMidEffect::kValue, 0, MMidEffect::kMasterTune};
            case 0x400004:
                return {MMidEffect::kValue, 0, MMidEffect::kMasterVolume};
            case 0x400005:
                return {MMidEffect::kValue, 0, MMidEffect::kMasterKeyShift};
            case 0x400006:
                return {MMidEffect::kValue, 0, MMidEffect::kMasterPan};
            case 0x40007F:
                return {MMidEffect::kReset, 0, 0};
            default:
                return x;
            }
        }
        if (!validPart(m.port, m.part))
            return x;
        x.kind = partParameterKind(m.address, m.bytes[0]);
        if (x.kind == MMidEffect::kVoid)
            return x;
        const uint32_t second = m.address == 0x404000 ? 0 : m.address == 0x404001 ? 1 : 2;
        const uint32_t parameter = m.address >= 0x404000 ? 256 + second : m.address & 0xFF;
        x.key = MMidEffect::gsKey(unsigned(m.port), unsigned(m.part), parameter);
        x.channel = m.bytes[0];
        return x;
    }
    if (d[0] == 0x7E && e.length >= 4 && d[1] == 0x7F && d[2] == 0x09 && (d[3] == 0x01 || d[3] == 0x02))
        return {MMidEffect::kReset, 0, 0};
    if (d[0] == 0x7F && e.length >= 6 && d[1] == 0x7F && d[2] == 0x04)
    {
        switch (d[3])
        {
        case 0x01:
            return {MMidEffect::kValue, 0, MMidEffect::kMasterVolume};
        case 0x02:
            return {MMidEffect::kValue, 0, MMidEffect::kMasterPan};
        case 0x04:
            return {MMidEffect::kValue, 0, MMidEffect::kMasterKeyShift};
        default:
            return x;
        }
    }
    return x;
}

int MMidModuleGs::gsSystemParameterSet(int port, int part, uint32_t, const uint8_t*)
{
    return port >= m_ports || part >= m_partsPerPort ? 22 : 0;
}

int MMidModuleGs::gsPatchCommonParameterSet(int port, uint32_t address, const uint8_t* d)
{
    switch (address)
    {
    case 0x400000:
    {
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
    MMidPartGs* x = validPart(port, part) ? partGsGet(port, part) : nullptr;
    if (!x)
        return 22;
    const uint8_t v = d[0];
    if (partParameterKind(address, v) == MMidEffect::kVoid)
        return 0; // a parameter the part does not take
    switch (address)
    {
    case 0x401000:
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
        if (v == 0)
            x->monoSet(1);
        else if (v == 1)
            x->polySet(0);
        break;
    case 0x401014:
        x->assignModeSet(v);
        break;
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
        x->masterFineTuneSet(static_cast<uint16_t>(v * 128 + d[1]));
        break;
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
                if (k == 9)
                    gs->useForRhythmPartSet(1, m_mapSlots[q][0]);
                else
                    gs->useForRhythmPartSet(0, nullptr);
                if (gm)
                {
                    gs->rxNrpnSet(0);
                    gs->rxBankSelectSet(0);
                    gs->rxBankSelectLsbSet(0);
                }
            }
        }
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
    const MMidPartGs* src = partGsGet(port, part);
    if (!src || src->drumMap() == -1)
        return 0;
    for (int k = 0; k < m_partsPerPort; ++k)
    {
        if (k == part)
            continue;
        MMidPartGs* other = partGsGet(port, k);
        if (other && other->drumMap() == src->drumMap())
            apply(*other);
    }
    return 0;
}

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

int MMidModuleGs::toneMap0NumberSync(int port, int part, uint8_t v)
{
    return syncDrumParts(port, part, [v](MMidPartGs& p) { p.toneMap0NumberSync(v); });
}
