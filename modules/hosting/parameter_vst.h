// parameter_vst: one parameter of a hosted plug-in as the rest of the
// editor sees it (panels, the parameter table, the automation view), and
// parameter_vst_xtra: the hosted plug-in's "Program" and "Program Name".
//
// The value lives in the plug-in (getParameter / setParameter). The MIDI
// automation assignment (controller 0..127, 99 NRPN or 101 RPN with its
// 14-bit number) and the state the DSP twin writes on the audio thread
// (14-bit value, changed-by-MIDI mark) are in `Midi()`, atomics shared with
// ug_vst_plugin.
//
// Threads: GUI thread, except what Midi() says.
#pragma once

#include <cstdint>

#include "modules/hosting/ug_vst_plugin.h"
#include "project/generic_parameter.h"

class Ctl_VST_Plugin;

class parameter_vst : public generic_parameter {
public:
  parameter_vst(Ctl_VST_Plugin* owner, int32_t index);

  bool IsAutomatable() override;
  // The plain controller number (-1: none); setting it asks the DSP twin
  // to rebuild its controller map.
  int32_t GetMidiControllerId() override { return m_midi.controller.load(); }
  void SetMidiControllerId(int32_t controller) override;
  int32_t GetMidiNrpn() override { return m_midi.nrpn.load(); }
  void SetMidiNrpn(int32_t nrpn) override { m_midi.nrpn.store(nrpn); }
  float GetNormalized() override;
  void SetNormalized(float x) override;
  CString GetUnits() override;
  bool HasPatchMemory() override { return false; }
  bool IsRenamable() override { return false; }
  bool IsEditable() override { return true; }
  CString GetValueAsText() override;
  CString GetDisplayText() override;
  void SetValueFromText(const CString& text) override;
  CString GetName() override;
  void SetName(const CString&) override {}
  int32_t GetDataType() override { return 7; }
  CString GetEnumList() override { return CString(); }
  CString GetDefault() override { return CString(); }
  CString GetFileExtension() override { return CString(); }
  bool IsFilename() override { return false; }

  int32_t GetIndex() const { return m_midi.index; }
  HostedParameter& Midi() { return m_midi; }

protected:
  Ctl_VST_Plugin* m_owner;
  HostedParameter m_midi;
};

class parameter_vst_xtra : public parameter_vst {
public:
  enum Kind { kProgram = 0, kProgramName = 1 };
  parameter_vst_xtra(Ctl_VST_Plugin* owner, Kind kind) : parameter_vst(owner, kind) {}

  bool IsAutomatable() override { return false; }
  float GetNormalized() override { return 0.0f; }
  CString GetUnits() override { return CString(); }
  CString GetName() override;
  int32_t GetDataType() override { return GetKind() == kProgram ? 0 : 1; }
  CString GetValueAsText() override;
  CString GetDisplayText() override { return GetValueAsText(); }
  void SetValueFromText(const CString& text) override;
  // "Program Name": the cached names as an enum list ("A=0,B,C").
  CString GetEnumList() override;
  int32_t GetMaxValue() override;

private:
  Kind GetKind() const { return static_cast<Kind>(m_midi.index); }
};
