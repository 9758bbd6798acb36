/*
 * Plays the document's patterns as MIDI, one clock tick at a time. Tick is the heart: it queues
 * itself under internal sync, or is called from OnMidiMessage for each incoming clock. It sends
 * the clock, lets two cursors play their due events, and calls StartBar when the bar's length is
 * reached. StartBar chooses the next pattern and fills one of two bar buffers, so a cursor can
 * finish the old bar while the other begins the new one. Notes remember the transposition they
 * started with, so that their ends match.
 */
#include "modules/sequencer/ug_step_sequencer.h"

#include <cmath>

#include "engine/midi/ControllerNames.h"
#include "engine/graph/DocumentLink.h"

namespace {

// The tick length in samples is the sample rate divided by bpm x 0.4: at 120 BPM there are 48
// ticks a second, which at 44100 Hz is 918.75 samples each.
constexpr float kTicksPerBpm = 0.4f;  // 24 ticks a quarter note: bpm x 24 / 60
constexpr float kSlowestBpm = 1.0f;
constexpr float kFastestBpm = 300.0f;

int32_t ClampNote(int32_t n) { return n < 0 ? 0 : n > 127 ? 127 : n; }

}  // namespace

ug_step_sequencer::ug_step_sequencer() {
  m_tick_length.store(EngineSampleRate() / (120.0f * kTicksPerBpm));
  for (int32_t& n : m_note_memory) n = kNotSounding;
}

void ug_step_sequencer::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(
      InterfaceObject::Var(&m_midi_in.channel, DR_IN, DT_LIST, "Channel", "-1", kMidiChannelList, 3, "MIDI Channel"));
  list.push_back(InterfaceObject::Var(&m_midi_in, DR_IN, DT_MIDI, "MIDI In", "0", "", 0,
                                      "Used to Sync tempo to an external MIDI clock source."));
  list.push_back(InterfaceObject::Var(&m_ignore_program_change, DR_PARAMETER, DT_BOOL, "Ignore Program Change", "0", "",
                                      0, "Prevents this responding to patch changes from 'Patch Select' module"));
  list.push_back(InterfaceObject::Var(&m_midi_out, DR_OUT, DT_MIDI, "MIDI Out", "", "", 0,
                                      "Connect this to a Synth.  Also outputs MIDI time sync info."));
  list.push_back(InterfaceObject::Var(&m_clock_sync, DR_PARAMETER, DT_LIST, "Clock Sync", "0", "Internal,MIDI In", 0,
                                      "Synchronise Timing to MIDI Input, or Self-Generate Timing"));
}

void ug_step_sequencer::SetTempo(float bpm) {
  // A tempo that is not a number plays as slowly as one of 0.
  if (!(bpm > kSlowestBpm)) bpm = kSlowestBpm;
  if (bpm > kFastestBpm) bpm = kFastestBpm;
  // Tells Open that a tempo was given. Without this flag Open would put the length back to that of
  // 120 BPM.
  m_tempo_set.store(true);
  m_tick_length.store(EngineSampleRate() / (bpm * kTicksPerBpm));
}

int ug_step_sequencer::Open() {
  ug_control::Open();
  if (!m_exchange)
    if (auto* doc = dynamic_cast<tw::ISequencerDocument*>(m_document)) m_exchange = doc->GetPatternExchange();
  // A document that holds no patterns the module can read (the older step
  // sequencer's): every bar is empty. Said once, at open (not the audio
  // thread).
  if (!m_exchange && m_document && !m_told_no_patterns) {
    m_told_no_patterns = true;
    ReportMessage(
        "This sequencer comes from an older version and plays nothing. Replace it with a new Step Sequencer.");
  }
  // Computed again here because the sample rate may differ from the one the constructor saw.
  if (!m_tempo_set.load()) m_tick_length.store(EngineSampleRate() / (120.0f * kTicksPerBpm));
  m_current_bar = &m_bars[0];
  m_song_position.store(-1);  // the first bar start takes entry 0
  m_song_ended = false;
  m_own_midi.running = false;
  m_from_midi = KeptFromMidi(m_own_midi);
  m_carry = 0.0f;
  // Has to come before the first Tick, which reads the current bar's length and plays from the
  // cursor started here.
  StartBar();
  if (m_clock_sync == kClockInternal) {
    QueueCallback(m_clock, UG_FUNC(&ug_step_sequencer::Tick));
    // 0xFA is MIDI Start. It goes out now, while the first Tick is still queued, so a receiver
    // gets it ahead of the first clock.
    SendSystem(0xFA);
  }
  return 0;
}

