/*
 * Routes incoming MIDI to the part slots and spreads the master settings over them. Channel
 * messages go to the part whose index equals the channel, while universal system exclusive is
 * decoded into GM resets or calls to the master setters. Each master setter writes to the parts
 * and records the value per port; volume and key shift pass a process-wide hook first. Empty slots
 * are skipped, so messages reach nothing until partSlotSet() or initialize() has filled them.
 */
#include "synth/engine/midi/MMidModule.h"

#include <algorithm>
#include <new>

#include "synth/engine/midi/MMidPart.h"

namespace
{

struct Hook
{
    MMidCb cb = nullptr;
    void* context = nullptr;
};

Hook g_masterVolHook, g_masterKeyHook, g_volHook;

// The hook's result replaces the value for the caller. A null cb counts as no hook, so installing
// null removes one.
uint8_t applyHook(const Hook& h, uint8_t port, uint8_t part, uint8_t value)
{
    return h.cb ? static_cast<uint8_t>(h.cb(port, part, value, h.context) & 0xFF) : value;
}

} // namespace

void mMidCbChangeMasterVolSet(MMidCb cb, void* context)
{
    g_masterVolHook = {cb, context};
}
void mMidCbChangeMasterKeySet(MMidCb cb, void* context)
{
    g_masterKeyHook = {cb, context};
}
void mMidCbChangeVolSet(MMidCb cb, void* context)
{
    g_volHook = {cb, context};
}
uint8_t mMidCbChangeMasterVol(uint8_t port, uint8_t part, uint8_t value)
{
    return applyHook(g_masterVolHook, port, part, value);
}
uint8_t mMidCbChangeMasterKey(uint8_t port, uint8_t part, uint8_t value)
{
    return applyHook(g_masterKeyHook, port, part, value);
}
uint8_t mMidCbChangeVol(uint8_t port, uint8_t part, uint8_t value)
{
    return applyHook(g_volHook, port, part, value);
}

// Clamping keeps both counts inside the slot arrays, so loops up to them need no further check: a
// request for 0 parts gives 1 and one for 20 gives 16.
MMidModule::MMidModule(int ports, int parts)
    : m_ports(std::clamp(ports, 1, kMaxPorts)), m_partsPerPort(std::clamp(parts, 1, kMaxParts))
{
}

// Walks the whole array rather than the counts in use, since deleting an empty slot does nothing.
// Parts handed over through partSlotSet() are deleted here too.
MMidModule::~MMidModule()
{
    for (auto& port : m_partSlots)
        for (MMidPart*& p : port)
        {
            delete p;
            p = nullptr;
        }
}

MMidPart* MMidModule::partGet(int port, int part) const
{
    return validPart(port, part) ? m_partSlots[port][part] : nullptr;
}

// Refusing an occupied slot keeps the part already owned there from being lost.
bool MMidModule::partSlotSet(int port, int part, MMidPart* p)
{
    if (!p || !validPart(port, part) || m_partSlots[port][part])
        return false;
    m_partSlots[port][part] = p;
    return true;
}

// A missing part reads as 0, which is also the number of a real RPN (pitch bend range), so 0 does
// not prove that a part exists.
uint16_t MMidModule::rpnGet(int port, int part) const
{
    const MMidPart* p = partGet(port, part);
    return p ? p->rpnGet() : 0;
}

uint16_t MMidModule::nrpnGet(int port, int part) const
{
    const MMidPart* p = partGet(port, part);
    return p ? p->nrpnGet() : 0;
}

// Fills only the slots still empty, so parts installed beforehand survive. Returns 18 when an
// allocation fails; the parts made so far stay owned and no reset has run.
int MMidModule::initialize()
{
    for (int q = 0; q < m_ports; ++q)
        for (int k = 0; k < m_partsPerPort; ++k)
            if (!m_partSlots[q][k])
            {
                m_partSlots[q][k] = new (std::nothrow) MMidPart(q, k, this);
                if (!m_partSlots[q][k])
                    return 18;
            }
    return gmResetSet(0);
}

int MMidModule::channelMessageSet(MMidEvent* e)
{
    if (!e)
        return 0;
    const int p = e->port;
    const int c = e->status & 0x0F;
    // partGet() checks both indexes, so a port or channel outside the module ends here. The part
    // methods check the data bytes themselves.
    MMidPart* part = partGet(p, c);
    if (!part)
        return 0;
    switch (e->status & 0xF0)
    {
    case 0x80:
        part->noteOffSet(e);
        break;
    case 0x90:
        part->noteOnSet(e);
        break;
    case 0xB0:
        part->controlChangeSet(e);
        break;
    case 0xC0:
        part->programChangeSet(e);
        break;
    case 0xE0:
        part->pitchBendChangeSet(e);
        break;
    default:
        break;
    }
    return 0;
}

