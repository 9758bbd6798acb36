#include "project/CDocOb.h"

#include <map>
#include <mutex>
#include <memory>

#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "platform/win/MessageSink.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "project/ui/PanelServices.h"
#include "project/generic_parameter.h"

IMPLEMENT_SERIAL(CDocOb, CObject, 1)

namespace tw {

void IDocumentServices::ShowMessage(const CString& text) { platform::MessageSink::Post(text.str()); }

IDocumentServices& DocumentServices(CDocOb* object) {
  for (CDocOb* o = object; o; o = o->GetParent()) {
    if (IDocumentServices* s = o->GetOwnDocumentServices()) return *s;
  }
  if (IDocumentServices* s = ProjectLoadScope::CurrentServices()) return *s;
  // Stateless: sharing it between instances shares nothing.
  static IDocumentServices none;
  return none;
}

IPanelServices* PanelServicesOf(CDocOb* object) { return DocumentServices(object).GetPanelServices(); }

}  // namespace tw

// --- HasParameters -------------------------------------------------------------

generic_parameter* HasParameters::FindParameter(const CString& name, bool patchMemory) {
  std::unique_ptr<GenericIterator<generic_parameter>> it(CreateParameterIterator());
  for (it->First(); !it->IsDone(); it->Next()) {
    generic_parameter* p = it->CurrentItem();
    if (p && p->GetName() == name && p->HasPatchMemory() == patchMemory) return p;
  }
  return nullptr;
}

// --- ui_msg_target -------------------------------------------------------------

namespace {
// One table for the process: a DSP module and its document object share a
// handle, and the DSP-to-UI queue of each instance carries only handles.
// Documents of several instances are made and destroyed on their own
// threads at once, so the table is guarded (never used on the audio thread).
struct HandleTable {
  std::mutex mutex;
  std::map<int32_t, ui_msg_target*> targets;
  int32_t next = 1;
};
// The table lives on the heap so that targets destroyed after this file's
// statics (at exit or library unload) still find it; it is freed with the
// library's statics only when no target is left to use it.
struct HandleTableOwner {
  HandleTable* table = new HandleTable();
  ~HandleTableOwner() {
    bool empty;
    {
      std::lock_guard<std::mutex> lock(table->mutex);
      empty = table->targets.empty();
    }
    if (empty) {
      delete table;
      table = nullptr;
    }
  }
};
HandleTable& Handles() {
  static HandleTableOwner owner;
  return *owner.table;
}
}  // namespace

ui_msg_target::ui_msg_target() {
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Handles are never reused while a target holds them; the counter skips
  // ids still in use after it wraps.
  do {
    m_handle = t.next;
    t.next = t.next == INT32_MAX ? 1 : t.next + 1;
  } while (t.targets.count(m_handle));
  t.targets[m_handle] = this;
}

ui_msg_target::~ui_msg_target() {
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.targets.erase(m_handle);
}

ui_msg_target* ui_msg_target::FromHandle(int32_t handle) {
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.targets.find(handle);
  return it != t.targets.end() ? it->second : nullptr;
}

// --- CDocOb --------------------------------------------------------------------

Module_Info* ResolveLegacyType(int32_t legacyId) {
  ModuleRegistry& r = ModuleRegistry::Instance();
  const CString id = r.GetIdFromLegacyId(legacyId);
  return id.IsEmpty() ? nullptr : r.GetModuleInfo(id);
}

CDocOb::CDocOb(Module_Info* type) : m_type(type) {}

CDocOb::~CDocOb() {
  if (m_idleServices) CancelIdle();
}

void CDocOb::Serialize(CArchive& ar) {
  if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly);
  const int32_t v = GetArchiveVersion();
  if (v > 7) {
    if (v <= 78) {
      int32_t n = 0;
      ar >> n;
      if (n >= 0) m_type = ResolveLegacyType(n);
    } else {
      CString id;
      ar >> id;
      m_type = ModuleRegistry::Instance().GetModuleInfo(id);
    }
  }
  if (v < 59) {
    // The old parent pointer; the parent is set again by Attach.
    (void)tw::ReadLinkedObject(ar, RUNTIME_CLASS(CDocOb));
  }
}

CTonewrightDocBase* CDocOb::GetDocument() { return m_parent ? m_parent->GetDocument() : nullptr; }

CString CDocOb::HelpPageFor(const CString& name) {
  CString n = name;
  n.Replace(' ', '_');
  n.Replace('>', '_');
  return "mdl_" + n + ".htm";
}

void CDocOb::ShowHelp() {
  if (!m_type) return;
  tw::DocumentServices(this).ShowHelp(HelpPageFor(m_type->GetName()), 0);
}

CString CDocOb::PropertiesCaption() {
  CString caption = m_type ? m_type->GetName() : CString();
  const CString title = GetTitle();
  if (title != caption) caption += " '" + title + "'";
  return caption;
}

void CDocOb::ShowProperties() { tw::DocumentServices(this).OpenView(this, tw::VK_PROPERTIES, PropertiesCaption(), -1); }

void CDocOb::OnCommand(int32_t id) {
  if (id == 34916)
    ShowProperties();
  else if (id == 34921)
    ShowHelp();
}

void CDocOb::Delete() {
  // Taken while the object still knows its document.
  tw::IDocumentServices& services = tw::DocumentServices(this);
  if (m_parent) {
    m_parent->RemoveChild(this);
  } else {
    DetachAll(NC_GOING_AWAY);
  }
  services.SetModified(this);
  delete this;
}

void CDocOb::RemoveChild(CDocOb* child) {
  if (!child) return;
  child->DetachAll(NC_GOING_AWAY);
  if (child->m_parent == this) child->m_parent = nullptr;
}

void CDocOb::SetSelected(bool selected, bool exclusive) {
  if (exclusive && m_parent) m_parent->SelectAllExcept(false, this);
  if (selected != m_selected) {
    m_selected = selected;
    Notify(NC_SELECTION, selected ? 1 : 0);
  }
}

int32_t CDocOb::GetTypeFlags() { return m_type ? m_type->GetFlags() : 0; }

bool CDocOb::IsSelectedForCopy() {
  if (m_selected && m_parent && m_parent->IsCopySource()) return true;
  return m_parent ? m_parent->IsSelectedForCopy() : false;
}

CPatchManager* CDocOb::GetPatchManager() { return m_parent ? m_parent->GetPatchManager() : nullptr; }

void CDocOb::AddPatchPin(CPlug2* pin) {
  if (m_parent) m_parent->AddPatchPin(pin);
}

void CDocOb::SetModified() { tw::DocumentServices(this).SetModified(this); }

void CDocOb::RequestIdle() {
  tw::IDocumentServices& services = tw::DocumentServices(this);
  // Registered elsewhere before (the object moved to another document):
  // withdraw it there first.
  if (m_idleServices && m_idleServices != &services) m_idleServices->RemoveIdleClient(this);
  m_idleServices = &services;
  services.AddIdleClient(this);
}

void CDocOb::CancelIdle() {
  tw::IDocumentServices* services = m_idleServices ? m_idleServices : &tw::DocumentServices(this);
  m_idleServices = nullptr;
  services->RemoveIdleClient(this);
}

CDocOb* CDocOb::CreateModule(const CString& id) { return ModuleRegistry::Instance().CreateModule(id); }
