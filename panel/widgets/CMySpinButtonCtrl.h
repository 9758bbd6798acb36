// Spinner and track bar of the panel and of the property views.
//
// CMySpinButtonCtrl steps an integer parameter through its buddy edit box
// (CMyEdit): an arrow click writes the next number into the buddy, which
// hands it to the parameter at once. Its range is the parameter's lowest
// to highest value (16 bits), 1..128 without a parameter.
//
// CMySliderCtrl is a vertical track bar over a parameter's normalised
// value: positions 0..100 from the top, the top being 1, so a value x
// puts the thumb at (int)(100 - 100 x + 0.5).
//
// GUI thread only.
#pragma once

#include "panel/controls/CStdControlOb.h"
#include "project/ParamWatcher.h"

class CMyEdit;

class CMySpinButtonCtrl : public CStdControlOb<platform::ui::SpinButton>, public ParamWatcher {
public:
  // The buddy is not owned (both belong to the group that holds them).
  void SetBuddyEdit(CMyEdit* buddy);
  CMyEdit* GetBuddyEdit() const { return buddyEdit_; }

  void OnValueChanged() override;
  void OnEnabledChanged() override;

  void Open() override;
  Point GetPreferredSize() override;

  void OnLButtonDown(unsigned flags, platform::ui::Point p) override;
  using CStdControlOb::OnLButtonDown;

protected:
  void OnPosChanged(int pos) override;

private:
  CMyEdit* buddyEdit_ = nullptr;
};

class CMySliderCtrl : public CStdControlOb<platform::ui::TrackBar>, public ParamWatcher {
public:
  CMySliderCtrl();

  // The thumb position of a normalised value.
  static int PositionFor(float normalized);

  void OnValueChanged() override;
  void Open() override;
  Point GetPreferredSize() override { return {30, 56}; }

  void OnSetFocus(platform::ui::Window* previous) override;

protected:
  void OnScroll(unsigned code, int pos) override;
};