int MMidModule::systemExclusiveMessageSet(MMidEvent* e)
{
    if (!e || !e->data || e->length < 2)
        return 0;
    switch (e->data[0])
    {
    case 0x7E:
        universalNonRealtimeSystemExclusiveMessageSet(e);
        break;
    case 0x7F:
        universalRealtimeSystemExclusiveMessageSet(e);
        break;
    default:
        break;
    }
    return 0;
}

int MMidModule::universalNonRealtimeSystemExclusiveMessageSet(MMidEvent* e)
{
    // 7E 7F 09 01 (GM System On) and 7E 7F 09 02 (GM System Off) both reset.
    if (!e || !e->data || e->length < 4)
        return 0;
    const uint8_t* d = e->data;
    // gmResetSet() is virtual, so a derived module runs its own reset from here.
    if (d[1] == 0x7F && d[2] == 0x09 && (d[3] == 0x01 || d[3] == 0x02))
        gmResetSet(e->port);
    return 0;
}

int MMidModule::universalRealtimeSystemExclusiveMessageSet(MMidEvent* e)
{
    // 7F 7F 04 nn ll mm: device control; the MSB mm is the value.
    if (!e || !e->data || e->length < 6)
        return 0;
    const uint8_t* d = e->data;
    if (d[1] != 0x7F || d[2] != 0x04)
        return 0;
    // The LSB in d[4] is not used: 7F 7F 04 01 00 64 F7 sets master volume 0x64 = 100.
    const uint8_t v = d[5] & 0x7F;
    switch (d[3])
    {
    case 0x01:
        masterVolumeSet(e->port, v);
        break;
    case 0x02:
        masterPanpotSet(e->port, v);
        break;
    case 0x04:
        masterKeyShiftSet(e->port, v);
        break;
    default:
        break;
    }
    return 0;
}

int MMidModule::masterVolumeSet(int, uint8_t v)
{
    for (int q = 0; q < m_ports; ++q)
    {
        // Asked once per port, with part 0. The answer goes to the port's parts and its record, so
        // masterVolumeGet() reports the filtered value.
        const uint8_t w = mMidCbChangeMasterVol(static_cast<uint8_t>(q), 0, v);
        for (int k = 0; k < m_partsPerPort; ++k)
            if (MMidPart* p = m_partSlots[q][k])
                p->masterVolumeSet(w);
        m_masterVolume[q] = w;
    }
    return 0;
}

int MMidModule::masterKeyShiftSet(int, uint8_t v)
{
    for (int q = 0; q < m_ports; ++q)
    {
        const uint8_t w = mMidCbChangeMasterKey(static_cast<uint8_t>(q), 0, v);
        for (int k = 0; k < m_partsPerPort; ++k)
            if (MMidPart* p = m_partSlots[q][k])
                p->masterKeyShiftSet(w);
        m_masterKeyShift[q] = w;
    }
    return 0;
}

int MMidModule::masterPanpotSet(int, uint8_t v)
{
    for (int q = 0; q < m_ports; ++q)
    {
        // During a reset only the record changes: MMidPart::initialize() sets the same centre
        // value, 64, on the part itself.
        if (!m_resetting)
            for (int k = 0; k < m_partsPerPort; ++k)
                if (MMidPart* p = m_partSlots[q][k])
                    p->masterPanpotSet(v);
        m_masterPan[q] = v;
    }
    return 0;
}

int MMidModule::masterTuneSet(int, int16_t t)
{
    for (int q = 0; q < m_ports; ++q)
    {
        if (!m_resetting)
            for (int k = 0; k < m_partsPerPort; ++k)
                if (MMidPart* p = m_partSlots[q][k])
                    p->masterTuneSet(t);
        m_masterTune[q] = t;
    }
    return 0;
}

int MMidModule::gmResetSet(int)
{
    for (int q = 0; q < m_ports; ++q)
        for (int k = 0; k < m_partsPerPort; ++k)
            if (MMidPart* p = m_partSlots[q][k])
                p->initialize();
    for (int q = 0; q < m_ports; ++q)
    {
        // These calls must follow the part initialization, which puts plain defaults into the
        // master values; the setters then bring in the hooked volume and key shift.
        masterVolumeSet(q, 127);
        masterPanpotSet(q, 64);
        masterKeyShiftSet(q, 64);
        masterTuneSet(q, 0);
    }
    return 0;
}
