/*
 * Decodes MIDI once, in the master, and replays the result on each voice copy. OnMidiData calls
 * the container's voice list for notes and queues channel messages through SendToChannelCopies;
 * HandleEvent later applies both kinds of event on the copy that holds them. Open must run before
 * the shared channel table is used, and Close drops the pointers to it.
 */
#include "engine/modules/ug_notesource.h"

#include "engine/graph/DocumentLink.h"

#include <algorithm>
#include <iterator>

#include "engine/master/TwAudioMaster.h"
#include "engine/midi/ControllerNames.h"
#include "engine/voices/Voice.h"
#include "engine/graph/ug_container.h"

ug_notesource::ug_notesource() {
  m_flags |= 0x2024;
  m_envelopes.reserve(10);
  SET_PROCESS_FUNC(&ug_notesource::CallSubProcess);
}

ug_notesource::~ug_notesource() { m_envelopes.clear(); }

void ug_notesource::HandleEvent(ug_event* e) {
  switch (e->eventType) {
    case UET_SUSPEND:
      if (auto* v = reinterpret_cast<Voice*>(e->parm2)) v->Suspend();
      break;
    case UET_MIDI: OnMidiData(e->timeStamp, e->parm1); break;
    case UET_NOTE_ON:
      // Stored before NoteOn runs, so an override that ends the note at once through
      // FreeVoiceAtBlockEnd already names the new note.
      m_note_on_clock = e->timeStamp;
      // Note events carry the channel in parm1, the note in parm3 and the velocity in parm2;
      // channel messages carry the channel in parm3.
      NoteOn(static_cast<int16_t>(e->parm1), e->parm3 & 0xFFFF, e->parm2 & 0xFFFF);
      break;
    case UET_NOTE_OFF: NoteOff(static_cast<int16_t>(e->parm1), e->parm3 & 0xFFFF, e->parm2 & 0xFFFF); break;
    case UET_NOTE_STEAL: NoteSteal(static_cast<int16_t>(e->parm1), e->parm3 & 0xFFFF, e->parm2 & 0xFFFF); break;
    case UET_PITCH_BEND: {
      // parm1 is already centred on zero: 4096 gives 0.5, -8192 gives -1.
      const float bend = static_cast<float>(e->parm1) / 8192.0f;
      // Kept for channels other than the current one too, so a later note there finds its bend
      // through ChannelBend.
      m_channel_bend[e->parm3 & 15] = bend;
      if ((e->parm3 & 15) == m_cur_channel) OnPitchBend(bend);
      break;
    }
    // The value counts 1/128 semitones: 256 gives 2.0, 320 gives 2.5.
    case UET_BEND_RANGE: m_channel_bend_range[e->parm3 & 15] = static_cast<float>(e->parm1) / 128.0f; break;
    case UET_CHANNEL_PROGRAM: OnProgramChange(e->parm3 & 15, e->parm1); break;
    case UET_CHANNEL_BANK: OnBankSelect(e->parm3 & 15, e->parm1); break;
    case UET_NOTE_ENDED: {
      // Unless the voice took another note since: the copy names the note
      // it ended by its note-on sample.
      auto* copy = reinterpret_cast<ug_base*>(e->parm2);
      const Voice* v = copy ? copy->GetVoice() : nullptr;
      // The note-on sample travelled as int32, so it is cast back to unsigned before comparing.
      if (v && parent_container && v->m_note_on_time == static_cast<uint32_t>(e->parm1))
        parent_container->ClearNoteOfSource(copy);
      break;
    }
    case UET_AFTERTOUCH:
      // The factor is 1/127, so full pressure, 127, becomes 1.0.
      if ((e->parm3 & 15) == m_cur_channel) OnAftertouch(static_cast<float>(e->parm1) * 0.007874016f);
      break;
    default: ug_base::HandleEvent(e);
  }
}

void ug_notesource::QueueMidiEvent(uint32_t time, int32_t message, UPlug* input) {
  if (IsMaster()) ug_base::QueueMidiEvent(time, message, input);  // clones drop MIDI
}

