// parameter_cug_xtra: the container's own parameters that are not pins.
//
// Every container owns one of each kind, after its "Title":
//   0 "Skin"          list of the skin catalogue's names; the value text is
//                     the index of the container's skin;
//   1 "Program"       text: the container's current program number;
//                     setting it selects that program;
//   2 "Program Name"  text: the current program's name; its enum list
//                     names programs 0 to 127 ("<name 0>=0,<name 1>,...").
// They have no position for the host (GetNormalized is 0), cannot be
// automated and keep no patch memory. Values that name no skin or no
// program (0 to 127) are ignored.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>

#include "project/generic_parameter.h"

class CContainer;

class parameter_cug_xtra : public generic_parameter {
public:
  enum Kind : int32_t { kSkin = 0, kProgram = 1, kProgramName = 2 };

  parameter_cug_xtra(CContainer* owner, int32_t kind) : m_owner(owner), m_kind(kind) {}

  CString GetName() override;
  void SetName(const CString&) override {}
  int32_t GetDataType() override { return m_kind == kSkin ? 0 : 1; }
  CString GetValueAsText() override;
  void SetValueFromText(const CString& text) override;
  CString GetEnumList() override;
  int32_t GetMaxValue() override;
  float GetNormalized() override { return 0.0f; }
  bool IsAutomatable() override { return false; }
  bool IsExcludedFromAutomation() override { return false; }
  bool IsRenamable() override { return false; }
  bool IsEditable() override { return true; }
  bool HasPatchMemory() override { return false; }
  bool IsFilename() override { return false; }
  CString GetUnits() override { return CString(); }
  CString GetDefault() override { return CString(); }
  CString GetFileExtension() override { return CString(); }

  int32_t GetKind() const { return m_kind; }

private:
  CContainer* m_owner;
  int32_t m_kind;
};
