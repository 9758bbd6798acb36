// MSynPartGs: a synth part. It is the GS MIDI part (MMidPartGs) joined with
// MSynPartBase, which keeps the part's voice parameter record
// (MSynVoiceInfo) in step with the MIDI state and tells the voice pool when
// a change must reach sounding voices.
//
// Every override first lets the MIDI part store the value, then updates the
// record: pitch (master tune, RPN fine and coarse tune, pitch bend x bend
// range), gain (master volume, controllers 7 and 11 through the volume
// table, plus 60 cB of headroom on the part's bus), key shift, the GS sound
// controllers 71-78 as biases, the modulation wheel, and the velocity after
// the part's velocity table. Notes, the hold pedal, all notes/sound off and
// program changes go to the voice pool, or on a drum part to its drum map
// (MSynMapGs), which starts the drum voices under a record of its own.
//
// Real-time status: every MIDI entry runs on the audio thread and never
// allocates; the shared level tables are built once per process, on the
// first part's initialize.
#pragma once

#include <array>
#include <cstdint>

#include "synth/engine/midi/MMidPartGs.h"
#include "synth/engine/voices/MSynVoiceInfo.h"

class MSynVoices;
class MSynModuleGs;

class MSynPartBase
{
  public:
    using Table = std::array<int16_t, 128>;

    MSynPartBase(MSynVoices* voices, MMidPartGs* midiPart);
    virtual ~MSynPartBase();
    MSynPartBase(const MSynPartBase&) = delete;
    MSynPartBase& operator=(const MSynPartBase&) = delete;

    virtual void oscLevelSet(int v) { info.oscLevel = v; }
    virtual void ampLevelSet(int v) { info.ampLevel = v; }
    virtual void filLevelSet(int v) { info.filLevel = v; }
    virtual void busSet(int bus);
    virtual void volumeTableSet();
    virtual void velocityTableSet();
    virtual void effectSendTableSet();
    virtual void pitchSet();

    // Shared level tables, cB per 0..127 value (index masked to 7 bits).
    static const Table& shVol2Cb();
    static const Table& shVelocity2Cb();
    static const Table& shEffectSend2Cb();
    static int16_t linear2Cb(float x);

    void basePitchSet();
    void gainSet();
    void panpotGainSet(int update, int unused = 0);
    void keyShiftSet(int shift);
    void cutoffSet();
    void qSet();
    void vibRateSet();
    void vibDepthSet();
    void vibDelaySet();
    void modulationSet(uint8_t value);
    void hold1Set(uint8_t value);
    void allSoundOffSet();
    void allNoteOffSet();

    MSynVoiceInfo& infoGet() { return info; }
    const MSynVoiceInfo& infoGet() const { return info; }
    int16_t gainGet() const { return gain_; }
    int16_t basePitchGet() const { return basePitch_; }
    int busGet() const { return bus_; }
    MSynVoices* voicesGet() const { return voices_; }

    MSynVoiceInfo info;

  protected:
    // Record set to its initial values for the MIDI part's slot; builds the
    // shared tables on first use.
    void initializeBase();

    int16_t gain_ = 0;
    int16_t basePitch_ = 0;
    MSynVoices* voices_;
    MMidPartGs* midi_;
    int bus_ = 0;
};

class MSynPartGs : public MMidPartGs, public MSynPartBase
{
  public:
    MSynPartGs(int port, int part, MSynModuleGs* module);
    ~MSynPartGs() override;

    int initialize() override;
    int noteOffSet(MMidEvent* e) override;
    int noteOnSet(MMidEvent* e) override;
    int modulationSet(uint8_t v) override;
    int volumeSet(uint8_t v) override;
    int panpotSet(uint8_t v) override;
    int expressionSet(uint8_t v) override;
    int hold1Set(uint8_t v) override;
    int soundControl2Set(uint8_t v) override;
    int soundControl3Set(uint8_t v) override;
    int soundControl4Set(uint8_t v) override;
    int soundControl5Set(uint8_t v) override;
    int soundControl6Set(uint8_t v) override;
    int soundControl7Set(uint8_t v) override;
    int soundControl8Set(uint8_t v) override;
    int soundControl9Set(uint8_t v) override;
    int masterFineTuneSet(uint16_t v) override;
    int masterCoarseTuneSet(uint8_t v) override;
    int allNoteOffSet() override;
    int allSoundOffSet() override;
    int monoSet(uint8_t v) override;
    int polySet(uint8_t v) override;
    int programChangeSet_(uint8_t v) override;
    int pitchBendChangeSet(MMidEvent* e) override;
    int masterVolumeSet(uint8_t v) override;
    int masterPanpotSet(uint8_t v) override;
    int masterKeyShiftSet(uint8_t v) override;
    int masterTuneSet(int16_t v) override;
    int useForRhythmPartSet(uint8_t n, MMidMapGs* map) override;
    int pitchKeyShiftSet(uint8_t v) override;

    MSynModuleGs* synModuleGet() const { return synModule_; }

  private:
    void keyShiftUpdate();
    class MSynMapGs* synMap() const;

    MSynModuleGs* synModule_;
};
