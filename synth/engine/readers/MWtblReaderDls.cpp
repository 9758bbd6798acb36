/*
 * Indexes a DLS image into a table of instruments and a table of waves, then builds the region
 * records of one preset on request. The RIFF walker serves both jobs through the same two
 * callbacks, listChunkGet and chunkGet. m_currentRegion tells them which job is running: kNoWalk
 * while indexing, -1 or more while presetLoad walks a region list. Wave records hold pointers into
 * the image, so they must not outlive it. A search succeeds only after openImage has set m_open.
 */
#include "synth/engine/readers/MWtblReaderDls.h"

#include "synth/engine/readers/MWtblReaderDlsConn.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

using qn::fourcc;

using qn::le32;

using qn::le16;

// Takes 64 bits so that a sum of several pitch terms is clamped, not wrapped: 40000 becomes 32767.
int16_t sat16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// Reads a "wsmp" chunk of size bytes at at into record (a region's scratch
// record or a wave; null: only checked). The first loop, when the chunk
// declares one, must lie inside the chunk: 10 otherwise.
template <class Record> int wsmpRead(Record* record, const uint8_t* at, int size)
{
    // The fixed part is 20 bytes, with the offset of the loop record at 0 and the loop count at
    // 16.
    if (size < 20)
        return 10;
    if (!record)
        return 0;
    record->wsmpSet(at);
    if (le32(at + 16) != 0)
    {
        // The 64-bit sum keeps a huge offset from wrapping past the test. With offset 20 a 36-byte
        // chunk just holds its loop: 20 + 16 = 36.
        const int64_t loopAt = le32(at);
        if (loopAt + 16 > size)
            return 10;
        record->wloopSet(at + loopAt);
    }
    return 0;
}

// The smallest "ins " list (LIST header, list type, an "insh" chunk) and the
// smallest "wave" list: a count above file size / this cannot be real.
constexpr int kMinListBytes = 12;

} // namespace

MWtblReaderDls::~MWtblReaderDls()
{
    MWtblReaderDls::fileClose();
}

int MWtblReaderDls::fileOpen(const char* path)
{
    // Closing first drops the wave records that point into the old image, and leaves the reader
    // closed if the load below fails.
    fileClose();
    const int rc = MFileMem::fileOpen(path);
    if (rc)
        return rc;
    return openImage();
}

int MWtblReaderDls::memoryOpen(const void* data, int size)
{
    fileClose();
    if (const int rc = memoryCopy(data, size))
        return rc;
    return openImage();
}

int MWtblReaderDls::openImage()
{
    // The object is both the file and the parser, so it passes itself; the walk fills the two
    // tables through the callbacks.
    int rc = parse(this, nullptr);
    if (rc == 0)
    {
        // 8-bit WAVE data is unsigned; the voice reads signed bytes.
        uint8_t* image = ownedImage();
        for (const MWtblReaderDlsWave& w : m_waves)
        {
            if (w.bitsPerSample == 8 && w.offsetGet() && image)
            {
                // The wave's pointer is read-only, so its distance from the image base is applied
                // to the writable pointer instead.
                uint8_t* p = image + (w.offsetGet() - address());
                // Adding 128 modulo 256 turns 0 into 128 (-128 as a signed byte), 128 into 0 and
                // 255 into 127. A second pass would undo the first, so this belongs to the open
                // and not to a preset load.
                for (uint32_t i = 0; i < w.bytesGet(); ++i)
                    p[i] = static_cast<uint8_t>(p[i] + 128);
            }
        }
    }
    if (rc)
    {
        // A walk that stopped halfway may have filled part of the tables; closing drops them.
        fileClose();
        return rc;
    }
    // Set last, so that presetSearch answers -1 until the index is complete.
    m_open = 1;
    return 0;
}

void MWtblReaderDls::fileClose()
{
    MWtblReaderBase::fileClose();
    m_currentIns = -1;
    m_currentWave = -1;
    m_infoContext = 0;
    m_instruments.clear();
    m_waves.clear();
    walkEnd();
    m_open = 0;
}

