/*
 * Implements pins that carry their own direction, data type, name and list text, and finds or
 * builds the value object or control behind them. A plain pin asks its module for the feature
 * record at each lookup, while the later kinds build an object from the data type. Loading takes
 * two steps: Serialize fills the fields, then Init hands the value text on, so the object has to
 * exist by then. An object the module handed over stays the module's and is never deleted here.
 */
#include "project/CPlugFeature.h"

#include "platform/classlib/CArchive.h"
#include "project/CUG.h"
#include "project/FileVersion.h"
#include "project/variable.h"

IMPLEMENT_SERIAL(CPlugFeature, CPlug2, 1)
IMPLEMENT_SERIAL(CPlugFeature2, CPlugFeature, 1)
IMPLEMENT_SERIAL(CPlugFeature3, CPlugFeature, 1)
IMPLEMENT_SERIAL(CPlugFeature4, CPlugFeature, 1)
IMPLEMENT_SERIAL(CPlugGui, CPlug2, 1)

// --- CPlugFeature ------------------------------------------------------------

void CPlugFeature::ReadFeatureFields(CArchive& ar) {
  CPlug2::Serialize(ar);
  ar >> m_direction >> m_datatype >> m_featureIndex >> m_name >> m_list;
  // Streams below 95162 end before the flags, so m_flags keeps its initial 0; reading it anyway
  // would swallow the next four bytes.
  if (GetArchiveVersion() >= 95162) ar >> m_flags;
}

void CPlugFeature::Serialize(CArchive& ar) { ReadFeatureFields(ar); }

bool CPlugFeature::GetFeature(feature_info& info) {
  // A pin with feature index -1 or no owner has no record; info is then untouched, and callers may
  // read it only after true.
  if (m_featureIndex < 0 || !m_owner) return false;
  return m_owner->GetFeatureInfo(m_featureIndex, info);
}

generic_feature* CPlugFeature::GetValueObject() {
  feature_info info;
  return GetFeature(info) ? info.value : nullptr;
}

generic_control* CPlugFeature::GetControl() {
  feature_info info;
  return GetFeature(info) ? info.control : nullptr;
}

void CPlugFeature::Init(bool loaded) {
  CPlug2::Init(loaded);
  // The value read from the stream goes into the feature as an edit would:
  // a value that differs from the feature's initial one tells its module,
  // so modules computing on the GUI thread run their rules while loading.
  if (loaded) SetValueObjectFromText(false);
}

CPlug2* CPlugFeature::Duplicate() {
  // With both indexes -1 the copy stands for no feature and no table entry, so its flags come from
  // m_flags, copied next. The list passed on is the expanded one, not m_list.
  auto* p = new CPlugFeature(-1, -1, GetValueText(), "Spare", m_direction, m_datatype, GetEnumList());
  p->m_flags = m_flags;
  p->SetOwner(m_owner);
  return p;
}

void CPlugFeature::SetName(const CString& name) {
  if (name == m_name) return;
  m_name = name;
  // The pointer leads into m_name, so the new name is stored first, and a receiver can rely on it
  // only until the next rename.
  Notify(NC_TITLE, reinterpret_cast<intptr_t>(m_name.GetString()));
  if (m_owner) {
    m_owner->OnPlugsChanged(this);
    m_owner->SetModified();
  }
  if (CPlug2* partner = GetPartner()) partner->SetName(name);
}

int32_t CPlugFeature::GetFlags() {
  if (m_pinIndex >= 0) return GetPinDescription()->flags;
  int32_t f = m_flags | 0x400;
  // A text pin with m_flags 0x8 whose value object has a file extension answers 0x8 | 0x400 | 0x10
  // = 0x418.
  if (m_datatype == 1) {
    if (auto* t = dynamic_cast<vb_text*>(GetValueObject())) {
      if (!t->GetMetaData()->GetFileExtension().IsEmpty()) f |= 0x10;
    }
  }
  return f;
}

CString CPlugFeature::GetEnumList() {
  // An output has no list of its own: it shows that of the pin it is wired to, and nothing while
  // unwired.
  if (m_direction == 1) {
    CPlug2* far = GetConnectedPlug();
    return far ? far->GetEnumList() : CString();
  }
  if (GetFlags() & 0x800) return m_owner ? m_owner->ExpandAutoEnumList("{AUTO}") : CString();
  if (auto* e = dynamic_cast<vb_enum*>(GetValueObject())) {
    const CString list = e->GetMetaData()->GetEnumList();
    return m_owner ? m_owner->ExpandAutoEnumList(list) : list;
  }
  return CString();
}

