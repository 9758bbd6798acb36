/*
 * Turns notes into wavetable voices: a program change has a reader fill the part's region set, and
 * assign starts voices on the regions whose key and velocity ranges take the note. Voices keep
 * pointers to region records, so a set's voices are cut before its records are reloaded or the
 * sound file behind them is changed. A part's region set and its reader index are found under the
 * same index, port plus part.
 */
#include "synth/engine/voices/MSynVoicesWtbl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace
{
// One switch for the whole process: nonzero lets programChangeSet try substitute presets when the
// requested one fails to load.
std::atomic<int> g_noInstrumentFix{0};
}

void mSynNoInstrumentFix(int on)
{
    g_noInstrumentFix.store(on);
}

int mSynIsNoInstrumentFix()
{
    return g_noInstrumentFix.load();
}

// ---------------------------------------------------------------------------
// MSynRegionsWtbl

MSynRegionsWtbl::~MSynRegionsWtbl()
{
    for (MSynRegionWtbl*& r : regions_)
    {
        delete r;
        r = nullptr;
    }
}

// Records are created in order and kept on a repeated call, so a non-null last record shows that
// the whole array exists; presetLoad relies on this.
int MSynRegionsWtbl::initialize()
{
    for (MSynRegionWtbl*& r : regions_)
    {
        if (!r)
        {
            r = new (std::nothrow) MSynRegionWtbl();
            if (!r)
                return 18;
        }
    }
    return 0;
}

// The value 255 marks the program as unset, so a later rate change reloads nothing.
void MSynRegionsWtbl::clear()
{
    count_ = 0;
    bankMsb_ = bankLsb_ = program_ = 255;
    drum_ = 0;
    std::strcpy(name_, "-");
}

// The reader fills the existing records in place, so no voice may still be using them. A failed
// load empties the set instead of keeping the previous preset, and returns 29.
int MSynRegionsWtbl::presetLoad(MWtblReaderBase* reader, uint8_t bankMsb, uint8_t bankLsb, uint8_t program,
                                int drum)
{
    uint16_t count = 0;
    char name[kNameSize] = {};
    int r = -1;
    if (reader && regions_[kCapacity - 1])
        r = reader->presetLoad(bankMsb, bankLsb, program, drum, rate_, regions_, &count, capacity_, name, 19);
    if (r != 0)
    {
        clear();
        return 29;
    }
    count_ = std::min<uint16_t>(count, capacity_);
    reader_ = reader;
    bankMsb_ = bankMsb;
    bankLsb_ = bankLsb;
    program_ = program;
    drum_ = drum;
    name[kNameSize - 1] = 0;
    std::memcpy(name_, name, kNameSize);
    return 0;
}

// Region records are loaded for one rate, so a loaded preset is read again. rate_ must be stored
// first because presetLoad passes it to the reader.
int MSynRegionsWtbl::sampleRateSet(float rate)
{
    if (rate == rate_)
        return 0;
    const bool loaded = reader_ && count_ != 0 && bankMsb_ < 255 && bankLsb_ < 255 && program_ < 255;
    rate_ = rate;
    if (loaded)
        presetLoad(reader_, bankMsb_, bankLsb_, program_, drum_);
    return 0;
}

// ---------------------------------------------------------------------------
// MSynVoicesWtbl

MSynVoicesWtbl::MSynVoicesWtbl(int voices, int outputs, int mixChannels, int slots)
    : MSynVoices(voices, outputs, mixChannels)
{
    (void)slots; // one sound-file slot in this edition
}

MSynVoicesWtbl::~MSynVoicesWtbl()
{
    for (MSynRegionsWtbl*& s : regionSets_)
    {
        delete s;
        s = nullptr;
    }
    for (MWtblReader*& r : readers_)
    {
        delete r;
        r = nullptr;
    }
}