// Puts the callbacks back into indexing mode and forgets the caller's region array, which is only
// borrowed for the length of a load.
void MWtblReaderDls::walkEnd()
{
    m_currentRegion = kNoWalk;
    m_regions = nullptr;
    m_maxCount = 0;
    m_walkLimit = 0;
}

int MWtblReaderDls::fileHeaderCheck(uint32_t formType)
{
    return formType == fourcc("DLS ") ? 0 : 11;
}

// Starts from empty tables and from counters at -1, because listChunkGet steps a counter before
// using it: the first "ins " list moves m_currentIns from -1 to 0.
int MWtblReaderDls::parse(MFile* file, void* context)
{
    m_infoContext = 0;
    m_currentIns = -1;
    m_currentWave = -1;
    m_instruments.clear();
    m_waves.clear();
    m_presetCount = 0;
    m_waveCount = 0;
    walkEnd();
    return MFileRiff::parse(file, context);
}

// The pointer goes stale at the next open or close, since both empty the table.
const MWtblReaderDlsIns* MWtblReaderDls::presetGet(uint32_t index) const
{
    return index < m_instruments.size() ? &m_instruments[index] : nullptr;
}

const MWtblReaderDlsWave* MWtblReaderDls::waveGet(uint32_t index) const
{
    return index < m_waves.size() ? &m_waves[index] : nullptr;
}

// While indexing, steps the instrument and wave counters and notes where each instrument's lists
// lie. While walking, starts and finishes regions and leaves the index untouched, so presetLoad
// can keep a reference to its instrument.
int MWtblReaderDls::listChunkGet(uint32_t parent, uint32_t type, int position, int size, int, void*)
{
    const bool walking = m_currentRegion != kNoWalk;
    if (walking)
    {
        if (type == fourcc("rgn ") || type == fourcc("rgn2"))
        {
            // A new region list shows that the previous one is complete, so its scratch record is
            // turned into a region record now. At the first list m_currentRegion is still -1 and
            // there is nothing to finish.
            if (m_currentRegion >= 0)
            {
                const int rc = regionFinalize(m_scratch, m_regions[m_currentRegion], m_outputRate);
                if (rc)
                    return rc;
            }
            ++m_currentRegion;
            // The caller's room is tested before the declared count, and the codes differ: with 5
            // regions declared and room for 3, the fourth gives -1; with 2 declared and room for
            // 3, the third gives 10.
            if (m_currentRegion >= m_maxCount)
                return -1;
            if (static_cast<uint32_t>(m_currentRegion) >= m_walkLimit)
                return 10; // more regions than the instrument declares
            // Without the reset, a region that lacks a chunk would inherit the values of the
            // region before it.
            m_scratch.reset();
            m_scratch.level2 = type == fourcc("rgn2");
        }
        else if ((type == fourcc("lart") || type == fourcc("lar2")) &&
                 (parent == fourcc("rgn ") || parent == fourcc("rgn2")) && m_currentRegion >= 0)
        {
            // The region's own articulation replaces the instrument's; a
            // region with both a "lart" and a "lar2" keeps both.
            MSynRegionWtbl* region = m_regions[m_currentRegion];
            // Only the first of the region's own lists resets the record; a reset at the second
            // would wipe out what the first applied. A region with neither list keeps the
            // instrument's articulation already in the record.
            if (!m_scratch.articulated)
            {
                regionInitialize(region, m_outputRate);
                m_scratch.articulated = true;
            }
            return lartSet(region, position, size);
        }
        return 0;
    }
    // The counters also advance past the end of their tables, so each use compares them with the
    // table size.
    if (type == fourcc("lins"))
        m_currentIns = -1;
    else if (type == fourcc("ins "))
        ++m_currentIns;
    else if (type == fourcc("wvpl"))
        m_currentWave = -1;
    else if (type == fourcc("wave"))
        ++m_currentWave;
    else if (type == fourcc("INFO"))
        m_infoContext = parent;

    if (parent == fourcc("ins ") && m_currentIns >= 0 &&
        static_cast<size_t>(m_currentIns) < m_instruments.size())
    {
        MWtblReaderDlsIns& ins = m_instruments[static_cast<size_t>(m_currentIns)];
        if (type == fourcc("lrgn"))
        {
            ins.lrgnPosition = position;
            ins.lrgnSize = size;
        }
        else if (type == fourcc("lart"))
        {
            ins.lartPosition = position;
            ins.lartSize = size;
        }
        else if (type == fourcc("lar2"))
        {
            ins.lar2Position = position;
            ins.lar2Size = size;
        }
    }
    return 0;
}

