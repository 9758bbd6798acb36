#include "synth/plugin/hostEvents.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <numeric>

#include "synth/engine/midi/MMidModuleGs.h"

namespace
{

// Heap order: the front plays first.
struct Later
{
    bool operator()(const hostEventQueue::Event& a, const hostEventQueue::Event& b) const
    {
        return hostEventQueue::playsBefore(b, a);
    }
};

bool isNoteOn(const uint8_t* b)
{
    return (b[0] & 0xF0) == 0x90 && (b[2] & 0x7F) != 0;
}

// The bytes of a host's dump (read as the type the event says it is).
const uint8_t* hostDump(const VstEvent* e)
{
    VstMidiSysexEvent x;
    std::memcpy(&x, e, sizeof x);
    return reinterpret_cast<const uint8_t*>(x.sysexDump);
}

// The module a queue judges with when it is given none: one port with one
// GS part and two drum maps, as the plug-in's. Only its make-up is read.
const MMidModuleGs& oneGsPart()
{
    static const MMidModuleGs module(1, 1, 2);
    return module;
}

constexpr uint32_t kAlone = ~uint32_t(0) - 1; // a note-on that an ender answers, not a note-off
constexpr uint32_t kNoteGroups = MMidEffect::kChannels * 128;
// The runs of enders: note-offs of each key, then all notes off, all sound
// off and pedal releases of each channel, then resets.
constexpr uint32_t kGroups = kNoteGroups + 3 * MMidEffect::kChannels + 1;
// The keys the backward pass follows: the module's keys; then the sustain
// pedal's state of each channel (down or up: what note-offs and releases
// read), apart from its value (what a press or release stores); then of
// each channel what modulation, the gain (from volume, expression and
// master volume) and bend did to the sound: reset all controllers stores
// modulation, expression and bend without doing that, so it does not
// replace the messages that did, and a volume, expression or master volume
// message works the gain out from all three values stored.
constexpr uint32_t kPedalState = MMidEffect::kKeys + 1;
constexpr uint32_t kDone = kPedalState + MMidEffect::kChannels;
constexpr uint32_t kRunKeys = kDone + 3 * MMidEffect::kChannels;

} // namespace

bool hostEventQueue::Event::startsNote() const
{
    return !sysex && isNoteOn(bytes);
}

hostEventQueue::hostEventQueue(int window, const MMidModuleGs* module) : module_(module ? module : &oneGsPart())
{
    size(window);
}

void hostEventQueue::judgeWith(const MMidModuleGs* module, AskPart askPart, void* context)
{
    module_ = module ? module : &oneGsPart();
    askPart_ = askPart;
    askContext_ = context;
}

MMidEvent hostEventQueue::moduleEvent(const Event& e, const uint8_t* dump)
{
    MMidEvent r;
    r.port = 0;
    if (e.sysex)
    {
        r.status = 0xF0;
        r.length = dump && e.size > 0 ? e.size - 1 : 0;
        r.data = dump ? dump + 1 : nullptr;
        return r;
    }
    r.status = e.bytes[0] & 0xF0;
    r.length = (r.status == 0xC0 || r.status == 0xD0) ? 1 : 2;
    r.data = e.bytes + 1;
    return r;
}

MMidEffect hostEventQueue::effectOf(const Event& e, const uint8_t* dump) const
{
    // System messages in a MIDI event reach no part.
    if (!e.sysex && (e.bytes[0] & 0xF0) == 0xF0)
        return {};
    return module_->effectOf(moduleEvent(e, dump));
}

uint64_t hostEventQueue::droppedGet() const
{
    uint64_t all = 0;
    for (const auto& n : dropped_)
        all += n.load(std::memory_order_relaxed);
    return all;
}

void hostEventQueue::size(int window)
{
    window_ = std::clamp(window, 1, kMaxWindow);
    const size_t capacity = std::clamp(size_t(4) * size_t(window_), kFloor, kCeiling);
    heap_.assign(capacity, Event{});
    count_ = 0;
    mergedWaiting_ = 0;
    recentCrowds_ = 0;
    crowdedSinceAdvance_ = false;
    // The crowd's scratch: room for the waiting events and the new ones
    // judged with them (up to sixteen times the smallest room at once, or
    // the room if more: a list judged in pieces is judged as several
    // lists), written only when a crowd comes (left untouched until then).
    chunk_ = std::max(capacity, kFloor * 16);
    scratch_ = capacity + chunk_;
    incoming_.reset(chunk_);
    listAt_.reset(chunk_);
    fx_.reset(scratch_);
    fate_.reset(scratch_);
    flags_.reset(scratch_);
    for (auto* a : {&partner_, &times_, &next_, &at_, &order_, &orderTmp_})
        a->reset(scratch_);
    sortKey_.reset(scratch_);
    sortKeyTmp_.reset(scratch_);
    if (lastStep_.empty())
    {
        lastStep_.assign(kRunKeys, 0);
        lastRead_.assign(kRunKeys, 0);
        runCount_.assign(kRunKeys, 0);
        stackTop_.assign(kNoteGroups, 0);
        held_.assign(kNoteGroups, 0);
        heldEpoch_.assign(kNoteGroups, 0);
        runLatest_.assign(kGroups, 0);
        runSize_.assign(kGroups, 0);
        runSecond_.assign(kGroups, 0);
        runEpoch_.assign(kGroups, 0);
    }
    debts_.assign(kNoteGroups, Debt{});
    owedKeys_ = 0;
    dumps_.size(std::clamp(kDumpBytesPerSample * size_t(window_), kDumpFloor, kDumpCeiling));
}

