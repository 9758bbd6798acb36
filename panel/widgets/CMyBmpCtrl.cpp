/*
 * Shows a control as a part of a skin image and turns mouse and key input into a value from 0 to
 * 100. Input goes through SetValuePercent: with a mapper the value goes to the parameter as 0 to 1
 * and returns through SetFromNormalized, and without one the picture is updated directly.
 * UpdateFrame repaints only when ComputeFrameOffset yields a new offset, which PaintSelf then
 * reads. That offset is a source row for animated images, a lit height for bar graphs and a handle
 * position for sliders.
 */
#include "panel/widgets/CMyBmpCtrl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "panel/skins/SkinInfo.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Context.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

using platform::ui::Point;

using namespace tw;

namespace {

float ClampPercent(double v) { return static_cast<float>(std::clamp(v, 0.0, 100.0)); }

}  // namespace

namespace tw {

int32_t ArrowKeyStep(unsigned key) {
  switch (key) {
    case platform::ui::VK_UP:
    case platform::ui::VK_RIGHT: return 1;
    case platform::ui::VK_DOWN:
    case platform::ui::VK_LEFT: return -1;
    default: return 0;
  }
}

bool CtrlKeyHeld(CVisualOb& ob, unsigned mouseFlags) {
  VisualState* state = ob.GetVisualState();
  // The live key state takes precedence; the flags of the mouse message serve only when no UI
  // state is attached.
  if (state && state->ui) return state->ui->IsKeyDown(platform::ui::VK_CONTROL);
  return (mouseFlags & platform::ui::MK_CONTROL) != 0;
}

bool TakesMouse(const CAnimBitmap* image) {
  // A control without an image still takes the mouse.
  if (!image) return true;
  return image->GetType() != AnimDescription::kBarGraph && image->GetMouseResponse() != kNoResponse;
}

int32_t BarGraphOffset(const CAnimBitmap& image, double x) {
  int32_t base = 0, step = 0;
  // For a bar graph the pair is read as base and step; a slider reads the same call as the two
  // ends of its travel.
  image.GetHandleRange(base, step);
  x = std::clamp(x, 0.0, 1.0);
  // The segment count is cut to a whole number before it is multiplied. With 10 segments, base 3
  // and step 4, x 0.5 gives 5 * 4 + 3 - 1 = 22.
  const int64_t lit = static_cast<int64_t>((image.GetSegmentCount() + 1.0) * x) * step + base - 1;
  return static_cast<int32_t>(std::clamp<int64_t>(lit, 0, image.GetFrameHeight()));
}

void BlitImagePart(CDC& dc, const CAnimBitmap& image, int x, int y, int w, int h, int srcX, int srcY) {
  // A negative source start moves the target instead: srcX -3 with w 10 draws 7 pixels, 3 further
  // right.
  if (srcX < 0) {
    x -= srcX;
    w += srcX;
    srcX = 0;
  }
  if (srcY < 0) {
    y -= srcY;
    h += srcY;
    srcY = 0;
  }
  w = std::min(w, image.GetWidth() - srcX);
  h = std::min(h, image.GetHeight() - srcY);
  if (w <= 0 || h <= 0) return;
  image.Draw(dc, x, y, w, h, srcX, srcY);
}

void DrawBitmapControlFrame(CDC& dc, const CAnimBitmap& image, int ox, int oy, int32_t offset) {
  const int fw = image.GetFrameWidth(), fh = image.GetFrameHeight();
  switch (image.GetType()) {
    case AnimDescription::kAnimated: BlitImagePart(dc, image, ox, oy, fw, fh, 0, offset); break;
    case AnimDescription::kBarGraph: {
      // Frame 0 is the lit picture, frame 1 the dark one; the bar grows
      // upwards.
      const int lit = std::clamp(offset, 0, fh);
      // With fh 50 and 20 lit, the bottom 20 rows come from source row 30 on, and the top 30 rows
      // from row 50 on, which is the dark frame.
      BlitImagePart(dc, image, ox, oy + fh - lit, fw, lit, 0, fh - lit);
      BlitImagePart(dc, image, ox, oy, fw, fh - lit, 0, fh);
      break;
    }
    default: break;
  }
}

void PopupParameterList(CVisualOb& at, generic_parameter* parameter) {
  platform::ui::Window* host = at.GetHostWnd();
  if (!host) return;
  const Point screen = host->ClientToScreen(at.LocalToHost({0, 0}));
  at.ShowListMenu(screen.x, screen.y, parameter);
}

void PopupCommands(CVisualOb& at, const std::vector<std::pair<int32_t, CString>>& entries) {
  platform::ui::Window* host = at.GetHostWnd();
  if (!host) return;
  platform::ui::Menu menu;
  for (const auto& [id, text] : entries)
    menu.AppendMenu(platform::ui::MF_STRING, static_cast<unsigned>(id), text.str());
  at.TrackMenu(menu, host->ClientToScreen(at.LocalToHost({0, 0})));
}

void DrawMissingImagePlaceholder(CDC& dc, int w, int h) {
  CPen pen(PS_SOLID, 1, RGB(0x7D, 0x7D, 0x7D));
  // Saved and restored whole: handing back the previous pen may hand back
  // one that no longer exists.
  const int saved = dc.SaveDC();
  dc.SelectObject(&pen);
  const POINT outline[] = {{w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {0, 0}, {w - 1, 0}};
  dc.Polyline(outline, 5);
  dc.RestoreDC(saved);
}

RotaryStep RotaryDrag(int w, int h, platform::ui::Point now, platform::ui::Point prev, float& estimate, float keep,
                      float step) {
  const int hw = w / 2, hh = h / 2;
  const double cx = now.x - hw, cy = now.y - hh;
  const double px = prev.x - hw, py = prev.y - hh;
  const double span = static_cast<double>(w) + h;
  // Weighs the turn by the distance from the centre, where small moves make large angles. In a 40
  // by 40 control, 10 pixels to the right of the centre gives 20 / 80 = 0.25.
  const double reach = span > 0 ? std::min(2.0 * (std::fabs(cx) + std::fabs(cy)) / span, 1.0) : 1.0;
  // The angle turned, taken the short way round: crossing the +-pi line
  // to the left of the centre is a small turn, not almost a full one.
  double d = std::atan2(cy, cx) - std::atan2(py, px);
  if (d < -std::numbers::pi) d += 2 * std::numbers::pi;
  if (d > std::numbers::pi) d -= 2 * std::numbers::pi;
  RotaryStep r;
  // At full reach a quarter turn is worth about 31 points. Screen y grows downwards, so clockwise
  // is positive.
  r.v = reach * d * 20.0;
  // Near the vertical centre line, vertical motion weighs more.
  const double wv = std::max(1.0 - 0.1 * std::min(std::fabs(cx), 10.0), 0.0);
  const double dy = now.y - prev.y;
  // A running balance, so one stray move does not end a settled circular drag. With keep 0.75 and
  // step 0.25 it stays within -1 and 1, and from 1 it takes three contrary moves to flip: 0.5,
  // 0.125, -0.156.
  estimate = keep * estimate + (std::fabs(r.v) > std::fabs(wv * dy) ? step : -step);
  r.circular = estimate > 0;
  return r;
}

}  // namespace tw

CMyBmpCtrl::CMyBmpCtrl(const CString& imageName, control_mapper_bmc* mapper)
    : m_imageName(imageName), m_mapper(mapper) {
  SetFlags(kBitmapControlFlags, true);
  // The mapper learns which control it serves, and the control owns it from here on: the
  // destructor deletes it.
  if (m_mapper) m_mapper->SetWidget(this);
}

CMyBmpCtrl::~CMyBmpCtrl() { delete m_mapper; }

void CMyBmpCtrl::LoadImage() {
  if (m_image) return;
  // A found image is kept; a missing one is looked up again at the next call.
  if (SkinInfo* skin = GetSkin()) m_image = skin->GetImage(m_imageName);
}

void CMyBmpCtrl::SetFromNormalized(float x) {
  m_value = x * 100.0f;
  // Nothing is sent back to the mapper here, which ends the round trip. Before opening, the value
  // is only stored and Open works out the frame.
  if (IsOpen()) UpdateFrame();
}

void CMyBmpCtrl::SetValuePercent(float v) {
  // An unchanged value stops here, so a drag held at an end sends nothing more to the parameter.
  if (v == m_value) return;
  m_value = v;
  if (!IsOpen()) return;
  if (m_mapper)
    m_mapper->SetValue(v * 0.01f);  // the parameter's change comes back through SetFromNormalized
  else
    UpdateFrame();
}

void CMyBmpCtrl::UpdateFrame() {
  const int32_t offset = ComputeFrameOffset();
  if (offset == m_frameOffset) return;
  m_frameOffset = offset;
  Invalidate(false);
}

void CMyBmpCtrl::SetMapper(control_mapper_bmc* mapper) {
  m_mapper = mapper;
  Invalidate(false);
}

int32_t CMyBmpCtrl::ComputeFrameOffset() {
  if (!m_image) return 0;
  const CAnimBitmap& image = *m_image;
  // The percentage is rounded to a whole number for plain animations and sliders; bar graphs use
  // the unrounded x.
  const int p = static_cast<int>(std::clamp(std::trunc(m_value + 0.5), 0.0, 100.0));
  const double x = std::clamp(m_value / 100.0, 0.0, 1.0);
  const int32_t last = image.GetLastFrame();
  switch (image.GetType()) {
    case tw::AnimDescription::kAnimated: {
      int64_t index = 0;
      if (m_wrapScale == 0.0f) {
        // Adding 50 rounds to the nearest frame: with last 10, 34 percent gives 390 / 100 = 3 and
        // 35 percent gives frame 4.
        index = (static_cast<int64_t>(p) * last + 50) / 100;
      } else {
        double m = (m_mapper ? m_mapper->GetValue() : x) * m_wrapScale + m_wrapOffset;
        if (m < 0) m += 1;
        if (m > 1) m -= 1;
        m = std::clamp(m, 0.0, 1.0);
        // The scale is treated as a circle. With last 7, m 0.15 gives 1.7 and so frame 1, while m
        // 0.96 gives 8.18, past the last frame, and so frame 0.
        index = static_cast<int64_t>(m * (last + 1.0) + 0.5);
        if (index > last) index = 0;
      }
      // The frame index becomes a pixel row in the strip. The inner max keeps the upper bound from
      // falling below 0, which clamp does not allow.
      return static_cast<int32_t>(std::clamp<int64_t>(index, 0, std::max(last, 0)) * image.GetFrameHeight());
    }
    case tw::AnimDescription::kBarGraph: return tw::BarGraphOffset(image, x);
    case tw::AnimDescription::kSlider: {
      int32_t lo = 0, hi = 0;
      image.GetHandleRange(lo, hi);
      const double span = static_cast<double>(hi) - lo;
      // A vertical handle rises as the value grows: with a range of 10 to 90, 25 percent gives 70,
      // but 30 on a horizontal slider.
      const double pos = image.GetMouseResponse() == kVertical ? hi - p * span / 100.0 : lo + p * span / 100.0;
      return static_cast<int32_t>(std::clamp(std::trunc(pos), -1e9, 1e9));
    }
    default: return 0;
  }
}

CString CMyBmpCtrl::GetHint() { return m_mapper ? m_mapper->GetHint() : CString(); }

bool CMyBmpCtrl::IsMouseTarget() { return TakesMouse(m_image.get()); }

void CMyBmpCtrl::OnCommand(int id, int, int) {
  if (m_mapper) m_mapper->Command(GetViewKind(), id);
}

void CMyBmpCtrl::Open() {
  // The image must be there before the offset is worked out below, as ComputeFrameOffset gives 0
  // without one.
  LoadImage();
  if (m_mapper) m_value = m_mapper->GetValue() * 100.0f;
  CPaintObject::Open();
  m_frameOffset = ComputeFrameOffset();
}

Point CMyBmpCtrl::GetPreferredSize() {
  // Layout may ask for the size before the control opens, so the image is loaded here too.
  LoadImage();
  if (!m_image) return {20, 20};
  int32_t w = 0, h = 0;
  m_image->GetPaddedSize(w, h);
  return {w, h};
}

void CMyBmpCtrl::ShowListMenu(generic_parameter* parameter) { PopupParameterList(*this, parameter); }

void CMyBmpCtrl::ShowCommandMenu(const std::vector<std::pair<int32_t, CString>>& entries) {
  PopupCommands(*this, entries);
}

void CMyBmpCtrl::OnKeyDownSelf(unsigned key, unsigned repeat, unsigned flags) {
  const int32_t response = MouseResponse();
  const int32_t step = ArrowKeyStep(key);
  if (response == kClick) {
    // Space acts as the mouse button does: the press sets the click value, and the release in
    // OnKeyUpSelf sets 0 unless the control toggles.
    if (key == platform::ui::VK_SPACE) SetValuePercent(ClickValue());
  } else if ((response == kVertical || response == kHorizontal || response == kRotary) && step != 0) {
    SetValuePercent(ClampPercent(m_value + step));
  }
  CPaintObject::OnKeyDownSelf(key, repeat, flags);
}

void CMyBmpCtrl::OnKeyUpSelf(unsigned key, unsigned repeat, unsigned flags) {
  if (MouseResponse() == kClick && key == platform::ui::VK_SPACE && !m_toggle) SetValuePercent(0);
  CPaintObject::OnKeyUpSelf(key, repeat, flags);
}

void CMyBmpCtrl::PaintSelf(CDC& dc) {
  if (!IsOpen()) return;
  const Rect client = GetClientRect();
  if (!m_image) {
    // A control whose image the skin lacks shows an outline and reads no
    // pixels.
    tw::DrawMissingImagePlaceholder(dc, client.Width(), client.Height());
    return;
  }
  const CAnimBitmap& image = *m_image;
  int32_t ox = 0, oy = 0;
  image.GetFrameOrigin(ox, oy);
  if (image.GetType() != tw::AnimDescription::kSlider) {
    tw::DrawBitmapControlFrame(dc, image, ox, oy, m_frameOffset);
    return;
  }
  const int fw = image.GetFrameWidth(), fh = image.GetFrameHeight();
  const int32_t* hr = image.GetHandleRect();
  const int handleW = hr[2] - hr[0], handleH = hr[3] - hr[1];
  tw::BlitImagePart(dc, image, ox, oy, fw, fh, 0, 0);
  if (image.GetMouseResponse() == kVertical) {
    // A handle above the top edge is cut at the top, one below the bottom
    // edge at the bottom: the handle never leaves the frame.
    const int o = std::clamp(m_frameOffset, -handleH, fh);
    const int top = std::max(o, 0);
    const int h = std::min(handleH + std::min(o, 0), fh - top);
    // For a handle 10 high, offset -4 draws 6 rows at the top edge, starting 4 rows down in the
    // handle picture.
    tw::BlitImagePart(dc, image, ox + hr[0], oy + top, handleW, h, hr[0], hr[1] - std::min(o, 0));
  } else {
    // A horizontal handle stops at the frame's edge and is not cut there. The max keeps the bounds
    // in order when the handle is wider than the frame.
    const int o = std::clamp(m_frameOffset, 0, std::max(fw - handleW, 0));
    tw::BlitImagePart(dc, image, ox + o, oy + hr[1], std::min(handleW, fw), handleH, hr[0], hr[1]);
  }
}

void CMyBmpCtrl::StepToNextFrame() {
  // m_image must be set; OnLButtonDownSelf checks it before coming here.
  const int32_t last = m_image->GetLastFrame();
  // A single frame has nowhere to step to (and the next value would divide
  // by a last frame of 0).
  if (last < 1) return;
  const float before = std::trunc(m_value);
  const int32_t startOffset = m_frameOffset;
  // The parameter may round what it is given (a list with fewer entries
  // than frames): step on until the picture changes, at most once round.
  for (int32_t tries = 0; tries <= last; ++tries) {
    const int64_t current = static_cast<int64_t>(std::min(std::trunc(std::max(m_value, 0.0f)), 100.0f));
    // With last 4, a value of 25 is frame 1, so the next is 2 and the value 50; from 100 the index
    // would be 5 and wraps to 0.
    int64_t index = (current * last + 50) / 100 + 1;
    if (index > last) index = 0;
    SetValuePercent(static_cast<float>(index * 100 / last));
    // Having the starting value again means the steps went once round or the parameter refused the
    // change.
    if (m_value == before || m_frameOffset != startOffset) break;
  }
}

void CMyBmpCtrl::OnLButtonDownSelf(unsigned flags, int x, int y) {
  if (m_image && !HasFlags(VOF_READ_ONLY)) {
    // Moves and the release count only while this control holds the capture, so a read-only
    // control, which does not take it here, cannot be dragged.
    SetCapture();
    switch (MouseResponse()) {
      case kClick: SetValuePercent(ClickValue()); break;
      case kStep: StepToNextFrame(); break;
      default:
        if (VisualState* state = GetVisualState()) state->dragPoint = {x, y};
        // Each drag is judged afresh, not by the balance left from the last one.
        m_rotaryEstimate = 0.0f;
        break;
    }
  }
  HandleLButtonDown(flags, x, y);
}

void CMyBmpCtrl::OnLButtonUpSelf(unsigned, int, int) {
  if (GetCapture() != this) return;
  ReleaseCapture();
  if (MouseResponse() == kClick && !m_toggle) SetValuePercent(0);
}

void CMyBmpCtrl::OnMouseMoveSelf(unsigned flags, int x, int y) {
  VisualState* state = GetVisualState();
  if (!state || state->capture != this) return;
  const Point prev = state->dragPoint;
  const int dx = x - prev.x, dy = y - prev.y;
  // Stored on every move, so dx and dy measure from the previous event and not from the press.
  state->dragPoint = {x, y};
  const int32_t response = MouseResponse();
  const bool ctrl = CtrlKeyHeld(*this, flags);
  if (IsLinearResponse(response)) {
    // A drag of 20 pixels changes the value by 10 points, or by 2 with Ctrl held.
    const double k = ctrl ? 0.1 : 0.5;
    const double v = response == kVertical ? m_value - k * dy : m_value + k * dx;
    // Travel beyond an end is dropped, so the value responds at once when the mouse turns back.
    SetValuePercent(ClampPercent(v));
  } else if (response == kRotary) {
    const Rect r = GetRect();
    const tw::RotaryStep step = tw::RotaryDrag(r.Width(), r.Height(), {x, y}, prev, m_rotaryEstimate, 0.75f, 0.25f);
    // Ctrl slows the vertical fall-back only.
    const double v = step.circular ? m_value + step.v : m_value - (ctrl ? 0.1 : 1.0) * dy;
    SetValuePercent(ClampPercent(v));
  }
}
