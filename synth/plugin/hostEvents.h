// hostEventQueue: the host's events waiting for the sample they are for.
//
// A host gives its events before the process call they belong to, with a
// delta counted from that call's start; a delta past the call is for a later
// call (a host that tells a block of 8192 and then calls with 64 frames
// gives a cycle's events before the first of its calls). So every event the
// plug-in takes goes into one queue, stamped with the sample clock it plays
// at and the order it was taken in, and each process call plays those due
// in its frames, earliest first, events of one sample in the order the host
// gave them (across lists and calls). An event for a later sample then
// waits alone: it holds nothing back.
//
// Deltas are held to the host's cycle: 0 .. B - 1, B the longer of the
// window the host told (its block size) and the call that follows the list.
// The list comes before that call's length is known, so an event past the
// window is stamped at the window's last sample and keeps its own; a call
// longer than the window (a host that told a shorter block, or none) plays
// every waiting event, and callStarts() first moves each such event to its
// own sample, or to the call's last when its delta is past the call too. A
// negative delta plays at the call's first sample.
//
// The queue is a binary heap on play order: taking or playing an event
// costs the logarithm of the events waiting, whatever order the host gives
// them in, and events held for later calls cost nothing until they play.
// System-exclusive dumps are copied into one ring of bytes sized with the
// queue (sysexArena), so the host's bytes need not outlive its call: a dump
// of any length up to the ring's room is kept. One longer than the ring, or
// one that finds the ring full of dumps still waiting, is left out and
// counted under its own reason.
//
// One play order serves every call length: events play by sample, then
// by their own sample (the window's last sample holds events of several),
// then in the order they were taken. callStarts() moves an event to
// min(own sample, call's last), which keeps that order, so what a crowded
// call keeps plays in the order and at the samples it was judged in.
//
// A call that brings more events than there is room for leaves out, until
// the rest fits (a dump the ring of dump bytes would refuse, tried in the
// host's order, takes no place and is counted under its own reason):
//  1. messages another message of the call makes void: a controller value,
//     pitch bend or pressure a later one of the same kind replaces (qn-0
//     plays every channel on its one part, so the channel does not tell
//     them apart); a pedal release (64, 66, 67) while that pedal is already
//     up (released, or reset by reset all controllers, with no press and
//     no dump between); a reset or mode message (120, 121, 123-127)
//     identical to the one before it with nothing kept between;
//  2. then strikes that start and end in the call: a note-on with the
//     note-off that ends it (each note-off ends the key's newest strike; a
//     reset of the held counts, 120, 123-125 at 0, or a dump, starts the
//     matching again), the latest strike first; no other strike's end moves;
//  3. then the latest of the other messages that end nothing (note-ons,
//     pedal presses, the latest values, programs, dumps);
//  4. messages that end sound (note-offs, pedals released, all sound off,
//     reset all controllers, all notes off and the mode messages) go last,
//     and of those the earliest: the latest word on each key stands.
// Note-offs are never void. When the events that are no replaced value fit,
// only replaced values are left out. Otherwise steps 1 to 3 are judged on
// the waiting and new events sorted in play order, when those that are no
// replaced value number at most twice the queue's room; a larger crowd is
// judged in linear passes without sorting: replaced values, and the first
// run of releases of each pedal and of each reset (of the first eight
// kinds) are void, and no strikes are paired.
// What is left out is counted; the plug-in tells the user.
//
// Real-time: size() allocates (GUI thread, processing stopped); take,
// callStarts, the play side and advance allocate nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/vst2/AEffect.h"
#include "synth/plugin/sysexArena.h"

class hostEventQueue
{
  public:
    // Play order of any two events, waiting or judged (all have a time,
    // the own sample's distance past it and the order taken).
    template <class A>
    static bool playsBefore(const A& a, const A& b)
    {
        return a.time != b.time ? a.time < b.time : a.past != b.past ? a.past < b.past : a.order < b.order;
    }

