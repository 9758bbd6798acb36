// qn_16Part: qn-0's MIDI part, the GS synth part with a thin layer on top.
//
// Whatever changes a part setting (host MIDI, GS SysEx, a GS reset or one of
// the core's parameters) is first applied by the engine; then the new
// setting is mirrored into the matching record of the core's parameter
// table (value only: no links, no engine mapping, no host automation) and
// into the attached editor. So the parameter table, the saved chunk and the
// editor's knobs follow the engine. Notes, controllers, bends and program
// changes also flash the editor's MIDI light.
//
// "ignore bank select" (parameter 9 at 0.5 or more) keeps the part's bank:
// a bank select is replaced by the part's current controller 0 or 32 value.
//
// Real-time status: runs wherever the engine is driven (the audio thread for
// host MIDI); stores floats and calls the editor link, allocates nothing.
#pragma once

#include "synth/engine/MSynPartGs.h"

class qn_16Core;
class qn_16EditorLink;

class qn_16Part : public MSynPartGs
{
  public:
    qn_16Part(int port, int part, MSynModuleGs* module, qn_16Core* core);
    ~qn_16Part() override;

    int noteOffSet(MMidEvent* e) override;
    int noteOnSet(MMidEvent* e) override;
    int controlChangeSet(MMidEvent* e) override;
    int bankSelMSet(uint8_t v) override;
    int volumeSet(uint8_t v) override;
    int panpotSet(uint8_t v) override;
    int bankSelLSet(uint8_t v) override;
    int soundControl2Set(uint8_t v) override;
    int soundControl3Set(uint8_t v) override;
    int soundControl4Set(uint8_t v) override;
    int soundControl5Set(uint8_t v) override;
    int soundControl6Set(uint8_t v) override;
    int soundControl7Set(uint8_t v) override;
    int soundControl8Set(uint8_t v) override;
    int soundControl9Set(uint8_t v) override;
    int pitchBendSensitibitySet(uint8_t v) override;
    int masterFineTuneSet(uint16_t v) override;
    int masterCoarseTuneSet(uint8_t v) override;
    int programChangeSet_(uint8_t p) override;
    int pitchBendChangeSet(MMidEvent* e) override;
    int mapBankSelMSync(uint8_t v) override;
    int useForRhythmPartSet(uint8_t mode, MMidMapGs* map) override;

  private:
    // Stores the mirror value into the parameter base + part number.
    void mirror(int base, float value);
    void flash();
    bool ignoreBankSelect() const;

    qn_16Core* core_;
};
