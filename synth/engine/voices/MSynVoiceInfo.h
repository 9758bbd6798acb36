// MSynVoiceInfo: the voice parameter record of one part or drum map.
//
// A synth part (MSynPartGs) keeps its record up to date from the MIDI state
// (pitch, gains, biases, modulation wheel, the note being started or ended);
// a drum map (MSynMapGs) keeps its own copy, overwritten from the calling
// part at every note. A voice remembers the address of the record it was
// started with: that address is the voice's owner, and every part-wide
// operation of the voice pool selects voices by it.
//
// Plain data; read by voices on the render thread.
#pragma once

#include <cstdint>

class MSynVoiceInfo
{
  public:
    static constexpr int kBuses = 1; // output buses in this edition

    int module = 0;                // MIDI port of the part
    int part = 0;                  // part within the port
    uint8_t note = 60;             // note being started or ended
    int noteCount = 0;             // held-note counter of that key, before it changed
    int noteOverlap = 1;           // 1: a new note leaves voices of the same note alone
    int drum = 0;                  // part is a drum part
    int mono = 0;                  // part is in mono mode
    int oscLevel = 7;              // bit 1 pitch envelope, bit 2 vibrato and mod LFO to pitch
    int ampLevel = 7;              // bit 2 mod LFO to volume
    int filLevel = 7;              // bit 0 filter, bit 1 filter envelope, bit 2 mod LFO to filter
    uint8_t velocity = 127;        // velocity after the part's velocity table
    int16_t velocityCb = 0;        // attenuation in cB from the velocity table
    int16_t busGain[kBuses] = {0}; // attenuation in cB per output bus; 960 silent
    int reserved = 0;
    int16_t keyShift = 0;   // semitones, -24..24
    int16_t pitch = 0;      // part pitch in cents
    int16_t cutoffBias = 0; // controller 74 - 64
    int16_t qBias = 0;      // controller 71 - 64
    int16_t volAttackBias = 0, volDecayBias = 0, volSustainBias = 0, volReleaseBias = 0;
    int16_t filAttackBias = 0, filDecayBias = 0, filSustainBias = 0, filReleaseBias = 0;
    uint8_t cc1 = 0; // modulation wheel
    int16_t vibRateBias = 0, vibDepthBias = 0, vibDelayBias = 0;

    void initialize(int port, int partIndex)
    {
        *this = MSynVoiceInfo();
        module = port;
        part = partIndex;
    }
    void copy(const MSynVoiceInfo& other) { *this = other; }

    int moduleGet() const { return module; }
    int partGet() const { return part; }
    int isDrum() const { return drum; }
    void isDrumSet(int v) { drum = v; }
    int isMono() const { return mono; }
    void _monoSet(int v) { mono = v; }

    void volAttackBiasSet(int16_t v) { volAttackBias = v; }
    void volDecayBiasSet(int16_t v) { volDecayBias = v; }
    void volSustainBiasSet(int16_t v) { volSustainBias = v; }
    void volReleaseBiasSet(int16_t v) { volReleaseBias = v; }
    int16_t volAttackBiasGet() const { return volAttackBias; }
    int16_t volDecayBiasGet() const { return volDecayBias; }
    int16_t volSustainBiasGet() const { return volSustainBias; }
    int16_t volReleaseBiasGet() const { return volReleaseBias; }
    void filAttackBiasSet(int16_t v) { filAttackBias = v; }
    void filDecayBiasSet(int16_t v) { filDecayBias = v; }
    void filSustainBiasSet(int16_t v) { filSustainBias = v; }
    void filReleaseBiasSet(int16_t v) { filReleaseBias = v; }
    int16_t filAttackBiasGet() const { return filAttackBias; }
    int16_t filDecayBiasGet() const { return filDecayBias; }
    int16_t filSustainBiasGet() const { return filSustainBias; }
    int16_t filReleaseBiasGet() const { return filReleaseBias; }
    void cc1Set(uint8_t v) { cc1 = v; }
    uint8_t cc1Get() const { return cc1; }
    void vibRateBiasSet(int16_t v) { vibRateBias = v; }
    void vibDepthBiasSet(int16_t v) { vibDepthBias = v; }
    void vibDelayBiasSet(int16_t v) { vibDelayBias = v; }
    int16_t vibRateBiasGet() const { return vibRateBias; }
    int16_t vibDepthBiasGet() const { return vibDepthBias; }
    int16_t vibDelayBiasGet() const { return vibDelayBias; }
};
