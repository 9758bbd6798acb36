// Records the DLS reader builds while it indexes a file: waves, instruments
// and the scratch of one region during a preset load. Names point into the
// reader's image with their chunk's length, so they never run past it.
#pragma once

#include <cstdint>

// Sample information: unity note, tuning, attenuation and the first loop.
class MWtblReaderDlsWsmp
{
  public:
    virtual ~MWtblReaderDlsWsmp() = default;

    // Clears the has-wsmp flag and the loop.
    virtual void reset();
    // record: the 20-byte "wsmp" header (null: unity note 60, the rest 0).
    void wsmpSet(const uint8_t* record);
    // record: one 16-byte loop (null: all 0).
    void wloopSet(const uint8_t* record);

    bool hasWsmp() const { return m_hasWsmp; }
    uint16_t wsmpUnityNoteGet() const { return m_unityNote; }
    void wsmpUnityNoteSet(uint16_t v) { m_unityNote = v; }
    int16_t wsmpFineTuneGet() const { return m_fineTune; }
    void wsmpFineTuneSet(int16_t v) { m_fineTune = v; }
    int32_t wsmpAttenuationGet() const { return m_attenuation; }
    void wsmpAttenuationSet(int32_t v) { m_attenuation = v; }
    uint32_t wsmpOptionsGet() const { return m_options; }
    void wsmpOptionsSet(uint32_t v) { m_options = v; }
    bool hasWloop() const { return m_hasLoop; }
    uint32_t wloopTypeGet() const { return m_loopType; }
    void wloopTypeSet(uint32_t v) { m_loopType = v; }
    uint32_t wloopStartGet() const { return m_loopStart; }
    void wloopStartSet(uint32_t v) { m_loopStart = v; }
    uint32_t wloopLengthGet() const { return m_loopLength; }
    void wloopLengthSet(uint32_t v) { m_loopLength = v; }
    uint64_t wloopEndGet() const { return static_cast<uint64_t>(m_loopStart) + m_loopLength; }
    void wloopEndSet(uint32_t end)
    {
        if (end > m_loopStart)
            m_loopLength = end - m_loopStart;
    }
    void wsmpDelete() { m_hasWsmp = false; }
    void wloopDelete() { m_hasLoop = false; }

  private:
    bool m_hasWsmp = false;
    uint16_t m_unityNote = 60;
    int16_t m_fineTune = 0;
    int32_t m_attenuation = 0; // 1/65536 cB
    uint32_t m_options = 0;
    bool m_hasLoop = false;
    uint32_t m_loopType = 0;
    uint32_t m_loopStart = 0;  // frames
    uint32_t m_loopLength = 0; // frames
};

// A text inside the image: at most len bytes, ending at the first zero.
struct MWtblDlsName
{
    const char* text = nullptr;
    int len = 0;
    // Copies at most size characters and a terminating zero (size + 1 bytes).
    void copy(char* buffer, int size, const char* fallback) const;
};

class MWtblReaderDlsWave : public MWtblReaderDlsWsmp
{
  public:
    void reset() override;
    virtual void nameSetFromData(const char* text, int len) { m_name = {text, len}; }
    virtual void nameGet(char* buffer, int size) const { m_name.copy(buffer, size, "untitled"); }
    virtual const char* nameGet() const { return m_name.text ? m_name.text : "<untitled>"; }
    // Keeps the sample data (address and size in bytes; frames follow from
    // the format when a region is made, whatever order the chunks came in).
    virtual void sampleSet(const uint8_t* data, uint32_t bytes)
    {
        m_data = data;
        m_bytes = bytes;
    }
    virtual uint32_t framesGet() const;
    virtual const uint8_t* offsetGet() const { return m_data; }
    uint32_t bytesGet() const { return m_bytes; }

    uint16_t bitsPerSample = 8;
    uint16_t channels = 1;
    uint32_t sampleRate = 22050;

  private:
    const uint8_t* m_data = nullptr;
    uint32_t m_bytes = 0;
    MWtblDlsName m_name;
};

class MWtblReaderDlsIns
{
  public:
    virtual ~MWtblReaderDlsIns() = default;
    virtual void nameSetFromData(const char* text, int len) { m_name = {text, len}; }
    virtual void nameGet(char* buffer, int size) const { m_name.copy(buffer, size, "<untitled>"); }
    virtual const char* nameGet() const { return m_name.text ? m_name.text : "<untitled>"; }
    virtual void rgnNumSet(uint32_t n) { m_regions = n; }
    virtual uint32_t rgnNumGet() const { return m_regions; }
    virtual void art1NumSet(uint32_t n) { m_art1 = n; }
    virtual uint32_t art1NumGet() const { return m_art1; }
    virtual void art2NumSet(uint32_t n) { m_art2 = n; }
    virtual uint32_t art2NumGet() const { return m_art2; }
    // bank: bit 31 drum, bits 8-14 MSB, bits 0-6 LSB; instrument: bits 0-6 program.
    void localeSet(uint32_t bank, uint32_t instrument);

    bool drum = false;
    uint8_t bankMsb = 0;
    uint8_t bankLsb = 0;
    uint8_t program = 0;
    int lrgnPosition = 0, lrgnSize = 0;
    int lartPosition = 0, lartSize = 0;
    int lar2Position = 0, lar2Size = 0;

  private:
    MWtblDlsName m_name;
    uint32_t m_regions = 0;
    uint32_t m_art1 = 0;
    uint32_t m_art2 = 0;
};

class MWtblReaderDlsRgn : public MWtblReaderDlsWsmp
{
  public:
    // Ranges 0-127, options, key group and wave link cleared, wsmp reset.
    void reset() override;

    bool level2 = false;
    uint16_t keyLow = 0, keyHigh = 127, velLow = 0, velHigh = 127;
    uint16_t options = 0, keyGroup = 0;
    uint16_t waveLinkOptions = 0, phaseGroup = 0;
    uint32_t channel = 0, tableIndex = 0;
    uint32_t art1Count = 0, art2Count = 0;
    bool articulated = false; // an articulation list of its own was applied
};
