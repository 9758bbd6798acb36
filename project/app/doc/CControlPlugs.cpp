/*
 * Carries values from the running engine to the holders behind a module's pins. Building the DSP
 * object fills a list of text records and then links the twin to this object. From then on the
 * audio thread writes into those records, and Refresh on the GUI thread empties them, together
 * with the twin's averages, into the holders.
 */
#include "project/app/doc/CControlPlugs.h"

#include "platform/classlib/CArchive.h"
#include "project/CPlug2.h"
#include "project/CPlugNameable.h"
#include "project/variable.h"

IMPLEMENT_SERIAL(CControlPlugs, CUG, 1)

namespace {
// The holder a pin's value lives in: the one it reaches through its
// master, else the one it owns.
generic_feature* HolderOf(CPlug2* pin) {
  if (!pin) return nullptr;
  generic_feature* v = pin->GetValueObject();
  return v ? v : pin->GetOwnedValueObject();
}
}  // namespace

CControlPlugs::~CControlPlugs() { m_pendingTexts.clear(); }

bool CControlPlugs::GetFeatureInfo(int index, feature_info& info) {
  int n = 0;
  for (CPlug2* p : m_plugs) {
    if (!dynamic_cast<CPlugControled*>(p)) continue;
    // n counts controlled pins, not positions: with an ordinary pin at position 0 and controlled
    // ones at 1 and 2, index 1 yields position 2.
    if (n++ != index) continue;
    info.name = p->GetName();
    info.value = HolderOf(p);
    info.control = dynamic_cast<generic_control*>(info.value);
    return true;
  }
  return false;
}

ug_base* CControlPlugs::CreateDspObject() {
  ug_base* dsp = CUG::CreateDspObject();
  if (dsp) PrepareDspObject(dsp);
  return dsp;
}

void CControlPlugs::PrepareDspObject(ug_base* dsp) {
  m_pendingTexts.clear();
  for (size_t i = 0; i < m_plugs.size(); ++i) {
    CPlug2* p = m_plugs[i];
    if (p->GetDirection() != 0 || p->GetDataType() != 1) continue;
    auto record = std::make_unique<PendingText>();
    record->plugIndex = static_cast<int32_t>(i);
    record->text.Reserve(kTextCapacity);
    record->text.Set(p->GetValueAsText().str());
    m_pendingTexts.push_back(std::move(record));
  }
  // Linked last, so the twin cannot call SetPlugText on a half-built list.
  if (auto* twin = dynamic_cast<ug_control_plugs*>(dsp)) twin->SetTextReceiver(this);
}

void CControlPlugs::SetPlugText(int32_t plugIndex, const std::string& text) {
  for (auto& record : m_pendingTexts) {
    if (record->plugIndex != plugIndex) continue;
    record->text.Set(text);
    record->changed.store(true, std::memory_order_release);
  }
}

void CControlPlugs::Refresh() {
  if (!m_dsp) return;
  if (auto* twin = dynamic_cast<ug_control_plugs*>(m_dsp)) {
    for (int i = 0; i < twin->PendingCount(); ++i) {
      int32_t plug = 0;
      float value = 0.0f;
      if (!twin->TakeChangedValue(i, plug, value)) continue;
      auto* holder = dynamic_cast<vb_float*>(HolderOf(GetPlug(plug)));
      if (holder && holder->GetValue() != value) holder->SetValue(value);
    }
  }
  for (auto& record : m_pendingTexts) {
    // Clearing the flag before reading the text matters: a text stored in between sets it again
    // and is taken at the next refresh, where the reverse order would lose it. The acquire pairs
    // with the release in SetPlugText.
    if (!record->changed.exchange(false, std::memory_order_acquire)) continue;
    const CString text(record->text.Get());
    auto* holder = dynamic_cast<vb_text*>(HolderOf(GetPlug(record->plugIndex)));
    if (holder && holder->GetValue() != text) holder->SetValue(text);
  }
}

void CControlPlugs::OnCommand(int32_t id) {
  if (id == kIgnoredCommand) return;
  CUG::OnCommand(id);
}
