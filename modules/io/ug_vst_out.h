// ug_vst_out: "VST Output", the module that hands the graph to the host.
//
// Plug 0 "MIDI In" collects MIDI for the host; plugs 1.. are audio inputs,
// plug i feeding host output channel i - 1. Before every host block the
// plug-in object hands over the host's output pointers and says whether
// this host call replaces the buffers (processReplacing) or adds to them
// (the accumulating process call); the choice is made per host call, so a
// host that mixes the two calls gets each call's own behaviour. Each piece
// of the host block is copied or added and the host pointers walk on.
// Plugs beyond the host's channel count get no host pointer.
//
// MIDI that reaches "MIDI In" is kept in a fixed ring of 400 events until
// the plug-in object takes it after the block (events dated beyond the
// block stay for the next one). When the ring is full a new event is
// refused and counted; unread events are never overwritten.
//
// Real-time: everything but the constructor, Open and Close runs on the
// audio thread without allocation.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "engine/modules/ug_midi_device.h"

namespace tw {
class IVstHostIo;
}

class ug_vst_out : public ug_midi_device {
public:
  static constexpr int kMidiRingSize = 400;

  ug_vst_out();
  ~ug_vst_out() override;

  ug_base* Create() override { return new ug_vst_out; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void Close() override;
  void OnMidiData(uint32_t time, int32_t message) override;

  // Takes the host's output channel pointers for the next host block and
  // whether this block replaces (true) or adds to (false) the host's
  // samples (audio thread, before ProcessSamples).
  void SetOutputBuffers(float* const* outputs, int channels, bool replacing);

  // Reading the MIDI ring (audio thread, after the block). Peek gives the
  // oldest unread event; false when none.
  bool PeekMidi(MidiEvent& e) const;
  void TakeMidi();
  bool HasUnreadMidi() const { return m_read != m_ring.WriteIndex(); }
  // Events refused since open because the ring was full.
  int DroppedMidiCount() const { return m_dropped; }

  int AudioPlugCount() const { return GetPlugCount() > 0 ? GetPlugCount() - 1 : 0; }

private:
  void ProcessOutput(int start, int count);
  void Withdraw();

  MidiEventRing m_ring;
  int m_read = 0;
  int m_dropped = 0;
  bool m_replacing = true;
  std::vector<float*> m_host_outputs;  // one per audio plug, null: no host channel
  tw::IVstHostIo* m_host = nullptr;
};