void ug_step_sequencer::StartBar() {
  m_tick_counter = 0;
  // Taken before the snapshot is read: a reload flagged after this point
  // stays set for the next bar start.
  const bool reload = m_reload.exchange(false);
  // Keeps the snapshot readable until the function returns; data points into it and must not be
  // kept beyond that.
  tw::PatternExchange::ReadScope scope(m_exchange);
  const tw::PatternData* data = scope.Get();
  int32_t pattern = data ? data->CurrentPattern() : -1;
  if (data && data->SongMode() && !m_song_ended) {
    // The position starts at -1, so the first bar in song mode takes entry 0. A negative entry, or
    // a position past the song's length, ends the song and makes this bar pattern -1.
    const int32_t position = m_song_position.load(std::memory_order_relaxed) + 1;
    m_song_position.store(position, std::memory_order_relaxed);
    const int32_t entry = data->SongEntry(position);
    if (position >= tw::PatternData::kSongLength || entry < 0) {
      m_song_ended = true;
      pattern = -1;
    } else {
      pattern = entry;
    }
  }
  // The cursor of the previous bar may still have events to play, so the new bar takes the other
  // one.
  m_active_cursor = m_cursors[0].IsIdle() ? &m_cursors[0] : &m_cursors[1];
  if (pattern != m_current_bar->pattern || reload) {
    // Changes to the other buffer, which may still hold the wanted pattern: a song that goes 3, 5,
    // 3 without a reload finds 3 there and does not fill it again.
    m_current_bar = m_current_bar == &m_bars[0] ? &m_bars[1] : &m_bars[0];
    if (m_current_bar->pattern != pattern || reload) {
      // A cursor left on this bar has played it to the end; it must not
      // pick up the new content.
      for (BarCursor& c : m_cursors)
        if (c.bar == m_current_bar) c.bar = nullptr;
      if (data)
        data->FillBar(pattern, *m_current_bar);
      else
        m_current_bar->Clear();
      m_current_bar->pattern = pattern;
    }
  }
  m_active_cursor->Start(m_current_bar);
  RequestGuiRefresh();
}

void ug_step_sequencer::Tick() {
  m_midi_out.Send(m_clock, 0xF8);
  PollCursor(m_cursors[1]);
  PollCursor(m_cursors[0]);
  // The beat value changes at two points of the cycle, to 100 at its start and to 0 after
  // kBeatLitTicks, and the GUI is refreshed only then, not on each tick.
  const int32_t beat = m_tick_counter % kTicksPerBeatCycle;
  if (beat == 0 || beat == kBeatLitTicks) {
    m_beat.store(beat == 0 ? 100 : 0, std::memory_order_relaxed);
    RequestGuiRefresh();
  }
  // Counted after the events have been played: a bar of length 96 plays ticks 0 to 95, and the
  // next bar is set up at the end of tick 95 and heard from the following tick.
  if (++m_tick_counter == m_current_bar->length) StartBar();
  if (m_clock_sync == kClockInternal) {
    // Callbacks fall on whole samples, so the fraction is carried over to keep the tempo from
    // drifting. A length of 918.75 gives waits of 918, 919, 919 and 919, together 3675, which is
    // exactly four ticks. The length is read afresh each time, so a new tempo takes hold with the
    // next wait.
    const float x = m_tick_length.load(std::memory_order_relaxed) + m_carry;
    const float whole = std::floor(x);
    m_carry = x - whole;
    QueueCallback(m_clock + static_cast<uint32_t>(whole), UG_FUNC(&ug_step_sequencer::Tick));
  }
  if (m_midi_out.plug) m_midi_out.plug->WakeDestinations();
}