bool hostEventQueue::stamp(const VstEvent* e, uint64_t order, Event& out) const
{
    if (!e)
        return false;
    // The host's records are only read, each as the type it says it is.
    VstInt32 delta = 0;
    if (e->type == kVstMidiType)
    {
        VstMidiEvent m;
        std::memcpy(&m, e, sizeof m);
        delta = m.deltaFrames;
        for (int i = 0; i < 3; ++i)
            out.bytes[i] = static_cast<uint8_t>(m.midiData[i]);
        out.sysex = false;
        out.size = 0;
    }
    else if (e->type == kVstSysExType)
    {
        VstMidiSysexEvent s;
        std::memcpy(&s, e, sizeof s);
        if (!s.sysexDump || s.dumpBytes < 1)
            return false;
        delta = s.deltaFrames;
        out.sysex = true;
        out.size = static_cast<uint32_t>(s.dumpBytes);
        out.bytes[0] = out.bytes[1] = out.bytes[2] = 0;
    }
    else
    {
        return false;
    }
    const VstInt32 own = std::max<VstInt32>(delta, 0);
    out.time = now_ + std::min(own, window_ - 1);
    out.past = static_cast<uint32_t>(own - std::min(own, window_ - 1));
    // Odd orders: the even one before each is free for a merged message
    // moved to just before it.
    out.order = 2 * order + 1;
    out.at = 0;
    return true;
}

bool hostEventQueue::copySysex(const VstEvent* e, Event& ev)
{
    VstMidiSysexEvent s;
    std::memcpy(&s, e, sizeof s);
    const sysexArena::Result answer = dumps_.keep(s.sysexDump, ev.size, ev.at);
    if (answer != sysexArena::kKept)
        refuse(answer, ev.size);
    return answer == sysexArena::kKept;
}

void hostEventQueue::refuse(sysexArena::Result why, uint32_t size)
{
    if (why != sysexArena::kTooLong)
    {
        drop(kDumpsFull, 1);
        return;
    }
    drop(kTooLong, 1);
    for (uint64_t longest = longestDropped_.load(std::memory_order_relaxed);
         size > longest && !longestDropped_.compare_exchange_weak(longest, size, std::memory_order_relaxed);)
    {
    }
}

void hostEventQueue::push(const Event& e)
{
    heap_[count_++] = e;
    std::push_heap(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(count_), Later{});
}

void hostEventQueue::pop()
{
    if (count_ == 0)
        return;
    if (heap_[0].sysex)
        dumps_.release(heap_[0].at);
    else if (heap_[0].merged() && mergedWaiting_ > 0)
        --mergedWaiting_;
    // The hole the front leaves goes down to a leaf along the earlier child
    // of each pair, chosen without a branch (a host's deltas are in no
    // order a predictor could learn), and the last event sifts up from
    // there: it belongs near the leaves, so that walk is short.
    const size_t n = --count_;
    const Event last = heap_[n];
    size_t hole = 0;
    for (size_t child = 1; child + 1 < n; child = 2 * hole + 1)
    {
        child += size_t(playsBeforeFlat(heap_[child + 1], heap_[child]));
        heap_[hole] = heap_[child];
        hole = child;
    }
    if (2 * hole + 1 < n)
    {
        heap_[hole] = heap_[2 * hole + 1];
        hole = 2 * hole + 1;
    }
    while (hole > 0)
    {
        const size_t parent = (hole - 1) / 2;
        if (!playsBefore(last, heap_[parent]))
            break;
        heap_[hole] = heap_[parent];
        hole = parent;
    }
    heap_[hole] = last;
}

void hostEventQueue::callStarts(int frames)
{
    // Every waiting event was stamped at most window - 1 after the start of
    // the call its list came before; only those of the lists for this call
    // can sit at the window's last sample with their own sample past it.
    if (frames <= window_ || count_ == 0)
        return;
    const int64_t held = now_ + window_ - 1;
    const int64_t last = now_ + frames - 1;
    for (size_t j = 0; j < count_; ++j)
    {
        Event& e = heap_[j];
        if (e.past > 0 && e.time == held)
        {
            const int64_t own = e.time + e.past;
            e.time = std::min(own, last);
            e.past = static_cast<uint32_t>(own - e.time);
        }
    }
    // Each moved event goes past every event it played after and keeps its
    // order against the others moved (by own sample, then taken): the play
    // order of any two is unchanged, so the heap stands.
}

void hostEventQueue::owe(const Event& strike, const MMidEffect& fx)
{
    Debt& d = debts_[(fx.channel & 0x0F) * 128u + (fx.key & 0x7F)];
    const Rank r = rankOf(strike);
    if (d.owed == 0)
    {
        ++owedKeys_;
        d.from = r;
    }
    else if (playsBefore(r, d.from))
    {
        d.from = r;
    }
    ++d.owed;
}

bool hostEventQueue::pays(const Event& off, const MMidEffect& fx)
{
    Debt& d = debts_[(fx.channel & 0x0F) * 128u + (fx.key & 0x7F)];
    if (d.owed == 0 || !playsBefore(d.from, rankOf(off)))
        return false;
    if (--d.owed == 0)
        --owedKeys_;
    return true;
}

void hostEventQueue::settle(int channel, const Rank& at)
{
    for (uint32_t k = 0; k < kNoteGroups && owedKeys_ > 0; ++k)
    {
        Debt& d = debts_[k];
        if (d.owed > 0 && (channel < 0 || int(k / 128) == channel) && playsBefore(d.from, at))
        {
            d.owed = 0;
            --owedKeys_;
        }
    }
}

bool hostEventQueue::moveMergedBefore(const Event& press, const MMidEffect& fx)
{
    // The merged note-offs of the press's channel whose run began before it
    // and which play after it: in the run, the note-offs before the press
    // ended their strikes; played after it they would be held.
    bool moved = false;
    for (size_t j = 0; j < count_; ++j)
    {
        Event& e = heap_[j];
        if (!e.merged() || !playsBefore(press, e) || e.time - int64_t(e.at) > press.time)
            continue;
        const MMidEffect mine = effectOf(e, nullptr);
        if (mine.kind != MMidEffect::kNoteOff || mine.channel != fx.channel)
            continue;
        const int64_t first = e.time - int64_t(e.at);
        e.time = press.time;
        e.past = press.past;
        e.order = press.order - 1;
        e.at = static_cast<uint32_t>(press.time - first);
        moved = true;
    }
    return moved;
}

