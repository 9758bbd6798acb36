#include "synth/plugin/hostEvents.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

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

// A valid Roland data set (F0 41 dev 42 12 a a a data... sum F7) as the
// part reads it: three address bytes, at least one data byte, and the
// checksum of address and data.
// The bytes of a host's dump (read as the type the event says it is).
const uint8_t* hostDump(const VstEvent* e)
{
    VstMidiSysexEvent x;
    std::memcpy(&x, e, sizeof x);
    return reinterpret_cast<const uint8_t*>(x.sysexDump);
}

bool isGsDataSet(const uint8_t* d, uint32_t size)
{
    if (size < 11 || d[1] != 0x41 || d[3] != 0x42 || d[4] != 0x12)
        return false;
    unsigned sum = 0;
    for (uint32_t i = 5; i + 2 < size; ++i)
        sum += d[i];
    return d[size - 2] == ((0u - sum) & 0x7F);
}

} // namespace

bool hostEventQueue::Event::startsNote() const
{
    return !sysex && isNoteOn(bytes);
}

hostEventQueue::hostEventQueue(int window)
{
    size(window);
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
    // The crowd scratch: room for the waiting events (and as many new ones)
    // that only a crowd writes, so left untouched until then.
    std::vector<Rank>().swap(ranks_);
    ranks_.reserve(capacity);
    scratch_ = 2 * capacity;
    slots_.reset(new Slot[scratch_]);
    classes_.reset(new Class[scratch_]);
    groupAt_.reset(new uint32_t[scratch_]);
    if (latest_.empty())
    {
        latest_.assign(kValueKeys, Latest{});
        groups_.assign(kGroups, Group{});
        gsAddresses_.assign(kGsAddresses, GsAddress{});
        merging_.assign(kGroups, 0);
    }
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
    out.order = order;
    out.at = 0;
    return true;
}

template <class Fn>
void hostEventQueue::eachTaken(VstEvent* const* list, int count, uint64_t base, Fn&& fn) const
{
    sysexArena::Trial ring = ringBefore_;
    Event ev;
    for (int i = 0; i < count; ++i)
        if (stamp(list[i], base + uint64_t(i), ev))
            fn(i, ev, ev.sysex ? dumps_.tryKeep(ring, ev.size) : sysexArena::kKept);
}

