/*
 * Passes a hosted parameter's reads and writes straight through to the plug-in wrapper by index,
 * so no copy of the value can go stale here. The program pair shares the base class, but its index
 * holds the kind, and its text goes to the owner's program functions instead.
 */
#include "modules/hosting/parameter_vst.h"

#include <cstdio>

#include "base/Conversion.h"
#include "engine/graph/ug_base.h"
#include "modules/hosting/Ctl_VST_Plugin.h"
#include "platform/classlib/Text.h"

parameter_vst::parameter_vst(Ctl_VST_Plugin* owner, int32_t index) : m_owner(owner) { m_midi.index = index; }

bool parameter_vst::IsAutomatable() { return m_owner->Wrapper().CanBeAutomated(m_midi.index); }

void parameter_vst::SetMidiControllerId(int32_t controller) {
  m_midi.controller.store(controller);
  // The store comes first because the rebuild that notification 8 triggers reads the controller
  // back; while GetDspObject gives null there is no twin to tell.
  if (ug_base* dsp = m_owner->GetDspObject()) dsp->SendNotification(8, 0);
}

float parameter_vst::GetNormalized() { return m_owner->Wrapper().GetParameter(m_midi.index); }

void parameter_vst::SetNormalized(float x) {
  m_owner->Wrapper().SetParameter(m_midi.index, x);
  NotifyValueChanged();
}

CString parameter_vst::GetUnits() { return CString(m_owner->Wrapper().GetParamLabel(m_midi.index).c_str()); }

CString parameter_vst::GetValueAsText() {
  char text[64];
  // This is the plug-in's raw number, not its display text: 0.5 gives "0.500000". Even the largest
  // float needs fewer than 50 characters this way.
  std::snprintf(text, sizeof text, "%f", static_cast<double>(GetNormalized()));
  return CString(text);
}

CString parameter_vst::GetDisplayText() { return CString(m_owner->Wrapper().GetParamDisplay(m_midi.index).c_str()); }

void parameter_vst::SetValueFromText(const CString& text) {
  m_owner->Wrapper().SetParameter(m_midi.index, static_cast<float>(platform::TextToDouble(text.str())));
}

CString parameter_vst::GetName() { return CString(m_owner->Wrapper().GetParamName(m_midi.index).c_str()); }

CString parameter_vst_xtra::GetName() { return GetKind() == kProgram ? "Program" : "Program Name"; }

CString parameter_vst_xtra::GetValueAsText() {
  if (GetKind() == kProgramName) return m_owner->GetProgramName();
  char text[16];
  std::snprintf(text, sizeof text, "%d", m_owner->GetCurrentProgram());
  return CString(text);
}

void parameter_vst_xtra::SetValueFromText(const CString& text) {
  if (GetKind() == kProgramName)
    m_owner->SetProgramName(text);
  else
    m_owner->SelectProgram(StringToInt(text, 10));
}

CString parameter_vst_xtra::GetEnumList() {
  if (GetKind() != kProgramName) return CString();
  VST_Wrapper& w = m_owner->Wrapper();
  std::string list;
  for (size_t i = 0; i < w.CachedProgramCount(); ++i) {
    if (i > 0) list += ',';
    list += w.GetCachedProgramName(static_cast<int>(i));
    // Only the first name gets a number; an empty first name gets none, so "" and "B" give ",B".
    if (i == 0 && !list.empty()) list += "=0";
  }
  return CString(list.c_str());
}

int32_t parameter_vst_xtra::GetMaxValue() { return m_owner->GetNumPrograms() - 1; }
