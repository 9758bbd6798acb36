// sysexArena: the bytes of the system-exclusive dumps waiting in the host's
// event queue, copied so that the host's bytes need not outlive its call.
//
// One ring of bytes, sized off the audio thread: each dump takes a record of
// an 8-byte header and its bytes (rounded up to 8), written where the last
// one ended, or at the ring's start when the end has no room for it. Dumps
// are given back in the order they play, which need not be the order they
// were kept in; the room of the oldest kept one comes back once it and every
// one kept before it are given back, and an empty ring starts again at its
// start, so the whole ring is one dump's room whenever nothing waits.
//
// A dump longer than the whole ring can hold is "too long"; one that finds
// no room while others wait is refused as "full". Neither changes what is
// kept.
//
// Real-time: size() allocates (processing stopped); keep and release
// allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class sysexArena
{
  public:
    enum Result
    {
        kKept,
        kTooLong,
        kFull
    };

    // Sizes the ring to `bytes` (rounded up to 8, at least one header) and
    // empties it. Allocates: not on the audio thread.
    void size(size_t bytes);
    size_t capacity() const { return ring_.size(); }
    // The longest dump an empty ring keeps.
    size_t longest() const { return ring_.size() - kHeader; }
    bool empty() const { return head_ == tail_; }

    // Copies n bytes; on kKept, `at` is where they are (valid until released).
    Result keep(const void* bytes, size_t n, uint32_t& at);
    const uint8_t* bytes(uint32_t at) const { return ring_.data() + at; }
    // Gives back the dump kept at `at`.
    void release(uint32_t at);

  private:
    static constexpr size_t kHeader = 8;
    struct Header
    {
        uint32_t span = 0; // the record's bytes, header included
        uint32_t live = 0; // 0 once given back (or a skipped ring end)
    };
    // Where a record of n bytes goes after `head`: its offset, and whether
    // the ring's end before it is skipped; on kKept `head` moves past it.
    Result place(uint64_t& head, size_t n, size_t& offset, bool& skipped) const;
    Header headerAt(size_t offset) const;
    void headerSet(size_t offset, const Header& h);

    std::vector<uint8_t> ring_;
    // Positions counted from the ring's start without wrapping; an offset
    // is a position modulo the ring's size.
    uint64_t head_ = 0; // where the next record goes
    uint64_t tail_ = 0; // the oldest record not yet given back
};
