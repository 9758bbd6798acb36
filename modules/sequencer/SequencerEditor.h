// SequencerEditor: the editing side of a pattern sequencer document ("Step
// Sequencer" or "Drum Sequencer"), everything but the panel-control base.
//
// It keeps the document's PatternData with the editing state around it
// (the song position being edited or followed, the current step of a step
// sequencer, the selected track of a drum sequencer, the beat indicator
// copied from the DSP side) and the named parameters through which the
// panel edits them (parameter_sequencer). Every operation that changes
// what the DSP module plays publishes a new snapshot through the
// PatternExchange; the operations the document hands to its DSP module
// ("apply to DSP") also flag a reload and pass the tempo on.
//
// "Notify X" in the operations means: tell the watchers of the parameters
// named X of a value change (NC_VALUE_CHANGED) or an enabled change
// (NC_ENABLED_CHANGED). The document owning this editor hears of every
// edit through Modified (mark the document changed) and may observe the
// parameters like any other watcher.
//
// Threads: GUI thread only. The DSP module is reached through its atomic
// words (SetTempo, SetReload, beat and song position).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/sequencer/PatternExchange.h"
#include "modules/sequencer/SequencerPatterns.h"

class parameter_sequencer;
class ug_step_sequencer;

namespace tw {

class SequencerEditor {
public:
  // Creates the named parameters in the document's order: "BPM",
  // "StepCount", "Bar", "Pattern", "Mode", "Beat", then for a step
  // sequencer "StepNum", "Note", "Velocity", "Modulation", "Slide", for a
  // drum sequencer 16 step cells "DB" and 17 track buttons "BB". The
  // current pattern ends as 1.
  explicit SequencerEditor(PatternData::Kind kind);
  virtual ~SequencerEditor();
  SequencerEditor(const SequencerEditor&) = delete;
  SequencerEditor& operator=(const SequencerEditor&) = delete;

  PatternData::Kind GetKind() const { return m_data.GetKind(); }
  const PatternData& Data() const { return m_data; }
  PatternExchange& Exchange() { return m_exchange; }
  const std::vector<std::unique_ptr<parameter_sequencer>>& Parameters() const { return m_parameters; }

  // Replaces the pattern data (a loaded project: stored through the
  // PatternData setters, so already clamped) and publishes it.
  void LoadData(const PatternData& data);

  // The DSP module made from the document (null when the engine is gone).
  // Attaching one rewinds a song being edited to its start and hands the
  // module the data and tempo.
  void AttachDsp(ug_step_sequencer* dsp);
  ug_step_sequencer* GetDsp() const { return m_dsp; }
  // After the DSP module asked for a refresh: frees replaced snapshots,
  // takes the beat indicator and, in song mode, the song position the
  // module plays.
  void RefreshFromDsp();

  // --- the document's operations ---
  void SetTempo(float bpm);
  void SetPattern(int32_t p);
  void SetSongPosition(int32_t p);
  void SetMode(bool song);
  void SetStepCount(int32_t n);
  void ClearPattern(bool refresh);
  bool CopyPattern(int32_t source, int32_t first, int32_t last);
  void SetStepNum(int32_t n);       // step sequencer
  void SelectTrack(int32_t track);  // drum sequencer
  void SetDrumCell(int32_t step, bool on);
  bool GetDrumCell(int32_t step) const;
  // The current step of the current pattern, stored clamped, then applied.
  void SetCurrentNote(int32_t note);
  void SetCurrentVelocity(int32_t velocity);
  void SetCurrentModulation(int32_t modulation);
  void SetCurrentSlide(bool on);
  const SeqStep& CurrentStep() const { return m_data.Step(m_data.CurrentPattern(), m_current_step); }

  bool PatternSelected() const { return m_data.CurrentPattern() >= 0; }
  int32_t SongPosition() const { return m_song_position; }
  int32_t CurrentStepIndex() const { return m_current_step; }
  int32_t SelectedTrack() const { return m_selected_track; }
  float Beat() const { return m_beat; }

  // Publishes the data; with a DSP module, flags its reload and sets its
  // tempo.
  void ApplyToDsp();
  void RefreshStepDisplay();

protected:
  // An edit changed the document.
  virtual void Modified() {}

private:
  void Publish() { m_exchange.Publish(m_data); }
  void NotifyNamed(const char* name, int32_t code);
  void NotifyStepValues();
  void OnPatternSelected(bool enabledChanged);
  void AddParameter(int32_t kind, int32_t id);
  template <class F>
  void EditCurrentStep(F f);

  PatternData m_data;
  PatternExchange m_exchange;
  int32_t m_song_position = 0;
  int32_t m_current_step = 0;
  int32_t m_selected_track = 1;
  float m_beat = 0.0f;
  ug_step_sequencer* m_dsp = nullptr;
  std::vector<std::unique_ptr<parameter_sequencer>> m_parameters;
};

}  // namespace tw
