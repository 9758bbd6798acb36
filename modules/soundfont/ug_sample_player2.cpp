/*
 * Plays one note per copy, driven by events and by an envelope that steps itself. NoteOn selects
 * the zone, sets the pitch and enters the attack; KernelPlay then renders up to m_segment_end and
 * calls EnvelopeStep, which sets up the next segment or ends the note. NoteOff and NoteSteal use
 * the same EnvelopeStep to jump to the release. After the end the process function moves from
 * KernelPlay to KernelFinish and then to KernelSilence, unless a new note takes over. A null
 * m_zone tells the rest of the code that no note is sounding.
 */
#include "modules/soundfont/ug_sample_player2.h"

#include <algorithm>
#include <cmath>

#include "engine/master/SampleClock.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/graph/ug_container.h"
#include "engine/graph/DocumentLink.h"
#include "modules/soundfont/SoundFontDocument.h"

namespace {
// Longest envelope segment (hostile zone times): about 6 hours at 48 kHz.
constexpr double kMaxSegmentSamples = 1e9;
}  // namespace

ug_sample_player2::ug_sample_player2() { SET_PROCESS_FUNC(&ug_sample_player2::KernelSilence); }

ug_sample_player2::~ug_sample_player2() { ReleaseSoundFont(); }

void ug_sample_player2::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Var(&m_midi_in, DR_IN, DT_MIDI, "MIDI In", "0"));
  list.push_back(InterfaceObject::Audio(&m_left, DR_OUT, "Left Out", ""));
  list.push_back(InterfaceObject::Audio(&m_right, DR_OUT, "Right Out", ""));
  list.push_back(InterfaceObject::Var(&m_bank, DR_IN, DT_LIST, "Bank", "0", "1,2,3", 0, kSoundFontBankHelp));
  list.push_back(InterfaceObject::Var(&m_patch, DR_IN, DT_LIST, "Patch", "0", "1,2,3", 0, kSoundFontPatchHelp));
}

int ug_sample_player2::Open() {
  ug_notesource::Open();
  // A copy opened later starts from the original's bend instead of its own default.
  m_bend = static_cast<ug_sample_player2*>(GetOriginal())->m_bend;
  m_env_state = kIdle;
  m_level = m_rate = 0.0f;
  m_interpolation_table = GetSincTable();
  AttachFromDocument(m_document, IdleQueue());
  SET_PROCESS_FUNC(&ug_sample_player2::KernelSilence);
  m_outputs_running = false;
  m_finish_at = kNever;
  return 0;
}

void ug_sample_player2::ClearRomFlag() {
  if (RomFlag()) {
    RomFlag() = 0;
    RequestGuiRefresh();
  }
}

void ug_sample_player2::OnPlugStateChange(uint32_t time, connector* c, state_type s) {
  // The master tells every copy, at this sample, as it does MIDI's bank
  // selects and program changes.
  if (c->destination == plugs[kBank]) {
    // If each copy sent the event, every channel copy would receive it several times.
    if (IsMaster()) SendToChannelCopies(SelectedChannelOf(m_document), UET_CHANNEL_BANK, m_bank);
  } else if (c->destination == plugs[kPatch]) {
    if (IsMaster()) SendToChannelCopies(SelectedChannelOf(m_document), UET_CHANNEL_PROGRAM, m_patch);
  } else {
    ug_notesource::OnPlugStateChange(time, c, s);
  }
}

// Every copy keeps the channel's bank and patch for the notes it starts
// from here on; the master also shows them on the panel.
void ug_sample_player2::OnBankSelect(int channel, int bank) {
  SetPresetBank(channel, bank, IsMaster());
  PresetChanged();
}

void ug_sample_player2::OnProgramChange(int channel, int program) {
  SetPresetPatch(channel, program, IsMaster());
  PresetChanged();
}

void ug_sample_player2::PresetChanged() {
  // The ROM flag lives on the original and the panel needs one refresh, so the other copies have
  // nothing to do here.
  if (!IsMaster()) return;
  ClearRomFlag();
  RequestGuiRefresh();
}

