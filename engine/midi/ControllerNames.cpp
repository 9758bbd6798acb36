/*
 * Turns one comma-separated list of MIDI controllers into a table of 128 names, indexed by
 * controller number. BuildControllerNameList fills the table once and GetControllerName reads it
 * without a lock, so the build must have finished before the first lookup; until then the names
 * are empty. The same list text is also handed out unparsed.
 */
#include "engine/midi/ControllerNames.h"

#include <array>
#include <cstdio>
#include <mutex>

#include "platform/classlib/Text.h"

const char* const kMidiChannelList = "All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";

namespace {
// An entry without = takes the number after that of the entry before it, so adding or removing one
// shifts those that follow, up to the next =. A comma or = inside a name would split it.
const char* const kControllerList =
    "<none>=-1,0 - Bank Select,1 - Mod Wheel,2 - Breath,3,4 - Foot pedal,5 - Portamento Time,6 - Data Entry "
    "Slider,7 - Volume,8 - Balance,9,10 - Pan,11 - Expression,12 - Effect 1 Control,13 - Effect 2 "
    "Control,14,15,16 - General Purpose Slider,17 - General Purpose Slider,18 - General Purpose Slider,19 - "
    "General Purpose Slider,20,21,22,23,24,25,26,27,28,29,30,31,32,33 - Mod Wheel LSB=33,34 - Breath LSB,35 - "
    "LSB,36 - Foot LSB,37 - Portamento Time LSB,38 - Data Entry Slider LSB,39 - Volume LSB,40 - Balance "
    "LSB,41,42 - Pan LSB=42,43 - Expression LSB,44 - Effect 1 LSB,45 - Effect 2 LSB,46,47,48 - General Purpose "
    "LSB=48,49 - General Purpose LSB,50 - General Purpose LSB,51 - General Purpose "
    "LSB,52,53,54,55,56,57,58,59,60,61,62,63,64 - Hold Pedal=64,65 - Portamento,66 - Sustenuto,67 - Soft "
    "pedal,68 - Legato,69 - Hold 2 Pedal,70 - Sound Variation,71 - Sound Timbre,72 - Release Time,73 - Attack "
    "Time,74 - Sound Brightness,75 - Sound Control,76 - Sound Control,77 - Sound Control,78 - Sound Control,79 - "
    "Sound Control,80 - General Purpose button,81 - General Purpose button,82 - General Purpose button,83 - "
    "General Purpose button,84,85,86,87,88,89,90,91 - Effects Level,92 - Tremelo Level,93 - Chorus Level,94 - "
    "Celeste level,95 - phaser level,96 - Data button Increment,97 - data button decrement,98/99 - "
    "NRPN=99,100/101 - RPN=101,102=102,103,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118,119,120 - "
    "All sound off,121 - All controllers off,122 - local keybord on/off,123 - All notes off,124 - Omni Off,125 - "
    "Omni on,126 - Monophonic,127 - Polyphonic";

std::array<std::string, 128>& Names() {
  static std::array<std::string, 128> names;
  return names;
}
std::once_flag g_built;

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  size_t b = s.find_last_not_of(' ');
  // The npos test covers an empty or all-blank text, where substr would throw.
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}
}  // namespace

const char* ControllerNameListText() { return kControllerList; }

void BuildControllerNameList() {
  std::call_once(g_built, [] {
    auto& names = Names();
    // Each number starts as its own name, for those the list skips: "98/99 - NRPN=99" jumps from
    // 97 to 99, so 98 keeps its digits.
    for (int i = 0; i < 128; ++i) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%3d", i);
      names[i] = buf;
    }
    std::string text = kControllerList;
    int index = -1;
    size_t start = 0;
    while (start <= text.size()) {
      size_t comma = text.find(',', start);
      if (comma == std::string::npos) comma = text.size();
      std::string entry = text.substr(start, comma - start);
      start = comma + 1;
      std::string name = entry;
      size_t eq = entry.find('=');
      if (eq != std::string::npos) {
        name = entry.substr(0, eq);
        index = platform::TextToInt32(entry.substr(eq + 1));
      } else {
        ++index;
      }
      // The first entry sets index to -1, so it stores no name, and the next one, "0 - Bank
      // Select", counts up to 0.
      if (index >= 0 && index < 128) names[index] = Trim(name);
      if (comma == text.size()) break;
    }
  });
}

const std::string& GetControllerName(int n) {
  static const std::string empty;
  if (n < 0 || n > 127) return empty;
  return Names()[n];
}