void hostEventQueue::take(VstEvent* const* list, int count)
{
    if (!list || count <= 0)
        return;
    // A dump the ring will refuse takes no place.
    size_t taken = 0;
    {
        sysexArena::Trial ring = dumps_.trial();
        Event ev;
        for (int i = 0; i < count; ++i)
            if (stamp(list[i], 0, ev) && (!ev.sysex || dumps_.tryKeep(ring, ev.size) == sysexArena::kKept))
                ++taken;
    }
    if (count_ + taken > capacity())
    {
        takeCrowded(list, count);
        return;
    }
    const uint64_t base = nextOrder_;
    nextOrder_ += uint64_t(count);
    Event ev;
    if (mergedWaiting_ > 0)
    {
        bool moved = false;
        for (int i = 0; i < count; ++i)
            if (stamp(list[i], base + uint64_t(i), ev))
                moved |= movesMerged(ev);
        if (moved)
            std::make_heap(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(count_), Later{});
    }
    for (int i = 0; i < count; ++i)
        if (stamp(list[i], base + uint64_t(i), ev))
            admit(ev, list[i]);
}

bool hostEventQueue::movesMerged(const Event& ev)
{
    if (ev.sysex)
        return false;
    const MMidEffect fx = effectOf(ev, nullptr);
    return fx.kind == MMidEffect::kPedalDown && moveMergedBefore(ev, fx);
}

void hostEventQueue::admit(Event ev, const VstEvent* source)
{
    if (owedKeys_ > 0)
    {
        // The note-off of a strike a crowd left out goes too; an ender of
        // the channel settles what is owed.
        const MMidEffect fx = effectOf(ev, ev.sysex ? hostDump(source) : nullptr);
        if (fx.kind == MMidEffect::kNoteOff && pays(ev, fx))
        {
            drop(kCrowded, 1);
            return;
        }
        if (fx.kind == MMidEffect::kNotesOff || fx.kind == MMidEffect::kSoundOff)
            settle(fx.channel, rankOf(ev));
        else if (fx.kind == MMidEffect::kReset)
            settle(-1, rankOf(ev));
    }
    if (!ev.sysex || copySysex(source, ev))
        push(ev);
}

void hostEventQueue::takeCrowded(VstEvent* const* list, int count)
{
    const uint64_t base = nextOrder_;
    nextOrder_ += uint64_t(count);
    const size_t room = capacity();
    // A room's worth of new events at a time, judged with what waits.
    for (int i = 0; i < count;)
    {
        sysexArena::Trial ring = dumps_.trial();
        size_t n = 0;
        for (; i < count && n < chunk_; ++i)
        {
            Event ev;
            if (!stamp(list[i], base + uint64_t(i), ev))
                continue;
            if (ev.sysex)
                if (const sysexArena::Result answer = dumps_.tryKeep(ring, ev.size); answer != sysexArena::kKept)
                {
                    refuse(answer, ev.size);
                    continue;
                }
            incoming_[n] = ev;
            listAt_[n] = uint32_t(i);
            ++n;
        }
        if (count_ + n <= room)
        {
            // The rest of a long list fits: taken as a list that fits is.
            bool moved = false;
            for (size_t k = 0; k < n && mergedWaiting_ > 0; ++k)
                moved |= movesMerged(incoming_[k]);
            if (moved)
                std::make_heap(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(count_), Later{});
            for (size_t k = 0; k < n; ++k)
                admit(incoming_[k], list[listAt_[k]]);
            continue;
        }
        judge(list, n);
    }
}

void hostEventQueue::sortIds(uint32_t first, uint32_t count, uint32_t* out)
{
    if (count == 0)
        return;
    int64_t origin = crowdEvent(first).time, latest = origin;
    uint32_t furthest = 0;
    uint64_t low = crowdEvent(first).order, high = low;
    for (uint32_t id = first; id < first + count; ++id)
    {
        const Event& e = crowdEvent(id);
        origin = std::min(origin, e.time);
        latest = std::max(latest, e.time);
        furthest = std::max(furthest, e.past);
        low = std::min(low, e.order);
        high = std::max(high, e.order);
    }
    const int orderBits = int(std::bit_width(high - low)), pastBits = int(std::bit_width(furthest));
    const int bits = int(std::bit_width(uint64_t(latest - origin))) + pastBits + orderBits;
    if (bits > 64)
    {
        // Keys too wide for one word (a host's deltas far past its window
        // and orders far apart): a comparison sort.
        std::iota(out, out + count, first);
        std::sort(out, out + count,
                  [this](uint32_t a, uint32_t b) { return playsBefore(crowdEvent(a), crowdEvent(b)); });
        return;
    }
    // Play order as one number, sorted eleven bits at a time from the
    // lowest (every key differs, so no pass needs to keep ties).
    uint64_t* keys = sortKey_.get();
    uint64_t* keysTo = sortKeyTmp_.get();
    uint32_t* ids = out;
    uint32_t* idsTo = orderTmp_.get();
    for (uint32_t k = 0; k < count; ++k)
    {
        const Event& e = crowdEvent(first + k);
        uint64_t key = e.order - low;
        if (pastBits > 0)
            key |= uint64_t(e.past) << orderBits;
        if (bits > orderBits + pastBits)
            key |= uint64_t(e.time - origin) << (orderBits + pastBits);
        keys[k] = key;
        ids[k] = first + k;
    }
    constexpr int kDigit = 11;
    for (int shift = 0; shift < bits; shift += kDigit)
    {
        std::array<uint32_t, (1u << kDigit) + 1> start{};
        for (size_t k = 0; k < count; ++k)
            ++start[((keys[k] >> shift) & ((1u << kDigit) - 1)) + 1];
        for (size_t d = 1; d < start.size(); ++d)
            start[d] += start[d - 1];
        for (size_t k = 0; k < count; ++k)
        {
            const size_t to = start[(keys[k] >> shift) & ((1u << kDigit) - 1)]++;
            keysTo[to] = keys[k];
            idsTo[to] = ids[k];
        }
        std::swap(keys, keysTo);
        std::swap(ids, idsTo);
    }
    if (ids != out)
        std::copy(ids, ids + count, out);
}

