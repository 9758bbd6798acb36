// Edit boxes of the panel and of the property views.
//
// CMyEdit edits one generic_parameter as text. What the user types is
// handed to the parameter as text once, when the box loses the focus (Tab,
// Shift+Tab and Enter move the focus on), and only when something was
// typed; the parameter parses it. Escape puts back the text the box had
// when it got the focus and leaves the parameter alone.
//
// CMyEdit2 edits a text variable through its "Text" feature, drawn in the
// skin style its "Style" feature picks; a third control, attached by its
// creator, makes it multiline (Enter then makes a new line). A temporary
// CMyEdit2 (the in-place editor of a text label) deletes itself after it
// committed on losing the focus.
//
// GUI thread only.
#pragma once

#include "panel/controls/CStdControlOb.h"
#include "project/ParamWatcher.h"
#include "project/has_features.h"
#include "project/variable.h"

// Width in characters that means "the default".
constexpr int32_t kDefaultWidthChars = -1;
// Window text longer than this is cut when it is committed.
constexpr int kMaxCommitChars = 255;

// The committed form of an edit box's text.
CString CommitText(const std::string& windowText);

class CMyEdit : public CStdControlOb<platform::ui::EditBox>, public ParamWatcher {
public:
  CMyEdit();

  void Watch(generic_parameter* parameter) override;
  void OnValueChanged() override;
  void OnEnabledChanged() override;

  void Open() override;
  void Close() override;
  CString GetHint() override;
  Point GetPreferredSize() override;
  void SetWidthChars(int32_t chars) { widthChars_ = chars; }
  bool IsModified() const { return modified_; }
  // Hands the text to the parameter now, typed or not (a spinner step).
  void CommitNow();

  // Window messages.
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
  void OnKillFocus(platform::ui::Window* next) override;
  void OnLButtonDown(unsigned flags, platform::ui::Point p) override;
  using CStdControlOb::OnKillFocus;
  using CStdControlOb::OnLButtonDown;

protected:
  void OnChange() override { modified_ = true; }

private:
  void Commit();

  int32_t widthChars_ = kDefaultWidthChars;
  int32_t dataType_ = 0;
  bool modified_ = false;
};

class CMyEdit2 : public CStdControlOb<platform::ui::EditBox>, public has_features {
public:
  CMyEdit2();
  ~CMyEdit2() override;

  control_addin<CString, MetaData_filename>& TextControl() { return text_; }
  control_addin<short, MetaData_enum>& StyleControl() { return style_; }
  control_addin<bool, MetaData_none>& MultilineControl() { return multiline_; }
  // A temporary box deletes itself after its commit on losing the focus.
  void SetTemporary(bool on) { temporary_ = on; }
  bool IsTemporary() const { return temporary_; }
  bool IsModified() const { return modified_; }

  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureValueChanged(generic_control* control) override;

  void Open() override;
  void Close() override;
  CString GetHint() override { return CString(); }
  Point GetPreferredSize() override;

  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
  void OnKillFocus(platform::ui::Window* next) override;
  void OnLButtonDown(unsigned flags, platform::ui::Point p) override;
  using CStdControlOb::OnKillFocus;
  using CStdControlOb::OnLButtonDown;

protected:
  void OnChange() override { modified_ = true; }

private:
  CString StyleName();
  void Commit();

  control_addin<CString, MetaData_filename> text_{this};
  control_addin<short, MetaData_enum> style_{this};
  control_addin<bool, MetaData_none> multiline_{this};
  int32_t widthChars_ = kDefaultWidthChars;
  bool modified_ = false;
  bool temporary_ = false;
};
