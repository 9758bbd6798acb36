/*
 * Hands out room in a byte ring by advancing a head position and reclaims it by advancing a tail
 * past records marked dead. Every span is a multiple of 8, so a skipped end always has room for
 * the header that lets release step over it. Call size before keep, since offsets are taken modulo
 * the ring's size.
 */
#include "synth/plugin/sysexArena.h"

#include <algorithm>
#include <cstring>

namespace
{
size_t roundUp8(size_t n)
{
    return (n + 7) & ~size_t(7);
}
} // namespace

void sysexArena::size(size_t bytes)
{
    ring_.assign(std::max(roundUp8(bytes), 2 * kHeader), 0);
    head_ = tail_ = 0;
}

sysexArena::Header sysexArena::headerAt(size_t offset) const
{
    Header h;
    std::memcpy(&h, ring_.data() + offset, sizeof h);
    return h;
}

void sysexArena::headerSet(size_t offset, const Header& h)
{
    std::memcpy(ring_.data() + offset, &h, sizeof h);
}

// Only computes; keep commits. In a 64-byte ring with head at 48, 10 bytes need 8 + 16 = 24, more
// than the 16 left, so the record goes to offset 0 and would end at 88. It fits with tail at 24
// but not at 16.
sysexArena::Result sysexArena::place(uint64_t& next, size_t n, size_t& offset, bool& skipped) const
{
    if (n > longest())
        return kTooLong;
    const size_t size = ring_.size();
    const size_t need = kHeader + roundUp8(n);
    uint64_t head = next;
    offset = size_t(head % size);
    skipped = need > size - offset;
    if (skipped)
    {
        // The ring's end is too short for it: that piece is skipped.
        head += size - offset;
        offset = 0;
    }
    if (head + need - tail_ > size)
        return kFull;
    next = head + need;
    return kKept;
}

sysexArena::Result sysexArena::keep(const void* bytes, size_t n, uint32_t& at)
{
    uint64_t next = head_;
    size_t offset = 0;
    bool skipped = false;
    const Result r = place(next, n, offset, skipped);
    if (r != kKept)
        return r;
    if (skipped)
    {
        const size_t end = size_t(head_ % ring_.size());
        headerSet(end, Header{uint32_t(ring_.size() - end), 0});
    }
    headerSet(offset, Header{uint32_t(kHeader + roundUp8(n)), 1});
    std::memcpy(ring_.data() + offset + kHeader, bytes, n);
    head_ = next;
    at = uint32_t(offset + kHeader);
    return kKept;
}

void sysexArena::release(uint32_t at)
{
    const size_t offset = size_t(at) - kHeader;
    Header h = headerAt(offset);
    h.live = 0;
    headerSet(offset, h);
    const size_t size = ring_.size();
    while (tail_ < head_)
    {
        const Header oldest = headerAt(size_t(tail_ % size));
        // A live record stops the sweep, even if later ones are already given back.
        if (oldest.live)
            break;
        tail_ += oldest.span;
    }
    if (tail_ == head_)
        head_ = tail_ = 0;
}
