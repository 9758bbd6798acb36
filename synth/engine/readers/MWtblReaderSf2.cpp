/*
 * Indexes a SoundFont 2 image and turns one preset at a time into region settings for the
 * wavetable voices. Opening walks the RIFF chunks, and chunkGet notes where the record tables and
 * the sample data lie without copying them, so later reads need the image to stay open. presetLoad
 * then pairs the zones of a preset with the zones of the instruments they name, and regionGenerate
 * merges each accepted pair into one region. Results are 0 for success, 10 for data that does not
 * fit the file, 12 for samples that cannot be played and 29 for an absent preset.
 */
#include "synth/engine/readers/MWtblReaderSf2.h"

#include "synth/engine/files/MFileSpec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

using qn::fourcc;

constexpr int kGenInstrument = 41;
constexpr int kGenKeyRange = 43;
constexpr int kGenVelRange = 44;
constexpr int kGenSampleId = 53;

// Record sizes of the nine "pdta" chunks, in the reader's chunk order.
constexpr uint32_t kRecordSize[] = {38, 4, 10, 4, 22, 4, 10, 4, 46};

// Takes 64 bits so that a sum or product reaches the clamp before it is narrowed: 40000 becomes
// 32767, not -25536.
int16_t sat16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// Copies one record out of a chunk, or returns 10 and leaves out untouched when the chunk is
// absent or the index is past its end. It uses memcpy because a record may lie at any alignment in
// the image. The offset counts in sizeof(T) while the count came from kRecordSize, so the two must
// stay equal for the bounds check to hold.
template <typename T> int recordRead(const MWtblReaderSf2::ChunkRecord& c, uint32_t index, T* out)
{
    if (!c.data || index >= c.count)
        return 10;
    std::memcpy(out, c.data + static_cast<size_t>(index) * sizeof(T), sizeof(T));
    return 0;
}

} // namespace

// ---------------------------------------------------------------- generators

uint16_t MWtblSf2Enum::defaultAmount(int g)
{
    switch (g)
    {
    case 8:
        return 13500;
    case 21:
    case 23:
    case 25:
    case 26:
    case 27:
    case 28:
    case 30:
    case 33:
    case 34:
    case 35:
    case 36:
    case 38:
        return static_cast<uint16_t>(-12000);
    case kGenKeyRange:
    case kGenVelRange:
        return 0x7F00; // low 0, high 127
    case 46:
    case 47:
    case 58:
        return 0xFFFF; // -1
    case 56:
        return 100;
    default:
        return 0;
    }
}

// Merges one generator of an instrument zone with that of the preset zone; a null preset means the
// preset does not set it. Offsets add up, so a cutoff of 13500 with a preset amount of -2000 gives
// 11500. Ranges intersect, and the generators listed first ignore the preset. The limits are
// applied to the result, not to the two parts.
MWtblSf2Enum MWtblSf2Enum::get(const MWtblSf2Enum& instrument, const MWtblSf2Enum* preset)
{
    MWtblSf2Enum r = instrument;
    if (preset)
    {
        switch (instrument.number)
        {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 12:
        case 45:
        case 46:
        case 47:
        case 50:
        case 54:
        case 57:
        case 58:
            break; // instrument value alone
        case kGenKeyRange:
        case kGenVelRange:
        {
            // Keys 48-72 in the instrument and 36-60 in the preset leave 48-60. A disjoint pair
            // would come out of paramCheck as 0-0; presetLoad drops such pairs earlier through
            // rangeCheck.
            const uint8_t lo = std::max(instrument.lo(), preset->lo());
            const uint8_t hi = std::min(instrument.hi(), preset->hi());
            r.amount = static_cast<uint16_t>(lo | hi << 8);
            break;
        }
        default:
            // Saturating: a wrapped sum would turn into the opposite extreme.
            r.amount = static_cast<uint16_t>(sat16(static_cast<int>(instrument.s()) + preset->s()));
            break;
        }
    }
    paramCheck(r);
    return r;
}

