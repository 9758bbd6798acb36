// The GS layer of a MIDI part: receive port and channel, receive switches,
// the rhythm-part assignment to a drum map, the GS patch part parameters,
// the GS non-registered parameters (sound controllers), the velocity sense
// table, and keeping drum parts that share a drum map in step.
//
// A part is melodic (rhythm 0) until useForRhythmPartSet gives it drum map n
// (rhythm n). Program, bank and tone-map changes on a drum part go to its
// drum map and, through the module, to every other drum part on that map;
// two guards stop the changes from echoing back.
//
// Real-time status: as MMidPart.
#pragma once

#include <array>
#include <cstdint>

#include "synth/engine/midi/MMidPart.h"

class MMidMapGs;
class MMidModuleGs;

class MMidPartGs : public MMidPart
{
  public:
    MMidPartGs(int port, int part, MMidModule* module);

    MMidPartGs* gsPart() override { return this; }
    int initialize() override;
    int noteOffSet(MMidEvent* e) override;
    int noteOnSet(MMidEvent* e) override;
    int controlChangeSet(MMidEvent* e) override;
    int bankSelMSet(uint8_t v) override;
    int bankSelLSet(uint8_t v) override;
    int nrpnDataEntryMsbSet(uint8_t v) override;
    int monoSet(uint8_t v) override;
    int programChangeSet_(uint8_t v) override;

    virtual int mapBankSelMSync(uint8_t v);
    virtual int mapBankSelLSync(uint8_t v);
    virtual int mapProgramChangeSync(uint8_t v);
    virtual int rxPitchBendSet(uint8_t v)
    {
        m_rxPitchBend = v;
        return 0;
    }
    virtual int rxChPressSet(uint8_t v)
    {
        m_rxChPress = v;
        return 0;
    }
    virtual int rxProgramSet(uint8_t v)
    {
        m_rxProgram = v;
        return 0;
    }
    virtual int rxControlSet(uint8_t v)
    {
        m_rxControl = v;
        return 0;
    }
    virtual int rxPolyPressSet(uint8_t v)
    {
        m_rxPolyPress = v;
        return 0;
    }
    virtual int rxNoteMsgSet(uint8_t v)
    {
        m_rxNoteMsg = v;
        return 0;
    }
    virtual int rxRpnSet(uint8_t v)
    {
        m_rxRpn = v;
        return 0;
    }
    virtual int rxNrpnSet(uint8_t v)
    {
        m_rxNrpn = v;
        return 0;
    }
    virtual int rxModulationSet(uint8_t v)
    {
        m_rxModulation = v;
        return 0;
    }
    virtual int rxVolumeSet(uint8_t v)
    {
        m_rxVolume = v;
        return 0;
    }
    virtual int rxPanpotSet(uint8_t v)
    {
        m_rxPanpot = v;
        return 0;
    }
    virtual int rxExpressionSet(uint8_t v)
    {
        m_rxExpression = v;
        return 0;
    }
    virtual int rxHold1Set(uint8_t v)
    {
        m_rxHold1 = v;
        return 0;
    }
    virtual int rxSostenutoSet(uint8_t v)
    {
        m_rxSostenuto = v;
        return 0;
    }
    virtual int rxSoftSet(uint8_t v)
    {
        m_rxSoft = v;
        return 0;
    }
    virtual int assignModeSet(uint8_t v)
    {
        m_assignMode = v;
        return 0;
    }
    virtual int useForRhythmPartSet(uint8_t n, MMidMapGs* map);
    virtual int pitchKeyShiftSet(uint8_t v)
    {
        m_pitchKeyShift = v;
        return 0;
    }
    virtual int pitchOffsetFineSet(uint8_t v)
    {
        m_pitchOffsetFine = v;
        return 0;
    }
    virtual int velocitySenseDepthSet(uint8_t v);
    virtual int velocitySenseOffsetSet(uint8_t v);
    virtual int keyboardRangeLowSet(uint8_t v)
    {
        m_keyLow = v;
        return 0;
    }
    virtual int keyboardRangeHighSet(uint8_t v)
    {
        m_keyHigh = v;
        return 0;
    }
    virtual int cc1ControllerNumberSet(uint8_t v)
    {
        m_cc1 = v;
        return 0;
    }
    virtual int cc2ControllerNumberSet(uint8_t v)
    {
        m_cc2 = v;
        return 0;
    }
    virtual int rxBankSelectSet(uint8_t v)
    {
        m_rxBankSelect = v;
        return 0;
    }
    virtual int rxBankSelectLsbSet(uint8_t v)
    {
        m_rxBankSelectLsb = v;
        return 0;
    }
    virtual int toneMap0NumberSet(uint8_t v);
    virtual int eqSet(uint8_t v)
    {
        m_eq = v;
        return 0;
    }
    // Stores the tone map-0 number given by another drum part on the same map.
    virtual int toneMap0NumberSync(uint8_t v)
    {
        m_toneMap0 = v;
        return 0;
    }

