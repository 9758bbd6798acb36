// Drop-down lists of the panel and of the property views.
//
// CMyCombobox offers the entries of a list-choice parameter's enum list and
// hands the value of the entry the user picks to the parameter as a decimal
// text. CMyComboBox2 does the same for a list variable through its "List"
// feature, in the skin style its "Style" feature picks; a temporary
// CMyComboBox2 (the in-place editor of a list entry) deletes itself when it
// loses the focus.
//
// A value that is not in the list selects the first entry; an empty list
// leaves the box empty.
//
// GUI thread only.
#pragma once

#include "panel/controls/CStdControlOb.h"
#include "project/ParamWatcher.h"
#include "project/has_features.h"
#include "project/variable.h"

// Fills a list from an enum list (entry texts, with their values as item
// data) and selects the entry of a value.
void FillFromEnumList(platform::ui::ComboBox& box, const CString& enumList);
void SelectItemWithData(platform::ui::ComboBox& box, intptr_t value);

class CMyCombobox : public CStdControlOb<platform::ui::ComboBox>, public ParamWatcher {
public:
  CMyCombobox();

  void Watch(generic_parameter* parameter) override;
  void OnValueChanged() override;
  void OnListChanged(intptr_t data) override;

  void Open() override;
  CString GetHint() override;
  Point GetPreferredSize() override;
  void SetWidthChars(int32_t chars) { widthChars_ = chars; }

  void OnLButtonDown(unsigned flags, platform::ui::Point p) override;
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
  using CStdControlOb::OnLButtonDown;

protected:
  void OnSelChange() override;

private:
  void Fill();

  int32_t widthChars_ = 3;
};

class CMyComboBox2 : public CStdControlOb<platform::ui::ComboBox>, public has_features {
public:
  CMyComboBox2();

  control_addin<short, MetaData_enum>& ListControl() { return list_; }
  control_addin<short, MetaData_enum>& StyleControl() { return style_; }
  void SetTemporary(bool on) { temporary_ = on; }
  bool IsTemporary() const { return temporary_; }

  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureValueChanged(generic_control* control) override;
  void OnFeatureMetaDataChanged(generic_control* control) override;

  void Open() override;
  CString GetHint() override { return CString(); }
  Point GetPreferredSize() override;

  void OnKillFocus(platform::ui::Window* next) override;
  void OnLButtonDown(unsigned flags, platform::ui::Point p) override;
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
  using CStdControlOb::OnKillFocus;
  using CStdControlOb::OnLButtonDown;

protected:
  void OnSelChange() override;

private:
  CString StyleName();

  control_addin<short, MetaData_enum> list_{this};
  control_addin<short, MetaData_enum> style_{this};
  int32_t widthChars_ = 3;
  bool temporary_ = false;
};

// The preferred size of a drop-down list: so many characters of a style's
// font wide, and at least wide enough to show its longest entry in that
// font beside the arrow button; one line plus the box's edges high.
CVisualOb::Point ComboSize(CStdControlOb<platform::ui::ComboBox>& box, const CString& style, int32_t chars);