// Clamps the amount in place, read as signed, to the limits of its generator. Generators without a
// case pass unchanged.
void MWtblSf2Enum::paramCheck(MWtblSf2Enum& e)
{
    auto clampTo = [&e](int lo, int hi) { e.amount = static_cast<uint16_t>(std::clamp<int>(e.s(), lo, hi)); };
    switch (e.number)
    {
    case 0:
    case 4:
        clampTo(0, INT16_MAX);
        break;
    case 1:
    case 12:
        clampTo(INT16_MIN, 0);
        break;
    case 5:
    case 6:
    case 7:
    case 10:
    case 11:
        clampTo(-12000, 12000);
        break;
    case 8:
        clampTo(1500, 13500);
        break;
    case 9:
        clampTo(0, 960);
        break;
    case 13:
        clampTo(-960, 960);
        break;
    case 15:
    case 16:
    case 29:
        clampTo(0, 1000);
        break;
    case 17:
        clampTo(-1000, 1000);
        break;
    case 21:
    case 23:
    case 25:
    case 27:
    case 33:
    case 35:
        clampTo(-12000, 5000);
        break;
    case 22:
    case 24:
        clampTo(-16000, 4500);
        break;
    case 26:
    case 28:
    case 30:
    case 34:
    case 36:
    case 38:
        clampTo(-12000, 8000);
        break;
    case 31:
    case 32:
    case 39:
    case 40:
        clampTo(-1200, 1200);
        break;
    case 37:
    case 48:
        clampTo(0, 1440);
        break;
    case kGenKeyRange:
    case kGenVelRange:
    {
        uint8_t lo = e.lo();
        uint8_t hi = e.hi();
        // A high end with its top bit set counts as 127 and an inverted range collapses to 0-0, so
        // the result keeps low <= high <= 127.
        if (hi & 0x80)
            hi = 127;
        if (lo > hi)
            lo = hi = 0;
        e.amount = static_cast<uint16_t>(lo | hi << 8);
        break;
    }
    case 46:
    case 47:
        clampTo(-1, 127);
        break;
    case 51:
        clampTo(-120, 120);
        break;
    case 52:
        clampTo(-99, 99);
        break;
    case 56:
        clampTo(0, 1200);
        break;
    default:
        break;
    }
}

void MWtblSf2Zone::initialize()
{
    // A zone counts as global until zoneBagGet meets the generator that ends it. Each number must
    // equal its index, because get and paramCheck choose their rule by number.
    global = 1;
    for (int g = 0; g < kGenerators; ++g)
    {
        gen[g].number = static_cast<uint16_t>(g);
        gen[g].amount = MWtblSf2Enum::defaultAmount(g);
        present[g] = 0;
    }
}

void MWtblSf2Zone::defaultSet()
{
    initialize();
    for (int g = 0; g < kGenerators; ++g)
        present[g] = 1;
}

bool MWtblSf2Zone::rangeCheck(const MWtblSf2Zone& instrument, const MWtblSf2Zone& preset)
{
    for (int g : {kGenKeyRange, kGenVelRange})
    {
        // A range the preset never set imposes no limit. One inherited from the global preset zone
        // does count, since the presence flags are copied along with the zone.
        if (!preset.present[g])
            continue;
        const int lo = std::max(instrument.gen[g].lo(), preset.gen[g].lo());
        const int hi = std::min(instrument.gen[g].hi(), preset.gen[g].hi());
        if (lo > hi)
            return false;
    }
    return true;
}

// Joins a coarse and a fine generator into an offset in frames for start (0), end (1), loop start
// (2) or loop end (3). Coarse 2 with fine 100 gives 2 x 32768 + 100 = 65636. Both halves are
// clamped on copies, so the zone itself is not changed.
int32_t MWtblSf2Zone::sampleOffset(int which) const
{
    static const int parts[4][2] = {{4, 0}, {12, 1}, {45, 2}, {50, 3}};
    if (which < 0 || which > 3)
        return 0;
    MWtblSf2Enum coarse = gen[parts[which][0]];
    MWtblSf2Enum fine = gen[parts[which][1]];
    MWtblSf2Enum::paramCheck(coarse);
    MWtblSf2Enum::paramCheck(fine);
    return static_cast<int32_t>(coarse.s()) * 32768 + fine.s();
}

