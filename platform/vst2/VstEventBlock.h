// A VstEvents block of fixed capacity that a host (or a plug-in sending MIDI
// to its host) fills for one processing block.
//
// All storage is allocated by the constructor: adding events and clearing
// allocate nothing, so the block may be filled on the audio thread. Events
// that do not fit (too many, or SysEx bytes beyond the byte pool) are dropped
// and counted, never grown into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vst2/AEffect.h"

namespace platform::vst2 {

class VstEventBlock {
public:
  explicit VstEventBlock(size_t maxEvents = 1024, size_t sysexBytes = 65536);
  VstEventBlock(const VstEventBlock&) = delete;
  VstEventBlock& operator=(const VstEventBlock&) = delete;

  // A short MIDI message (1 to 3 bytes; missing bytes are 0). False when full.
  bool addMidi(VstInt32 deltaFrames, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0);
  // A SysEx dump (the whole message, F0 ... F7), copied. False when it does not fit.
  bool addSysex(VstInt32 deltaFrames, const uint8_t* bytes, size_t size);
  void clear();

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  size_t dropped() const { return dropped_; }
  // The block to hand to effProcessEvents; valid until the next add or clear.
  VstEvents* events();

private:
  std::vector<VstMidiEvent> midi_;
  std::vector<VstMidiSysexEvent> sysex_;
  std::vector<uint8_t> sysexBytes_;
  std::vector<unsigned char> header_;  // VstEvents with maxEvents pointers
  size_t count_ = 0;
  size_t midiCount_ = 0;
  size_t sysexCount_ = 0;
  size_t sysexUsed_ = 0;
  size_t dropped_ = 0;
  size_t maxEvents_;

  VstEvent** slots();
};

}  // namespace platform::vst2
