// One MIDI part: the state that MIDI messages build up for one receiving
// channel, and the rules that turn controllers, data entry and program
// changes into calls of its virtual setters.
//
// Nothing here makes sound. Every setter is virtual and internal callers go
// through the object, so a derived part (the GS part, the synth part) sees
// every change in its own override. Results are always 0.
//
// Message records come from outside: a handler drops a record whose length is
// too short for the bytes it reads, and masks every data byte to 7 bits before
// it indexes the 128-entry controller or note tables.
//
// Real-time status: everything here runs on the thread that delivers MIDI
// (the audio thread in the plug-in); nothing allocates or locks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "synth/engine/midi/MMidEvent.h"

class MMidModule;
class MMidPartGs;

class MMidPart
{
  public:
    static constexpr uint16_t kParamNull = 0x7F7F;
    enum Mode : uint8_t
    {
        Poly = 2,
        Mono = 3
    };

    MMidPart(int port, int part, MMidModule* module);
    virtual ~MMidPart() = default;
    // The part as a GS part, or null: a virtual call where a cast would
    // search the type's bases by name (the module asks for every part on
    // every channel message).
    virtual MMidPartGs* gsPart() { return nullptr; }

    MMidPart(const MMidPart&) = delete;
    MMidPart& operator=(const MMidPart&) = delete;

    virtual int initialize();
    virtual int noteOffSet(MMidEvent* e);
    virtual int noteOnSet(MMidEvent* e);
    virtual int controlChangeSet(MMidEvent* e);
    virtual uint8_t controlChangeGet(uint8_t n) const { return m_controllers[n & 0x7F]; }
    virtual int bankSelMSet(uint8_t v);
    virtual int modulationSet(uint8_t v);
    virtual int volumeSet(uint8_t v);
    virtual int panpotSet(uint8_t v);
    virtual int expressionSet(uint8_t v);
    virtual int generalPurpose1MSet(uint8_t v);
    virtual int generalPurpose2MSet(uint8_t v);
    virtual int generalPurpose3MSet(uint8_t v);
    virtual int generalPurpose4MSet(uint8_t v);
    virtual int bankSelLSet(uint8_t v);
    virtual int generalPurpose1LSet(uint8_t v);
    virtual int generalPurpose2LSet(uint8_t v);
    virtual int generalPurpose3LSet(uint8_t v);
    virtual int generalPurpose4LSet(uint8_t v);
    virtual int hold1Set(uint8_t v);
    virtual int soundControl2Set(uint8_t v);
    virtual int soundControl3Set(uint8_t v);
    virtual int soundControl4Set(uint8_t v);
    virtual int soundControl5Set(uint8_t v);
    virtual int soundControl6Set(uint8_t v);
    virtual int soundControl7Set(uint8_t v);
    virtual int soundControl8Set(uint8_t v);
    virtual int soundControl9Set(uint8_t v);
    virtual int generalPurpose5Set(uint8_t v);
    virtual int generalPurpose6Set(uint8_t v);
    virtual int generalPurpose7Set(uint8_t v);
    virtual int generalPurpose8Set(uint8_t v);
    virtual int rpnDataEntryMsbSet(uint8_t v);
    virtual int rpnDataEntryLsbSet(uint8_t v);
    virtual int nrpnDataEntryMsbSet(uint8_t v);
    virtual int pitchBendSensitibitySet(uint8_t v);
    virtual int masterFineTuneSet(uint16_t v);
    virtual int masterCoarseTuneSet(uint8_t v);
    virtual int allNoteOffSet();
    virtual int allSoundOffSet();
    virtual int monoSet(uint8_t v);
    virtual int polySet(uint8_t v);
    virtual int programChangeSet(MMidEvent* e);
    virtual int programChangeSet_(uint8_t v);
    virtual int pitchBendChangeSet(MMidEvent* e);
    virtual int masterVolumeSet(uint8_t v);
    virtual int masterPanpotSet(uint8_t v);
    virtual int masterKeyShiftSet(uint8_t v);
    virtual int masterTuneSet(int16_t v);

    uint8_t programChangeGet() const { return m_program; }
    uint16_t pitchBendGet() const { return m_pitchBend; }
    uint16_t rpnGet() const { return m_rpnSelected ? m_rpn : kParamNull; }
    uint16_t nrpnGet() const { return m_nrpnSelected ? m_nrpn : kParamNull; }
    void rpnNull();
    // Another held note for mono play: the lowest held note above `note`,
    // else the highest below it, else 255.
    uint8_t regartNote(uint8_t note) const;

    int portGet() const { return m_port; }
    int partGet() const { return m_part; }
    MMidModule* moduleGet() const { return m_module; }
    uint8_t modeGet() const { return m_mode; }
    uint8_t pitchBendSensitivityGet() const { return m_bendSensitivity; }
    uint16_t masterFineTuneGet() const { return m_fineTune; }
    uint8_t masterCoarseTuneGet() const { return m_coarseTune; }
    uint8_t masterVolumeGet() const { return m_masterVolume; }
    uint8_t masterPanpotGet() const { return m_masterPan; }
    int16_t masterTuneGet() const { return m_masterTune; }
    uint8_t masterKeyShiftGet() const { return m_masterKeyShift; }
    int32_t heldNoteCount(uint8_t note) const { return m_held[note & 0x7F]; }

  protected:
    // Reads the two data bytes of a channel message, masked to 7 bits;
    // false when the record is too short.
    static bool twoBytes(const MMidEvent* e, uint8_t& a, uint8_t& b);
    void store(int n, uint8_t v) { m_controllers[static_cast<size_t>(n & 0x7F)] = v; }

    int m_port;
    int m_part;
    MMidModule* m_module;
    uint8_t m_mode = Poly;
    std::array<uint8_t, 128> m_controllers{};
    uint16_t m_nrpn = kParamNull;
    int m_nrpnSelected = 0;
    uint16_t m_rpn = kParamNull;
    int m_rpnSelected = 0;
    uint8_t m_bendSensitivity = 2;
    uint16_t m_fineTune = 8192;
    uint8_t m_coarseTune = 64;
    uint8_t m_program = 0;
    uint16_t m_pitchBend = 8192;
    uint8_t m_masterVolume = 127;
    uint8_t m_masterPan = 64;
    int16_t m_masterTune = 0;
    uint8_t m_masterKeyShift = 64;
    std::array<int32_t, 128> m_held{};
};
