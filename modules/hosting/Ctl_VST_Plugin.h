// Ctl_VST_Plugin ("VST Plugin"): a module that hosts another VST 2
// plug-in inside the project.
//
// The module owns a VST_Wrapper. Reading the project loads the library it
// names (looked up by file name: the module files the registry knows, the
// default folder, then the usual VST folders: $VST_PATH, ~/.vst,
// /usr/local/lib/vst, /usr/lib/vst) and hands the plug-in its stored state
// (a bank chunk, or per program a name and the parameter values) when the
// stored shape (program count, chunk use, parameter count) matches the
// plug-in's. The module gets one "Signal in" pin per plug-in input and one
// "Signal Out" pin per output; its parameters are the plug-in's
// (parameter_vst) plus "Program Name" and "Program". Its DSP twin is
// ug_vst_plugin, which gets the wrapper and the parameters' MIDI state;
// without a loaded plug-in the module is disabled and makes no twin.
//
// Stream (read only; v = file version):
//   v > 49: the module part (CUG);
//   library name (text); v > 54: the plug-in's unique id (int32);
//   int32 chunk flag, parameter count P, program count N, current program;
//   v > 38 with the chunk flag: int32 L and L bytes, the bank chunk;
//   N times: the program's name (text), then without the chunk flag P
//     float32 values, with it (v < 39) int32 L and L bytes;
//   v > 41: int32 M and M automation entries (controller << 16 | NRPN
//     number), applied from v 64 on.
// Every count is checked against the bytes left before it is used.
//
// When the library file changes on disk, OnFileUpdate (run by the
// document's file-update visit) stops a running engine, reloads the
// plug-in from a private copy, hands the new plug-in the state the old one
// had (its programs, or its bank chunk, and the parameters' MIDI
// assignments, when the shape still matches) and starts the engine again.
// While the plug-in's own editor is open, or when the engine does not
// stop, the reload waits for a later visit.
//
// Threads: GUI thread. The VST_HostApp calls may come from the plug-in's
// audio thread too: ProcessEvents goes straight to the DSP twin; the rest
// only set marks that idle time (or the refresh) turns into notifications.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "modules/hosting/VST_Wrapper.h"
#include "project/app/doc/CUG_with_patches.h"

class parameter_vst;
struct HostedParameter;
class ug_vst_plugin;

class Ctl_VST_Plugin : public CUG_with_patches, public VST_HostApp {
  DECLARE_SERIAL(Ctl_VST_Plugin)

public:
  // Menu commands besides those of a module with programs.
  static constexpr int32_t kCmdPanelEdit = 34922;
  static constexpr int32_t kCmdAutomation = 34926;

  explicit Ctl_VST_Plugin(Module_Info* type = nullptr);
  ~Ctl_VST_Plugin() override;

  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  void OnCommand(int32_t id) override;
  // The module's items, then, while a plug-in is loaded: "Panel Edit...",
  // a separator, the four program and bank file commands and
  // "Automation...".
  void AddContextMenuItems(platform::ui::Menu* menu, int32_t x, int32_t y) override;
  bool OnIdle() override;
  ug_base* CreateDspObject() override;
  void ReleaseDspObject() override;
  bool IsDisabled() override;
  // Parameters moved by MIDI or by the plug-in's own editor tell their
  // listeners.
  void Refresh() override;
  GenericIterator<generic_parameter>* CreateParameterIterator() override;
  void SelectProgram(int32_t program) override;
  // The module's panel: nothing in the properties and automation views;
  // "Can't open VST Panel twice" while the plug-in's editor is open;
  // otherwise the editor side's client (the plug-in's own editor, or a
  // parameter table for a plug-in without one).
  void OpenPanel(CVisualOb* view) override;

  // --- programs ---------------------------------------------------------------
  void OnProgramChanged() override;
  bool UsesChunkFiles() override { return m_wrapper.UsesChunks(); }
  void ShowProgramList() override;
  void CopyPatch(int32_t first, int32_t last) override;
  void SaveParameterFile(bool program, const CString& path) override;
  void LoadParameterFile(bool program, const CString& path) override;
  int32_t GetFxId() override { return m_wrapper.GetUniqueId(); }
  int32_t GetFxVersion() override { return m_wrapper.GetVersion(); }
  void SetProgramName(const CString& name) override;
  CString GetProgramName() override { return CString(m_wrapper.GetProgramName().c_str()); }
  // A bank file names the plug-in's program count.
  int32_t GetNumParams() override { return m_wrapper.GetNumPrograms(); }
  int32_t GetChunk(void** data, bool program) override;
  bool SetChunk(const void* data, size_t length, bool program) override;
  int32_t GetProgramCount() override { return 140; }
  int32_t GetNumPrograms() { return m_wrapper.GetNumPrograms(); }
  int32_t GetCurrentProgram() { return m_wrapper.GetProgram(); }
  CString GetCachedProgramName(int32_t i) { return CString(m_wrapper.GetCachedProgramName(i).c_str()); }
  void ActivateEditor(bool front);

