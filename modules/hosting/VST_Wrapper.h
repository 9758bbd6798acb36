// The host side of one plug-in hosted inside a project ("VST Plugin").
//
// VST_Wrapper is a platform::vst2::VstHost (library loading with
// `VSTPluginMain` then `main`, the lock-free routing table that finds the
// host of a calling effect, fixed-capacity recorders) that also keeps the
// plug-in's program names and hands the calls it cannot answer itself to its
// owner through VST_HostApp.
//
// Loading and unloading change the process-wide routing table; the owner
// calls them only while the engine is stopped. The host callback reads the
// table without a lock from any thread.
// Loading and unloading, in every instance of the process, take turns under
// one lock (never taken on the audio thread): plug-ins are made and ended
// one at a time, as hosts do, since many keep process-wide state then.
//
// What the wrapper answers (every call not listed answers 0):
//   Automate 0, Idle 0: passed to the owner;
//   ProcessEvents 1, NeedIdle 1, UpdateDisplay 1: passed to the owner (MIDI
//     is also kept by the plain host's recorder); 1 because the usual
//     plug-in helpers report these calls as failed on 0;
//   Version 2200; WantMidi 1; GetParameterQuantization 1;
//   GetTime: the owner's time (the engine's view of the host's transport),
//     0 while the owner has none; SetTime: passed to the owner, 1;
//   GetSampleRate: the rate the plug-in was last told;
//   GetBlockSize: the block size the plug-in was last told (the engine's
//     block, which is the most it is ever called with);
//   GetVendorString "Pemberoy", GetProductString "Tonewright": 1, so that a
//     plug-in reading them through the usual helpers takes the text (those
//     helpers treat 0 as "no text");
//   GetVendorVersion 1; GetLanguage 1 (English);
//   GetDirectory: the library's full path, from a buffer of this wrapper's
//     own (two hosted plug-ins never overwrite each other's answer);
//   OpenFileSelector: the owner's file dialog; the chosen path goes into
//     the request's returnPath, within its sizeReturnPath;
//   CanDo: 1 for "sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
//     "receiveVstEvents" and "receiveVstMidiEvent", which the host does:
//     plug-ins that ask before they use MIDI or the transport would else
//     go without them; 0 for anything else;
//   CurrentId 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vst2/VstHost.h"

class VST_HostApp {
public:
  virtual ~VST_HostApp() = default;
  virtual void RequestIdle() {}
  virtual void CancelIdle() {}
  // MIDI the plug-in sends; any thread (normally the audio thread inside
  // its processing call).
  virtual void ProcessEvents(VstEvents* /*events*/) {}
  // audioMasterSetTime from the plug-in: passed on to the real host.
  virtual void SetTime(VstTimeInfo* /*time*/) {}
  // The host's time for the filter flags (audioMasterGetTime); null when
  // there is none (no engine running). Normally the audio thread, inside
  // the plug-in's processing.
  virtual VstTimeInfo* GetTime(int32_t /*filter*/) { return nullptr; }
  virtual void Automate(int32_t /*index*/, float /*value*/) {}
  // True when the library is to be loaded from a private copy (so the
  // original file can be replaced on disk while it is in use).
  virtual bool CopyBeforeLoading() { return false; }
  virtual void UpdateDisplay() {}
  // A file for the plug-in (audioMasterOpenFileSelector): the chosen file's
  // full path. False when nothing was chosen or the call did not come from
  // the GUI thread (a file dialog waits for the user).
  virtual bool BrowseForFile(bool /*open*/, const std::string& /*extension*/, std::string& /*path*/) { return false; }
};

class VST_Wrapper : public platform::vst2::VstHost {
public:
  static constexpr size_t kDirectoryBuffer = 4096;
  // The host version hosted plug-ins are told.
  static constexpr VstInt32 kHostedVersion = 2200;

  explicit VST_Wrapper(VST_HostApp* owner);
  ~VST_Wrapper() override;

  // Loads and opens the plug-in and reads its program names. On failure:
  // false, the one-line reason in `error`, the wrapper empty (and any
  // private copy removed).
  bool Load(const std::string& path, std::string& error);
  void Unload();
  // The user's message for a failed Load.
  static std::string LoadFailureText(const std::string& path, const std::string& error);
  bool IsLoaded() const { return isLoaded(); }

