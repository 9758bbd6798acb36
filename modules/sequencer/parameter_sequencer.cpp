/*
 * Presents the sequencer's values as named parameters by translating texts and floats into calls
 * on SequencerEditor. An object holds just a kind, an id and the editor, so each read fetches the
 * present state and nothing has to be kept in step. Cells and tracks work through the normalised
 * value alone; most sequencer ids work through text. A setter notifies the watchers after the
 * editor has been called, so they read back what was really stored.
 */
#include "modules/sequencer/parameter_sequencer.h"

#include <cmath>

#include "base/Conversion.h"
#include "modules/sequencer/SequencerEditor.h"

namespace {

// Indexed by Id, so the order has to match the enum: kPattern is 4 and kNames[4] is "Pattern". The
// panel finds its parameters by these exact strings.
constexpr const char* kNames[] = {"BPM",      "StepNum",    "StepCount", "Bar",  "Pattern", "Note",
                                  "Velocity", "Modulation", "Mode",      "Beat", "Slide"};
constexpr const char* kModeList = "Patt Mode,Song Mode";

// The number truncated toward zero, within int32 (a typed 1e30 or "nan"
// must not reach an integer conversion that overflows).
int32_t TruncatedInt(double x) {
  // NaN is the one value that is not equal to itself. It passes neither limit test below, so it is
  // caught first.
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  // 12.7 gives 12 and -0.9 gives 0.
  return static_cast<int32_t>(std::trunc(x));
}

}  // namespace

CString parameter_sequencer::GetName() {
  if (m_kind == kCell) return "DB";
  if (m_kind == kTrack) return "BB";
  // kSlide is the highest id; an id added after it needs this bound moved as well as a new entry
  // in kNames.
  return m_id >= 0 && m_id <= kSlide ? kNames[m_id] : "";
}

int32_t parameter_sequencer::GetDataType() {
  // The kind is tested first because a cell or track can have the same id number as a sequencer
  // value: cell 9 would otherwise pass for kBeat.
  if (m_kind != kSequencer || m_id == kBpm) return 3;
  return m_id == kBeat || m_id == kSlide ? 4 : 0;
}

CString parameter_sequencer::GetEnumList() {
  if (m_kind != kSequencer) return CString();
  switch (m_id) {
    case kStepNum:
    case kBar: return "range 0,99";
    case kStepCount: return "range 1,32";
    case kPattern: return "range -1,99";
    // The step values' own ranges: the list of "Mode" would name them
    // "Patt Mode" and "Song Mode" wherever a display text is asked for.
    case kNote: return "range -1,127";
    case kVelocity:
    case kModulation: return "range 0,127";
    case kMode: return kModeList;
    default: return CString();
  }
}

// Worked out from the editor at each call, so the answer changes with the selected pattern and the
// song mode. The step fields need a selected pattern; the bar needs song mode.
bool parameter_sequencer::IsEditable() {
  if (m_kind != kSequencer) return true;
  switch (m_id) {
    case kStepNum:
    case kStepCount:
    case kNote:
    case kVelocity:
    case kModulation:
    case kSlide: return m_editor->PatternSelected();
    case kBar: return m_editor->Data().SongMode();
    default: return true;
  }
}

CString parameter_sequencer::GetValueAsText() {
  if (m_kind != kSequencer) return CString();
  const tw::PatternData& d = m_editor->Data();
  switch (m_id) {
    case kBpm: return FloatToString(d.Tempo(), 1);
    case kStepNum: return IntToString(m_editor->CurrentStepIndex());
    case kStepCount: return IntToString(d.StepCount(d.CurrentPattern()));
    case kBar: return IntToString(m_editor->SongPosition());
    case kPattern: return IntToString(d.CurrentPattern());
    case kNote: return CString(tw::SeqNoteName(m_editor->CurrentStep().note));
    case kVelocity: return IntToString(m_editor->CurrentStep().velocity);
    case kModulation: return IntToString(m_editor->CurrentStep().modulation);
    // The text is the position in kModeList: 0 is "Patt Mode" and 1 is "Song Mode".
    // SetValueFromText reads the same numbers back.
    case kMode: return IntToString(d.SongMode() ? 1 : 0);
    case kSlide: return IntToString(m_editor->CurrentStep().slide ? 1 : 0);
    default: return CString();
  }
}

void parameter_sequencer::SetValueFromText(const CString& text) {
  if (m_kind != kSequencer) return;
  const double number = StringToDouble(text);
  const int32_t integer = TruncatedInt(number);
  switch (m_id) {
    // Takes the number before truncation, so that 120.5 keeps its fraction.
    case kBpm: m_editor->SetTempo(static_cast<float>(number)); break;
    case kStepNum: m_editor->SetStepNum(integer); break;
    // Only the lower limit is applied here; a count that is too high goes to the editor as typed.
    case kStepCount: m_editor->SetStepCount(integer < 1 ? 1 : integer); break;
    case kBar: m_editor->SetSongPosition(integer); break;
    case kPattern: m_editor->SetPattern(integer); break;
    // Parses the text itself, since a note name such as "C4" is no number and would arrive as 0.
    case kNote: m_editor->SetCurrentNote(tw::ParseSeqNoteName(text.str())); break;
    case kVelocity: m_editor->SetCurrentVelocity(integer); break;
    case kModulation: m_editor->SetCurrentModulation(integer); break;
    case kMode: m_editor->SetMode(number > 0.5); break;
    default: break;
  }
  NotifyValueChanged();
}

CString parameter_sequencer::GetDisplayText() {
  // A note shows by its name, not by the number its list would give.
  if (m_kind == kSequencer && m_id == kNote) return GetValueAsText();
  return generic_parameter::GetDisplayText();
}

float parameter_sequencer::GetNormalized() {
  switch (m_kind) {
    case kCell: return m_editor->GetDrumCell(m_id) ? 1.0f : 0.0f;
    case kTrack: return m_editor->SelectedTrack() == m_id ? 1.0f : 0.0f;
    default: break;
  }
  switch (m_id) {
    // The tempo is passed in BPM, not scaled to 0..1, and SetNormalized takes it the same way.
    case kBpm: return m_editor->Data().Tempo();
    case kBeat: return m_editor->Beat();
    case kSlide: return m_editor->CurrentStep().slide ? 1.0f : 0.0f;
    default: return 0.0f;
  }
}

void parameter_sequencer::SetNormalized(float x) {
  if (m_kind == kCell) {
    m_editor->SetDrumCell(m_id, x > 0.5f);
  } else if (m_kind == kTrack) {
    // The value is ignored, so 0 selects the track too. A click that switches the selected track's
    // button off therefore keeps the track, and the notification below lets the button read 1
    // again.
    m_editor->SelectTrack(m_id);
  } else if (m_id == kBpm) {
    m_editor->SetTempo(x);
  } else if (m_id == kSlide) {
    m_editor->SetCurrentSlide(x > 0.5f);
  }
  NotifyValueChanged();
}
