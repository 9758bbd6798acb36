/*
 * Turns MIDI notes, bends and pressure into gate, pitch, velocity and aftertouch signals.
 * OnMidiData feeds the master side, which tracks the keys down, applies mono priority, asks
 * parent_container for a voice and sends that voice's note source a glide event with start and
 * target pitch. On the voice side, NoteOn, NoteOff, StartGlide and OnPitchBend set targets that
 * SubProcess renders as glide_pitch + bend_offset. SubProcess puts the module to sleep once all is
 * settled, so code that sets a new target has to call RunKernel.
 */
#include "modules/midi/ug_midi_to_cv.h"

#include <cmath>
#include <cstring>

#include "engine/voices/Voice.h"
#include "engine/graph/ug_container.h"

namespace {

// Event parameters are integers, so the pitches travel as raw bits; memcpy converts without
// breaking the aliasing rules.
float BitsToFloat(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
int32_t FloatToBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}
// Samples a move of (target - from) at step per sample takes, rounded.
int StepsTo(float from, float target, float step) {
  // Distance and step share a sign, so falling moves count positive too: 0.1 at 0.001 per sample
  // gives 100. A result of 0 means less than half a sample, and the callers then jump to the
  // target.
  const double n = (static_cast<double>(target) - from) / step + 0.5;
  return n > 0.0 ? (n < 2147483647.0 ? static_cast<int>(n) : 2147483647) : 0;
}

}  // namespace

ug_midi_to_cv::ug_midi_to_cv() {
  // -1 marks an empty slot; note numbers run from 0 to 127.
  std::memset(history, -1, sizeof history);
  m_mono_note_priority = 3;
  m_retrigger = 1;
}

double ug_midi_to_cv::PortamentoSeconds(float value) {
  // The exponent reduces to value * 10 - 8.67, so each 0.1 of input doubles the time: 0.5 gives
  // about 0.079 s and 1.0 about 2.5 s. An input of 0 would still give some 2.5 ms, which is why
  // the callers test for 0 first and skip the glide.
  return std::pow(2.0, ((static_cast<double>(value) * 10.0 - 2.0) * 12000.0 * 0.1 - 8000.0) / 1200.0);
}

void ug_midi_to_cv::ListPlugs(std::vector<InterfaceObject>& list) {
  // The base's pins come first, and the fixed numbers used with GetPlug count them in: Gate 3,
  // Pitch 4, Velocity 5, Aftertouch 6, Portamento Time 9. Inserting a pin before these shifts
  // them.
  ug_notesource::ListPlugs(list);
  list.push_back(InterfaceObject::Var(&bend_range, DR_IN, DT_LIST, "Bend Range", "12", "range 0,12", 0,
                                      "Maximum MIDI bender range in semitones"));
  list.push_back(InterfaceObject::Audio(&gate_ptr, DR_OUT, "Gate", "0", 0, "Use this to control an envelope (ADSR)"));
  list.push_back(
      InterfaceObject::Audio(&pitch_ptr, DR_OUT, "Pitch", "0", 0, "Use this to control an Oscillator or Filter Pitch"));
  list.push_back(InterfaceObject::Audio(&velocity_ptr, DR_OUT, "Velocity", "0", 0,
                                        "Provides MIDI velocity level (How fast you hit the key)"));
  list.push_back(
      InterfaceObject::Audio(&aftertouch_ptr, DR_OUT, "Aftertouch", "0", 0, "Provides MIDI Aftertouch level"));
  list.push_back(InterfaceObject::Var(&m_mono_mode, DR_IN, DT_LIST, "Mono Mode", "0", "On=1,Off=0", 2,
                                      "Limit sound to one voice. Enables the Retrigger option"));
  list.push_back(InterfaceObject::Var(&m_retrigger, DR_IN, DT_LIST, "Retrigger", "1", "On=1,Off=0", 2,
                                      "Retrigger Envelopes when playing legato (you hit a note before releasing "
                                      "previous). Used with Mono Mode."));
  list.push_back(InterfaceObject::Audio(&portamento_ptr, DR_IN, "Portamento Time", "0", 514,
                                        "Time for pitch to slide to a new note (When you play legato)"));
  list.push_back(
      InterfaceObject::Var(&m_mono_note_priority, DR_IN, DT_LIST, "Mono Note Priority", "3", "Off,Low,High,Last", 2));
}

