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
// A call that brings more events than there is room for is judged on the
// waiting and the new events together, in linear passes, by what each
// message does to the part that plays it (every key is per MIDI channel:
// the part listens to one channel, so a message on another never stands in
// for one on its own). A dump the ring of dump bytes would refuse (tried in
// the host's order) takes no place and is counted under its own reason.
//  - Messages that end sound are never left out: note-offs (per key),
//    pedal releases (64, 66, 67), all sound off, reset all controllers,
//    all notes off (123-125), GS resets and GM system on/off.
//  - Of every value the last one set is kept: each controller, the mode
//    (126, 127), program, pitch bend, pressure (per key), a GS parameter
//    (per device and address) and the universal master settings. Earlier
//    ones of the same key are replaced and go first. A bank select is kept
//    when it is the latest of its controller or the latest before the
//    channel's latest program change (which reads it); a pedal press when
//    it is the latest message of its pedal.
//  - Then others go, the latest first: note-ons, presses a later message
//    of the pedal follows, data entry and (N)RPN selectors, dumps the part
//    does not read.
// What is kept for ever is bounded by the part's model (keys, pedals,
// controllers, resets, a table of GS addresses), far below the room; only
// a flood of ending messages can pass it. Then every other message goes
// and ending messages of one kind and key merge, the largest runs first:
// as many of a run's latest members as must become one at the latest's
// place in play order, a merged note-off playing as many note-offs there
// as it stands for. They act later than their samples, never not at all,
// and whatever a later list puts among them, the merged one still ends
// what they would have ended. What is left out and what is merged are
// counted; the plug-in tells the user.
//
// Real-time: size() allocates (GUI thread, processing stopped); take,
// callStarts, the play side and advance allocate nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/vst2/AEffect.h"
#include "synth/plugin/sysexArena.h"

class hostEventQueue
{
  public:
    // Play order of any two events, waiting or judged (all have a time,
    // the own sample's distance past it and the order taken).
    template <class A> static bool playsBefore(const A& a, const A& b)
    {
        return a.time != b.time ? a.time < b.time : a.past != b.past ? a.past < b.past : a.order < b.order;
    }
    // The same, written with bitwise operators so that it compiles without
    // branches, for where the keys compared come in no learnable order.
    template <class A> static bool playsBeforeFlat(const A& a, const A& b)
    {
        return (a.time < b.time) |
               ((a.time == b.time) & ((a.past < b.past) | ((a.past == b.past) & (a.order < b.order))));
    }

    struct Event
    {
        int64_t time = 0;   // sample clock at which it plays
        uint64_t order = 0; // when it was taken: events of one sample play in this order
        uint32_t at = 0;    // sysex: where its bytes are in the ring
        uint32_t size = 0;  // sysex: its length in bytes; a merged note-off: how many it stands for
        uint32_t past = 0;  // own sample - time: where past the window's last sample the host meant it
        uint8_t bytes[3] = {};
        bool sysex = false;

        // A note-on (a 9n message of velocity above 0).
        bool startsNote() const;
        // How many times a MIDI message plays at its sample (a note-off that
        // others were merged into plays once for each).
        uint32_t times() const { return sysex || size == 0 ? 1 : size; }
    };

    // Why an event was left out.
    enum Drop
    {
        kCrowded,   // more events at once than the queue holds
        kTooLong,   // a dump longer than the ring of dump bytes
        kDumpsFull, // a dump that found the ring full of waiting dumps
        kMerged,    // an ending message merged into a later one of its kind and key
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
        bool operator==(const Rank& o) const { return time == o.time && past == o.past && order == o.order; }
    };
    static Rank rankOf(const Event& e) { return Rank{e.time, e.past, e.order}; }
    static constexpr Rank kNever{std::numeric_limits<int64_t>::max(), std::numeric_limits<uint32_t>::max(),
                                 std::numeric_limits<uint64_t>::max()};
    static constexpr uint32_t kNone = ~uint32_t(0);
    static constexpr size_t kNew = ~size_t(0);

