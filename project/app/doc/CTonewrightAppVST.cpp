/*
 * Starts and ends the plug-in's application object and swaps its document. Init passes this
 * module's path and resources to InitFrom, which registers classes and installs services before
 * LoadDocument reads the project. Replacement and teardown run the same way: engine, published
 * pointers, engine root, then document.
 */
#include "project/app/doc/CTonewrightAppVST.h"

#include "platform/win/Module.h"
#include "platform/win/Resources.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CPatchManager.h"

CTonewrightAppVST::CTonewrightAppVST() = default;

CTonewrightAppVST::~CTonewrightAppVST() {
  // The engine goes before the document it was built from.
  DestroyEngine();
  SetDocumentRoot(nullptr);
  GetCommandMgr().SetDocument(nullptr);
  m_engineRoot.reset();
  m_document.reset();
  SetDocumentServices(nullptr);
}

bool CTonewrightAppVST::Init() {
  const std::string path = platform::ThisModulePath();
  if (path.empty()) return false;
  return InitFrom(path, platform::ModuleResources());
}

bool CTonewrightAppVST::InitFrom(const std::string& pluginPath, const platform::ResourceTable& resources) {
  if (!CTonewrightAppBase::Init()) return false;
  SetGuiThread();
  SetPluginPath(pluginPath);
  tw::RegisterAppClasses();
  tw::RegisterContainerClass();
  // Set before the load because ReadProject fetches the services from the application while it
  // reads.
  SetDocumentServices(&m_services);
  SetUiMessageDelivery(tw::DeliverUiMessage);
  return LoadDocument(pluginPath, resources);
}

bool CTonewrightAppVST::LoadDocument(const std::string& pluginPath, const platform::ResourceTable& resources) {
  DestroyEngine();
  SetDocumentRoot(nullptr);
  GetCommandMgr().SetDocument(nullptr);
  m_engineRoot.reset();
  m_document = std::make_unique<CTonewrightDocVST>(this);
  // On failure the new, empty document stays in m_document, while the engine root and the
  // published pointers stay null.
  if (!m_document->LoadProject(pluginPath, resources)) return false;
  GetCommandMgr().SetDocument(m_document.get());
  // Holds a plain pointer into the document, so it must be released first.
  m_engineRoot = std::make_unique<tw::ContainerEngineRoot>(m_document->GetRoot());
  SetDocumentRoot(m_engineRoot.get());
  return true;
}

void CTonewrightAppVST::Services::AddIdleClient(CDocOb* ob) {
  m_app->CTonewrightAppBase::AddIdleClient(ob, [](void* p) { return static_cast<CDocOb*>(p)->OnIdle(); });
}
