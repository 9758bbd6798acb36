/*
 * Turns gate edges into notes of a single voice and renders them in two layers. The outer process
 * function either scans the gate for edges or passes the run straight on, and the inner kernel in
 * m_inner writes silence or sound. StartNote picks the zone and works out the tuning, and StopNote
 * ends the note, also when the kernel runs out of sample. ChooseProcessFunction must follow a
 * change of m_playing, or of the gate or pitch plug's state, because it is what brings both layers
 * into line.
 */
#include "modules/soundfont/ug_osc_sf.h"

#include <algorithm>
#include <cmath>

#include "engine/graph/DocumentLink.h"
#include "modules/soundfont/SoundFontDocument.h"

ug_osc_sf::ug_osc_sf() { SET_PROCESS_FUNC(&ug_osc_sf::ProcessKernel); }

ug_osc_sf::~ug_osc_sf() { ReleaseSoundFont(); }

// The order of the entries must match the plug index enum, since the code reaches plugs by those
// indices.
void ug_osc_sf::ListPlugs(std::vector<InterfaceObject>& list) {
  // The file name and "Ignore Program Change" are read by the panel side
  // only; their plugs keep their own storage.
  list.push_back(InterfaceObject::Var(nullptr, DR_PARAMETER, DT_TEXT, "Unused", "", "sf2", 0x112,
                                      "A Soundfont-2 (*.sf2) file. (Use a 'Audio In' module for wave files, *.wav)"));
  list.push_back(InterfaceObject::Var(&m_bank, DR_IN, DT_LIST, "Bank", "0", "1,2,3", 0, kSoundFontBankHelp));
  list.push_back(InterfaceObject::Var(&m_patch, DR_IN, DT_LIST, "Patch", "0", "1,2,3", 0, kSoundFontPatchHelp));
  list.push_back(
      InterfaceObject::Audio(&m_gate, DR_IN, "Gate", "0", IO_PLAIN, "Triggers the sample when greater then 0 V "));
  InterfaceObject pitch =
      InterfaceObject::Audio(&m_pitch, DR_IN, "Pitch", "5", IO_PLAIN, "1 Volt per Octave, 5V = Middle A");
  pitch.metaData = "100, 0, 10, 0";
  list.push_back(pitch);
  InterfaceObject vel = InterfaceObject::Audio(&m_velocity, DR_IN, "Velocity", "8", IO_PLAIN,
                                               "Chooses between velocity-split samples in soundfont file (if any)");
  vel.metaData = "100, 0, 10, 0";
  list.push_back(vel);
  list.push_back(InterfaceObject::Audio(&m_left, DR_OUT, "Left (mono)", ""));
  list.push_back(InterfaceObject::Audio(&m_right, DR_OUT, "Right", ""));
  list.push_back(InterfaceObject::Var(nullptr, DR_PARAMETER, DT_BOOL, "Ignore Program Change", "1", "", 0,
                                      "Prevents this control responding to patch changes from 'Patch Select' module"));
}

int ug_osc_sf::Open() {
  ug_base::Open();
  m_interpolation_table = GetSincTable();
  AttachFromDocument(m_document, IdleQueue());
  // Cleared before the choice below, so that the module opens on the silent kernel with a fresh
  // hold count.
  m_playing = false;
  ChooseProcessFunction();
  return 0;
}

void ug_osc_sf::ClearRomFlag() {
  if (RomFlag()) {
    RomFlag() = 0;
    RequestGuiRefresh();
  }
}

// Inputs carry volts divided by 10, so a step of 0.1 is one octave. With a base of 0.5, a pitch of
// 0.6 gives 2^1, twice the sample's own speed, before the two sample rates are taken into account.
// Without a sample the increment is 0.
uint32_t ug_osc_sf::PitchToRate(float pitch) const {
  if (!m_sample) return 0;
  const double ratio =
      std::exp2((static_cast<double>(pitch) - m_pitch_base) * 10.0) * m_sample->sample_rate / EngineSampleRate();
  return RatioToIncrement(ratio);
}

