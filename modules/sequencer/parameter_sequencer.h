// parameter_sequencer: one named value of a pattern sequencer as the panel
// edits it: the tempo, the pattern, the current step's note, one drum cell,
// one drum track button. Each maps its value texts and normalised values
// onto the SequencerEditor's operations and tells its watchers of a value
// change after every set.
//
// Texts set from the panel are read as numbers the way strtod reads them
// (locale-independent); integers are those numbers truncated toward zero.
// Numbers are range-checked before they are stored: a step count typed
// outside 1..32, a velocity or modulation outside 0..127 is clamped.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>

#include "project/generic_parameter.h"

namespace tw {
class SequencerEditor;
}

class parameter_sequencer : public generic_parameter {
public:
  enum Kind : int32_t { kCell = 0, kTrack = 1, kSequencer = 2 };
  enum Id : int32_t {
    kBpm = 0,
    kStepNum = 1,
    kStepCount = 2,
    kBar = 3,
    kPattern = 4,
    kNote = 5,
    kVelocity = 6,
    kModulation = 7,
    kMode = 8,
    kBeat = 9,
    kSlide = 10,
  };

  parameter_sequencer(int32_t kind, tw::SequencerEditor* editor, int32_t id)
      : m_kind(kind), m_editor(editor), m_id(id) {}

  int32_t GetKind() const { return m_kind; }
  int32_t GetId() const { return m_id; }

  bool IsAutomatable() override { return false; }
  float GetNormalized() override;
  void SetNormalized(float x) override;
  CString GetUnits() override { return CString(); }
  bool HasPatchMemory() override { return false; }
  bool IsRenamable() override { return false; }
  bool IsEditable() override;
  CString GetValueAsText() override;
  CString GetDisplayText() override;
  void SetValueFromText(const CString& text) override;
  CString GetName() override;
  void SetName(const CString&) override {}
  int32_t GetDataType() override;
  CString GetEnumList() override;
  CString GetDefault() override { return CString(); }
  CString GetFileExtension() override { return CString(); }
  bool IsFilename() override { return false; }

private:
  int32_t m_kind;
  tw::SequencerEditor* m_editor;
  int32_t m_id;
};
