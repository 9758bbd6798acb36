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
// waiting and the new events together (up to sixteen times the smallest
// room of new ones at once), by what each does to the part that plays it:
// the plug-in's module tells (MMidModuleGs::effectOf) for each message as
// the plug-in hands it over, every channel message on its one part, and
// the part tells what it holds now (its pedal, its strikes, whether it is
// a drum part). The events are put in play order once, then read in
// linear passes: forward, to pair each note-on with the note-off that
// answers it (a note-off ends the newest strike of its key) and each pedal
// press with its release, and to find what keeps the pedal as it is and
// note-offs of keys that hold no strike; backward, to find each value that
// a later one replaces with nothing reading it in between (a program
// change reads the bank selects, note-ons the program, the mode and the GS
// part settings, note-offs and releases the pedal, data entry the
// selectors, a volume or expression the other values of the gain, a GS
// receive setting everything). What goes, in turn, until the rest fits:
//  - messages no part takes;
//  - values replaced unread, from the keys with the most of them first,
//    and half the room more of them than must go;
//  - note-ons with the note-offs that answer them (a note-on an ender
//    answers alone), pedal presses with their releases, the latest first,
//    when the strike or the pedal is over within the crowd; then the values
//    only those read;
//  - data entry, the latest first.
// Messages that end sound are not left out: runs of one of them (note-offs
// of one key, all notes off, all sound off or pedal releases of a channel,
// resets) keep their first and latest member and merge the ones between
// into the latest (a merged note-off plays once for each it stands for); a run of
// note-offs never spans a change of the pedal, the mode, a reset or a
// receive setting, and a pedal press that a later list puts inside a
// merged run moves the merged note-off to just before it. Only then go
// note-offs of keys that hold no strike, then note-ons nothing answers
// (the latest first; the note-off that comes for such a strike later goes
// too, unless an ender of its channel comes first), and last the latest
// values and the latest messages of any kind.
// A dump the ring of dump bytes would refuse (tried in the host's order)
// takes no place and is counted under its own reason. What is left out
// and what is merged are counted; the plug-in tells the user.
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
#include "synth/engine/midi/MMidEffect.h"
#include "synth/engine/midi/MMidEvent.h"
#include "synth/plugin/sysexArena.h"

