#include "synth/plugin/hostEvents.h"

#include <algorithm>
#include <cstring>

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

// The same as playsBefore, written with bitwise operators so that it
// compiles without branches, for where the keys compared come in no
// learnable order.
bool playsBeforeFlat(const hostEventQueue::Event& a, const hostEventQueue::Event& b)
{
    return (a.time < b.time) |
           ((a.time == b.time) & ((a.past < b.past) | ((a.past == b.past) & (a.order < b.order))));
}

// The bytes of a host's dump (read as the type the event says it is).
const uint8_t* hostDump(const VstEvent* e)
{
    VstMidiSysexEvent x;
    std::memcpy(&x, e, sizeof x);
    return reinterpret_cast<const uint8_t*>(x.sysexDump);
}

} // namespace

bool hostEventQueue::Event::startsNote() const
{
    return !sysex && (bytes[0] & 0xF0) == 0x90 && (bytes[2] & 0x7F) != 0;
}

hostEventQueue::hostEventQueue(int window, size_t room)
{
    roomSet(room);
    size(window);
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

void hostEventQueue::size(int window)
{
    window_ = std::clamp(window, 1, kMaxWindow);
}

void hostEventQueue::roomSet(size_t room)
{
    // Every slot and byte is written here, so the audio thread never takes
    // a page fault on them.
    room = std::max(room, kRoom);
    std::vector<Event>(room).swap(heap_);
    count_ = 0;
    dumps_.size(kDumpRoom / kRoom * room);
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
    // A sample already rendered ahead: the event plays at the rendered
    // position, before every event still waiting there.
    if (out.time < rendered_)
    {
        out.time = rendered_ - 1;
        out.past = 0;
    }
    return true;
}

void hostEventQueue::push(const Event& e)
{
    heap_[count_++] = e;
    std::push_heap(heap_.begin(), heap_.begin() + std::ptrdiff_t(count_), Later{});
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

void hostEventQueue::renderTo(int64_t time, Player& player)
{
    // Asked even when nothing is to be rendered: what follows plays on the
    // engine.
    rendered_ = std::max(rendered_, player.renderAhead(rendered_, time));
}

void hostEventQueue::playEarliest(Player& player)
{
    // Where the player's buffer ends before that sample, its events play
    // at the rendered position.
    const int64_t t = heap_[0].time;
    renderTo(t, player);
    do
    {
        player.play(heap_[0], sysexBytes(heap_[0]));
        pop();
    } while (count_ > 0 && heap_[0].time <= t);
}

void hostEventQueue::playAtOnce(const Event& e, const uint8_t* dump, Player& player)
{
    while (count_ > 0 && playsBefore(heap_[0], e))
    {
        renderTo(heap_[0].time, player);
        player.play(heap_[0], sysexBytes(heap_[0]));
        pop();
    }
    renderTo(e.time, player);
    player.play(e, dump);
}

void hostEventQueue::take(VstEvent* const* list, int count, Player& player)
{
    if (!list || count <= 0)
        return;
    const size_t room = heap_.size();
    for (int i = 0; i < count; ++i)
    {
        Event ev;
        if (!stamp(list[i], nextOrder_++, ev))
            continue;
        const uint8_t* bytes = ev.sysex ? hostDump(list[i]) : nullptr;
        // No room, and the event in hand comes before every waiting event:
        // rendering ahead to the earliest of those would pass its sample,
        // so it plays at once, there.
        if (count_ >= room && playsBefore(ev, heap_[0]))
        {
            playAtOnce(ev, bytes, player);
            continue;
        }
        if (ev.sysex)
        {
            // A dump waits in the ring; while the ring is full the earliest
            // events before it play, and one the ring cannot keep plays at
            // once from the host's bytes.
            sysexArena::Result kept;
            while ((kept = dumps_.keep(bytes, ev.size, ev.at)) == sysexArena::kFull && count_ > 0 &&
                   playsBefore(heap_[0], ev))
                playEarliest(player);
            if (kept != sysexArena::kKept)
            {
                playAtOnce(ev, bytes, player);
                continue;
            }
        }
        if (count_ >= room)
            playEarliest(player);
        push(ev);
    }
}
