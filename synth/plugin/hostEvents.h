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
// plug-in) to render ahead, into a buffer of its own, and play: when the
// event in hand comes before every waiting event, up to its own sample,
// where it plays; else up to the sample of the earliest waiting event,
// where the events due play. The next process call hands those samples out
// first. The queue keeps where that rendering has reached: an event for a
// sample already rendered plays before anything still waiting, at the
// rendered position. A dump longer than the ring can hold is played the
// same way, from the host's bytes, at its sample.
//
// The room does not grow with the block told: a full queue costs no more
// than one with room (rendering ahead plays the events at their samples),
// so it stays small (kRoom events and kDumpRoom bytes), is allocated and
// written once, when the queue is made, and is the same storage ever
// after: the audio thread touches no page it has not touched before.
//
// The queue is a binary heap on play order: taking or playing an event
// costs the logarithm of the events waiting, whatever order the host gives
// them in, and events held for later calls cost nothing until they play.
//
// Real-time: making the queue and roomSet allocate (not on the audio
// thread); size, take, callStarts, the play side and advance allocate
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
        // Takes the engine (waiting for it if another thread holds it) and
        // renders the samples [from, to) of the sample clock ahead of the
        // next process call, or as many of them as it can hold; the sample
        // it stopped at (from when it renders none).
        virtual int64_t renderAhead(int64_t from, int64_t to) = 0;
        // Plays an event now; `dump` holds a dump's bytes.
        virtual void play(const Event& e, const uint8_t* dump) = 0;

      protected:
        ~Player() = default;
    };

    // Room for 8192 waiting events (a panic of 16 x 128 note-offs with the
    // controller resets around it, or dense automation, in one list), 256
    // KiB, whatever the block told; what waits beyond that is played by
    // rendering ahead.
    static constexpr size_t kRoom = 8192;
    static constexpr int kMaxWindow = 1 << 20;
    // Room for the bytes of waiting dumps: three dumps of 64 KiB at once,
    // with room to spare.
    static constexpr size_t kDumpRoom = size_t(256) << 10;

    explicit hostEventQueue(int window, size_t room = kRoom);
    hostEventQueue(const hostEventQueue&) = delete;
    hostEventQueue& operator=(const hostEventQueue&) = delete;

    // The told window of samples (held to 1 .. kMaxWindow): deltas are
    // held to it. Keeps the storage; only while nothing waits (play what
    // waits first).
    void size(int window);
    // Room for `room` events (at least kRoom) and their share of dump
    // bytes: for comparing a full queue against one that holds a whole
    // crowd. Allocates and writes the new storage: not on the audio
    // thread, and only while nothing waits.
    void roomSet(size_t room);
    int windowGet() const { return window_; }
    size_t capacity() const { return heap_.size(); }
    size_t waiting() const { return count_; }
    // The bytes of waiting dumps the ring holds.
    size_t dumpRoom() const { return dumps_.capacity(); }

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
    // its sample.
    void playEarliest(Player& player);
    // Plays `e` at its sample now, from `dump` for a dump, after what
    // waits before it.
    void playAtOnce(const Event& e, const uint8_t* dump, Player& player);
    // Renders ahead to `time`.
    void renderTo(int64_t time, Player& player);

    // The heap, written when it is made (so its pages are the process's
    // before any event comes).
    std::vector<Event> heap_;
    size_t count_ = 0;
    int window_ = 1;
    int64_t now_ = 0;
    int64_t rendered_ = 0;
    uint64_t nextOrder_ = 0;
    sysexArena dumps_;
};