// Reads the fields of single chunks, chosen by parent list and id. The walker's check covers only
// the chunk as a whole, so every fixed layout needs its own minimum size before its fields are
// read.
int MWtblReaderDls::chunkGet(uint32_t parent, uint32_t id, int position, int size, int, void*)
{
    // The walker has checked [position, position + size) against the image.
    const uint8_t* at = address() + position;
    const bool walking = m_currentRegion != kNoWalk;
    if (walking)
    {
        if ((parent == fourcc("rgn ") || parent == fourcc("rgn2")) && m_currentRegion >= 0)
        {
            if (id == fourcc("rgnh"))
            {
                if (size < 12)
                    return 10;
                // Kept as read; regionFinalize limits the ranges once the region is complete.
                m_scratch.keyLow = le16(at);
                m_scratch.keyHigh = le16(at + 2);
                m_scratch.velLow = le16(at + 4);
                m_scratch.velHigh = le16(at + 6);
                m_scratch.options = le16(at + 8);
                m_scratch.keyGroup = le16(at + 10);
            }
            else if (id == fourcc("wlnk"))
            {
                if (size < 12)
                    return 10;
                m_scratch.waveLinkOptions = le16(at);
                m_scratch.phaseGroup = le16(at + 2);
                m_scratch.channel = le32(at + 4);
                m_scratch.tableIndex = le32(at + 8);
            }
            else if (id == fourcc("wsmp"))
            {
                return wsmpRead(&m_scratch, at, size);
            }
        }
        return 0;
    }

    if (parent == fourcc("RIFF"))
    {
        if (id == fourcc("colh"))
        {
            if (size < 4)
                return 10;
            const uint32_t n = le32(at);
            // Bounds the allocation below by the file: an image of 1200 bytes may declare at most
            // 1200 / 12 = 100 instruments.
            if (n > static_cast<uint32_t>(fileSizeGet() / kMinListBytes))
                return 10;
            // The records exist only from here on, so "colh" has to come before the "ins " lists
            // for these to be indexed.
            m_instruments.assign(n, MWtblReaderDlsIns());
            m_presetCount = static_cast<int32_t>(n);
        }
        else if (id == fourcc("ptbl"))
        {
            if (size < 8)
                return 10;
            // The header size is tested against the chunk first, so the subtraction below cannot
            // wrap. A 20-byte chunk with an 8-byte header has room for (20 - 8) / 4 = 3 cues.
            const uint32_t headerSize = le32(at);
            const uint32_t cues = le32(at + 4);
            // Each cue has a 4-byte offset after the header.
            if (headerSize < 8 || headerSize > static_cast<uint32_t>(size) ||
                cues > (static_cast<uint32_t>(size) - headerSize) / 4)
                return 10;
            // Records are filled in the order of the "wave" lists, and a region's tableIndex
            // selects by that same position.
            m_waves.assign(cues, MWtblReaderDlsWave());
            m_waveCount = static_cast<int32_t>(cues);
        }
        return 0;
    }
    if (parent == fourcc("ins "))
    {
        if (id == fourcc("insh"))
        {
            if (size < 12)
                return 10;
            if (m_currentIns >= 0 && static_cast<size_t>(m_currentIns) < m_instruments.size())
            {
                MWtblReaderDlsIns& ins = m_instruments[static_cast<size_t>(m_currentIns)];
                ins.rgnNumSet(le32(at));
                ins.localeSet(le32(at + 4), le32(at + 8));
            }
        }
        return 0;
    }
    if (parent == fourcc("wave"))
    {
        // Null for a wave beyond the cue count. Its format is still checked, so an unsupported one
        // refuses the whole file.
        MWtblReaderDlsWave* wave = (m_currentWave >= 0 && static_cast<size_t>(m_currentWave) < m_waves.size())
                                       ? &m_waves[static_cast<size_t>(m_currentWave)]
                                       : nullptr;
        if (id == fourcc("fmt "))
        {
            if (size < 16)
                return 10;
            const uint16_t tag = le16(at);
            const uint16_t channels = le16(at + 2);
            const uint32_t rate = le32(at + 4);
            const uint16_t bits = le16(at + 14);
            if (tag != 1 || channels != 1 || rate == 0 || (bits != 8 && bits != 16))
                return 12;
            if (wave)
            {
                wave->bitsPerSample = bits;
                wave->channels = channels;
                wave->sampleRate = rate;
            }
        }
        else if (id == fourcc("wsmp"))
        {
            return wsmpRead(wave, at, size);
        }
        else if (id == fourcc("data"))
        {
            if (wave)
                wave->sampleSet(at, static_cast<uint32_t>(size));
        }
        return 0;
    }
    if (parent == fourcc("INFO") && id == fourcc("INAM"))
    {
        const char* text = reinterpret_cast<const char*>(at);
        // Every name arrives with "INFO" as its parent, so the owner is the list that listChunkGet
        // noted when the INFO list began.
        if (m_infoContext == fourcc("ins "))
        {
            if (m_currentIns >= 0 && static_cast<size_t>(m_currentIns) < m_instruments.size())
                m_instruments[static_cast<size_t>(m_currentIns)].nameSetFromData(text, size);
        }
        else if (m_infoContext == fourcc("wave"))
        {
            if (m_currentWave >= 0 && static_cast<size_t>(m_currentWave) < m_waves.size())
                m_waves[static_cast<size_t>(m_currentWave)].nameSetFromData(text, size);
        }
        else if (m_infoContext == fourcc("RIFF"))
        {
            // The text in the chunk may lack a terminator; copying at most 127 bytes into a zeroed
            // array keeps one.
            char name[128] = {};
            std::memcpy(name, text, static_cast<size_t>(std::min(size, 127)));
            libraryNameSet(name);
        }
    }
    return 0;
}

