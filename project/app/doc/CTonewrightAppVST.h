// CTonewrightAppVST: the plug-in's build of the application object.
//
// A member of the plug-in object: it loads the project the plug-in carries
// into its document (CTonewrightDocVST), offers the document's root as the
// engine source (ContainerEngineRoot), delivers DSP-to-UI messages to the
// document objects by handle and answers the document layer's requests
// (idle clients, engine state and restart).
//
// Threads: created and initialised on the host's GUI thread, which it then
// treats as the GUI thread.
#pragma once

#include <memory>
#include <string>

#include "project/CDocOb.h"
#include "project/app/CTonewrightAppBase.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "project/app/doc/DspGraphBuild.h"

namespace platform {
class ResourceTable;
}

class CTonewrightAppVST : public CTonewrightAppBase {
public:
  CTonewrightAppVST();
  ~CTonewrightAppVST() override;

  // The plug-in's start-up: this module's file and resources.
  bool Init() override;
  // The same for a given plug-in file and resource table.
  bool InitFrom(const std::string& pluginPath, const platform::ResourceTable& resources);
  // Replaces the document with the project of the plug-in at pluginPath.
  bool LoadDocument(const std::string& pluginPath, const platform::ResourceTable& resources);

  CTonewrightDocVST* GetDocument() const { return m_document.get(); }
  // The engine source of the loaded project, or null.
  tw::ContainerEngineRoot* GetEngineRoot() const { return m_engineRoot.get(); }
  static const char* GetVendorString() { return "Pemberoy"; }

private:
  class Services : public tw::IDocumentServices {
  public:
    explicit Services(CTonewrightAppVST* app) : m_app(app) {}
    void AddIdleClient(CDocOb* ob) override;
    void RemoveIdleClient(CDocOb* ob) override { m_app->RemoveIdleClient(ob); }
    bool IsEngineRunning() override { return m_app->IsEngineRunning(); }
    void StopEngine() override { m_app->StopEngine(); }
    void RestartEngine() override { m_app->RestartEngine(); }

  private:
    CTonewrightAppVST* m_app;
  };

  std::unique_ptr<CTonewrightDocVST> m_document;
  std::unique_ptr<tw::ContainerEngineRoot> m_engineRoot;
  Services m_services{this};
};
