/*
 * Carries changes from value holders to their controls and unties the two when either goes. A
 * binding has two halves: DetachControl clears the holder's list entry, OnFeatureGone the
 * control's own pointer.
 */
#include "project/variable.h"

#include <algorithm>
#include <vector>

#include "base/Conversion.h"

generic_feature::~generic_feature() {
  while (!m_controls.empty()) {
    generic_control* c = m_controls.front();
    // Removed before the call, so the loop ends even when OnFeatureGone does nothing, as in the
    // base class.
    m_controls.pop_front();
    c->OnFeatureGone();
  }
}

void generic_feature::DetachControl(generic_control* c) { m_controls.remove(c); }

void generic_variable::NotifyControls() {
  tw::NotifyDepthScope depth;
  // With 64 notifications already running, 64 < 64 fails and the 65th is cut.
  if (!depth.Allowed()) {
    tw::NotifyDepthScope::CountCut();
    return;
  }
  NotifyEachControl();
}

void generic_variable::NotifyEachControl() {
  // A snapshot, so a control that leaves (or binds elsewhere) during its
  // call does not disturb the walk; controls gone meanwhile are skipped.
  const std::vector<generic_control*> snapshot(m_controls.begin(), m_controls.end());
  for (generic_control* c : snapshot) {
    if (std::find(m_controls.begin(), m_controls.end(), c) != m_controls.end()) c->OnValueChanged();
  }
}

void generic_variable::NotifyMetaDataChanged() {
  tw::NotifyDepthScope depth;
  if (!depth.Allowed()) {
    tw::NotifyDepthScope::CountCut();
    return;
  }
  const std::vector<generic_control*> snapshot(m_controls.begin(), m_controls.end());
  for (generic_control* c : snapshot) {
    if (std::find(m_controls.begin(), m_controls.end(), c) == m_controls.end()) continue;
    c->OnMetaDataChanged();
    c->OnValueChanged();
  }
}

bool generic_control::Attach(generic_feature* feature) {
  if (!feature) return false;
  feature->AppendControl(this);
  return true;
}

void generic_control::Detach() {
  if (generic_feature* f = GetFeature()) {
    // The text converter deletes itself here when its last control leaves, so f must not be used
    // after this call.
    f->DetachControl(this);
    OnFeatureGone();
  }
}

CString control_converter_text_float::GetValue() { return FloatToString(m_var->GetValue(), -1); }

void control_converter_text_float::SetValue(const CString& text) {
  m_var->SetValue(static_cast<float>(StringToDouble(text)));
}

void control_converter_text_float::DetachControl(generic_control* c) {
  generic_feature::DetachControl(c);
  // The control_std destructor then takes the converter off its float holder's list.
  if (m_controls.empty()) delete this;
}

void control_converter_text_float::Retire() {
  if (!m_controls.empty()) return;
  Detach();
  delete this;
}

bool event_trigger_control::AttachEvent(generic_feature* feature) {
  auto* ev = dynamic_cast<generic_event*>(feature);
  // Checked before detaching, so a refused feature leaves the current event bound, unlike
  // control_std::Attach, which unbinds first.
  if (!ev) return false;
  if (IsAttached()) Detach();
  m_event = ev;
  ev->AppendControl(this);
  return true;
}