    // What a message is to a crowded call's judgement, and the key it
    // belongs to.
    enum SlotKind : uint8_t
    {
        kSlotOther,  // a note-on, or a message that sets no value of its own
        kSlotValue,  // a value: the latest of its key stands
        kSlotBank,   // a bank select: the latest, and the latest before the program change
        kSlotPress,  // a pedal press: kept when the latest message of its pedal
        kSlotEnding, // ends sound: index is its group
    };
    // Trivial, so that the crowd scratch of them is left untouched until a
    // crowd writes it; Slot{} is kSlotOther.
    struct Slot
    {
        SlotKind kind;
        uint32_t index;
    };
    enum Class : uint8_t
    {
        kVoid,     // a value a later one of its key replaces
        kValue,    // the latest of a value key
        kBankLeft, // a bank select not the latest: kept if the program change reads it
        kOther,
        kEnding,
    };

    // The keys: per channel, the controllers by number (126 and 127 both as
    // the mode), pitch bend, channel pressure, program, pressure per key and
    // the latest bank selects before the program change; then the universal
    // master settings and a table of GS addresses.
    static constexpr uint32_t kChannels = 16;
    static constexpr uint32_t kBendKey = 128, kPressureKey = 129, kProgramKey = 130, kPolyKey = 131,
                              kBankBeforeKey = 259, kPressKey = 261, kValuesPerChannel = 262;
    static constexpr uint32_t kMasterKeys = kChannels * kValuesPerChannel;
    static constexpr uint32_t kGsKeys = kMasterKeys + 3;
    static constexpr uint32_t kGsAddresses = 1024;
    static constexpr uint32_t kValueKeys = kGsKeys + kGsAddresses;
    // The groups of ending messages: per channel the note-offs of each key,
    // the three pedals' releases, all sound off, reset all controllers and
    // all notes off, each twice: before the channel's last sustain press
    // (when that is the pedal's last word) and after it, so that no merge
    // moves a note-off under the pedal; then the GS reset of each device
    // number and GM system on/off.
    static constexpr uint32_t kPedalGroup = 128, kSoundOffGroup = 131, kResetGroup = 132,
                              kNotesOffGroup = 133, kGroupsPerChannel = 134;
    static constexpr uint32_t kSideGroups = kChannels * kGroupsPerChannel;
    static constexpr uint32_t kGsResetGroups = 2 * kSideGroups;
    static constexpr uint32_t kGmGroup = kGsResetGroups + 128;
    static constexpr uint32_t kGroups = kGmGroup + 1;

    // The latest of a key in this crowd (valid when gen is the crowd's).
    struct Latest
    {
        int64_t time = 0;
        uint32_t past = 0;
        uint32_t gen = 0;
        uint64_t order = 0;
    };
    struct Group
    {
        Rank latest;
        Rank first, second;      // the two earliest members
        Rank mergeFrom = kNever; // members from here on become the latest
        uint32_t members = 0;
        uint32_t mergedRepeats = 0; // note-offs the merged members stand for
        uint32_t keptAt = kNone;    // where the latest is kept
        uint32_t gen = 0;
    };
    struct GsAddress
    {
        uint32_t key = 0;
        uint32_t gen = 0;
    };

