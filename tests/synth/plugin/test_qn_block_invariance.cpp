// The same events sound the same whatever block size the host tells and
// however it cuts its calls: qn-0 told 32, 64, 256, 512 and 65536, each
// called with blocks of random lengths up to the size told, renders what a
// single call holding every event renders (within float rounding). Voices
// end at the sample where their data runs out or their envelope falls
// silent, and a releasing voice keeps its release to its last frame, so no
// voice sounds on to the end of whatever block it ended in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vst2/VstEventBlock.h"
#include "tests/synth/engine/midi/midi_fixture.h"
#include "tests/synth/plugin/GmPluginFixture.h"

using platform::vst2::VstEventBlock;
using qn::test::largestDifference;

namespace
{

// A message at its sample from the start of the render: a channel message
// (status and data) or a dump (F0 .. F7).
struct Event
{
    long at;
    std::vector<uint8_t> bytes;
};
using Events = std::vector<Event>;

// A GS parameter (DT1) at a three-byte address, as the host hands it (F0 ..).
std::vector<uint8_t> gs(uint32_t address, const std::vector<uint8_t>& values)
{
    std::vector<uint8_t> d{0xF0};
    const std::vector<uint8_t> rest = qn::test::dt1(address, values);
    d.insert(d.end(), rest.begin(), rest.end());
    return d;
}
constexpr uint32_t kMasterTune = 0x400000, kMasterVolume = 0x400004, kMasterKeyShift = 0x400005,
                   kMasterPan = 0x400006, kGsReset = 0x40007F, kRxChannel = 0x401102, kPolyMode = 0x401013,
                   kAssignMode = 0x401014, kUseForRhythm = 0x401115, kPitchKeyShift = 0x401116,
                   kPartVolume = 0x401119, kVelocityDepth = 0x40111A, kPartPan = 0x40111C, kKeyLow = 0x40111D,
                   kPartFineTune = 0x40112A, kVibratoRate = 0x401130, kCutoff = 0x401132,
                   kResonance = 0x401133, kAttack = 0x401134, kDecay = 0x401135, kRelease = 0x401136,
                   kToneMap = 0x404001;

// The master tune as GS sends it: four nibbles, 0x400 (1024) the centre.
std::vector<uint8_t> masterTune(int value)
{
    return gs(kMasterTune, {uint8_t(value >> 12 & 15), uint8_t(value >> 8 & 15), uint8_t(value >> 4 & 15),
                            uint8_t(value & 15)});
}

// Float rounding is all that may differ.
constexpr float kRounding = 3e-6f;

class BlockInvariance : public qn::test::GmPluginTest
{
  protected:
    // `length` samples of the events through a plug-in told `told` with the
    // GM sound file. With `cuts` the host's calls have random lengths up to
    // the size told, else each is as long as told (or what is left); every
    // call gets the events of its samples in one list.
    std::vector<float> render(VstInt32 told, const Events& events, long length, std::mt19937* cuts = nullptr)
    {
        auto p = qn::test::gmPlugin(told);
        VstEventBlock block(events.size() + 1, 64 * events.size() + 64);
        std::vector<float> out(size_t(length), 0.0f);
        for (long start = 0; start < length;)
        {
            long frames = told;
            if (cuts && (*cuts)() % 3 != 0)
                frames = 1 + long((*cuts)() % unsigned(told));
            frames = std::min(frames, length - start);
            block.clear();
            for (const Event& e : events)
                if (e.at >= start && e.at < start + frames)
                {
                    const auto delta = VstInt32(e.at - start);
                    if (e.bytes[0] == 0xF0)
                        block.addSysex(delta, e.bytes.data(), e.bytes.size());
                    else
                        block.addMidi(delta, e.bytes[0], e.bytes.size() > 1 ? e.bytes[1] : 0,
                                      e.bytes.size() > 2 ? e.bytes[2] : 0);
                }
            EXPECT_EQ(block.dropped(), 0u);
            if (!block.empty())
                p->processEvents(block.events());
            float* outs[1] = {out.data() + start};
            p->processReplacing(nullptr, outs, VstInt32(frames));
            start += frames;
        }
        return out;
    }

