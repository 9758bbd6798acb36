/*
 * Builds the plug lists of the two sound-card modules, tying each plug to one slot of the module's
 * pointer array and naming it from a shared table.
 */
#include "modules/io/ug_soundcard_io.h"

namespace {
const char* const kChannelNames[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
// The loops below index the name table without a check of their own.
static_assert(sizeof(kChannelNames) / sizeof(kChannelNames[0]) == ug_soundcard_in::kChannels);
}  // namespace

void ug_soundcard_in::ListPlugs(std::vector<InterfaceObject>& list) {
  for (int i = 0; i < kChannels; ++i)
    list.push_back(InterfaceObject::Audio(&m_out[i], DR_OUT, kChannelNames[i], "", 0));
}

void ug_soundcard_out::ListPlugs(std::vector<InterfaceObject>& list) {
  for (int i = 0; i < kChannels; ++i)
    list.push_back(InterfaceObject::Audio(&m_in[i], DR_IN, kChannelNames[i], "", IO_NO_POLYPHONY));
}