// A time stamp counts ticks from the event before it. With a stamp of 2, two polls only raise the
// count and the third sends the event. Events stamped 0 go out in the same tick as the one before,
// which is why this loops.
void ug_step_sequencer::PollCursor(BarCursor& c) {
  while (!c.IsIdle()) {
    const MidiEvent& e = c.bar->events[static_cast<size_t>(c.next)];
    if (e.timeStamp != c.count) {
      ++c.count;
      return;
    }
    ++c.next;
    c.count = 0;
    if (e.message == 0) return;  // a spacer: what follows counts from the next tick
    SendBarMessage(e.message);
  }
}

void ug_step_sequencer::SendBarMessage(int32_t message) {
  const int32_t status = message & 0xFF;
  if (status >= 0xF0) {
    m_midi_out.Send(m_clock, message);
    return;
  }
  const int32_t type = status & 0xF0;
  // The channel stored in the bar's message is dropped and replaced by the module's own.
  const int32_t channelStatus = type | ChannelNibble();
  int32_t note = message >> 8 & 0x7F;
  const int32_t data2 = message >> 16 & 0x7F;
  if (type == 0x90) {
    // Filed under the note as written in the pattern, before transposition. If 60 starts at +5 it
    // sounds as 65; should the transposition become -2 meanwhile, its end still goes to 65.
    m_note_memory[note] = m_from_midi->transposition;
    note = ClampNote(note + m_from_midi->transposition);
  } else if (type == 0x80) {
    const int32_t applied = m_note_memory[note];
    if (applied == kNotSounding) return;  // already ended
    m_note_memory[note] = kNotSounding;
    note = ClampNote(note + applied);
  }
  m_midi_out.Send(m_clock, channelStatus | note << 8 | data2 << 16);
}

void ug_step_sequencer::SendSystem(int32_t message) {
  m_midi_out.Send(m_clock, message);
  if (m_midi_out.plug) m_midi_out.plug->WakeDestinations();
}

void ug_step_sequencer::HandleEvent(ug_event* e) {
  if (e->eventType == UET_MIDI)
    OnMidiMessage(e->parm1);
  else
    ug_control::HandleEvent(e);
}

void ug_step_sequencer::OnMidiMessage(int32_t message) {
  const int32_t status = message & 0xFF;
  if ((status & 0xF0) == 0x90) {
    // Note 60 means no shift and 67 means +7. This works under both clock settings, and the note
    // itself is not passed on.
    m_from_midi->transposition = (message >> 8 & 0x7F) - 60;  // whatever the velocity
    return;
  }
  // Under internal sync the incoming clock must not reach Tick, which is already queuing itself.
  if (status < 0xF0 || m_clock_sync == kClockInternal) return;
  switch (status) {
    case 0xF8:
      if (m_from_midi->running) Tick();
      break;
    case 0xFA:
      // Start ends the sounding notes and plays the current bar again from its top; the song
      // position stays where it is.
      m_from_midi->running = true;
      AllNotesOff();
      if (m_active_cursor) m_active_cursor->Start(m_active_cursor->bar);
      m_tick_counter = 0;
      SendSystem(0xFA);
      break;
    case 0xFB:
      // Continue resumes in the middle of the bar: neither the cursor nor the tick counter is
      // touched.
      m_from_midi->running = true;
      SendSystem(0xFB);
      break;
    case 0xFC:
      m_from_midi->running = false;
      SendSystem(0xFC);
      AllNotesOff();
      break;
    default: break;
  }
}

// Ends just the notes still marked as sounding, each at the pitch it was sent with. Clearing the
// mark makes SendBarMessage drop the note end that the pattern itself may still deliver.
void ug_step_sequencer::AllNotesOff() {
  const int32_t status = 0x80 | ChannelNibble();
  for (int32_t n = 0; n < 128; ++n) {
    if (m_note_memory[n] == kNotSounding) continue;
    m_midi_out.Send(m_clock, status | ClampNote(n + m_note_memory[n]) << 8);
    m_note_memory[n] = kNotSounding;
  }
  if (m_midi_out.plug) m_midi_out.plug->WakeDestinations();
}
