// Reading a MIDI file for a module: through the application (a file on
// disk first, then a file embedded in the project) when the engine runs
// inside one, else by its full path. Not for the audio thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TwAudioMaster;

namespace tw {

enum class MidiFileRead { kOk, kMissing, kTooLarge };

// Files above this size are refused before anything is allocated.
constexpr uint64_t kMaxMidiFileBytes = uint64_t(64) << 20;

MidiFileRead ReadMidiFile(TwAudioMaster* master, const std::string& name, std::vector<uint8_t>& bytes);

}  // namespace tw
