// DocumentProject: the plug-in's project over the real document.
//
// Loading has two steps. Load (the entry, before the plug-in object
// exists) finds the project the plug-in carries: the "TW1" 165 resource of
// the plug-in file, else the ".dat" file beside it. Attach (from the
// plug-in object's constructor, once its application object exists) reads
// the document with that application as its owner (embedded files, engine
// services, DSP-to-UI delivery), takes the root's first enabled container
// as the top module and wires it to the host: a "VST Output" and a
// "VST Input" module join the root container, and each used audio plug of
// the top module meets the spare "Audio" plug of the host module on its
// side, its MIDI plugs the host modules' "MIDI In" / "MIDI Out" plugs. So
// host channel n meets the top module's n-th audio plug in each direction.
//
// The programs are the top module's patch memory; the top module hands
// them out and takes them back as its program chunk.
//
// Threads: GUI thread, or a host thread holding the plug-in's document lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "panel/PanelFactories.h"
#include "project/CDocOb.h"
#include "tw_vst/VstProject.h"

class CContainer;
class CPatchManager;
class CTonewrightDocVST;

namespace platform {
class ResourceTable;
}

namespace tw {

class ContainerEngineRoot;

class DocumentProject : public IVstProject {
public:
  // The project bytes of the plug-in at pluginPath (see the header
  // comment); null when there are none (the user has been told why).
  static std::unique_ptr<DocumentProject> Load(const std::string& pluginPath, const platform::ResourceTable& resources);
  // The same over bytes already in the clear (tests, tools).
  static std::unique_ptr<DocumentProject> FromBytes(std::vector<uint8_t> bytes, const std::string& pluginPath);
  // The project of the module this code lives in.
  static std::unique_ptr<IVstProject> LoadThisModule();

  ~DocumentProject() override;

  bool Attach(CTonewrightAppBase& app) override;

  // --- IVstProject ---
  int32_t GetUniqueId() override;
  int32_t GetProjectFlags() override;
  bool IsMono() override;
  CString GetProductString() override;
  CString GetTitle() override;
  bool HasMidiInput() override;
  bool HasMidiOutput() override;
  std::vector<CString> GetAudioPlugNames(bool outputs) override;
  int GetProgramCount() override;
  void SetProgram(int program) override;
  int ProgramNow() override;
  void FollowProgram(int program) override;
  CString GetProgramName() override;
  void SetProgramName(const CString& name) override;
  CString GetPatchName(int patch) override;
  void CopyPatch(int destination) override;
  std::vector<uint8_t> GetChunk(bool currentOnly) override;
  bool SetChunk(const void* data, size_t size, bool currentOnly) override;
  generic_parameter* FindProgramParameter() override;
  IEngineRoot* GetEngineRoot() override;
  CContainer* GetPanelModule() override { return m_top; }
  void GetEditorSize(int32_t& width, int32_t& height) override;
  void OnFileUpdate() override;
  std::vector<std::unique_ptr<vst_parameter>> CreateHostParameters() override;

  CTonewrightDocVST* GetDocument() const { return m_document.get(); }
  CContainer* GetTopModule() const { return m_top; }

private:
  DocumentProject() = default;
  void ConnectHostIo();
  CPatchManager* Patches() const;

  // Document services for the document objects: idle clients and engine
  // restarts go to the application that owns the document; the panel's
  // services and the project's settings are this instance's own. Stopping does
  // not wait for the host's next audio call (a host need not make one):
  // the plug-in's processing gate closes, a block in progress ends, and
  // the engine goes; the host's calls meanwhile give silence.
  class Services : public IDocumentServices {
  public:
    void AddIdleClient(CDocOb* ob) override;
    void RemoveIdleClient(CDocOb* ob) override;
    bool IsEngineRunning() override;
    void StopEngine() override;
    void RestartEngine() override;
    bool BrowseForFile(bool open, const CString& extension, CString& name) override;
    IPanelServices* GetPanelServices() override { return &panel; }
    DocumentSettings* GetSettings() override { return &settings; }
    CTonewrightAppBase* app = nullptr;
    panel::PanelServices panel;
    DocumentSettings settings;
  };

  std::vector<uint8_t> m_bytes;
  std::string m_pluginPath;
  CTonewrightAppBase* m_app = nullptr;
  std::unique_ptr<CTonewrightDocVST> m_document;
  std::unique_ptr<ContainerEngineRoot> m_engineRoot;
  CContainer* m_top = nullptr;
  Services m_services;
};

}  // namespace tw