void hostEventQueue::sortCrowd(size_t n)
{
    const uint32_t waiting = uint32_t(count_);
    // Hosts mostly give a list in play order: then only the waiting events
    // are sorted, and the two runs merged.
    bool inOrder = true;
    for (uint32_t id = waiting + 1; id < n && inOrder; ++id)
        inOrder = playsBefore(crowdEvent(id - 1), crowdEvent(id));
    if (inOrder && waiting == 0)
    {
        std::iota(order_.get(), order_.get() + n, 0u);
        return;
    }
    if (!inOrder)
    {
        sortIds(0, uint32_t(n), order_.get());
        return;
    }
    uint32_t* merged = next_.get(); // not yet in use
    sortIds(0, waiting, order_.get());
    uint32_t i = 0, j = waiting, k = 0;
    while (i < waiting && j < n)
        merged[k++] = playsBefore(crowdEvent(j), crowdEvent(order_[i])) ? j++ : order_[i++];
    while (i < waiting)
        merged[k++] = order_[i++];
    while (j < n)
        merged[k++] = j++;
    std::copy(merged, merged + n, order_.get());
}

void hostEventQueue::pairCrowd(size_t n)
{
    // Positions count from 1 in play order; 0 is "none yet".
    enum Pedal : uint8_t
    {
        kUnknown,
        kUp,
        kDown
    };
    // The pedal as the part holds it before the crowd's first message.
    std::array<Pedal, MMidEffect::kChannels> pedal{};
    PartNow now{};
    now.sustain.fill(-1);
    now.drum.fill(true);
    now.drumAfterReset.fill(true);
    for (auto& keys : now.held)
        keys.fill(-1);
    if (askPart_)
        askPart_(askContext_, now);
    for (size_t ch = 0; ch < pedal.size(); ++ch)
        pedal[ch] = now.sustain[ch] < 0 ? kUnknown : now.sustain[ch] >= 64 ? kDown : kUp;
    // A drum part takes a program change into its drum map only while its
    // bank select is 0: there program changes do not simply replace each
    // other.
    std::array<bool, MMidEffect::kChannels> drum = now.drum;
    // Reset all controllers stores the bend without working the pitch out
    // again; the next note-on does, and a strike that does so stays.
    std::array<bool, MMidEffect::kChannels> bendStored{};
    std::array<uint32_t, MMidEffect::kChannels> pending{}, ended{}, lastPedal{};
    // The strikes each key holds, as far as known (an ender of the channel
    // starts a new epoch in which every key holds none).
    std::array<uint32_t, MMidEffect::kChannels> heldEpoch{};
    uint32_t epochs = 0;
    for (uint32_t k = 0; k < kNoteGroups; ++k)
    {
        const int h = now.held[k / 128][k % 128];
        held_[k] = h < 0 ? kNone : uint32_t(h);
        heldEpoch_[k] = 0;
    }
    // The value the last release stores stays: it does not pair.
    auto keepLastRelease = [&]
    {
        for (uint32_t& id : lastPedal)
        {
            if (id != kNone && partner_[id] != kNone && fx_[id].kind == MMidEffect::kPedalUp)
            {
                partner_[partner_[id]] = kNone;
                partner_[id] = kNone;
            }
            id = kNone;
        }
    };
    auto heldOf = [&](uint32_t ch, uint32_t k) -> uint32_t&
    {
        if (heldEpoch_[k] != heldEpoch[ch])
        {
            heldEpoch_[k] = heldEpoch[ch];
            held_[k] = 0;
        }
        return held_[k];
    };
    pending.fill(kNone);
    lastPedal.fill(kNone);
    uint32_t reset = 0, barrier = 0;
    std::fill(stackTop_.begin(), stackTop_.end(), kNone);
    for (uint32_t p = 1; p <= n; ++p)
    {
        const uint32_t id = order_[p - 1];
        if (fate_[id] != kStays && fate_[id] != kReplaced)
            continue;
        partner_[id] = kNone;
        flags_[id] = 0;
        if (fate_[id] != kStays)
            continue;
        const MMidEffect& fx = fx_[id];
        const uint32_t ch = fx.channel & 0x0F;
        const uint32_t fullEnd = std::max(ended[ch], reset);
        if (fx.kind == MMidEffect::kPedalDown || fx.kind == MMidEffect::kPedalUp ||
            fx.kind == MMidEffect::kResetControllers)
            lastPedal[ch] = id;
        if (drum[ch] && fx.kind == MMidEffect::kProgram)
            flags_[id] |= kMaybeDrum;
        if (fx.kind == MMidEffect::kValue && fx.key == MMidEffect::channelKey(ch, MMidEffect::kBend))
            bendStored[ch] = false;
        switch (fx.kind)
        {
        case MMidEffect::kNoteOn:
        {
            const uint32_t k = ch * 128 + (fx.key & 0x7F);
            if (bendStored[ch])
                flags_[id] |= kRefreshes;
            bendStored[ch] = false;
            if (uint32_t& h = heldOf(ch, k); h != kNone)
                ++h;
            at_[id] = p;
            next_[id] = stackTop_[k];
            stackTop_[k] = id;
            break;
        }
        case MMidEffect::kNoteOff:
        {
            // It ends the newest strike of its key still down: the note-on
            // it answers. Strikes an ender followed answer to that ender.
            const uint32_t k = ch * 128 + (fx.key & 0x7F);
            uint32_t top = stackTop_[k];
            for (; top != kNone && at_[top] < fullEnd; top = next_[top])
                partner_[top] = kAlone;
            if (uint32_t& h = heldOf(ch, k); h == 0)
                flags_[id] |= kEndsNothing;
            else if (h != kNone)
                --h;
            at_[id] = p;
            next_[id] = pedal[ch] == kUp ? 0 : 1; // held, unless the pedal is known up
            if (top != kNone && at_[top] > barrier)
            {
                partner_[top] = id;
                partner_[id] = top;
                top = next_[top];
            }
            stackTop_[k] = top;
            break;
        }
        case MMidEffect::kPedalDown:
            if (pedal[ch] == kDown)
            {
                // Down already: it changes only the number stored. A pair
                // around it would leave it pressing the pedal.
                flags_[id] |= kSameState;
                if (pending[ch] != kNone)
                    flags_[pending[ch]] |= kPressInside;
                break;
            }
            // A press pairs with its release when the pedal was up before it
            // and nothing else sets the pedal in between.
            pending[ch] = pedal[ch] == kUp && p > barrier ? id : kNone;
            pedal[ch] = kDown;
            break;
        case MMidEffect::kPedalUp:
            if (pedal[ch] == kUp)
            {
                flags_[id] |= kSameState; // up already: releases nothing
                break;
            }
            if (pending[ch] != kNone)
            {
                partner_[pending[ch]] = id;
                partner_[id] = pending[ch];
            }
            pending[ch] = kNone;
            pedal[ch] = kUp;
            break;
        case MMidEffect::kResetControllers:
            bendStored[ch] = true;
            // The pedal's value only: what the pedal holds stays held.
            if (pedal[ch] == kUp)
                flags_[id] |= kSameState;
            pending[ch] = kNone;
            pedal[ch] = kUp;
            break;
        case MMidEffect::kNotesOff:
        case MMidEffect::kSoundOff:
            ended[ch] = p;
            heldEpoch[ch] = ++epochs;
            break;
        case MMidEffect::kReset:
            reset = p;
            heldEpoch.fill(++epochs);
            bendStored.fill(false);
            drum = now.drumAfterReset;
            pedal.fill(kUp);
            pending.fill(kNone);
            lastPedal.fill(kNone);
            break;
        case MMidEffect::kMoves:
            // A rhythm setting makes the part a drum part, or melodic.
            if (MMidEffect::isRhythmKey(fx.key))
                drum.fill(fx.channel != 0);
            [[fallthrough]];
        case MMidEffect::kReceive:
            // Later messages may be taken otherwise: nothing pairs across,
            // and the last value a release stored before it stays.
            barrier = p;
            pending.fill(kNone);
            keepLastRelease();
            break;
        default:
            break;
        }
    }
    keepLastRelease();
    // Strikes still down: answered by an ender after them, or by nothing.
    for (uint32_t k = 0; k < kNoteGroups; ++k)
        for (uint32_t top = stackTop_[k]; top != kNone; top = next_[top])
            if (at_[top] < std::max(ended[k / 128], reset))
                partner_[top] = kAlone;
    // A strike whose note-off the pedal may hold ends only if the pedal is
    // let go (or every strike ended) after it.
    std::array<uint32_t, MMidEffect::kChannels> letGo{};
    for (uint32_t p = 1; p <= n; ++p)
    {
        const uint32_t id = order_[p - 1];
        const MMidEffect& fx = fx_[id];
        if (fate_[id] != kStays)
            continue;
        if ((fx.kind == MMidEffect::kPedalUp && (flags_[id] & kSameState) == 0) || fx.kind == MMidEffect::kNotesOff ||
            fx.kind == MMidEffect::kSoundOff)
            letGo[fx.channel & 0x0F] = p;
        else if (fx.kind == MMidEffect::kReset)
            letGo.fill(p);
    }
    for (uint32_t id = 0; id < n; ++id)
    {
        const MMidEffect& fx = fx_[id];
        if (fate_[id] == kStays && fx.kind == MMidEffect::kNoteOff && partner_[id] != kNone && next_[id] == 1 &&
            letGo[fx.channel & 0x0F] < at_[id])
        {
            partner_[partner_[id]] = kNone; // the strike sounds on under the pedal
            partner_[id] = kNone;
        }
    }
}