void ug_notesource::OnPlugStateChange(uint32_t time, connector* c, state_type s) {
  if (IsMaster() && plugs.size() > 1 && c->destination == plugs[1] && m_midi_in.channel != m_last_channel) {
    if (parent_container) parent_container->NoteOff(time, m_midi_in.channel < 0 ? 0 : m_midi_in.channel, -1, 64);
    OnChannelChanged();
    m_last_channel = m_midi_in.channel;
  }
  ug_base::OnPlugStateChange(time, c, s);
}

void ug_notesource::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&m_midi_in, DR_IN, DT_MIDI, "MIDI In", "0"));
  // OnPlugStateChange finds this pin as plugs[1], so it has to stay second in the list.
  list.push_back(
      InterfaceObject::Var(&m_midi_in.channel, DR_IN, DT_LIST, "Channel", "-1", kMidiChannelList, 3, "MIDI Channel"));
}

int ug_notesource::Open() {
  // Defaults for a copy that finds no channel table: centred bend and the standard range.
  std::fill(std::begin(m_channel_bend), std::end(m_channel_bend), 0.0f);
  std::fill(std::begin(m_channel_bend_range), std::end(m_channel_bend_range), ChannelRecord{}.bendRange);
  if (!IsMaster()) {
    m_sort_order -= 1;
    m_channels = static_cast<ug_notesource*>(GetOriginal())->m_channels;
    TakeChannelTable();
    return ug_base::Open();
  }
  ug_base::Open();
  // The present members go into m_own_kept first and are then read back from whichever block
  // KeptFromMidi returns, so they survive unchanged when that is m_own_kept itself.
  m_own_kept = KeptChannels{};
  m_own_kept.dataEntry = m_data_entry;
  m_own_kept.paramNumber = m_param_number;
  std::copy(std::begin(m_hold), std::end(m_hold), std::begin(m_own_kept.hold));
  m_kept = KeptFromMidi(m_own_kept);
  m_channels = m_kept->channels;
  m_data_entry = m_kept->dataEntry;
  m_param_number = m_kept->paramNumber;
  std::copy(std::begin(m_kept->hold), std::end(m_kept->hold), std::begin(m_hold));
  TakeChannelTable();
  // Clones opened before the master (none in practice) take the table now.
  for (ug_base* c = m_next_clone; c; c = c->m_next_clone) {
    auto* copy = static_cast<ug_notesource*>(c);
    copy->m_channels = m_channels;
    copy->TakeChannelTable();
  }
  return 0;
}

// Without a table the present values stay. Pressure is not taken over, as the copies keep no value
// per channel for it.
void ug_notesource::TakeChannelTable() {
  if (!m_channels) return;
  for (int ch = 0; ch < 16; ++ch) {
    m_channel_bend[ch] = m_channels[ch].bend;
    m_channel_bend_range[ch] = m_channels[ch].bendRange;
  }
}

void ug_notesource::Close() {
  if (IsMaster()) {
    // The table may lie inside the master's own m_own_kept, so no clone may keep a pointer to it
    // past this point.
    for (ug_base* c = m_next_clone; c; c = c->m_next_clone) static_cast<ug_notesource*>(c)->m_channels = nullptr;
    m_channels = nullptr;
    m_kept = nullptr;
  }
  ug_base::Close();
}

void ug_notesource::SendToChannelCopies(int channel, int32_t type, int32_t p1) {
  // The walk starts at this module and only goes forward, so it reaches every copy only when
  // called on the master. Each copy makes its own event, but all carry this module's clock.
  for (ug_base* m = this; m; m = m->m_next_clone) m->AddEvent(m->MakeEvent(m_clock, type, p1, 0, channel), true);
}

void ug_notesource::FreeVoiceAtBlockEnd() {
  if (!GetVoice() || !m_audio_master) return;
  // The note is named by its own note-on sample, as this copy's events
  // told it. The voice's record cannot name it: the master decodes a
  // piece's MIDI before the copies play it, so by the time this copy meets
  // its note's end the voice may already hold a note given later in the
  // block, and that note's record would be freed under it.
  ug_base* master = GetOriginal();
  const uint32_t blockEnd = m_audio_master->m_block_start_clock + static_cast<uint32_t>(EngineBlockSize());
  // The pointer is converted to ug_base* before the integer cast because HandleEvent casts it back
  // to exactly that type.
  master->AddEvent(master->MakeEvent(blockEnd, UET_NOTE_ENDED, static_cast<int32_t>(m_note_on_clock),
                                     reinterpret_cast<intptr_t>(static_cast<ug_base*>(this))),
                   true);
}