  // --- the plug-in ------------------------------------------------------------
  // Unloads, then loads the library found for this file name; false when
  // none was found or it failed to load (told to the user).
  bool ReloadByName(const std::string& libraryName);
  // Reloads the plug-in when its library file's time changed. True when
  // it did.
  bool OnFileUpdate() override;
  bool IsLoaded() const { return m_wrapper.IsLoaded(); }
  VST_Wrapper& Wrapper() { return m_wrapper; }
  const std::string& GetLibraryName() const { return m_libraryName; }
  const std::string& GetFullPath() const { return m_fullPath; }
  int32_t GetStoredUniqueId() const { return m_uniqueId; }
  // The parameter object at i (null where the plug-in's parameter has
  // none); the last two are "Program Name" and "Program".
  parameter_vst* GetVstParameter(int i) const;
  int GetVstParameterCount() const { return static_cast<int>(m_params.size()); }
  // "LOAD ERROR" in place of the program selector while no plug-in is
  // loaded; "CREATED h:mm" under it once a replaced library was reloaded.
  CString GetSelectorError() override;
  CString GetSelectorNote() override;
  int32_t CreatedHour() const { return m_createdHour; }
  int32_t CreatedMinute() const { return m_createdMinute; }

  // Where a library file is looked for; empty when it is nowhere.
  static std::string FindLibrary(const std::string& libraryName);

  // --- VST_HostApp --------------------------------------------------------------
  void RequestIdle() override;
  void CancelIdle() override;
  void ProcessEvents(VstEvents* events) override;
  // The engine's view of the host's time while a DSP twin runs the plug-in
  // (null otherwise); SetTime goes on to the real host.
  VstTimeInfo* GetTime(int32_t filter) override;
  void SetTime(VstTimeInfo* time) override;
  void Automate(int32_t index, float value) override;
  // A reload of a replaced library, or a project that asks for it
  // (DocumentSettings::copyHostedPlugins of this module's document), loads
  // the library from a private copy.
  bool CopyBeforeLoading() override;
  void UpdateDisplay() override;
  // The application's file dialog (GUI thread only), the chosen name
  // completed to a full path.
  bool BrowseForFile(bool open, const std::string& extension, std::string& path) override;

private:
  // What the plug-in holds of the project, kept across a reload.
  struct PluginState {
    bool chunks = false;
    int params = 0, programs = 0, current = 0;
    std::vector<uint8_t> bank;
    std::vector<std::string> names;
    std::vector<std::vector<float>> values;  // per program, without chunks
    std::vector<std::pair<int, int>> midi;   // controller, NRPN per parameter
  };
  PluginState CaptureState();
  void RestoreState(const PluginState& state);
  // Stored values fit the loaded plug-in: its program count (at least 1),
  // chunk use and parameter count are the stored ones.
  bool StateMatches(int programs, bool chunks, int params);
  bool LoadPlugin(const std::string& fullPath);
  void DeleteParameters();
  // As many "Signal in" and "Signal Out" pins as the plug-in has inputs
  // and outputs.
  void SetPlugCount();
  void ApplyPluginFixes();
  bool ProbeProcessReplacing();
  bool OnGuiThread() const { return std::this_thread::get_id() == m_guiThread; }
  void DrainMarks();

  VST_Wrapper m_wrapper;
  std::string m_libraryName;
  std::string m_fullPath;
  int32_t m_uniqueId = 0;
  int64_t m_fileTime = 0;
  int32_t m_createdMinute = -1;
  int32_t m_createdHour = -1;
  bool m_copyNextLoad = false;
  std::vector<parameter_vst*> m_params;          // owned; entries may be null
  std::vector<generic_parameter*> m_paramTable;  // the same, as the iterator walks it
  std::vector<HostedParameter*> m_midiParams;    // what the DSP twin automates
  std::atomic<ug_vst_plugin*> m_twin{nullptr};
  std::atomic<bool> m_displayChanged{false};
  std::atomic<bool> m_idleAsked{false};
  std::thread::id m_guiThread;
};

namespace tw {
void RegisterHostedPluginDocuments();
}  // namespace tw