    struct Event
    {
        int64_t time = 0;   // sample clock at which it plays
        uint64_t order = 0; // when it was taken: events of one sample play in this order
        uint32_t at = 0;    // sysex: where its bytes are in the ring
        uint32_t size = 0;  // sysex: its length in bytes
        uint32_t past = 0;  // own sample - time: where past the window's last sample the host meant it
        uint8_t bytes[3] = {};
        bool sysex = false;

        // A note-on (a 9n message of velocity above 0).
        bool startsNote() const;
    };

    // Why an event was left out.
    enum Drop
    {
        kCrowded,   // more events at once than the queue holds
        kTooLong,   // a dump longer than the ring of dump bytes
        kDumpsFull, // a dump that found the ring full of waiting dumps
        kDropKinds
    };

    // Room for four events a sample of the told window, at least 8192 (a
    // panic of 16 x 128 note-offs with the controller resets around it, or
    // dense automation, even at small blocks), at most 1 << 18.
    static constexpr size_t kFloor = 8192;
    static constexpr size_t kCeiling = size_t(1) << 18;
    static constexpr int kMaxWindow = 1 << 20;
    // Room for the bytes of waiting dumps: 64 a sample of the told window,
    // at least 256 KiB (three dumps of 64 KiB at once, with room to spare),
    // at most 4 MiB.
    static constexpr size_t kDumpBytesPerSample = 64;
    static constexpr size_t kDumpFloor = size_t(256) << 10;
    static constexpr size_t kDumpCeiling = size_t(4) << 20;

    explicit hostEventQueue(int window);
    hostEventQueue(const hostEventQueue&) = delete;
    hostEventQueue& operator=(const hostEventQueue&) = delete;

    // Sizes the queue for a told window of samples (held to 1 ..
    // kMaxWindow). Allocates: not on the audio thread, and only while
    // nothing waits (play what waits first).
    void size(int window);
    int windowGet() const { return window_; }
    size_t capacity() const { return heap_.size(); }
    size_t waiting() const { return count_; }
    // The bytes of waiting dumps the queue holds, and the longest dump kept.
    size_t dumpRoom() const { return dumps_.capacity(); }
    size_t longestDump() const { return dumps_.longest(); }
    // Events left out since construction, for one reason or for all. Any
    // thread.
    uint64_t droppedGet(Drop why) const { return dropped_[why].load(std::memory_order_relaxed); }
    uint64_t droppedGet() const;
    // The longest dump left out as too long. Any thread.
    uint64_t longestDroppedGet() const { return longestDropped_.load(std::memory_order_relaxed); }

    // Takes a host list, deltas counted from the next call's start.
    void take(VstEvent* const* list, int count);
    // Before the play side of a call of `frames` frames from now(): in a
    // call longer than the window, events of the lists given for it whose
    // deltas lie past the window go to their own samples (or the call's
    // last).
    void callStarts(int frames);

    // The play side: the earliest event, while one plays before `end`.
    bool due(int64_t end) const { return count_ > 0 && heap_[0].time < end; }
    bool empty() const { return count_ == 0; }
    const Event& front() const { return heap_[0]; }
    // The bytes of a sysex event (valid until it is popped).
    const uint8_t* sysexBytes(const Event& e) const { return dumps_.bytes(e.at); }
    void pop();

    // The sample clock: the start of the next call.
    int64_t now() const { return now_; }
    void advance(int64_t frames) { now_ += frames; }

  private:
    // Where an event stands in play order.
    struct Rank
    {
        int64_t time = std::numeric_limits<int64_t>::min();
        uint32_t past = 0;
        uint64_t order = 0;
        bool operator<(const Rank& o) const { return playsBefore(*this, o); }
    };
    static Rank rankOf(const Event& e) { return Rank{e.time, e.past, e.order}; }
    enum Class : uint8_t
    {
        kVoid,   // another message of the call makes it void
        kPaired, // a note-on or the note-off that ends its strike, both in the call
        kOther,
        kEnding,
        kRefused // a dump the ring would not keep
    };
    // A waiting or new event in a crowded call, sorted in play order.
    struct Entry
    {
        int64_t time = 0;
        uint64_t order = 0;
        uint32_t past = 0;
        uint32_t pos = 0; // where what is kept of it is noted: its place as the events were put
        // A note-on: the strike below it, then its note-off; a paired
        // note-off: its note-on.
        uint32_t link = 0;
        uint8_t bytes[3] = {};
        uint8_t cls = 0; // Class, kDump added for a dump
        bool operator<(const Entry& o) const { return playsBefore(*this, o); }
    };
    static constexpr uint8_t kDump = 0x80;
    static constexpr uint32_t kNone = ~uint32_t(0);

