// Sound-file readers of qn-0: the shared base.
//
// The engine plays from one sound file at a time: SoundFont 2, SFP library
// or DLS (level 1 or 2). The voice pool owns one MWtblReader per sound-file
// slot (MWtblReader.h): it recognises the file type from the first 12 bytes
// and forwards every operation to a concrete reader:
//   MWtblReaderSf2 (MWtblReaderSf2.h)  SoundFont 2, RIFF form "sfbk";
//   MWtblReaderSfp (MWtblReaderSfp.h)  the same body behind a 12-byte header;
//   MWtblReaderDls (MWtblReaderDls.h)  RIFF form "DLS ".
// Each concrete reader loads the whole file into one memory image (MFileMem),
// indexes it at open, and at every program change turns one preset into
// region records (MSynRegionWtbl) whose sample addresses point into that
// image. Everything read from the file (sizes, counts, indexes, sample
// points) is bounded by the image before use; a damaged file gives a result
// code, never a read outside the image.
//
// Result codes (besides the file layer's, MFile.h): -1 no reader or not
// open; 10 chunk past its parent or the file, short record, bad SFP header;
// 11 wrong RIFF header or form; 12 type not recognised or data format not
// supported (compressed samples, stereo or odd DLS waves, sample rate 0);
// 18 reader could not be created; 22 null data pointer; 29 preset not found.
//
// All of this runs on the caller's (host's) thread, never on the render
// thread: opening reads files and allocates, loading a preset walks the
// image.
#pragma once

#include "synth/engine/files/MFile.h"
#include "synth/engine/voices/MSynRegionWtbl.h"

#include <cstdint>

class MWtblReaderBase : public MFileMem
{
  public:
    MWtblReaderBase() = default;
    ~MWtblReaderBase() override = default;

    int memoryOpen(const void* data, int size) override { return MFileMem::memoryOpen(data, size); }

    // Copies at most size characters of the library name and terminates the
    // copy (buffer holds size + 1 bytes).
    virtual void libraryNameGet(char* buffer, int size) const;
    virtual const char* libraryNameGet() const { return m_libraryName; }
    // Keeps at most 127 characters.
    virtual void libraryNameSet(const char* text);
    virtual int presetNumGet() const { return m_presetCount; }

    // Finds a preset: 0 and its index, 29 none, -1 not open.
    virtual int presetSearch(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum,
                             uint32_t* index) = 0;
    // The preset's name; the result of the search.
    virtual int presetNameGet(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, char* buffer,
                              int size) = 0;
    // Fills regions[0 .. *count - 1] (caller's records, reused on every load)
    // for one output rate and copies the name when name is not null.
    virtual int presetLoad(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, float outputRate,
                           MSynRegionWtbl** regions, uint16_t* count, uint16_t maxCount, char* name,
                           int nameSize) = 0;

    virtual int instrumentNumGet() const { return m_instrumentCount; }
    virtual int waveNumGet() const { return m_waveCount; }

    void fileClose() override;

  protected:
    int32_t m_presetCount = 0;
    int32_t m_instrumentCount = 0;
    int32_t m_waveCount = 0;
    char m_libraryName[128] = {};
};