void ug_sample_player2::OnMidiData(uint32_t time, int32_t message) {
  // The low four bits are the channel: status 0x93 means channel 3. Without a file, or with that
  // channel's flag off, the message goes no further.
  if (m_soundfont && m_soundfont->GetChannel(message & 0x0F).flag) ug_notesource::OnMidiData(time, message);
}

void ug_sample_player2::HandleNotification(int code, int value) {
  if (code == tw::kSoundFontChannelsChosen) {
    if (tw::ISoundFontDocument* d = SoundFontDocumentOf(m_document); d && m_soundfont) {
      for (int ch = 0; ch < SoundFontData::kChannels; ++ch) {
        const SoundFontData::Channel r = d->GetChannelRecord(ch);
        SetPresetBank(ch, r.bank, true);
        SetPresetPatch(ch, r.patch, true);
        m_soundfont->SetChannelFlag(ch, r.flag != 0);
      }
    }
    RequestGuiRefresh();
  } else if (code == tw::kSoundFontFileLoaded) {
    // A sounding or finishing note is ended first, so that KernelPlay does not go on into the
    // newly attached file.
    if (m_zone || m_outputs_running) EndNote();
    AttachFromDocument(m_document, IdleQueue());
  } else {
    ug_notesource::HandleNotification(code, value);
  }
}

// Adds up all offsets in semitones, with tuning in hundredths. Note 72 on root 60 gives 12
// semitones and a factor of 2; a bend of 0.5 with a range of 2 adds one more, giving about 2.119.
// The sample and engine rates then scale the factor.
void ug_sample_player2::ComputeIncrement() {
  if (!m_zone || !m_sample) return;
  const int channel = m_cur_channel & 15;
  const float range = ChannelBendRange(channel);
  // A root key in the zone that is not negative takes the place of the sample's own.
  const int root = m_zone->gen[58] >= 0 ? m_zone->gen[58] : m_sample->original_pitch;
  const double semitones = static_cast<double>(range) * m_bend + (m_cur_note - root) +
                           (m_zone->gen[52] + m_sample->pitch_correction) * 0.01 + m_zone->gen[51];
  m_increment = RatioToIncrement(std::exp2(semitones / 12.0) * m_sample->sample_rate / EngineSampleRate());
}

void ug_sample_player2::NoteOn(int channel, int note, int velocity) {
  ug_notesource::NoteOn(channel, note, velocity);
  Wake();
  // OnPitchBend ignores bends while no zone is set, so a new note has to fetch the channel's
  // current one.
  m_bend = ChannelBend(channel);
  SelectZone(channel, note, velocity);
  if (!m_zone || ZoneIsRom()) {
    if (m_zone) {
      RomFlag() = 1;
      RequestGuiRefresh();
      // Cleared so that the copy does not count as sounding; the flag has already recorded why.
      m_zone = nullptr;
    }
    // Outputs still running from an earlier note get their ST_STOP.
    if (m_outputs_running)
      FinishOutputs();
    else
      SET_PROCESS_FUNC(&ug_sample_player2::KernelSilence);
    m_env_state = kIdle;
    ResetHoldCount();
    return;
  }
  ClearRomFlag();
  if (m_partner)
    SET_PROCESS_FUNC(&ug_sample_player2::KernelPlay<true>);
  else
    SET_PROCESS_FUNC(&ug_sample_player2::KernelPlay<false>);
  const int16_t* g = m_zone->gen;
  // Scaled so that SegmentSamples gets the zone's time back: 1200 becomes 9200/1200 = 7.667, which
  // it turns into 1200 again and so into 2 seconds.
  m_attack = (g[34] + 8000) / 1200.0f;
  m_decay = (g[36] + 8000) / 1200.0f;
  m_release = (g[38] + 8000) / 1200.0f;
  // On a scale of ten, which EnvelopeStep divides back: 0 gives level 1, 500 gives 0.5, and 1000
  // or more gives silence, which ends the note after the decay.
  m_sustain = 10.0f - g[37] * 0.01f;
  plugs[kLeftOut]->TransmitState(m_clock, ST_RUN);
  plugs[kRightOut]->TransmitState(m_clock, ST_RUN);
  m_outputs_running = true;
  // Drops the ST_STOP still pending from an earlier note, whose outputs this one keeps running.
  m_finish_at = kNever;
  ComputeIncrement();
  ArmStart();
  // EnvelopeStep enters the attack from kIdle with the level at zero, whatever state the previous
  // note left behind.
  m_env_state = kIdle;
  EnvelopeStep();
}