int ug_midi_to_cv::Open() {
  ug_notesource::Open();
  velocity_out.SetPlug(GetPlug(5));
  aftertouch_out.SetPlug(GetPlug(6));
  gate_out.SetPlug(GetPlug(3));
  // The channel's pressure as the last engine's MIDI left it.
  const float pressure = m_channels ? m_channels[m_cur_channel & 15].aftertouch : 0.0f;
  if (pressure != 0.0f) {
    aftertouch_out.JumpTo(m_clock, pressure);
    SET_PROCESS_FUNC(&ug_notesource::CallSubProcess);
  }
  return 0;
}

void ug_midi_to_cv::Resume() {
  ug_base::Resume();
  gate_out.OnResume();
  velocity_out.OnResume();
  aftertouch_out.OnResume();
}

void ug_midi_to_cv::RunKernel() {
  Wake();
  SET_PROCESS_FUNC(&ug_notesource::CallSubProcess);
}

float ug_midi_to_cv::PortamentoInput() const { return GetPlug(9)->GetCurrentValue(); }

void ug_midi_to_cv::HandleEvent(ug_event* e) {
  // The parameters must match what MasterNoteOn packs: start pitch in parm1, target in parm3.
  if (e->eventType == UET_GLIDE_START)
    StartGlide(BitsToFloat(e->parm1), BitsToFloat(e->parm3));
  else
    ug_notesource::HandleEvent(e);
}

void ug_midi_to_cv::OnMidiData(uint32_t time, int32_t message) {
  const int status = message & 0xFF;
  if (status >= 0xF0 || status < 0x80) return;
  const int channel = status & 0x0F;
  const int note = (message >> 8) & 0x7F;
  const int velocity = (message >> 16) & 0x7F;
  int kind = status & 0xF0;
  if (kind == 0x90 && velocity == 0) kind = 0x80;
  if (kind == 0x90)
    MasterNoteOn(time, channel, note, velocity);
  else if (kind == 0x80)
    MasterNoteOff(time, channel, note, velocity);
  else
    ug_notesource::OnMidiData(time, message);
}

void ug_midi_to_cv::MasterNoteOn(uint32_t time, int channel, int n, int v) {
  // Noted before the priority tests below, so a key that stays silent now can still be taken up
  // when the sounding one is released.
  keys_down[n] = 1;
  key_velocities[n] = static_cast<uint8_t>(v);
  history_index = (history_index + 1) % 16;
  history[history_index] = static_cast<int8_t>(n);
  // With low priority and 60 held, playing 64 returns here without a sound; high priority mirrors
  // this.
  if (m_mono_mode) {
    if (m_mono_note_priority == 1)
      for (int i = 0; i < n; ++i)
        if (keys_down[i]) return;
    if (m_mono_note_priority == 2)
      for (int i = n + 1; i < 128; ++i)
        if (keys_down[i]) return;
  }
  // Note 69 sits at 0.5 and a semitone is 1/120, so an octave is 0.1: note 81 gives 0.6.
  master_target = 0.5f + static_cast<float>(n - 69) / 120.0f;
  // held_note is -1 when the last note started has been released, so only legato playing glides.
  const float porta = held_note == -1 ? 0.0f : PortamentoInput();
  if (porta == 0.0f) {
    master_pitch = master_target;
    master_step = 0.0f;
  } else {
    // The whole distance is spread over the portamento time, so wide and narrow intervals take
    // equally long. The slide starts from wherever an earlier glide has brought master_pitch.
    master_step = static_cast<float>((master_target - master_pitch) / (PortamentoSeconds(porta) * EngineSampleRate()));
    RunKernel();
  }
  held_note = n;
  if (!parent_container) return;
  const int voice = parent_container->NoteOn(time, channel, n, v, m_mono_mode ? 0 : -1);
  if (voice < 0 || voice >= parent_container->VoiceCount()) return;
  if (ug_notesource* ns = parent_container->VoiceAt(voice)->m_note_source)
    ns->AddEvent(ns->MakeEvent(time, UET_GLIDE_START, FloatToBits(master_pitch), 0, FloatToBits(master_target)), true);
}

