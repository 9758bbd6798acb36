// MWtblReaderSfp: SFP library files.
//
// An SFP file is a SoundFont 2 file whose first 12 bytes are a header of its
// own: "sfp ", u32 size (as the RIFF size), u16 1, u16 0. The reader loads
// the file, checks that header, rewrites it in its own image as the RIFF
// header ("RIFF", size, "sfbk") and reads the rest as a SoundFont 2 file.
// Nothing in the file is enciphered.
#pragma once

#include "synth/engine/readers/MWtblReaderSf2.h"

class MWtblReaderSfp : public MWtblReaderSf2
{
  public:
    MWtblReaderSfp() = default;
    ~MWtblReaderSfp() override = default;

    // 10 for a wrong SFP header; otherwise as the SoundFont 2 reader.
    int fileOpen(const char* path) override;
    // A memory image is copied so that its header can be rewritten; the
    // caller's block is left untouched.
    int memoryOpen(const void* data, int size) override;

    // Checks the 12-byte SFP header: 0 or 10.
    static int headerCheck(const uint8_t* bytes, int size);

  private:
    int openLoaded();
};
