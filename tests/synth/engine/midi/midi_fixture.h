// Helpers for driving the GS MIDI module with exact byte strings.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "synth/engine/midi/MMidEvent.h"
#include "synth/engine/midi/MMidModuleGs.h"
#include "synth/engine/midi/MMidPartGs.h"

namespace qn::test
{

using Bytes = std::vector<uint8_t>;

// A heap copy of exactly the given bytes, so reading past the end shows up
// under the address sanitizer.
struct ExactBytes
{
    explicit ExactBytes(const Bytes& b) : size(b.size()), p(new uint8_t[b.empty() ? 1 : b.size()])
    {
        std::copy(b.begin(), b.end(), p.get());
    }
    size_t size;
    std::unique_ptr<uint8_t[]> p;
};

inline void sysex(MMidModule& m, const Bytes& afterF0, uint8_t port = 0)
{
    ExactBytes b(afterF0);
    MMidEvent e{port, 0xF0, static_cast<uint32_t>(b.size), b.p.get()};
    m.systemExclusiveMessageSet(&e);
}

inline int roland(MMidModuleGs& m, const Bytes& afterF0, uint8_t port = 0)
{
    ExactBytes b(afterF0);
    MMidEvent e{port, 0xF0, static_cast<uint32_t>(b.size), b.p.get()};
    return m.rolandSystemExclusiveMessageSet(&e);
}

// A GS DT1 message (the bytes after F0) with its checksum.
inline Bytes dt1(uint32_t address, const Bytes& data, uint8_t device = 0x10)
{
    Bytes b{0x41, device, 0x42, 0x12, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
    b.insert(b.end(), data.begin(), data.end());
    unsigned s = 0;
    for (size_t i = 4; i < b.size(); ++i)
        s += b[i];
    b.push_back(uint8_t((0u - s) & 0x7F));
    b.push_back(0xF7);
    return b;
}

inline void channel(MMidModule& m, uint8_t status, const Bytes& data, uint8_t port = 0)
{
    ExactBytes b(data);
    MMidEvent e{port, status, static_cast<uint32_t>(b.size), b.p.get()};
    m.channelMessageSet(&e);
}

inline void cc(MMidModule& m, uint8_t ch, uint8_t n, uint8_t v)
{
    channel(m, uint8_t(0xB0 | ch), {n, v});
}

} // namespace qn::test
