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
//
// What the wrapper answers differently from the plain host:
// - audioMasterGetDirectory: the library's full path, from a buffer of this
//   wrapper's own (two hosted plug-ins never overwrite each other's answer);
// - audioMasterGetBlockSize: the block size the plug-in was last told;
// - audioMasterProcessEvents / Automate / UpdateDisplay / NeedIdle / Idle:
//   passed to the owner (MIDI is also kept by the plain host's recorder).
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
  virtual void Automate(int32_t /*index*/, float /*value*/) {}
  // True when the library is to be loaded from a private copy (so the
  // original file can be replaced on disk while it is in use).
  virtual bool CopyBeforeLoading() { return false; }
  virtual void UpdateDisplay() {}
};

class VST_Wrapper : public platform::vst2::VstHost {
public:
  static constexpr size_t kDirectoryBuffer = 4096;

  explicit VST_Wrapper(VST_HostApp* owner);
  ~VST_Wrapper() override;

  // Loads and opens the plug-in and reads its program names. On failure:
  // false, the one-line reason in `error`, the wrapper empty (and any
  // private copy removed).
  bool Load(const std::string& path, std::string& error);
  void Unload();
  bool IsLoaded() const { return isLoaded(); }

  int GetNumInputs() const { return effect() ? effect()->numInputs : 0; }
  int GetNumOutputs() const { return effect() ? effect()->numOutputs : 0; }
  int GetNumPrograms() const { return effect() ? effect()->numPrograms : 0; }
  int GetNumParams() const { return effect() ? effect()->numParams : 0; }
  bool CanReplacing() const { return effect() && (effect()->flags & effFlagsCanReplacing) != 0; }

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
  void RemoveCopy();

  VST_HostApp* owner_;
  std::string libraryPath_;
  std::string loadedFile_;
  std::string copyPath_;  // the private copy, removed at unload
  std::vector<std::string> programNames_;
  char directory_[kDirectoryBuffer] = {};
};

// Copies `source` to a new file beside it whose name no other file has
// (stem + ".XXXXXX.tmp"). False with a reason when the copy fails; nothing
// is left behind then.
bool MakePrivateCopy(const std::string& source, std::string& copy, std::string& error);
