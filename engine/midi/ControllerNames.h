// MIDI controller names: the enum-list text of every "MIDI Controller ID"
// pin and the 128 names built from it once per process.
#pragma once

#include <string>

// The list of MIDI channel pins: "All" is -1, "1".."16" are 0..15.
extern const char* const kMidiChannelList;

// "<none>=-1,0 - Bank Select,..." as the pins list it.
const char* ControllerNameListText();

// Fills the 128 names once (later calls do nothing). Thread-safe.
void BuildControllerNameList();
// The name of controller n (0..127), "" outside that range.
const std::string& GetControllerName(int n);
