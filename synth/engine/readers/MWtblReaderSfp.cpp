/*
 * Opens an SFP file or memory block by loading it into the reader's own image, swapping its header
 * for a RIFF one there and passing the image to the SoundFont 2 walk.
 */
#include "synth/engine/readers/MWtblReaderSfp.h"

#include <cstring>

int MWtblReaderSfp::headerCheck(const uint8_t* b, int size)
{
    if (!b || size < 12 || std::memcmp(b, "sfp ", 4) != 0)
        return 10;
    const int word1 = b[8] | b[9] << 8;
    const int word2 = b[10] | b[11] << 8;
    return (word1 == 1 && word2 == 0) ? 0 : 10;
}

int MWtblReaderSfp::openLoaded()
{
    uint8_t* image = ownedImage();
    int rc = readseek(0, 0);
    if (rc)
        return rc;
    uint8_t header[12];
    rc = read(header, 12);
    if (rc)
        return rc;
    if (!image || headerCheck(header, 12) != 0)
        return 10;
    // Bytes 4 to 7 stay as they are: the size field already serves as the RIFF size.
    std::memcpy(image, "RIFF", 4);
    std::memcpy(image + 8, "sfbk", 4);
    readseek(0, 0);
    return openImage();
}

int MWtblReaderSfp::fileOpen(const char* path)
{
    fileClose();
    const int rc = MFileMem::fileOpen(path);
    if (rc)
        return rc;
    return openLoaded();
}

int MWtblReaderSfp::memoryOpen(const void* data, int size)
{
    fileClose();
    if (const int rc = memoryCopy(data, size))
        return rc;
    return openLoaded();
}
