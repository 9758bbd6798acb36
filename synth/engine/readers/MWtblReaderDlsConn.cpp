/*
 * Translates one 12-byte DLS connection block into a change of a region record. connSet decodes
 * the block and looks up its source, control and destination in kRoutes; regionSet then switches
 * on the index found there. Table order and case labels are therefore one contract. The level set
 * through level2Set has to be in place before regionSet, which ignores a number of routes at level
 * 1.
 */
#include "synth/engine/readers/MWtblReaderDlsConn.h"

#include "synth/engine/files/MFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// One combination of destination, source and control that is recognised; a match needs all three
// to be equal.
struct Route
{
    uint16_t destination;
    uint16_t source;
    uint16_t control;
};

// Index = position in this table.
constexpr Route kRoutes[] = {
    {0x0104, 0, 0},    {0x0105, 0, 0},     {0x0114, 0, 0},    {0x0115, 0, 0}, // 0-3 LFOs
    {0x020B, 0, 0},    {0x0206, 0, 0},     {0x020C, 0, 0},    {0x0207, 0, 0},
    {0x020A, 0, 0}, // 4-8 EG1
    {0x0209, 0, 0},    {0x020D, 0, 0},     {0x0206, 2, 0},    {0x0207, 3, 0},
    {0x020C, 3, 0}, // 9-13
    {0x030F, 0, 0},    {0x030A, 0, 0},     {0x0310, 0, 0},    {0x030B, 0, 0},
    {0x030E, 0, 0},                                                           // 14-18 EG2
    {0x030D, 0, 0},    {0x030A, 2, 0},     {0x030B, 3, 0},    {0x0310, 3, 0}, // 19-22
    {0x0005, 3, 0},    {0x0005, 0x102, 0},                                    // 23-24 key number
    {0x0500, 0, 0},    {0x0501, 0, 0},     {0x0500, 1, 0},    {0x0500, 1, 0x81},
    {0x0500, 1, 8},                                        // 25-29 filter
    {0x0500, 5, 0},    {0x0500, 2, 0},     {0x0500, 3, 0}, // 30-32
    {0x0001, 4, 0},    {0x0001, 1, 0},     {0x0001, 1, 0x81}, {0x0001, 1, 8},
    {0x0001, 2, 0},                                                               // 33-37 gain
    {0x0001, 0x87, 0}, {0x0001, 0x8B, 0},                                         // 38-39
    {0x0003, 0, 0},    {0x0003, 6, 0x100}, {0x0003, 3, 0},    {0x0003, 0x101, 0}, // 40-43 pitch
    {0x0003, 9, 0},    {0x0003, 9, 0x81},  {0x0003, 9, 8},    {0x0003, 1, 0},
    {0x0003, 1, 0x81},                                                        // 44-48
    {0x0003, 1, 8},    {0x0003, 5, 0},                                        // 49-50
    {0x0004, 0, 0},    {0x0004, 0x8A, 0},                                     // 51-52 pan
    {0x0081, 0xDB, 0}, {0x0081, 0, 0},     {0x0080, 0xDD, 0}, {0x0080, 0, 0}, // 53-56 sends
};
static_assert(sizeof(kRoutes) / sizeof(kRoutes[0]) == 57);

using qn::le16;

// Needed where the sum can leave the 16-bit range, as 1000 - (-32768) = 33768 does.
int16_t sat16(long v)
{
    return static_cast<int16_t>(std::clamp<long>(v, INT16_MIN, INT16_MAX));
}

float pitchHz(int value)
{
    return std::max(0.001f, 440.0f * std::pow(2.0f, static_cast<float>(value - 6900) / 1200.0f));
}

} // namespace

// Gives the position in kRoutes, or -1. A connection with any transform is not matched, and
// regionSet passes over -1 in its default branch. Inserting a table row would shift every later
// case label.
int32_t MWtblReaderDlsConn::route(uint16_t destination, uint16_t source, uint16_t control, uint16_t transform)
{
    if (transform != 0)
        return -1;
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kRoutes) / sizeof(kRoutes[0])); ++i)
    {
        const Route& r = kRoutes[i];
        if (r.destination == destination && r.source == source && r.control == control)
            return i;
    }
    return -1;
}

// The block holds source, control, destination and transform as 16-bit values, then a 32-bit
// scale, all little-endian. The caller supplies all 12 bytes.
void MWtblReaderDlsConn::connSet(const uint8_t* b)
{
    const uint16_t source = le16(b);
    const uint16_t control = le16(b + 2);
    const uint16_t destination = le16(b + 4);
    const uint16_t transform = le16(b + 6);
    // The bytes are joined as unsigned because shifting a set top bit into a signed int is unsafe
    // before C++20; the cast then restores the sign.
    m_scale = static_cast<int32_t>(static_cast<uint32_t>(b[8]) | static_cast<uint32_t>(b[9]) << 8 |
                                   static_cast<uint32_t>(b[10]) << 16 | static_cast<uint32_t>(b[11]) << 24);
    m_routing = route(destination, source, control, transform);
}

