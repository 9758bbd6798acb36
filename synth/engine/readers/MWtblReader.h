// MWtblReader: the sound-file reader a voice pool slot owns.
//
// It recognises the file type from the first 12 bytes ("RIFF"..."sfbk"
// SoundFont 2, "RIFF"..."DLS " DLS, "sfp " with 1 and 0 in bytes 8-11 SFP),
// creates the matching concrete reader and forwards every operation to it.
// The type is kept until fileClose; callers close before opening another
// file. See MWtblReaderBase.h for the readers and their result codes.
// Not real-time safe (opening reads files and allocates).
#pragma once

#include "synth/engine/readers/MWtblReaderBase.h"

#include <memory>

class MWtblReader : public MWtblReaderBase
{
  public:
    enum FileType
    {
        kUnknown = -1,
        kSf2 = 0,
        kDls = 1,
        kSfp = 2
    };

    MWtblReader() = default;
    ~MWtblReader() override;

    int fileOpen(const char* path) override;
    void fileClose() override;
    // Reads the first 12 bytes of path and sets the file type; 12 when the
    // type is not recognised.
    int fileQuery(const char* path) override;
    int fileSizeGet() const override;
    int memoryOpen(const void* data, int size) override;
    int memoryQuery(const void* data, int size) override;
    const uint8_t* address() const override;
    void libraryNameGet(char* buffer, int size) const override;
    const char* libraryNameGet() const override { return MWtblReaderBase::libraryNameGet(); }
    void libraryNameSet(const char* text) override;
    int presetNumGet() const override;
    int presetSearch(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, uint32_t* index) override;
    int presetNameGet(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, char* buffer,
                      int size) override;
    int presetLoad(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, float outputRate,
                   MSynRegionWtbl** regions, uint16_t* count, uint16_t maxCount, char* name,
                   int nameSize) override;

    int fileTypeGet() const { return m_fileType; }
    MWtblReaderBase* baseReader() const { return m_inner.get(); }
    // True while a file is open and parsed.
    bool isLoaded() const { return m_open != 0; }

    // The type of a 12-byte header, or kUnknown.
    static int typeOf(const uint8_t* header);

  private:
    int typeFromHeader(const uint8_t* header);
    int createInner();

    std::unique_ptr<MWtblReaderBase> m_inner;
    int32_t m_fileType = kUnknown;
};