void ug_midi_to_cv::MasterNoteOff(uint32_t time, int channel, int n, int v) {
  if (held_note == n) held_note = -1;
  keys_down[n] = 0;
  if (m_mono_mode && m_mono_note_priority > 0) {
    int take = -1;
    if (m_mono_note_priority == 1) {
      // The lowest key still down takes over only if it lies above the released one; otherwise the
      // released key was not the sounding one. With 60, 64 and 67 down, releasing 60 brings in 64,
      // while releasing 67 changes nothing but that note's own release.
      for (int i = 0; i < 128; ++i)
        if (keys_down[i]) {
          if (i > n) take = i;
          break;
        }
    } else if (m_mono_note_priority == 2) {
      for (int i = 127; i >= 0; --i)
        if (keys_down[i]) {
          if (i < n) take = i;
          break;
        }
    } else if (history_index >= 0 && history[history_index] == n) {
      // Back through the notes played before, forgetting released ones,
      // to the newest that is still down; the index ends one before it, so
      // its note on below takes its place again.
      for (int k = 0; k < 16; ++k) {
        // With 60, 64, 67 played and 64 already released, letting go of 67 clears the slots of 67
        // and 64 and takes 60. An empty slot ends the search.
        history[history_index] = -1;
        history_index = history_index == 0 ? 15 : history_index - 1;
        const int h = history[history_index];
        if (h < 0) break;
        if (keys_down[h]) {
          take = h;
          history_index = history_index == 0 ? 15 : history_index - 1;
          break;
        }
      }
    }
    if (take >= 0) {
      held_note = n;  // what follows is legato
      // The replacement enters like a played note, with the velocity its key was struck with.
      // Returning afterwards skips the release, so the voice carries on into the new note.
      OnMidiData(time, 0x90 | channel | take << 8 | key_velocities[take] << 16);
      return;
    }
  }
  if (!parent_container) return;
  if (m_hold[channel])
    parent_container->HoldNote(time, channel, n);
  else
    parent_container->NoteOff(time, channel, n, v);
}

void ug_midi_to_cv::NoteOn(int channel, int note, int velocity) {
  ug_notesource::NoteOn(channel, note, velocity);
  RunKernel();
  const float bend = ChannelBend(channel);
  // A new note starts at the channel's present bend instead of sliding to it. A bend of 1 with
  // range 12 is 0.1, one octave.
  bend_offset = bend_target = bend * static_cast<float>(bend_range) / 120.0f;
  bend_step = 0.0f;
  bend_left = 0;
  // The gate drops now and UpdateGate raises it three samples later, giving envelopes a fresh
  // edge. In mono mode with Retrigger off it is left alone, so a legato note keeps the envelope
  // running.
  if (!(m_mono_mode && !m_retrigger)) gate_out.SetValue(m_clock, 0.0f);
  const float target = static_cast<float>(velocity) / 127.0f;
  // Mono mode smooths the change over 60 samples for an equal velocity, up to 120 for a full-range
  // jump.
  if (m_mono_mode)
    velocity_out.SetValueRamped(m_clock, target,
                                static_cast<int>((std::fabs(target - velocity_out.GetValue()) + 1.0f) * 60.0f));
  else
    velocity_out.SetValueRamped(m_clock, target, 0);
  gate_level = 1.0f;
  QueueCallback(m_clock + 3, UG_FUNC(&ug_midi_to_cv::UpdateGate));
}

void ug_midi_to_cv::UpdateGate() {
  RunKernel();
  // Reads the level as it is now, not as it was when queued, so a callback left over from a note
  // on cannot reopen the gate after a note off.
  gate_out.SetValue(m_clock, gate_level);
}

void ug_midi_to_cv::NoteOff(int /*channel*/, int /*note*/, int /*velocity*/) {
  RunKernel();
  gate_level = 0.0f;
  gate_out.SetValue(m_clock, 0.0f);
  QueueCallback(m_clock + 3, UG_FUNC(&ug_midi_to_cv::UpdateGate));
}

void ug_midi_to_cv::NoteSteal(int channel, int note, int velocity) {
  NoteOff(channel, note, velocity);
  // The velocity travels before the note here, unlike in this method's own arguments.
  for (ug_base* env : m_envelopes)
    env->AddEvent(env->MakeEvent(m_clock, UET_NOTE_STEAL, channel, velocity, note), true);
}

void ug_midi_to_cv::OnAftertouch(float value) {
  RunKernel();
  aftertouch_out.SetValueRamped(m_clock, value, 4);
}

