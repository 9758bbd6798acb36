// MWtblReaderSf2: SoundFont 2 reader (RIFF form "sfbk").
//
// The whole file is held in memory; open indexes the nine "pdta" record
// chunks and the "smpl" data. A preset load follows the SoundFont 2.01 data
// model (preset zones over instrument zones over sample headers, generators
// 0..60) with this engine's rules: modulators are not used, key and velocity
// ranges of the two zone levels are intersected, the velocity-to-cutoff
// default modulator is a fixed 17 cutoff steps, and every value is clamped
// to the engine's ranges before it becomes a region field.
//
// Every index read from the file (bag, generator, instrument and sample
// header indices) is checked against its chunk and sample points against the
// "smpl" data; a preset that refers outside them fails to load with 10, and
// regions only ever point inside the sample data. Compressed SoundFonts
// (version 3, or sample headers with the compressed type bit 0x10) are
// refused at open with 12.
#pragma once

#include "synth/engine/files/MFileRiff.h"
#include "synth/engine/readers/MWtblReaderBase.h"

#include <cstdint>

// One generator: number and its 16-bit amount.
struct MWtblSf2Enum
{
    uint16_t number = 0;
    uint16_t amount = 0;

    int16_t s() const { return static_cast<int16_t>(amount); }
    uint8_t lo() const { return static_cast<uint8_t>(amount & 0xFF); }
    uint8_t hi() const { return static_cast<uint8_t>(amount >> 8); }

    // The reader's default amount of a generator.
    static uint16_t defaultAmount(int generator);
    // Combines an instrument amount with a preset amount (null: none) and
    // clamps the result.
    static MWtblSf2Enum get(const MWtblSf2Enum& instrument, const MWtblSf2Enum* preset);
    // Clamps an amount to the engine's range of its generator.
    static void paramCheck(MWtblSf2Enum& e);
};

struct MWtblSf2Zone
{
    static constexpr int kGenerators = 61;

    uint32_t global = 1; // 1 while the zone has no terminal generator
    MWtblSf2Enum gen[kGenerators];
    uint32_t present[kGenerators] = {};

    // Defaults, nothing present (preset zones).
    void initialize();
    // Defaults, all present (instrument zones).
    void defaultSet();
    // True when the key ranges (and velocity ranges) of I and P overlap
    // where P sets them.
    static bool rangeCheck(const MWtblSf2Zone& instrument, const MWtblSf2Zone& preset);
    // Sample offset of an instrument zone: 0 start, 1 end, 2 loop start, 3 loop end.
    int32_t sampleOffset(int which) const;
};

class MWtblReaderSf2 : public MWtblReaderBase, public MFileRiff
{
  public:
#pragma pack(push, 1)
    struct PhdrRecord
    {
        char name[20];
        uint16_t preset;
        uint16_t bank;
        uint16_t bagIndex;
        uint32_t library, genre, morphology;
    };
    struct BagRecord
    {
        uint16_t genIndex;
        uint16_t modIndex;
    };
    struct ModRecord
    {
        uint16_t source, destination;
        int16_t amount;
        uint16_t amountSource, transform;
    };
    struct GenRecord
    {
        uint16_t number;
        uint16_t amount;
    };
    struct InstRecord
    {
        char name[20];
        uint16_t bagIndex;
    };
    struct ShdrRecord
    {
        char name[20];
        uint32_t start, end, loopStart, loopEnd, sampleRate;
        uint8_t rootKey;
        int8_t pitchCorrection;
        uint16_t sampleLink, sampleType;
    };
#pragma pack(pop)
    static_assert(sizeof(PhdrRecord) == 38 && sizeof(ShdrRecord) == 46 && sizeof(InstRecord) == 22);

    struct ChunkRecord
    {
        const uint8_t* data = nullptr;
        uint32_t count = 0; // whole records in the chunk
        uint32_t size = 0;  // bytes
    };

    MWtblReaderSf2() = default;
    ~MWtblReaderSf2() override;

    int fileOpen(const char* path) override;
    void fileClose() override;
    int memoryOpen(const void* data, int size) override;
    int presetNumGet() const override;
    int presetSearch(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, uint32_t* index) override;
    int presetNameGet(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, char* buffer,
                      int size) override;
    int presetLoad(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, float outputRate,
                   MSynRegionWtbl** regions, uint16_t* count, uint16_t maxCount, char* name,
                   int nameSize) override;

    // RIFF walk.
    int fileHeaderCheck(uint32_t formType) override;
    int parse(MFile* file, void* context) override;
    int listChunkGet(uint32_t parentType, uint32_t listType, int position, int size, int depth,
                     void* context) override;
    int chunkGet(uint32_t parentType, uint32_t chunkId, int position, int size, int depth,
                 void* context) override;

    // Record access: 0, or 10 when the index lies beyond the chunk.
    int phdrRead(uint32_t index, PhdrRecord* out) const;
    int pbagRead(uint32_t index, BagRecord* out) const;
    int pmodRead(uint32_t index, ModRecord* out) const;
    int pgenRead(uint32_t index, GenRecord* out) const;
    int instRead(uint32_t index, InstRecord* out) const;
    int ibagRead(uint32_t index, BagRecord* out) const;
    int imodRead(uint32_t index, ModRecord* out) const;
    int igenRead(uint32_t index, GenRecord* out) const;
    int shdrRead(uint32_t index, ShdrRecord* out) const;

    // Region building.
    static void regionInitialize(MSynRegionWtbl* region, float outputRate);
    // 0, or 10/12 when the sample header is unusable (points outside the
    // sample data, out of order, or a sample rate of 0).
    int regionGenerate(MSynRegionWtbl* region, const MWtblSf2Zone& presetZone,
                       const MWtblSf2Zone& instrumentZone, const ShdrRecord& header, float outputRate) const;

    const ChunkRecord& smplChunk() const
    {
        return m_smpl;
    }

  protected:
    int presetBagGet(MWtblSf2Zone& zone, uint32_t bag, const MWtblSf2Zone* global) const;
    int instBagGet(MWtblSf2Zone& zone, uint32_t bag, const MWtblSf2Zone* global) const;
    int openImage(); // walks the loaded image and checks it

    enum
    {
        kPhdr,
        kPbag,
        kPmod,
        kPgen,
        kInst,
        kIbag,
        kImod,
        kIgen,
        kShdr,
        kChunks
    };
    ChunkRecord m_chunks[kChunks];
    ChunkRecord m_smpl;
    uint16_t m_versionMajor = 0; // from "ifil", 0 when absent
};
