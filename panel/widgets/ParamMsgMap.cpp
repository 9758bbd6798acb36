/*
 * Presents a parameter's name or display text as a separate text parameter by forwarding reads and
 * permitted edits to the target. Nothing is cached: a matching notification from the target is
 * passed on as a value change, and listeners then fetch the text afresh. Once the target is
 * destroyed, the text is empty and edits do nothing.
 */
#include "panel/widgets/ParamMsgMap.h"

ParamMsgMap::ParamMsgMap(generic_parameter* target, int32_t kind) : m_target(target), m_kind(kind) {
  SetFlags(VOF_OWNED_CHILD, true);
  if (m_target) m_target->AddListener(this);
  CVisualOb::SetRect({-1, -1, -1, -1});
}

ParamMsgMap::~ParamMsgMap() {
  // The adapter's own listeners hear of its end first (generic_parameter's
  // destructor would tell them only after this part is gone).
  Notify(NC_DESTROYED, 0);
  ClearListeners();
  if (m_target) m_target->RemoveListener(this);
}

void ParamMsgMap::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  if (m_target && source == static_cast<Notifier*>(m_target)) {
    // The kind doubles as the notification code to wait for, so the enum values must stay equal to
    // the codes the target sends.
    if (code == m_kind) {
      NotifyValueChanged();
      return;
    }
    if (code == NC_DESTROYED) {
      // Clearing the pointer also keeps the destructor from calling RemoveListener on a dead
      // target.
      m_target = nullptr;
      return;
    }
  }
  CVisualOb::OnNotify(source, code, data);
}

bool ParamMsgMap::IsEditable() { return m_kind == kName && m_target && m_target->IsRenamable(); }

CString ParamMsgMap::GetValueAsText() {
  if (!m_target) return CString();
  return m_kind == kName ? m_target->GetName() : m_target->GetDisplayText();
}

void ParamMsgMap::SetValueFromText(const CString& text) {
  // A fixed name stays as it is.
  if (m_kind == kName && m_target && m_target->IsRenamable()) m_target->SetName(text);
}

CString ParamMsgMap::GetDefault() {
  if (m_kind == kName) return CString("Parameter Name");
  return m_target ? m_target->GetDefault() : CString();
}

bool ParamMsgMap::GetFeatureInfo(int index, feature_info& info) {
  if (index != 0) return false;
  info.name = "AUTO_ID";
  info.datatype = 0;
  info.enumList = CString();
  info.control = nullptr;
  info.value = &m_list;
  info.unused = 0;
  info.flags = 0;
  return true;
}
