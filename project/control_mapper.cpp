/*
 * Passes positions from a widget to a parameter or module, and parameter changes back to the
 * widget. The two parameter mappers keep no value of their own: they ask for the watched parameter
 * on each call and do nothing when it is gone. The menu mapper watches nothing and looks its
 * parameters up by name when a button is released.
 */
#include "project/control_mapper.h"

#include "base/Conversion.h"
#include "base/it_enum_list.h"
#include "project/CDocOb.h"
#include "project/generic_parameter.h"

// --- control_mapper_bmc_param ---------------------------------------------------

void control_mapper_bmc_param::SetValue(float v) {
  if (generic_parameter* p = GetWatchedParameter()) p->SetNormalized(v);
}

float control_mapper_bmc_param::GetValue() {
  generic_parameter* p = GetWatchedParameter();
  return p ? p->GetNormalized() : 0.0f;
}

CString control_mapper_bmc_param::GetHint() {
  generic_parameter* p = GetWatchedParameter();
  return p ? p->GetHelpText() : CString();
}

void control_mapper_bmc_param::OnValueChanged() {
  generic_parameter* p = GetWatchedParameter();
  if (m_widget && p) m_widget->SetFromNormalized(p->GetNormalized());
}

// --- control_mapper_bmc_enum ----------------------------------------------------

control_mapper_bmc_enum::control_mapper_bmc_enum(generic_parameter* parameter, int32_t mode, const CString& entryText)
    : m_mode(mode), m_entryText(entryText) {
  // Watching starts while m_widget is still null, since SetWidget comes later; OnValueChanged
  // therefore has to test for it.
  Watch(parameter);
}

float control_mapper_bmc_enum::GetValue() {
  generic_parameter* p = GetWatchedParameter();
  if (!p) return 0.0f;
  // The position is worked out from the current value's place in the enum list, not taken from
  // GetNormalized.
  if (m_mode == kContinuous) return EnumValueToNormalized(p->GetEnumList(), StringToInt(p->GetValueAsText(), 10));
  if (m_entryText.IsEmpty() || !m_widget) return 0.0f;
  // A select button is lit only on an exact match, so the entry text must be written just as
  // GetValueAsText returns it.
  return p->GetValueAsText() == m_entryText ? 1.0f : 0.0f;
}

// The watched parameter must exist, which SetValue checks before calling. result is written only
// when true is returned.
bool control_mapper_bmc_enum::StepValue(int32_t current, int32_t& result) const {
  it_enum_list it(GetWatchedParameter()->GetEnumList());
  if (it.IsRange()) {  // by arithmetic: a range may hold billions of entries
    const int32_t lo = it.RangeLower(), hi = it.RangeUpper();
    if (hi < lo) return false;
    // In a range of 0 to 5, next turns 5 into 0 and previous turns 0 into 5; from 9, outside the
    // range, they give 0 and 5. Comparing with the bound before adding or subtracting also keeps
    // the arithmetic from overflowing.
    const bool inside = current >= lo && current <= hi;
    if (m_mode == kNext)
      result = inside && current < hi ? current + 1 : lo;
    else
      result = inside && current > lo ? current - 1 : hi;
    return true;
  }
  const int64_t count = it.YieldedCount();
  if (count < 1) return false;
  // Steps go by position, since entry values need not be consecutive. With values 10, 20 and 40,
  // next from 20 gives 40 and next from 40 gives 10. For 15, which is not listed, at is -1, so
  // next gives 10 and previous gives 40.
  const int64_t at = it.FindValue(current) ? it.CurrentItem()->index : -1;
  int64_t index = 0;
  if (m_mode == kNext)
    index = at >= 0 && at + 1 < count ? at + 1 : 0;
  else
    index = at > 0 ? at - 1 : count - 1;
  if (!it.MoveToIndex(static_cast<int32_t>(index))) return false;
  result = it.CurrentItem()->value;
  return true;
}

void control_mapper_bmc_enum::SetValue(float v) {
  generic_parameter* p = GetWatchedParameter();
  if (!p) return;
  if (m_mode == kContinuous) {
    p->SetNormalized(v);
    return;
  }
  if (!m_widget) return;
  if (!m_entryText.IsEmpty()) {
    // Only a press selects; the release at 0 is ignored. The light follows through OnValueChanged
    // once the parameter changes.
    if (v > 0.0f) p->SetValueFromText(m_entryText);
    return;
  }
  // A stepping button shows its own pressed state.
  m_widget->SetFromNormalized(v);
  // The release has just been shown by the widget and must not step again.
  if (v <= 0.0f) return;
  int32_t next = 0;
  if (StepValue(StringToInt(p->GetValueAsText(), 10), next)) p->SetValueFromText(IntToString(next));
}

CString control_mapper_bmc_enum::GetHint() {
  generic_parameter* p = GetWatchedParameter();
  return p ? p->GetHelpText() : CString();
}

void control_mapper_bmc_enum::OnValueChanged() {
  if (!m_widget) return;
  // A stepping button is left out, because its position means pressed or not and a parameter
  // change must not overwrite it.
  if (m_mode == kContinuous || SelectsEntry()) m_widget->SetFromNormalized(GetValue());
}

// --- control_mapper_bmc_menu ----------------------------------------------------

void control_mapper_bmc_menu::SetValue(float v) {
  // The test of m_module also covers StepProgram, which uses it unchecked.
  if (v != 0.0f || !m_module) return;
  switch (m_type) {
    case kHelp: m_module->OnCommand(kCmdHelp); break;
    case kProgramList: {
      // The name parameter is preferred because its enum list holds the program names; in
      // parameter_cug_xtra the list of "Program" is empty.
      generic_parameter* p = m_module->FindParameter("Program Name", false);
      if (!p) p = m_module->FindParameter("Program", false);
      if (p && m_widget) m_widget->ShowListMenu(p);
      break;
    }
    case kFileMenu: {
      control_mapper_widget* at = m_anchor ? m_anchor : m_widget;
      if (at)
        at->ShowCommandMenu({{kCmdLoadBank, "Load Bank"},
                             {kCmdSaveBank, "Save Bank"},
                             {kCmdLoadInst, "Load Inst"},
                             {kCmdSaveInst, "Save Inst"}});
      break;
    }
    case kPreviousProgram: StepProgram(false); break;
    case kNextProgram: StepProgram(true); break;
    case kClearPattern:
      if (m_sequencer) m_sequencer->ClearPattern();
      break;
    case kCopyPattern:
      if (m_sequencer) m_sequencer->ShowPatternCopyDialog();
      break;
    case kCopyPatches: m_module->OnCommand(kCmdCopyPatches); break;
    default: break;
  }
}

// Stops at the ends instead of wrapping as StepValue does: with a highest program of 127, up from
// 127 stays at 127 and down from 0 stays at 0. The 64-bit sum cannot overflow for any 32-bit
// program number.
void control_mapper_bmc_menu::StepProgram(bool up) {
  generic_parameter* p = m_module->FindParameter("Program", false);
  if (!p) return;
  const int64_t current = StringToInt(p->GetValueAsText(), 10);
  int64_t next = 0;
  if (up) {
    const int64_t highest = p->GetMaxValue();
    next = current + 1 > highest ? highest : current + 1;
  } else {
    next = current < 1 ? 0 : current - 1;
  }
  p->SetValueFromText(IntToString(static_cast<int32_t>(next)));
}

// Passes the chosen id on whatever m_type is, so this mapper can also serve a menu that another
// mapper opened at its widget.
void control_mapper_bmc_menu::Command(int32_t, int32_t b) {
  if (m_module) m_module->OnCommand(b);
}