void ug_sample_player2::NoteOff(int /*channel*/, int /*note*/, int /*velocity*/) {
  Wake();
  if (m_env_state < kRelease) {
    // Leaving kSustain leads to the release, so attack and decay are cut short the same way. The
    // level is not touched, and the ramp down starts from where it stands. A note already in
    // release, or idle, is left alone.
    m_env_state = kSustain;
    EnvelopeStep();
  }
}

void ug_sample_player2::NoteSteal(int channel, int note, int velocity) {
  Wake();
  const float release = m_release;
  m_release = -1.0f;  // a fast fade of about 4.9 ms
  // Includes kRelease, so a slow release under way is replaced by the fast fade. StartSegment uses
  // m_release at once, which is why the old value can be put back below; the NoteOff call then
  // finds the release already begun.
  if (m_env_state < kIdle) {
    m_env_state = kSustain;
    EnvelopeStep();
  }
  NoteOff(channel, note, velocity);
  m_release = release;
}

void ug_sample_player2::OnPitchBend(float value) {
  if (!m_zone) return;
  m_bend = value;
  ComputeIncrement();
}

double ug_sample_player2::SegmentSamples(float p) const {
  const double d = std::exp2((p * 12000.0 * 0.1 - 8000.0) / 1200.0) * EngineSampleRate();
  // The lower bound keeps StartSegment from dividing by zero and makes each segment advance. The
  // upper bound stays below 2^31, the reach of a signed 32-bit clock difference.
  return std::clamp(d, 1.0, kMaxSegmentSamples);
}

// Ramps from the present level: 0 to 1 over 48000 samples adds 1/48000 per sample. m_clock must
// stand at the sample where the segment begins, so KernelPlay advances it before calling
// EnvelopeStep.
void ug_sample_player2::StartSegment(float target, float parameter) {
  const double d = SegmentSamples(parameter);
  m_rate = static_cast<float>((target - m_level) / d);
  m_segment_end = m_clock + static_cast<uint32_t>(d);
}

// Each case names the state being left. The end is first set to kNever, and the sustain keeps it
// there, so the kernel makes no more envelope cuts until a note event starts the release.
void ug_sample_player2::EnvelopeStep() {
  m_segment_end = kNever;
  switch (m_env_state) {
    case kIdle:
      m_env_state = kAttack;
      m_level = 0.0f;
      StartSegment(1.0f, m_attack);
      break;
    case kAttack:
      m_env_state = kDecay;
      StartSegment(std::clamp(m_sustain * 0.1f, 0.0f, 1.0f), m_decay);
      break;
    case kDecay:
      m_env_state = kSustain;
      // Set outright, because adding the rate sample by sample leaves a rounding error.
      m_level = std::clamp(m_sustain * 0.1f, 0.0f, 1.0f);
      m_rate = 0.0f;
      if (m_level <= 0.0f) EndNote();
      break;
    case kSustain:
      m_env_state = kRelease;
      StartSegment(0.0f, m_release);
      break;
    default:  // end of the release
      m_env_state = kIdle;
      m_level = m_rate = 0.0f;
      EndNote();
      break;
  }
}

void ug_sample_player2::EndNote() {
  FinishOutputs();
  FreeVoiceAtBlockEnd();
  // KernelPlay checks this after EnvelopeStep to learn that the note is over.
  m_zone = nullptr;
  m_env_state = kIdle;
  m_segment_end = kNever;
}