int MSynVoicesWtbl::initialize()
{
    // The readers' tables: a preset load runs on the audio thread when the
    // program change arrives as MIDI. The voices build theirs in their own
    // initialize and sampleRateSet.
    MSynRegionWtbl::tablesPrepare();
    for (int i = 0; i < numVoices_; ++i)
    {
        if (!voices_[i])
        {
            voices_[i] = new (std::nothrow) MSynVoiceWtbl(outputs_, mixChannels_);
            if (!voices_[i])
                return 18;
        }
    }
    for (MWtblReader*& r : readers_)
    {
        if (!r)
        {
            r = new (std::nothrow) MWtblReader();
            if (!r)
                return 18;
        }
    }
    for (MSynRegionsWtbl*& s : regionSets_)
    {
        if (!s)
        {
            s = new (std::nothrow) MSynRegionsWtbl();
            if (!s)
                return 18;
        }
        if (int r = s->initialize())
            return r;
    }
    // Comes last because the base class calls the overridden sampleRateSet and blockSizeSet, which
    // work on the objects made above.
    return MSynVoices::initialize();
}

int MSynVoicesWtbl::sampleRateSet(float rate)
{
    // The base class goes first. It may refuse the rate, so sampleRate_ and not the argument is
    // passed on below, and it renews the ring, so the fades of voices cut afterwards land in the
    // new one and are not lost.
    if (int r = MSynVoices::sampleRateSet(rate))
        return r;
    for (MSynRegionsWtbl* s : regionSets_)
        if (s)
        {
            // Voices hold region records; a reload must not change them under a voice.
            if (s->sampleRateGet() != sampleRate_)
                regionSetSilence(s);
            s->sampleRateSet(sampleRate_);
        }
    return 0;
}

int MSynVoicesWtbl::blockSizeSet(int size)
{
    if (size < 1)
        size = 1024;
    if (size != bufSize_ || !sampleBuf_ || !ctrlBuf_)
    {
        // One pair of scratch buffers per voice: the pool runs the voices'
        // filters together, so every voice keeps its own block until then.
        const size_t total = static_cast<size_t>(size) * kMaxVoices;
        sampleBuf_.reset(new (std::nothrow) float[total]());
        ctrlBuf_.reset(new (std::nothrow) int16_t[total]());
        if (!sampleBuf_ || !ctrlBuf_)
        {
            sampleBuf_.reset();
            ctrlBuf_.reset();
            bufSize_ = 0;
            // No scratch buffers: nothing may render, so every voice stops.
            for (int i = 0; i < numVoices_; ++i)
                if (voices_[i])
                    wtbl(i)->bufferSet(nullptr, nullptr);
            if (listsReady_)
                listsRefill();
            return 13;
        }
        bufSize_ = size;
    }
    // Voice i gets the stretch that starts at i times size: at size 256, voice 3 uses entries 768
    // to 1023.
    for (int i = 0; i < numVoices_; ++i)
        if (voices_[i])
            wtbl(i)->bufferSet(sampleBuf_.get() + static_cast<size_t>(i) * size,
                               ctrlBuf_.get() + static_cast<size_t>(i) * size);
    return MSynVoices::blockSizeSet(size);
}

MSynRegionsWtbl* MSynVoicesWtbl::regionsGet(int port, int part) const
{
    if (port < 0 || port >= ports_ || part < 0 || part >= parts_)
        return nullptr;
    return regionSets_[port + part];
}

// Voices are matched through their owner's module and part, which also finds those started from
// another owner record for the same part.
void MSynVoicesWtbl::regionSetSilence(const MSynRegionsWtbl* set)
{
    if (!listsReady_)
        return;
    cutVoices(true,
              [this, set](MSynVoice* v)
              {
                  const MSynVoiceInfo* o = v->ownerGet();
                  return o && regionsGet(o->module, o->part) == set;
              });
}

// The parts on this slot are left without a preset, so they need a program change before they
// sound again.
void MSynVoicesWtbl::slotSilence(int slot)
{
    for (int i = 0; i < kPorts * kParts; ++i)
    {
        MSynRegionsWtbl* s = regionSets_[i];
        if (s && readerIndex_[i] == slot)
        {
            regionSetSilence(s);
            s->clear();
        }
    }
}

int MSynVoicesWtbl::programChangeSet(MSynVoiceInfo* info, uint8_t bankMsb, uint8_t bankLsb, uint8_t program)
{
    MSynRegionsWtbl* set = regionsGet(info->module, info->part);
    if (!set)
        return 22;
    const int slot = readerIndex_[info->module + info->part];
    MWtblReader* rd = reader(slot);
    allSoundOff(info);
    regionSetSilence(set);
    int r = set->presetLoad(rd, bankMsb, bankLsb, program, info->drum);
    if (r == 0 || !mSynIsNoInstrumentFix())
        return r;
    // A request for 8/1/40 tries 8/0/40, then 0/0/40, then 0/0/0. The drum flag is the same in
    // each try.
    const uint8_t tries[3][3] = {{bankMsb, 0, program}, {0, 0, program}, {0, 0, 0}};
    for (const auto& t : tries)
    {
        r = set->presetLoad(rd, t[0], t[1], t[2], info->drum);
        if (r == 0)
            return 0;
    }
    return r;
}

