// CMyBmpCtrl: a skinned knob, slider, switch, button or bar graph bound to
// a parameter through a control mapper.
//
// The control shows one frame of an animated skin image (CAnimBitmap) and
// turns drags, clicks and arrow keys into a value. It keeps the value in
// percent (0..100) and names its image at construction ("knob_med",
// "vslider_med", "button", ...). The image's description says how it is
// drawn (type) and how the mouse drives it (mouse response):
//   vertical or horizontal drag  0.5 percent per pixel, 0.1 with Ctrl;
//   rotary                       the angle turned around the centre
//                                (0.2 of the range per radian at full
//                                reach); a drag that is mostly vertical
//                                near the centre line acts as a vertical
//                                drag of 1 percent per pixel;
//   click                        100 while pressed, 0 on release; a toggle
//                                control latches instead;
//   step                         each press shows the next frame,
//                                wrapping to the first.
//
// A value travels through the mapper: the control writes the mapper
// (SetValuePercent), the mapper writes the parameter, and the parameter's
// change comes back through the mapper as SetFromNormalized, which
// repaints. The control owns its mapper and deletes it.
//
// The geometry of an image is not trusted: frame offsets, bar heights and
// handle pictures are kept inside the image, empty blits are skipped, and
// a step image with a single frame does not step.
//
// The drawing rules for a frame and a bar graph are shared with the
// feature-driven controls (CMyBmpCtrl2, tw::DrawBitmapControlFrame).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "panel/skins/CAnimBitmap.h"
#include "panel/widgets/CPaintObject.h"
#include "project/control_mapper.h"

class CMyBmpCtrl : public CPaintObject, public control_mapper_widget {
public:
  // Takes the mapper (may be null) and stores itself in it.
  CMyBmpCtrl(const CString& imageName, control_mapper_bmc* mapper);
  ~CMyBmpCtrl() override;

  // control_mapper_widget
  void SetFromNormalized(float x) override;
  void ShowListMenu(generic_parameter* parameter) override;
  void ShowCommandMenu(const std::vector<std::pair<int32_t, CString>>& entries) override;

  // The user-side change: v in percent.
  void SetValuePercent(float v);
  void UpdateFrame();
  void SetMapper(control_mapper_bmc* mapper);
  int32_t ComputeFrameOffset();

  CString GetHint() override;
  bool IsMovable() override { return true; }
  bool IsMouseTarget() override;
  void OnCommand(int id, int x, int y) override;
  void Open() override;
  Point GetPreferredSize() override;
  void OnKeyDownSelf(unsigned key, unsigned repeat, unsigned flags) override;
  void OnKeyUpSelf(unsigned key, unsigned repeat, unsigned flags) override;
  void PaintSelf(CDC& dc) override;
  void OnLButtonDownSelf(unsigned flags, int x, int y) override;
  void OnLButtonUpSelf(unsigned flags, int x, int y) override;
  void OnMouseMoveSelf(unsigned flags, int x, int y) override;

  // A click control that latches (each click toggles).
  void SetToggle(bool on) { m_toggle = on; }
  // Circular mapping of an animated image (a rotary switch): offset = start
  // angle / (2 pi), scale = span x steps / (2 pi).
  void SetWrap(float offset, float scale) {
    m_wrapOffset = offset;
    m_wrapScale = scale;
  }
  float GetValuePercent() const { return m_value; }
  const CString& GetImageName() const { return m_imageName; }
  bool IsToggle() const { return m_toggle; }
  int32_t GetFrameOffset() const { return m_frameOffset; }
  control_mapper_bmc* GetMapper() const { return m_mapper; }
  const tw::SkinImage& GetImage() const { return m_image; }

private:
  // Asks the skin for the image when none is held.
  void LoadImage();
  int MouseResponse() const { return m_image ? m_image->GetMouseResponse() : -1; }
  // The press of a click control: 0 when it toggles off, else 100.
  float ClickValue() const { return m_toggle && m_value != 0.0f ? 0.0f : 100.0f; }
  void StepToNextFrame();

  tw::SkinImage m_image;
  int32_t m_frameOffset = 0;
  float m_rotaryEstimate = 0.0f;
  bool m_toggle = false;
  CString m_imageName;
  float m_value = 0.0f;
  control_mapper_bmc* m_mapper;
  float m_wrapOffset = 0.0f;
  float m_wrapScale = 0.0f;
};

namespace tw {

// Flags every bitmap control sets: centred in its cell, menu to the
// parent, tooltip, hint from the parent.
constexpr uint32_t kBitmapControlFlags =
    0x2 | VOF_CENTRE_IN_CELL | VOF_MENU_TO_PARENT | VOF_HAS_TOOLTIP | 0x8000 | VOF_HINT_FROM_PARENT;
// How the mouse drives a bitmap control (the image's mouse response).
enum BitmapResponse : int32_t { kNoResponse = -1, kVertical = 0, kHorizontal = 1, kClick = 2, kRotary = 3, kStep = 4 };
inline bool IsLinearResponse(int32_t r) { return r == kNoResponse || r == kVertical || r == kHorizontal; }
// +1 for Up and Right, -1 for Down and Left, else 0.
int32_t ArrowKeyStep(unsigned key);
// Whether Ctrl is held now (the editor's key state; without a windowing
// context, the mouse message's own flag).
bool CtrlKeyHeld(CVisualOb& ob, unsigned mouseFlags);
// A control takes the mouse without an image (it shows its outline), else
// unless it is a bar graph or has no mouse response.
bool TakesMouse(const CAnimBitmap* image);
// The lit height of a bar graph for a value 0..1, kept inside the frame.
int32_t BarGraphOffset(const CAnimBitmap& image, double x);
// Draws a frame of an animated image, or a bar graph, at the image origin
// (ox, oy) for the frame offset; other types draw nothing.
void DrawBitmapControlFrame(CDC& dc, const CAnimBitmap& image, int ox, int oy, int32_t offset);
// Copies the source rectangle of the image to (x, y), cut to the image;
// an empty rectangle draws nothing.
void BlitImagePart(CDC& dc, const CAnimBitmap& image, int x, int y, int w, int h, int srcX, int srcY);
// Pops up the parameter's list of values, respectively a menu of (command
// id, text) entries, at the top-left corner of an object on the screen;
// the object becomes the menu target and gets the chosen command.
void PopupParameterList(CVisualOb& at, generic_parameter* parameter);
void PopupCommands(CVisualOb& at, const std::vector<std::pair<int32_t, CString>>& entries);
// The outline of a control without an image.
void DrawMissingImagePlaceholder(CDC& dc, int w, int h);
// The change of a rotary drag from prev to now (control coordinates) in a
// w x h control: updates the estimate (moving by step towards circular or
// vertical motion) and answers the angle term v (reach x angle x 20) and
// whether circular motion wins.
struct RotaryStep {
  double v = 0;
  bool circular = false;
};
RotaryStep RotaryDrag(int w, int h, platform::ui::Point now, platform::ui::Point prev, float& estimate, float keep,
                      float step);

}  // namespace tw
