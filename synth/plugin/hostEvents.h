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
// No event is left out for room. When an event finds the queue full, or a
// dump finds the ring of dump bytes full, the queue asks its player (the
// plug-in) to render ahead, into a buffer of its own, up to the sample of
// the earliest waiting event, and plays the events due there; the next
// process call hands those samples out first. The queue keeps where that
// rendering has reached: an event for a sample already rendered plays
// before anything still waiting, at the rendered position. A dump longer
// than the ring can hold is played the same way, from the host's bytes, at
// its sample. Only when the player cannot have the engine (the editor holds
// it) is an event left out: messages that end notes then wait in a reserve
// as large as the queue, the others are counted and the plug-in tells the
// user.
//
// The queue is a binary heap on play order: taking or playing an event
// costs the logarithm of the events waiting, whatever order the host gives
// them in, and events held for later calls cost nothing until they play.
//
// Real-time: size() allocates (GUI thread, processing stopped); take,
// callStarts, the play side and advance allocate nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/vst2/AEffect.h"
#include "synth/engine/midi/MMidEvent.h"
#include "synth/plugin/sysexArena.h"

class hostEventQueue
{
  public:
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
        // A message that ends notes: a note-off, a pedal released, all
        // sound or all notes off, a mode change.
        bool endsNotes() const;
    };

    // Play order: by sample, then by own sample (the window's last sample
    // holds events of several), then in the order taken.
    static bool playsBefore(const Event& a, const Event& b)
    {
        return a.time != b.time ? a.time < b.time : a.past != b.past ? a.past < b.past : a.order < b.order;
    }

    // The message as the plug-in hands it to its module: every channel
    // message on the first channel (the plug-in's one part hears them all),
    // a dump as its bytes after F0. `dump` is the event's bytes (sysex).
    static MMidEvent moduleEvent(const Event& e, const uint8_t* dump);

    // What the queue asks of the plug-in when an event finds no room.
    class Player
    {
      public:
        // Takes the engine and renders the samples [from, to) of the sample
        // clock ahead of the next process call, or as many of them as it
        // can hold; the sample it stopped at (from when it renders none),
        // or -1 when it cannot have the engine (then nothing may play).
        virtual int64_t renderAhead(int64_t from, int64_t to) = 0;
        // Plays an event now; `dump` holds a dump's bytes.
        virtual void play(const Event& e, const uint8_t* dump) = 0;

      protected:
        ~Player() = default;
    };

    // Room for four events a sample of the told window, at least 8192 (a
    // panic of 16 x 128 note-offs with the controller resets around it, or
    // dense automation, even at small blocks), at most 1 << 18: what waits
    // beyond that is played by rendering ahead.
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
    size_t capacity() const { return room_; }
    size_t waiting() const { return count_; }
    // The bytes of waiting dumps the ring holds.
    size_t dumpRoom() const { return dumps_.capacity(); }
    // Events left out because the engine could not be had while the queue
    // was full. Any thread.
    uint64_t droppedGet() const { return dropped_.load(std::memory_order_relaxed); }

    // Takes a host list, deltas counted from the next call's start; where
    // an event finds no room, `player` renders ahead and plays.
    void take(VstEvent* const* list, int count, Player& player);
    // Before the play side of a call of `frames` frames from now(): in a
    // call longer than the window, events of the lists given for it whose
    // deltas lie past the window go to their own samples (or the call's
    // last).
    void callStarts(int frames);

    // The play side: the earliest event, while one plays before `end`.
    bool due(int64_t end) const { return count_ > 0 && heap_[0].time < end; }
    bool empty() const { return count_ == 0; }
    const Event& front() const { return heap_[0]; }
    // The bytes of a sysex event (valid until it is popped); null for a
    // MIDI event.
    const uint8_t* sysexBytes(const Event& e) const { return e.sysex ? dumps_.bytes(e.at) : nullptr; }
    void pop();

    // The sample clock: the start of the next call.
    int64_t now() const { return now_; }
    // How far the player has rendered (now() when nothing is rendered
    // ahead).
    int64_t renderedTo() const { return rendered_; }
    // The next call starts `frames` later.
    void advance(int64_t frames)
    {
        now_ += frames;
        if (rendered_ < now_)
            rendered_ = now_;
    }
    // What was rendered ahead will not be heard (processing stopped).
    void renderedDropped() { rendered_ = now_; }

  private:
    // A host event as a waiting one would be (its dump not yet kept); false
    // for events that are not taken at all (other types, empty or missing
    // dumps).
    bool stamp(const VstEvent* e, uint64_t order, Event& out) const;
    void push(const Event& e);
    // Renders ahead to the earliest waiting event and plays the events of
    // its sample; false when the engine cannot be had.
    bool playEarliest(Player& player);
    // Plays `e` at its sample now, from the host's bytes, after what waits
    // before it; false when the engine cannot be had.
    bool playAtOnce(const Event& e, const uint8_t* dump, Player& player);
    // Takes the engine and renders ahead to `time`; false when the engine
    // cannot be had.
    bool renderTo(int64_t time, Player& player);
    void leftOut() { dropped_.fetch_add(1, std::memory_order_relaxed); }

    // The heap: the room and, behind it, the reserve. Raw storage (each
    // event is written before it is read), so that sizing the queue
    // touches none of it: pages are used as events come.
    std::unique_ptr<unsigned char[]> storage_;
    Event* heap_ = nullptr;
    size_t slots_ = 0;
    size_t room_ = 0;
    size_t count_ = 0;
    int window_ = 1;
    int64_t now_ = 0;
    int64_t rendered_ = 0;
    uint64_t nextOrder_ = 0;
    std::atomic<uint64_t> dropped_{0};
    sysexArena dumps_;
};