// ---------------------------------------------------------------- reader

MWtblReaderSf2::~MWtblReaderSf2()
{
    MWtblReaderSf2::fileClose();
}

int MWtblReaderSf2::fileOpen(const char* path)
{
    // The chunk records point into the present image, so they are cleared before another one is
    // loaded.
    fileClose();
    int rc = MFileMem::fileOpen(path);
    if (rc)
        return rc;
    return openImage();
}

int MWtblReaderSf2::memoryOpen(const void* data, int size)
{
    fileClose();
    int rc = MFileMem::memoryOpen(data, size);
    if (rc)
        return rc;
    return openImage();
}

// Shared end of both open calls: parses the image, then refuses it with 12 if its major version is
// 3 or more or a sample header has type bit 0x10 set. m_open is set only after all checks pass,
// and presetSearch depends on it.
int MWtblReaderSf2::openImage()
{
    int rc = parse(this, nullptr);
    if (rc == 0 && m_versionMajor >= 3)
        rc = 12; // compressed samples: not playable by this engine
    if (rc == 0)
    {
        // The terminal record is the standard's end marker, not a sample.
        const ChunkRecord& sh = m_chunks[kShdr];
        // Written as i + 1 < count because count - 1 would wrap to a huge unsigned value on an
        // empty table.
        for (uint32_t i = 0; i + 1 < sh.count && rc == 0; ++i)
        {
            ShdrRecord h{};
            shdrRead(i, &h);
            if (h.sampleType & 0x10)
                rc = 12;
        }
    }
    if (rc)
    {
        // Closing drops the chunk pointers as well, so a refused file leaves the reader in its
        // closed state.
        fileClose();
        return rc;
    }
    m_presetCount = presetNumGet();
    m_open = 1;
    return 0;
}

void MWtblReaderSf2::fileClose()
{
    MWtblReaderBase::fileClose();
    for (ChunkRecord& c : m_chunks)
        c = ChunkRecord();
    m_smpl = ChunkRecord();
    m_versionMajor = 0;
    m_open = 0;
}

// The terminal record is not counted, and an empty table gives 0 rather than -1.
int MWtblReaderSf2::presetNumGet() const
{
    const uint32_t n = m_chunks[kPhdr].count;
    return n > 0 ? static_cast<int>(n - 1) : 0;
}

int MWtblReaderSf2::fileHeaderCheck(uint32_t formType)
{
    return formType == fourcc("sfbk") ? 0 : 11;
}

int MWtblReaderSf2::parse(MFile* file, void* context)
{
    // Start from empty records, or a chunk absent from this file would keep the pointer found in
    // an earlier parse.
    for (ChunkRecord& c : m_chunks)
        c = ChunkRecord();
    m_smpl = ChunkRecord();
    m_versionMajor = 0;
    return MFileRiff::parse(file, context);
}

int MWtblReaderSf2::listChunkGet(uint32_t, uint32_t, int, int, int, void*)
{
    return 0;
}

int MWtblReaderSf2::chunkGet(uint32_t parentType, uint32_t chunkId, int position, int size, int, void*)
{
    // The walker has checked that [position, position + size) lies inside
    // the image.
    const uint8_t* at = address() + position;
    const uint32_t bytes = static_cast<uint32_t>(size);
    if (parentType == fourcc("pdta"))
    {
        static const uint32_t ids[] = {fourcc("phdr"), fourcc("pbag"), fourcc("pmod"),
                                       fourcc("pgen"), fourcc("inst"), fourcc("ibag"),
                                       fourcc("imod"), fourcc("igen"), fourcc("shdr")};
        for (int i = 0; i < kChunks; ++i)
        {
            if (chunkId == ids[i])
            {
                // If a chunk id occurs twice, the later one replaces the earlier.
                m_chunks[i].data = at;
                m_chunks[i].size = bytes;
                // The division drops an incomplete record at the end: 80 bytes of "phdr" give 2
                // records of 38 and leave 4 bytes unused.
                m_chunks[i].count = bytes / kRecordSize[i];
            }
        }
    }
    else if (parentType == fourcc("sdta"))
    {
        if (chunkId == fourcc("smpl"))
        {
            m_smpl.data = at;
            m_smpl.size = bytes;
            m_smpl.count = 0;
        }
    }
    else if (parentType == fourcc("INFO"))
    {
        if (chunkId == fourcc("INAM"))
        {
            char text[128] = {};
            // At most 127 bytes go into the zeroed 128, so the text is terminated even when the
            // chunk holds no zero.
            std::memcpy(text, at, std::min<size_t>(bytes, 127));
            libraryNameSet(text);
        }
        else if (chunkId == fourcc("ifil"))
        {
            if (bytes < 4)
                return 10;
            m_versionMajor = static_cast<uint16_t>(at[0] | at[1] << 8);
        }
    }
    return 0;
}

