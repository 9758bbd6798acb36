#include "project/app/doc/CPlugin.h"

#include "engine/addon/Module_Info_Plugin.h"
#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"

IMPLEMENT_SERIAL(CPlugin, CUG, 1)
IMPLEMENT_SERIAL(CPlugin2, CPlugin, 1)

namespace {
const char kPlaceholderId[] = "Plugin";
}  // namespace

CPlugin::CPlugin(Module_Info* type) : CUG(type), m_reloadEvent([this] { ReloadDll(); }) {
  if (type) m_moduleId = type->GetUniqueId();
}

CPlugin::~CPlugin() = default;

void CPlugin::Serialize(CArchive& ar) {
  CUG::Serialize(ar);
  CString id;
  ar >> id;
  BindModuleType(id);
}

void CPlugin::BindModuleType(const CString& id) {
  m_moduleId = id;
  m_type = tw::ResolveAddOnModuleType(id);
}

bool CPlugin::IsLoaded() const { return m_type && m_type->GetUniqueId() != kPlaceholderId; }

bool CPlugin::IsDisabled() { return !IsLoaded() || CUG::IsDisabled(); }

void CPlugin::ReloadDll() {
  tw::IDocumentServices& services = tw::DocumentServices(this);
  const bool running = services.IsEngineRunning();
  if (running) services.StopEngine();
  if (auto* addOn = dynamic_cast<Module_Info_Plugin*>(m_type))
    addOn->Reload();
  else
    BindModuleType(m_moduleId);
  if (running) services.RestartEngine();
  if (m_parent) m_parent->Notify(NC_PLUGS_CHANGED, reinterpret_cast<intptr_t>(this));
}

bool CPlugin::GetFeatureInfo(int index, feature_info& info) {
  if (index != 0) return false;
  info = feature_info();
  info.name = "Reload DLL";
  info.datatype = 4;
  info.value = &m_reloadEvent;
  return true;
}

void CPlugin2::Serialize(CArchive& ar) {
  CPlugin::Serialize(ar);
  tw::Rect r;
  ar >> r.left >> r.top >> r.right >> r.bottom;
  m_panelRect = r;
}

tw::Rect CPlugin2::GetRect(int32_t kind) { return kind == tw::VK_PANEL ? m_panelRect : CPlugin::GetRect(kind); }

void CPlugin2::SetRect(int32_t kind, const tw::Rect& r) {
  if (kind != tw::VK_PANEL) return CPlugin::SetRect(kind, r);
  if (r == m_panelRect) return;
  m_panelRect = r;
  Notify(NC_RECT, tw::VK_PANEL);
}

namespace tw {
void RegisterAddOnDocumentClasses() {
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(CPlugin));
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(CPlugin2));
  // The placeholder type gets its empty DSP wrapper; add-on types get
  // their document class.
  BindAddOnPlaceholderType();
  Module_Info_Plugin::SetDocumentFactories([](Module_Info* t) -> CDocOb* { return new CPlugin(t); },
                                           [](Module_Info* t) -> CDocOb* { return new CPlugin2(t); });
}
}  // namespace tw
