/*
 * Fills the DLS records from raw chunk bytes and puts them back to their defaults. The wave and
 * region records share the sample information base, so their resets run its reset first. Names and
 * sample data are held as pointers, so the image must outlive the records that use them.
 */
#include "synth/engine/readers/MWtblReaderDlsRecords.h"

#include "synth/engine/files/MFile.h"
#include "synth/engine/files/MFileSpec.h"

#include <cstring>

namespace
{

using qn::le32;

using qn::le16;

} // namespace

void MWtblReaderDlsWsmp::reset()
{
    // Only the flags and the loop fields are cleared. Unity note, tuning, attenuation and options
    // keep their last values until wsmpSet runs, so check hasWsmp before using them.
    m_hasWsmp = false;
    m_hasLoop = false;
    m_loopType = m_loopStart = m_loopLength = 0;
}

void MWtblReaderDlsWsmp::wsmpSet(const uint8_t* r)
{
    m_hasWsmp = true;
    if (!r)
    {
        m_unityNote = 60;
        m_fineTune = 0;
        m_attenuation = 0;
        m_options = 0;
        return;
    }
    m_unityNote = le16(r + 4);
    m_fineTune = static_cast<int16_t>(le16(r + 6));
    m_attenuation = static_cast<int32_t>(le32(r + 8));
    m_options = le32(r + 12);
}

void MWtblReaderDlsWsmp::wloopSet(const uint8_t* r)
{
    m_hasLoop = true;
    if (!r)
    {
        m_loopType = m_loopStart = m_loopLength = 0;
        return;
    }
    m_loopType = le32(r + 4);
    m_loopStart = le32(r + 8);
    m_loopLength = le32(r + 12);
}

void MWtblDlsName::copy(char* buffer, int size, const char* fallback) const
{
    if (!buffer || size < 0)
        return;
    if (!text)
    {
        _tcsncpy_(buffer, fallback, static_cast<size_t>(size));
        return;
    }
    int n = 0;
    while (n < len && n < size && text[n])
        ++n;
    std::memcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = 0;
}

void MWtblReaderDlsWave::reset()
{
    MWtblReaderDlsWsmp::reset();
    m_data = nullptr;
    m_bytes = 0;
    bitsPerSample = 8;
    channels = 1;
    sampleRate = 22050;
}

uint32_t MWtblReaderDlsWave::framesGet() const
{
    // Whole bytes per sample: 16-bit stereo takes 4 bytes, so 1000 bytes give 250 frames. Below 8
    // bits the quotient is 0, and 0 frames come back instead of a division by zero.
    const uint32_t frameBytes = static_cast<uint32_t>(channels) * (bitsPerSample / 8);
    return frameBytes ? m_bytes / frameBytes : 0;
}

void MWtblReaderDlsIns::localeSet(uint32_t bank, uint32_t instrument)
{
    drum = (bank & 0x80000000u) != 0;
    bankMsb = static_cast<uint8_t>((bank >> 8) & 0x7F);
    bankLsb = static_cast<uint8_t>(bank & 0x7F);
    program = static_cast<uint8_t>(instrument & 0x7F);
}

void MWtblReaderDlsRgn::reset()
{
    MWtblReaderDlsWsmp::reset();
    keyLow = velLow = 0;
    keyHigh = velHigh = 127;
    options = keyGroup = 0;
    waveLinkOptions = phaseGroup = 0;
    channel = tableIndex = 0;
    art1Count = art2Count = 0;
    articulated = false;
}
