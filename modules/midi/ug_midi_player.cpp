/*
 * Plays a checked MIDI file by rescheduling one callback. Open loads the image, Rewind sets a read
 * cursor per track, and each Step sends what is due at m_position, then queues the next Step at
 * the nearer of the next clock tick and the next event tick. Positions are counted in file ticks
 * and m_timing turns distances between them into samples, so a tempo change acts only on distances
 * advanced after it. Rewind and Step rely on a successful load, which fills m_image and
 * m_track_count.
 */
#include "modules/midi/ug_midi_player.h"

#include <cmath>
#include <memory>

#include "engine/master/TwAudioMaster.h"
#include "modules/midi/MidiFileAccess.h"

namespace {

// Both limits are nanoseconds per quarter note, so the faster tempo is the smaller number: 60e9 /
// 300 = 200000000.
constexpr uint64_t kFastestNanos = 200000000ull;   // 300 bpm
constexpr uint64_t kSlowestNanos = 6000000000ull;  // 10 bpm

}  // namespace

ug_midi_player::ug_midi_player() { SET_PROCESS_FUNC(&ug_base::ProcessSleep); }

// The order of the pins matters: Open and OnPlugStateChange address File Name as 0 and Tempo as 1.
void ug_midi_player::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(
      InterfaceObject::Var(&file_name, DR_IN, DT_TEXT, "File Name", "popcorn", "mid", 0x10, "A MIDI filename(*.mid)"));
  list.push_back(InterfaceObject::Audio(&tempo_ptr, DR_IN, "Tempo", "12", IO_NO_POLYPHONY, "10V = 100 bpm"));
  list.back().metaData = "16,5,16,5";
  list.push_back(InterfaceObject::Var(&midi_out, DR_OUT, DT_MIDI, "MIDI Out"));
  list.push_back(InterfaceObject::Var(&ignore_tempo, DR_PARAMETER, DT_BOOL, "Ignore MIDI tempo Changes", "0", "", 0,
                                      "Tempo is usually set by the MIDI file, this setting overrides it."));
  list.push_back(InterfaceObject::Var(&loop, DR_PARAMETER, DT_BOOL, "Loop Mode", "0", "", 0,
                                      "Entire sequence loops from end, back to beginning"));
}

bool ug_midi_player::LoadBytes(std::vector<uint8_t> bytes) {
  // Cleared first and set last, so after a failed load OnPlugStateChange returns before it touches
  // the timing.
  m_loaded = false;
  std::string why;
  if (!m_image.Load(std::move(bytes), why)) {
    ReportMessage(why + (why == "This is NOT a Standard MIDI File" ? "" : ": the MIDI file is not played"));
    StopEngine();
    return false;
  }
  if (m_image.UnknownChunks() > 0) ReportMessage("We've hit (and skipped over) an UNKNOWN CHUNK");
  if (m_image.BadTempoEvents() > 0)
    ReportMessage(std::to_string(m_image.BadTempoEvents()) +
                  " Set Tempo events with a value of 0 or a length other than 3 are ignored");
  if (!m_image.IsTimeCode() && m_image.TicksPerQuarter() < 24)
    ReportMessage("The MIDI file's division is below 24 ticks: MIDI clock is sent every tick");
  m_track_count = static_cast<int>(m_image.Tracks().size());
  m_clock_interval = m_image.ClockInterval();
  m_timing.SetSampleRate(EngineSampleRate());
  // Time-code ticks have a fixed length; otherwise the file starts at 120 bpm (500000000 ns per
  // quarter) until a tempo event or the Tempo input says otherwise.
  if (m_image.IsTimeCode())
    m_timing.SetTicksPerSecond(m_image.TimeCodeTicksNum(), m_image.TimeCodeTicksDen());
  else
    SetTempoNanos(500000000ull);
  m_loaded = true;
  return true;
}

bool ug_midi_player::Load() {
  std::vector<uint8_t> bytes;
  switch (tw::ReadMidiFile(m_audio_master, file_name, bytes)) {
    case tw::MidiFileRead::kOk: return LoadBytes(std::move(bytes));
    case tw::MidiFileRead::kMissing:
      ReportMessage("Cannot Find/Load this file.  Check your Audio Preferences MIDI path setting: " + file_name);
      return false;
    case tw::MidiFileRead::kTooLarge: ReportMessage("The MIDI file is too large to play: " + file_name); return false;
  }
  return false;
}

int ug_midi_player::Open() {
  ug_base::Open();
  m_stop_sent = false;
  if (!Load()) return 0;
  UPlug* tempo = GetPlug(1);
  // A connected input replaces the 120 bpm default before Step runs: 1.2 gives 120 bpm. A Set
  // Tempo event at tick 0 then still wins, unless ignore_tempo is set.
  if (tempo->IsConnected()) SetTempoBpm(tempo->GetCurrentValue() * 100.0);
  Rewind();
  Step();
  Send(0xFA);
  // Step did its own waking before the Start message went out, so Start needs this one.
  if (midi_out.plug) midi_out.plug->WakeDestinations();
  return 0;
}

