// CMyBmpCtrl2: a skinned bitmap control whose properties are features, so
// that a panel control object can bind them to module pins.
//
// The control keeps its value as 0..1 and reads its image name from the
// "Filename" feature; "Animation Position" carries the value both ways
// (the control writes it when the user moves it, and follows it when the
// pin changes it), "Mouse Down" tells whether the mouse is held on it and
// "Frame Count" reports the frames of the image. Mouse and keys work as
// for CMyBmpCtrl (see CMyBmpCtrl.h) with the value in 0..1: 0.005 per
// pixel (0.001 with Ctrl), 0.01 per arrow key.
//
// A feature that is not bound points at the shared null holder of its
// kind: reads give zero and writes are lost, so an unbound control does
// not move (the value it is dragged to never comes back).
//
// Two kinds derive from it:
//   CMyBmpCtrlTinted    draws a grey mask image painted in a colour made
//                       from its "Hue", "Saturation" and "Brightness";
//   MyBmpCtrl_Joystick  a two-axis pad: its image moves with "Position X"
//                       and "Position Y" inside the control's rectangle.
//
// Without a file name or an image the control shows an outline, hits
// everywhere in its rectangle, ignores keys and presses (apart from
// "Mouse Down") and asks for 20 x 20 pixels.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "panel/skins/CAnimBitmap.h"
#include "panel/widgets/CPaintObject.h"
#include "platform/gfx/GdiTypes.h"
#include "project/has_features.h"
#include "project/variable.h"

class CMyBmpCtrl2 : public CPaintObject, public has_features {
public:
  CMyBmpCtrl2();
  ~CMyBmpCtrl2() override;

  // Sets the value (clamped to 0..1) through "Animation Position".
  void SetValue(float x);
  void UpdateFrame();
  // Asks the skin for the "Filename" image when none is held, and reports
  // its frames in "Frame Count".
  void LoadImage();
  int32_t ComputeFrameOffset();
  virtual bool WantsTintableImage() { return false; }
  // Where the image's frame starts inside the control.
  virtual Point GetImageOrigin();

  // has_features
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureValueChanged(generic_control* control) override;

  bool IsMovable() override { return true; }
  bool IsMouseTarget() override;
  void Open() override;
  bool HitTest(int x, int y) override;
  Point GetPreferredSize() override;
  void OnKeyDownSelf(unsigned key, unsigned repeat, unsigned flags) override;
  void OnKeyUpSelf(unsigned key, unsigned repeat, unsigned flags) override;
  void PaintSelf(CDC& dc) override;
  void OnLButtonDownSelf(unsigned flags, int x, int y) override;
  void OnLButtonUpSelf(unsigned flags, int x, int y) override;
  void OnMouseMoveSelf(unsigned flags, int x, int y) override;

  float GetValue() const { return m_value; }
  int32_t GetFrameOffset() const { return m_frameOffset; }
  const tw::SkinImage& GetImage() const { return m_image; }

protected:
  int MouseResponse() const { return m_image ? m_image->GetMouseResponse() : -1; }
  void SetMouseDown(bool down) { m_mouseDown.SetBoundValue(down); }

  control_addin<float, MetaData_float> m_position{this};
  control_std<int32_t, MetaData_none> m_frameCount;
  control_addin<CString, MetaData_filename> m_filename{this};
  control_std<bool, MetaData_none> m_mouseDown;
  tw::SkinImage m_image;
  int32_t m_frameOffset = 0;
  float m_rotaryEstimate = 0.0f;
  float m_value = 0.0f;

private:
  void StepToNextFrame();
};

class CMyBmpCtrlTinted : public CMyBmpCtrl2 {
public:
  bool WantsTintableImage() override { return true; }
  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureValueChanged(generic_control* control) override;
  void PaintSelf(CDC& dc) override;

  // The colour of hue, saturation and brightness (each clamped to 0..1),
  // gamma-encoded (power 1/2.2), as 0x00BBGGRR.
  static COLORREF ComputeTint(float hue, float saturation, float brightness);
  // Recomputes the colour and repaints, also when the frame is unchanged.
  void Retint();
  COLORREF GetTint() const { return m_tint; }

private:
  control_addin<float, MetaData_float> m_hue{this};
  control_addin<float, MetaData_float> m_saturation{this};
  control_addin<float, MetaData_float> m_brightness{this};
  COLORREF m_tint = 0;
};

class MyBmpCtrl_Joystick : public CMyBmpCtrl2 {
public:
  MyBmpCtrl_Joystick();

  bool GetFeatureInfo(int index, feature_info& info) override;
  void OnFeatureValueChanged(generic_control* control) override;
  bool IsMouseTarget() override { return true; }
  void Open() override;
  void OnMouseMoveSelf(unsigned flags, int x, int y) override;
  // Left at X = 0, right at X = 1; bottom at Y = 0, top at Y = 1.
  Point GetImageOrigin() override;

  float GetX() const { return m_x; }
  float GetY() const { return m_y; }

private:
  float m_x = 0.0f;
  float m_y = 0.0f;
  control_addin<float, MetaData_float> m_xControl{this};
  control_addin<float, MetaData_float> m_yControl{this};
};
