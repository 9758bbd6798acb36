// ParamMsgMap: one aspect of another parameter (its name, or its display
// text) offered as a text parameter of its own, so that a text widget can
// show it and, for a name, edit it.
//
// The adapter is an invisible visual object (it lives in the visual tree of
// the widget that shows it and goes with it). It listens to its target:
// the target's notification of the presented aspect (code 30 for a name
// change, 31 for a value change) becomes a value change of the adapter
// (code 31); the target's destruction leaves the adapter without a target,
// silent from then on. A name adapter is editable only when the target may
// be renamed; a display-text adapter is read-only.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "panel/CVisualOb.h"
#include "project/generic_parameter.h"
#include "project/has_features.h"
#include "project/variable.h"

class ParamMsgMap : public CVisualOb, public generic_parameter, public has_features {
public:
  enum : int32_t { kName = 30, kDisplayText = 31 };

  ParamMsgMap(generic_parameter* target, int32_t kind);
  ~ParamMsgMap() override;

  // CVisualOb: nothing to show.
  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  void Invalidate(bool) override {}
  void Draw(CDC&) override {}
  Rect GetClientRect() override { return GetRect().AtOrigin(); }

  // generic_parameter
  CString GetUnits() override { return CString(); }
  bool HasPatchMemory() override { return false; }
  bool IsRenamable() override { return false; }
  bool IsEditable() override;
  CString GetValueAsText() override;
  void SetValueFromText(const CString& text) override;
  CString GetName() override { return CString("err"); }
  void SetName(const CString&) override {}
  int32_t GetDataType() override { return 1; }
  CString GetEnumList() override { return CString(); }
  CString GetDefault() override;
  CString GetFileExtension() override { return CString("err"); }
  bool IsFilename() override { return false; }

  // has_features: "AUTO_ID", the list variable.
  bool GetFeatureInfo(int index, feature_info& info) override;

  generic_parameter* GetTarget() const { return m_target; }
  int32_t GetKind() const { return m_kind; }

private:
  variable_addin<short, MetaData_enum> m_list{this};
  generic_parameter* m_target;
  int32_t m_kind;
};