// Scans in file order, so the first of several instruments with the same bank, program and drum
// flag wins. Any non-zero drum value means a drum set.
int MWtblReaderDls::presetSearch(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, uint32_t* index)
{
    if (!m_open)
        return -1;
    for (size_t i = 0; i < m_instruments.size(); ++i)
    {
        const MWtblReaderDlsIns& ins = m_instruments[i];
        if (ins.drum == (drum != 0) && ins.bankMsb == bankMsb && ins.bankLsb == bankLsb &&
            ins.program == program)
        {
            if (index)
                *index = static_cast<uint32_t>(i);
            return 0;
        }
    }
    return 29;
}

int MWtblReaderDls::presetNameGet(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, char* buffer,
                                  int size)
{
    uint32_t index = 0;
    const int rc = presetSearch(bankMsb, bankLsb, program, drum, &index);
    // When the search fails the buffer is left as it was.
    if (rc == 0 && buffer)
        m_instruments[index].nameGet(buffer, size);
    return rc;
}

void MWtblReaderDls::regionInitialize(MSynRegionWtbl* r, float outputRate)
{
    // The record's defaults, with DLS envelopes (no time), a 5 Hz vibrato and
    // modulation LFO, and DLS panning gains.
    *r = MSynRegionWtbl();
    r->volEnvDelay = r->volEnvAttack = r->volEnvHold = r->volEnvDecay = r->volEnvRelease = -32768;
    r->modEnvDelay = r->modEnvAttack = r->modEnvHold = r->modEnvDecay = r->modEnvRelease = -32768;
    r->vibDelay = MSynRegionWtbl::timecent2VibDelayTbl(-7973);
    r->vibRate = static_cast<uint8_t>(MSynRegionWtbl::hz2VibRateTbl(5.0f));
    r->modLfoDelay = -7973;
    // A quarter of the LFO period in output samples: at 44100 this is 44100 / 5 * 0.25 = 2205.
    r->modLfoQuarterPeriod = static_cast<int32_t>(outputRate / 5.0f * 0.25f);
    r->gainLeft = r->gainRight = 30;
}

