/*
 * Pins down how the GS effect parameter sets react to macro numbers and single setters. A valid
 * macro number rewrites a whole set of fields at once, which the tests compare with tables of
 * expected values row by row. The reverb and chorus tests also follow the modified flag, which a
 * macro clears and a changed value raises. The equalizer is tested through its init, which
 * restores the flat state.
 */
#include <gtest/gtest.h>

#include <array>

#include "synth/engine/midi/MMidEftGs.h"

// The macro number of a new set is only a label: the reverb says 4, yet its time is 0 and not the
// 64 that macro 4 would load. Code that needs the values has to call macroSet first.
TEST(MMidEftGs, NewSetsReportTheirDefaultMacroButHoldNoValues)
{
    MMidEftGsCho cho;
    MMidEftGsDly dly;
    MMidEftGsRev rev;
    EXPECT_EQ(cho.macroGet(), 2);
    EXPECT_EQ(dly.macroGet(), 0);
    EXPECT_EQ(rev.macroGet(), 4);
    EXPECT_EQ(rev.defaultMacroGet(), 4);
    EXPECT_FALSE(rev.modifiedGet());
    EXPECT_EQ(rev.timeGet(), 0);
    EXPECT_EQ(cho.dlyGet(), 0);
    EXPECT_EQ(dly.timeCenterGet(), 0);
}

TEST(MMidEftGs, ReverbMacros)
{
    const std::array<std::array<int, 5>, 8> table{{{0, 3, 80, 0, 0},
                                                   {1, 4, 56, 8, 0},
                                                   {2, 0, 64, 0, 0},
                                                   {3, 4, 72, 0, 0},
                                                   {4, 0, 64, 0, 64},
                                                   {5, 0, 88, 0, 0},
                                                   {6, 0, 32, 40, 0},
                                                   {7, 0, 64, 32, 0}}};
    MMidEftGsRev rev;
    for (int m = 0; m < 8; ++m)
    {
        // Raises the flag, so that the check below shows macroSet clearing it. The value 1 is no
        // time in the table, so a time that macroSet left alone would show as well.
        rev.timeSet(1); // modified
        rev.macroSet(uint8_t(m));
        EXPECT_EQ(rev.macroGet(), m);
        EXPECT_FALSE(rev.modifiedGet());
        const std::array<int, 5> got{rev.characterGet(), rev.preLPFGet(), rev.timeGet(),
                                     rev.delayFeedbackGet(), rev.predelayTimeGet()};
        EXPECT_EQ(got, table[size_t(m)]) << "macro " << m;
    }
}

TEST(MMidEftGs, DelayMacros)
{
    const std::array<std::array<int, 9>, 10> table{{
        {0, 97, 1, 1, 127, 0, 0, 80, 0},
        {0, 106, 1, 1, 127, 0, 0, 80, 0},
        {0, 115, 1, 1, 127, 0, 0, 72, 0},
        {0, 83, 1, 1, 127, 0, 0, 72, 0},
        {0, 105, 12, 24, 0, 125, 60, 74, 0},
        {0, 109, 12, 24, 0, 125, 60, 71, 0},
        {0, 115, 12, 24, 0, 120, 64, 73, 0},
        {0, 93, 12, 24, 0, 120, 64, 72, 0},
        {0, 109, 12, 24, 0, 114, 60, 61, 36},
        {0, 110, 21, 32, 97, 127, 67, 40, 0},
    }};
    MMidEftGsDly d;
    for (int m = 0; m < 10; ++m)
    {
        d.macroSet(uint8_t(m));
        const std::array<int, 9> got{d.preLPFGet(),         d.timeCenterGet(),  d.timeRatioLeftGet(),
                                     d.timeRatioRightGet(), d.levelCenterGet(), d.levelLeftGet(),
                                     d.levelRightGet(),     d.feedbackGet(),    d.sendLevelToRevGet()};
        EXPECT_EQ(got, table[size_t(m)]) << "macro " << m;
    }
}

TEST(MMidEftGs, MacrosOutOfRangeChangeNothing)
{
    MMidEftGsRev rev;
    rev.macroSet(6);
    rev.timeSet(99);
    // The reverb has macros 0 to 7, so 8 is the first bad number. Refusing it must also leave the
    // edited time and the raised flag as they were.
    rev.macroSet(8);
    EXPECT_EQ(rev.macroGet(), 6);
    EXPECT_EQ(rev.timeGet(), 99);
    EXPECT_TRUE(rev.modifiedGet());
    MMidEftGsCho cho;
    cho.macroSet(8);
    EXPECT_EQ(cho.macroGet(), 2);
    EXPECT_EQ(cho.fbGet(), 0);
    MMidEftGsDly dly;
    // The delay has ten macros, so its first bad number is 10 and not 8.
    dly.macroSet(10);
    EXPECT_EQ(dly.macroGet(), 0);
    EXPECT_EQ(dly.timeCenterGet(), 0);
}

TEST(MMidEftGs, ModifiedFlagOnlyOnChange)
{
    MMidEftGsCho cho;
    cho.macroSet(0);
    const uint8_t rate = cho.rateGet();
    cho.rateSet(rate);
    EXPECT_FALSE(cho.modifiedGet());
    cho.rateSet(uint8_t(rate + 1));
    EXPECT_TRUE(cho.modifiedGet());
    cho.rateSet(rate); // back, but it changed again: still modified
    EXPECT_TRUE(cho.modifiedGet());
    cho.macroSet(5);
    EXPECT_FALSE(cho.modifiedGet());
    EXPECT_EQ(cho.macroGet(), 5);
    EXPECT_GT(cho.fbGet(), 0); // the flanger feeds back
}

TEST(MMidEftGsEq, InitIsFlat)
{
    MMidEftGsEq eq;
    EXPECT_EQ(eq.onOffGet(), 1);
    EXPECT_EQ(eq.lowFreqGet(), 0);
    EXPECT_EQ(eq.lowGainGet(), 64);
    EXPECT_EQ(eq.highFreqGet(), 0);
    EXPECT_EQ(eq.highGainGet(), 64);
    // Moves the gain off its flat value of 64, so that init has something to restore.
    eq.lowGainSet(70);
    eq.init();
    EXPECT_EQ(eq.lowGainGet(), 64);
}
