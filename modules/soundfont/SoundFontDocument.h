// What the SoundFont DSP modules ("Soundfont Oscillator", "Soundfont
// Player") need of their document twin, the panel's SoundFont control: the
// loaded file, the channel the panel has selected and the panel's copy of
// the channels' bank and patch. The twin implements this next to
// tw::IDspDocument; a DSP module finds it on its document by a run-time
// cast and works without a file when there is none.
//
// Notifications the twin sends its DSP modules: kSoundFontChannelsChosen
// after the user picked a bank or patch, kSoundFontFileLoaded after a new
// file was loaded.
#pragma once

#include "modules/soundfont/SoundFontData.h"

namespace tw {

enum : int { kSoundFontChannelsChosen = 1, kSoundFontFileLoaded = 9 };

class ISoundFontDocument {
public:
  virtual ~ISoundFontDocument() = default;
  // The loaded file (null when none); the caller adds its own reference.
  virtual SoundFontData* GetSoundFontData() = 0;
  // The channel the panel shows (0 for the oscillator).
  virtual int GetSelectedChannel() const = 0;
  // The panel's bank and patch of a channel 0..15.
  virtual SoundFontData::Channel GetChannelRecord(int channel) const = 0;
};

}  // namespace tw
