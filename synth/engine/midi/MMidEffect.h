// What one MIDI message does to a module's parts, told without playing it.
//
// The module answers (MMidModuleGs::effectOf) from the same decoding its
// handlers use, so whoever must judge messages before they play (the
// plug-in's queue, when a host gives more events at once than it holds)
// judges them as the parts will take them. The answer names the state the
// message sets (its key) and what kind of change it is; from the kind
// follow the keys the message reads when it plays:
//
//  kind               sets                              reads
//  kValue             key                               -
//  kProgram           key (the channel's program)       the channel's bank selects (0, 32)
//  kPedalDown         the channel's sustain (64)        -
//  kPedalUp           the channel's sustain (64)        the sustain: releases what it holds
//  kResetControllers  bend, 1, 11, 64, 66, 67           -
//  kNoteOn            a strike of `key` (a note)        program, mode, every GS part setting
//  kNoteOff           ends the newest strike of `key`   sustain (held or ended), mode
//  kNotesOff          ends every strike of the channel  -
//  kSoundOff          cuts every voice of the channel   -
//  kData              the selected (N)RPN's parameter   the selectors (98..101)
//  kReceive           key: a GS receive switch, the     everything (later messages
//                     mode or a controller assignment   are taken otherwise)
//  kMoves             key: a GS receive channel or      everything; ends the part's
//                     rhythm assignment                 strikes when it changes
//  kReset             what a reset sets (resetSets);    -
//                     ends every strike
//  kVoid              nothing: no part takes it         -
//
// Keys are per MIDI channel for channel messages (a part listens to one
// channel; the GS settings that move it read everything), per port and
// part for GS part settings, and one each for the master settings.
#pragma once

#include <cstdint>

struct MMidEffect
{
    enum Kind : uint8_t
    {
        kVoid,
        kValue,
        kProgram,
        kPedalDown,
        kPedalUp,
        kResetControllers,
        kNoteOn,
        kNoteOff,
        kNotesOff,
        kSoundOff,
        kData,
        kReceive,
        kMoves,
        kReset,
    };

    // Per channel: the 128 controllers, then pitch bend, program and mode.
    static constexpr uint16_t kBend = 128, kProgramKey = 129, kMode = 130, kPerChannel = 131;
    static constexpr uint16_t kChannels = 16;
    // Then master volume, pan, key shift and tune.
    static constexpr uint16_t kMasterVolume = kChannels * kPerChannel, kMasterPan = kMasterVolume + 1,
                              kMasterKeyShift = kMasterVolume + 2, kMasterTune = kMasterVolume + 3;
    // Then each port's parts' GS settings: 256 of the part block
    // (40 1x nn) and three of the second (40 4x 00, 01, 20).
    static constexpr uint16_t kGsFirst = kMasterVolume + 4, kGsPerPart = 259;
    static constexpr uint16_t kMaxPorts = 2, kMaxParts = 16;
    static constexpr uint16_t kKeys = kGsFirst + kMaxPorts * kMaxParts * kGsPerPart;

    static constexpr uint16_t cc(unsigned channel, unsigned n) { return uint16_t(channel * kPerChannel + n); }
    static constexpr uint16_t channelKey(unsigned channel, uint16_t k) { return uint16_t(channel * kPerChannel + k); }
    static constexpr uint16_t gsKey(unsigned port, unsigned part, unsigned parameter)
    {
        return uint16_t(kGsFirst + (port * kMaxParts + part) * kGsPerPart + parameter);
    }
    static constexpr bool isGsKey(uint16_t key) { return key >= kGsFirst; }
    // The keys a GS or GM reset sets: every GS setting and master setting,
    // and of each channel program, bend, mode and the controllers a part
    // starts from (bank selects, modulation, volume, pan, expression, the
    // pedals, the sound controllers and the (N)RPN selectors). Other
    // controllers keep their values.
    static constexpr bool resetSets(uint16_t key)
    {
        if (key >= kMasterVolume)
            return true;
        const unsigned n = key % kPerChannel;
        return n >= 128 || n == 0 || n == 1 || n == 7 || n == 10 || n == 11 || n == 32 || n == 64 || n == 66 ||
               n == 67 || (n >= 71 && n <= 78) || (n >= 98 && n <= 101);
    }

    Kind kind = kVoid;
    uint8_t channel = 0; // channel messages; for a GS part setting, the value it sets
    uint16_t key = 0;    // the key set; a note's number for kNoteOn and kNoteOff

    // The GS rhythm assignment of a part (a kMoves key).
    static constexpr bool isRhythmKey(uint16_t key)
    {
        return key >= kGsFirst && (key - kGsFirst) % kGsPerPart == 0x15;
    }
};
