/*
 * Turns percussion notes into trigger and velocity signals, one pair of outputs per drum.
 * OnMidiData maps a played note to the number its drum answers to and passes that to the container
 * with the drum's voice. NoteOn and NoteOff work on the mapped number; they queue timed events
 * that come back through HandleEvent to SetTriggerLevel, and SubProcess writes the resulting
 * levels until the hold counters run out. Open has to fill note_table and AssignOutputVoices has
 * to number the drums before a note-on gets through, since both lookups give -1 until then.
 */
#include "modules/midi/ug_drum_trigger.h"

#include "engine/midi/ControllerNames.h"
#include "engine/master/SampleClock.h"
#include "engine/graph/ug_container.h"

namespace {

struct DrumPins {
  int trigger;
  int note;
  const char* name;
};
// Trigger pin, drum note and trigger name of each drum; its "Vel" pin
// follows the trigger pin (the hi-hat's "Hi Hat Decay" comes after that).
constexpr DrumPins kDrumPins[ug_drum_trigger::kDrums] = {
    {5, 35, "Kick Trig"},   {7, 38, "Snare Trig"}, {9, 42, "Hi Hat Trig"}, {12, 56, "Cow Bell Trig"},
    {14, 45, "Tom1 Trig"},  {16, 47, "Tom2 Trig"}, {18, 50, "Tom3 Trig"},  {20, 39, "Clap Trig"},
    {22, 49, "Crash Trig"}, {24, 54, "Tamb Trig"}, {26, 51, "Ride Trig"},  {28, 0, "User1 Trig"},
    {30, 1, "User2 Trig"},  {36, 2, "User3 Trig"}, {38, 3, "User4 Trig"},
};
constexpr int kHiHatDecayPin = 11;

}  // namespace

ug_drum_trigger::ug_drum_trigger() {
  m_flags &= ~UGF_POLYPHONIC;
  // -1 marks a note that plays no drum. Open replaces it only for drums whose trigger plug exists.
  for (int& n : note_table) n = -1;
}

// The order of these calls fixes the pin numbers used by kDrumPins and the GetPlug calls: 0 and 1
// are the MIDI input and its channel, 2 to 4 the hi-hat decays, 5 the first trigger. A pin
// inserted here shifts all that follow it.
void ug_drum_trigger::ListPlugs(std::vector<InterfaceObject>& list) {
  static const char* const kUserHelp = "Set this to the MIDI note number of the percussion you want to use";
  list.push_back(InterfaceObject::Var(&m_midi_in, DR_IN, DT_MIDI, "MIDI In"));
  list.push_back(
      InterfaceObject::Var(&m_midi_in.channel, DR_IN, DT_LIST, "Channel", "-1", kMidiChannelList, 3, "MIDI Channel"));
  list.push_back(InterfaceObject::Audio(&open_hh_ptr, DR_IN, "Open HH Decay", "5", 1,
                                        "Three different MIDI notes can trigger a hi-hat, but each one will vary the "
                                        "'Hi Hat Decay' output, which you can connect to an envelope generator"));
  list.push_back(InterfaceObject::Audio(&pedal_hh_ptr, DR_IN, "Pedal HH Decay", "3.5", 1));
  list.push_back(InterfaceObject::Audio(&close_hh_ptr, DR_IN, "Close HH Decay", "2.5", 1));
  const auto drumPins = [&](int d) {
    list.push_back(InterfaceObject::Audio(&m_drums[d].trigger_ptr, DR_OUT, kDrumPins[d].name, "0"));
    list.push_back(InterfaceObject::Audio(&m_drums[d].velocity_ptr, DR_OUT, "Vel", "0"));
    if (d == 2) list.push_back(InterfaceObject::Audio(&hihat_ptr, DR_OUT, "Hi Hat Decay", "0"));
  };
  // Thirteen drums reach pin 31, the velocity of User2, so the four note parameters take 32 to 35
  // and User3 starts at 36, as kDrumPins expects.
  for (int d = 0; d < 13; ++d) drumPins(d);
  list.push_back(
      InterfaceObject::Var(&user_notes[0], DR_PARAMETER, DT_LIST, "User1 Note #", "62", "range 0,127", 0, kUserHelp));
  list.push_back(InterfaceObject::Var(&user_notes[1], DR_PARAMETER, DT_LIST, "User2 Note #", "64", "range 0,127"));
  list.push_back(
      InterfaceObject::Var(&user_notes[2], DR_PARAMETER, DT_LIST, "User3 Note #", "70", "range 0,127", 0, kUserHelp));
  list.push_back(InterfaceObject::Var(&user_notes[3], DR_PARAMETER, DT_LIST, "User4 Note #", "37", "range 0,127"));
  drumPins(13);
  drumPins(14);
}

