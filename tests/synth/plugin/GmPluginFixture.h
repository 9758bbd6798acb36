// Test helpers for qn-0 through its plug-in entry with the GM sound file: a
// host that answers only its version, a plug-in told a rate and a block and
// playing the sound file, and a fixture that keeps qn-0's preferences in a
// folder of its own and its messages off the console.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/win/MessageSink.h"
#include "synth/plugin/qn_16.h"
#include "tests/synth/plugin/TestFolders.h"

namespace qn::test
{

inline VstIntPtr versionHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A plug-in at 44100 Hz told `told` (none when 0), resumed with the GM
// sound file loaded; with room for `room` waiting events when not 0.
inline std::unique_ptr<qn_16> gmPlugin(VstInt32 told, size_t room = 0)
{
    auto p = std::make_unique<qn_16>(&versionHost);
    p->setSampleRate(44100.0f);
    if (room > 0)
        p->eventRoomSet(room);
    if (told > 0)
        p->setBlockSize(told);
    p->resume();
    p->suspend();
    EXPECT_TRUE(p->coreGet()->setParameterChunk(16, const_cast<char*>(kGmSoundFont)));
    p->resume();
    return p;
}

// The largest difference between two renders (any when their lengths
// differ).
inline float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float most = a.size() == b.size() ? 0.0f : 1e9f;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        most = std::max(most, std::fabs(a[i] - b[i]));
    return most;
}

class GmPluginTest : public ::testing::Test
{
  protected:
    void SetUp() override { platform::MessageSink::SetEchoToStderr(false); }
    void TearDown() override { platform::MessageSink::Drain(); }

    TempFolder tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", tmp.path()};
};

} // namespace qn::test

#define NEED_GM_SOUND_FONT()                                                                                 \
    if (!qn::test::haveGmSoundFont())                                                                        \
    GTEST_SKIP() << "needs " << qn::test::kGmSoundFont << " (package timgm6mb-soundfont)"
