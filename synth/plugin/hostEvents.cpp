#include "synth/plugin/hostEvents.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{

// Heap order: the front is the earliest sample, then the earliest taken.
struct Later
{
    bool operator()(const hostEventQueue::Event& a, const hostEventQueue::Event& b) const
    {
        return a.time > b.time || (a.time == b.time && a.order > b.order);
    }
};

bool isNoteOff(const uint8_t* b)
{
    const int kind = b[0] & 0xF0;
    return kind == 0x80 || (kind == 0x90 && (b[2] & 0x7F) == 0);
}

bool isNoteOn(const uint8_t* b)
{
    return (b[0] & 0xF0) == 0x90 && (b[2] & 0x7F) != 0;
}

// Controllers that end or silence sound: a pedal released, all sound off,
// reset all controllers, all notes off and the mode messages (each of which
// ends every note).
bool endsSound(const uint8_t* b)
{
    if (isNoteOff(b))
        return true;
    if ((b[0] & 0xF0) != 0xB0)
        return false;
    const int controller = b[1] & 0x7F;
    const int value = b[2] & 0x7F;
    return ((controller == 64 || controller == 66 || controller == 67) && value < 64) || controller == 120 ||
           controller == 121 || controller >= 123;
}

// A message that only sets one value, so a later one of the same key makes
// it moot: controllers other than bank select, data entry and increments,
// the (N)RPN selectors, the switch pedals and the mode messages (their order
// against the notes and programs around them counts); pitch bend, channel
// pressure and polyphonic pressure (per key). -1 for any other.
int valueKey(const uint8_t* b)
{
    const int data1 = b[1] & 0x7F;
    switch (b[0] & 0xF0)
    {
    case 0xB0:
        if (data1 == 0 || data1 == 32 || data1 == 6 || data1 == 38 || (data1 >= 64 && data1 <= 69) ||
            (data1 >= 96 && data1 <= 101) || data1 >= 120)
            return -1;
        return data1;
    case 0xE0:
        return 128;
    case 0xD0:
        return 129;
    case 0xA0:
        return 130 + data1;
    default:
        return -1;
    }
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
    perOffset_.assign(size_t(window_), 0);
    ranks_.assign(capacity, Rank{});
    classes_.assign(capacity, kOther);
    dumps_.size(std::clamp(kDumpBytesPerSample * size_t(window_), kDumpFloor, kDumpCeiling));
}

size_t hostEventQueue::offsetOf(int64_t time) const
{
    return size_t(std::clamp<int64_t>(time - now_, 0, window_ - 1));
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
    out.delta = std::max<VstInt32>(delta, 0);
    out.time = now_ + std::min(out.delta, window_ - 1);
    out.order = order;
    out.at = 0;
    return true;
}

bool hostEventQueue::copySysex(const VstEvent* e, Event& ev)
{
    VstMidiSysexEvent s;
    std::memcpy(&s, e, sizeof s);
    switch (dumps_.keep(s.sysexDump, ev.size, ev.at))
    {
    case sysexArena::kKept:
        return true;
    case sysexArena::kTooLong:
        drop(kTooLong, 1);
        for (uint64_t longest = longestDropped_.load(std::memory_order_relaxed);
             ev.size > longest &&
             !longestDropped_.compare_exchange_weak(longest, ev.size, std::memory_order_relaxed);)
        {
        }
        return false;
    case sysexArena::kFull:
        drop(kDumpsFull, 1);
        return false;
    }
    return false;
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
    std::pop_heap(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(count_), Later{});
    --count_;
    if (heap_[count_].sysex)
        dumps_.release(heap_[count_].at);
}

void hostEventQueue::callStarts(int frames)
{
    // Every waiting event was stamped at most window - 1 after the start of
    // the call its list came before; only those of the lists for this call
    // can sit at the window's last sample with a delta past it.
    if (frames <= window_ || count_ == 0)
        return;
    const int64_t edge = now_ + window_ - 1;
    bool moved = false;
    for (size_t j = 0; j < count_; ++j)
    {
        Event& e = heap_[j];
        if (e.time == edge && e.delta >= window_)
        {
            e.time = now_ + std::min(e.delta, frames - 1);
            moved = true;
        }
    }
    // Events in play order are a heap.
    if (moved)
        std::sort(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(count_),
                  [](const Event& a, const Event& b) { return Later{}(b, a); });
}

void hostEventQueue::take(VstEvent* const* list, int count)
{
    if (!list || count <= 0)
        return;
    Event ev;
    size_t taken = 0;
    for (int i = 0; i < count; ++i)
        taken += stamp(list[i], 0, ev) ? 1 : 0;
    if (count_ + taken > capacity())
    {
        takeCrowded(list, count);
        return;
    }
    const uint64_t base = nextOrder_;
    nextOrder_ += uint64_t(count);
    for (int i = 0; i < count; ++i)
        if (stamp(list[i], base + uint64_t(i), ev) && (!ev.sysex || copySysex(list[i], ev)))
            push(ev);
}

void hostEventQueue::noteRanks(const Event& e)
{
    if (e.sysex)
        return;
    const Rank r{e.time, e.order};
    auto later = [&r](Rank& latest) { latest = std::max(latest, r); };
    if (const int key = valueKey(e.bytes); key >= 0)
        later(latestValue_[size_t(key)]);
    if (isNoteOn(e.bytes))
        later(latestOn_[e.bytes[1] & 0x7F]);
    else if (isNoteOff(e.bytes))
        later(latestOff_[e.bytes[1] & 0x7F]);
}