int ug_drum_trigger::Open() {
  ug_notesource::Open();
  for (int d = 0; d < kDrums; ++d) {
    Drum& drum = m_drums[d];
    drum.note = kDrumPins[d].note;
    drum.trigger = GetPlug(kDrumPins[d].trigger);
    drum.velocity.SetPlug(GetPlug(kDrumPins[d].trigger + 1));
  }
  for (int d = kDrums - 1; d >= 0; --d)
    if (m_drums[d].trigger) note_table[m_drums[d].note] = d;
  const int rate = static_cast<int>(EngineSampleRate());
  // 20 ms in samples: the first term is 0 and the second rate * 20 / 1000, so 44100 Hz gives 882.
  min_pulse = rate * (20 / 1000) + rate * (20 % 1000) / 1000;
  return 0;
}

void ug_drum_trigger::Resume() {
  ug_base::Resume();
  for (Drum& d : m_drums) d.velocity.OnResume();
}

// Voices are numbered from 1 without gaps, for connected drums only: with just the kick and the
// clap in use they get 1 and 2. A drum with no connection keeps its initial -1, which makes
// OnMidiData drop its hits.
void ug_drum_trigger::AssignOutputVoices() {
  int voice = 1;
  for (int d = 0; d < kDrums; ++d) {
    const int first = kDrumPins[d].trigger;
    const int last = d == 2 ? kHiHatDecayPin : first + 1;
    bool used = false;
    for (int p = first; p <= last; ++p)
      for (connector* c : GetPlug(p)->connections) {
        used = true;
        ug_base* m = c->destination->UG;
        // A destination in another container makes the drum count as used but is not given its
        // voice.
        if (m->parent_container == parent_container) m->SetVoiceDownstream(voice);
      }
    if (used) m_drums[d].voice = voice++;
  }
}

// The user notes are compared first, so they take a note away from a fixed drum: with User1 at 38,
// note 38 returns 0 and the snare stays silent. When two user drums share a note, the lower one
// wins. Results are -1 or lie in 0..57, the range of note_table.
int16_t ug_drum_trigger::CanonicalNote(int note) const {
  for (int i = 0; i < 4; ++i)
    if (note == user_notes[i]) return static_cast<int16_t>(i);
  switch (note) {
    case 36: return 35;
    case 40: return 38;
    case 41:
    case 43: return 45;
    case 44:
    case 46: return 42;
    case 48: return 47;
    case 57: return 49;
    default: return static_cast<int16_t>(note >= 0 && note < 58 ? note : -1);
  }
}

int ug_drum_trigger::DrumOf(int note) const {
  const int c = CanonicalNote(note);
  return c < 0 ? -1 : note_table[c];
}

void ug_drum_trigger::HandleEvent(ug_event* e) {
  if (e->eventType == UET_DRUM_TRIGGER)
    SetTriggerLevel(e->parm1, e->parm3);
  else
    ug_notesource::HandleEvent(e);
}

void ug_drum_trigger::OnMidiData(uint32_t time, int32_t message) {
  const int status = message & 0xFF;
  const int channel = status & 0x0F;
  const int note = (message >> 8) & 0x7F;
  const int velocity = (message >> 16) & 0x7F;
  int kind = status & 0xF0;
  // By MIDI convention a note-on with velocity 0 is a release; without this line it would start a
  // hit.
  if (kind == 0x90 && velocity == 0) kind = 0x80;
  if ((kind != 0x80 && kind != 0x90) || !parent_container) return;
  // The container gets this number for both on and off, so a release finds its hit under the
  // number that was started.
  const int canonical = CanonicalNote(note);
  const int drum = canonical < 0 ? -1 : note_table[canonical];
  if (drum < 0) return;
  if (kind == 0x80) {
    parent_container->NoteOff(time, channel, canonical, velocity);
    return;
  }
  if (m_drums[drum].voice < 0) return;
  float decay = hihat_decay;
  // The played note decides here, because CanonicalNote has already folded 44 and 46 into 42.
  // Other notes leave the decay alone, so changed stays false for them.
  if (note == 42) decay = GetPlug(4)->GetCurrentValue();
  if (note == 44) decay = GetPlug(3)->GetCurrentValue();
  if (note == 46) decay = GetPlug(2)->GetCurrentValue();
  const bool changed = decay != hihat_decay;
  if (changed) {
    hihat_decay = decay;
    // SubProcess writes the decay output only while this count is above 0.
    hihat_hold = EngineBlockSize();
  }
  parent_container->NoteOn(time, channel, canonical, velocity, m_drums[drum].voice);
  if (changed) {
    Wake();
    SET_PROCESS_FUNC(&ug_notesource::CallSubProcess);
    GetPlug(kHiHatDecayPin)->TransmitState(m_clock, ST_STATIC);
  }
}