// --- CPlugFeature3 -----------------------------------------------------------

void CPlugFeature3::Serialize(CArchive& ar) {
  ReadFeatureFields(ar);
  uint8_t relay = 0;
  ar >> relay;
  m_relay = relay != 0 ? 1 : 0;
  // The type, list and relay flag are all read by now, and the object is in place before Init
  // runs.
  CreateRelay();
}

void CPlugFeature3::CreateRelay() {
  generic_feature* v = nullptr;
  if (m_relay) {
    switch (m_datatype) {
      case 0: v = new control_relay<short, MetaData_enum>(); break;
      case 1: v = new control_relay<CString, MetaData_filename>(); break;
      case 6: v = new control_relay<float, MetaData_float>(); break;
      case 8: v = new control_relay<int32_t, MetaData_none>(); break;
      default: break;
    }
  } else {
    switch (m_datatype) {
      case 0: {
        auto* e = new var_enum();
        e->SetEnumList(m_list);
        v = e;
        break;
      }
      case 1: {
        auto* t = new var_text();
        t->SetFileExtension(m_list);
        v = t;
        break;
      }
      case 4: v = new var_bool(); break;
      case 6: v = new var_float(); break;
      case 8: v = new var_int(); break;
      default: break;
    }
  }
  // A data type without a case leaves v null, and that null is stored too.
  SetOwnedValueObject(v);
}

// --- CPlugFeature4 -----------------------------------------------------------

CPlugFeature4::~CPlugFeature4() { ReleaseObjects(); }

void CPlugFeature4::ReleaseObjects() {
  // Members bound by the module are only forgotten. Clearing the pointers in both cases lets
  // CreateValueObjects build again instead of returning early.
  if (m_owns) {
    delete m_control;
    delete m_holder;
  }
  m_control = nullptr;
  m_holder = nullptr;
  m_owns = false;
}

void CPlugFeature4::Init(bool loaded) {
  // Has to precede the base Init, which passes the loaded text to the value object; m_holder would
  // still be null.
  CreateValueObjects();
  CPlugFeature::Init(loaded);
}

CPlug2* CPlugFeature4::Duplicate() {
  auto* p = new CPlugFeature4(-1, m_pinIndex, GetValueText(), "Spare", m_direction, m_datatype, GetEnumList());
  p->m_flags = m_flags;
  p->SetOwner(m_owner);
  // Comes after SetOwner, because both the binding and the new objects take m_owner. The copy
  // keeps its pin index, so the module is asked to bind it as well.
  p->CreateValueObjects();
  return p;
}

void CPlugFeature4::CreateValueObjects() {
  // Makes repeated calls harmless: a duplicate that already has its object keeps it when Init runs
  // later.
  if (m_holder || m_control) return;
  // A module that keeps members for its GUI pins hands them over first
  // (SetValueObject / SetControl); they stay the module's.
  if (m_owner && m_pinIndex >= 0) {
    m_owner->BindUiVariable(m_pinIndex, static_cast<CPlug2*>(this));
    // Leaves before m_owns is set, so a bound member is not deleted with the pin.
    if (m_holder || m_control) return;
  }
  // Set even if no case below matches; both pointers are then null, and deleting null does
  // nothing.
  m_owns = true;
  has_features* owner = m_owner;
  if (m_direction == 1) {
    switch (m_datatype) {
      case 0: m_control = new control_addin<short, MetaData_enum>(owner); break;
      case 1: m_control = new control_addin<CString, MetaData_filename>(owner); break;
      case 4: m_control = new control_addin<bool, MetaData_none>(owner); break;
      case 6: m_control = new control_addin<float, MetaData_float>(owner); break;
      case 8: m_control = new control_addin<int32_t, MetaData_none>(owner); break;
      default: break;
    }
    return;
  }
  switch (m_datatype) {
    case 0: {
      auto* e = new variable_addin<short, MetaData_enum>(owner);
      e->SetEnumList(m_list);
      m_holder = e;
      break;
    }
    case 1: {
      auto* t = new variable_addin<CString, MetaData_filename>(owner);
      t->SetFileExtension(m_list);
      m_holder = t;
      break;
    }
    case 4: m_holder = new variable_addin<bool, MetaData_none>(owner); break;
    case 6: m_holder = new variable_addin<float, MetaData_float>(owner); break;
    case 8: m_holder = new variable_addin<int32_t, MetaData_none>(owner); break;
    default: break;
  }
}
