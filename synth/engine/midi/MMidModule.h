// The MIDI interpretation layer of the synth engine.
//
// MMidModule receives every MIDI message of the plug-in, decides which MIDI
// parts (MMidPart) it concerns and turns it into calls on those parts. It owns
// the parts (ports x parts per port), keeps the master volume, pan, key shift
// and tune of each port and interprets the universal real-time and
// non-real-time system exclusive messages (GM System On/Off, master volume,
// balance and coarse tuning). The GS layer MMidModuleGs adds drum maps,
// Roland GS DT1 messages and the GS reset; the synth module derives from it,
// fills the part and drum-map slots with its sounding subclasses before
// initialize(), and adds the voices.
//
// The slot arrays have room for kMaxPorts x kMaxParts parts; the constructor
// limits the requested counts to them, and the synth plug-in asks for one
// port with one part.
//
// Incoming records are checked before every byte is read: short channel
// messages are dropped, system exclusive shorter than two bytes is ignored,
// and data bytes are masked to 7 bits before they reach a part.
//
// Real-time status: message handling runs on the thread that delivers MIDI
// and never allocates; initialize() allocates the parts.
#pragma once

#include <cstdint>

#include "synth/engine/midi/MMidEvent.h"

class MMidPart;

// Process-wide filter hooks on master volume, master key shift and part
// volume: (port, part, value, context) -> value. With no hook installed the
// value passes unchanged.
using MMidCb = uint8_t (*)(uint8_t port, uint8_t part, uint8_t value, void* context);
void mMidCbChangeMasterVolSet(MMidCb cb, void* context);
void mMidCbChangeMasterKeySet(MMidCb cb, void* context);
void mMidCbChangeVolSet(MMidCb cb, void* context);
uint8_t mMidCbChangeMasterVol(uint8_t port, uint8_t part, uint8_t value);
uint8_t mMidCbChangeMasterKey(uint8_t port, uint8_t part, uint8_t value);
uint8_t mMidCbChangeVol(uint8_t port, uint8_t part, uint8_t value);

class MMidModule
{
  public:
    static constexpr int kMaxPorts = 2;
    static constexpr int kMaxParts = 16;

    MMidModule(int ports, int parts);
    virtual ~MMidModule();

    MMidModule(const MMidModule&) = delete;
    MMidModule& operator=(const MMidModule&) = delete;

    virtual int initialize();
    virtual int channelMessageSet(MMidEvent* e);
    virtual int systemExclusiveMessageSet(MMidEvent* e);
    // The master setters apply to every port (the port argument does not
    // select).
    virtual int masterVolumeSet(int port, uint8_t v);
    virtual int masterPanpotSet(int port, uint8_t v);
    virtual int masterKeyShiftSet(int port, uint8_t v);
    virtual int masterTuneSet(int port, int16_t t);
    virtual int universalNonRealtimeSystemExclusiveMessageSet(MMidEvent* e);
    virtual int universalRealtimeSystemExclusiveMessageSet(MMidEvent* e);
    virtual int gmResetSet(int port);

    uint8_t masterVolumeGet(int port) const { return validPort(port) ? m_masterVolume[port] : 0; }
    uint8_t masterPanpotGet(int port) const { return validPort(port) ? m_masterPan[port] : 0; }
    uint8_t masterKeyShiftGet(int port) const { return validPort(port) ? m_masterKeyShift[port] : 0; }
    int16_t masterTuneGet(int port) const { return validPort(port) ? m_masterTune[port] : 0; }
    uint16_t rpnGet(int port, int part) const;
    uint16_t nrpnGet(int port, int part) const;

    int portCountGet() const { return m_ports; }
    int partsPerPortGet() const { return m_partsPerPort; }
    bool resettingGet() const { return m_resetting != 0; }

    // The part in a slot, or null for an empty slot or one outside the module.
    MMidPart* partGet(int port, int part) const;
    // Puts a part into an empty slot inside the module and takes ownership;
    // false (and the part is not taken) otherwise. Used before initialize()
    // by modules that want their own part classes.
    bool partSlotSet(int port, int part, MMidPart* p);

  protected:
    bool validPort(int port) const { return port >= 0 && port < m_ports; }
    bool validPart(int port, int part) const { return validPort(port) && part >= 0 && part < m_partsPerPort; }

    MMidPart* m_partSlots[kMaxPorts][kMaxParts] = {};
    uint8_t m_masterVolume[kMaxPorts] = {};
    uint8_t m_masterKeyShift[kMaxPorts] = {};
    int16_t m_masterTune[kMaxPorts] = {};
    uint8_t m_masterPan[kMaxPorts] = {};
    int m_ports;
    int m_partsPerPort;
    int m_resetting = 0;
};