void ug_drum_trigger::NoteOn(int channel, int note, int velocity) {
  ug_notesource::NoteOn(channel, note, velocity);
  if (note < 0 || note >= 58 || note_table[note] < 0) return;
  const int d = note_table[note];
  Drum& drum = m_drums[d];
  Wake();
  SET_PROCESS_FUNC(&ug_notesource::CallSubProcess);
  // Starting from 0 and rising three samples later gives a new rising edge even when the drum is
  // hit again while its trigger is still high.
  drum.level = 0.0f;
  drum.hold = EngineBlockSize();
  drum.trigger->TransmitState(m_clock, ST_STATIC);
  drum.velocity.SetValueRamped(m_clock, static_cast<float>(velocity) / 127.0f, 4);
  drum.velocity.m_hold = drum.velocity.BlockSize();
  // NoteOff and SetTriggerLevel both measure the minimum pulse from this time.
  drum.last_on = m_clock;
  AddEvent(MakeEvent(m_clock + 3, UET_DRUM_TRIGGER, d, 0, 1), true);
}

void ug_drum_trigger::NoteOff(int /*channel*/, int note, int /*velocity*/) {
  if (note < 0 || note >= 58 || note_table[note] < 0) return;  // such as the -1 of "release every voice"
  const int d = note_table[note];
  // The delay matches that of the rise in NoteOn. With min_pulse 882 and a hit at 1000, a release
  // at 1100 gives 1103 and is moved to 1882, while one at 5000 simply gives 5003.
  uint32_t when = m_clock + 3;
  const uint32_t pulseEnd = m_drums[d].last_on + static_cast<uint32_t>(min_pulse);
  if (tw::ClockBefore(when, pulseEnd)) when = pulseEnd;
  AddEvent(MakeEvent(when, UET_DRUM_TRIGGER, d, 0, 0), true);
}

// A queued release is not cancelled by a new hit, so it can arrive too late to apply. With
// min_pulse 882, hits at 1000 and 1500 and a release due at 1882, 1882 - 882 = 1000 lies before
// 1500 and the release is ignored; the second hit's own note-off ends the pulse.
void ug_drum_trigger::SetTriggerLevel(int d, int level) {
  if (d < 0 || d >= kDrums) return;
  Drum& drum = m_drums[d];
  // SubProcess may have switched to sleep since the hit, so it is put back before the level
  // changes.
  SET_PROCESS_FUNC(&ug_notesource::CallSubProcess);
  // A release older than the latest hit's minimum pulse is dropped.
  if (level == 0 && tw::ClockBefore(m_clock - static_cast<uint32_t>(min_pulse), drum.last_on)) return;
  drum.level = level ? 1.0f : 0.0f;
  drum.hold = EngineBlockSize();
  if (drum.trigger) drum.trigger->TransmitState(m_clock, ST_STATIC);
}

// A drum is written only while its hold is above 0; the hold starts at one engine block and drops
// by count per call. The module goes to sleep in the first call that finds neither a drum nor the
// hi-hat decay with anything left to write.
void ug_drum_trigger::SubProcess(int start, int count) {
  bool canSleep = true;
  for (int d = kDrums - 1; d >= 0; --d) {
    Drum& drum = m_drums[d];
    if (drum.hold <= 0) continue;
    drum.velocity.Process(start, count, canSleep);
    if (drum.trigger_ptr)
      for (int i = 0; i < count; ++i) drum.trigger_ptr[start + i] = drum.level;
    drum.hold -= count;
    canSleep = false;
  }
  if (hihat_hold > 0) {
    if (hihat_ptr)
      for (int i = 0; i < count; ++i) hihat_ptr[start + i] = hihat_decay;
    hihat_hold -= count;
  } else if (canSleep) {
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  }
}