    bool canReceiveEvent(uint8_t port, uint8_t channel) const
    {
        return m_rxPort == port && m_rxChannel == channel;
    }
    // -1 melodic, 0 the first drum map, 1 the second.
    int drumMap() const { return static_cast<int>(m_rhythm) - 1; }
    MMidMapGs* drumMapGet() const { return m_drumMap; }
    uint8_t rhythmGet() const { return m_rhythm; }
    // The tone map the part plays (drum part: its map's bank LSB; melodic:
    // controller 32); 0 there means the tone map-0 number.
    uint8_t toneMap() const;
    int rxPortSet(uint8_t v);
    int rxChannelSet(uint8_t v);
    uint8_t rxPortGet() const { return m_rxPort; }
    uint8_t rxChannelGet() const { return m_rxChannel; }
    void velocitySenseTableSet();
    // Effective velocity for a note-on velocity (masked to 7 bits).
    uint8_t velocityTableGet(uint8_t velocity) const { return m_velocityTable[velocity & 0x7F]; }

    uint8_t rxProgramGet() const { return m_rxProgram; }
    uint8_t rxControlGet() const { return m_rxControl; }
    uint8_t rxNoteMsgGet() const { return m_rxNoteMsg; }
    uint8_t rxNrpnGet() const { return m_rxNrpn; }
    uint8_t rxVolumeGet() const { return m_rxVolume; }
    uint8_t rxPanpotGet() const { return m_rxPanpot; }
    uint8_t rxExpressionGet() const { return m_rxExpression; }
    uint8_t rxHold1Get() const { return m_rxHold1; }
    uint8_t rxBankSelectGet() const { return m_rxBankSelect; }
    uint8_t rxBankSelectLsbGet() const { return m_rxBankSelectLsb; }
    uint8_t assignModeGet() const { return m_assignMode; }
    uint8_t pitchKeyShiftGet() const { return m_pitchKeyShift; }
    uint8_t pitchOffsetFineGet() const { return m_pitchOffsetFine; }
    uint8_t velocitySenseDepthGet() const { return m_velSenseDepth; }
    uint8_t velocitySenseOffsetGet() const { return m_velSenseOffset; }
    uint8_t keyboardRangeLowGet() const { return m_keyLow; }
    uint8_t keyboardRangeHighGet() const { return m_keyHigh; }
    uint8_t cc1ControllerNumberGet() const { return m_cc1; }
    uint8_t cc2ControllerNumberGet() const { return m_cc2; }
    uint8_t toneMap0NumberGet() const { return m_toneMap0; }
    uint8_t eqGet() const { return m_eq; }

  protected:
    MMidModuleGs* gsModule() const;
    bool drumWithMap() const { return m_rhythm != 0 && m_drumMap != nullptr; }

    MMidMapGs* m_drumMap = nullptr;
    uint8_t m_rxPitchBend = 1, m_rxChPress = 1, m_rxProgram = 1, m_rxControl = 1, m_rxPolyPress = 1,
            m_rxNoteMsg = 1, m_rxRpn = 1, m_rxNrpn = 1, m_rxModulation = 1, m_rxVolume = 1, m_rxPanpot = 1,
            m_rxExpression = 1, m_rxHold1 = 1, m_rxSostenuto = 1, m_rxSoft = 1;
    uint8_t m_assignMode = 1;
    uint8_t m_rhythm = 0;
    uint8_t m_pitchKeyShift = 64;
    uint8_t m_pitchOffsetFine = 128;
    uint8_t m_velSenseDepth = 64;
    uint8_t m_velSenseOffset = 64;
    uint8_t m_keyLow = 0;
    uint8_t m_keyHigh = 127;
    uint8_t m_cc1 = 16;
    uint8_t m_cc2 = 17;
    uint8_t m_rxBankSelect = 1;
    uint8_t m_rxBankSelectLsb = 1;
    uint8_t m_toneMap0 = 2;
    uint8_t m_eq = 1;
    std::array<uint8_t, 128> m_velocityTable{};
    uint8_t m_rxPort;
    uint8_t m_rxChannel;
    int m_rhythmGuard = 0;
    int m_syncGuard = 0;
};