class MMidModuleGs;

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
        uint32_t at = 0;    // sysex: where its bytes are in the ring; a merged message: samples back to
                            // the first of its run
        uint32_t size = 0;  // sysex: its length in bytes; a merged message: how many it stands for
        uint32_t past = 0;  // own sample - time: where past the window's last sample the host meant it
        uint8_t bytes[3] = {};
        bool sysex = false;

        // A note-on (a 9n message of velocity above 0).
        bool startsNote() const;
        // How many times a MIDI message plays at its sample (a note-off that
        // others were merged into plays once for each).
        uint32_t times() const { return sysex || size == 0 ? 1 : size; }
        bool merged() const { return !sysex && size > 0; }
    };

    // The message as the plug-in hands it to its module: every channel
    // message on the first channel (the plug-in's one part hears them all),
    // a dump as its bytes after F0. `dump` is the event's bytes (sysex).
    static MMidEvent moduleEvent(const Event& e, const uint8_t* dump);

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

    // `module` judges what each message does when a call is crowded (one
    // port with one GS part when null); it must outlive the queue.
    explicit hostEventQueue(int window, const MMidModuleGs* module = nullptr);
    // What the part that hears each channel holds now: its sustain pedal
    // (0..127, or -1 when not known) and whether it may be a drum part.
    struct PartNow
    {
        std::array<int, 16> sustain;
        std::array<bool, 16> drum, drumAfterReset;
        // The strikes of each key it holds (-1: not known).
        std::array<std::array<int, 128>, 16> held;
    };
    // The module that judges (the default one when null), and how a crowd
    // learns what the parts hold now, asked only when a call is crowded
    // (unknown when null: pedals unknown, parts maybe drum parts).
    using AskPart = void (*)(void* context, PartNow& now);
    void judgeWith(const MMidModuleGs* module, AskPart askPart = nullptr, void* context = nullptr);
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
    void advance(int64_t frames)
    {
        now_ += frames;
        // Crowds that come call after call leave more room free each time;
        // a call without one lets that go again.
        if (!crowdedSinceAdvance_ && recentCrowds_ > 0)
            --recentCrowds_;
        crowdedSinceAdvance_ = false;
    }

  private:
    static constexpr uint32_t kNone = ~uint32_t(0);
    // Where an event stands in play order.
    struct Rank
    {
        int64_t time = 0;
        uint32_t past = 0;
        uint64_t order = 0;
    };
    static Rank rankOf(const Event& e) { return Rank{e.time, e.past, e.order}; }
    // A strike left out with no note-off answering it yet leaves its key a
    // debt: the next note-off of that key after it answers it, and goes
    // too, so that it does not end another strike. An ender of the channel
    // after the strike settles the debt.
    struct Debt
    {
        uint32_t owed = 0;
        Rank from; // the earliest strike owed
    };
    void owe(const Event& strike, const MMidEffect& fx);
    // Whether a note-off pays a debt of its key (and then pays it).
    bool pays(const Event& off, const MMidEffect& fx);
    // An ender at `at` of `channel` (all channels when negative).
    void settle(int channel, const Rank& at);

    // A host event as a waiting one would be (its dump not yet kept); false
    // for events that are not taken at all (other types, empty or missing
    // dumps).
    bool stamp(const VstEvent* e, uint64_t order, Event& out) const;
    void push(const Event& e);
    // Takes a new event that finds room (its dump copied from `source`).
    void admit(Event ev, const VstEvent* source);
    // Moves the merged note-offs a new pedal press falls inside; whether
    // any moved (the heap is then to be made again).
    bool movesMerged(const Event& ev);
    bool copySysex(const VstEvent* e, Event& ev);
    void refuse(sysexArena::Result why, uint32_t size);
    // The new events of a crowded list, a room's worth at a time.
    void takeCrowded(VstEvent* const* list, int count);
    // Judges the waiting events and incoming_[0, n) together, leaves the
    // room's worth that stays waiting.
    void judge(VstEvent* const* list, size_t n);
    MMidEffect effectOf(const Event& e, const uint8_t* dump) const;
    // Puts the crowd's ids (waiting, then incoming) into play order in
    // order_.
    void sortCrowd(size_t n);
    // The ids first .. first + count - 1 in play order, into out.
    void sortIds(uint32_t first, uint32_t count, uint32_t* out);
    // The crowd's forward pass: pairs, enders that end nothing.
    void pairCrowd(size_t n);
    // The crowd's backward pass: marks the values replaced unread (among
    // what still stays) kReplaced; their number.
    size_t findReplaced(size_t n);
    // Leaves out `excess` of the values marked kReplaced, from the keys
    // with the most first; what it could not.
    size_t dropReplaced(size_t n, size_t excess);
    // Merges the runs of ending messages; how many merged.
    size_t mergeRuns(size_t n);
    // Moves merged note-offs whose run spans `press` (a message that
    // changes what a note-off does) to just before it.
    bool moveMergedBefore(const Event& press, const MMidEffect& fx);
    const Event& crowdEvent(uint32_t id) const { return id < count_ ? heap_[id] : incoming_[id - count_]; }
    Event& crowdEvent(uint32_t id) { return id < count_ ? heap_[id] : incoming_[id - count_]; }
    void drop(Drop why, uint64_t n) { dropped_[why].fetch_add(n, std::memory_order_relaxed); }

    std::vector<Event> heap_;
    size_t count_ = 0;
    int window_ = 1;
    int64_t now_ = 0;
    uint64_t nextOrder_ = 0;
    std::array<std::atomic<uint64_t>, kDropKinds> dropped_{};
    std::atomic<uint64_t> longestDropped_{0};
    const MMidModuleGs* module_ = nullptr;
    AskPart askPart_ = nullptr;
    void* askContext_ = nullptr;
    size_t mergedWaiting_ = 0; // waiting merged note-offs (an upper bound)
    uint32_t recentCrowds_ = 0; // calls lately that were crowded (at most 2)
    bool crowdedSinceAdvance_ = false;
    std::vector<Debt> debts_;  // per channel and key
    size_t owedKeys_ = 0;      // keys with a debt

    sysexArena dumps_;

    // A crowd's scratch, sized with the queue (nothing is allocated while
    // judging): the new events of the room's worth being judged and where
    // they are in the host's list; for each of the crowd's ids (waiting
    // events first, then the new ones) its effect, fate, partner and
    // the note-offs it stands for; the play order; and per key the nearest
    // later message that touches it (the backward pass).
    enum Fate : uint8_t
    {
        kStays,
        kVoidFate,   // no part takes it
        kReplaced,   // a value replaced unread (not yet left out)
        kLeftOut,
        kMergedFate,
    };
    // Raw storage (its objects are written before they are read), so that
    // sizing the queue touches none of it.
    template <class T> struct Raw
    {
        std::unique_ptr<unsigned char[]> bytes;
        T* items = nullptr;
        void reset(size_t n)
        {
            bytes.reset(new unsigned char[n * sizeof(T)]);
            items = reinterpret_cast<T*>(bytes.get());
        }
        T& operator[](size_t i) const { return items[i]; }
        T* get() const { return items; }
    };
    Raw<Event> incoming_;
    Raw<uint32_t> listAt_;
    Raw<MMidEffect> fx_;
    Raw<Fate> fate_;
    // kSameState: a press with the pedal down, or a release with it up (it
    // changes only the number stored); kPressInside: a press whose release
    // has such a press between them.
    enum Flag : uint8_t
    {
        kSameState = 1,
        kPressInside = 2,
        kMaybeDrum = 4, // a program change that may reach a drum map
        kRefreshes = 8, // a strike that works out a bend reset all controllers stored
        kEndsNothing = 16, // a note-off of a key that holds no strike then
    };
    Raw<uint8_t> flags_;
    // partner_: a note-on's note-off (or kAlone), a press's release, and
    // back; at_: a note's or release's place in play order; next_: the
    // strike below a note-on on its key's stack, or whether a note-off may
    // be held by the pedal.
    Raw<uint32_t> partner_, times_, next_, at_, order_, orderTmp_;
    Raw<uint64_t> sortKey_, sortKeyTmp_;
    std::vector<uint32_t> lastStep_, runCount_, stackTop_, runLatest_, runSize_, runEpoch_, held_, heldEpoch_;
    std::vector<int64_t> runSecond_;
    std::vector<uint8_t> lastRead_;
    size_t chunk_ = 0, scratch_ = 0;
};