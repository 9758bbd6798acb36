#include "tw_vst/DocumentProject.h"

#include <map>

#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/win/Module.h"
#include "platform/win/Resources.h"
#include "platform/win/Win32.h"
#include "project/CPlug2.h"
#include "project/CUG.h"
#include "project/app/CTonewrightAppBase.h"
#include "project/app/ProjectSource.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CLine2.h"
#include "project/app/doc/CPatchManager.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "project/app/doc/DspGraphBuild.h"
#include "tw_vst/param_info.h"
#include "tw_vst/param_info_new.h"
#include "tw_vst/vst_parameter.h"

namespace tw {

namespace {
constexpr int32_t kAudio = 5;
constexpr int32_t kMidi = 2;

// The process-wide tables every instance reads: document and engine
// classes, module types with their painters, skin classes. Filled once
// (ModuleRegistry::RunOnce), whichever instance is made first and on
// whatever thread; later instances only read them.
void RegisterPlugInTables() {
  RegisterAppClasses();
  RegisterContainerClass();
  RegisterModules();
  InstallSkins();
}
}  // namespace

// --- loading ------------------------------------------------------------------------------------

std::unique_ptr<DocumentProject> DocumentProject::Load(const std::string& pluginPath,
                                                       const platform::ResourceTable& resources) {
  ProjectBytes bytes;
  std::string message;
  if (!LoadProjectBytes(resources, pluginPath, bytes, message)) {
    AfxMessageBox(message.c_str(), MB_ICONEXCLAMATION);
    return nullptr;
  }
  return FromBytes(std::move(bytes.bytes), pluginPath);
}

std::unique_ptr<DocumentProject> DocumentProject::FromBytes(std::vector<uint8_t> bytes, const std::string& pluginPath) {
  std::unique_ptr<DocumentProject> p(new DocumentProject);
  p->m_bytes = std::move(bytes);
  p->m_pluginPath = pluginPath;
  return p;
}

std::unique_ptr<IVstProject> DocumentProject::LoadThisModule() {
  const std::string path = platform::ThisModulePath();
  if (path.empty()) return nullptr;
  return Load(path, platform::ModuleResources());
}

DocumentProject::~DocumentProject() {
  // The engine (owned by the application) must be gone before the
  // document it was built from; the plug-in object destroys it first.
  if (m_app) {
    m_app->DestroyEngine();
    m_app->SetDocumentRoot(nullptr);
    m_app->SetUiMessageDelivery(nullptr);
    m_app->GetCommandMgr().SetDocument(nullptr);
  }
  m_engineRoot.reset();
  m_top = nullptr;
  m_document.reset();
  if (m_app && m_app->GetDocumentServices() == &m_services) m_app->SetDocumentServices(nullptr);
}

bool DocumentProject::Attach(CTonewrightAppBase& app) {
  if (m_document) return m_top != nullptr;
  m_app = &app;
  m_services.app = &app;
  ModuleRegistry::Instance().RunOnce(&RegisterPlugInTables);
  app.SetPluginPath(m_pluginPath);
  app.SetDocumentServices(&m_services);
  app.SetUiMessageDelivery(DeliverUiMessage);

  m_document = std::make_unique<CTonewrightDocVST>(&app);
  if (!m_document->LoadProjectBytes(m_bytes.data(), m_bytes.size())) return false;
  app.GetCommandMgr().SetDocument(m_document.get());
  m_bytes.clear();
  m_bytes.shrink_to_fit();
  m_top = m_document->GetTopModule();
  if (!m_top) {
    AfxMessageBox("The project has no module to play.", MB_ICONEXCLAMATION);
    return false;
  }
  ConnectHostIo();
  m_engineRoot = std::make_unique<ContainerEngineRoot>(m_document->GetRoot());
  return true;
}

void DocumentProject::ConnectHostIo() {
  CContainer* root = m_document->GetRoot();
  auto make = [root](const char* type) -> CUG* {
    auto* m = dynamic_cast<CUG*>(ModuleRegistry::Instance().CreateModule(CString(type)));
    if (!m) return nullptr;
    root->InsertChild(m);
    m->Attach(root);
    m->Init(false);
    return m;
  };
  CUG* out = make("VST Output");
  CUG* in = make("VST Input");
  if (!out || !in) {
    AfxMessageBox("The host input and output modules are not available.", MB_ICONEXCLAMATION);
    return;
  }
  // Collected first: connecting adds spare plugs to the host modules, and
  // may add pins to the top module's list as well.
  std::vector<CPlug2*> plugs;
  for (CPlug2* p : m_top->GetPlugs())
    if (!p->IsUnused()) plugs.push_back(p);
  for (CPlug2* p : plugs) {
    const bool output = p->GetDirection() == DR_OUT;
    CPlug2* partner = nullptr;
    switch (p->GetDataType()) {
      case kAudio:
        partner = output ? out->FindLastIoPlug() : in->FindLastIoPlug();
        if (!partner) {
          CUG* host = output ? out : in;
          if (host->GetPlugCount() > 0) partner = host->GetPlug(host->GetPlugCount() - 1);
        }
        break;
      case kMidi: partner = output ? out->FindPlugByName("MIDI In") : in->FindPlugByName("MIDI Out"); break;
      default: break;
    }
    if (!partner) continue;
    // The wire joins both pins and lists itself on them; the container
    // keeps it with its other wires.
    CString message;
    if (p->CanConnect(partner, message)) root->InsertChild(new CLine2(p, partner));
  }
}

void DocumentProject::GetEditorSize(int32_t& width, int32_t& height) {
  width = m_document ? m_document->GetHeader().editorWidth : 0;
  height = m_document ? m_document->GetHeader().editorHeight : 0;
}

void DocumentProject::OnFileUpdate() {
  if (m_document) m_document->OnFileUpdate();
}

// --- header and top module ------------------------------------------------------------------------

int32_t DocumentProject::GetUniqueId() { return m_document ? m_document->GetUniqueId() : 0; }
int32_t DocumentProject::GetProjectFlags() { return m_document ? m_document->GetHeader().projectFlags : 0; }
bool DocumentProject::IsMono() { return m_document ? m_document->GetHeader().mono : true; }

// The header's product text, which the plug-in's reading mode leaves empty.
CString DocumentProject::GetProductString() { return m_document ? m_document->GetHeader().product : CString(); }

CString DocumentProject::GetTitle() { return m_top ? m_top->GetTitle() : CString(); }
namespace {
// True when an enabled "MIDI In" module (which the engine feeds with the
// host's MIDI) sits inside the container, at any depth.
bool HoldsHostMidiInput(const CContainer& container) {
  for (CDocOb* child : container.GetChildren()) {
    auto* module = dynamic_cast<CUG*>(child);
    if (!module || module->IsDisabled()) continue;
    if (auto* inner = dynamic_cast<CContainer*>(module)) {
      if (HoldsHostMidiInput(*inner)) return true;
    } else if (module->GetModuleType() && module->GetModuleType()->GetId() == "MIDI In") {
      return true;
    }
  }
  return false;
}
}  // namespace

// The project takes the host's MIDI through a MIDI input pin of its top
// module or through a "MIDI In" module anywhere inside it; hosts send MIDI
// only to a plug-in that says so.
bool DocumentProject::HasMidiInput() {
  return m_top && (m_top->FindMidiInputPlug() != nullptr || HoldsHostMidiInput(*m_top));
}
bool DocumentProject::HasMidiOutput() { return m_top && m_top->FindMidiOutputPlug() != nullptr; }

std::vector<CString> DocumentProject::GetAudioPlugNames(bool outputs) {
  std::vector<CString> names;
  if (!m_top) return names;
  for (CPlug2* p : m_top->GetPlugs()) {
    if (p->IsUnused() || p->GetDataType() != kAudio) continue;
    if ((p->GetDirection() == DR_OUT) != outputs) continue;
    names.push_back(p->GetName());
  }
  return names;
}

// --- programs -----------------------------------------------------------------------------------

CPatchManager* DocumentProject::Patches() const { return m_top ? m_top->GetPatchManager() : nullptr; }

int DocumentProject::GetProgramCount() {
  if (!m_top || !m_document || !m_top->ProgramsApply()) return 1;
  int n = m_document->GetHeader().programCount;
  return n < 1 ? 1 : (n > kMaxPrograms ? kMaxPrograms : n);
}

void DocumentProject::SetProgram(int program) {
  if (m_top && program >= 0 && program < kMaxPrograms) m_top->SetProgram(program);
}

int DocumentProject::ProgramNow() {
  CPatchManager* pm = Patches();
  return pm ? pm->ProgramNow() : -1;
}

void DocumentProject::FollowProgram(int program) {
  if (m_top && program >= 0 && program < kMaxPrograms) m_top->FollowProgram(program);
}

CString DocumentProject::GetProgramName() { return m_top ? m_top->GetProgramName() : CString(); }

void DocumentProject::SetProgramName(const CString& name) {
  if (m_top) m_top->SetProgramName(name);
}

CString DocumentProject::GetPatchName(int patch) {
  CPatchManager* pm = Patches();
  return pm ? pm->GetPatchName(patch) : CString();
}

void DocumentProject::CopyPatch(int destination) {
  if (m_top && destination >= 0 && destination < kMaxPrograms) m_top->CopyPatch(destination, destination);
}

std::vector<uint8_t> DocumentProject::GetChunk(bool currentOnly) {
  if (!m_top) return {};
  void* data = nullptr;
  const int32_t n = m_top->GetChunk(&data, currentOnly);
  if (n <= 0 || !data) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + n);
}

