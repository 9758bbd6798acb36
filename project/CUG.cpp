#include "project/CUG.h"

#include <algorithm>
#include <memory>

#include "engine/registry/ModuleRegistry.h"
#include "engine/ug_base.h"
#include "engine/base/Conversion.h"
#include "platform/classlib/CArchive.h"
#include "project/CPlug2.h"
#include "project/CPlugFeature.h"
#include "project/CPlugNameable.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"

IMPLEMENT_SERIAL(CUG, CDocOb, 1)

namespace tw {
namespace {

// The module's "Title" parameter: a text read and written through the
// module's title.
class cug_title_parameter : public generic_parameter {
public:
  explicit cug_title_parameter(CUG* owner) : m_owner(owner) {}
  CString GetUnits() override { return CString(); }
  bool HasPatchMemory() override { return false; }
  bool IsRenamable() override { return false; }
  bool IsEditable() override { return true; }
  CString GetValueAsText() override { return m_owner->GetTitle(); }
  void SetValueFromText(const CString& text) override {
    m_owner->SetTitle(text);
    NotifyValueChanged();
  }
  CString GetName() override { return "Title"; }
  void SetName(const CString&) override {}
  int32_t GetDataType() override { return 1; }
  CString GetEnumList() override { return CString(); }
  CString GetDefault() override { return CString(); }
  CString GetFileExtension() override { return CString(); }
  bool IsFilename() override { return false; }

private:
  CUG* m_owner;
};

}  // namespace
}  // namespace tw

CUG::CUG(Module_Info* type) : CDocOb(type), m_title(this) {
  if (type) {
    m_title.SetValueQuiet(type->GetName());
    BuildPlugsFromType();
  }
  m_parameters.push_back(new tw::cug_title_parameter(this));
}

void CUG::BuildPlugsFromType() {
  for (int i = 0; i < m_type->GetPlugCount(); ++i) {
    InsertPlug(CreatePlug(i, *m_type->GetPlug(i)));
    NotifyParentPlugsChanged();
  }
}

CUG::~CUG() {
  m_dsp = nullptr;
  DetachAll(NC_GOING_AWAY);
  for (generic_parameter* p : m_parameters) delete p;
  m_parameters.clear();
  while (!m_plugs.empty()) RemovePlug(m_plugs.front());
  // The title holder must not report to a half-destroyed owner.
  m_title.SetOwner(nullptr);
}

void CUG::NotifyParentPlugsChanged() {
  if (m_parent) m_parent->Notify(NC_PLUGS_CHANGED, reinterpret_cast<intptr_t>(this));
}

// --- stream ------------------------------------------------------------------

void CUG::Serialize(CArchive& ar) {
  if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly);
  const int32_t v = GetArchiveVersion();
  if (v > 36) CDocOb::Serialize(ar);
  // The pins join the module as they are read, so a failure later in this
  // object leaves them to the module's destructor.
  std::vector<CPlug2*> plugs;
  tw::ReadOwnedList(ar, plugs, RUNTIME_CLASS(CPlug2));
  // A pin list holding a null object is damage, not an empty slot.
  if (std::find(plugs.begin(), plugs.end(), nullptr) != plugs.end()) {
    for (CPlug2* p : plugs) delete p;
    AfxThrowArchiveException(CArchiveException::badIndex);
  }
  for (CPlug2* p : plugs) {
    p->SetOwner(this);
    m_plugs.push_back(p);
  }
  CString title;
  ar >> title;
  m_title.SetValueQuiet(title);
  if (v <= 7) {
    int32_t legacy = 0;
    ar >> legacy;
    m_type = ResolveLegacyType(legacy);
  }
  int16_t disabled = 0;
  ar >> disabled;
  m_disabled = disabled != 0;
  if (v > 36) {
    tw::Rect r;
    ar >> r.left >> r.top >> r.right >> r.bottom;
    SetRect(tw::VK_STRUCTURE, r);
  }
  // Pins that stand for table entries must lie inside the table, once the
  // table is final (a type whose classes are not built yet lists no pins).
  if (m_type && m_type->IsAvailable()) {
    for (CPlug2* p : m_plugs) {
      if (p->UsesPinTable() && p->GetPinIndex() >= m_type->GetPlugCount())
        AfxThrowArchiveException(CArchiveException::badIndex);
    }
  }
  // Stable sort by pin index: equal indexes keep the stream order.
  std::stable_sort(m_plugs.begin(), m_plugs.end(),
                   [](CPlug2* a, CPlug2* b) { return a->GetPinIndex() < b->GetPinIndex(); });
}

// --- pins --------------------------------------------------------------------

