/*
 * Turns panel edits into changes of one PatternData value and passes the results on: snapshots to
 * the exchange, a reload flag and tempo to the DSP module, notifications to the named parameters.
 * Setters write m_data first, then publish or apply it, so a snapshot holds the finished edit. In
 * the other direction RefreshFromDsp pulls the beat and, in song mode, the song position, which
 * selects the pattern stored there. Song position, current step and selected track act as cursors
 * that decide which song entry, step or mask bit an edit touches.
 */
#include "modules/sequencer/SequencerEditor.h"

#include <cstring>

#include "base/Notifier.h"
#include "modules/sequencer/parameter_sequencer.h"
#include "modules/sequencer/ug_step_sequencer.h"

namespace tw {

namespace {

PatternData Initial(PatternData::Kind kind) {
  PatternData d(kind);
  d.SetCurrentPattern(1);
  return d;
}

}  // namespace

// m_exchange is built from m_data, so the class must keep declaring m_data first: members
// initialize in declaration order, whatever the order of this list.
SequencerEditor::SequencerEditor(PatternData::Kind kind) : m_data(Initial(kind)), m_exchange(m_data) {
  using P = parameter_sequencer;
  for (int32_t id : {P::kBpm, P::kStepCount, P::kBar, P::kPattern, P::kMode, P::kBeat}) AddParameter(P::kSequencer, id);
  if (kind == PatternData::kStepKind) {
    for (int32_t id : {P::kStepNum, P::kNote, P::kVelocity, P::kModulation, P::kSlide}) AddParameter(P::kSequencer, id);
  } else {
    for (int32_t step = 0; step < 16; ++step) AddParameter(P::kCell, step);
    for (int32_t track = 0; track < PatternData::kTracks; ++track) AddParameter(P::kTrack, track);
  }
}

// Defined here because the header only forward-declares parameter_sequencer, and destroying the
// unique_ptr elements needs the complete type.
SequencerEditor::~SequencerEditor() = default;

void SequencerEditor::AddParameter(int32_t kind, int32_t id) {
  m_parameters.push_back(std::make_unique<parameter_sequencer>(kind, this, id));
}

void SequencerEditor::LoadData(const PatternData& data) {
  m_data = data;
  m_song_position = 0;
  m_current_step = 0;
  Publish();
}

void SequencerEditor::AttachDsp(ug_step_sequencer* dsp) {
  m_dsp = dsp;
  if (!m_dsp) return;
  if (m_data.SongMode() && m_song_position != 0) {
    m_song_position = 0;
    SetPattern(m_data.SongEntry(0));
    RefreshStepDisplay();
  }
  ApplyToDsp();
}

void SequencerEditor::RefreshFromDsp() {
  m_exchange.Collect();  // snapshots a busy reader held back at the last publish
  if (!m_dsp) return;
  // The module reports the beat in hundredths, so 250 is shown as 2.5.
  m_beat = static_cast<float>(m_dsp->GetBeatIndicator()) * 0.01f;
  NotifyNamed("Beat", NC_VALUE_CHANGED);
  if (m_data.SongMode()) SetSongPosition(m_dsp->GetSongPosition());
}

void SequencerEditor::ApplyToDsp() {
  // Publishing comes before the reload flag, so a module that acts on the flag at once finds the
  // new snapshot.
  Publish();
  if (!m_dsp) return;
  m_dsp->SetReload();
  m_dsp->SetTempo(m_data.Tempo());
}

void SequencerEditor::NotifyNamed(const char* name, int32_t code) {
  // Does not stop at the first match: the step cells share the name "DB" and the track buttons
  // "BB".
  for (const auto& p : m_parameters)
    if (std::strcmp(p->GetName(), name) == 0) p->Notify(code, 0);
}

void SequencerEditor::NotifyStepValues() {
  for (const char* name : {"Note", "Velocity", "Modulation", "Slide"}) NotifyNamed(name, NC_VALUE_CHANGED);
}

void SequencerEditor::RefreshStepDisplay() {
  NotifyNamed("Bar", NC_VALUE_CHANGED);
  if (GetKind() == PatternData::kStepKind) {
    NotifyStepValues();
  } else {
    NotifyNamed("DB", NC_VALUE_CHANGED);
    NotifyNamed("BB", NC_VALUE_CHANGED);
  }
}

void SequencerEditor::SetTempo(float bpm) {
  m_data.SetTempo(bpm);
  Modified();
  RefreshStepDisplay();
  ApplyToDsp();
}

void SequencerEditor::SetPattern(int32_t p) {
  p = PatternData::ClampPattern(p);
  const int32_t old = m_data.CurrentPattern();
  if (p == old) return;
  const int32_t oldCount = m_data.StepCount(old);
  // Only the sign matters: going from pattern 3 to -1 or back flips the enabled state, going from
  // 3 to 5 does not.
  const bool enabledChanged = (old < 0) != (p < 0);
  m_data.SetCurrentPattern(p);
  if (m_data.SongMode()) {
    // In song mode, choosing a pattern also rewrites the song at the position being edited.
    m_data.SetSongEntry(m_song_position, p);
    Publish();  // the module reads the song and the pattern at its next bar start
  } else {
    ApplyToDsp();
  }
  Modified();
  NotifyNamed("Pattern", NC_VALUE_CHANGED);
  if (m_data.StepCount(p) != oldCount) NotifyNamed("StepCount", NC_VALUE_CHANGED);
  OnPatternSelected(enabledChanged);
}

void SequencerEditor::OnPatternSelected(bool enabledChanged) {
  if (enabledChanged) {
    NotifyNamed("StepCount", NC_ENABLED_CHANGED);
    NotifyNamed("StepCount", NC_VALUE_CHANGED);
  }
  if (GetKind() == PatternData::kStepKind) {
    // Called even when step 0 is already current, because it also announces the new pattern's note
    // values.
    SetStepNum(0);
    if (enabledChanged)
      for (const char* name : {"StepNum", "Note", "Velocity", "Modulation", "Slide", "StepNum", "StepCount"})
        NotifyNamed(name, NC_ENABLED_CHANGED);
  } else {
    // Selects the track it already has, for the sake of the refresh: the cells now belong to
    // another pattern's masks.
    SelectTrack(m_selected_track);
  }
}

void SequencerEditor::SetSongPosition(int32_t p) {
  p = p < 0 ? 0 : p >= PatternData::kSongLength ? PatternData::kSongLength - 1 : p;
  if (p == m_song_position) return;
  // Must move before SetPattern, which in song mode stores its pattern at m_song_position. Going
  // from position 4 to 5 in the other order would overwrite entry 4 with the pattern of entry 5.
  m_song_position = p;
  SetPattern(m_data.SongEntry(p));
  RefreshStepDisplay();
}

void SequencerEditor::SetMode(bool song) {
  m_data.SetSongMode(song);
  Publish();
  Modified();
  NotifyNamed("Bar", NC_ENABLED_CHANGED);
}

void SequencerEditor::SetStepCount(int32_t n) {
  const int32_t p = m_data.CurrentPattern();
  if (p < 0) return;
  m_data.SetStepCount(p, n);
  if (GetKind() == PatternData::kStepKind) {
    const int32_t count = m_data.StepCount(p);
    // Shrinking to 4 steps moves a current step of 7 to 3; with a count of 0 the index rests at 0
    // rather than -1.
    if (m_current_step > count - 1) m_current_step = count > 0 ? count - 1 : 0;
    NotifyNamed("StepNum", NC_VALUE_CHANGED);
  }
  Modified();
  NotifyNamed("StepCount", NC_VALUE_CHANGED);
  ApplyToDsp();
}

void SequencerEditor::ClearPattern(bool refresh) {
  const int32_t p = m_data.CurrentPattern();
  if (p < 0) return;
  // Runs first for its notification and its adjustment of the current step. The data call below
  // sets the same count again and resets steps and masks, so the final ApplyToDsp is the one that
  // delivers the cleared pattern.
  SetStepCount(PatternData::kDefaultStepCount);
  m_data.ClearPattern(p);
  if (refresh) RefreshStepDisplay();
  ApplyToDsp();
}

bool SequencerEditor::CopyPattern(int32_t source, int32_t first, int32_t last) {
  if (!m_data.CopyPattern(source, first, last)) return false;
  // The module takes the copies at its next reload.
  Publish();
  Modified();
  return true;
}

void SequencerEditor::SetStepNum(int32_t n) {
  // Only steps 0..31 exist, whatever the step count.
  n = n < 0 ? 0 : n >= PatternData::kSteps ? PatternData::kSteps - 1 : n;
  if (PatternSelected()) {
    const int32_t count = m_data.StepCount(m_data.CurrentPattern());
    // With 16 steps a request for 20 lands on 15. When no pattern is selected, only the 0..31
    // limit applies.
    if (n > count - 1) n = count > 0 ? count - 1 : 0;
  }
  m_current_step = n;
  NotifyStepValues();
  NotifyNamed("StepNum", NC_VALUE_CHANGED);
}

void SequencerEditor::SelectTrack(int32_t track) {
  m_selected_track = track < 0 ? 0 : track >= PatternData::kTracks ? PatternData::kTracks - 1 : track;
  Modified();
  RefreshStepDisplay();
  ApplyToDsp();
}

void SequencerEditor::SetDrumCell(int32_t step, bool on) {
  if (!PatternSelected()) return;
  m_data.SetDrumCell(m_data.CurrentPattern(), step, m_selected_track, on);
  ApplyToDsp();
  Modified();
}

bool SequencerEditor::GetDrumCell(int32_t step) const {
  return m_data.DrumCell(m_data.CurrentPattern(), step, m_selected_track);
}

// Runs f on a copy of the step through PatternData::EditStep, which clamps on storing, so the
// setters below can pass raw values: a note of 200 is kept as 127. Sends no parameter notification
// itself.
template <class F>
void SequencerEditor::EditCurrentStep(F f) {
  if (!PatternSelected()) return;
  m_data.EditStep(m_data.CurrentPattern(), m_current_step, f);
  Modified();
  ApplyToDsp();
}

void SequencerEditor::SetCurrentNote(int32_t note) {
  EditCurrentStep([note](SeqStep& s) { s.note = note; });
}

void SequencerEditor::SetCurrentVelocity(int32_t velocity) {
  EditCurrentStep([velocity](SeqStep& s) { s.velocity = velocity; });
}

void SequencerEditor::SetCurrentModulation(int32_t modulation) {
  EditCurrentStep([modulation](SeqStep& s) { s.modulation = modulation; });
}

void SequencerEditor::SetCurrentSlide(bool on) {
  EditCurrentStep([on](SeqStep& s) { s.slide = on; });
}

}  // namespace tw