// Most routes overwrite their field, so the last of several equal connections wins; the tuning
// route adds instead. Routes that are in the table but have no case here leave the record alone.
void MWtblReaderDlsConn::regionSet(MSynRegionWtbl* r, float outputRate) const
{
    // The scale is 16.16 fixed point and only the whole part is used: 0x32000000 gives 12800. The
    // value always fits int16_t, so the plain casts below lose nothing.
    const int value = static_cast<int16_t>(m_scale >> 16);
    const bool l2 = m_level2;
    // This one scale value marks the filter as unused: the cutoff goes to 255 and filterQ keeps
    // what it had.
    const bool off = m_scale == 0x7FFFFFFF;
    switch (m_routing)
    {
    case 0:
        r->modLfoQuarterPeriod = static_cast<int32_t>(outputRate / pitchHz(value) * 0.25f);
        break;
    case 1:
        r->modLfoDelay = static_cast<int16_t>(value);
        break;
    case 2:
        if (l2)
            r->vibRate = static_cast<uint8_t>(MSynRegionWtbl::hz2VibRateTbl(pitchHz(value)));
        break;
    case 3:
        if (l2)
            r->vibDelay = MSynRegionWtbl::timecent2VibDelayTbl(value);
        break;
    case 4:
        if (l2)
            r->volEnvDelay = static_cast<int16_t>(value);
        break;
    case 5:
        r->volEnvAttack = static_cast<int16_t>(value);
        break;
    case 6:
        if (l2)
            r->volEnvHold = static_cast<int16_t>(value);
        break;
    case 7:
        r->volEnvDecay = static_cast<int16_t>(value);
        break;
    case 8:
        // Turns a level in tenths of a percent into a scale that runs the other way: 1000 gives 0,
        // 500 gives 480 and 0 gives 960. Even -32768 gives 32417, so no clamp is needed.
        r->volEnvSustain = static_cast<int16_t>((1000 - value) * 960 / 1000);
        break;
    case 9:
        r->volEnvRelease = static_cast<int16_t>(value);
        break;
    case 11:
        r->volEnvVelToAttack = static_cast<int16_t>(value);
        break;
    case 12:
        r->volEnvKeyToDecay = static_cast<int16_t>(value);
        break;
    case 13:
        if (l2)
            r->volEnvKeyToHold = static_cast<int16_t>(value);
        break;
    case 14:
        if (l2)
            r->modEnvDelay = static_cast<int16_t>(value);
        break;
    case 15:
        r->modEnvAttack = static_cast<int16_t>(value);
        break;
    case 16:
        if (l2)
            r->modEnvHold = static_cast<int16_t>(value);
        break;
    case 17:
        r->modEnvDecay = static_cast<int16_t>(value);
        break;
    case 18:
        // Also reversed, but without the scaling down by 0.96, so the lowest values would pass
        // 32767 and are clamped.
        r->modEnvSustain = sat16(1000L - value);
        break;
    case 19:
        r->modEnvRelease = static_cast<int16_t>(value);
        break;
    case 20:
        r->modEnvVelToAttack = static_cast<int16_t>(value);
        break;
    case 21:
        r->modEnvKeyToDecay = static_cast<int16_t>(value);
        break;
    case 22:
        if (l2)
            r->modEnvKeyToHold = static_cast<int16_t>(value);
        break;
    case 25:
        // The cutoff index is unsigned: a negative pitch stays at index 0.
        if (l2)
            r->cutoff = off ? 255
                            : static_cast<uint8_t>(std::max<int>(
                                  0, MSynRegionWtbl::absCent2CutoffTbl(static_cast<float>(value))));
        break;
    case 26:
        if (l2 && !off)
            r->filterQ = static_cast<int16_t>(value);
        break;
    case 27:
        if (l2)
            r->modLfoToCutoff = MSynRegionWtbl::absCent2CutoffTbl(static_cast<float>(value));
        break;
    case 30:
        if (l2)
            r->modEnvToCutoff = MSynRegionWtbl::absCent2CutoffTbl(static_cast<float>(value));
        break;
    case 31:
        if (l2)
            r->velocityToCutoff = MSynRegionWtbl::absCent2CutoffTbl(static_cast<float>(value));
        break;
    case 32:
        if (l2)
            r->keyToCutoff = MSynRegionWtbl::absCent2CutoffTbl(static_cast<float>(value));
        break;
    case 34:
        r->modLfoToVolume = static_cast<int16_t>(value);
        break;
    case 40:
        // Added rather than stored, because regionFinalize later adds the rate ratio and the fine
        // tuning to the same field.
        if (l2)
            r->rootPitch = sat16(static_cast<long>(r->rootPitch) + value);
        break;
    case 42:
        // A full-scale value of 12800 cents over 128 keys becomes 100 cents per key.
        r->scaleTuning = static_cast<int16_t>(value / 128);
        break;
    case 44:
        if (l2)
        {
            // The table is asked for the size of the depth only; the sign is put back afterwards,
            // so a negative depth inverts the vibrato.
            const int depth = MSynRegionWtbl::relCent2VibDepthTbl(std::abs(value));
            r->vibDepth = static_cast<int8_t>(value < 0 ? -depth : depth);
        }
        break;
    case 47:
        r->modLfoToPitch = static_cast<int16_t>(value);
        break;
    case 50:
        r->modEnvToPitch = static_cast<int16_t>(value);
        break;
    case 51:
    {
        // Maps -500 to 500 onto a quarter circle, so the squares of the two gains add up to 1. At
        // 0 the angle is pi/4 and both sides get about 0.707; at -500 it is 0 and all goes left.
        const float x = static_cast<float>(value + 500) * 1.5707963705062866f / 1000.0f;
        r->gainLeft = MSynRegionWtbl::linear2Cb(std::cos(x));
        r->gainRight = MSynRegionWtbl::linear2Cb(std::sin(x));
        break;
    }
    default:
        break;
    }
}