  int GetNumInputs() const { return effect() ? effect()->numInputs : 0; }
  int GetNumOutputs() const { return effect() ? effect()->numOutputs : 0; }
  int GetNumPrograms() const { return effect() ? effect()->numPrograms : 0; }
  // numParams, except for two plug-ins known to misreport it (one named
  // "GakStoar Delta" has 1000, one named "SampleTank" none).
  int GetNumParams();
  int GetFlags() const { return effect() ? effect()->flags : 0; }
  int32_t GetUniqueId() const { return effect() ? effect()->uniqueID : 0; }
  int32_t GetVersion() const { return effect() ? effect()->version : 0; }
  bool CanReplacing() const { return effect() && (effect()->flags & effFlagsCanReplacing) != 0; }
  bool UsesChunks() const { return (GetFlags() & effFlagsProgramChunks) != 0; }
  bool HasEditor() const { return (GetFlags() & effFlagsHasEditor) != 0; }

  // --- GUI thread -------------------------------------------------------------
  void SetProgram(int n) { dispatch(effSetProgram, 0, n); }
  int GetProgram() { return isLoaded() ? static_cast<int>(dispatch(effGetProgram)) : 0; }
  std::string GetProgramName() { return isLoaded() ? programName() : std::string(); }
  // The parameter's name cut after 20 characters and before the first
  // byte that is not plain ASCII text (a zero or any byte from 128 up).
  std::string GetParamName(int i);
  std::string GetParamDisplay(int i) { return isLoaded() ? parameterDisplay(i) : std::string(); }
  std::string GetParamLabel(int i) { return isLoaded() ? parameterLabel(i) : std::string(); }
  bool CanBeAutomated(int i) { return isLoaded() && dispatch(effCanBeAutomated, i) == 1; }
  // The plug-in's own name (VST 2 plug-ins), else the library's file name
  // without folder and extension.
  std::string GetEffectName();
  // "sendVstMidiEvent" is granted to one plug-in ('RNBW') that never says so.
  bool CanDo(const std::string& text);
  float GetParameter(int i);
  void SetParameter(int i, float v);
  // The plug-in's state as one block (program true: the current program).
  std::vector<uint8_t> GetChunk(bool program) { return isLoaded() ? getChunk(program) : std::vector<uint8_t>(); }
  bool SetChunk(const void* data, size_t size, bool program);

  // --- the plug-in's editor (GUI thread) ----------------------------------------
  void OpenEditor(void* parentWindow);
  void CloseEditor();
  bool IsEditorOpen() const { return editorOpen_; }
  // left, top, right, bottom; 0, 0, 20, 20 when the plug-in gives none.
  void GetEditorRect(int& left, int& top, int& right, int& bottom);
  void EditorToFront() { dispatch(effEditTop); }
  void EditorToBack() { dispatch(effEditSleep); }
  // Editor idle and plug-in idle while either is wanted. True.
  bool Idle();

  // The cached name of program i; empty outside the cached list.
  std::string GetCachedProgramName(int i) const;
  size_t CachedProgramCount() const { return programNames_.size(); }
  // Renames the current program (cache and plug-in); the name is cut to 49
  // characters for the plug-in.
  void SetProgramName(const std::string& name);

  // The file the library was actually loaded from (the private copy when
  // one was made, else the path given to Load).
  const std::string& LoadedFile() const { return loadedFile_; }
  const std::string& LibraryPath() const { return libraryPath_; }

protected:
  VstIntPtr hostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

private:
  void ReadProgramNames();
  VstIntPtr OpenFileSelector(VstFileSelect* request);
  void RemoveCopy();

  VST_HostApp* owner_;
  std::string libraryPath_;
  std::string loadedFile_;
  std::string copyPath_;  // the private copy, removed at unload
  std::vector<std::string> programNames_;
  bool editorOpen_ = false;
  std::atomic<bool> idleWanted_{false};
  char directory_[kDirectoryBuffer] = {};
};

// Copies `source` to a new file beside it whose name no other file has
// (stem + ".XXXXXX.tmp"). False with a reason when the copy fails; nothing
// is left behind then.
bool MakePrivateCopy(const std::string& source, std::string& copy, std::string& error);
