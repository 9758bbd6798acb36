// MSynRegionWtbl: one region of a loaded preset, as the wavetable voice
// plays it.
//
// A sound-file reader (MWtblReader and its concrete readers) turns one preset
// into a set of these records: one sample (addresses into the reader's memory
// image) with its loop, key and velocity range, tuning, envelopes, LFOs and
// filter settings, all already converted to the engine's units. The voice
// pool owns the records (1280 per part) and refills them at every program
// change; a voice reads the record it was started on while it plays.
//
// Invariants every reader keeps (the voice relies on them):
//  - sampleStart <= loopStart <= loopEnd <= sampleEnd, all inside the sample
//    data of the reader's image and a whole number of frames apart;
//  - keyLow <= keyHigh <= 127 and velLow <= velHigh <= 127;
//  - loopMode is 0, 1 or 3; bitsPerSample is 8 or 16.
// The record carries no ownership: its addresses are valid while the reader's
// file stays open.
//
// The conversion helpers turn sound-file units into the engine's GS table
// indices while a reader fills a record; they may allocate on their first use
// (one rate-independent table) and are not meant for the render path.
#pragma once

#include <cstdint>

class MSynRegionWtbl
{
  public:
    MSynRegionWtbl() = default;
    virtual ~MSynRegionWtbl() = default;
    MSynRegionWtbl(const MSynRegionWtbl&) = default;
    MSynRegionWtbl& operator=(const MSynRegionWtbl&) = default;

    // Sample data (addresses into the reader's image).
    const uint8_t* sampleStart = nullptr; // first frame
    const uint8_t* sampleEnd = nullptr;   // just past the last frame
    const uint8_t* loopStart = nullptr;   // first frame of the loop
    const uint8_t* loopEnd = nullptr;     // just past the loop
    uint16_t sampleLink = 0;              // SoundFont 2 sample link, copied
    uint16_t sampleType = 0;              // SoundFont 2 sample type, copied
    uint16_t bitsPerSample = 16;          // 16, or 8 (DLS)
    uint16_t loopMode = 0;                // 0 none, 1 loop, 3 loop while held then play out

    // Volume envelope: times in timecents (-32768 = no time), sustain in cB.
    int16_t volEnvDelay = -12000, volEnvAttack = -12000, volEnvHold = -12000, volEnvDecay = -12000;
    int16_t volEnvSustain = 0;
    int16_t volEnvRelease = -12000;
    int16_t volEnvVelToAttack = 0;                     // voice adds velocity x value / 128 timecents
    int16_t volEnvKeyToHold = 0, volEnvKeyToDecay = 0; // voice adds key x value / 128

    // Modulation envelope: times in timecents, sustain as decrease in 0.1 %.
    int16_t modEnvDelay = -12000, modEnvAttack = -12000, modEnvHold = -12000, modEnvDecay = -12000;
    int16_t modEnvSustain = 0;
    int16_t modEnvRelease = -12000;
    int16_t modEnvVelToAttack = 0;
    int16_t modEnvKeyToHold = 0, modEnvKeyToDecay = 0;
    int16_t modEnvToPitch = 0; // cents at full envelope
    int8_t modEnvToCutoff = 0; // signed cutoff-table steps

    // GS vibrato as 0..127 table values.
    uint8_t vibDelay = 0;
    uint8_t vibRate = 0;
    int8_t vibDepth = 0;

    // Modulation LFO.
    int16_t modLfoDelay = -12000;    // timecents
    int32_t modLfoQuarterPeriod = 0; // output samples
    int16_t modLfoToPitch = 0;       // cents
    int16_t modLfoToVolume = 0;      // cB
    int8_t modLfoToCutoff = 0;       // signed cutoff-table steps

    // Filter.
    uint8_t cutoff = 255;        // 0..127 table value, 255 = no filter
    int16_t filterQ = 0;         // cB
    int8_t velocityToCutoff = 0; // steps added at full velocity
    int8_t keyToCutoff = 0;      // steps for key scaling

    // Pitch, level and range.
    int16_t fixedKey = -1;
    uint8_t rootKey = 255;     // 255 = none
    int16_t scaleTuning = 100; // cents per key
    int16_t rootPitch = 0;     // cents: sample/output rate ratio, tuning, fine tune
    int16_t attenuation = 0;   // cB
    int16_t fixedVelocity = -1;
    int16_t gainLeft = 60, gainRight = 60; // cB
    uint8_t keyLow = 0, keyHigh = 127;
    uint8_t velLow = 0, velHigh = 127;
    uint16_t exclusiveClass = 0; // exclusive class (SoundFont 2) or key group (DLS)

    // 0 when key and velocity lie in the region's ranges, else 23.
    int rangeCheck(int key, int velocity) const;

    // Conversion helpers for the readers.
    // Absolute cents to a signed cutoff-table index (about 10 Hz .. 18 kHz).
    static int8_t absCent2CutoffTbl(float cents);
    // Hertz to a GS vibrato rate index (inverse of the rate table).
    static int8_t hz2VibRateTbl(float hertz);
    // Cents to a GS vibrato depth index (inverse of the depth table).
    static uint8_t relCent2VibDepthTbl(int cents);
    // Timecents to a GS vibrato delay index. Reads a shared table built on
    // first use; real-time safe once tablesPrepare has run.
    static uint8_t timecent2VibDelayTbl(int timecents);
    // Builds the shared tables of the helpers above. The voice pool calls it
    // from initialize, so that a program change on the audio thread (the
    // readers call the helpers while loading a preset) finds them built.
    // Thread-safe; later calls cost nothing. Not real-time safe on first call.
    static void tablesPrepare();
    // Linear gain to attenuation in cB: 960 below 0.00001.
    static int16_t linear2Cb(float x);
};
