// Shared checks of region records for the reader tests.
#pragma once

#include "synth/engine/voices/MSynRegionWtbl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace qn_test
{

// 1280 reusable records, as the voice pool keeps them.
struct RegionArray
{
    // Owns the regions, while the pointer list below only borrows them in the same order. Each
    // region has its own heap block, so the borrowed addresses stay good while the vectors grow.
    std::vector<std::unique_ptr<MSynRegionWtbl>> records;
    std::vector<MSynRegionWtbl*> pointers;
    explicit RegionArray(int n = 1280)
    {
        for (int i = 0; i < n; ++i)
        {
            records.push_back(std::make_unique<MSynRegionWtbl>());
            pointers.push_back(records.back().get());
        }
    }
    // The array of pointers that presetLoad takes; it must have at least as many entries as the
    // maximum passed along with it.
    MSynRegionWtbl** data() { return pointers.data(); }
    MSynRegionWtbl& operator[](int i) { return *records[static_cast<size_t>(i)]; }
};

// The invariants the voice relies on: sample points ordered, whole frames,
// inside [dataBegin, dataEnd); ranges ordered; codes in their sets.
inline ::testing::AssertionResult regionValid(const MSynRegionWtbl& r, const uint8_t* dataBegin,
                                              const uint8_t* dataEnd)
{
    auto fail = [](const std::string& why) { return ::testing::AssertionFailure() << why; };
    if (!(r.bitsPerSample == 8 || r.bitsPerSample == 16))
        return fail("bitsPerSample " + std::to_string(r.bitsPerSample));
    // Bytes in one sample: 1 or 2. The check above must come first, because a depth below 8 would
    // give 0 here and a division by zero in the remainders below.
    const long frame = r.bitsPerSample / 8;
    // Equal neighbours pass, so an empty loop or an empty sample is valid. The end points are
    // exclusive, which is why sampleEnd may equal dataEnd.
    if (!(dataBegin <= r.sampleStart && r.sampleStart <= r.loopStart && r.loopStart <= r.loopEnd &&
          r.loopEnd <= r.sampleEnd && r.sampleEnd <= dataEnd))
        return fail("sample points out of order or outside the data");
    // With 16-bit data a loopStart 3 bytes after sampleStart leaves a remainder of 1 and fails.
    // The start itself is measured from dataBegin, since the other points are only measured from
    // the start.
    if ((r.sampleEnd - r.sampleStart) % frame || (r.loopStart - r.sampleStart) % frame ||
        (r.loopEnd - r.sampleStart) % frame || (r.sampleStart - dataBegin) % frame)
        return fail("sample points not on frames");
    if (!(r.keyLow <= r.keyHigh && r.keyHigh <= 127 && r.velLow <= r.velHigh && r.velHigh <= 127))
        return fail("bad key or velocity range");
    // Mode 2 is not accepted: the SoundFont reader has to turn sample modes 2 into 0 before a
    // region gets here.
    if (!(r.loopMode == 0 || r.loopMode == 1 || r.loopMode == 3))
        return fail("loopMode " + std::to_string(r.loopMode));
    // Besides the MIDI keys 0 to 127 the value 255 is allowed; 128 to 254 are errors. The cutoff
    // below follows the same rule.
    if (!(r.rootKey <= 127 || r.rootKey == 255))
        return fail("rootKey " + std::to_string(r.rootKey));
    if (!(r.cutoff <= 127 || r.cutoff == 255))
        return fail("cutoff " + std::to_string(r.cutoff));
    if (r.vibDelay > 127 || r.vibRate > 127 || r.vibDepth < -127)
        return fail("vibrato index out of range");
    return ::testing::AssertionSuccess();
}

// Field-by-field equality, addresses compared relative to their images.
inline ::testing::AssertionResult regionsEqual(const MSynRegionWtbl& a, const uint8_t* baseA,
                                               const MSynRegionWtbl& b, const uint8_t* baseB)
{
// Returns from the enclosing function at the first difference, naming the field. The unary plus
// widens byte fields to int, so that they print as numbers and not as characters.
#define QN_CMP(f)                                                                                            \
    if (a.f != b.f)                                                                                          \
        return ::testing::AssertionFailure() << #f << ": " << +a.f << " != " << +b.f;
// Compares offsets, because the two regions may point into different images. A null pointer counts
// as -1, so null matches null but not an address at the very start of the image.
#define QN_CMP_ADDR(f)                                                                                       \
    if ((a.f ? a.f - baseA : -1) != (b.f ? b.f - baseB : -1))                                                \
        return ::testing::AssertionFailure() << #f;
    QN_CMP_ADDR(sampleStart)
    QN_CMP_ADDR(sampleEnd) QN_CMP_ADDR(loopStart) QN_CMP_ADDR(loopEnd) QN_CMP(sampleLink) QN_CMP(sampleType)
        QN_CMP(bitsPerSample) QN_CMP(loopMode) QN_CMP(volEnvDelay) QN_CMP(volEnvAttack) QN_CMP(volEnvHold)
            QN_CMP(volEnvDecay) QN_CMP(volEnvSustain) QN_CMP(volEnvRelease) QN_CMP(volEnvVelToAttack)
                QN_CMP(volEnvKeyToHold) QN_CMP(volEnvKeyToDecay) QN_CMP(modEnvDelay) QN_CMP(modEnvAttack)
                    QN_CMP(modEnvHold) QN_CMP(modEnvDecay) QN_CMP(modEnvSustain) QN_CMP(modEnvRelease)
                        QN_CMP(modEnvVelToAttack) QN_CMP(modEnvKeyToHold) QN_CMP(modEnvKeyToDecay)
                            QN_CMP(modEnvToPitch) QN_CMP(modEnvToCutoff) QN_CMP(vibDelay) QN_CMP(vibRate)
                                QN_CMP(vibDepth) QN_CMP(modLfoDelay) QN_CMP(modLfoQuarterPeriod)
                                    QN_CMP(modLfoToPitch) QN_CMP(modLfoToVolume) QN_CMP(modLfoToCutoff)
                                        QN_CMP(cutoff) QN_CMP(filterQ) QN_CMP(velocityToCutoff)
                                            QN_CMP(keyToCutoff) QN_CMP(fixedKey) QN_CMP(rootKey)
                                                QN_CMP(scaleTuning) QN_CMP(rootPitch) QN_CMP(attenuation)
                                                    QN_CMP(fixedVelocity) QN_CMP(gainLeft) QN_CMP(gainRight)
                                                        QN_CMP(keyLow) QN_CMP(keyHigh) QN_CMP(velLow)
                                                            QN_CMP(velHigh) QN_CMP(exclusiveClass)
#undef QN_CMP
#undef QN_CMP_ADDR
                                                                return ::testing::AssertionSuccess();
}

// A path in the test's temporary folder.
inline std::string tempPath(const std::string& name)
{
    const char* dir = std::getenv("TMPDIR");
    // GoogleTest gives a null pointer when no test is running, so tempPath may be called only from
    // inside a test.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite, test name and process ID keep parallel runs apart. The same name used twice in one
    // test gives the same path, which lets a test rewrite its own file.
    return std::string(dir ? dir : "/tmp") + "/qn_" + info->test_suite_name() + "_" + info->name() + "_" +
           std::to_string(getpid()) + "_" + name;
}

} // namespace qn_test