void ug_osc_sf::StartNote(float pitch, float velocity) {
  if (!m_soundfont) return;
  Wake();
  // Rounds to the nearest key: 0.5 gives 69 and 0.6 gives 81. The clamp keeps wild inputs within
  // 0..127.
  const int key =
      static_cast<int>(std::clamp(std::floor((static_cast<double>(pitch) - 0.5) * 120.0 + 69.5), 0.0, 127.0));
  const int vel = static_cast<int>(std::clamp(std::trunc(static_cast<double>(velocity) * 127.0), 0.0, 127.0));
  SelectZone(0, key, vel);
  // A ROM zone raises the panel's flag and plays nothing. In both cases a note still sounding is
  // stopped, so its outputs get their ST_STOP.
  if (!m_zone || ZoneIsRom()) {
    if (m_zone) {
      RomFlag() = 1;
      RequestGuiRefresh();
    }
    if (m_playing) StopNote(m_clock);
    m_playing = false;
    ChooseProcessFunction();
    return;
  }
  ClearRomFlag();
  const int root = m_zone->gen[58] >= 0 ? m_zone->gen[58] : m_sample->original_pitch;
  const float step = 0.008333334f;  // 1/120 in single precision
  // The pitch at which the sample runs at its own speed. The key cancels out and leaves the root
  // and the tuning: root 60 without tuning gives 0.5 - 9/120 = 0.425, so key 72 (pitch 0.525)
  // plays at 2^1.
  m_pitch_base = static_cast<float>(
      (key - 69) * step + 0.5f -
      ((m_zone->gen[52] + m_sample->pitch_correction) * 0.01 + m_zone->gen[51] + (key - root)) * step);
  m_increment = PitchToRate(pitch);
  ArmStart();
  // Must be set before the choice below, which otherwise picks silence.
  m_playing = true;
  ChooseProcessFunction();
  plugs[kLeft]->TransmitState(m_clock, ST_RUN);
  plugs[kRight]->TransmitState(m_clock, ST_RUN);
}

// The time may lie inside the current run: KernelPlay passes the exact sample at which the data
// ran out.
void ug_osc_sf::StopNote(uint32_t time) {
  plugs[kLeft]->TransmitState(time, ST_STOP);
  plugs[kRight]->TransmitState(time, ST_STOP);
  m_playing = false;
  m_zone = nullptr;
  ChooseProcessFunction();
}

void ug_osc_sf::ChooseProcessFunction() {
  const bool pitchRuns = plugs.size() > kPitch && plugs[kPitch]->m_state == ST_RUN;
  if (!m_playing) {
    m_inner = &ug_osc_sf::KernelSilence;
    ResetHoldCount();
  } else if (m_partner) {
    m_inner = pitchRuns ? &ug_osc_sf::KernelPlay<true, true> : &ug_osc_sf::KernelPlay<true, false>;
  } else {
    m_inner = pitchRuns ? &ug_osc_sf::KernelPlay<false, true> : &ug_osc_sf::KernelPlay<false, false>;
  }
  // The kernels for a static pitch never touch the increment, so it is brought up to date here,
  // also when a running pitch comes to rest.
  if (m_playing && !pitchRuns) m_increment = PitchToRate(InputAt(m_pitch));
  const bool gateRuns = plugs.size() > kGate && plugs[kGate]->m_state == ST_RUN;
  if (gateRuns)
    SET_PROCESS_FUNC(&ug_osc_sf::GateScanner);
  else
    SET_PROCESS_FUNC(&ug_osc_sf::ProcessKernel);
}

// Selects the zone again under the new preset, at the present pitch and velocity.
void ug_osc_sf::RestartIfPlaying() {
  if (!m_playing) return;
  StopNote(m_clock);
  StartNote(InputAt(m_pitch), InputAt(m_velocity));
}