void ug_midi_player::Rewind() {
  const uint8_t* bytes = m_image.Bytes();
  for (int i = 0; i < m_track_count; ++i) {
    Track& t = m_tracks[static_cast<size_t>(i)];
    t.reader = tw::SmfTrackReader(bytes, m_image.Tracks()[static_cast<size_t>(i)]);
    uint32_t delta = 0;
    // From here on a track that is not done has its reader standing on the event due at nextTick,
    // with the delta already consumed.
    t.done = t.reader.AtEnd() || !t.reader.ReadVarLen(delta);
    t.nextTick = delta;
  }
  // Zero even if the first event comes later: it makes the next Step scan the tracks and find the
  // true next tick.
  m_next_event_tick = 0;
  m_position = 0;
  m_next_clock_tick = 0;
  m_timing.ResetCarry();
}

void ug_midi_player::SetTempoNanos(uint64_t nanos) {
  if (m_image.IsTimeCode()) return;  // ticks of fixed length
  // A file asking for 100000 microseconds per quarter (600 bpm) is therefore played at 300 bpm.
  nanos = nanos < kFastestNanos ? kFastestNanos : nanos > kSlowestNanos ? kSlowestNanos : nanos;
  m_timing.SetQuarterTempo(static_cast<uint32_t>(m_image.TicksPerQuarter()), nanos);
}

void ug_midi_player::SetTempoBpm(double bpm) {
  // A float input carries about seven digits: a thousandth of a beat per
  // minute keeps "12 V" at exactly 120 bpm.
  bpm = std::round(bpm * 1000.0) / 1000.0;
  // Written as a negated test so that NaN also ends up at 10 bpm.
  if (!(bpm > 10.0)) bpm = 10.0;
  if (bpm > 300.0) bpm = 300.0;
  SetTempoNanos(static_cast<uint64_t>(std::llround(60e9 / bpm)));
}

void ug_midi_player::Send(int32_t message) {
  midi_out.Send(m_clock, message);
  m_sent = true;
}

void ug_midi_player::StopEngine() {
  if (m_audio_master) m_audio_master->RequestStop();
}

void ug_midi_player::PlayTrackEvents(Track& t) {
  const uint8_t* bytes = m_image.Bytes();
  while (!t.done && t.nextTick <= m_position) {
    tw::SmfEvent e;
    const char* why = nullptr;
    if (!t.reader.ReadEvent(e, why)) {  // not met in a checked image
      t.done = true;
      break;
    }
    if (e.kind == tw::SmfEvent::kChannel) {
      // The status sits in the low byte: 0x90, 60, 100 becomes 0x643C90.
      Send(int32_t(e.status) | int32_t(e.data1) << 8 | int32_t(e.data2) << 16);
    } else if (e.kind == tw::SmfEvent::kMeta && e.metaType == 0x51 && !ignore_tempo) {
      // A tempo of 0 is skipped. The product needs 64 bits, as a three-byte tempo times 1000 can
      // pass 32 bits.
      if (const uint32_t micros = tw::SmfImage::TempoOf(bytes, e)) SetTempoNanos(uint64_t(micros) * 1000u);
    }
    uint32_t delta = 0;
    if (t.reader.AtEnd() || !t.reader.ReadVarLen(delta))
      t.done = true;
    else
      t.nextTick += delta;
  }
}

void ug_midi_player::Step() {
  m_sent = false;
  // Equality is enough, because m_position moves to the nearer of the two next ticks and so cannot
  // jump over either.
  if (m_next_clock_tick == m_position) {
    Send(0xF8);
    m_next_clock_tick += m_clock_interval;
  }
  if (m_next_event_tick == m_position) {
    // The largest value serves as the start of the minimum search. If it survives, no track has
    // events left, and later Steps send clocks only.
    m_next_event_tick = kNoEvent;
    for (int i = 0; i < m_track_count; ++i) {
      Track& t = m_tracks[static_cast<size_t>(i)];
      if (!t.done && t.nextTick <= m_position) PlayTrackEvents(t);
      if (!t.done && t.nextTick < m_next_event_tick) m_next_event_tick = t.nextTick;
    }
    if (m_next_event_tick == kNoEvent) {
      // A file of no length cannot loop: it would restart at the same sample
      // for ever.
      if (loop && m_position > 0) {
        Rewind();
      } else if (!m_stop_sent) {
        m_stop_sent = true;
        Send(0xFC);
        const double half = std::trunc(static_cast<double>(EngineSampleRate()) * 0.5);
        QueueCallback(m_clock + static_cast<uint32_t>(half), UG_FUNC(&ug_midi_player::StopEngine));
      }
    }
  }
  const uint64_t next = m_next_clock_tick < m_next_event_tick ? m_next_clock_tick : m_next_event_tick;
  // next - position is at most one clock interval, so the samples fit the
  // 32-bit clock.
  const uint64_t samples = m_timing.Advance(static_cast<uint32_t>(next - m_position));
  QueueCallback(m_clock + static_cast<uint32_t>(samples), UG_FUNC(&ug_midi_player::Step));
  // Until the queued callback runs, m_position names the tick it will play. A Tempo input change
  // in between leaves that callback where it is and counts from this tick on.
  m_position = next;
  if (m_sent && midi_out.plug) midi_out.plug->WakeDestinations();
}

void ug_midi_player::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type /*s*/) {
  if (m_clock <= 10 || !m_loaded) return;
  const int index = c->destination->GetIndex();
  if (index == 1)
    SetTempoBpm(c->destination->GetCurrentValue() * 100.0);
  else if (index == 0)
    ReportMessage("Filename change will take effect next time you push 'Play'");
}

void ug_midi_out::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&midi_in, DR_IN, DT_MIDI, "MIDI In", "0"));
}
