/*
 * Collects timed MIDI and SysEx events into one VstEvents record for a single processing block.
 * Each add fills the next record of its own kind and appends that record's address to a shared
 * pointer list, so mixed events keep the order in which they were added. The list points into
 * member storage, so it is meaningful only while this object lives.
 */
#include "platform/vst2/VstEventBlock.h"

#include <climits>
#include <cstring>

namespace platform::vst2 {

VstEventBlock::VstEventBlock(size_t maxEvents, size_t sysexBytes)
    : midi_(maxEvents), sysex_(maxEvents), sysexBytes_(sysexBytes), maxEvents_(maxEvents) {
  // Even a maxEvents of 0 or 1 reserves two pointer slots.
  header_.assign(offsetof(VstEvents, events) + sizeof(VstEvent*) * (maxEvents > 2 ? maxEvents : 2), 0);
}

VstEvent** VstEventBlock::slots() { return reinterpret_cast<VstEvent**>(header_.data() + offsetof(VstEvents, events)); }

bool VstEventBlock::addMidi(VstInt32 deltaFrames, uint8_t status, uint8_t data1, uint8_t data2) {
  if (count_ >= maxEvents_) {
    ++dropped_;
    return false;
  }
  VstMidiEvent& e = midi_[midiCount_++];
  std::memset(&e, 0, sizeof(e));
  e.type = kVstMidiType;
  e.byteSize = sizeof(VstMidiEvent) - 2 * sizeof(VstInt32);  // size past type and byteSize
  e.deltaFrames = deltaFrames;
  e.midiData[0] = static_cast<char>(status);
  e.midiData[1] = static_cast<char>(data1);
  e.midiData[2] = static_cast<char>(data2);
  slots()[count_++] = reinterpret_cast<VstEvent*>(&e);
  return true;
}

bool VstEventBlock::addSysex(VstInt32 deltaFrames, const uint8_t* bytes, size_t size) {
  // sysexUsed_ never exceeds the pool size, so this subtraction cannot wrap, whereas sysexUsed_ +
  // size could for a huge size.
  if (count_ >= maxEvents_ || bytes == nullptr || size == 0 || size > sysexBytes_.size() - sysexUsed_ ||
      size > INT32_MAX) {
    ++dropped_;
    return false;
  }
  uint8_t* dst = sysexBytes_.data() + sysexUsed_;
  std::memcpy(dst, bytes, size);
  sysexUsed_ += size;
  VstMidiSysexEvent& e = sysex_[sysexCount_++];
  std::memset(&e, 0, sizeof(e));
  e.type = kVstSysExType;
  e.byteSize = sizeof(VstMidiSysexEvent) - 2 * sizeof(VstInt32);
  e.deltaFrames = deltaFrames;
  e.dumpBytes = static_cast<VstInt32>(size);
  e.sysexDump = reinterpret_cast<char*>(dst);
  slots()[count_++] = reinterpret_cast<VstEvent*>(&e);
  return true;
}

// Leaves dropped_ alone, so drops add up over the object's whole life.
void VstEventBlock::clear() { count_ = midiCount_ = sysexCount_ = sysexUsed_ = 0; }

VstEvents* VstEventBlock::events() {
  auto* ev = reinterpret_cast<VstEvents*>(header_.data());
  ev->numEvents = static_cast<VstInt32>(count_);
  ev->reserved = 0;
  return ev;
}

}  // namespace platform::vst2