// Walks the chunks of an articulation list by hand and applies each connection of an "art1" or
// "art2" to the region in file order. It adds to what the record holds, so the caller sets the
// defaults first. m_outputRate must already be that of the load, as LFO rates depend on it.
int MWtblReaderDls::lartSet(MSynRegionWtbl* region, int position, int size)
{
    int rc = readseek(position, 0);
    if (rc)
        return rc;
    int64_t remain = size;
    int64_t pos = position;
    while (remain >= 8)
    {
        uint8_t header[8];
        rc = read(header, 8);
        if (rc)
            return rc;
        const uint32_t id = le32(header);
        const int64_t chunkSize = le32(header + 4);
        // Compared with what remains after the 8-byte header, which also keeps the later casts to
        // int in range.
        if (chunkSize > remain - 8)
            return 10; // runs past its list
        if (id == fourcc("art1") || id == fourcc("art2"))
        {
            uint8_t art[8];
            if (chunkSize < 8)
                return 10;
            rc = read(art, 8);
            if (rc)
                return rc;
            const int64_t headerSize = le32(art);
            const int64_t blocks = le32(art + 4);
            // In 64 bits the product cannot overflow, whatever block count the file gives. Two
            // blocks behind an 8-byte header need 8 + 2 * 12 = 32 bytes.
            if (headerSize < 8 || headerSize + blocks * 12 > chunkSize)
                return 10;
            // Eight header bytes are already read; a longer header is skipped relative to the
            // current position.
            rc = readseek(static_cast<int>(headerSize - 8), 1);
            if (rc)
                return rc;
            MWtblReaderDlsConn conn;
            conn.level2Set(id == fourcc("art2"));
            for (int64_t i = 0; i < blocks; ++i)
            {
                uint8_t block[12];
                rc = read(block, 12);
                if (rc)
                    return rc;
                conn.connSet(block);
                conn.regionSet(region, m_outputRate);
            }
        }
        // RIFF chunks start on even offsets: a 33-byte chunk takes 34 bytes. The seek from pos
        // also passes over ids not handled here and bytes left after the last block.
        const int64_t padded = chunkSize + (chunkSize & 1);
        pos += 8 + padded;
        remain -= 8 + padded;
        if (remain >= 8)
        {
            rc = readseek(static_cast<int>(pos), 0);
            if (rc)
                return rc;
        }
    }
    return 0;
}

// Completes a record that already holds defaults and articulation. It must run once per region,
// because the pitch terms are added to the tuning in rootPitch.
int MWtblReaderDls::regionFinalize(const MWtblReaderDlsRgn& s, MSynRegionWtbl* r, float outputRate) const
{
    const MWtblReaderDlsWave* wave = waveGet(s.tableIndex);
    if (!wave || !wave->offsetGet())
        return 10; // a wave link to nothing, or a wave without data
    auto range = [](uint16_t lo, uint16_t hi, uint8_t& outLo, uint8_t& outHi)
    {
        // Only the low byte counts, limited to 127. An inverted range collapses: 100 to 50 becomes
        // 0 to 0.
        outLo = static_cast<uint8_t>(std::min<int>(lo & 0xFF, 127));
        outHi = static_cast<uint8_t>(std::min<int>(hi & 0xFF, 127));
        if (outLo > outHi)
            outLo = outHi = 0;
    };
    range(s.keyLow, s.keyHigh, r->keyLow, r->keyHigh);
    range(s.velLow, s.velHigh, r->velLow, r->velHigh);
    r->exclusiveClass = s.keyGroup;
    r->bitsPerSample = wave->bitsPerSample;
    const uint32_t b = wave->bitsPerSample / 8;
    const uint32_t frames = wave->framesGet();
    const uint8_t* data = wave->offsetGet();
    r->sampleStart = r->loopStart = data;
    // Frames become bytes through b, and the end is exclusive: 1000 frames of 16 bits end 2000
    // bytes after the start.
    r->sampleEnd = r->loopEnd = data + static_cast<size_t>(frames) * b;
    r->loopMode = 0;

    // The region's own sample information takes precedence over the wave's as a whole; the two are
    // not mixed field by field.
    const MWtblReaderDlsWsmp* w = s.hasWsmp()       ? static_cast<const MWtblReaderDlsWsmp*>(&s)
                                  : wave->hasWsmp() ? static_cast<const MWtblReaderDlsWsmp*>(wave)
                                                    : nullptr;
    uint16_t unity = 60;
    int16_t fineTune = 0;
    int32_t attenuation = 0;
    if (w)
    {
        unity = w->wsmpUnityNoteGet();
        fineTune = w->wsmpFineTuneGet();
        attenuation = w->wsmpAttenuationGet();
        if (w->hasWloop())
        {
            // The loop is kept inside the wave's data.
            const uint64_t start = std::min<uint64_t>(w->wloopStartGet(), frames);
            // With 1000 frames, a loop from 900 of length 200 ends at 1000. A start past the data
            // gives an empty loop at its end.
            const uint64_t end = std::min<uint64_t>(start + w->wloopLengthGet(), frames);
            r->loopMode = w->wloopTypeGet() == 1 ? 3 : 1;
            r->loopStart = data + start * b;
            r->loopEnd = data + end * b;
        }
    }
    r->rootKey = unity < 128 ? static_cast<uint8_t>(unity) : 255;
    // The rate difference in cents, cut toward zero: a 22050 Hz wave at 44100 Hz output gives 1200
    // * log2(0.5) = -1200.
    const int ratio =
        static_cast<int>(std::trunc(1200.0 * std::log2(static_cast<double>(wave->sampleRate) / outputRate)));
    r->rootPitch = sat16(static_cast<int64_t>(ratio) + r->rootPitch + fineTune);
    // The gain is in 1/65536 steps with negative meaning quieter, so the sign is turned: -6553600
    // gives 100. Negation in 64 bits also holds for the lowest 32-bit value.
    const int32_t att = static_cast<int32_t>(-static_cast<int64_t>(attenuation) >> 16);
    // A gain above zero would become a negative attenuation and is dropped to 0.
    r->attenuation = att < 0 ? 0 : sat16(att);
    return 0;
}

