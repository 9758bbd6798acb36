// The ring that holds waiting dumps: dumps given back in any order never
// disturb the bytes of those still kept, the room comes back once nothing
// waits, and the two refusals mean what they say.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "synth/plugin/sysexArena.h"

namespace
{

struct Kept
{
    uint32_t at;
    std::vector<uint8_t> bytes;
};

TEST(SysexArena, DumpsGivenBackInAnyOrderKeepTheOthersIntact)
{
    sysexArena ring;
    ring.size(4096);
    ASSERT_EQ(ring.capacity(), 4096u);
    std::mt19937 random(7);
    std::vector<Kept> kept;
    int refused = 0;
    for (int step = 0; step < 20000; ++step)
    {
        if (kept.empty() || random() % 3 != 0)
        {
            std::vector<uint8_t> bytes(1 + random() % 900);
            for (uint8_t& b : bytes)
                b = uint8_t(random());
            uint32_t at = 0;
            const sysexArena::Result r = ring.keep(bytes.data(), bytes.size(), at);
            ASSERT_NE(r, sysexArena::kTooLong);
            if (r == sysexArena::kKept)
                kept.push_back({at, bytes});
            else
                ++refused;
        }
        else
        {
            // Dumps play in time order, not in the order they were kept.
            const size_t i = random() % kept.size();
            ring.release(kept[i].at);
            kept.erase(kept.begin() + std::ptrdiff_t(i));
        }
        for (const Kept& k : kept)
            ASSERT_EQ(std::vector<uint8_t>(ring.bytes(k.at), ring.bytes(k.at) + k.bytes.size()), k.bytes)
                << "step " << step;
        if (kept.empty())
        {
            ASSERT_TRUE(ring.empty());
        }
    }
    EXPECT_GT(refused, 0); // the ring did run full
    for (const Kept& k : kept)
        ring.release(k.at);
    EXPECT_TRUE(ring.empty());

    // With nothing waiting, the whole ring is one dump's room.
    std::vector<uint8_t> longest(ring.longest(), 0x42);
    uint32_t at = 0;
    EXPECT_EQ(ring.keep(longest.data(), longest.size(), at), sysexArena::kKept);
    uint32_t refusedAt = 0;
    EXPECT_EQ(ring.keep(longest.data(), 1, refusedAt), sysexArena::kFull);
    ring.release(at);
    longest.push_back(0);
    EXPECT_EQ(ring.keep(longest.data(), longest.size(), refusedAt), sysexArena::kTooLong);
}

} // namespace
