// Text displays that are edited in place.
//
// CMyTextLabel2 shows the text of a text variable, word-wrapped (or on one
// line when its "Multiline" feature is off), in the skin font style its
// "Style" feature picks. A click (released on the label) places a
// temporary edit box (CMyEdit2) over it, bound to the same variables; the
// box commits when it loses the focus and then deletes itself, and the
// label repaints with the new text. In "Read-Only" mode (the "Mode"
// feature) or with visual flag 0x40 the label opens no editor.
//
// CMyTextLabel3 is the same with a fixed preferred size.
//
// CMyListEntry shows the chosen entry of a list variable; a click opens a
// temporary drop-down list (CMyComboBox2) over it, dropped down at once.
// The pick goes to the variable and the entry shows it; the list goes away
// when it loses the focus.
//
// GUI thread only.
#pragma once

#include "panel/widgets/CPaintObject.h"
#include "project/has_features.h"
#include "project/variable.h"

class CMyTextLabel2 : public CPaintObject, public has_features {
public:
  // "Mode" values.
  enum : short { kModeNormal = 0, kModeReadOnly = 1 };

  CMyTextLabel2();

  control_addin<CString, MetaData_filename>& TextControl() { return text_; }
  control_addin<short, MetaData_enum>& StyleControl() { return style_; }
  control_addin<bool, MetaData_none>& MultilineControl() { return multiline_; }
  control_std<short, MetaData_enum>& ModeControl() { return mode_; }

  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureValueChanged(generic_control* control) override;

  bool IsMouseTarget() override { return true; }
  Point GetPreferredSize() override;
  void PaintSelf(CDC& dc) override;
  void OnLButtonDownSelf(unsigned flags, int x, int y) override;
  void OnLButtonUpSelf(unsigned flags, int x, int y) override;

protected:
  // Draws a text the way the label draws its own.
  void PaintWrapped(CDC& dc, const CString& text);
  // The extent of "8888.8" in the style's font.
  Point SampleExtent();
  // The container the in-place editor goes into, and the label's
  // rectangle in its coordinates.
  CVisualOb* EditorHost(Rect& where);

  control_addin<CString, MetaData_filename> text_{this};
  control_addin<short, MetaData_enum> style_{this};
  control_addin<bool, MetaData_none> multiline_{this};
  control_std<short, MetaData_enum> mode_;
};

class CMyTextLabel3 : public CMyTextLabel2 {
public:
  CMyTextLabel3();
  Point GetPreferredSize() override;
};

class CMyListEntry : public CMyTextLabel2 {
public:
  CMyListEntry();

  control_addin<short, MetaData_enum>& ListControl() { return list_; }

  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureValueChanged(generic_control* control) override;
  void OnFeatureMetaDataChanged(generic_control* control) override;

  // The text of the chosen entry ("" when the value is not in the list).
  CString GetEntryText();
  void PaintSelf(CDC& dc) override;
  void OnLButtonDownSelf(unsigned flags, int x, int y) override;
  void OnLButtonUpSelf(unsigned flags, int x, int y) override;

private:
  control_addin<short, MetaData_enum> list_{this};
};
