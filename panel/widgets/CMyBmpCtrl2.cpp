/*
 * Three skinned controls keep a value in 0..1 and turn it into a row offset inside a tall image
 * that holds the frames. User input goes through SetValue into the bound "Animation Position"
 * variable, whose change returns through OnFeatureValueChanged to UpdateFrame, which repaints if
 * the offset moved. LoadImage must have found an image before values, keys or drags have an effect
 * on the frame. The tinted kind adds a colour recomputed on feature changes, and the joystick kind
 * shifts the image origin by two more bound values.
 */
#include "panel/widgets/CMyBmpCtrl2.h"

#include <algorithm>
#include <cmath>

#include "panel/widgets/CMyBmpCtrl.h"
#include "panel/skins/SkinInfo.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Input.h"

using namespace tw;
using platform::ui::Point;

namespace {

float Clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

}  // namespace

// --- CMyBmpCtrl2 -----------------------------------------------------------------

CMyBmpCtrl2::CMyBmpCtrl2() { SetFlags(kBitmapControlFlags, true); }

// By the time this body runs the derived part is already gone, so the four features are detached
// here, while the members and bases they refer to still exist.
CMyBmpCtrl2::~CMyBmpCtrl2() {
  m_position.Detach();
  m_frameCount.Detach();
  m_filename.Detach();
  m_mouseDown.Detach();
}

bool CMyBmpCtrl2::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: info.SetControl("Animation Position", 6, "", &m_position, 1); return true;
    case 1: info.SetControl("Filename", 1, "bmp", &m_filename, 0); return true;
    case 2: info.SetControl("Mouse Down", 4, "", &m_mouseDown, 0); return true;
    case 3: info.SetControl("Frame Count", 8, "", &m_frameCount, 1); return true;
    default: return false;
  }
}

// The early return keeps a drag that is pushing against 0 or 1 from writing the variable on each
// mouse move. m_value is stored before the write, because the write may come back with a rounded
// value that has to win. While the control is closed only m_value changes.
void CMyBmpCtrl2::SetValue(float x) {
  x = Clamp01(x);
  if (x == m_value) return;
  m_value = x;
  // The variable's change comes back through OnFeatureValueChanged.
  if (IsOpen()) m_position.SetBoundValue(x);
}

int32_t CMyBmpCtrl2::ComputeFrameOffset() {
  if (!m_image) return 0;
  const CAnimBitmap& image = *m_image;
  switch (image.GetType()) {
    case AnimDescription::kAnimated: {
      const int32_t last = std::max(image.GetLastFrame(), 0);
      // Rounds to the nearest frame, so the first and last frames each cover half the range of an
      // inner one. With 5 frames (last = 4) of height 30, the value 0.4 gives floor(1.6 + 0.5) = 2
      // and the offset 60.
      const double index =
          std::clamp(std::floor(last * static_cast<double>(m_value) + 0.5), 0.0, static_cast<double>(last));
      return static_cast<int32_t>(index) * image.GetFrameHeight();
    }
    case AnimDescription::kBarGraph: return BarGraphOffset(image, m_value);
    default: return 0;
  }
}

// Value changes too small to reach another frame end here without a repaint.
void CMyBmpCtrl2::UpdateFrame() {
  const int32_t offset = ComputeFrameOffset();
  if (offset == m_frameOffset) return;
  m_frameOffset = offset;
  Invalidate(false);
}

void CMyBmpCtrl2::LoadImage() {
  const CString name = m_filename.GetBoundValue();
  // A held image is kept, so repeated calls from Open and GetPreferredSize cost little; a caller
  // that wants another image must reset m_image first.
  if (m_image || name.IsEmpty()) return;
  if (SkinInfo* skin = GetSkin()) m_image = skin->GetImage(name, WantsTintableImage() ? 1 : 0);
  m_frameCount.SetBoundValue(m_image ? m_image->GetLastFrame() + 1 : 0);
}

Point CMyBmpCtrl2::GetImageOrigin() {
  if (!m_image) return {0, 0};
  int32_t x = 0, y = 0;
  m_image->GetFrameOrigin(x, y);
  return {x, y};
}

