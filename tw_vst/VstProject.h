// What the plug-in object needs of the project it plays.
//
// TwVst turns the project's top module into the plug-in's pins, programs,
// parameters and engine. It reaches the document (the project's header and
// its top container with the patch memory) only through this interface,
// which the document layer implements over the loaded project; tests
// implement it with a small fixture.
//
// Threads: GUI thread, or a host thread holding the plug-in's document
// lock (TwVst takes it around every call that reaches the document).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/classlib/CString.h"

class CContainer;
class CTonewrightAppBase;
class generic_parameter;
class vst_parameter;

namespace tw {

class IEngineRoot;

class IVstProject {
public:
  virtual ~IVstProject() = default;

  // The plug-in object's application exists: the project reads what it
  // needs it for (the document and its services). False: the plug-in
  // cannot be built (the user has been told why).
  virtual bool Attach(CTonewrightAppBase& app) {
    (void)app;
    return true;
  }

  // --- header ---
  virtual int32_t GetUniqueId() = 0;
  // 1: a synth; 2: outputs may pair as stereo; 8: wants the host's time.
  virtual int32_t GetProjectFlags() = 0;
  virtual bool IsMono() = 0;
  virtual CString GetProductString() = 0;

  // --- top module ---
  virtual CString GetTitle() = 0;
  virtual bool HasMidiInput() = 0;
  virtual bool HasMidiOutput() = 0;
  // Names of the top module's used audio plugs of one direction, in order.
  virtual std::vector<CString> GetAudioPlugNames(bool outputs) = 0;
  // The number of programs the host sees (1 when programs do not apply).
  virtual int GetProgramCount() = 0;
  virtual void SetProgram(int program) = 0;
  // The program in force in the write timeline now (one MIDI may have
  // selected since the document last looked); -1 when the project keeps
  // none. Any thread.
  virtual int ProgramNow() { return -1; }
  // The document shows the program the engine selected, writing nothing.
  virtual void FollowProgram(int program) { SetProgram(program); }
  virtual CString GetProgramName() = 0;
  virtual void SetProgramName(const CString& name) = 0;
  virtual CString GetPatchName(int patch) = 0;
  // Copies the current program into program destination.
  virtual void CopyPatch(int destination) = 0;
  // The program chunk; SetChunk changes nothing and answers false when the
  // bytes do not read as a chunk.
  virtual std::vector<uint8_t> GetChunk(bool currentOnly) = 0;
  virtual bool SetChunk(const void* data, size_t size, bool currentOnly) = 0;
  // The top module's "Program" parameter (the one without patch memory),
  // or null when it has none. The plug-in object watches it.
  virtual generic_parameter* FindProgramParameter() = 0;

  // --- editor ---
  // The module whose panel the editor shows (null: the editor shows an
  // empty view).
  virtual CContainer* GetPanelModule() { return nullptr; }
  // The editor is opening: files the project loaded (hosted plug-ins) may
  // have changed since the user last looked; what changed is reloaded.
  // GUI thread; may stop and restart the engine.
  virtual void OnFileUpdate() {}
  // The editor's size as the project stores it.
  virtual void GetEditorSize(int32_t& width, int32_t& height) {
    width = 400;
    height = 300;
  }

  // --- engine and host parameters ---
  virtual IEngineRoot* GetEngineRoot() = 0;
  // The host parameters in list order before sorting: patch parameters
  // first, then the top module's parameters.
  virtual std::vector<std::unique_ptr<vst_parameter>> CreateHostParameters() = 0;
};

}  // namespace tw