int MWtblReaderSf2::phdrRead(uint32_t i, PhdrRecord* out) const
{
    return recordRead(m_chunks[kPhdr], i, out);
}
int MWtblReaderSf2::pbagRead(uint32_t i, BagRecord* out) const
{
    return recordRead(m_chunks[kPbag], i, out);
}
int MWtblReaderSf2::pmodRead(uint32_t i, ModRecord* out) const
{
    return recordRead(m_chunks[kPmod], i, out);
}
int MWtblReaderSf2::pgenRead(uint32_t i, GenRecord* out) const
{
    return recordRead(m_chunks[kPgen], i, out);
}
int MWtblReaderSf2::instRead(uint32_t i, InstRecord* out) const
{
    return recordRead(m_chunks[kInst], i, out);
}
int MWtblReaderSf2::ibagRead(uint32_t i, BagRecord* out) const
{
    return recordRead(m_chunks[kIbag], i, out);
}
int MWtblReaderSf2::imodRead(uint32_t i, ModRecord* out) const
{
    return recordRead(m_chunks[kImod], i, out);
}
int MWtblReaderSf2::igenRead(uint32_t i, GenRecord* out) const
{
    return recordRead(m_chunks[kIgen], i, out);
}
int MWtblReaderSf2::shdrRead(uint32_t i, ShdrRecord* out) const
{
    return recordRead(m_chunks[kShdr], i, out);
}

// Finds the first preset header that matches bank and program and stores its position in index.
// Drum presets are looked up in bank 128 and only with an MSB of 0; a nonzero LSB finds nothing.
// Returns -1 while no file is open and 29 when nothing matches.
int MWtblReaderSf2::presetSearch(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, uint32_t* index)
{
    if (!m_open)
        return -1;
    if (bankLsb != 0)
        return 29;
    int bank = bankMsb;
    if (drum)
    {
        if (bankMsb != 0)
            return 29;
        bank = 128;
    }
    const uint32_t n = m_chunks[kPhdr].count;
    for (uint32_t i = 0; i + 1 < n; ++i)
    { // the terminal record never matches
        PhdrRecord ph{};
        phdrRead(i, &ph);
        if (ph.bank == bank && ph.preset == program)
        {
            if (index)
                *index = i;
            return 0;
        }
    }
    return 29;
}

int MWtblReaderSf2::presetNameGet(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, char* buffer,
                                  int size)
{
    uint32_t index = 0;
    const int rc = presetSearch(bankMsb, bankLsb, program, drum, &index);
    if (rc == 0 && buffer && size > 0)
    {
        PhdrRecord ph{};
        phdrRead(index, &ph);
        std::memset(buffer, 0, static_cast<size_t>(size));
        const int n = std::min(size, 20);
        // Bytes with the top bit set become '?', so the caller gets 7-bit characters only.
        for (int i = 0; i < n; ++i)
            buffer[i] = (ph.name[i] & 0x80) ? '?' : ph.name[i];
    }
    return rc;
}