void CMyBmpCtrl2::OnFeatureValueChanged(generic_control* control) {
  // The value is stored directly and not through SetValue, which would write the variable again
  // from inside its own change.
  if (control == &m_position && m_image) {
    m_value = Clamp01(m_position.GetBoundValue());
    UpdateFrame();
  }
  if (IsOpen() && control == &m_filename) {
    // Dropping the old image comes first, since LoadImage does nothing while one is held. The new
    // picture may differ in size and frame count, hence the fresh offset and the parent's new
    // layout.
    m_image.reset();
    m_frameOffset = 0;
    LoadImage();
    if (m_image) m_frameOffset = ComputeFrameOffset();
    if (parent_) parent_->AutoSize(this);
    Invalidate(false);
  }
}

bool CMyBmpCtrl2::IsMouseTarget() { return TakesMouse(m_image.get()); }

void CMyBmpCtrl2::Open() {
  LoadImage();
  CPaintObject::Open();
  // Reads the variable's present value, which may have been set before the control opened. The
  // call is virtual, so a tinted control also gets its first colour here.
  OnFeatureValueChanged(&m_position);
}

// Hits follow the visible shape and not the rectangle. The point is moved into frame coordinates
// with the virtual GetImageOrigin, so a joystick is hit where its image currently stands; for
// animated images m_frameOffset then selects the rows of the frame on show.
bool CMyBmpCtrl2::HitTest(int x, int y) {
  if (!CPaintObject::HitTest(x, y)) return false;
  if (!m_image) return true;
  const CAnimBitmap& image = *m_image;
  const Point origin = GetImageOrigin();
  x -= origin.x;
  y -= origin.y;
  if (x < 0 || y < 0 || x >= image.GetFrameWidth() || y >= image.GetFrameHeight()) return false;
  switch (image.GetType()) {
    case AnimDescription::kAnimated:
      if (image.IsMask()) return image.GetMaskValue(x, y + m_frameOffset) > 0;
      // A pixel whose top byte is 0xFF counts as a miss.
      return image.GetPixel(x, y + m_frameOffset) < 0xFF000000u;
    case AnimDescription::kBarGraph: return image.GetPixel(x, y) != 0;
    default: return false;
  }
}

Point CMyBmpCtrl2::GetPreferredSize() {
  // A frame measures its widget before opening it: the image comes now,
  // so the frame takes the image's size rather than the placeholder's.
  LoadImage();
  if (!m_image) return {20, 20};
  int32_t w = 0, h = 0;
  m_image->GetPaddedSize(w, h);
  return {w, h};
}

void CMyBmpCtrl2::OnKeyDownSelf(unsigned key, unsigned repeat, unsigned flags) {
  CPaintObject::OnKeyDownSelf(key, repeat, flags);
  if (!m_image) return;
  const int32_t response = MouseResponse();
  const float step = 0.01f * static_cast<float>(ArrowKeyStep(key));
  if (response == kClick) {
    if (key == platform::ui::VK_SPACE) SetValue(1.0f);
  } else if ((response == kVertical || response == kHorizontal || response == kRotary) && step != 0.0f) {
    SetValue(m_value + step);
  }
}

void CMyBmpCtrl2::OnKeyUpSelf(unsigned key, unsigned repeat, unsigned flags) {
  CPaintObject::OnKeyUpSelf(key, repeat, flags);
  if (m_image && MouseResponse() == kClick && key == platform::ui::VK_SPACE) SetValue(0.0f);
}

void CMyBmpCtrl2::PaintSelf(CDC& dc) {
  if (!m_image) {
    const Rect client = GetClientRect();
    DrawMissingImagePlaceholder(dc, client.Width(), client.Height());
    return;
  }
  const Point origin = GetImageOrigin();
  DrawBitmapControlFrame(dc, *m_image, origin.x, origin.y, m_frameOffset);
}

void CMyBmpCtrl2::StepToNextFrame() {
  const int32_t last = m_image->GetLastFrame();
  // A single frame has nowhere to step to (and the next value would divide
  // by a last frame of 0).
  if (last < 1) return;
  const float before = m_value;
  const int32_t startOffset = m_frameOffset;
  // Step on until the picture changes, at most once round (the bound
  // variable may round what it is given).
  for (int32_t tries = 0; tries <= last; ++tries) {
    int32_t index = static_cast<int32_t>(last * m_value + 0.5f) + 1;
    if (index > last) index = 0;
    SetValue(static_cast<float>(index) / static_cast<float>(last));
    // A value rounded back to where it began would yield the same index again, so the loop gives
    // up there; otherwise it ends once the frame differs.
    if (m_value == before || m_frameOffset != startOffset) break;
  }
}

