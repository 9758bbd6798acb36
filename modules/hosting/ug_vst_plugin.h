// ug_vst_plugin ("VST Plugin"): the DSP side of a hosted VST 2 plug-in.
//
// Each process call feeds the plug-in (a VST_Wrapper loaded by the document
// side) with the samples of the module's audio inputs and with the MIDI
// queued on "MIDI In", calls its processing function and passes its audio
// on. MIDI the plug-in sends back (SendPluginMidi) leaves through "MIDI Out".
//
// The audio plugs (one input per plug-in input, one output per plug-in
// output) are added by the document side; the module finds them by data
// type at Open.
//
// Work-arounds for faulty plug-ins:
// - "ProcessReplacing Fix": the accumulating process function (outputs
//   cleared first) even when the plug-in can replace;
// - "Data Alignment Fix": the plug-in is only ever called with 32 samples
//   from private buffers. Output then starts with 32 samples of silence:
//   audio and MIDI both come out 32 samples late (LatencySamples(), told
//   to the plug-in object when the module opens, so the host hears of it).
//
// MIDI reaching "MIDI In" waits in a queue kept in time order, whatever
// order it comes in (the host's events of a later call may lie before ones
// already queued): each call of the plug-in gets the messages due in it, in
// time order, with deltas inside the call (a message already late goes at
// the call's first sample). Deltas of the MIDI the plug-in sends back are
// held inside the call it is sent from.
//
// Real-time: everything reached from Process runs on the audio thread and
// allocates nothing. Incoming MIDI waits in a queue and is handed over in an
// event block, both sized at Open to what the plug-in's entry takes in one
// host call (TwAudioMaster::HostEventCapacity), so every message the host
// gives reaches the plug-in; a queue that still runs full never loses a
// note-off to it while it holds anything else, and what is lost is counted. MIDI the plug-in sends outside its
// processing call (from its editor thread) goes through a single-producer
// queue that the next process call empties.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "engine/midi/TimedMidiQueue.h"
#include "engine/graph/ug_base.h"
#include "platform/vst2/VstEventBlock.h"

class VST_Wrapper;
namespace tw {
class IVstHostIo;
}

// One parameter of the hosted plug-in as MIDI automation sees it. The
// document side owns these and may change the controller and NRPN numbers
// (then it sends notification 8 so the module rebuilds its map); the
// audio thread writes the 14-bit value and the changed mark, which the
// GUI thread reads.
struct HostedParameter {
  int32_t index = 0;                // the plug-in's parameter index
  std::atomic<int> controller{-1};  // 0..127; anything else: not learned
  std::atomic<int> nrpn{-1};        // with controller 99 (NRPN) or 101 (RPN)
  std::atomic<int> value14{0};
  std::atomic<bool> changedByMidi{false};
};

class ug_vst_plugin : public ug_base {
public:
  // The fewest messages the MIDI queue holds (the capacity at the smallest
  // host blocks).
  static constexpr size_t kMidiCapacity = tw::kHostEventFloor;
  static constexpr size_t kPluginMidiCapacity = 256;
  static constexpr int kAlignBlock = 32;

  ug_vst_plugin();
  ~ug_vst_plugin() override;
  ug_base* Create() override { return new ug_vst_plugin; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void Close() override;
  void QueueMidiEvent(uint32_t time, int32_t message, UPlug* input) override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  // Plugs made from a document: the audio plugs sit between "MIDI Out"
  // and the three switches, as many as the plug-in has; the switches are
  // bound to their variables here.
  void AllocateAudioBuffers() override;

  // Set by the document side before the graph opens; null: the module
  // passes nothing.
  void SetWrapper(VST_Wrapper* wrapper) { m_wrapper = wrapper; }
  // The parameters MIDI automation can reach (owned by the document side,
  // set before the graph opens).
  void SetParameters(const std::vector<HostedParameter*>* parameters) { m_parameters = parameters; }
  void HandleNotification(int code, int value) override;
  void HandleEvent(ug_event* e) override;
  // MIDI the plug-in sends (audioMasterProcessEvents), any thread.
  void SendPluginMidi(const VstEvents* events);
  // The host's time as the engine sees it at this module's sample
  // (audioMasterGetTime). Only inside this module's call of the plug-in
  // (the engine's time record belongs to the audio thread): elsewhere, and
  // when the host gives no time, null.
  VstTimeInfo* HostTime(int32_t filter);
  // audioMasterSetTime: handed on to the host that runs the engine.
  void PassTimeToHost(VstTimeInfo* time);

  int LatencySamples() const { return m_alignment_fix ? kAlignBlock : 0; }
  size_t MidiDropped() const { return m_midi.Lost() + (m_events ? m_events->dropped() : 0); }
  size_t MidiCapacity() const { return m_midi.Capacity(); }
  size_t PluginMidiDropped() const { return m_plugin_midi_dropped.load(); }

  midi_input m_midi_in;
  midi_output m_midi_out;
  bool m_replacing_fix = false;
  bool m_alignment_fix = false;
  bool m_midi_automation = false;

private:
  struct ControllerLink {
    int controller;
    HostedParameter* parameter;
  };

  void BuildControllerMap();
  bool HasController(int controller) const;
  void OnController(int controller, int value);
  void ChooseProcess();
  void CollectMidi(uint32_t blockStart, int n);
  void CallPlugin(float** inputs, float** outputs, int n);
  void SendQueuedPluginMidi();
  void WithdrawLatency();
  void ProcessDirect(int pos, int n);
  void ProcessAligned(int pos, int n);

  VST_Wrapper* m_wrapper = nullptr;
  tw::IVstHostIo* m_host = nullptr;            // where the latency was registered
  std::vector<float*> m_inputs, m_outputs;     // the audio plugs' sample blocks
  std::vector<float*> m_in_ptrs, m_out_ptrs;   // handed to the plug-in
  std::vector<float> m_stage_in, m_stage_out;  // 64 floats per channel
  int m_fill = 0;
  int m_read = 0;
  bool m_replacing = false;
  bool m_aligned = false;

  tw::TimedMidiQueue m_midi;
  std::unique_ptr<platform::vst2::VstEventBlock> m_events;

  const std::vector<HostedParameter*>* m_parameters = nullptr;
  std::vector<ControllerLink> m_links;  // capacity 4 per parameter, from Open
  // The RPN or NRPN that data entry drives (-1: none), as MIDI selected
  // it; kept by the document object through a rebuilt engine.
  struct SelectedNumber {
    int rpn = -1;
    int nrpn = -1;
  };
  SelectedNumber m_own_selected;
  SelectedNumber* m_selected = &m_own_selected;

  // The plug-in's own MIDI: sent at once while it processes on the audio
  // thread, else queued (one producer, the audio thread consumes).
  uint32_t m_call_start = 0;  // the clock of the plug-in call's first sample
  int m_call_frames = 0;      // and its length
  bool m_sent_plugin_midi = false;
  std::array<int32_t, kPluginMidiCapacity> m_plugin_midi{};
  std::atomic<size_t> m_plugin_midi_write{0};
  std::atomic<size_t> m_plugin_midi_read{0};
  std::atomic<size_t> m_plugin_midi_dropped{0};
};
