// ug_notesource: DSP base of every note-driven module. The instance in
// voice 0 (the master) decodes MIDI from "MIDI In" and drives its
// container's voice list; the voice list answers with note events (note
// on, note off, fast release) queued on the note source of the chosen
// voice, so every voice's copy learns its own notes at exact sample times.
// Pitch bend, channel pressure, bank selects and program changes reach the
// copies as events at their sample too, and so does the bend range set by
// data entry: each copy keeps a channel's bend and bend range as of its own
// events, and takes a bank select or program change (OnBankSelect,
// OnProgramChange) in time order with its notes. The channel table
// (bend and bend range per MIDI channel as the master last decoded them) is
// allocated by the master at open and shared by its clones. Audio thread.
#pragma once

#include <memory>
#include <vector>

#include "engine/midi/MidiEvent.h"
#include "engine/graph/ug_base.h"

class ug_notesource : public ug_base {
public:
  struct ChannelRecord {
    float bend = 0.0f;        // -1 .. +0.99988
    float bendRange = 2.0f;   // semitones
    float aftertouch = 0.0f;  // channel pressure 0..1
  };

  ug_notesource();
  ~ug_notesource() override;

  void HandleEvent(ug_event* e) override;
  ug_base* Create() override { return new ug_notesource; }
  void QueueMidiEvent(uint32_t time, int32_t message, UPlug* input) override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void Close() override;

  virtual bool WantsVoiceClones() { return true; }
  bool IsPolyphonic() { return WantsVoiceClones(); }
  virtual void SubProcess(int /*start_pos*/, int /*sampleframes*/) {}
  virtual void OnChannelChanged() {}
  virtual void OnBankSelect(int /*channel*/, int /*bank*/) {}
  virtual void NoteOff(int /*channel*/, int /*note*/, int /*velocity*/) {}
  virtual void NoteSteal(int /*channel*/, int /*note*/, int /*velocity*/) {}
  virtual void NoteOn(int channel, int note, int /*velocity*/) {
    m_cur_channel = static_cast<int16_t>(channel);
    m_cur_note = static_cast<int16_t>(note);
  }
  virtual void OnMidiData(uint32_t time, int32_t message);
  virtual void OnAftertouch(float /*value*/) {}
  virtual void OnPitchBend(float /*value*/) {}
  // Drum triggers number the modules fed by each drum output.
  virtual void AssignOutputVoices() {}

  void AddEnvelope(ug_base* envelope) { m_envelopes.push_back(envelope); }
  void CallSubProcess(int start_pos, int sampleframes) { SubProcess(start_pos, sampleframes); }
  bool IsMaster() const { return !(m_flags & UGF_CLONE); }
  ChannelRecord* ChannelTable() const { return m_channels; }
  // Queues a channel message (pitch bend, channel pressure, bend range,
  // program change, bank select) on the master
  // and on every clone, at this module's clock. Each copy keeps the
  // channel's bend and takes the message when the channel is its current
  // one, both as of the message's sample in its own events: where the walk
  // of a piece stands when the master decodes the message does not matter.
  void SendToChannelCopies(int channel, int32_t type, int32_t p1);
  // The note this copy plays has ended by itself: its voice is free for new
  // notes from the end of this engine block on. The master takes that as an
  // event at that sample, before anything else there (the host's MIDI too),
  // so whether a note finds the voice free never depends on how far the
  // walk had gone when the copy ended its note (the master decodes a
  // piece's MIDI before its copies play the piece). The event names the
  // note by its note-on sample (m_note_on_clock): a voice that took a later
  // note meanwhile keeps it.
  void FreeVoiceAtBlockEnd();
  // The channel's bend (-1 .. +0.99988) as this copy's events told it.
  float ChannelBend(int channel) const { return m_channel_bend[channel & 15]; }
  // The channel's bend range in semitones as this copy's events told it.
  float ChannelBendRange(int channel) const { return m_channel_bend_range[channel & 15]; }
  // This copy's bends and bend ranges start as the channel table holds
  // them (what the last engine's MIDI left there). Build thread.
  void TakeChannelTable();

  midi_input m_midi_in;  // its channel is the "Channel" pin
  ChannelRecord* m_channels = nullptr;
  int16_t m_cur_channel = 0;
  int16_t m_cur_note = 0;
  // The sample of this copy's last note-on event: the note it plays.
  uint32_t m_note_on_clock = 0;
  int16_t m_mono_note_priority = 0;
  int16_t m_mono_mode = 0;
  int16_t m_retrigger = 0;
  int m_data_entry = 0;
  int m_param_number = 0;
  uint8_t m_hold[16] = {};
  std::vector<ug_base*> m_envelopes;
  int m_last_channel = -1;

private:
  // Data entry of RPN 0: the channel's table and every copy, in time order.
  void SetBendRange(int channel);
  // What MIDI gave the note source that outlives an engine (the
  // channels' bend, bend range, pressure and sustain pedal, the data entry
  // and the selected parameter number), kept by the document object
  // (IDspDocument::KeptState) so a rebuilt engine goes on from there: a
  // pedal held down through a stop and start holds the notes struck after
  // it, and its release releases them.
  struct KeptChannels {
    int32_t dataEntry = 0;
    int32_t paramNumber = 0;
    uint8_t hold[16] = {};
    ChannelRecord channels[16];
  };
  KeptChannels m_own_kept;  // the master's, where the document keeps none
  KeptChannels* m_kept = nullptr;
  float m_channel_bend[16] = {};
  float m_channel_bend_range[16] = {};
};