namespace
{

// Builds one zone from the generators of a bag. terminal is the generator
// that ends a non-global zone.
int zoneBagGet(MWtblSf2Zone& zone, uint32_t bag, const MWtblSf2Zone* global, bool instrumentZone,
               const MWtblReaderSf2::ChunkRecord& bags, const MWtblReaderSf2::ChunkRecord& gens)
{
    // A bag holds just the index of its first generator. Its end is the first generator of the
    // next bag, or the end of the table for the last bag. If that end lies before the start, the
    // loop below does not run and the zone keeps its starting values.
    MWtblReaderSf2::BagRecord b{};
    int rc = recordRead(bags, bag, &b);
    if (rc)
        return rc;
    uint32_t end = gens.count;
    if (bag + 1 < bags.count)
    {
        MWtblReaderSf2::BagRecord next{};
        recordRead(bags, bag + 1, &next);
        end = next.genIndex;
    }
    if (end > gens.count)
        return 10;
    // With a global zone the new one inherits its amounts, presence flags and global mark. Without
    // one, an instrument zone starts with its defaults marked present and a preset zone with
    // nothing present.
    auto reset = [&]
    {
        if (global)
            zone = *global;
        else if (instrumentZone)
            zone.defaultSet();
        else
            zone.initialize();
    };
    reset();
    const int terminal = instrumentZone ? kGenSampleId : kGenInstrument;
    for (uint32_t g = b.genIndex; g < end; ++g)
    {
        MWtblReaderSf2::GenRecord rec{};
        recordRead(gens, g, &rec);
        // The number indexes gen and present directly, so this test also keeps the writes inside
        // the arrays.
        if (rec.number >= MWtblSf2Zone::kGenerators)
            continue; // not a SoundFont 2.01 generator
        // Generators stored earlier in the same bag are dropped here; the ones that count follow
        // the key range.
        if (rec.number == kGenKeyRange)
            reset(); // a key range restarts the zone
        zone.gen[rec.number].amount = rec.amount;
        zone.present[rec.number] = 1;
        if (rec.number == terminal)
        {
            // Reaching the sample or instrument link makes this a playable zone, and generators
            // after it are ignored. A bag that never gets here stays global.
            zone.global = 0;
            break;
        }
    }
    return 0;
}

} // namespace

int MWtblReaderSf2::presetBagGet(MWtblSf2Zone& zone, uint32_t bag, const MWtblSf2Zone* global) const
{
    return zoneBagGet(zone, bag, global, false, m_chunks[kPbag], m_chunks[kPgen]);
}

int MWtblReaderSf2::instBagGet(MWtblSf2Zone& zone, uint32_t bag, const MWtblSf2Zone* global) const
{
    return zoneBagGet(zone, bag, global, true, m_chunks[kIbag], m_chunks[kIgen]);
}