CPlug2* CUG::CreatePlug(int32_t pinIndex, const InterfaceObject& d) {
  const auto index = static_cast<int16_t>(pinIndex);
  const CString def(d.defaultText);
  const CString name(d.name);
  CPlug2* p;
  if (d.direction == 2) {
    p = new CPlugIO2(index, CString(), name);
  } else if (d.flags & 0x400) {
    p = new CPlugFeature4(-1, index, def, name, d.direction, d.datatype, CString(d.metaData));
  } else if (d.flags & 0x4) {
    p = new CPlugNameable(index, def, name);
  } else {
    p = new CPlug2(index, def);
  }
  p->SetOwner(this);
  return p;
}

void CUG::InsertPlug(CPlug2* plug) {
  if (!plug) return;
  plug->SetOwner(this);
  auto it = std::find_if(m_plugs.begin(), m_plugs.end(),
                         [plug](CPlug2* p) { return p->GetPinIndex() > plug->GetPinIndex(); });
  m_plugs.insert(it, plug);
}

void CUG::AddPlug(CPlug2* plug) {
  if (!plug) return;
  InsertPlug(plug);
  NotifyParentPlugsChanged();
}

CPlug2* CUG::GetPlug(int n) const {
  return n >= 0 && n < GetPlugCount() ? m_plugs[static_cast<size_t>(n)] : nullptr;
}

CPlug2* CUG::FindPlug(int32_t direction, int32_t datatype, int n) {
  for (CPlug2* p : m_plugs) {
    if (p->GetDirection() == direction && p->GetDataType() == datatype && n-- == 0) return p;
  }
  return nullptr;
}

CPlug2* CUG::FindPlugByName(const CString& name) {
  for (CPlug2* p : m_plugs) {
    if (p->GetName() == name) return p;
  }
  return nullptr;
}

CPlug2* CUG::FindLastIoPlug() {
  for (auto it = m_plugs.rbegin(); it != m_plugs.rend(); ++it) {
    if ((*it)->GetDirection() == 2) return *it;
  }
  return nullptr;
}

CPlug2* CUG::FindMidiInputPlug() {
  for (CPlug2* p : m_plugs) {
    if (p->GetDirection() == 0 && p->GetDataType() == 2 && !p->IsUnused()) return p;
  }
  return nullptr;
}

CPlug2* CUG::FindMidiOutputPlug() {
  for (CPlug2* p : m_plugs) {
    if (p->GetDirection() == 1 && p->GetDataType() == 2 && !p->IsUnused()) return p;
  }
  return nullptr;
}

int CUG::CountAudioPlugs(int32_t direction) {
  int n = 0;
  for (CPlug2* p : m_plugs) {
    if (p->GetDirection() == direction && p->GetDataType() == 5 && !p->IsUnused()) ++n;
  }
  return n;
}

void CUG::RemovePlug(CPlug2* plug) {
  if (!plug) return;
  if (CPlug2* partner = plug->GetPartner()) {
    static_cast<CPlugIO2*>(plug)->Unlink();
    if (CUG* other = partner->GetOwner()) other->RemovePlug(partner);
  }
  auto it = std::find(m_plugs.begin(), m_plugs.end(), plug);
  if (it != m_plugs.end()) m_plugs.erase(it);
  delete plug;
  NotifyParentPlugsChanged();
  UpdateAutoEnumLists();
}

void CUG::OnPlugsChanged(CPlug2* /*plug*/) {
  NotifyParentPlugsChanged();
  UpdateAutoEnumLists();
}

void CUG::OnLineRemoved(CPlug2* plug) {
  if (!plug || (plug->GetFlags() & 0x8) == 0 || plug->CountLines() > 0) return;
  CPlug2* partner = plug->GetPartner();
  if (!partner || partner->CountLines() == 0) RemovePlug(plug);
}

CString CUG::ExpandAutoEnumList(const CString& text) {
  if (text != "{AUTO}") return text;
  CString result;
  bool any = false;
  for (CPlug2* p : m_plugs) {
    if ((p->GetFlags() & 0x8) && p->CountLines() > 0) {
      if (any) result += ",";
      result += p->GetName();
      any = true;
    }
  }
  return any ? result : CString("<none>");
}

void CUG::UpdateAutoEnumLists() {
  // A copy: queries may change the pin list.
  const std::vector<CPlug2*> plugs = m_plugs;
  for (CPlug2* p : plugs) {
    if (std::find(m_plugs.begin(), m_plugs.end(), p) == m_plugs.end()) continue;
    if (!p->IsAutoEnumList()) continue;
    if (p->IsGuiPlug()) {
      if (auto* holder = dynamic_cast<var_enum*>(p->GetValueObject())) holder->SetEnumList(p->GetEnumList());
    } else {
      p->Query(p, tw::PQ_AUTO_LIST);
    }
  }
}

// --- features ----------------------------------------------------------------

bool CUG::GetFeatureInfo(int index, feature_info& info) {
  if (index != 0) return false;
  info.name = "Short Name";
  info.datatype = 1;
  info.enumList = CString();
  info.control = nullptr;
  info.value = &m_title;
  info.unused = 0;
  info.flags = 256;
  return true;
}

