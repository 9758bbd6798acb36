// The GS layer of the MIDI module: drum maps, Roland GS DT1 messages (patch
// common and patch part parameters, GS reset), the GS and GM resets and the
// keeping in step of drum parts that share a drum map.
//
// DT1 messages are checked in full before anything is applied: manufacturer,
// device ID, model, command, checksum, and that the message holds every
// address and data byte the addressed parameter reads. Parameter bytes reach
// the parts masked to 7 bits.
#pragma once

#include <cstdint>

#include "synth/engine/midi/MMidModule.h"

class MMidMapGs;
class MMidPartGs;

class MMidModuleGs : public MMidModule
{
  public:
    static constexpr int kMaxMaps = 2;

    MMidModuleGs(int ports, int parts, int maps);
    ~MMidModuleGs() override;

    int initialize() override;
    int channelMessageSet(MMidEvent* e) override;
    int systemExclusiveMessageSet(MMidEvent* e) override;
    int gmResetSet(int port) override;
    // GS reset of every port.
    virtual int modeSetSet(int port);

    int rolandSystemExclusiveMessageSet(MMidEvent* e);
    int gsPatchCommonParameterSet(int port, uint32_t address, const uint8_t* data);
    int gsPatchPartParameterSet(int port, int part, uint32_t address, const uint8_t* data);
    int gsSystemParameterSet(int port, int part, uint32_t address, const uint8_t* data);
    int gsUserInstrumentSet(int, uint32_t, const uint8_t*) { return 0; }
    int gsUserDrumSetSet(int, uint32_t, const uint8_t*) { return 0; }
    // 0 when the Roland checksum holds, 24 otherwise (or when shorter than 7).
    static int checkSum(const MMidEvent* e);
    // Block nibble of a patch part address -> part index.
    static int blockToPart(int block) { return kBlockToPart[block & 15]; }
    // Parameter data bytes that the patch parameter at `address` reads.
    static int gsParameterBytes(uint32_t address);

    int mapBankSelMSync(int port, int part, uint8_t v);
    int mapBankSelLSync(int port, int part, uint8_t v);
    int mapProgramChangeSync(int port, int part, uint8_t v);
    int toneMap0NumberSync(int port, int part, uint8_t v);

    MMidPartGs* partGsGet(int port, int part) const;
    MMidMapGs* mapGet(int port, int map) const;
    bool mapSlotSet(int port, int map, MMidMapGs* m);
    int mapsPerPortGet() const { return m_mapsPerPort; }
    uint8_t deviceIdGet() const { return m_deviceId; }

  protected:
    static constexpr int kBlockToPart[16] = {9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};

    template <class F> int syncDrumParts(int port, int part, F&& apply);
    void reset(bool gm);

    MMidMapGs* m_mapSlots[kMaxPorts][kMaxMaps] = {};
    int m_mapsPerPort;
    uint8_t m_deviceId = 0x10;
};