// The outputs write zeros from here on and send ST_STOP at the end of the
// engine block after this one, when every sample of their buffers holds
// zero: a sample that depends on where the note ended, never on the runs
// the host's cuts make (the voice is suspended after its outputs stop, and
// a later note chooses its voice by that).
void ug_sample_player2::FinishOutputs() {
  SET_PROCESS_FUNC(&ug_sample_player2::KernelFinish);
  // A finish already pending keeps its time. With a block starting at 960 and a block size of 96,
  // the stop falls at 1152.
  if (m_finish_at == kNever)
    m_finish_at = m_audio_master->m_block_start_clock + 2 * static_cast<uint32_t>(EngineBlockSize());
}

void ug_sample_player2::KernelSilence(int start, int count) {
  std::fill(m_left + start, m_left + start + count, 0.0f);
  std::fill(m_right + start, m_right + start + count, 0.0f);
  m_hold_count -= count;
  if (m_hold_count <= 0 && CanSleep()) SleepIfIdle();
}

void ug_sample_player2::KernelFinish(int start, int count) {
  std::fill(m_left + start, m_left + start + count, 0.0f);
  std::fill(m_right + start, m_right + start + count, 0.0f);
  const uint32_t end = m_clock + static_cast<uint32_t>(count);
  // The runs before the stop time only write zeros.
  if (!tw::ClockAtOrBefore(m_finish_at, end)) return;
  // Stamped with the planned time and not the end of this run, so the way the host cuts its runs
  // does not show.
  plugs[kLeftOut]->TransmitState(m_finish_at, ST_STOP);
  plugs[kRightOut]->TransmitState(m_finish_at, ST_STOP);
  m_finish_at = kNever;
  m_outputs_running = false;
  ResetHoldCount();
  SET_PROCESS_FUNC(&ug_sample_player2::KernelSilence);
}

template <bool Stereo>
void ug_sample_player2::KernelPlay(int start, int count) {
  const int end = start + count;
  int i = start;
  while (i < end) {
    int n = end - i;
    if (m_segment_end != kNever) {
      const int32_t d = tw::ClockDiff(m_segment_end, m_clock);
      // A segment end already reached gives a run of 0 samples, and the envelope steps before
      // anything more is rendered. With 64 samples left and an end 20 away, 20 are played, the
      // envelope steps, and the other 44 follow.
      if (d < n) n = d > 0 ? d : 0;
    }
    // Loop mode 3 loops until the note is released.
    const bool released = m_env_state == kRelease;
    for (const int stop = i + n; i < stop; ++i) {
      if (!Step(released)) {
        // Everything up to the end of the whole run is cleared, not just this segment, since
        // KernelFinish starts only with the next run.
        std::fill(m_left + i, m_left + end, 0.0f);
        std::fill(m_right + i, m_right + end, 0.0f);
        EndNote();
        return;
      }
      m_level += m_rate;
      if constexpr (Stereo) {
        m_left[i] = ReadPartner() * m_level;
        m_right[i] = Read() * m_level;
      } else {
        m_left[i] = m_right[i] = Read() * m_level;
      }
    }
    m_clock += static_cast<uint32_t>(n);
    if (m_segment_end != kNever && tw::ClockAtOrBefore(m_segment_end, m_clock)) {
      EnvelopeStep();
      if (!m_zone) {  // the note ended
        std::fill(m_left + i, m_left + end, 0.0f);
        std::fill(m_right + i, m_right + end, 0.0f);
        return;
      }
    }
  }
}

// The base class's plugs come first and these are added behind them. They are bound to no buffer
// or field of this class.
void ug_sample_player::ListPlugs(std::vector<InterfaceObject>& list) {
  ug_notesource::ListPlugs(list);
  list.push_back(InterfaceObject::Var(nullptr, DR_IN, DT_TEXT, "File Name", "SoundFont", "sf2", 16,
                                      "A Soundfont-2 (*.sf2) file. (Use a 'Audio In' module for wave files, *.wav)"));
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "Left Out", ""));
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "Right Out", ""));
}
