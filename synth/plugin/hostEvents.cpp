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

// 0, 1, 2 for the pedals 64, 66 and 67 (a value below 64 releases), -1 for
// any other controller.
int pedalOf(int controller)
{
    return controller == 64 ? 0 : controller == 66 ? 1 : controller == 67 ? 2 : -1;
}

// All sound off, reset all controllers, all notes off and the mode
// messages: the same one twice in a row does nothing the first did not.
bool isReset(int controller)
{
    return controller >= 120 && controller != 122;
}

// All sound off and all notes off (and omni off/on, which end all notes
// too) set every key's count of held strikes to none.
bool clearsStrikes(int controller, int value)
{
    return value == 0 && (controller == 120 || controller == 123 || controller == 124 || controller == 125);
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
    sorted_.assign(2 * capacity, Entry{});
    keep_.assign(2 * capacity, 0);
    ranks_.assign(capacity, Rank{});
    classes_.assign(capacity, kOther);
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
void hostEventQueue::eachCounted(VstEvent* const* list, int count, uint64_t base, Fn&& fn) const
{
    for (size_t j = 0; j < count_; ++j)
        if (!replaced(heap_[j]))
            fn(heap_[j]);
    eachTaken(list, count, base,
              [&](int, const Event& ev, sysexArena::Result answer)
              {
                  if (answer == sysexArena::kKept && !replaced(ev))
                      fn(ev);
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
    std::pop_heap(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(count_), Later{});
    --count_;
    if (heap_[count_].sysex)
        dumps_.release(heap_[count_].at);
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

bool hostEventQueue::replaced(const Event& e) const
{
    if (e.sysex)
        return false;
    const int key = valueKey(e.bytes);
    return key >= 0 && rankOf(e) < latestValue_[size_t(key)];
}

void hostEventQueue::takeCrowded(VstEvent* const* list, int count)
{
    const uint64_t base = nextOrder_;
    nextOrder_ += uint64_t(count);
    // The latest of each value key, in the one play order, replaces the
    // others of its key.
    latestValue_.fill(Rank{});
    auto noteValue = [&](const Event& e)
    {
        if (e.sysex)
            return;
        if (const int key = valueKey(e.bytes); key >= 0 && latestValue_[size_t(key)] < rankOf(e))
            latestValue_[size_t(key)] = rankOf(e);
    };
    for (size_t j = 0; j < count_; ++j)
        noteValue(heap_[j]);
    eachTaken(list, count, base, [&](int, const Event& ev, sysexArena::Result) { noteValue(ev); });

    size_t taken = 0;
    eachCounted(list, count, base, [&taken](const Event&) { ++taken; });
    if (taken <= capacity())
        keepOnly(
            list, count, base, [this](size_t, const Event& e) { return !replaced(e); },
            [this](const Event& ev) { return !replaced(ev); });
    else if (taken <= sorted_.size())
        crowdSorted(list, count, base);
    else
        crowdLinear(list, count, base);
}

template <class KeepWaiting, class KeepNew>
void hostEventQueue::keepOnly(VstEvent* const* list, int count, uint64_t base, KeepWaiting&& keepWaiting,
                              KeepNew&& keepNew)
{
    const size_t room = capacity();
    const size_t waiting = count_;
    uint64_t lost = 0;
    size_t kept = 0;
    for (size_t j = 0; j < waiting; ++j)
    {
        const Event e = heap_[j];
        if (keepWaiting(j, e))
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
    // Dumps are copied in the host's order, as the ring was tried.
    eachTaken(list, count, base,
              [&](int i, Event& ev, sysexArena::Result answer)
              {
                  if (answer != sysexArena::kKept)
                      refuse(answer, ev.size);
                  else if (!keepNew(ev) || kept == room)
                      ++lost;
                  else if (!ev.sysex || copySysex(list[i], ev))
                      heap_[kept++] = ev;
              });
    count_ = kept;
    std::make_heap(heap_.begin(), heap_.begin() + static_cast<std::ptrdiff_t>(count_), Later{});
    drop(kCrowded, lost);
}

void hostEventQueue::crowdSorted(VstEvent* const* list, int count, uint64_t base)
{
    // The events that are no replaced value, the waiting ones then the new
    // ones in the host's order (the order keepOnly asks in).
    size_t n = 0;
    auto put = [&](const Event& e)
    {
        Entry& x = sorted_[n];
        x.time = e.time;
        x.order = e.order;
        x.past = e.past;
        x.pos = static_cast<uint32_t>(n);
        x.link = kNone;
        std::memcpy(x.bytes, e.bytes, sizeof x.bytes);
        x.cls = e.sysex ? kDump : 0;
        ++n;
    };
    eachCounted(list, count, base, put);
    std::sort(sorted_.begin(), sorted_.begin() + static_cast<std::ptrdiff_t>(n));

    // One sweep in play order: what each pedal is (unknown at the start and
    // after a dump), the reset before (while nothing kept follows it), and
    // each key's strikes not yet ended, the newest on top.
    enum : uint8_t
    {
        kUnknown,
        kUp,
        kDown
    };
    std::array<uint8_t, 3> pedal{};
    strike_.fill(kNone);
    bool afterReset = false;
    int resetController = 0, resetValue = 0;
    size_t voids = 0;
    for (size_t i = 0; i < n; ++i)
    {
        Entry& x = sorted_[i];
        if (x.cls & kDump)
        {
            // A dump may reset the part: what follows is judged afresh.
            x.cls = kDump | kOther;
            pedal.fill(kUnknown);
            strike_.fill(kNone);
            afterReset = false;
            continue;
        }
        const uint8_t* b = x.bytes;
        const int data1 = b[1] & 0x7F, data2 = b[2] & 0x7F;
        uint8_t cls = endsSound(b) ? kEnding : kOther;
        bool reset = false;
        if (isNoteOn(b))
        {
            x.link = strike_[size_t(data1)];
            strike_[size_t(data1)] = static_cast<uint32_t>(i);
        }
        else if (isNoteOff(b))
        {
            if (const uint32_t on = strike_[size_t(data1)]; on != kNone)
            {
                strike_[size_t(data1)] = sorted_[on].link;
                sorted_[on].link = static_cast<uint32_t>(i);
                sorted_[on].cls = kPaired;
                x.link = on;
                cls = kPaired;
            }
        }
        else if ((b[0] & 0xF0) == 0xB0)
        {
            if (const int p = pedalOf(data1); p >= 0)
            {
                if (data2 >= 64)
                    pedal[size_t(p)] = kDown;
                else if (pedal[size_t(p)] == kUp)
                    cls = kVoid;
                else
                    pedal[size_t(p)] = kUp;
            }
            else if (isReset(data1))
            {
                reset = true;
                if (afterReset && data1 == resetController && data2 == resetValue)
                {
                    cls = kVoid;
                }
                else
                {
                    if (data1 == 121)
                        pedal.fill(kUp);
                    if (clearsStrikes(data1, data2))
                        strike_.fill(kNone);
                }
            }
        }
        x.cls = cls;
        if (cls == kVoid)
        {
            ++voids;
            continue;
        }
        afterReset = reset;
        resetController = data1;
        resetValue = data2;
    }

    // Voids go; then, while too many remain, strikes that start and end in
    // the call (the latest first), the latest others, the earliest ending.
    const size_t room = capacity();
    size_t excess = n - voids > room ? n - voids - room : 0;
    for (size_t i = 0; i < n; ++i)
        keep_[sorted_[i].pos] = sorted_[i].cls != kVoid;
    for (size_t i = n; excess > 0 && i-- > 0;)
    {
        const Entry& x = sorted_[i];
        if (x.cls == kPaired && isNoteOn(x.bytes))
        {
            keep_[x.pos] = keep_[sorted_[x.link].pos] = 0;
            excess -= std::min<size_t>(excess, 2);
        }
    }
    for (size_t i = n; excess > 0 && i-- > 0;)
        if ((sorted_[i].cls & ~kDump) == kOther && keep_[sorted_[i].pos])
        {
            keep_[sorted_[i].pos] = 0;
            --excess;
        }
    for (size_t i = 0; excess > 0 && i < n; ++i)
        if (sorted_[i].cls == kEnding && keep_[sorted_[i].pos])
        {
            keep_[sorted_[i].pos] = 0;
            --excess;
        }

    size_t next = 0;
    auto kept = [&](const Event& e) { return !replaced(e) && keep_[next++] != 0; };
    keepOnly(
        list, count, base, [&](size_t, const Event& e) { return kept(e); }, kept);
}

int hostEventQueue::resetRunOf(int controller, int value) const
{
    for (size_t k = 0; k < resetKinds_; ++k)
        if (resetRuns_[k].controller == controller && resetRuns_[k].value == value)
            return int(k);
    return -1;
}

hostEventQueue::Class hostEventQueue::linearClassOf(const Event& e, sysexArena::Result answer) const
{
    if (answer != sysexArena::kKept)
        return kRefused;
    if (e.sysex)
        return kOther;
    if (replaced(e))
        return kVoid;
    const uint8_t* b = e.bytes;
    if ((b[0] & 0xF0) == 0xB0)
    {
        const int data1 = b[1] & 0x7F, data2 = b[2] & 0x7F;
        const Rank r = rankOf(e);
        auto inRun = [&r](const Run& run) { return run.first < r && r < run.end; };
        if (const int p = pedalOf(data1); p >= 0 && data2 < 64 && inRun(pedalRuns_[size_t(p)]))
            return kVoid;
        if (const int k = isReset(data1) ? resetRunOf(data1, data2) : -1; k >= 0 && inRun(resetRuns_[size_t(k)]))
            return kVoid;
    }
    return endsSound(b) ? kEnding : kOther;
}

hostEventQueue::Rank hostEventQueue::kthEarliest(VstEvent* const* list, int count, uint64_t base, Class c,
                                                 size_t k)
{
    // Calls fn(event) for each waiting and new event of class c.
    auto each = [&](auto&& fn)
    {
        for (size_t j = 0; j < count_; ++j)
            if (classes_[j] == c)
                fn(heap_[j]);
        eachTaken(list, count, base,
                  [&](int, const Event& ev, sysexArena::Result answer)
                  {
                      if (linearClassOf(ev, answer) == c)
                          fn(ev);
                  });
    };
    // Play order but for the order taken, as one number: the sample from
    // the earliest (a call the engine could not play leaves events before
    // now), then the own sample's distance past it. Told apart a byte at a
    // time, as many bytes as the largest needs.
    const int64_t origin = count_ > 0 ? std::min(now_, heap_[0].time) : now_;
    auto keyOf = [origin](const Event& e) { return (uint64_t(e.time - origin) << 32) | e.past; };
    auto above = [](uint64_t key, int shift) { return shift >= 64 ? 0 : key >> shift; };
    uint64_t largest = 0;
    each([&](const Event& e) { largest = std::max(largest, keyOf(e)); });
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
    size_t here = 0;
    for (size_t j = 0; j < count_; ++j)
        if (classes_[j] == c && keyOf(heap_[j]) == prefix)
            ranks_[here++] = rankOf(heap_[j]);
    if (rest <= here)
    {
        std::nth_element(ranks_.begin(), ranks_.begin() + static_cast<std::ptrdiff_t>(rest - 1),
                         ranks_.begin() + static_cast<std::ptrdiff_t>(here));
        return ranks_[rest - 1];
    }
    rest -= here;
    Rank found{std::numeric_limits<int64_t>::max(), std::numeric_limits<uint32_t>::max(),
               std::numeric_limits<uint64_t>::max()};
    eachTaken(list, count, base,
              [&](int, const Event& ev, sysexArena::Result answer)
              {
                  if (rest > 0 && linearClassOf(ev, answer) == c && keyOf(ev) == prefix && --rest == 0)
                      found = rankOf(ev);
              });
    return found;
}

void hostEventQueue::crowdLinear(VstEvent* const* list, int count, uint64_t base)
{
    auto each = [&](auto&& fn) { eachCounted(list, count, base, fn); };
    const Rank never{std::numeric_limits<int64_t>::max(), std::numeric_limits<uint32_t>::max(),
                     std::numeric_limits<uint64_t>::max()};
    // The first release of each pedal and the first of each kind of reset
    // start a run; a press of the pedal (or a dump) ends the pedal's, any
    // other message ends a reset's. What lies inside a run is void.
    pedalRuns_.fill(Run{0, 0, never, never});
    resetKinds_ = 0;
    each(
        [&](const Event& e)
        {
            if (e.sysex || (e.bytes[0] & 0xF0) != 0xB0)
                return;
            const int data1 = e.bytes[1] & 0x7F, data2 = e.bytes[2] & 0x7F;
            Run* run = nullptr;
            if (const int p = pedalOf(data1); p >= 0 && data2 < 64)
                run = &pedalRuns_[size_t(p)];
            else if (isReset(data1))
            {
                int k = resetRunOf(data1, data2);
                if (k < 0 && resetKinds_ < kResetRuns)
                {
                    k = int(resetKinds_++);
                    resetRuns_[size_t(k)] = Run{uint8_t(data1), uint8_t(data2), never, never};
                }
                run = k >= 0 ? &resetRuns_[size_t(k)] : nullptr;
            }
            if (run && rankOf(e) < run->first)
                run->first = rankOf(e);
        });
    each(
        [&](const Event& e)
        {
            const Rank r = rankOf(e);
            const bool cc = !e.sysex && (e.bytes[0] & 0xF0) == 0xB0;
            const int data1 = e.bytes[1] & 0x7F, data2 = e.bytes[2] & 0x7F;
            for (size_t p = 0; p < pedalRuns_.size(); ++p)
            {
                Run& run = pedalRuns_[p];
                if (run.first < r && r < run.end && (e.sysex || (cc && pedalOf(data1) == int(p) && data2 >= 64)))
                    run.end = r;
            }
            for (size_t k = 0; k < resetKinds_; ++k)
            {
                Run& run = resetRuns_[k];
                if (run.first < r && r < run.end && !(cc && data1 == run.controller && data2 == run.value))
                    run.end = r;
            }
        });

    // The class of each waiting event is found once and kept: the passes
    // below read it again over the whole queue.
    size_t ending = 0, others = 0;
    auto tally = [&](Class c)
    {
        ending += c == kEnding ? 1 : 0;
        others += c == kOther ? 1 : 0;
    };
    for (size_t j = 0; j < count_; ++j)
        tally(classes_[j] = linearClassOf(heap_[j]));
    eachTaken(list, count, base,
              [&](int, const Event& ev, sysexArena::Result answer) { tally(linearClassOf(ev, answer)); });

    // In play order, others are kept up to othersUpTo, ending messages from
    // endingFrom on.
    const Rank none{};
    Rank othersUpTo = never, endingFrom = none;
    const size_t room = capacity();
    if (ending + others > room)
    {
        if (ending < room)
        {
            othersUpTo = kthEarliest(list, count, base, kOther, room - ending);
        }
        else
        {
            othersUpTo = none;
            endingFrom = ending > room ? kthEarliest(list, count, base, kEnding, ending - room + 1) : none;
        }
    }
    auto keep = [&](const Event& e, Class c)
    {
        const Rank r = rankOf(e);
        return (c == kOther && !(othersUpTo < r)) || (c == kEnding && !(r < endingFrom));
    };
    keepOnly(
        list, count, base, [&](size_t j, const Event& e) { return keep(e, classes_[j]); },
        [&](const Event& ev) { return keep(ev, linearClassOf(ev)); });
}