void CUG::OnFeatureChanged(generic_feature* value) {
  if (value != &m_title) return;
  SetModified();
  const CString title = m_title.GetValue();
  Notify(NC_TITLE, reinterpret_cast<intptr_t>(title.GetString()));
  if (m_parent) m_parent->NotifySafe(NC_CHILD_CHANGED, reinterpret_cast<intptr_t>(this));
}

void CUG::CreateFeaturePlugs() {
  feature_info info;
  for (int i = 0; GetFeatureInfo(i, info); ++i, info = feature_info()) {
    auto* p = new CPlugFeature(i, -1, "0", info.name, info.control ? 1 : 0, info.datatype, info.enumList);
    p->SetOwnFlags(info.flags);
    InsertPlug(p);
    NotifyParentPlugsChanged();
  }
}

void CUG::UpdateFeaturePlugs() {
  int highest = -1;
  for (CPlug2* p : m_plugs) {
    auto* fp = dynamic_cast<CPlugFeature*>(p);
    if (!fp || fp->GetFeatureIndex() < 0) continue;
    feature_info info;
    if (!GetFeatureInfo(fp->GetFeatureIndex(), info)) continue;
    fp->SetFeatureText(info.name, info.enumList);
    fp->SetPinIndex(-1);
    highest = std::max(highest, fp->GetFeatureIndex());
  }
  feature_info info;
  for (int i = highest + 1; GetFeatureInfo(i, info); ++i, info = feature_info()) {
    auto* p = new CPlugFeature(i, -1, "0", info.name, info.control ? 1 : 0, info.datatype, info.enumList);
    p->SetOwnFlags(info.flags);
    InsertPlug(p);
    NotifyParentPlugsChanged();
  }
}

GenericIterator<generic_parameter>* CUG::CreateParameterIterator() {
  return new DualIterator<generic_parameter>(new it_parameter_cug_plugs(m_plugs),
                                             new it_parameter_list(m_parameters));
}

// --- CDocOb slots ------------------------------------------------------------

void CUG::Init(bool loaded) {
  // Init of a GUI pin may add pins (through queries): walk by index.
  for (size_t i = 0; i < m_plugs.size(); ++i) {
    m_plugs[i]->ConfirmStreamLines();
    m_plugs[i]->Init(loaded);
  }
}

void CUG::Delete() {
  for (auto it = m_plugs.rbegin(); it != m_plugs.rend(); ++it) (*it)->DeleteAllLines();
  CDocOb::Delete();
}

tw::Rect CUG::GetRect(int32_t kind) { return kind == tw::VK_STRUCTURE ? m_structureRect : tw::Rect{}; }

void CUG::SetRect(int32_t kind, const tw::Rect& r) {
  if (kind != tw::VK_STRUCTURE || r == m_structureRect) return;
  m_structureRect = r;
  Notify(NC_RECT, tw::VK_STRUCTURE);
}

bool CUG::IsDisabled() {
  if (m_disabled) return true;
  auto* parent = dynamic_cast<CUG*>(m_parent);
  return parent && parent->IsDisabled();
}

void CUG::ToggleDisabled() {
  m_disabled = !m_disabled;
  Notify(NC_DISABLED, reinterpret_cast<intptr_t>(&m_disabled));
  tw::IDocumentServices& s = tw::DocumentServices(this);
  if (s.IsEngineRunning()) s.RestartEngine();
}

bool CUG::CopySettingsFrom(CUG* other) {
  const auto& theirs = other->GetPlugs();
  for (auto it = theirs.rbegin(); it != theirs.rend(); ++it) {
    if (CPlug2* mine = FindPlugByName((*it)->GetName())) mine->CopyWiresFrom(*it);
  }
  for (auto it = theirs.rbegin(); it != theirs.rend(); ++it) {
    if (CPlug2* mine = FindPlugByName((*it)->GetName())) mine->SetValueText((*it)->GetValueText());
  }
  SetRect(tw::VK_PANEL, other->GetRect(tw::VK_PANEL));
  SetRect(tw::VK_STRUCTURE, other->GetRect(tw::VK_STRUCTURE));
  SetTitle(other->GetTitle());
  m_disabled = other->m_disabled;
  return m_disabled;
}

CString CUG::DebugCaption(const CString& title, int32_t sortOrder, int32_t voice, uint32_t moduleFlags) {
  CString caption = title;
  if (voice >= 0) caption = "v" + IntToString(voice) + " " + caption;
  caption = (sortOrder < 0 ? CString("?") : IntToString(sortOrder)) + caption;
  if (moduleFlags & UGF_POLYPHONIC) caption = ((moduleFlags & UGF_STAR_MARK) ? "*" : "+") + caption;
  return caption;
}

void CUG::UpdateDebugCaption() {
  if (!m_dsp) return;
  const CString caption = DebugCaption(GetTitle(), m_dsp->m_sort_order, m_dsp->m_voice_number, m_dsp->m_flags);
  Notify(NC_TITLE, reinterpret_cast<intptr_t>(caption.GetString()));
}