void ug_midi_to_cv::StartGlide(float start, float target) {
  RunKernel();
  glide_target = target;
  glide_pitch = start;
  glide_step = 0.0f;
  glide_left = 0;
  const float porta = PortamentoInput();
  if (start != target) {
    if (porta == 0.0f) {
      glide_pitch = target;
    } else {
      // At 44100 Hz an input of 0.5 gives about 3473 steps. They are counted because adding a
      // rounded step repeatedly need not hit the target exactly; SubProcess sets the target itself
      // on the last one.
      glide_step = static_cast<float>((target - start) / (PortamentoSeconds(porta) * EngineSampleRate()));
      glide_left = StepsTo(start, target, glide_step);
      if (glide_left == 0) {
        glide_pitch = target;
        glide_step = 0.0f;
      }
    }
  }
  GetPlug(4)->TransmitState(m_clock, (glide_step != 0.0f || bend_step != 0.0f) ? ST_RUN : ST_STATIC);
  ResetHoldCount();
}

void ug_midi_to_cv::OnPitchBend(float b) {
  const bool wasMoving = bend_step != 0.0f;
  bend_target = static_cast<float>(bend_range) * b / 120.0f;
  // Bends are smoothed over a sixtieth of a second, 735 samples at 44100 Hz.
  bend_step = (bend_target - bend_offset) / (EngineSampleRate() * 0.016666668f);
  bend_left = bend_step != 0.0f ? StepsTo(bend_offset, bend_target, bend_step) : 0;
  if (bend_left == 0) {
    bend_step = 0.0f;
    bend_offset = bend_target;
  }
  RunKernel();
  ResetHoldCount();
  if (!wasMoving && bend_step != 0.0f)
    GetPlug(4)->TransmitState(m_clock, ST_RUN);
  else if (bend_step == 0.0f)
    GetPlug(4)->TransmitState(m_clock, ST_STATIC);
}

void ug_midi_to_cv::TakeMasterGlide() {
  const int32_t count = m_master_pending;
  m_master_pending = 0;
  if (master_step == 0.0f || count == 0) return;
  const double remaining = (static_cast<double>(master_target) - master_pitch) / master_step;
  // With 36 samples left and 64 elapsed, the pitch lands on the target instead of passing it.
  if (remaining < count) {
    master_pitch = master_target;
    master_step = 0.0f;
  } else {
    master_pitch += master_step * static_cast<float>(count);
  }
}

void ug_midi_to_cv::SubProcess(int start, int count) {
  if (master_step != 0.0f) {
    // Where only the host's call cut this call, the call going on from it
    // moves the glide for both.
    m_master_pending += count;
    if (!m_run_continued) TakeMasterGlide();
  }
  // The hold count limits how long a steady pitch is rewritten. Each change resets it, and once it
  // is used up the buffer is left as it stands.
  if (m_hold_count > 0 && pitch_ptr) {
    float* out = pitch_ptr + start;
    if (glide_step != 0.0f || bend_step != 0.0f) {
      for (int i = 0; i < count; ++i) {
        // Written before stepping, so the first sample still has the starting pitch.
        out[i] = glide_pitch + bend_offset;
        if (glide_step != 0.0f) {
          glide_pitch += glide_step;
          if (--glide_left <= 0) {
            glide_pitch = glide_target;
            glide_step = 0.0f;
          }
        }
        if (bend_step != 0.0f) {
          bend_offset += bend_step;
          if (--bend_left <= 0) {
            bend_offset = bend_target;
            bend_step = 0.0f;
          }
        }
        if (glide_step == 0.0f && bend_step == 0.0f) {
          // Settled: the exact value from the next sample on, announced there.
          const float v = glide_pitch + bend_offset;
          for (int j = i + 1; j < count; ++j) out[j] = v;
          GetPlug(4)->TransmitState(m_clock + static_cast<uint32_t>(i + 1), ST_STATIC);
          // Restarts the count so that the following calls go on writing the settled value for a
          // while.
          ResetHoldCount();
          break;
        }
      }
    } else {
      const float v = glide_pitch + bend_offset;
      for (int i = 0; i < count; ++i) out[i] = v;
      m_hold_count -= count;
    }
  }
  bool canSleep = true;
  gate_out.Process(start, count, canSleep);
  velocity_out.Process(start, count, canSleep);
  aftertouch_out.Process(start, count, canSleep);
  // An unfinished master glide also prevents sleep, since master_pitch advances only through these
  // calls.
  if (canSleep && glide_step == 0.0f && bend_step == 0.0f && master_step == 0.0f && m_hold_count <= 0)
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
}