    // A host event as a waiting one would be (its dump not yet kept); false for
    // events that are not taken at all (other types, empty or missing dumps).
    bool stamp(const VstEvent* e, uint64_t order, Event& out) const;
    // Calls fn(index, event, answer) for each event of a host list that is
    // taken, in the host's order; a dump's answer is what the ring would give
    // it were the list's earlier dumps the ring takes all kept (kKept for
    // any other event).
    template <class Fn> void eachTaken(VstEvent* const* list, int count, uint64_t base, Fn&& fn) const;
    // Calls fn(event, dump bytes or null, j) for each event of a crowded
    // call that takes a place: the waiting ones (j their index, below
    // count_), then the new ones the ring would keep, in the host's order
    // (j = count_ + their index in the list, or kNew past the scratch).
    // j indexes the scratch that keeps an event's key, class and group
    // between the passes of one crowd.
    template <class Fn> void eachInCrowd(VstEvent* const* list, int count, uint64_t base, Fn&& fn) const;
    void push(const Event& e);
    bool copySysex(const VstEvent* e, Event& ev);
    void refuse(sysexArena::Result why, uint32_t size);
    void takeCrowded(VstEvent* const* list, int count);
    // The key of a message; a GS address not yet in the table is added
    // when `add` (while there is room).
    Slot slotOf(const Event& e, const uint8_t* dump, bool add);
    Slot slotOf(const Event& e, const uint8_t* dump) const
    {
        return const_cast<hostEventQueue*>(this)->slotOf(e, dump, false);
    }
    bool latestKnown(uint32_t key) const { return latest_[key].gen == gen_; }
    Rank latestOf(uint32_t key) const;
    void raiseLatest(uint32_t key, const Rank& r);
    Group& groupOf(uint32_t index);
    // The group of an ending message: its kind and key, and for a channel's
    // message which side of the channel's last sustain press it lies on.
    uint32_t groupIndexOf(const Event& e, const Slot& s) const;
    // Groups that set the sustain pedal's state (its releases, reset all
    // controllers): their first member on each side stays where it is, so
    // the pedal is up from the same sample on.
    static bool setsPedal(uint32_t index)
    {
        return index < kGsResetGroups &&
               (index % kGroupsPerChannel == kPedalGroup || index % kGroupsPerChannel == kResetGroup);
    }
    static bool endsKeys(uint32_t index)
    {
        return index < kGsResetGroups && index % kGroupsPerChannel < kPedalGroup;
    }
    // The class of a message once the latest of every key is known.
    Class classOf(const Event& e, const uint8_t* dump, Slot* slot = nullptr) const;
    Class classOfSlot(const Event& e, const Slot& s) const;
    // A crowd's event as its passes judged it (j as eachInCrowd gives it):
    // its class and, when it ends sound, its group; read from the scratch,
    // or found again for an event past its end.
    struct Judged
    {
        Class c;
        uint32_t group;
    };
    Judged judgedAt(const Event& e, const uint8_t* dump, size_t j) const;
    // Merges the latest members of the largest groups until `excess` fewer
    // ending messages remain (whole groups that spare up to `leeway` more);
    // what it could not spare.
    size_t mergeEndings(VstEvent* const* list, int count, uint64_t base, size_t excess, size_t leeway);
    // The k-th (1-based) earliest in play order among the waiting and new
    // events for which pick(event, dump, waiting index) holds.
    template <class Pick>
    Rank kthEarliest(VstEvent* const* list, int count, uint64_t base, Pick&& pick, size_t k);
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

    // A crowded call's judgement, made once with the queue: the latest of
    // each value key, the ending groups, the GS addresses seen, the groups
    // to merge, room to order the events of one place in play order, and
    // the class of each waiting event. Entries count for the crowd whose
    // number (gen_) they carry, so nothing is cleared between crowds.
    std::vector<Latest> latest_;
    std::vector<Group> groups_;
    std::vector<GsAddress> gsAddresses_;
    std::vector<uint32_t> merging_;
    std::vector<Rank> ranks_;
    // The scratch of a crowd's passes (written only in a crowd).
    size_t scratch_ = 0;
    std::unique_ptr<Slot[]> slots_;
    std::unique_ptr<Class[]> classes_;
    std::unique_ptr<uint32_t[]> groupAt_;
    size_t scratchAt(size_t waiting, int i) const
    {
        return waiting + size_t(i) < scratch_ ? waiting + size_t(i) : kNew;
    }
    std::array<Rank, kChannels> pressSplit_{};
    uint32_t gen_ = 0;
    // The crowd's earliest and latest sample and the furthest own sample
    // past one (the width of the keys kthEarliest sorts by).
    int64_t crowdOrigin_ = 0, crowdLatest_ = 0;
    uint32_t crowdFurthest_ = 0;
};