hostEventQueue::Class hostEventQueue::classOf(const Event& e) const
{
    if (e.sysex)
        return kOther;
    const Rank r{e.time, e.order};
    if (const int key = valueKey(e.bytes); key >= 0 && r < latestValue_[size_t(key)])
        return kMoot;
    if (isNoteOff(e.bytes))
    {
        // A note-off after the key's last note-on with a later one still to
        // come ends nothing the later one would not.
        const int key = e.bytes[1] & 0x7F;
        return (latestOn_[key] < r && r < latestOff_[key]) ? kMoot : kEnding;
    }
    return endsSound(e.bytes) ? kEnding : kOther;
}

hostEventQueue::Rank hostEventQueue::kthEarliest(VstEvent* const* list, int count, Class c, size_t k)
{
    // Events per offset of the window find the sample the k-th falls on;
    // the events of that sample are then ordered: the waiting ones (taken
    // earlier) before the new ones, which come in the host's order.
    const uint64_t base = nextOrder_ - uint64_t(count);
    std::fill(perOffset_.begin(), perOffset_.end(), 0u);
    for (size_t j = 0; j < count_; ++j)
        if (classes_[j] == c)
            ++perOffset_[offsetOf(heap_[j].time)];
    Event ev;
    for (int i = 0; i < count; ++i)
        if (stamp(list[i], base + uint64_t(i), ev) && classOf(ev) == c)
            ++perOffset_[offsetOf(ev.time)];
    size_t at = 0, before = 0;
    for (; at + 1 < perOffset_.size() && before + perOffset_[at] < k; ++at)
        before += perOffset_[at];
    size_t rest = k - before;
    size_t here = 0;
    for (size_t j = 0; j < count_; ++j)
        if (classes_[j] == c && offsetOf(heap_[j].time) == at)
            ranks_[here++] = Rank{heap_[j].time, heap_[j].order};
    if (rest <= here)
    {
        std::nth_element(ranks_.begin(), ranks_.begin() + static_cast<std::ptrdiff_t>(rest - 1),
                         ranks_.begin() + static_cast<std::ptrdiff_t>(here));
        return ranks_[rest - 1];
    }
    rest -= here;
    for (int i = 0; i < count; ++i)
        if (stamp(list[i], base + uint64_t(i), ev) && classOf(ev) == c && offsetOf(ev.time) == at &&
            --rest == 0)
            return Rank{ev.time, ev.order};
    return Rank{std::numeric_limits<int64_t>::max(), std::numeric_limits<uint64_t>::max()};
}

void hostEventQueue::takeCrowded(VstEvent* const* list, int count)
{
    const uint64_t base = nextOrder_;
    nextOrder_ += uint64_t(count);
    latestValue_.fill(Rank{});
    latestOn_.fill(Rank{});
    latestOff_.fill(Rank{});
    Event ev;
    for (size_t j = 0; j < count_; ++j)
        noteRanks(heap_[j]);
    for (int i = 0; i < count; ++i)
        if (stamp(list[i], base + uint64_t(i), ev))
            noteRanks(ev);

    // The class of each waiting event is found once and kept: the passes
    // below read it again over the whole queue.
    size_t ending = 0, others = 0;
    auto tally = [&](Class c)
    {
        ending += c == kEnding ? 1 : 0;
        others += c == kOther ? 1 : 0;
    };
    for (size_t j = 0; j < count_; ++j)
        tally(classes_[j] = classOf(heap_[j]));
    for (int i = 0; i < count; ++i)
        if (stamp(list[i], base + uint64_t(i), ev))
            tally(classOf(ev));

    // Others are kept up to othersUpTo, ending messages from endingFrom on.
    const Rank all{std::numeric_limits<int64_t>::max(), std::numeric_limits<uint64_t>::max()};
    const Rank none{};
    Rank othersUpTo = all, endingFrom = none;
    const size_t room = capacity();
    if (ending + others > room)
    {
        if (ending < room)
        {
            othersUpTo = kthEarliest(list, count, kOther, room - ending);
        }
        else
        {
            othersUpTo = none;
            endingFrom = ending > room ? kthEarliest(list, count, kEnding, ending - room + 1) : none;
        }
    }
    auto keep = [&](const Event& e, Class c)
    {
        const Rank r{e.time, e.order};
        switch (c)
        {
        case kOther:
            return !(othersUpTo < r);
        case kEnding:
            return !(r < endingFrom);
        default:
            return false;
        }
    };

    uint64_t lost = 0;
    size_t kept = 0;
    for (size_t j = 0; j < count_; ++j)
    {
        const Event e = heap_[j];
        if (keep(e, classes_[j]))
        {
            heap_[kept++] = e;
        }
        else
        {
            ++lost;
            if (e.sysex)
                dumps_.release(e.at);
        }
    }
    for (int i = 0; i < count; ++i)
    {
        if (!stamp(list[i], base + uint64_t(i), ev))
            continue;
        if (!keep(ev, classOf(ev)) || kept == room)
            ++lost;
        else if (!ev.sysex || copySysex(list[i], ev))
            heap_[kept++] = ev;
    }
    count_ = kept;
    std::make_heap(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(count_), Later{});
    drop(kCrowded, lost);
}