template <class Fn>
void hostEventQueue::eachInCrowd(VstEvent* const* list, int count, uint64_t base, Fn&& fn) const
{
    for (size_t j = 0; j < count_; ++j)
        fn(heap_[j], heap_[j].sysex ? dumps_.bytes(heap_[j].at) : nullptr, j);
    eachTaken(list, count, base,
              [&](int i, const Event& ev, sysexArena::Result answer)
              {
                  if (answer != sysexArena::kKept)
                      return;
                  const uint8_t* dump = ev.sysex ? hostDump(list[i]) : nullptr;
                  fn(ev, dump, scratchAt(count_, i));
              });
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

void hostEventQueue::take(VstEvent* const* list, int count)
{
    if (!list || count <= 0)
        return;
    // A dump the ring will refuse takes no place.
    ringBefore_ = dumps_.trial();
    size_t taken = 0;
    eachTaken(list, count, 0,
              [&taken](int, const Event&, sysexArena::Result answer)
              { taken += answer == sysexArena::kKept ? 1 : 0; });
    if (count_ + taken > capacity())
    {
        takeCrowded(list, count);
        return;
    }
    const uint64_t base = nextOrder_;
    nextOrder_ += uint64_t(count);
    Event ev;
    for (int i = 0; i < count; ++i)
        if (stamp(list[i], base + uint64_t(i), ev) && (!ev.sysex || copySysex(list[i], ev)))
            push(ev);
}

hostEventQueue::Slot hostEventQueue::slotOf(const Event& e, const uint8_t* dump, bool add)
{
    if (e.sysex)
    {
        if (!dump)
            return {};
        const uint32_t n = e.size;
        if (isGsDataSet(dump, n))
        {
            const uint32_t device = dump[2] & 0x7F;
            const uint32_t address = (uint32_t{dump[5]} << 16) | (uint32_t{dump[6]} << 8) | dump[7];
            // Mode set: the GS reset of every part (the second port of a
            // pair answers to 0x50xxxx).
            if ((address & 0xEFFFFF) == 0x40007F)
                return {kSlotEnding, kGsResetGroups + device};
            // The parameter's place in the table of this crowd's addresses,
            // found by probing from its hash; a full table leaves the rest
            // unkeyed (kept or left out as others).
            const uint32_t key = (device << 24) | address;
            uint32_t at = (key * 2654435761u) >> 22;
            for (uint32_t probe = 0; probe < kGsAddresses; ++probe, at = (at + 1) & (kGsAddresses - 1))
            {
                GsAddress& slot = gsAddresses_[at];
                if (slot.gen == gen_ && slot.key == key)
                    return {kSlotValue, kGsKeys + at};
                if (slot.gen != gen_)
                {
                    if (!add)
                        return {};
                    slot = GsAddress{key, gen_};
                    return {kSlotValue, kGsKeys + at};
                }
            }
            return {};
        }
        // GM system on and off both reset the parts.
        if (n >= 5 && dump[1] == 0x7E && dump[2] == 0x7F && dump[3] == 0x09 &&
            (dump[4] == 0x01 || dump[4] == 0x02))
            return {kSlotEnding, kGmGroup};
        // Universal master volume, balance and key shift.
        if (n >= 7 && dump[1] == 0x7F && dump[2] == 0x7F && dump[3] == 0x04 &&
            (dump[4] == 0x01 || dump[4] == 0x02 || dump[4] == 0x04))
            return {kSlotValue, kMasterKeys + (dump[4] == 0x04 ? 2u : dump[4] - 1u)};
        return {};
    }
    const uint8_t* b = e.bytes;
    const uint32_t channel = b[0] & 0x0F;
    const uint32_t values = channel * kValuesPerChannel, groups = channel * kGroupsPerChannel;
    const uint32_t data1 = b[1] & 0x7F, data2 = b[2] & 0x7F;
    switch (b[0] & 0xF0)
    {
    case 0x80:
        return {kSlotEnding, groups + data1};
    case 0x90:
        return data2 == 0 ? Slot{kSlotEnding, groups + data1} : Slot{};
    case 0xA0:
        return {kSlotValue, values + kPolyKey + data1};
    case 0xC0:
        return {kSlotValue, values + kProgramKey};
    case 0xD0:
        return {kSlotValue, values + kPressureKey};
    case 0xE0:
        return {kSlotValue, values + kBendKey};
    case 0xB0:
        break;
    default:
        return {};
    }
    switch (data1)
    {
    case 0:
    case 32:
        return {kSlotBank, values + data1};
    case 64:
    case 66:
    case 67:
        if (data2 >= 64)
            return {kSlotPress, values + data1};
        return {kSlotEnding, groups + kPedalGroup + (data1 == 64 ? 0u : data1 - 65u)};
    case 6:
    case 38:
    case 96:
    case 97:
    case 98:
    case 99:
    case 100:
    case 101:
        // Data entry and the (N)RPN selectors: what they set depends on
        // the messages around them.
        return {};
    case 120:
        return data2 == 0 ? Slot{kSlotEnding, groups + kSoundOffGroup} : Slot{};
    case 121:
        return {kSlotEnding, groups + kResetGroup};
    case 123:
    case 124:
    case 125:
        return data2 == 0 ? Slot{kSlotEnding, groups + kNotesOffGroup} : Slot{};
    case 127:
        return {kSlotValue, values + 126};
    default:
        return {kSlotValue, values + data1};
    }
}

hostEventQueue::Rank hostEventQueue::latestOf(uint32_t key) const
{
    const Latest& l = latest_[key];
    return l.gen == gen_ ? Rank{l.time, l.past, l.order} : Rank{};
}

void hostEventQueue::raiseLatest(uint32_t key, const Rank& r)
{
    Latest& l = latest_[key];
    if (l.gen != gen_ || Rank{l.time, l.past, l.order} < r)
        l = Latest{r.time, r.past, gen_, r.order};
}

hostEventQueue::Group& hostEventQueue::groupOf(uint32_t index)
{
    Group& g = groups_[index];
    if (g.gen != gen_)
        g = Group{Rank{}, kNever, kNever, kNever, 0, 0, kNone, gen_};
    return g;
}

uint32_t hostEventQueue::groupIndexOf(const Event& e, const Slot& s) const
{
    if (s.index >= kSideGroups)
        return s.index;
    return s.index + (pressSplit_[e.bytes[0] & 0x0F] < rankOf(e) ? kSideGroups : 0);
}

hostEventQueue::Class hostEventQueue::classOf(const Event& e, const uint8_t* dump, Slot* slot) const
{
    const Slot s = slotOf(e, dump);
    if (slot)
        *slot = s;
    return classOfSlot(e, s);
}

hostEventQueue::Class hostEventQueue::classOfSlot(const Event& e, const Slot& s) const
{
    switch (s.kind)
    {
    case kSlotValue:
        return latestOf(s.index) == rankOf(e) ? kValue : kVoid;
    case kSlotBank:
        return latestOf(s.index) == rankOf(e) ? kValue : kBankLeft;
    case kSlotPress:
        return latestOf(s.index) == rankOf(e) ? kValue : kOther;
    case kSlotEnding:
        return kEnding;
    default:
        return kOther;
    }
}

hostEventQueue::Judged hostEventQueue::judgedAt(const Event& e, const uint8_t* dump, size_t j) const
{
    if (j != kNew)
        return {classes_[j], classes_[j] == kEnding ? groupAt_[j] : 0};
    Slot slot{};
    const Class c = classOf(e, dump, &slot);
    return {c, c == kEnding ? groupIndexOf(e, slot) : 0};
}

template <class Pick>
hostEventQueue::Rank hostEventQueue::kthEarliest(VstEvent* const* list, int count, uint64_t base, Pick&& pick,
                                                 size_t k)
{
    auto each = [&](auto&& fn)
    {
        eachInCrowd(list, count, base,
                    [&](const Event& e, const uint8_t* dump, size_t j)
                    {
                        if (pick(e, dump, j))
                            fn(e);
                    });
    };
    // Play order but for the order taken, as one number: the sample from
    // the earliest (a call the engine could not play leaves events before
    // now), then the own sample's distance past it, in as many bits as the
    // largest distance needs (none, when the host kept to its window).
    // Told apart a byte at a time, as many bytes as the largest needs.
    const int64_t origin = crowdOrigin_;
    const uint64_t latestTime = uint64_t(crowdLatest_ - origin);
    const uint32_t furthest = crowdFurthest_;
    const int pastBits = int(std::bit_width(furthest));
    auto keyOf = [origin, pastBits](const Event& e)
    { return (uint64_t(e.time - origin) << pastBits) | e.past; };
    auto above = [](uint64_t key, int shift) { return shift >= 64 ? 0 : key >> shift; };
    const uint64_t largest = (latestTime << pastBits) | ((uint64_t(1) << pastBits) - 1);
    uint64_t prefix = 0;
    size_t rest = k;
    for (int shift = std::max(0, int(std::bit_width(largest)) - 1) / 8 * 8; shift >= 0; shift -= 8)
    {
        std::array<size_t, 256> n{};
        each(
            [&](const Event& e)
            {
                if (const uint64_t key = keyOf(e); above(key, shift + 8) == prefix)
                    ++n[(key >> shift) & 255];
            });
        size_t digit = 0;
        for (; digit < 255 && n[digit] < rest; ++digit)
            rest -= n[digit];
        prefix = (prefix << 8) | digit;
    }

    // The events of that place in order: the waiting ones (taken earlier)
    // before the new ones, which come in the host's order.
    // ranks_ holds room for every waiting event: filling it never allocates.
    ranks_.clear();
    size_t later = 0;
    Rank found = kNever;
    eachInCrowd(list, count, base,
                [&](const Event& e, const uint8_t* dump, size_t j)
                {
                    if (keyOf(e) != prefix || !pick(e, dump, j))
                        return;
                    if (j < count_)
                        ranks_.push_back(rankOf(e));
                    else if (ranks_.size() + ++later == rest)
                        found = rankOf(e);
                });
    if (rest <= ranks_.size())
    {
        std::nth_element(ranks_.begin(), ranks_.begin() + static_cast<std::ptrdiff_t>(rest - 1),
                         ranks_.end());
        return ranks_[rest - 1];
    }
    return found;
}

void hostEventQueue::takeCrowded(VstEvent* const* list, int count)
{
    const uint64_t base = nextOrder_;
    nextOrder_ += uint64_t(count);
    if (++gen_ == 0)
    {
        // Numbers wrapped: forget every earlier crowd.
        std::fill(latest_.begin(), latest_.end(), Latest{});
        std::fill(groups_.begin(), groups_.end(), Group{});
        std::fill(gsAddresses_.begin(), gsAddresses_.end(), GsAddress{});
        gen_ = 1;
    }
    merging_[0] = kNone;

    // The latest of every value key and of every pedal, and the latest
    // sustain press of each channel.
    eachInCrowd(list, count, base,
                [&](const Event& e, const uint8_t* dump, size_t j)
                {
                    const Slot s = slotOf(e, dump, true);
                    if (j != kNew)
                        slots_[j] = s;
                    if (s.kind == kSlotOther)
                        return;
                    if (s.kind != kSlotEnding)
                    {
                        raiseLatest(s.index, rankOf(e));
                        if (s.kind == kSlotPress && (e.bytes[1] & 0x7F) == 64)
                            raiseLatest((e.bytes[0] & 0x0F) * kValuesPerChannel + kPressKey, rankOf(e));
                    }
                    else if (s.index < kSideGroups && s.index % kGroupsPerChannel >= kPedalGroup &&
                             s.index % kGroupsPerChannel < kSoundOffGroup)
                    {
                        // A pedal's release is its latest word too.
                        raiseLatest((e.bytes[0] & 0x0F) * kValuesPerChannel + (e.bytes[1] & 0x7F), rankOf(e));
                    }
                });

    // Where each channel's ending messages are told apart: its last
    // sustain press, when it is the pedal's last word.
    for (uint32_t channel = 0; channel < kChannels; ++channel)
    {
        const uint32_t press = channel * kValuesPerChannel + kPressKey;
        pressSplit_[channel] =
            latestKnown(press) && latestOf(press) == latestOf(channel * kValuesPerChannel + 64)
                ? latestOf(press)
                : kNever;
    }

    // Each waiting event's class and group, kept for the passes below; what each
    // ending group holds; the bank selects the channel's latest program
    // change reads, when a later bank select follows it; and what there is
    // of each class.
    size_t values = 0, ending = 0, others = 0;
    crowdOrigin_ = count_ > 0 ? std::min(now_, heap_[0].time) : now_;
    crowdLatest_ = crowdOrigin_;
    crowdFurthest_ = 0;
    eachInCrowd(list, count, base,
                [&](const Event& e, const uint8_t* dump, size_t j)
                {
                    Slot slot{};
                    if (j != kNew)
                        slot = slots_[j];
                    const Class c = j != kNew ? classOfSlot(e, slot) : classOf(e, dump, &slot);
                    if (j != kNew)
                        classes_[j] = c;
                    crowdLatest_ = std::max(crowdLatest_, e.time);
                    crowdFurthest_ = std::max(crowdFurthest_, e.past);
                    values += c == kValue ? 1 : 0;
                    ending += c == kEnding ? 1 : 0;
                    others += c == kOther ? 1 : 0;
                    if (c == kEnding)
                    {
                        const uint32_t index = groupIndexOf(e, slot);
                        if (j != kNew)
                            groupAt_[j] = index;
                        Group& g = groupOf(index);
                        const Rank r = rankOf(e);
                        if (g.latest < r)
                            g.latest = r;
                        if (r < g.first)
                            g.second = g.first, g.first = r;
                        else if (r < g.second)
                            g.second = r;
                        ++g.members;
                    }
                    if (c != kBankLeft)
                        return;
                    const uint32_t channel = e.bytes[0] & 0x0F;
                    const uint32_t program = channel * kValuesPerChannel + kProgramKey;
                    const uint32_t bank = channel * kValuesPerChannel + (e.bytes[1] & 0x7F);
                    if (latestKnown(program) && rankOf(e) < latestOf(program) &&
                        latestOf(program) < latestOf(bank))
                        raiseLatest(channel * kValuesPerChannel + kBankBeforeKey +
                                        (bank % kValuesPerChannel == 0 ? 0 : 1),
                                    rankOf(e));
                });
    for (uint32_t channel = 0; channel < kChannels; ++channel)
        for (uint32_t lsb = 0; lsb < 2; ++lsb)
            values += latestKnown(channel * kValuesPerChannel + kBankBeforeKey + lsb) ? 1 : 0;

    const size_t room = capacity();
    Rank othersUpTo = kNever, valuesUpTo = kNever;
    bool banksRead = true;
    if (values + ending + others > room)
    {
        if (values + ending <= room)
        {
            const size_t k = room - values - ending;
            othersUpTo = k == 0 ? Rank{}
                                : kthEarliest(
                                      list, count, base,
                                      [&](const Event& e, const uint8_t* dump, size_t j)
                                      { return judgedAt(e, dump, j).c == kOther; },
                                      k);
        }
        else
        {
            othersUpTo = Rank{};
            // Should the values and what is left of the ending messages
            // still pass the room (every key of every channel at once),
            // the latest values go too, and the bank selects read before.
            // Merging spares an eighth of the room more than it must, so
            // that a host that keeps the queue full of ending messages
            // does not have every call judged again.
            const size_t slack = room / 8;
            const size_t unspared = mergeEndings(list, count, base, values + ending - room + slack, slack);
            if (const size_t left = unspared > slack ? unspared - slack : 0; left > 0)
            {
                size_t latestValues = 0;
                eachInCrowd(list, count, base,
                            [&](const Event& e, const uint8_t* dump, size_t j)
                            { latestValues += judgedAt(e, dump, j).c == kValue ? 1 : 0; });
                // Dropping the bank selects read spares values - latestValues.
                const size_t still = left > values - latestValues ? left - (values - latestValues) : 0;
                const size_t k = latestValues > still ? latestValues - still : 0;
                banksRead = false;
                if (k == 0 && latestValues > 0)
                    valuesUpTo = Rank{};
                else if (k < latestValues)
                    valuesUpTo = kthEarliest(
                        list, count, base,
                        [&](const Event& e, const uint8_t* dump, size_t j)
                        { return judgedAt(e, dump, j).c == kValue; },
                        k);
            }
        }
    }

    // What stays: the latest values, the bank selects read, the earliest
    // others up to the room, ending messages (a merged run as its latest).
    uint64_t lost = 0, merged = 0;
    size_t kept = 0;
    auto verdict = [&](const Event& e, const Judged& x) -> int
    {
        const Rank r = rankOf(e);
        switch (x.c)
        {
        case kValue:
            return r < valuesUpTo || r == valuesUpTo ? 1 : 0;
        case kBankLeft:
        {
            if (!banksRead)
                return 0;
            const uint32_t channel = e.bytes[0] & 0x0F;
            const uint32_t before =
                channel * kValuesPerChannel + kBankBeforeKey + ((e.bytes[1] & 0x7F) == 0 ? 0 : 1);
            return latestOf(before) == r ? 1 : 0;
        }
        case kOther:
            return r < othersUpTo || r == othersUpTo ? 1 : 0;
        case kEnding:
        {
            Group& g = groups_[x.group];
            if (r < g.mergeFrom)
                return 1;
            g.mergedRepeats = uint32_t(std::min<uint64_t>(uint64_t(g.mergedRepeats) + e.times(), kNone - 1));
            if (!(r == g.latest))
                return 2;
            if (!e.sysex)
                g.keptAt = uint32_t(kept);
            return 1;
        }
        default:
            return 0;
        }
    };
    auto tell = [&](int v)
    {
        lost += v == 0 ? 1 : 0;
        merged += v == 2 ? 1 : 0;
    };
    const size_t waiting = count_;
    for (size_t j = 0; j < waiting; ++j)
    {
        const Event e = heap_[j];
        const int v = verdict(e, judgedAt(e, nullptr, j));
        if (v == 1)
        {
            heap_[kept++] = e;
            continue;
        }
        tell(v);
        if (e.sysex)
            dumps_.release(e.at);
    }
    // Dumps are copied in the host's order, as the ring was tried.
    eachTaken(list, count, base,
              [&](int i, Event& ev, sysexArena::Result answer)
              {
                  if (answer != sysexArena::kKept)
                  {
                      refuse(answer, ev.size);
                      return;
                  }
                  const int v = kept < room ? verdict(ev, judgedAt(ev, ev.sysex ? hostDump(list[i]) : nullptr,
                                                                   scratchAt(waiting, i)))
                                            : 0;
                  if (v != 1)
                      tell(v);
                  else if (!ev.sysex || copySysex(list[i], ev))
                      heap_[kept++] = ev;
              });
    // A merged run's latest note-off plays once for each it stands for.
    for (uint32_t n = 0; n < merging_.size() && merging_[n] != kNone; ++n)
    {
        const Group& g = groups_[merging_[n]];
        if (g.keptAt != kNone && endsKeys(merging_[n]))
            heap_[g.keptAt].size = g.mergedRepeats;
    }
    count_ = kept;
    std::make_heap(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(count_), Later{});
    drop(kCrowded, lost);
    drop(kMerged, merged);
}

size_t hostEventQueue::mergeEndings(VstEvent* const* list, int count, uint64_t base, size_t excess,
                                    size_t leeway)
{
    // What merging a group can spare: all members but the latest, and but
    // the first too where the group sets the pedal.
    auto spare = [this](uint32_t i) -> uint32_t
    {
        const uint32_t keep = setsPedal(i) ? 2 : 1;
        return groups_[i].members > keep ? groups_[i].members - keep : 0;
    };
    // The groups that can spare any, the largest first.
    size_t n = 0;
    for (uint32_t i = 0; i < kGroups; ++i)
        if (groups_[i].gen == gen_ && spare(i) > 0)
            merging_[n++] = i;
    std::sort(merging_.begin(), merging_.begin() + static_cast<std::ptrdiff_t>(n),
              [&](uint32_t a, uint32_t b) { return spare(a) != spare(b) ? spare(a) > spare(b) : a < b; });
    size_t used = 0;
    for (; used < n && excess > 0; ++used)
    {
        const uint32_t index = merging_[used];
        Group& g = groups_[index];
        // A whole group merges when it spares no more than needed, or no
        // more than the leeway beyond it (no search for where to start).
        if (spare(index) <= excess + leeway)
        {
            g.mergeFrom = setsPedal(index) ? g.second : Rank{};
            excess -= std::min<size_t>(excess, spare(index));
            continue;
        }
        // Only the latest excess + 1 members merge: from the member that
        // has members - excess - 1 before it.
        g.mergeFrom = kthEarliest(
            list, count, base,
            [&](const Event& e, const uint8_t* dump, size_t j)
            {
                const Judged x = judgedAt(e, dump, j);
                return x.c == kEnding && x.group == index;
            },
            g.members - excess);
        excess = 0;
    }
    if (used < merging_.size())
        merging_[used] = kNone;
    return excess;
}
