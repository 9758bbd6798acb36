/*
 * Three small panel widgets: a push button that sends 1 on press and 0 on release, a button that
 * picks a file for a parameter, and a bar showing a load figure. The buttons reach their parameter
 * through GetWatchedParameter, which may answer null. Parameter writes, selection and the file
 * dialog can run code that destroys the widget, so a life token is taken before such calls and
 * checked before members are used again.
 */
#include "panel/widgets/CMyButton.h"

#include <algorithm>
#include <cmath>

#include "platform/classlib/Text.h"
#include "platform/gfx/CDC.h"
#include "project/generic_parameter.h"

namespace {
// Open and GetPreferredSize share this style, so the caption is measured in the font it is shown
// in.
const CString kEditStyle = "control_edit";
bool IsTabOrEnter(unsigned ch) { return ch == platform::ui::VK_TAB || ch == platform::ui::VK_RETURN; }
}  // namespace

// --- CMyButton ---------------------------------------------------------------

CMyButton::CMyButton(const CString& caption) {
  SetFlags(VOF_CENTRE_IN_CELL | VOF_MENU_TO_PARENT | VOF_HAS_TOOLTIP | VOF_MOVABLE | VOF_HINT_FROM_PARENT, true);
  SetWindowText(caption.str());
}

bool CMyButton::GetFeatureInfo(int index, feature_info& info) {
  if (index != 0) return false;
  info.SetControl("Position", 6, "", &position_, 0);
  return true;
}

void CMyButton::Open() {
  CStdControlOb::Open();
  ApplyWidgetFont(*this, *this, kEditStyle);
}

// Adds 8 pixels to the caption's width and 4 to its height: a 40 x 13 text asks for 48 x 17.
CVisualOb::Point CMyButton::GetPreferredSize() {
  if (GetWindowText().empty()) return {20, 15};
  Point e = WidgetTextExtent(*this, kEditStyle, CString(GetWindowText()));
  return {e.x + 8, e.y + 4};
}

// The parameter is written first, and position_ is a member, so it may be touched only if the
// button outlived that write.
void CMyButton::Send(float value) {
  auto life = LifeToken();
  if (generic_parameter* p = GetWatchedParameter()) p->SetNormalized(value);
  if (!life.expired()) position_.SetBoundValue(value);
}

void CMyButton::OnLButtonDown(unsigned flags, platform::ui::Point p) {
  if (!IsWindowEnabled()) return;
  // down_ records that a 1 was sent and a 0 is owed. Mouse and Space share it, so the second of
  // two overlapping presses sends nothing and the first release sends the 0.
  down_ = true;
  auto life = LifeToken();
  Send(1.0f);
  if (!life.expired()) PushButton::OnLButtonDown(flags, p);
}

void CMyButton::OnLButtonUp(unsigned flags, platform::ui::Point p) {
  PushButton::OnLButtonUp(flags, p);
  if (!down_) return;
  // Cleared before sending, so a release arriving during the write does not send a second 0.
  down_ = false;
  Send(0.0f);
}

void CMyButton::OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) {
  // Auto-repeat of a held Space is filtered out, so one key press sends a single 1.
  if (vk == platform::ui::VK_SPACE && IsWindowEnabled() && !down_ && !(flags & platform::ui::KF_REPEAT)) {
    down_ = true;
    auto life = LifeToken();
    Send(1.0f);
    if (life.expired()) return;
  }
  PushButton::OnKeyDown(vk, repeat, flags);
}

void CMyButton::OnKeyUp(unsigned vk, unsigned repeat, unsigned flags) {
  PushButton::OnKeyUp(vk, repeat, flags);
  if (vk != platform::ui::VK_SPACE || !down_) return;
  down_ = false;
  Send(0.0f);
}

void CMyButton::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
  if (IsTabOrEnter(ch))
    HandleChar(ch);
  else
    PushButton::OnChar(ch, repeat, flags);
}

void CMyButton::OnSetFocus(platform::ui::Window* previous) {
  CStdControlOb::OnSetFocus(previous);
  SelectKeepingFocus();
}