void ug_notesource::SetBendRange(int channel) {
  // The table serves copies that open later; the event serves those running now, at its sample.
  if (m_channels) m_channels[channel].bendRange = static_cast<float>(m_data_entry) / 128.0f;
  SendToChannelCopies(channel, UET_BEND_RANGE, m_data_entry);
}

// The status is in the lowest byte, then the two data bytes: 0x00643C90 is a note-on for channel
// 0, note 60, velocity 100. Without a container notes are dropped, but controllers are still
// tracked.
void ug_notesource::OnMidiData(uint32_t time, int32_t message) {
  const int status = message & 0xFF;
  if (status < 0x80) return;
  const int data1 = (message >> 8) & 0x7F;
  const int data2 = (message >> 16) & 0x7F;
  const int channel = status & 0x0F;
  int kind = status & 0xF0;
  // MIDI defines a note-on with velocity 0 as a note-off.
  if (kind == 0x90 && data2 == 0) kind = 0x80;
  VoiceList* voices = parent_container;
  switch (kind) {
    case 0x80:
      if (!voices) break;
      if (m_hold[channel])
        voices->HoldNote(time, channel, data1);
      else
        voices->NoteOff(time, channel, data1, data2);
      break;
    case 0x90:
      if (voices) voices->NoteOn(time, channel, data1, data2, m_mono_mode ? 0 : -1);
      break;
    case 0xB0:
      switch (data1) {
        // Bank 0 on channel 9, the General MIDI drum channel, is sent as 128, which no 7-bit bank
        // value can equal.
        case 0: SendToChannelCopies(channel, UET_CHANNEL_BANK, (channel == 9 && data2 == 0) ? 128 : data2); break;
        case 6:
          if (m_param_number == 0) {
            SetDataEntryMsb(m_data_entry, data2);
            SetBendRange(channel);
          }
          break;
        case 38:
          if (m_param_number == 0) {
            SetDataEntryLsb(m_data_entry, data2);
            SetBendRange(channel);
          }
          break;
        case 64:
        case 69:
          // Both pedals share one flag per channel. Notes are released only on the change from
          // down to up, so repeated low values do nothing.
          if (data2 >= 64) {
            m_hold[channel] = 1;
          } else if (m_hold[channel]) {
            m_hold[channel] = 0;
            if (voices) voices->ReleaseSustainedNotes(time, channel);
          }
          break;
        case 98:
        // Selecting an NRPN deselects RPN 0, so data entry meant for it does not alter the bend
        // range.
        case 99: m_param_number = -1; break;
        case 100: SetParamNumberLsb(m_param_number, data2); break;
        case 101: SetParamNumberMsb(m_param_number, data2); break;
        case 120:
        case 123:
          if (voices) voices->NoteOff(time, channel, -1, 64);
          break;
        default: break;
      }
      // Copied back after each controller, because Close only drops the pointer and saves nothing.
      if (m_kept) {
        m_kept->dataEntry = m_data_entry;
        m_kept->paramNumber = m_param_number;
        m_kept->hold[channel] = m_hold[channel];
      }
      break;
    case 0xC0: SendToChannelCopies(channel, UET_CHANNEL_PROGRAM, data1); break;
    case 0xD0:
      if (m_channels) m_channels[channel].aftertouch = static_cast<float>(data1) * 0.007874016f;
      SendToChannelCopies(channel, UET_AFTERTOUCH, data1);
      break;
    case 0xE0: {
      // Centre is data2 = 64, data1 = 0: 64 * 128 - 8192 = 0. The extremes are -8192 and 8191.
      const int bend = data1 + data2 * 128 - 8192;
      if (m_channels) m_channels[channel].bend = static_cast<float>(bend) / 8192.0f;
      SendToChannelCopies(channel, UET_PITCH_BEND, bend);
      break;
    }
    default: break;
  }
}