// Walks the preset's zones and, inside each, the zones of its instrument, writing one region per
// pair whose key and velocity ranges overlap. The caller supplies the region objects; they are
// overwritten, not allocated. When an error is returned, count is not written, though the name and
// some regions may be.
int MWtblReaderSf2::presetLoad(uint8_t bankMsb, uint8_t bankLsb, uint8_t program, int drum, float outputRate,
                               MSynRegionWtbl** regions, uint16_t* count, uint16_t maxCount, char* name,
                               int nameSize)
{
    uint32_t index = 0;
    int rc = presetSearch(bankMsb, bankLsb, program, drum, &index);
    if (rc)
        return rc;
    PhdrRecord ph{}, next{};
    phdrRead(index, &ph);
    phdrRead(index + 1, &next); // exists: the search never returns the last record
    if (name && nameSize >= 0)
    {
        // The 20 stored name bytes, never more than the nameSize + 1 bytes
        // the caller's buffer holds; terminated when room is left.
        const int n = std::min(20, nameSize + 1);
        std::memcpy(name, ph.name, static_cast<size_t>(n));
        if (n < nameSize + 1)
            name[n] = 0;
    }
    // A null array is accepted with a maxCount of 0, which lets a caller fetch the name and check
    // the zones without making regions.
    if (!regions && maxCount > 0)
        return 22;

    const uint32_t bagEnd = next.bagIndex;
    // Checked once up front; a preset's bags end where those of the next header begin.
    if (bagEnd > m_chunks[kPbag].count)
        return 10;

    MWtblSf2Zone global;
    global.initialize();
    uint16_t n = 0;
    for (uint32_t b = ph.bagIndex; b < bagEnd; ++b)
    {
        MWtblSf2Zone pz;
        rc = presetBagGet(pz, b, &global);
        if (rc)
            return rc;
        if (pz.global)
        {
            // A zone without an instrument becomes the starting point for the preset zones after
            // it. It was itself built on the previous global zone, so earlier settings carry over.
            global = pz;
            continue;
        }
        const uint32_t instIndex = pz.gen[kGenInstrument].amount;
        InstRecord inst{};
        rc = instRead(instIndex, &inst);
        if (rc)
            return rc;
        uint32_t ibEnd = m_chunks[kIbag].count;
        // The last instrument record has no successor, so its bags run to the end of the table.
        if (instIndex + 1 < m_chunks[kInst].count)
        {
            InstRecord instNext{};
            instRead(instIndex + 1, &instNext);
            ibEnd = instNext.bagIndex;
        }
        if (ibEnd > m_chunks[kIbag].count)
            return 10;

        MWtblSf2Zone instGlobal;
        // Made afresh for each preset zone, so global settings of one instrument do not leak into
        // the next.
        instGlobal.defaultSet();
        for (uint32_t j = inst.bagIndex; j < ibEnd; ++j)
        {
            MWtblSf2Zone iz;
            rc = instBagGet(iz, j, &instGlobal);
            if (rc)
                return rc;
            if (iz.global)
            {
                instGlobal = iz;
                continue;
            }
            ShdrRecord sh{};
            // The sample header is read before the range test, so a bad sample index fails the
            // load even if the pair would be skipped.
            rc = shdrRead(iz.gen[kGenSampleId].amount, &sh);
            if (rc)
                return rc;
            if (!MWtblSf2Zone::rangeCheck(iz, pz))
                continue;
            // The first test must come first: with maxCount 0 the array may be null and must not
            // be indexed. The break leaves only the inner loop, so the remaining preset zones are
            // still parsed and their errors still reported.
            if (n >= maxCount || !regions[n])
            {
                if (n < maxCount)
                    return 22;
                break; // maxCount 0: nothing can be written
            }
            regionInitialize(regions[n], outputRate);
            rc = regionGenerate(regions[n], pz, iz, sh, outputRate);
            if (rc)
                return rc;
            ++n;
            if (n >= maxCount)
            {
                // A full array reports one region less: the last one made is
                // not counted.
                if (count)
                    *count = static_cast<uint16_t>(n - 1);
                return 0;
            }
        }
    }
    if (count)
        *count = n;
    return 0;
}

void MWtblReaderSf2::regionInitialize(MSynRegionWtbl* r, float)
{
    // The record's own defaults are the SoundFont 2 ones.
    *r = MSynRegionWtbl();
}