// --- CMyBrowseButton ---------------------------------------------------------

CMyBrowseButton::CMyBrowseButton() { SetWindowText("..."); }

void CMyBrowseButton::Watch(generic_parameter* parameter) {
  ParamWatcher::Watch(parameter);
  // Without a parameter the old extension stays, but Browse returns before using it.
  if (parameter) extension_ = parameter->GetFileExtension();
}

// Keeps the parameter's text as the path the next file dialog starts from.
void CMyBrowseButton::OnValueChanged() {
  if (generic_parameter* p = GetWatchedParameter()) fileName_ = p->GetValueAsText();
}

void CMyBrowseButton::OnLButtonDown(unsigned flags, platform::ui::Point p) {
  auto life = LifeToken();
  RequestSelectSelf();
  if (!life.expired()) PushButton::OnLButtonDown(flags, p);
}

void CMyBrowseButton::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
  if (IsTabOrEnter(ch))
    HandleChar(ch);
  else
    PushButton::OnChar(ch, repeat, flags);
}

void CMyBrowseButton::Browse() {
  generic_parameter* p = GetWatchedParameter();
  platform::ui::Context* context = GetContext();
  if (!p || !context) return;
  platform::ui::FileDialogRequest request;
  request.mode = platform::ui::FileDialogMode::Open;
  request.initialPath = platform::Cp1252ToUtf8(fileName_.str());
  if (!extension_.IsEmpty()) request.filters.push_back({extension_.str(), {extension_.str()}});
  auto life = LifeToken();
  std::optional<std::string> chosen = context->RunFileDialog(request);
  // A cancelled dialog leaves the parameter as it was. The token is tested before
  // GetWatchedParameter, which needs a living object.
  if (!chosen || life.expired()) return;
  // The parameter may have gone while the dialog was open.
  if (generic_parameter* still = GetWatchedParameter())
    still->SetValueFromText(CString(platform::Utf8ToCp1252(*chosen)));
}

// --- CMyCpuLoadWnd -----------------------------------------------------------

namespace {
// Pixel geometry of the bar: one column per percent up to kTrackEnd, between rows 7 and 15.
constexpr int kBarTop = 7;
constexpr int kBarBottom = 15;
constexpr int kTrackEnd = 100;
}  // namespace

void CMyCpuLoadWnd::SetLoad(float load) {
  if (load == load_) return;
  load_ = load;
  if (IsCreated()) Window::Invalidate();
}

// Shifts from green towards red as the load grows: 0 gives (155, 255), 50 gives (205, 155) and 100
// gives (255, 55) for red and green.
COLORREF CMyCpuLoadWnd::BarColour(float load) {
  // Each component modulo 256, as the bytes of the colour value take them.
  const int red = static_cast<int>(std::trunc(load + 155.0f));
  const int green = static_cast<int>(std::trunc(255.0f - 2.0f * load));
  return RGB(red & 0xFF, green & 0xFF, 0);
}

void CMyCpuLoadWnd::OnPaint(platform::ui::PaintEvent& e) {
  CDC& dc = e.dc;
  const platform::ui::Rect c = Window::GetClientRect();
  dc.FillSolidRect(platform::ui::ToCRect(c), platform::ui::GetSysColor(platform::ui::COLOR_BTNFACE));
  // NaN and infinity leave just the background, and neither reaches the conversion to int below.
  if (!std::isfinite(load_)) return;
  // The lower bound of -1 lets a negative load start the black track at column 0. A load of 40
  // fills columns 0 to 39, leaves column 40 as a gap in the background colour and draws black from
  // 41.
  const int end = static_cast<int>(std::clamp(load_, -1.0f, static_cast<float>(kTrackEnd)));
  if (end > c.left) dc.FillSolidRect(CRect(c.left, kBarTop, end, kBarBottom), BarColour(load_));
  if (load_ < 99.0f) dc.FillSolidRect(CRect(std::max(end + 1, c.left), kBarTop, kTrackEnd, kBarBottom), RGB(0, 0, 0));
}
