// The text form of a SoundFont control's value and the lists it offers.
//
// A value text is the file name, followed (once a file was loaded) by the
// channel text: for each of the 16 channels "," and bank, patch and on flag
// as "%3d %3d %1d" (the patch as a signed byte, so none reads -1), then a
// final ",".
//
// SoundFontRetireList keeps a file the control let go of until its DSP
// modules have let go of it too, so the last release, which frees the whole
// file, happens on the GUI thread and never on the audio thread.
#pragma once

#include <string>
#include <vector>

#include "modules/soundfont/SoundFontData.h"

namespace tw {

using SoundFontChannels = SoundFontData::Channel[SoundFontData::kChannels];

// Splits at the first comma when it is not the first character; the channel
// text keeps its leading comma.
void SplitSoundFontValue(const std::string& text, std::string& file, std::string& channels);
std::string FormatSoundFontChannels(const SoundFontChannels& channels);
// Reads a channel text. False when it holds no settings (127 characters or
// fewer, as after a fresh load): the records are then left alone. A group
// that is malformed (missing, not three numbers, out of range) gives that
// channel the default record (bank 0, patch 0, on); a missing comma never
// makes the reader go back to the start of the text.
bool ParseSoundFontChannels(const std::string& text, SoundFontChannels& channels);

// Menu command ids of the channel, bank and patch choices.
enum : int { kSoundFontChoiceFirst = 34927, kSoundFontChoiceCount = 200, kSoundFontUnload = 34924 };
// The command a "Bank" (bank true) or "Patch" plug value stands for, or 0
// when the value is no bank (0..199) or patch (0..127): such a value must
// not become an id that some other command answers.
int SoundFontChoiceCommand(bool bank, double value);

// "Bank %3d=%d" for each bank 0..128 holding something, joined by commas
// ("Bank 0" when none); "<none>" without a file.
std::string SoundFontBankList(const SoundFontData* sf);
// "%3d - %s=%d" for each playable patch of the bank ("<none>" when none).
std::string SoundFontPatchList(const SoundFontData* sf, int bank);

class SoundFontRetireList {
public:
  SoundFontRetireList() = default;
  SoundFontRetireList(const SoundFontRetireList&) = delete;
  SoundFontRetireList& operator=(const SoundFontRetireList&) = delete;
  ~SoundFontRetireList();
  // Takes over one reference of the caller's.
  void Retire(SoundFontData* sf);
  // Idle: releases the files only this list still holds. Returns how many
  // were freed.
  int Collect();
  size_t Size() const { return m_files.size(); }

private:
  std::vector<SoundFontData*> m_files;
};

}  // namespace tw