    // A host event as a waiting one would be (its dump not yet kept); false for
    // events that are not taken at all (other types, empty or missing dumps).
    bool stamp(const VstEvent* e, uint64_t order, Event& out) const;
    // Calls fn(index, event, answer) for each event of a host list that is
    // taken, in the host's order; a dump's answer is what the ring would give
    // it were the list's earlier dumps the ring takes all kept (kKept for
    // any other event).
    template <class Fn>
    void eachTaken(VstEvent* const* list, int count, uint64_t base, Fn&& fn) const;
    // Calls fn(event) for each event of a crowded call that takes a place
    // and is no replaced value: the waiting ones, then the new ones the
    // ring would keep, in the host's order.
    template <class Fn>
    void eachCounted(VstEvent* const* list, int count, uint64_t base, Fn&& fn) const;
    void push(const Event& e);
    bool copySysex(const VstEvent* e, Event& ev);
    void refuse(sysexArena::Result why, uint32_t size);
    void takeCrowded(VstEvent* const* list, int count);
    // The crowd judged on a list sorted in play order, and in linear passes.
    void crowdSorted(VstEvent* const* list, int count, uint64_t base);
    void crowdLinear(VstEvent* const* list, int count, uint64_t base);
    // Keeps the waiting events and takes the new ones for which keepWaiting
    // (index, event) and keepNew(event) say so; counts the rest.
    template <class KeepWaiting, class KeepNew>
    void keepOnly(VstEvent* const* list, int count, uint64_t base, KeepWaiting&& keepWaiting, KeepNew&& keepNew);
    // A value a later one of its key replaces.
    bool replaced(const Event& e) const;
    // The run of resets of that kind, -1 if none.
    int resetRunOf(int controller, int value) const;
    // The class of an event in a crowd judged in linear passes.
    Class linearClassOf(const Event& e, sysexArena::Result answer = sysexArena::kKept) const;
    // The k-th (1-based) earliest in play order among the waiting and new
    // events of class c (linear passes).
    Rank kthEarliest(VstEvent* const* list, int count, uint64_t base, Class c, size_t k);
    void drop(Drop why, uint64_t n) { dropped_[why].fetch_add(n, std::memory_order_relaxed); }

    std::vector<Event> heap_;
    size_t count_ = 0;
    int window_ = 1;
    int64_t now_ = 0;
    uint64_t nextOrder_ = 0;
    std::array<std::atomic<uint64_t>, kDropKinds> dropped_{};
    std::atomic<uint64_t> longestDropped_{0};

    sysexArena dumps_;
    sysexArena::Trial ringBefore_; // the ring as the list being taken found it

    // For a crowded call: the latest of each value key; the waiting and
    // new events sorted (twice the queue's room) with what is kept of each;
    // the newest unpaired strike of each key; room to order the waiting
    // events of one rank; the class of each waiting event.
    static constexpr int kValueKeys = 128 + 1 + 1 + 128;
    std::array<Rank, kValueKeys> latestValue_{};
    std::vector<Entry> sorted_;
    std::vector<uint8_t> keep_;
    std::array<uint32_t, 128> strike_{};
    std::vector<Rank> ranks_;
    std::vector<Class> classes_;
    // A crowd judged in linear passes: the first release of each pedal and
    // the first of each kind of reset, and the first event after it that
    // ends its run.
    struct Run
    {
        uint8_t controller = 0, value = 0;
        Rank first, end;
    };
    static constexpr size_t kResetRuns = 8;
    std::array<Run, 3> pedalRuns_{};
    std::array<Run, kResetRuns> resetRuns_{};
    size_t resetKinds_ = 0;
};