size_t hostEventQueue::findReplaced(size_t n)
{
    // Backward in play order, each key's nearest later toucher: a read
    // (the value is heard) or a write (it is replaced). Steps count from 1;
    // "every key" writes, "every key" reads and "every GS setting" reads
    // are kept apart as steps of their own.
    std::fill(lastStep_.begin(), lastStep_.end(), 0u);
    uint32_t writeAll = 0, readAll = 0, readGs = 0, anyRead = 0, t = 0;
    auto live = [&](uint32_t key)
    {
        uint32_t best = lastStep_[key];
        bool read = lastRead_[key] != 0;
        if (writeAll > best && (key >= MMidEffect::kKeys || MMidEffect::resetSets(uint16_t(key))))
            best = writeAll, read = false;
        if (readAll > best)
            best = readAll, read = true;
        if (key < MMidEffect::kKeys && MMidEffect::isGsKey(uint16_t(key)) && readGs > best)
            best = readGs, read = true;
        return best == 0 || read;
    };
    auto write = [&](uint32_t key)
    {
        lastStep_[key] = t;
        lastRead_[key] = 0;
    };
    auto read = [&](uint32_t key)
    {
        lastStep_[key] = t;
        lastRead_[key] = 1;
        anyRead = t;
    };
    static constexpr uint16_t kResetKeys[] = {MMidEffect::kBend, 1, 11, 64, 66, 67};
    size_t replaced = 0;
    for (size_t p = n; p-- > 0;)
    {
        const uint32_t id = order_[p];
        Fate& f = fate_[id];
        if (f == kReplaced)
            f = kStays;
        if (f != kStays)
            continue;
        ++t;
        const MMidEffect& fx = fx_[id];
        const uint32_t ch = fx.channel & 0x0F;
        const uint32_t pedalKey = MMidEffect::cc(ch, 64), pedalState = kPedalState + ch;
        const bool same = (flags_[id] & kSameState) != 0;
        bool dead = false;
        // What a modulation, gain or bend message did to the sound.
        const bool gain = fx.kind == MMidEffect::kValue &&
                          (fx.key == MMidEffect::cc(ch, 7) || fx.key == MMidEffect::cc(ch, 11));
        const bool masterGain = fx.kind == MMidEffect::kValue && fx.key == MMidEffect::kMasterVolume;
        const uint32_t done = fx.kind != MMidEffect::kValue                                ? kNone
                              : fx.key == MMidEffect::cc(ch, 1)                            ? kDone + 3 * ch
                              : gain                                                       ? kDone + 3 * ch + 1
                              : fx.key == MMidEffect::channelKey(ch, MMidEffect::kBend) ? kDone + 3 * ch + 2
                                                                                        : kNone;
        auto anyGainLive = [&]
        {
            for (uint32_t c = 0; c < MMidEffect::kChannels; ++c)
                if (live(kDone + 3 * c + 1))
                    return true;
            return false;
        };
        switch (fx.kind)
            {
            case MMidEffect::kValue:
            case MMidEffect::kProgram:
                dead = !live(fx.key) && (done == kNone || !live(done)) && (!masterGain || !anyGainLive()) &&
                       (flags_[id] & kMaybeDrum) == 0;
                break;
            case MMidEffect::kPedalDown:
                dead = !live(pedalKey) && (same || !live(pedalState));
                break;
            case MMidEffect::kResetControllers:
                dead = (same || !live(pedalState)) &&
                       std::none_of(std::begin(kResetKeys), std::end(kResetKeys),
                                    [&](uint16_t k) { return live(MMidEffect::channelKey(ch, k)); });
                break;
            default:
                break;
            }
        if (dead)
        {
            f = kReplaced;
            ++replaced;
            continue;
        }
        // What it sets, then what it reads.
        switch (fx.kind)
        {
        case MMidEffect::kValue:
        {
            // The gain it works out reads the values stored, when that gain
            // is heard before another message works it out again.
            const bool gainHeard = gain ? live(done) : masterGain && anyGainLive();
            write(fx.key);
            if (done != kNone)
                write(done);
            if (gain && gainHeard)
            {
                read(MMidEffect::cc(ch, 7));
                read(MMidEffect::cc(ch, 11));
                read(MMidEffect::kMasterVolume);
            }
            for (uint32_t c = 0; masterGain && c < MMidEffect::kChannels; ++c)
            {
                write(kDone + 3 * c + 1);
                if (gainHeard)
                {
                    read(MMidEffect::cc(c, 7));
                    read(MMidEffect::cc(c, 11));
                }
            }
            if (MMidEffect::isGsKey(fx.key))
            {
                // A GS part volume sets the volume of the part's channel and
                // works its gain out again.
                for (uint32_t c = 0; c < MMidEffect::kChannels; ++c)
                {
                    read(MMidEffect::cc(c, 7));
                    read(MMidEffect::cc(c, 11));
                }
                read(MMidEffect::kMasterVolume);
            }
            break;
        }
        case MMidEffect::kProgram:
            write(fx.key);
            read(MMidEffect::cc(ch, 0));
            read(MMidEffect::cc(ch, 32));
            break;
        case MMidEffect::kPedalDown:
            write(pedalKey);
            if (!same)
                write(pedalState);
            break;
        case MMidEffect::kPedalUp:
            write(pedalKey);
            if (!same)
                read(pedalState); // releases what the pedal holds
            break;
        case MMidEffect::kResetControllers:
            for (uint16_t k : kResetKeys)
                write(MMidEffect::channelKey(ch, k));
            if (!same)
                write(pedalState);
            break;
        case MMidEffect::kNoteOn:
            read(MMidEffect::channelKey(ch, MMidEffect::kProgramKey));
            read(MMidEffect::channelKey(ch, MMidEffect::kMode));
            readGs = anyRead = t;
            break;
        case MMidEffect::kNoteOff:
            read(pedalState);
            read(MMidEffect::channelKey(ch, MMidEffect::kMode));
            break;
        case MMidEffect::kData:
            for (uint32_t k = 98; k <= 101; ++k)
                read(MMidEffect::cc(ch, k));
            break;
        case MMidEffect::kReceive:
        case MMidEffect::kMoves:
            write(fx.key);
            readAll = anyRead = t;
            break;
        case MMidEffect::kReset:
            writeAll = t;
            break;
        default:
            break;
        }
    }
    return replaced;
}

