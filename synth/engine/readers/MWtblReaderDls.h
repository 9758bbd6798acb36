// MWtblReaderDls: Downloadable Sounds reader (RIFF form "DLS ", level 1
// and 2).
//
// Open loads the file into memory and indexes it in one walk: the "colh"
// count sizes the instrument table, the "ptbl" cue count the wave table;
// each "ins " list records its locale, region count and the positions of
// its "lrgn", "lart" and "lar2" lists; each "wave" list its format, sample
// information and data. 8-bit wave data is turned from unsigned to signed
// in the reader's own image once, after the walk.
//
// A preset load sets the DLS defaults in the instrument's regions, applies
// the instrument's articulation (MWtblReaderDlsConn.h), then walks its
// region list again: each "rgn "/"rgn2" fills a scratch record (range, wave
// link, sample information, its own articulation, which replaces the
// instrument's) that becomes a region record when the next region starts or
// the walk ends.
//
// Counts are checked against the file (a "colh" or "ptbl" count that the
// file cannot hold is refused), lists beyond the counts are ignored, and a
// wave link, a wave without data or a region beyond the "insh" count gives
// a result code at load. Loops and lengths are kept inside each wave's data.
#pragma once

#include "synth/engine/files/MFileRiff.h"
#include "synth/engine/readers/MWtblReaderBase.h"
#include "synth/engine/readers/MWtblReaderDlsRecords.h"

#include <cstdint>
#include <vector>

class MWtblReaderDls : public MWtblReaderBase, public MFileRiff
{
  public:
    MWtblReaderDls() = default;
    ~MWtblReaderDls() override;

    int fileOpen(const char* path) override;
    void fileClose() override;
    // The image is copied: the reader rewrites 8-bit data in its own image.
    int memoryOpen(const void* data, int size) override;
    int presetSearch(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, uint32_t* index) override;
    int presetNameGet(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, char* buffer,
                      int size) override;
    int presetLoad(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, float outputRate,
                   MSynRegionWtbl** regions, uint16_t* count, uint16_t maxCount, char* name,
                   int nameSize) override;

    // The record, or null when the index is not below the count.
    virtual const MWtblReaderDlsIns* presetGet(uint32_t index) const;
    virtual const MWtblReaderDlsWave* waveGet(uint32_t index) const;

    int fileHeaderCheck(uint32_t formType) override;
    int parse(MFile* file, void* context) override;
    int listChunkGet(uint32_t parentType, uint32_t listType, int position, int size, int depth,
                     void* context) override;
    int chunkGet(uint32_t parentType, uint32_t chunkId, int position, int size, int depth,
                 void* context) override;

    static void regionInitialize(MSynRegionWtbl* region, float outputRate);
    // Applies the articulation list at [position, position + size) to a region.
    int lartSet(MSynRegionWtbl* region, int position, int size);

  private:
    static constexpr int kNoWalk = -2;

    int openImage();
    int regionFinalize(const MWtblReaderDlsRgn& scratch, MSynRegionWtbl* region, float outputRate) const;
    void walkEnd();

    int32_t m_currentIns = -1;
    int32_t m_currentWave = -1;
    uint32_t m_infoContext = 0;
    std::vector<MWtblReaderDlsIns> m_instruments;
    std::vector<MWtblReaderDlsWave> m_waves;

    int32_t m_currentRegion = kNoWalk;
    uint32_t m_walkLimit = 0; // regions the instrument declares ("insh"), within maxCount
    MWtblReaderDlsRgn m_scratch;
    MSynRegionWtbl** m_regions = nullptr;
    uint16_t m_maxCount = 0;
    float m_outputRate = 44100.0f;
};