    // The events told each size and cut at random (seeded by `seed`) sound
    // as the events in one call; a failure names the size and the seed.
    void expectTheSameWhateverTheBlock(const Events& events, long length, unsigned seed,
                                       const std::string& what, float within = kRounding)
    {
        const std::vector<float> reference = render(65536, events, length);
        for (VstInt32 told : {32, 64, 256, 512, 65536})
        {
            std::mt19937 cuts{seed * 7u + unsigned(told)};
            const std::vector<float> out = render(told, events, length, &cuts);
            EXPECT_LE(largestDifference(out, reference), within) << what << ", told " << told;
        }
    }
};

// An organ holds keys 60 and 40; the master key shift (+23) and tune
// (+22.5 semitones) send a drum note far up, so that the cut of
// use-for-rhythm 2 fades a voice whose sample runs out inside the fade.
// That voice played its attack instead of its fade in the block its data
// ran out in: told 32 the fade ended first, told 512 a burst of 0.03 came.
TEST_F(BlockInvariance, AFadeWhoseSampleRunsOutSoundsTheSameWhateverTheBlock)
{
    NEED_GM_SOUND_FONT();
    const Events five{{0, {0xC0, 19}},
                      {1, {0x90, 60, 100}},
                      {2, {0x99, 40, 100}},
                      {1025, gs(kMasterKeyShift, {0x40 + 23})},
                      {1025, masterTune(0x400 + 22472)},
                      {1027, gs(kUseForRhythm, {1})},
                      {1027, {0x90, 61, 127}},
                      {1055, gs(kUseForRhythm, {2})}};
    // Told 32 and told 512 in calls of the size told, as the fault showed.
    const std::vector<float> reference = render(65536, five, 4096);
    EXPECT_GT(largestDifference(reference, std::vector<float>(reference.size(), 0.0f)), 0.01f);
    EXPECT_LE(largestDifference(render(32, five, 4096), reference), kRounding);
    EXPECT_LE(largestDifference(render(512, five, 4096), reference), kRounding);
    expectTheSameWhateverTheBlock(five, 4096, 1, "the five events");
}

// Voices that end by themselves in the middle of a block. A woodblock's
// sample runs out in its release: that block played its attack instead, a
// burst of 0.003. Three loud notes of a lead end their short release: each
// sounded on at -96 dB (2.9e-6) to the end of its block. Both within 1e-7.
TEST_F(BlockInvariance, VoicesThatEndInABlockSoundTheSameWhateverTheBlock)
{
    NEED_GM_SOUND_FONT();
    const struct
    {
        const char* what;
        Events events;
    } cases[] = {
        {"a woodblock released", {{0, {0xC0, 115}}, {3, {0x90, 72, 127}}, {200, {0x80, 72, 0}}}},
        {"a lead released",
         {{0, {0xC0, 80}},
          {3, {0x90, 60, 127}},
          {3, {0x90, 67, 127}},
          {3, {0x90, 72, 127}},
          {1000, {0x80, 60, 0}},
          {1000, {0x80, 67, 0}},
          {1000, {0x80, 72, 0}}}},
    };
    for (const auto& c : cases)
        expectTheSameWhateverTheBlock(c.events, 16384, 2, c.what, 1e-7f);
}

// Random GS and channel messages to an organ, a drum kit or a one-shot
// instrument: told any size and cut at random they sound as in one call.
// QN_BLOCK_SEED sets the seed; a failure names the seed and the round.
TEST_F(BlockInvariance, RandomMessagesSoundTheSameWhateverTheBlock)
{
    NEED_GM_SOUND_FONT();
    const char* seedText = std::getenv("QN_BLOCK_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20261218u;
    constexpr int kRounds = 48;
    for (int round = 0; round < kRounds; ++round)
    {
        std::mt19937 rng{seed * 1000u + unsigned(round)};
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        auto value = [&] { return uint8_t(pick(128)); };
        std::vector<uint8_t> struck{60};
        auto message = [&]() -> std::vector<uint8_t>
        {
            const uint8_t ch = uint8_t(pick(16)), key = uint8_t(24 + pick(84));
            switch (pick(16))
            {
            case 0:
            case 1:
            case 2:
                struck.push_back(key);
                return {uint8_t(0x90 | ch), key, uint8_t(1 + pick(127))};
            case 3:
            case 4:
                // Mostly a key struck before.
                return {uint8_t(0x80 | ch), pick(4) ? struck[size_t(pick(int(struck.size())))] : key, 0};
            case 5:
                return {uint8_t(0xC0 | ch), value()};
            case 6:
                return {uint8_t(0xE0 | ch), value(), value()};
            case 7:
            {
                // Controllers that change sounding voices or end them.
                const uint8_t c[] = {1,  7,  10, 11, 64,  71,  72,  73,  74, 75,
                                     76, 77, 78, 91, 120, 121, 123, 126, 127};
                const uint8_t n = c[pick(int(sizeof c))];
                return {uint8_t(0xB0 | ch), n, n >= 120 ? uint8_t(0) : value()};
            }
            case 8:
            {
                // Bend range, fine and coarse tune by RPN, or a bank.
                const uint8_t c[] = {101, 100, 6, 38, 0, 32};
                const uint8_t n = c[pick(int(sizeof c))];
                return {uint8_t(0xB0 | ch), n,
                        uint8_t(n >= 100 ? pick(3) : pick(n == 0 || n == 32 ? 3 : 128))};
            }
            case 9:
                // Up to seven semitones either way, or far beyond.
                return pick(2) ? masterTune(0x400 - 700 + pick(1401))
                               : gs(kMasterTune, {uint8_t(pick(8)), uint8_t(pick(16)), uint8_t(pick(16)),
                                                  uint8_t(pick(16))});
            case 10:
                return gs(kMasterKeyShift, {uint8_t(0x28 + pick(49))});
            case 11:
                return gs(kUseForRhythm, {uint8_t(pick(3))});
            case 12:
            {
                const uint32_t a[] = {kMasterVolume,  kMasterPan, kPitchKeyShift, kPartVolume, kPartPan,
                                      kVelocityDepth, kKeyLow,    kVibratoRate,   kCutoff,     kResonance,
                                      kAttack,        kDecay,     kRelease,       kToneMap,    kAssignMode};
                return gs(a[pick(int(sizeof a / sizeof a[0]))], {value()});
            }
            case 13:
                return gs(kPartFineTune, {value(), value()});
            case 14:
                return pick(4) ? gs(kPolyMode, {uint8_t(pick(2))})
                               : gs(kRxChannel, {uint8_t(pick(2) ? 0 : 1)});
            default:
                return pick(2) ? gs(kGsReset, {0}) : std::vector<uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
            }
        };
        // The part starts as an organ (looped samples), a drum kit or a
        // one-shot instrument (woodblock, taiko, melodic tom), with notes.
        Events events;
        switch (round % 3)
        {
        case 0:
            events = {{0, {0xC0, 19}}, {1, {0x90, 60, 100}}, {2, {0x99, 40, 100}}};
            break;
        case 1:
            events = {{0, gs(kUseForRhythm, {1})}, {1, {0x99, 36, 100}}, {2, {0x99, 42, 100}}};
            break;
        default:
            events = {{0, {0xC0, uint8_t(115 + pick(3))}}, {1, {0x90, 60, 100}}, {2, {0x90, 67, 100}}};
            break;
        }
        const int count = 4 + pick(28);
        for (int i = 0; i < count; ++i)
            events.push_back({3 + pick(2000), message()});
        std::stable_sort(events.begin(), events.end(),
                         [](const Event& a, const Event& b) { return a.at < b.at; });
        std::ostringstream what;
        what << "seed " << seed << " round " << round << " (" << events.size() << " events)";
        expectTheSameWhateverTheBlock(events, 16384, seed + unsigned(round), what.str());
    }
}

} // namespace