void CMyBmpCtrl2::OnLButtonDownSelf(unsigned flags, int x, int y) {
  SetMouseDown(true);
  if (m_image && !HasFlags(VOF_READ_ONLY)) {
    SetCapture();
    switch (MouseResponse()) {
      case kClick: SetValue(m_value == 0.0f ? 1.0f : 0.0f); break;
      case kStep: StepToNextFrame(); break;
      default:
        // The press point is the base for the first move's distance, and the rotary estimate
        // starts afresh so that the previous drag does not influence this one.
        if (VisualState* state = GetVisualState()) state->dragPoint = {x, y};
        m_rotaryEstimate = 0.0f;
        break;
    }
  }
  HandleLButtonDown(flags, x, y);
}

void CMyBmpCtrl2::OnLButtonUpSelf(unsigned, int, int) {
  // Without the capture this release does not end a drag or click begun here, so the value stays.
  if (GetCapture() != this) return;
  ReleaseCapture();
  SetMouseDown(false);
  if (MouseResponse() == kClick) SetValue(0.0f);
}

void CMyBmpCtrl2::OnMouseMoveSelf(unsigned flags, int x, int y) {
  VisualState* state = GetVisualState();
  if (!state || state->capture != this) return;
  const Point prev = state->dragPoint;
  const int dx = x - prev.x, dy = y - prev.y;
  // Each move is measured from the last one and the value is clamped as it goes, so after
  // overshooting an end the control reacts as soon as the mouse turns back.
  state->dragPoint = {x, y};
  const int32_t response = MouseResponse();
  const bool ctrl = CtrlKeyHeld(*this, flags);
  if (IsLinearResponse(response)) {
    const float k = ctrl ? 0.001f : 0.005f;
    // Screen y grows downwards, hence the minus: 40 pixels up is dy = -40 and adds 0.2.
    SetValue(response == kVertical ? m_value - k * static_cast<float>(dy) : m_value + k * static_cast<float>(dx));
  } else if (response == kRotary) {
    const Rect r = GetRect();
    const RotaryStep step = RotaryDrag(r.Width(), r.Height(), {x, y}, prev, m_rotaryEstimate, 0.9f, 0.1f);
    const double change = step.circular ? step.v : -static_cast<double>(dy);
    SetValue(static_cast<float>(m_value + change * (ctrl ? 0.001 : 0.01)));
  }
}

// --- CMyBmpCtrlTinted ------------------------------------------------------------

bool CMyBmpCtrlTinted::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: info.SetControl("Animation Position", 6, "", &m_position, 1); return true;
    case 1: info.SetControl("Filename", 1, "bmp", &m_filename, 0); return true;
    case 2: info.SetControl("Hue", 6, "", &m_hue, 0); return true;
    case 3: info.SetControl("Saturation", 6, "", &m_saturation, 0); return true;
    case 4: info.SetControl("Brightness", 6, "", &m_brightness, 0); return true;
    case 5: info.SetControl("Mouse Down", 4, "", &m_mouseDown, 0); return true;
    default: return false;
  }
}

void CMyBmpCtrlTinted::OnFeatureValueChanged(generic_control* control) {
  CMyBmpCtrl2::OnFeatureValueChanged(control);
  Retint();
}

COLORREF CMyBmpCtrlTinted::ComputeTint(float hue, float saturation, float brightness) {
  const double h = Clamp01(hue), s = Clamp01(saturation), b = Clamp01(brightness);
  double r = b, g = b, bl = b;
  if (s != 0.0) {
    // Hue 1 would give sector 6; held at 5 with f = 1 it yields the same red as hue 0. Hue 0.5 at
    // full saturation and brightness gives i = 3, f = 0, so r = 0, g = 1, bl = 1, which is cyan.
    const int i = std::min(static_cast<int>(std::floor(6 * h)), 5);
    const double f = 6 * h - i;
    const double pp = b * (1 - s), q = b * (1 - s * f), t = b * (1 - s * (1 - f));
    switch (i) {
      case 0: r = b, g = t, bl = pp; break;
      case 1: r = q, g = b, bl = pp; break;
      case 2: r = pp, g = b, bl = t; break;
      case 3: r = pp, g = q, bl = b; break;
      case 4: r = t, g = pp, bl = b; break;
      default: r = b, g = pp, bl = q; break;
    }
  }
  // Brightness 0.5 encodes to about 0.73 x 255, rounded to 186.
  auto encode = [](double c) { return static_cast<COLORREF>(static_cast<int>(std::pow(c, 0.4545454) * 255 + 0.5)); };
  return encode(r) | encode(g) << 8 | encode(bl) << 16;
}

