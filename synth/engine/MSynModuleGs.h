// MSynModuleGs: qn-0's synth engine as one object.
//
// It is at once the GS MIDI module (MMidModuleGs: channel and system
// exclusive messages, master settings, GS and GM resets, parts and drum
// maps) and the wavetable voice pool (MSynVoicesWtbl: voices, the
// sound-file reader slot and the part's region set). Before the MIDI layer
// initialises, the module fills the part slot with a sounding MSynPartGs and
// the drum-map slots with MSynMapGs, so every note, controller and program
// change reaches sound generation. Slots a derived class (the product core)
// filled earlier are kept.
//
// Sizes of this edition: 1 port, 1 part, 1..2 drum maps, 1..4 voices, one
// mono output, one sound-file slot.
//
// Use (the plug-in's call sequence):
//   MSynModuleGs synth(1, 1, 2, 4, 1, 1, 1);
//   synth.initialize();              // 0 or a result code (18, 13)
//   synth.sampleRateSet(rate);       // not on the audio thread while rendering
//   synth.blockSizeSet(maxBlock);    //   (both allocate)
//   synth.fileOpen(0, path);         // reads the file: never on the audio thread
//   // then a program change (MIDI or programChangeSet_ on the part) loads the preset
//   // audio thread, per sub-block, events first at their sample offsets:
//   synth.channelMessageSet(&event); synth.systemExclusiveMessageSet(&sysex);
//   synth.processReplacing(nullptr, outputs, count);  // count <= block size
//
// Threads: none and no locks; the caller serialises every call (render,
// MIDI, parameters and file operations must never overlap). MIDI entries and
// the render entry never allocate, lock or touch files; initialize,
// sampleRateSet, blockSizeSet, fileOpen and fileClose may.
//
// Output: the overwrite ring tail plus the sum of the voices, mono, in the
// float scale where a full-scale 16-bit sample at 0 dB gain is 1.0.
#pragma once

#include "synth/engine/midi/MMidModuleGs.h"
#include "synth/engine/voices/MSynVoicesWtbl.h"

class MSynPartGs;
class MSynMapGs;

class MSynModuleGs : public MMidModuleGs, public MSynVoicesWtbl
{
  public:
    MSynModuleGs(int ports, int parts, int maps, int voices, int outputs, int mixChannels, int slots);
    ~MSynModuleGs() override;

    // Creates the parts and drum maps still missing, initialises the voice
    // pool and then the MIDI module (GS reset, device ID 16). 0, 18 or 13.
    int initialize() override;

    // Part switch words (bit 1 pitch envelope, bit 2 vibrato/mod LFO ...);
    // out-of-range or empty slots are ignored.
    void oscLevelSet(int port, int part, int value) override;
    void ampLevelSet(int port, int part, int value) override;
    void filLevelSet(int port, int part, int value) override;
    // Only bus 0 exists: recomputes the part's gains and its voices'.
    void busSet(int port, int part, int bus) override;

    // The synth part in a slot, or null.
    MSynPartGs* synPartGet(int port, int part) const;
    MSynMapGs* synMapGet(int port, int map) const;
};
