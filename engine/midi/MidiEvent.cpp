/*
 * Filters packed MIDI messages and forwards them to connected inputs, keeps events in a ring, and
 * converts gate levels, chunk headers and x87 control words. A reader of the ring carries its own
 * index, which Get advances; at the write index there is nothing to read. Sending asks each
 * input's filter first, then queues the event on the module that owns the input.
 */
#include "engine/midi/MidiEvent.h"

#include <algorithm>
#include <cstring>

#include "engine/graph/UPlug.h"
#include "engine/graph/ug_base.h"

void MidiEventRing::SetSize(int n) {
  if (n < 1) n = 1;
  m_entries.assign(n, MidiEvent{});
  m_size = n;
  m_read = m_write = 0;
}

void MidiEventRing::Put(const MidiEvent& e) {
  m_entries[m_write] = e;
  m_write = (m_write + 1) % m_size;
}

MidiEvent MidiEventRing::Peek(int index) const {
  if (index < 0 || index >= m_size || index == m_write) return MidiEvent{};
  return m_entries[index];
}

MidiEvent MidiEventRing::Get(int& index) {
  if (index < 0 || index >= m_size || index == m_write) return MidiEvent{};
  MidiEvent e = m_entries[index];
  index = (index + 1) % m_size;
  m_read = index;
  return e;
}

bool midi_input::Accepts(int32_t message) const {
  const int status = message & 0xFF;
  // Status 0x93 has 3 in its low four bits and passes filters 3 and -1; 0xF8 passes every filter,
  // as its high four bits are 15.
  return channel == -1 || (status & 0x0F) == channel || (status >> 4) == 15;
}

void midi_output::Send(const MidiEvent& e) const { Send(static_cast<uint32_t>(e.timeStamp), e.message); }

void midi_output::Send(uint32_t time, int32_t message) const {
  if (!plug) return;
  for (connector* c : plug->connections) {
    UPlug* dest = c->destination;
    auto* in = static_cast<midi_input*>(dest->io_variable);
    // An input whose io_variable is null has no filter and gets every message.
    if (in && !in->Accepts(message)) continue;
    dest->UG->QueueMidiEvent(time, message, dest);
  }
}

// Between the limits the level stays as it was: 0.25 keeps on as on and off as off.
bool GateHysteresis(float x, bool& state) {
  if (state) {
    if (x < 0.16666667f) {
      state = false;
      return true;
    }
  } else if (x > 0.33333334f) {
    state = true;
    return true;
  }
  return false;
}

void ByteSwapChunkHeader(void* header8) {
  auto* b = static_cast<uint8_t*>(header8);
  std::reverse(b, b + 4);
  std::reverse(b + 4, b + 8);
}

void ByteSwapFileChunkHeader(void* record) { ByteSwapChunkHeader(record); }

namespace {
uint16_t g_saved_cw = 0x037F;
uint16_t g_trunc_cw = 0x0F7F;
}  // namespace

void InitFpuControlWords() {
#if defined(__x86_64__) || defined(__i386__)
  uint16_t cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  g_saved_cw = cw;
#endif
  // With the default 0x037F this gives 0x0F7F; on processors other than x86 that default is what
  // gets used.
  g_trunc_cw = static_cast<uint16_t>(g_saved_cw | 0x0C3F);
}

uint16_t SavedFpuControlWord() { return g_saved_cw; }
uint16_t TruncatingFpuControlWord() { return g_trunc_cw; }
