// Buttons of the panel: CMyButton, a momentary push button; CMyBrowseButton,
// which picks a file for a file-name parameter; and CMyCpuLoadWnd, a small
// load meter.
//
// CMyButton gives 1 while it is held down (by the mouse or Space) and 0
// after the release, to its parameter (normalised) and to the variable
// behind its "Position" feature alike.
//
// GUI thread only.
#pragma once

#include "panel/controls/CStdControlOb.h"
#include "project/ParamWatcher.h"
#include "project/has_features.h"
#include "project/variable.h"

class CMyButton : public CStdControlOb<platform::ui::PushButton>, public ParamWatcher, public has_features {
public:
  explicit CMyButton(const CString& caption = CString());

  control_std<float, MetaData_float>& PositionControl() { return position_; }

  void OnValueChanged() override {}
  bool GetFeatureInfo(int index, feature_info& info) override;

  void Open() override;
  Point GetPreferredSize() override;

  void OnLButtonDown(unsigned flags, platform::ui::Point p) override;
  void OnLButtonUp(unsigned flags, platform::ui::Point p) override;
  void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
  void OnKeyUp(unsigned vk, unsigned repeat, unsigned flags) override;
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
  void OnSetFocus(platform::ui::Window* previous) override;
  using CStdControlOb::OnLButtonDown;
  using CStdControlOb::OnLButtonUp;

private:
  // 1 on the press, 0 on the release.
  void Send(float value);

  control_std<float, MetaData_float> position_;
  bool down_ = false;
};

class CMyBrowseButton : public CStdControlOb<platform::ui::PushButton>, public ParamWatcher {
public:
  CMyBrowseButton();

  void Watch(generic_parameter* parameter) override;
  void OnValueChanged() override;
  const CString& GetFileExtension() const { return extension_; }
  const CString& GetFileName() const { return fileName_; }

  Point GetPreferredSize() override { return {20, 20}; }
  void OnLButtonDown(unsigned flags, platform::ui::Point p) override;
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
  using CStdControlOb::OnLButtonDown;

protected:
  void OnClicked() override { Browse(); }

private:
  void Browse();

  CString extension_ = "wav";
  CString fileName_;
};

class CMyCpuLoadWnd : public CStdControlOb<platform::ui::Control> {
public:
  CMyCpuLoadWnd() { SetTabStop(false); }
  // Stores a new load (0..100) and repaints.
  void SetLoad(float load);
  float GetLoad() const { return load_; }
  // The colour of the bar at a load.
  static COLORREF BarColour(float load);

  void OnPaint(platform::ui::PaintEvent& e) override;

private:
  float load_ = 0;
};