void ug_osc_sf::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type s) {
  UPlug* p = c->destination;
  if (p == plugs[kGate]) {
    if (s == ST_RUN) {
      ChooseProcessFunction();
    } else {
      // A gate that has come to rest is tested once here, as no scanner will look at it.
      m_gate_high = InputAt(m_gate) > 0.0f;
      ChooseProcessFunction();
      if (m_gate_high) StartNote(InputAt(m_pitch), InputAt(m_velocity));
    }
  }
  if (p == plugs[kPitch]) ChooseProcessFunction();
  if (p == plugs[kBank]) {
    ClearRomFlag();
    SetPresetBank(SelectedChannelOf(m_document), m_bank, true);
    RequestGuiRefresh();
    RestartIfPlaying();
  } else if (p == plugs[kPatch]) {
    OnProgramChange(SelectedChannelOf(m_document), m_patch);
    RestartIfPlaying();
  }
}

// Leaves a sounding note alone; the "Patch" plug's path restarts it separately.
void ug_osc_sf::OnProgramChange(int channel, int program) {
  ClearRomFlag();
  SetPresetPatch(channel, program, true);
  RequestGuiRefresh();
}

void ug_osc_sf::HandleNotification(int code, int value) {
  if (code == tw::kSoundFontChannelsChosen) {
    if (tw::ISoundFontDocument* d = SoundFontDocumentOf(m_document); d && m_soundfont) {
      const SoundFontData::Channel ch = d->GetChannelRecord(0);
      SetPresetBank(0, ch.bank, true);
      SetPresetPatch(0, ch.patch, true);
    }
    RequestGuiRefresh();
  } else if (code == tw::kSoundFontFileLoaded) {
    // Stopped before the attach, so that the kernel does not go on playing from the file being
    // replaced.
    if (m_playing) StopNote(m_clock);
    AttachFromDocument(m_document, IdleQueue());
  } else {
    ug_base::HandleNotification(code, value);
  }
}

// A gate rising at sample 20 of a 64-sample block gives a run of 20 samples, then StartNote, then
// a run of 44. m_clock is moved to the start of each piece because the kernel and StartNote stamp
// their state changes with it, and it is put back at the end.
void ug_osc_sf::GateScanner(int start, int count) {
  const uint32_t clock = m_clock;
  int run = start;
  const int end = start + count;
  for (int i = start; i < end; ++i) {
    const bool high = m_gate[i] > 0.0f;
    if (high == m_gate_high) continue;
    if (i > run) {
      m_clock = clock + static_cast<uint32_t>(run - start);
      ProcessKernel(run, i - run);
    }
    run = i;
    // Updated only after the samples before the edge are rendered, because KernelPlay reads it to
    // decide whether the note is released.
    m_gate_high = high;
    if (high) {
      m_clock = clock + static_cast<uint32_t>(i - start);
      StartNote(m_pitch[i], m_velocity[i]);
    }
  }
  if (end > run) {
    m_clock = clock + static_cast<uint32_t>(run - start);
    ProcessKernel(run, end - run);
  }
  m_clock = clock;
}

void ug_osc_sf::KernelSilence(int start, int count) {
  std::fill(m_left + start, m_left + start + count, 0.0f);
  std::fill(m_right + start, m_right + start + count, 0.0f);
  // A sleeping module would miss the next gate edge, so only a static gate lets the hold count run
  // down.
  if (process_function != static_cast<process_func_ptr>(&ug_osc_sf::ProcessKernel)) return;  // the gate is watched
  m_hold_count -= count;
  if (m_hold_count <= 0 && CanSleep()) SleepIfIdle();
}

template <bool Stereo, bool PitchPerSample>
void ug_osc_sf::KernelPlay(int start, int count) {
  // Loop mode 3 loops only while the gate is high.
  const bool released = !m_gate_high;
  const int end = start + count;
  for (int i = start; i < end; ++i) {
    // Set before Step so that the new pitch already counts for this sample.
    if constexpr (PitchPerSample) m_increment = PitchToRate(m_pitch[i]);
    if (!Step(released)) {
      // The rest of the run must be cleared here, as the silent kernel takes over only from the
      // next run.
      std::fill(m_left + i, m_left + end, 0.0f);
      std::fill(m_right + i, m_right + end, 0.0f);
      StopNote(m_clock + static_cast<uint32_t>(i - start));
      return;
    }
    if constexpr (Stereo) {
      m_left[i] = ReadPartner();
      m_right[i] = Read();
    } else {
      m_left[i] = m_right[i] = Read();
    }
  }
}