size_t hostEventQueue::dropReplaced(size_t n, size_t excess)
{
    // Each replaced value's run: the key it sets.
    auto runKey = [this](uint32_t id) -> uint32_t
    {
        const MMidEffect& fx = fx_[id];
        const uint32_t ch = fx.channel & 0x0F;
        if (fx.kind == MMidEffect::kResetControllers)
            return MMidEffect::cc(ch, 121);
        if (fx.kind == MMidEffect::kPedalDown)
            return MMidEffect::cc(ch, 64);
        return fx.key;
    };
    std::fill(runCount_.begin(), runCount_.end(), 0u);
    size_t total = 0;
    uint32_t most = 0;
    for (uint32_t id = 0; id < n; ++id)
        if (fate_[id] == kReplaced)
        {
            most = std::max(most, ++runCount_[runKey(id)]);
            ++total;
        }
    if (total == 0)
        return excess;
    if (total <= excess)
    {
        for (uint32_t id = 0; id < n; ++id)
            if (fate_[id] == kReplaced)
                fate_[id] = kLeftOut;
        return excess - total;
    }
    // The longest runs first: the level L each run is cut down to, the
    // highest that still spares enough.
    auto spares = [&](uint32_t level)
    {
        size_t s = 0;
        for (uint32_t c : runCount_)
            s += c > level ? c - level : 0;
        return s;
    };
    uint32_t low = 0, high = most; // spares(low) >= excess > spares(high)
    while (high - low > 1)
    {
        const uint32_t mid = low + (high - low) / 2;
        (spares(mid) >= excess ? low : high) = mid;
    }
    // Cut to `high`, then one more from runs above `low` until enough.
    size_t rest = excess - spares(high);
    for (uint32_t& c : runCount_)
    {
        const uint32_t cut = c > high ? c - high : 0;
        const uint32_t more = c > low && rest > 0 ? 1 : 0;
        rest -= more;
        c = cut + more;
    }
    // The earliest of each run go.
    for (size_t p = 0; p < n; ++p)
    {
        const uint32_t id = order_[p];
        if (fate_[id] != kReplaced)
            continue;
        if (uint32_t& quota = runCount_[runKey(id)]; quota > 0)
        {
            --quota;
            fate_[id] = kLeftOut;
        }
    }
    return 0;
}