void CMyBmpCtrlTinted::Retint() {
  m_tint = ComputeTint(m_hue.GetBoundValue(), m_saturation.GetBoundValue(), m_brightness.GetBoundValue());
  // Real offsets are never negative, so UpdateFrame is sure to see a difference and puts the
  // proper offset back at once.
  m_frameOffset = -9999999;  // repaint even when the frame stays
  UpdateFrame();
}

void CMyBmpCtrlTinted::PaintSelf(CDC& dc) {
  if (!m_image) {
    CMyBmpCtrl2::PaintSelf(dc);
    return;
  }
  const CAnimBitmap& image = *m_image;
  if (image.GetType() != AnimDescription::kAnimated) return;
  const Point origin = GetImageOrigin();
  const int h = image.GetFrameHeight();
  // Keeps the whole frame inside the image: at height 120 with frames of 30 the offset stays
  // within 0..90.
  const int offset = std::clamp(m_frameOffset, 0, std::max(image.GetHeight() - h, 0));
  image.DrawTinted(dc, origin.x, origin.y, image.GetFrameWidth(), h, 0, offset, m_tint);
}

// --- MyBmpCtrl_Joystick ----------------------------------------------------------

MyBmpCtrl_Joystick::MyBmpCtrl_Joystick() { SetFlags(VOF_FILL_COLUMN | 0x20 | VOF_FILL_ROW, true); }

bool MyBmpCtrl_Joystick::GetFeatureInfo(int index, feature_info& info) {
  switch (index) {
    case 0: info.SetControl("Animation Position", 6, "", &m_position, 1); return true;
    case 1: info.SetControl("Position X", 6, "", &m_xControl, 1); return true;
    case 2: info.SetControl("Position Y", 6, "", &m_yControl, 1); return true;
    case 3: info.SetControl("Filename", 1, "bmp", &m_filename, 0); return true;
    case 4: info.SetControl("Mouse Down", 4, "", &m_mouseDown, 0); return true;
    default: return false;
  }
}

// The base handles position and file name first; only the two axes go on to the forced repaint.
void MyBmpCtrl_Joystick::OnFeatureValueChanged(generic_control* control) {
  CMyBmpCtrl2::OnFeatureValueChanged(control);
  if (control == &m_xControl)
    m_x = Clamp01(m_xControl.GetBoundValue());
  else if (control == &m_yControl)
    m_y = Clamp01(m_yControl.GetBoundValue());
  else
    return;
  m_frameOffset = -9999;  // the image moved: repaint whatever the frame
  UpdateFrame();
}

void MyBmpCtrl_Joystick::Open() {
  CMyBmpCtrl2::Open();
  // The base's Open reads only the animation position, so both axes are fetched here.
  OnFeatureValueChanged(&m_xControl);
  OnFeatureValueChanged(&m_yControl);
}

Point MyBmpCtrl_Joystick::GetImageOrigin() {
  if (!m_image) return {0, 0};
  const Rect r = GetRect();
  int32_t iw = 0, ih = 0, px = 0, py = 0;
  m_image->GetPaddedSize(iw, ih);
  m_image->GetFrameOrigin(px, py);
  // The image travels over the space the control has beyond the padded image size. In a 100-pixel
  // width with a 20-pixel image, X = 0.25 moves it 0.25 x 80 = 20 pixels right. Y is inverted
  // because screen rows count downwards.
  return {px + static_cast<int>((r.Width() - iw) * m_x), py + static_cast<int>((1 - m_y) * (r.Height() - ih))};
}

void MyBmpCtrl_Joystick::OnMouseMoveSelf(unsigned flags, int x, int y) {
  VisualState* state = GetVisualState();
  if (!state || state->capture != this) return;
  const int dx = x - state->dragPoint.x, dy = y - state->dragPoint.y;
  state->dragPoint = {x, y};
  const float k = CtrlKeyHeld(*this, flags) ? 0.001f : 0.005f;
  // Both targets are computed before either write, since writing X can call back into this object.
  // An axis that did not change is not written.
  const float nx = Clamp01(m_x + k * static_cast<float>(dx));
  const float ny = Clamp01(m_y - k * static_cast<float>(dy));
  if (nx != m_x) {
    m_x = nx;
    m_xControl.SetBoundValue(nx);
  }
  if (ny != m_y) {
    m_y = ny;
    m_yControl.SetBoundValue(ny);
  }
}
