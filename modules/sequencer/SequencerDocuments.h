// The document classes of the two pattern sequencers:
//
//   CPattSeq   the common base, a panel control (CControl) that keeps no
//              per-patch values. It owns a tw::SequencerEditor holding the
//              pattern data, the editing state and the named parameters
//              the panel edits them through ("BPM", "Pattern", ...); the
//              parameters join the module's parameter list.
//   CStepSeq2  "Step Sequencer": one note step per step.
//   CDrumSeq   "Drum Sequencer": a 17-track drum grid.
//   CStepSeq   the older step sequencer document that older projects
//              contain: it loads and keeps its data, and plays nothing.
//
// The DSP twin (ug_step_sequencer) reads the patterns through the
// editor's PatternExchange, which the document's engine link offers as a
// tw::ISequencerDocument: the module never touches the data the GUI thread
// edits. Every edit publishes a new snapshot and flags the module to
// reload; the module's beat and song position come back on refresh.
//
// Stream (read only; v = file version): the CControl part; v < 18: 16
// bytes skipped; an int32 skipped; the tempo (float32); the mode (int32,
// nonzero = song mode); the song count N and N entries; v >= 25: the
// current pattern. Then, per pattern of 32, the step count n and n steps:
// a step sequencer's note, velocity, modulation, reserved (v >= 23: slide;
// v == 14: one more int32), a drum sequencer's track mask. Entries beyond
// the arrays are read and dropped; every value is stored clamped (see
// SequencerPatterns.h), so a damaged file cannot make the module read
// outside its arrays or send bytes above 127. A stream that ends early
// leaves the document's data as it was.
//
// CStepSeq's stream: the CUG part; four int32 values; the pattern count P;
// the tempo (float32); per pattern the step count n and n steps of note,
// velocity, modulation, reserved (v == 14: one more int32); the mode; the
// song count N and N entries. Stored with the same clamps.
//
// The panel object (view kind 128) and the "Pattern Copy" dialog come from
// hooks the panel installs; without them the document shows nothing.
//
// Threads: GUI thread. The DSP twin reads only the exchange (audio thread).
#pragma once

#include <array>
#include <cstdint>

#include "modules/sequencer/SequencerEditor.h"
#include "project/CUG.h"
#include "project/app/doc/CControl.h"
#include "project/control_mapper.h"

class CPattSeq : public CControl, public pattern_button_target {
  DECLARE_SERIAL(CPattSeq)

public:
  explicit CPattSeq(Module_Info* type = nullptr, tw::PatternData::Kind kind = tw::PatternData::kStepKind);
  ~CPattSeq() override;

  tw::SequencerEditor& Editor() { return m_editor; }
  // 0 for the step sequencer, 1 for the drum sequencer.
  uint8_t GetPanelKind() const { return static_cast<uint8_t>(m_editor.GetKind()); }

  // --- CControl / CUG ---
  void Serialize(CArchive& ar) override;
  CVisualOb* CreateVisualObject(int32_t kind) override;
  void PopulateVisualObject(CVisualOb* ob) override;
  ug_base* CreateDspObject() override;
  void ReleaseDspObject() override;
  std::unique_ptr<CugDspDocument> MakeDspLink(TwAudioMaster* master) override;
  void RefreshStepDisplay() override { m_editor.RefreshStepDisplay(); }
  void SendValueToDsp() override {}
  void Refresh() override { m_editor.RefreshFromDsp(); }
  bool IsEditable() override { return false; }

  // --- pattern buttons (control_mapper_bmc_menu types 5 and 6) ---
  void ClearPattern() override { m_editor.ClearPattern(true); }
  void ShowPatternCopyDialog() override;

  // Step count and steps of pattern `from` into patterns first..last;
  // false (nothing copied) when last < first or a number lies outside
  // 0..31.
  bool CopyPattern(int32_t from, int32_t first, int32_t last) { return m_editor.CopyPattern(from, first, last); }

protected:
  // Reads the 32 patterns of the kind's stream into data.
  virtual void ReadPatterns(CArchive& ar, int32_t version, tw::PatternData& data);

private:
  class DocumentEditor : public tw::SequencerEditor {
  public:
    DocumentEditor(CPattSeq* doc, tw::PatternData::Kind kind) : tw::SequencerEditor(kind), m_doc(doc) {}

  protected:
    void Modified() override { m_doc->SetModified(); }

  private:
    CPattSeq* m_doc;
  };

  DocumentEditor m_editor;
};

class CStepSeq2 : public CPattSeq {
  DECLARE_SERIAL(CStepSeq2)

public:
  explicit CStepSeq2(Module_Info* type = nullptr) : CPattSeq(type, tw::PatternData::kStepKind) {}

protected:
  void ReadPatterns(CArchive& ar, int32_t version, tw::PatternData& data) override;
};

class CDrumSeq : public CPattSeq {
  DECLARE_SERIAL(CDrumSeq)

public:
  explicit CDrumSeq(Module_Info* type = nullptr) : CPattSeq(type, tw::PatternData::kDrumKind) {}

  static int32_t GetBeatSlotCount() { return tw::PatternData::kTracks; }
  static const char* GetDrumTrackName(int32_t track) { return tw::PatternData::TrackLabel(track); }

protected:
  void ReadPatterns(CArchive& ar, int32_t version, tw::PatternData& data) override;
};

// The older step sequencer document. It has no panel, no bar filling and
// no parameters beyond CUG's: a DSP module made for it finds no patterns
// and stays silent (ug_step_sequencer says so once).
class CStepSeq : public CUG {
  DECLARE_SERIAL(CStepSeq)

public:
  // Song all -1, step counts 0 but pattern 0's 8, steps at the step
  // defaults, 120 bpm, pattern mode.
  explicit CStepSeq(Module_Info* type = nullptr);
  void Serialize(CArchive& ar) override;

  const tw::PatternData& Data() const { return m_data; }
  // The four values the stream carries (10, 10, 100, 100 when new).
  const std::array<int32_t, 4>& StoredValues() const { return m_values; }
  int32_t GetSongPosition() const { return m_song_position; }

private:
  tw::PatternData m_data;
  std::array<int32_t, 4> m_values{10, 10, 100, 100};
  int32_t m_song_position = 0;
};

namespace tw {
// Registers the classes and binds them to "Step Sequencer" and "Drum
// Sequencer". Safe to call more than once.
void RegisterSequencerDocuments();
}  // namespace tw