bool DocumentProject::SetChunk(const void* data, size_t size, bool currentOnly) {
  if (!m_top || !data) return false;
  std::string refusal;
  if (m_top->SetChunk(data, size, currentOnly, refusal)) return true;
  const std::string text = std::string("The host's ") + (currentOnly ? "program" : "bank") + " chunk of " +
                           std::to_string(size) + " bytes was refused: " + refusal +
                           ". The programs stay as they were.";
  AfxMessageBox(text.c_str(), MB_ICONEXCLAMATION);
  return false;
}

generic_parameter* DocumentProject::FindProgramParameter() {
  return m_top ? m_top->FindParameter(CString("Program"), false) : nullptr;
}

IEngineRoot* DocumentProject::GetEngineRoot() { return m_engineRoot.get(); }

std::vector<std::unique_ptr<vst_parameter>> DocumentProject::CreateHostParameters() {
  std::vector<std::unique_ptr<vst_parameter>> list;
  if (!m_top) return list;
  if (CPatchManager* pm = Patches())
    pm->ListVstParameters([&list](PatchParameter_base* p) { list.push_back(std::make_unique<param_info_new>(p)); });
  std::vector<generic_parameter*> own;
  m_top->ListHostParameters(own);
  for (generic_parameter* p : own) list.push_back(std::make_unique<param_info>(p));
  return list;
}

// --- document services ------------------------------------------------------------------------

void DocumentProject::Services::AddIdleClient(CDocOb* ob) {
  if (app) app->AddIdleClient(ob, [](void* p) { return static_cast<CDocOb*>(p)->OnIdle(); });
}
void DocumentProject::Services::RemoveIdleClient(CDocOb* ob) {
  if (app) app->RemoveIdleClient(ob);
}
bool DocumentProject::Services::BrowseForFile(bool open, const CString& extension, CString& name) {
  return app && app->BrowseForFile(open, extension, name);
}
bool DocumentProject::Services::IsEngineRunning() { return app && app->IsEngineRunning(); }
// Stops at once, whether or not the host is processing: the audio thread is
// kept out, the modules are closed and the engine goes; RestartEngine builds
// it again.
void DocumentProject::Services::StopEngine() {
  if (app) app->SuspendEngine();
}
void DocumentProject::Services::RestartEngine() {
  if (app) app->RestartEngine();
}

}  // namespace tw