size_t hostEventQueue::mergeRuns(size_t n)
{
    // Runs of one ender in play order: note-offs of one key, all notes off,
    // all sound off and pedal releases of one channel, and resets. A run
    // ends where a message changes what its next member would do: for
    // note-offs the pedal, the mode, a reset or a receive setting; for
    // releases a press; for resets anything that sets or reads a value. A
    // run keeps its first (which acts at its own sample) and its latest
    // (which ends whatever a later list puts among them); each member
    // between merges into the next, and so into the latest, a note-off's
    // count with it. Per group: the run's epoch, its latest member so far,
    // how many it has, and the sample of its first merged member.
    constexpr uint32_t kAllNotesOff = kNoteGroups, kAllSoundOff = kAllNotesOff + MMidEffect::kChannels,
                       kReleases = kAllSoundOff + MMidEffect::kChannels, kResets = kReleases + MMidEffect::kChannels;
    std::array<uint32_t, MMidEffect::kChannels> noteEpoch{}, pedalEpoch{};
    uint32_t epochs = 0, resetEpoch = 0;
    std::fill(runEpoch_.begin(), runEpoch_.end(), kNone);
    size_t merged = 0;
    for (size_t p = 0; p < n; ++p)
    {
        const uint32_t id = order_[p];
        if (fate_[id] != kStays && fate_[id] != kReplaced)
            continue;
        const MMidEffect& fx = fx_[id];
        const uint32_t ch = fx.channel & 0x0F;
        uint32_t group = kNone, epoch = 0;
        switch (fx.kind)
        {
        case MMidEffect::kNoteOff:
            group = ch * 128 + (fx.key & 0x7F);
            epoch = noteEpoch[ch];
            break;
        case MMidEffect::kNotesOff:
            group = kAllNotesOff + ch;
            break;
        case MMidEffect::kSoundOff:
            group = kAllSoundOff + ch;
            break;
        case MMidEffect::kPedalUp:
            group = kReleases + ch;
            epoch = pedalEpoch[ch];
            if ((flags_[id] & kSameState) == 0)
                noteEpoch[ch] = ++epochs;
            break;
        case MMidEffect::kReset:
            group = kResets;
            epoch = resetEpoch;
            noteEpoch.fill(++epochs);
            pedalEpoch.fill(epochs);
            break;
        case MMidEffect::kVoid:
            break;
        default:
            resetEpoch = ++epochs;
            if (((fx.kind == MMidEffect::kPedalDown || fx.kind == MMidEffect::kResetControllers) &&
                 (flags_[id] & kSameState) == 0) ||
                (fx.kind == MMidEffect::kValue && fx.key == MMidEffect::channelKey(ch, MMidEffect::kMode)))
            {
                noteEpoch[ch] = pedalEpoch[ch] = epochs;
            }
            else if (fx.kind == MMidEffect::kReceive || fx.kind == MMidEffect::kMoves)
            {
                noteEpoch.fill(epochs);
                pedalEpoch.fill(epochs);
            }
            break;
        }
        if (group == kNone)
            continue;
        Event& e = crowdEvent(id);
        if (runEpoch_[group] != epoch)
        {
            runEpoch_[group] = epoch;
            runSize_[group] = 1;
            runLatest_[group] = id;
            continue;
        }
        const uint32_t before = runLatest_[group];
        runLatest_[group] = id;
        if (++runSize_[group] == 2)
        {
            runSecond_[group] = e.time - int64_t(e.merged() ? e.at : 0);
            continue;
        }
        // The member before this one (not the first) merges into it.
        fate_[before] = kMergedFate;
        ++merged;
        if (fx.kind == MMidEffect::kNoteOff)
        {
            times_[id] = uint32_t(std::min<uint64_t>(uint64_t(times_[id]) + times_[before], kNone - 1));
            e.at = uint32_t(std::clamp<int64_t>(e.time - runSecond_[group], 0, kNone - 1));
        }
    }
    return merged;
}