int MSynVoicesWtbl::assign(MSynVoiceInfo* info)
{
    MSynRegionsWtbl* set = regionsGet(info->module, info->part);
    if (!set || !listsReady_ || !sampleBuf_)
        return 0;
    const int count = set->countGet();
    const uint8_t note = info->note & 0x7F;
    // Regions are matched with the shifted key, kept in MIDI range (120 with a shift of 12 gives
    // 127), while the cuts below compare the unshifted note. Drum notes are not shifted, since
    // there the key selects the instrument.
    const int key = info->drum ? note : std::clamp(note + info->keyShift, 0, 127);
    for (int i = 0; i < count; ++i)
    {
        const MSynRegionWtbl* region = set->regionGet(i);
        if (!region || region->rangeCheck(key, info->velocity & 0x7F) != 0)
            continue;
        // This follows the range check, so a note that no region covers silences nothing.
        // Releasing voices of other notes are left to fade.
        if (info->mono && !info->drum)
            cutVoices(false,
                      [info, note](MSynVoice* v) { return v->ownerGet() == info && v->noteGet() != note; });
        if (info->noteOverlap == 0)
            cutVoices(true,
                      [info, note](MSynVoice* v) { return v->ownerGet() == info && v->noteGet() == note; });
        if (region->exclusiveClass >= 1)
        {
            const int cls = region->exclusiveClass;
            cutVoices(true, [info, cls](MSynVoice* v) { return v->exclusive(info, cls); });
        }
        const int idx = freeVoiceGet(info);
        if (idx < 0)
            continue;
        wtbl(idx)->assignRegion(info, region);
        playing_.add(idx);
    }
    return 0;
}

// The qualified name matters: a plain release call would dispatch to the override below, which
// calls back here without end.
void MSynVoicesWtbl::releaseVoices(MSynVoiceInfo* info)
{
    MSynVoices::release(info, 255, 0);
}

int MSynVoicesWtbl::release(MSynVoiceInfo* info, uint8_t nextNote, uint8_t)
{
    releaseVoices(info);
    // In mono mode nextNote starts at once, with the velocity still in the owner's record. A value
    // of 128 or more means no note follows, and info->note stays as it was.
    if (info->mono && !info->drum && nextNote < 128)
    {
        info->note = nextNote;
        assign(info);
    }
    return 0;
}

int MSynVoicesWtbl::fileOpen(int slot, const char* path)
{
    if (slot < 0 || slot >= slots_)
        return 22;
    if (!readers_[slot])
        return -1;
    // Voices read sample data straight from the open image, so they are cut before the reader
    // changes it. If the open then fails, the parts on this slot have still lost their presets.
    slotSilence(slot);
    return readers_[slot]->fileOpen(path);
}

int MSynVoicesWtbl::memoryOpen(int slot, const void* data, int size)
{
    if (slot < 0 || slot >= slots_)
        return 22;
    if (!readers_[slot])
        return -1;
    slotSilence(slot);
    return readers_[slot]->memoryOpen(data, size);
}

void MSynVoicesWtbl::fileClose(int slot)
{
    if (slot < 0 || slot >= slots_ || !readers_[slot])
        return;
    slotSilence(slot);
    readers_[slot]->fileClose();
}

void MSynVoicesWtbl::readerSet(int port, int part, int slot)
{
    if (port < 0 || port >= ports_ || part < 0 || part >= parts_ || slot < 0 || slot >= slots_)
        return;
    readerIndex_[port + part] = slot;
}

MWtblReader* MSynVoicesWtbl::reader(int slot) const
{
    return (slot >= 0 && slot < slots_) ? readers_[slot] : nullptr;
}

// Also gives 0 for a slot out of range or before initialize has made the reader.
int MSynVoicesWtbl::isReady(int slot) const
{
    const MWtblReader* r = reader(slot);
    return r && r->isOpen() ? 1 : 0;
}