int MWtblReaderSf2::regionGenerate(MSynRegionWtbl* r, const MWtblSf2Zone& pz, const MWtblSf2Zone& iz,
                                   const ShdrRecord& sh, float outputRate) const
{
    // The preset amount takes part only if a generator set it. Otherwise its default would be
    // added too, and a cutoff of 13500 would count twice.
    auto value = [&](int g) { return MWtblSf2Enum::get(iz.gen[g], pz.present[g] ? &pz.gen[g] : nullptr); };
    auto v = [&](int g) -> int { return value(g).s(); };

    // Sample points, in frames of "smpl".
    if (sh.sampleRate == 0 || !(outputRate > 0.0f))
        return 12;
    // Samples are 16 bits wide, so two bytes make one frame.
    const int64_t frames = m_smpl.size / 2;
    if (!m_smpl.data || sh.start > sh.end || sh.end > frames)
        return 10;
    const int64_t startOffset = iz.sampleOffset(0);
    const int64_t endOffset = iz.sampleOffset(1);
    // The offsets come from the instrument zone alone. The start can only move forward and the end
    // only back, so the playable part never grows beyond what the header describes.
    int64_t start = static_cast<int64_t>(sh.start) + std::max<int64_t>(startOffset, 0);
    int64_t end = static_cast<int64_t>(sh.end) + std::min<int64_t>(endOffset, 0);
    int64_t loopStart = static_cast<int64_t>(sh.loopStart) + iz.sampleOffset(2);
    int64_t loopEnd = static_cast<int64_t>(sh.loopEnd) + iz.sampleOffset(3);
    // All four points go back to the header together if one is out of order. With a sample of
    // 1000-5000, a loop of 2000-4000 and an end offset of -1500, the end of 3500 falls before the
    // loop end, so every offset is dropped.
    if (!(start <= loopStart && loopStart <= loopEnd && loopEnd <= end && start <= sh.end && end >= sh.start))
    {
        start = sh.start;
        end = sh.end;
        loopStart = sh.loopStart;
        loopEnd = sh.loopEnd;
    }
    // The header's own loop may lie outside its sample; keep it inside so
    // the voice never reads beyond the sample data.
    loopStart = std::clamp(loopStart, start, end);
    loopEnd = std::clamp(loopEnd, loopStart, end);
    const uint8_t* base = m_smpl.data;
    r->sampleStart = base + 2 * start;
    r->sampleEnd = base + 2 * end;
    r->loopStart = base + 2 * loopStart;
    r->loopEnd = base + 2 * loopEnd;
    r->sampleLink = sh.sampleLink;
    r->sampleType = sh.sampleType;
    r->bitsPerSample = 16;

    const int modes = v(54);
    // Bit 0 turns looping on and bit 1 only refines it: 1 gives 1, 3 gives 3, while 0 and 2 give
    // no loop.
    r->loopMode = (modes & 1) ? ((modes & 2) ? 3 : 1) : 0;

    // Filter; the fixed 17 steps stand in for the velocity-to-cutoff default
    // modulator. A very low cutoff stays at index 0 instead of wrapping.
    r->cutoff =
        static_cast<uint8_t>(std::max(0, MSynRegionWtbl::absCent2CutoffTbl(static_cast<float>(v(8))) - 17));
    r->filterQ = static_cast<int16_t>(v(9));
    r->modLfoToCutoff = MSynRegionWtbl::absCent2CutoffTbl(static_cast<float>(v(10)));
    r->velocityToCutoff = 17;
    r->keyToCutoff = 0;

    // Modulation LFO and vibrato.
    r->modLfoToPitch = static_cast<int16_t>(v(5));
    r->modLfoToVolume = static_cast<int16_t>(v(13));
    r->modLfoDelay = static_cast<int16_t>(v(21));
    // The floor matters at the lowest setting: -16000 gives about 0.0008 Hz, which is raised to
    // 0.001. At 0 the rate is 8.176 Hz, so a 48000 Hz output gives a quarter period of 1467
    // frames.
    const float lfoHz = std::max(0.001f, 8.176f * std::pow(2.0f, static_cast<float>(v(22)) / 1200.0f));
    r->modLfoQuarterPeriod = static_cast<int32_t>(outputRate / lfoHz * 0.25f);
    const int vibToPitch = v(6);
    // The table is read by magnitude and the sign is put back afterwards.
    const int depth = MSynRegionWtbl::relCent2VibDepthTbl(std::abs(vibToPitch));
    r->vibDepth = static_cast<int8_t>(vibToPitch < 0 ? -depth : depth);
    r->vibDelay = MSynRegionWtbl::timecent2VibDelayTbl(v(23));
    r->vibRate = static_cast<uint8_t>(
        MSynRegionWtbl::hz2VibRateTbl(8.176f * std::pow(2.0f, static_cast<float>(v(24)) / 1200.0f)));

    // Envelopes. Key scaling: the time moves by 60 x k at key 0 and the
    // voice adds key x (-128 k) / 128, which gives (60 - key) x k; values
    // are kept inside 16 bits.
    auto envelope = [&](int first, int16_t* delay, int16_t* attack, int16_t* hold, int16_t* decay,
                        int16_t* sustain, int16_t* release, int16_t* keyToHold, int16_t* keyToDecay)
    {
        *delay = static_cast<int16_t>(v(first));
        *attack = static_cast<int16_t>(v(first + 1));
        // The eight generators must follow one another from first: delay, attack, hold, decay,
        // sustain, release, key to hold, key to decay.
        int h = v(first + 2);
        int d = v(first + 3);
        *sustain = static_cast<int16_t>(v(first + 4));
        *release = static_cast<int16_t>(v(first + 5));
        const int kh = v(first + 6);
        const int kd = v(first + 7);
        *keyToHold = *keyToDecay = 0;
        if (kh)
        {
            // With kh = 100 the hold grows by 6000 and the key factor is -12800. At key 72 the
            // voice adds -7200, a net change of -1200, which equals (60 - 72) x 100.
            h += 60 * kh;
            *keyToHold = sat16(-128 * kh);
        }
        if (kd)
        {
            d += 60 * kd;
            *keyToDecay = sat16(-128 * kd);
        }
        *hold = sat16(h);
        *decay = sat16(d);
    };
    // Generators 25-32 fill the modulation envelope and 33-40 the volume envelope.
    envelope(25, &r->modEnvDelay, &r->modEnvAttack, &r->modEnvHold, &r->modEnvDecay, &r->modEnvSustain,
             &r->modEnvRelease, &r->modEnvKeyToHold, &r->modEnvKeyToDecay);
    r->modEnvVelToAttack = 0;
    r->modEnvToPitch = static_cast<int16_t>(v(7));
    r->modEnvToCutoff = MSynRegionWtbl::absCent2CutoffTbl(static_cast<float>(v(11)));
    envelope(33, &r->volEnvDelay, &r->volEnvAttack, &r->volEnvHold, &r->volEnvDecay, &r->volEnvSustain,
             &r->volEnvRelease, &r->volEnvKeyToHold, &r->volEnvKeyToDecay);
    r->volEnvVelToAttack = 0;

    // These are the overlaps of the two zones' ranges, as get intersects them.
    const MWtblSf2Enum keys = value(kGenKeyRange);
    const MWtblSf2Enum vels = value(kGenVelRange);
    r->keyLow = keys.lo();
    r->keyHigh = keys.hi();
    r->velLow = vels.lo();
    r->velHigh = vels.hi();

    r->fixedKey = static_cast<int16_t>(v(46));
    r->fixedVelocity = static_cast<int16_t>(v(47));
    r->scaleTuning = static_cast<int16_t>(v(56));
    // Taken as the raw unsigned amount, unlike the signed values around it.
    r->exclusiveClass = value(57).amount;

    // The rate difference in cents, cut toward zero: a 22050 Hz sample on a 44100 Hz output gives
    // -1200.
    const int ratio =
        static_cast<int>(std::trunc(1200.0 * std::log2(static_cast<double>(sh.sampleRate) / outputRate)));
    // Everything is summed in cents, so the coarse tuning in semitones is multiplied by 100.
    // Coarse 2, ratio -1200, correction -3 and fine 5 give -998.
    r->rootPitch = sat16(static_cast<int64_t>(v(51)) * 100 + ratio + sh.pitchCorrection + v(52));
    // The default of -1 selects the header's root key; a header value above 127 is stored as 255.
    const int root = v(58);
    // An overriding root key outside 0..127 counts as none.
    r->rootKey =
        (root >= 0 && root < 128) ? static_cast<uint8_t>(root) : (sh.rootKey < 128 ? sh.rootKey : 255);

    // Pan is limited to -1000..1000, so both gains lie between 0 and 1: centre gives 0.5 on each
    // side, and 1000 gives 0 left and 1 right.
    const int pan = v(17);
    r->gainLeft = MSynRegionWtbl::linear2Cb(static_cast<float>(1000 - pan) / 2000.0f);
    r->gainRight = MSynRegionWtbl::linear2Cb(static_cast<float>(pan + 1000) / 2000.0f);
    // Only four tenths of the stated attenuation is applied, so 100 becomes 40. The multiplication
    // has to come first, since 4 / 10 alone is 0 in integers.
    r->attenuation = static_cast<int16_t>(v(48) * 4 / 10);
    return 0;
}
