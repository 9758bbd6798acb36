/*
 * Walks a RIFF file depth first. parse reads the 12-byte header, lets riffHeaderCheck and
 * fileHeaderCheck refuse it, and hands the rest to listChunkParse, which reports plain chunks to
 * chunkGet and lists to listChunkGet before calling itself for the list's contents. The callbacks
 * here let every chunk pass, but fileHeaderCheck refuses every form, so a subclass must override
 * it to get past the header. A nonzero code from a callback ends the walk and becomes its result.
 */
#include "synth/engine/files/MFileRiff.h"

using qn::le32;

int MFileRiff::parse(MFile* file, void* context)
{
    m_file = file;
    if (!m_file)
        return 9;
    int rc = m_file->readseek(0, 0);
    if (rc)
        return rc;
    uint8_t header[12];
    rc = m_file->read(header, 12);
    if (rc)
        return rc;
    const uint32_t id = le32(header);
    const uint32_t size = le32(header + 4);
    const uint32_t form = le32(header + 8);
    if (riffHeaderCheck(id))
        return 11;
    rc = fileHeaderCheck(form);
    if (rc)
        return rc;
    // Stored only once both checks have passed, so a refused header leaves the previous values in
    // place.
    m_riffId = id;
    m_riffSize = size;
    m_formType = form;
    // size counts the form type; a size below 4 leaves nothing to walk.
    const int64_t body = static_cast<int64_t>(size) - 4;
    // Positions are int, so the body is capped at INT32_MAX. A size of 36 gives a body of 32, and
    // a size of 0 gives -4, which becomes 0.
    const int bodySize = body < 0 ? 0 : (body > INT32_MAX ? INT32_MAX : static_cast<int>(body));
    return listChunkParse(qn::fourcc("RIFF"), m_file->readposition(), bodySize, 0, context);
}

int MFileRiff::listChunkGet(uint32_t, uint32_t, int, int, int, void*)
{
    return 0;
}

int MFileRiff::chunkGet(uint32_t, uint32_t, int, int, int, void*)
{
    return 0;
}

int MFileRiff::listChunkParse(uint32_t parentType, int position, int size, int depth, void* context)
{
    if (!m_file)
        return 9;
    if (depth > kMaxDepth)
        return 10;
    int rc = m_file->readseek(position, 0);
    if (rc)
        return rc;
    if (size < 8)
        return 0;
    const int64_t fileEnd = m_file->fileSizeGet();
    int64_t remain = size;
    while (remain >= 8)
    {
        uint8_t header[8];
        rc = m_file->read(header, 8);
        if (rc)
            return rc;
        const uint32_t id = le32(header);
        const int64_t chunkSize = le32(header + 4);
        // Odd sizes take a pad byte: 5 becomes 6. The 64-bit type keeps the largest 32-bit size
        // from wrapping to 0 here.
        const int64_t padded = chunkSize + (chunkSize & 1);
        const int64_t p = m_file->readposition();
        // Data that would lie past the end of the file is never reported.
        if (p + chunkSize > fileEnd)
            return 10;
        if (id == qn::fourcc("LIST"))
        {
            if (chunkSize < 4)
                return 10;
            uint8_t type[4];
            rc = m_file->read(type, 4);
            if (rc)
                return rc;
            const uint32_t listType = le32(type);
            const int lp = static_cast<int>(p + 4);
            const int ls = static_cast<int>(chunkSize - 4);
            rc = listChunkGet(parentType, listType, lp, ls, depth, context);
            if (rc)
                return rc;
            rc = listChunkParse(listType, lp, ls, depth + 1, context);
            if (rc)
                return rc;
        }
        else
        {
            rc = chunkGet(parentType, id, static_cast<int>(p), static_cast<int>(chunkSize), depth, context);
            if (rc)
                return rc;
        }
        // Checked after the callbacks: a chunk that runs past its parent is
        // reported once before the walk ends.
        const int64_t next = p + padded;
        // With 20 bytes remaining, a chunk of size 13 needs 14 after its header but only 12 are
        // left, so the result is 10.
        if (remain - 8 < padded || next > fileEnd)
            return 10;
        // The seek is absolute because the callbacks and the nested walk may have moved the shared
        // read position.
        rc = m_file->readseek(static_cast<int>(next), 0);
        if (rc)
            return rc;
        remain -= 8 + padded;
    }
    return 0;
}

int MFileRiff::riffHeaderCheck(uint32_t id)
{
    return id == qn::fourcc("RIFF") ? 0 : 11;
}

int MFileRiff::fileHeaderCheck(uint32_t)
{
    return 11;
}
