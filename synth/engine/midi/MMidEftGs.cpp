/*
 * Loads whole effect presets from constant tables. Each macroSet feeds one table row to its
 * class's own setters, in column order, and then calls the base macroSet to record the number. The
 * equaliser has no table and takes its starting values from init.
 */
#include "synth/engine/midi/MMidEftGs.h"

namespace
{

// Chorus macros 0..7 (chorus 1 to 4, feedback chorus, flanger, short delay,
// short delay with feedback): pre-LPF, feedback, delay, rate, depth, send to
// reverb, send to delay.
constexpr uint8_t kChorusMacros[8][7] = {
    {0, 0, 112, 3, 5, 0, 0},   {0, 5, 80, 3, 19, 0, 0},    {0, 8, 80, 3, 19, 0, 0},
    {0, 16, 64, 9, 16, 0, 0},  {0, 64, 127, 2, 24, 0, 0},  {0, 112, 127, 1, 5, 0, 0},
    {0, 0, 127, 0, 127, 0, 0}, {0, 80, 127, 0, 127, 0, 0},
};

// Delay macros 0..9 in setter order.
constexpr uint8_t kDelayMacros[10][9] = {
    {0, 97, 1, 1, 127, 0, 0, 80, 0},      {0, 106, 1, 1, 127, 0, 0, 80, 0},
    {0, 115, 1, 1, 127, 0, 0, 72, 0},     {0, 83, 1, 1, 127, 0, 0, 72, 0},
    {0, 105, 12, 24, 0, 125, 60, 74, 0},  {0, 109, 12, 24, 0, 125, 60, 71, 0},
    {0, 115, 12, 24, 0, 120, 64, 73, 0},  {0, 93, 12, 24, 0, 120, 64, 72, 0},
    {0, 109, 12, 24, 0, 114, 60, 61, 36}, {0, 110, 21, 32, 97, 127, 67, 40, 0},
};

// Reverb macros 0..7: character, pre-LPF, time, delay feedback, pre-delay.
constexpr uint8_t kReverbMacros[8][5] = {
    {0, 3, 80, 0, 0},  {1, 4, 56, 8, 0}, {2, 0, 64, 0, 0},  {3, 4, 72, 0, 0},
    {4, 0, 64, 0, 64}, {5, 0, 88, 0, 0}, {6, 0, 32, 40, 0}, {7, 0, 64, 32, 0},
};

} // namespace

int MMidEftGsCho::macroSet(uint8_t m)
{
    // A number past the table changes nothing and still returns 0, so the result does not tell
    // whether a preset was loaded.
    if (m > 7)
        return 0;
    const uint8_t* v = kChorusMacros[m];
    preLPFSet(v[0]);
    fbSet(v[1]);
    dlySet(v[2]);
    rateSet(v[3]);
    depthSet(v[4]);
    sendLvlToRevSet(v[5]);
    sendLvlToDlySet(v[6]);
    // This must come last: the setters raise the modified flag wherever the row differs from the
    // old values, and the base call clears it again.
    return MMidEftGs::macroSet(m);
}

int MMidEftGsDly::macroSet(uint8_t m)
{
    if (m > 9)
        return 0;
    // Row 4, for example, sets the center time to 105, the ratios to 12 and 24 and the center
    // level to 0.
    const uint8_t* v = kDelayMacros[m];
    preLPFSet(v[0]);
    timeCenterSet(v[1]);
    timeRatioLeftSet(v[2]);
    timeRatioRightSet(v[3]);
    levelCenterSet(v[4]);
    levelLeftSet(v[5]);
    levelRightSet(v[6]);
    feedbackSet(v[7]);
    sendLevelToRevSet(v[8]);
    return MMidEftGs::macroSet(m);
}

int MMidEftGsRev::macroSet(uint8_t m)
{
    if (m > 7)
        return 0;
    // The first column equals the macro number, so macro 4 sets character 4, here with time 64 and
    // pre-delay 64.
    const uint8_t* v = kReverbMacros[m];
    characterSet(v[0]);
    preLPFSet(v[1]);
    timeSet(v[2]);
    delayFeedbackSet(v[3]);
    predelayTimeSet(v[4]);
    return MMidEftGs::macroSet(m);
}

int MMidEftGsEq::init()
{
    onOffSet(1);
    lowFreqSet(0);
    lowGainSet(64);
    highFreqSet(0);
    highGainSet(64);
    return 0;
}
