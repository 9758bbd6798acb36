// MSynVoicesWtbl: the voice pool bound to sound files.
//
// It owns the sound-file readers (one slot in this edition), one region set
// per part (MSynRegionsWtbl: the regions of the part's current preset, 1280
// records allocated once and refilled at every program change) and a pair of
// scratch buffers per voice. A note becomes one voice per region whose
// key and velocity ranges contain it, after the mono, same-note and
// exclusive-class cuts.
//
// Voices play straight from a reader's memory image and from region records.
// So that no voice ever reads a closed file or a reloaded record, a program
// change fades every voice playing from the part's region set (the part's own
// voices and those its drum map started), and closing or reopening a reader
// slot fades every voice playing from that reader and empties the region sets
// loaded from it.
#pragma once

#include <cstdint>
#include <memory>

#include "synth/engine/voices/MSynRegionWtbl.h"
#include "synth/engine/voices/MSynVoices.h"
#include "synth/engine/voices/MSynVoiceWtbl.h"
#include "synth/engine/readers/MWtblReader.h"

class MSynRegionsWtbl
{
  public:
    static constexpr int kCapacity = 1280;
    static constexpr int kNameSize = 24;

    MSynRegionsWtbl() = default;
    virtual ~MSynRegionsWtbl();
    MSynRegionsWtbl(const MSynRegionsWtbl&) = delete;
    MSynRegionsWtbl& operator=(const MSynRegionsWtbl&) = delete;

    // Creates the missing region records; 18 on out of memory.
    virtual int initialize();
    // Loads a preset from the reader into the records: 0, or 29 (set emptied).
    // Real-time safe: refills existing records.
    int presetLoad(MWtblReaderBase* reader, uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum);
    // Reloads the loaded preset for a new output rate (failure empties the set).
    int sampleRateSet(float rate);
    // Forgets the preset (no regions, name "-").
    void clear();

    MSynRegionWtbl* regionGet(int i) const { return (i >= 0 && i < kCapacity) ? regions_[i] : nullptr; }
    int countGet() const { return count_; }
    const char* presetNameGet() const { return name_; }
    MWtblReaderBase* readerGet() const { return reader_; }
    uint8_t bankMsbGet() const { return bankMsb_; }
    uint8_t bankLsbGet() const { return bankLsb_; }
    uint8_t programGet() const { return program_; }
    int drumGet() const { return drum_; }
    float sampleRateGet() const { return rate_; }

  private:
    char name_[kNameSize] = "-";
    uint16_t count_ = 0;
    uint16_t capacity_ = kCapacity;
    MSynRegionWtbl* regions_[kCapacity] = {};
    MWtblReaderBase* reader_ = nullptr;
    uint8_t bankMsb_ = 255, bankLsb_ = 255, program_ = 255;
    int drum_ = 0;
    float rate_ = 44100.0f;
};

class MSynVoicesWtbl : public MSynVoices
{
  public:
    static constexpr int kSlots = 1;
    static constexpr int kPorts = 1;
    static constexpr int kParts = 1;

    MSynVoicesWtbl(int voices, int outputs, int mixChannels, int slots);
    ~MSynVoicesWtbl() override;

    // Creates voices, readers and region records, and builds the shared
    // conversion tables (the voices' per-rate and fixed tables, the readers'
    // region tables) so that no program change, note or render builds one.
    int initialize() override;
    int sampleRateSet(float rate) override;
    int blockSizeSet(int size) override;
    int programChangeSet(MSynVoiceInfo* info, uint8_t bankMsb, uint8_t bankLsb, uint8_t program) override;
    int assign(MSynVoiceInfo* info) override;
    int release(MSynVoiceInfo* info, uint8_t nextNote, uint8_t releasedNote) override;

    // Per-part switch words and output bus; the synth module supplies them.
    virtual void oscLevelSet(int port, int part, int value) = 0;
    virtual void ampLevelSet(int port, int part, int value) = 0;
    virtual void filLevelSet(int port, int part, int value) = 0;
    virtual void busSet(int port, int part, int bus) = 0;

    // Sound-file slots. Not real-time safe (they read files / free images).
    virtual int fileOpen(int slot, const char* path);
    virtual void fileClose(int slot);
    int memoryOpen(int slot, const void* data, int size);
    void readerSet(int port, int part, int slot);
    MWtblReader* reader(int slot) const;
    int isReady(int slot) const;

    MSynRegionsWtbl* regionsGet(int port, int part) const;

  protected:
    // Fades every voice whose region set is the one of (port, part).
    void regionSetSilence(const MSynRegionsWtbl* set);
    // Fades the voices playing from a reader slot and empties its region sets.
    void slotSilence(int slot);

    MWtblReader* readers_[kSlots] = {nullptr};
    MSynRegionsWtbl* regionSets_[kPorts * kParts] = {nullptr};
    int readerIndex_[kPorts * kParts] = {0};
    int slots_ = 1;
    std::unique_ptr<float[]> sampleBuf_;
    std::unique_ptr<int16_t[]> ctrlBuf_;
    int bufSize_ = 0;
    int ports_ = 1;
    int parts_ = 1;

  private:
    MSynVoiceWtbl* wtbl(int i) const { return static_cast<MSynVoiceWtbl*>(voices_[i]); }
    void releaseVoices(MSynVoiceInfo* info);
};

// Process-wide switch of the missing-instrument fallback (bank and program
// fallbacks at a failed program change); starts off.
void mSynNoInstrumentFix(int on);
int mSynIsNoInstrumentFix();