// Works in three passes: defaults for all usable regions, the instrument's articulation for each
// of them, then the walk over the region list. On failure the count is 0, though records may
// already have been changed.
int MWtblReaderDls::presetLoad(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, float outputRate,
                               MSynRegionWtbl** regions, uint16_t* count, uint16_t maxCount, char* name,
                               int nameSize)
{
    uint32_t index = 0;
    int rc = presetSearch(bankMsb, bankLsb, program, drum, &index);
    if (rc)
        return rc;
    const MWtblReaderDlsIns& ins = m_instruments[index];
    if (name)
        ins.nameGet(name, nameSize);
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(outputRate > 0.0f))
        return 12;
    if (maxCount > 0 && !regions)
        return 22;
    // All pointers are checked here because the walk uses them without a test.
    for (uint16_t i = 0; i < maxCount; ++i)
        if (!regions[i])
            return 22;

    m_regions = regions;
    m_maxCount = maxCount;
    m_outputRate = outputRate;
    const uint32_t declared = std::min<uint32_t>(ins.rgnNumGet(), maxCount);
    m_walkLimit = declared;
    for (uint32_t i = 0; i < declared; ++i)
        regionInitialize(regions[i], outputRate);
    for (uint32_t i = 0; i < declared && rc == 0; ++i)
    {
        if (ins.lartSize > 0)
            rc = lartSet(regions[i], ins.lartPosition, ins.lartSize);
        if (rc == 0 && ins.lar2Size > 0)
            rc = lartSet(regions[i], ins.lar2Position, ins.lar2Size);
    }
    if (rc)
    {
        walkEnd();
        if (count)
            *count = 0;
        return rc;
    }

    m_scratch.reset();
    // From kNoWalk to -1 switches the callbacks to walking, with no region begun yet.
    m_currentRegion = -1;
    rc = listChunkParse(fourcc("lrgn"), ins.lrgnPosition, ins.lrgnSize, 0, nullptr);
    // No further region list follows the last one to trigger its completion in listChunkGet, so it
    // is finished here.
    if (rc == 0 && m_currentRegion >= 0)
        rc = regionFinalize(m_scratch, regions[m_currentRegion], outputRate);
    // Counts the region lists met, not those declared: 4 declared but 2 present give 2.
    const int found = m_currentRegion + 1;
    walkEnd();
    if (count)
        *count = rc == 0 ? static_cast<uint16_t>(found) : 0;
    return rc;
}
