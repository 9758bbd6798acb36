// MSynMapGs: the synth's GS drum map. A drum part hands it every note on and
// note off; the map starts and ends the drum voices under a record of its
// own (copied from the part at every note), with note overlap off so that a
// new hit of a note fades the earlier voices of that note. Preset loading
// stays with the part (the kit goes into the part's region set).
//
// Real-time status: note entries run on the audio thread; no allocation.
#pragma once

#include <cstdint>

#include "synth/engine/midi/MMidEvent.h"
#include "synth/engine/midi/MMidMapGs.h"
#include "synth/engine/voices/MSynVoiceInfo.h"

class MSynModuleGs;
class MSynPartGs;
class MSynVoices;

class MSynMapGs : public MMidMapGs
{
  public:
    MSynMapGs(int port, int map, MSynModuleGs* module);
    ~MSynMapGs() override;

    // Program and banks 0; the tone map-0 number is kept.
    int initialize() override;
    virtual int noteOffSet(MMidEvent* e, MSynPartGs* part);
    virtual int noteOnSet(MMidEvent* e, MSynPartGs* part);

    MSynVoiceInfo& infoGet() { return info_; }

  private:
    MSynVoiceInfo info_;
    MSynVoices* voices_;
};
