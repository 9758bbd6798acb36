/*
 * Opening a sound file or memory image runs in three steps: find the type from the header, create
 * the reader for that type, and let it parse the data. The type found by a query is kept in
 * m_fileType, so a following open skips the header test. Later calls are forwarded to m_inner, and
 * each has a fixed answer for when no reader exists. Closing resets the type, which makes the next
 * open examine its own header.
 */
#include "synth/engine/readers/MWtblReader.h"

#include "synth/engine/readers/MWtblReaderDls.h"
#include "synth/engine/readers/MWtblReaderSf2.h"
#include "synth/engine/readers/MWtblReaderSfp.h"

#include <cstring>
#include <new>

MWtblReader::~MWtblReader() = default;

int MWtblReader::typeOf(const uint8_t* h)
{
    // The caller must supply 12 readable bytes. In a RIFF file the form type sits at byte 8, after
    // the tag and a 4-byte size that is not checked here.
    if (std::memcmp(h, "RIFF", 4) == 0)
    {
        if (std::memcmp(h + 8, "sfbk", 4) == 0)
            return kSf2;
        if (std::memcmp(h + 8, "DLS ", 4) == 0)
            return kDls;
        return kUnknown;
    }
    if (std::memcmp(h, "sfp ", 4) == 0 && MWtblReaderSfp::headerCheck(h, 12) == 0)
        return kSfp;
    return kUnknown;
}

int MWtblReader::typeFromHeader(const uint8_t* h)
{
    const int type = typeOf(h);
    if (type != kUnknown)
    {
        m_fileType = type;
        return 0;
    }
    // A failed SFP test leaves the type as it was; anything else clears it.
    if (std::memcmp(h, "sfp ", 4) != 0)
        m_fileType = kUnknown;
    // Code 12 reports an unrecognised type, here and in memoryQuery and createInner.
    return 12;
}

int MWtblReader::fileQuery(const char* path)
{
    MFile file;
    int rc = file.fileOpen(path);
    if (rc)
        return rc;
    uint8_t header[12];
    rc = file.read(header, 12);
    // Closed before the read result is tested, so a failed read does not leave the file open.
    // Either failure returns with m_fileType unchanged.
    file.fileClose();
    if (rc)
        return rc;
    return typeFromHeader(header);
}

int MWtblReader::memoryQuery(const void* data, int size)
{
    if (!data)
        return 22;
    // An image of unknown size (0) cannot be examined safely.
    if (size < 12)
    {
        m_fileType = kUnknown;
        return 12;
    }
    return typeFromHeader(static_cast<const uint8_t*>(data));
}

int MWtblReader::createInner()
{
    // The old reader is destroyed first, so when creation fails m_inner is null and the forwarding
    // methods give their empty answers.
    m_inner.reset();
    MWtblReaderBase* reader = nullptr;
    switch (m_fileType)
    {
    case kSf2:
        reader = new (std::nothrow) MWtblReaderSf2;
        break;
    case kSfp:
        reader = new (std::nothrow) MWtblReaderSfp;
        break;
    case kDls:
        reader = new (std::nothrow) MWtblReaderDls;
        break;
    default:
        return 12;
    }
    // The nothrow form of new returns null when memory runs out, which becomes code 18 instead of
    // an exception.
    if (!reader)
        return 18;
    m_inner.reset(reader);
    return 0;
}

int MWtblReader::fileOpen(const char* path)
{
    // A known type is trusted without looking at path again. If an SF2 file was queried and a DLS
    // path is opened next without fileClose, the SF2 reader gets it.
    if (m_fileType == kUnknown)
    {
        const int rc = fileQuery(path);
        if (rc)
            return rc;
    }
    int rc = createInner();
    if (rc)
        return rc;
    rc = m_inner->fileOpen(path);
    if (rc == 0)
        m_open = 1;
    return rc;
}

int MWtblReader::memoryOpen(const void* data, int size)
{
    // The 12-byte minimum is tested only on this branch; with a known type, data and size go to
    // the inner reader as given.
    if (m_fileType == kUnknown)
    {
        const int rc = memoryQuery(data, size);
        if (rc)
            return rc;
    }
    int rc = createInner();
    if (rc)
        return rc;
    rc = m_inner->memoryOpen(data, size);
    if (rc == 0)
        m_open = 1;
    return rc;
}

void MWtblReader::fileClose()
{
    // The inner reader is closed but not destroyed, so later calls still reach it until
    // createInner replaces it.
    if (m_inner)
        m_inner->fileClose();
    m_open = 0;
    m_fileType = kUnknown;
}

int MWtblReader::fileSizeGet() const
{
    return m_inner ? m_inner->fileSizeGet() : 0;
}

const uint8_t* MWtblReader::address() const
{
    return m_inner ? m_inner->address() : nullptr;
}

void MWtblReader::libraryNameGet(char* buffer, int size) const
{
    // Without a reader the buffer is left untouched, not even terminated, so the caller must have
    // set it beforehand.
    if (m_inner)
        m_inner->libraryNameGet(buffer, size);
}

void MWtblReader::libraryNameSet(const char* text)
{
    if (m_inner)
        m_inner->libraryNameSet(text);
}

int MWtblReader::presetNumGet() const
{
    return m_inner ? m_inner->presetNumGet() : 0;
}

int MWtblReader::presetSearch(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, uint32_t* index)
{
    // With no reader the result is -1 and index is not written.
    return m_inner ? m_inner->presetSearch(bankMsb, bankLsb, program, drum, index) : -1;
}

int MWtblReader::presetNameGet(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, char* buffer,
                               int size)
{
    return m_inner ? m_inner->presetNameGet(bankMsb, bankLsb, program, drum, buffer, size) : -1;
}

int MWtblReader::presetLoad(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, float outputRate,
                            MSynRegionWtbl** regions, uint16_t* count, uint16_t maxCount, char* name,
                            int nameSize)
{
    // The -1 case likewise leaves regions, count and name as the caller set them, so test the
    // result before using them.
    return m_inner ? m_inner->presetLoad(bankMsb, bankLsb, program, drum, outputRate, regions, count,
                                         maxCount, name, nameSize)
                   : -1;
}
