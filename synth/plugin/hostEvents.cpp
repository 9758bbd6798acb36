#include "synth/plugin/hostEvents.h"

#include <algorithm>
#include <bit>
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
    perOffset_.assign(capacity, 0);
    ranks_.assign(capacity, Rank{});
    classes_.assign(capacity, kOther);
    dumps_.size(std::clamp(kDumpBytesPerSample * size_t(window_), kDumpFloor, kDumpCeiling));
}

int64_t hostEventQueue::ownTime(const Event& e) const
{
    // Only an event of the lists for the coming call sits at the window's
    // last sample with a delta past the window.
    return (e.time == now_ + window_ - 1 && e.delta >= window_) ? now_ + e.delta : e.time;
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

template <class Fn>
void hostEventQueue::eachTaken(VstEvent* const* list, int count, uint64_t base, Fn&& fn) const
{
    sysexArena::Trial ring = ringBefore_;
    Event ev;
    for (int i = 0; i < count; ++i)
        if (stamp(list[i], base + uint64_t(i), ev))
            fn(i, ev, ev.sysex ? dumps_.tryKeep(ring, ev.size) : sysexArena::kKept);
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
    bool moved = false;
    for (size_t j = 0; j < count_; ++j)
    {
        Event& e = heap_[j];
        if (const int64_t own = ownTime(e); own != e.time)
        {
            e.time = std::min(own, now_ + frames - 1);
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
    // A dump the ring will refuse takes no place.
    ringBefore_ = dumps_.trial();
    size_t taken = 0;
    eachTaken(list, count, 0,
              [&taken](int, const Event&, sysexArena::Result answer) { taken += answer == sysexArena::kKept ? 1 : 0; });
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

void hostEventQueue::Latest::note(const Place& p)
{
    if (byHeld.held < p.held)
        byHeld = p;
    if (byOwn.own < p.own)
        byOwn = p;
}

void hostEventQueue::notePlaces(const Event& e)
{
    if (e.sysex)
        return;
    const Place p = placeOf(e);
    if (const int key = valueKey(e.bytes); key >= 0)
        latestValue_[size_t(key)].note(p);
    if (isNoteOn(e.bytes))
        latestOn_[e.bytes[1] & 0x7F].note(p);
    else if (isNoteOff(e.bytes))
        latestOff_[e.bytes[1] & 0x7F].note(p);
}

hostEventQueue::Class hostEventQueue::classOf(const Event& e, sysexArena::Result answer) const
{
    if (answer != sysexArena::kKept)
        return kRefused;
    if (e.sysex)
        return kOther;
    if (const int key = valueKey(e.bytes); key >= 0)
        return latestValue_[size_t(key)].outlasts(placeOf(e)) ? kMoot : kOther;
    if (isNoteOff(e.bytes))
    {
        // A note-off after every note-on of its key with a later note-off
        // still to come ends nothing the later one would not.
        const int key = e.bytes[1] & 0x7F;
        const Place p = placeOf(e);
        return (latestOn_[key].allBefore(p) && latestOff_[key].outlasts(p)) ? kMoot : kEnding;
    }
    return endsSound(e.bytes) ? kEnding : kOther;
}

hostEventQueue::Rank hostEventQueue::kthEarliest(VstEvent* const* list, int count, Class c, size_t k)
{
    // Calls fn(own offset, rank by own sample) for each waiting and new
    // event of class c.
    const uint64_t base = nextOrder_ - uint64_t(count);
    auto each = [&](auto&& fn)
    {
        for (size_t j = 0; j < count_; ++j)
            if (classes_[j] == c)
            {
                const int64_t own = ownTime(heap_[j]);
                fn(own - now_, Rank{own, heap_[j].order});
            }
        eachTaken(list, count, base,
                  [&](int, const Event& ev, sysexArena::Result answer)
                  {
                      if (classOf(ev, answer) == c)
                      {
                          const int64_t own = ownTime(ev);
                          fn(own - now_, Rank{own, ev.order});
                      }
                  });
    };

    // Events per own offset (those past the last counted at the last) find
    // the sample the k-th falls on.
    const int64_t last = int64_t(perOffset_.size()) - 1;
    int64_t farthest = 0;
    std::fill(perOffset_.begin(), perOffset_.end(), 0u);
    each(
        [&](int64_t offset, const Rank&)
        {
            ++perOffset_[size_t(std::min(offset, last))];
            farthest = std::max(farthest, offset);
        });
    size_t at = 0, before = 0;
    for (; at + 1 < perOffset_.size() && before + perOffset_[at] < k; ++at)
        before += perOffset_[at];
    size_t rest = k - before;
    int64_t sample = int64_t(at);
    if (sample == last && farthest > last)
    {
        // Own offsets past the last are told apart a byte at a time, as
        // many bytes as the farthest needs.
        uint64_t prefix = 0;
        for (int shift = (std::bit_width(uint64_t(farthest - last)) - 1) / 8 * 8; shift >= 0; shift -= 8)
        {
            std::array<size_t, 256> n{};
            each(
                [&](int64_t offset, const Rank&)
                {
                    const uint64_t past = uint64_t(offset - last);
                    if (offset >= last && (past >> (shift + 8)) == prefix)
                        ++n[(past >> shift) & 255];
                });
            size_t digit = 0;
            for (; digit < 255 && n[digit] < rest; ++digit)
                rest -= n[digit];
            prefix = (prefix << 8) | digit;
        }
        sample = last + int64_t(prefix);
    }

    // The events of that sample in order: the waiting ones (taken earlier)
    // before the new ones, which come in the host's order.
    size_t here = 0;
    for (size_t j = 0; j < count_; ++j)
        if (classes_[j] == c && ownTime(heap_[j]) - now_ == sample)
            ranks_[here++] = Rank{ownTime(heap_[j]), heap_[j].order};
    if (rest <= here)
    {
        std::nth_element(ranks_.begin(), ranks_.begin() + static_cast<std::ptrdiff_t>(rest - 1),
                         ranks_.begin() + static_cast<std::ptrdiff_t>(here));
        return ranks_[rest - 1];
    }
    rest -= here;
    Rank found{std::numeric_limits<int64_t>::max(), std::numeric_limits<uint64_t>::max()};
    eachTaken(list, count, base,
              [&](int, const Event& ev, sysexArena::Result answer)
              {
                  if (rest > 0 && classOf(ev, answer) == c && ownTime(ev) - now_ == sample && --rest == 0)
                      found = Rank{ownTime(ev), ev.order};
              });
    return found;
}

void hostEventQueue::takeCrowded(VstEvent* const* list, int count)
{
    const uint64_t base = nextOrder_;
    nextOrder_ += uint64_t(count);
    latestValue_.fill(Latest{});
    latestOn_.fill(Latest{});
    latestOff_.fill(Latest{});
    for (size_t j = 0; j < count_; ++j)
        notePlaces(heap_[j]);
    eachTaken(list, count, base, [&](int, const Event& ev, sysexArena::Result) { notePlaces(ev); });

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
    eachTaken(list, count, base,
              [&](int, const Event& ev, sysexArena::Result answer) { tally(classOf(ev, answer)); });

    // By own sample, others are kept up to othersUpTo, ending messages from
    // endingFrom on.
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
        const Rank r{ownTime(e), e.order};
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
    eachTaken(list, count, base,
              [&](int i, Event& ev, sysexArena::Result answer)
              {
                  const Class c = classOf(ev, answer);
                  if (c == kRefused)
                      refuse(answer, ev.size);
                  else if (!keep(ev, c) || kept == room)
                      ++lost;
                  else if (!ev.sysex || copySysex(list[i], ev))
                      heap_[kept++] = ev;
              });
    count_ = kept;
    std::make_heap(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(count_), Later{});
    drop(kCrowded, lost);
}
