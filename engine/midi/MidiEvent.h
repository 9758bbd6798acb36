// MIDI inside the engine, and small helpers many modules share.
//
// A MIDI message travels packed as status | data1 << 8 | data2 << 16. A
// midi_output delivers it to every MIDI input it feeds whose channel filter
// lets it pass (-1 all channels, 0..15 one channel; system messages always
// pass), as a UET_MIDI event on the receiving module. Data bytes are masked
// to 7 bits where MIDI enters the graph (PackMidi).
#pragma once

#include <cstdint>
#include <vector>

class UPlug;

struct MidiEvent {
  int32_t timeStamp = 0;
  int32_t reserved = 0;
  int32_t message = 0;  // status | data1 << 8 | data2 << 16
};

// Packs a message from raw bytes, keeping the data bytes to 7 bits.
inline int32_t PackMidi(uint8_t status, uint8_t data1, uint8_t data2) {
  return int32_t(status) | int32_t(data1 & 0x7F) << 8 | int32_t(data2 & 0x7F) << 16;
}

class MidiEventRing {
public:
  MidiEventRing() { SetSize(400); }
  void SetSize(int n);
  void Put(const MidiEvent& e);
  MidiEvent Peek(int index) const;
  MidiEvent Get(int& index);
  int Size() const { return m_size; }
  int WriteIndex() const { return m_write; }

private:
  int m_read = 0;
  int m_write = 0;
  int m_size = 0;
  std::vector<MidiEvent> m_entries;
};

struct midi_input {
  UPlug* plug = nullptr;
  int16_t channel = -1;  // -1 all channels
  bool Accepts(int32_t message) const;
};

struct midi_output {
  UPlug* plug = nullptr;
  // Delivers the event to every connected MIDI input that takes it.
  // Audio thread.
  void Send(const MidiEvent& e) const;
  void Send(uint32_t time, int32_t message) const;
};

// Logic level with hysteresis: off -> on above 1/3, on -> off below 1/6.
// Returns true when the level changed.
bool GateHysteresis(float x, bool& state);

inline void SetParamNumberLsb(int& value, int data) { value = data + (value & 0x3F80); }
inline void SetDataEntryLsb(int& value, int data) { value = data + (value & 0x3F80); }
inline void SetParamNumberMsb(int& value, int data) { value = (data << 7) | (value & 0x7F); }
inline void SetDataEntryMsb(int& value, int data) { value = (data << 7) | (value & 0x7F); }
inline float ControllerValueToFloat(int value14) { return static_cast<float>(value14) / 16256.0f; }

// Reverses the byte order of the first two 32-bit fields (id and length).
void ByteSwapChunkHeader(void* header8);
void ByteSwapFileChunkHeader(void* record);

// The x87 control words: the one at start-up, and the same with rounding
// toward zero and all exceptions masked. Modules never load them into the
// FPU inside a host; they convert with explicit truncation instead.
void InitFpuControlWords();
uint16_t SavedFpuControlWord();
uint16_t TruncatingFpuControlWord();
