// ug_vst_in: "VST Input", the module that brings the host into the graph.
//
// Plug 0 "MIDI Out" carries the host's MIDI (the plug-in object writes it
// there before each block, SendHostMidi); plugs 1.. are audio outputs, plug
// i carrying host input channel i - 1. Before every host block the plug-in
// object hands over the host's input pointers (SetInputBuffers); the
// process function copies each piece of the host block into the plug
// buffers and walks the host pointers on, so a host block cut into several
// engine pieces delivers every sample exactly once. Plugs beyond the host's
// channel count get no host pointer and stay silent.
//
// Every quarter second of sample time the module switches the master's
// deferral of UI messages on, so GUI messages are handled on the audio
// thread at block starts while the engine runs.
//
// Real-time: everything but the constructor, Open and Close runs on the
// audio thread without allocation; the pointer array is sized at Open.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "engine/graph/ug_base.h"

namespace tw {
class IVstHostIo;
}

class ug_vst_in : public ug_base {
public:
  ug_vst_in() = default;
  ~ug_vst_in() override;

  ug_base* Create() override { return new ug_vst_in; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void Close() override;

  // Takes the host's input channel pointers for the next host block (audio
  // thread, before ProcessSamples). Plugs beyond channels get none.
  void SetInputBuffers(float* const* inputs, int channels);

  // Delivers one host MIDI message at the given clock to every module fed
  // by "MIDI Out", then (WakeMidiDestinations) wakes them. Audio thread.
  void SendHostMidi(uint32_t time, int32_t message) const { midi_out.Send(time, message); }
  void WakeMidiDestinations();

  // Number of audio plugs (host channels this module can take).
  int AudioPlugCount() const { return GetPlugCount() > 0 ? GetPlugCount() - 1 : 0; }

private:
  void ProcessInput(int start, int count);
  void OnQuarterSecond();
  void Withdraw();

  midi_output midi_out;
  std::vector<const float*> m_host_inputs;  // one per audio plug, null: no host channel
  std::vector<float*> m_buffers;            // the audio plugs' sample blocks
  tw::IVstHostIo* m_host = nullptr;
};

// The quarter-second interval of the UI deferral callback for a rate: the
// rate truncated to an integer, divided by 4 (at least 1 sample).
int VstInputCallbackInterval(float sampleRate);