void hostEventQueue::judge(VstEvent* const* list, size_t n)
{
    const size_t room = capacity();
    const uint32_t crowd = uint32_t(count_ + n);
    size_t voids = 0;
    std::array<uint32_t, MMidEffect::kReset + 1> kinds{};
    for (uint32_t id = 0; id < crowd; ++id)
    {
        const Event& e = crowdEvent(id);
        const uint8_t* dump = !e.sysex       ? nullptr
                              : id < count_ ? dumps_.bytes(e.at)
                                            : hostDump(list[listAt_[id - count_]]);
        fx_[id] = effectOf(e, dump);
        ++kinds[fx_[id].kind];
        fate_[id] = fx_[id].kind == MMidEffect::kVoid ? kVoidFate : kStays;
        partner_[id] = kNone;
        flags_[id] = 0;
        times_[id] = e.times();
    }
    // A pedal press inside a merged run waiting moves it first (the heap
    // is made again below).
    if (mergedWaiting_ > 0 && kinds[MMidEffect::kPedalDown] > 0)
        for (uint32_t id = uint32_t(count_); id < crowd; ++id)
            if (fx_[id].kind == MMidEffect::kPedalDown)
                moveMergedBefore(crowdEvent(id), fx_[id]);
    sortCrowd(crowd);
    if (owedKeys_ > 0)
        for (size_t p = 0; p < crowd && owedKeys_ > 0; ++p)
        {
            const uint32_t id = order_[p];
            const MMidEffect& fx = fx_[id];
            if (fx.kind == MMidEffect::kNoteOff && fate_[id] == kStays && pays(crowdEvent(id), fx))
                fate_[id] = kLeftOut;
            else if (fx.kind == MMidEffect::kNotesOff || fx.kind == MMidEffect::kSoundOff)
                settle(fx.channel, rankOf(crowdEvent(id)));
            else if (fx.kind == MMidEffect::kReset)
                settle(-1, rankOf(crowdEvent(id)));
        }
    // What each phase below could find, so that a phase with nothing to
    // find is not run.
    const bool pairs = kinds[MMidEffect::kNoteOn] + kinds[MMidEffect::kPedalDown] > 0;
    const bool values = kinds[MMidEffect::kValue] + kinds[MMidEffect::kProgram] + kinds[MMidEffect::kPedalDown] +
                            kinds[MMidEffect::kResetControllers] > 0;
    // The forward pass, now where pairs or values may go, else only when
    // note-offs that end nothing are looked for.
    bool paired = pairs || values;
    if (paired)
        pairCrowd(crowd);
    for (uint32_t id = 0; id < crowd; ++id)
        voids += fate_[id] == kVoidFate || fate_[id] == kLeftOut ? 1 : 0;
    // What must go, and an eighth of the room more (a quarter, a half when
    // calls before were crowded too) that the phases below that cost no end
    // state take too, so that a host that keeps the queue full is not judged
    // again on every call; not the strikes nothing answers, nor the latest
    // values.
    if (!crowdedSinceAdvance_)
    {
        crowdedSinceAdvance_ = true;
        recentCrowds_ = std::min(recentCrowds_ + 1, 3u);
    }
    const size_t spare = (room / 8) << (recentCrowds_ - 1);
    size_t excess = crowd - room > voids ? crowd - room - voids + spare : 0;

    // Each of the rest, the latest first, while more must go: `pick` says
    // how many taking it spares (0: not this one).
    auto latestFirst = [&](auto&& pick)
    {
        for (size_t p = crowd; p-- > 0 && excess > 0;)
            excess -= std::min(excess, pick(order_[p]));
    };
    auto leave = [this](uint32_t id) -> size_t
    {
        fate_[id] = kLeftOut;
        return 1;
    };
    if (excess > 0 && values)
    {
        // Replaced values cost least: half the room more of them go than
        // must, so that a host that keeps the queue full of values does not
        // have every call judged again, nor every room's worth of a long
        // list judged with a full queue.
        const size_t slack = room / 2, wanted = excess - spare + slack;
        findReplaced(crowd);
        const size_t taken = wanted - dropReplaced(crowd, wanted);
        excess -= std::min(excess, taken);
        // What pairs may have changed with the values gone.
        if (excess > 0)
            pairCrowd(crowd);
    }
    if (excess > 0 && pairs)
    {
        // Strikes with the note-offs that answer them, presses with their
        // releases.
        const size_t before = excess;
        latestFirst(
            [&](uint32_t id) -> size_t
            {
                const MMidEffect::Kind k = fx_[id].kind;
                if (fate_[id] != kStays || (k != MMidEffect::kNoteOn && k != MMidEffect::kPedalDown) ||
                    partner_[id] == kNone || (flags_[id] & (kPressInside | kRefreshes)) != 0)
                    return 0;
                const uint32_t other = partner_[id];
                if (other == kAlone)
                    return leave(id);
                if (fate_[other] != kStays)
                    return 0;
                return leave(id) + leave(other);
            });
        // What only those read is replaced unread now.
        if (excess > 0 && excess < before && values)
        {
            findReplaced(crowd);
            excess = dropReplaced(crowd, excess);
        }
    }
    if (excess > 0 && kinds[MMidEffect::kData] > 0)
        latestFirst([&](uint32_t id) -> size_t
                    { return fate_[id] == kStays && fx_[id].kind == MMidEffect::kData ? leave(id) : 0; });
    if (excess > 0)
    {
        // A flood of enders: every run merges, so that what comes next is
        // judged with few waiting.
        const size_t merged = mergeRuns(crowd);
        excess -= std::min(excess, merged);
    }
    if (excess > 0 && kinds[MMidEffect::kNoteOff] > 0 && !paired)
    {
        pairCrowd(crowd);
        paired = true;
    }
    if (excess > 0 && kinds[MMidEffect::kNoteOff] > 0)
        latestFirst([&](uint32_t id) -> size_t
                    { return fate_[id] == kStays && (flags_[id] & kEndsNothing) != 0 ? leave(id) : 0; });
    excess = excess > spare ? excess - spare : 0;
    if (excess > 0 && kinds[MMidEffect::kNoteOn] > 0)
        latestFirst(
            [&](uint32_t id) -> size_t
            {
                if (fate_[id] != kStays || fx_[id].kind != MMidEffect::kNoteOn)
                    return 0;
                owe(crowdEvent(id), fx_[id]); // its note-off, when it comes, goes too
                return leave(id);
            });
    if (excess > 0)
    {
        // Every value left is read: the latest go, then the latest of any.
        latestFirst(
            [&](uint32_t id) -> size_t
            {
                const MMidEffect::Kind k = fx_[id].kind;
                const Fate f = fate_[id];
                const bool value = f == kReplaced || (f == kStays && (k == MMidEffect::kValue || k == MMidEffect::kProgram ||
                                                    k == MMidEffect::kPedalDown || k == MMidEffect::kReceive ||
                                                    k == MMidEffect::kResetControllers));
                return value ? leave(id) : 0;
            });
        latestFirst(
            [&](uint32_t id) -> size_t
            {
                if (fate_[id] == kLeftOut || fate_[id] == kVoidFate || fate_[id] == kMergedFate)
                    return 0;
                if (fx_[id].kind != MMidEffect::kNoteOn)
                    return leave(id);
                // A strike goes with its note-off, or leaves a debt for it.
                const uint32_t off = partner_[id];
                if (off == kNone)
                    owe(crowdEvent(id), fx_[id]);
                return leave(id) + (off < crowd && fate_[off] == kStays ? leave(off) : 0);
            });
    }

    // What stays waits; dumps left out free their bytes, new dumps kept are
    // copied (in the host's order, as the ring was tried).
    uint64_t lost = 0, merged = 0;
    size_t kept = 0;
    mergedWaiting_ = 0;
    auto keep = [&](uint32_t id, Event e)
    {
        if (!e.sysex && times_[id] > 1 && fx_[id].kind == MMidEffect::kNoteOff)
            e.size = times_[id];
        mergedWaiting_ += e.merged() ? 1 : 0;
        heap_[kept++] = e;
    };
    auto gone = [&](uint32_t id)
    {
        const Fate f = fate_[id];
        lost += f == kLeftOut || f == kVoidFate ? 1 : 0;
        merged += f == kMergedFate ? 1 : 0;
        return f == kLeftOut || f == kVoidFate || f == kMergedFate;
    };
    const size_t waiting = count_;
    for (uint32_t j = 0; j < waiting; ++j)
    {
        const Event e = heap_[j];
        if (!gone(j))
            keep(j, e);
        else if (e.sysex)
            dumps_.release(e.at);
    }
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint32_t id = uint32_t(waiting) + k;
        Event ev = incoming_[k];
        if (gone(id) || (ev.sysex && !copySysex(list[listAt_[k]], ev)))
            continue;
        keep(id, ev);
    }
    count_ = kept;
    std::make_heap(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(count_), Later{});
    drop(kCrowded, lost);
    drop(kMerged, merged);
}
