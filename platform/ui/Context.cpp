/*
 * Routes input, time and painting to the windows of one editor. A back end calls the Dispatch
 * functions, which update keys_ and lastMouse_ first, then pick a target (capture, window under
 * the mouse, or focus) and call its handler. Pump drives the rest: native input, due timers, a
 * waiting tooltip, then painting through the shared scratch_ bitmap. Handlers may destroy windows,
 * so code that touches a window after a handler checks its life token first, and Detach clears the
 * raw pointers held here.
 */
#include "platform/ui/Context.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>

#include "platform/gfx/TextProbe.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "platform/win/Clock.h"

namespace platform::ui {

namespace {

// Windows' double-click rectangle is 4 x 4 pixels around the first press.
constexpr int kDoubleClickSlop = 2;

// The token must be tested first: once it has expired w may point to freed memory, and the short
// circuit keeps IsCreated from being called on it.
bool Alive(const std::weak_ptr<int>& token, const Window* w) { return !token.expired() && w->IsCreated(); }

}  // namespace

std::unique_ptr<Context> Context::CreateHeadless(Point screenOrigin) {
  auto backend = std::make_unique<HeadlessBackend>(screenOrigin);
  // The typed pointer is taken before the move; moving the unique_ptr leaves the object at the
  // same address, so headless_ stays valid as long as backend_ lives.
  HeadlessBackend* headless = backend.get();
  auto context = std::make_unique<Context>(std::move(backend));
  context->headless_ = headless;
  return context;
}

Context::Context(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

Context::~Context() {
  // Done in the destructor's body, while backend_, timers_ and the other members still exist for
  // calls that come back from the window.
  if (top_ != nullptr) top_->Destroy();
  backend_->HideToolTip();
}

uint32_t Context::Now() const { return clock_ ? clock_() : platform::TickCountMs(); }

void Context::Attach(Window& window) {
  if (window.GetParent() == nullptr) top_ = &window;
}

// Drops every raw pointer this context keeps to the window, its timers included. Focus and capture
// are simply cleared, without OnKillFocus or OnCaptureChanged, since the window is on its way out.
void Context::Detach(Window& window) {
  if (focus_ == &window) focus_ = nullptr;
  if (capture_ == &window) {
    capture_ = nullptr;
    backend_->UngrabPointer();
  }
  if (menuTarget_ == &window) menuTarget_ = nullptr;
  if (keyboardTarget_ == &window) keyboardTarget_ = nullptr;
  if (lastPress_.window == &window) lastPress_.window = nullptr;
  if (tipWindow_ == &window) HideToolTip();
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.window == &window; }),
                timers_.end());
  if (top_ == &window) top_ = nullptr;
}

void Context::SetFocus(Window* window) {
  Window* previous = focus_;
  if (previous == window) return;
  if (previous != nullptr) {
    auto token = window != nullptr ? window->LifeToken() : std::weak_ptr<int>();
    auto previousLife = previous->LifeToken();
    // focus_ still names the old window while this handler runs. That is how the test below can
    // tell a handler that set the focus elsewhere from one that left it alone.
    previous->OnKillFocus(window);
    if (window != nullptr && !Alive(token, window)) return;
    // A window that goes away when it loses the focus (a temporary editor)
    // leaves no focus behind; the new window still takes it.
    const bool previousGone = !Alive(previousLife, previous) && focus_ == nullptr;
    if (focus_ != previous && !previousGone) return;  // the handler moved the focus itself
  }
  focus_ = window;
  if (window != nullptr) {
    backend_->FocusNative(*window);
    window->OnSetFocus(previous);
  }
}

void Context::SetCapture(Window* window) {
  Window* previous = capture_;
  // Set before the old holder is told, so that its OnCaptureChanged already sees the new owner.
  capture_ = window;
  if (window != nullptr) backend_->GrabPointer(*window);
  if (previous != nullptr && previous != window) previous->OnCaptureChanged();
}

void Context::ReleaseCapture() {
  Window* previous = capture_;
  if (previous == nullptr) return;
  // Cleared before the notification: a handler that calls ReleaseCapture again finds nothing held
  // and returns at once instead of recursing.
  capture_ = nullptr;
  backend_->UngrabPointer();
  previous->OnCaptureChanged();
}

int16_t Context::GetKeyState(unsigned vk) const {
  // 0x8001 as a signed 16-bit value is -32767, so a held key reads as negative, which is what
  // IsKeyDown tests.
  return (vk < 256 && keys_[vk]) ? static_cast<int16_t>(0x8000 | 1) : 0;
}

void Context::SetKey(unsigned vk, bool down) {
  if (vk < 256) keys_[vk] = down ? 1 : 0;
}

// Overwrites the three modifier keys from the event's own mask, so a Shift released while another
// program had the keyboard is corrected by the next mouse or key event.
void Context::SetModifiers(unsigned modifiers) {
  SetKey(VK_SHIFT, (modifiers & kModShift) != 0);
  SetKey(VK_CONTROL, (modifiers & kModCtrl) != 0);
  SetKey(VK_MENU, (modifiers & kModAlt) != 0);
}

unsigned Context::MouseFlags() const {
  unsigned flags = 0;
  if (keys_[VK_LBUTTON]) flags |= MK_LBUTTON;
  if (keys_[VK_RBUTTON]) flags |= MK_RBUTTON;
  if (keys_[VK_MBUTTON]) flags |= MK_MBUTTON;
  if (keys_[VK_SHIFT]) flags |= MK_SHIFT;
  if (keys_[VK_CONTROL]) flags |= MK_CONTROL;
  return flags;
}

// Descends from the top window, turning the point into each child's parent coordinates on the way:
// a hit at (15, 25) on a child placed at (10, 20) goes on as (5, 5). Children are searched from
// the back of the list, so the last one is the front-most. A child reaching outside its parent is
// not hit there, because the parent must contain the point first.
Window* Context::WindowAt(Point top) const {
  if (top_ == nullptr || !top_->IsVisible() || !top_->GetClientRect().Contains(top)) return nullptr;
  Window* w = top_;
  Point p = top;
  for (;;) {
    Window* hit = nullptr;
    const auto& children = w->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if ((*it)->IsVisible() && (*it)->GetRect().Contains(p)) {
        hit = *it;
        break;
      }
    }
    if (hit == nullptr) return w;
    p = p - hit->GetRect().TopLeft();
    w = hit;
  }
}

Window* Context::MouseTarget(Point top) const { return capture_ != nullptr ? capture_ : WindowAt(top); }

Point Context::GetCursorPos() { return lastMouse_ + backend_->TopOrigin(); }

void Context::DispatchMouseButton(MouseButton button, bool down, Point top, unsigned modifiers) {
  lastMouse_ = top;
  SetModifiers(modifiers);
  const unsigned vk = button == MouseButton::Left    ? unsigned{VK_LBUTTON}
                      : button == MouseButton::Right ? unsigned{VK_RBUTTON}
                                                     : unsigned{VK_MBUTTON};
  // Before MouseFlags is read: a press reports its own button as held, a release does not.
  SetKey(vk, down);
  if (down) HideToolTip();
  Window* target = MouseTarget(top);
  if (target == nullptr) return;
  const Point p = target->TopToClient(top);
  const unsigned flags = MouseFlags();
  auto token = target->LifeToken();
  if (down) {
    bool dbl = false;
    const uint32_t now = Now();
    // The unsigned difference survives the clock's wrap: a press at 0xFFFFFFF0 and one at 0x10 are
    // 32 ms apart.
    if ((target->GetStyle() & kStyleDoubleClicks) && lastPress_.window == target && lastPress_.button == button &&
        static_cast<uint32_t>(now - lastPress_.time) < doubleClickMs_ &&
        std::abs(top.x - lastPress_.top.x) <= kDoubleClickSlop &&
        std::abs(top.y - lastPress_.top.y) <= kDoubleClickSlop) {
      dbl = true;
      // Forgetting the press makes a quick third click a plain one, not a second double click.
      lastPress_.window = nullptr;
    } else {
      // Stored before the handler runs, so that Detach can clear it if the handler destroys the
      // window.
      lastPress_ = {target, button, now, top};
    }
    switch (button) {
      case MouseButton::Left: dbl ? target->OnLButtonDblClk(flags, p) : target->OnLButtonDown(flags, p); break;
      case MouseButton::Right: dbl ? target->OnRButtonDblClk(flags, p) : target->OnRButtonDown(flags, p); break;
      case MouseButton::Middle: target->OnMButtonDown(flags, p); break;
    }
    return;
  }
  switch (button) {
    case MouseButton::Left: target->OnLButtonUp(flags, p); break;
    case MouseButton::Middle: target->OnMButtonUp(flags, p); break;
    case MouseButton::Right:
      target->OnRButtonUp(flags, p);
      // As Windows does after a right-button release: the context menu of
      // the window under the mouse.
      if (Alive(token, target) && capture_ == nullptr) target->OnContextMenu(target->ClientToScreen(p));
      break;
  }
}

void Context::DispatchMouseMove(Point top, unsigned modifiers) {
  lastMouse_ = top;
  SetModifiers(modifiers);
  Window* target = MouseTarget(top);
  if (target == nullptr) {
    HideToolTip();
    return;
  }
  auto token = target->LifeToken();
  target->OnMouseMove(MouseFlags(), target->TopToClient(top));
  // The handler may have destroyed the window or begun a drag; in both cases no tip is tracked.
  if (Alive(token, target) && capture_ == nullptr) TrackToolTip(target, top);
}

void Context::DispatchWheel(int delta, Point top, unsigned modifiers) {
  lastMouse_ = top;
  SetModifiers(modifiers);
  Window* target = MouseTarget(top);
  if (target != nullptr) target->OnMouseWheel(MouseFlags(), delta, target->TopToClient(top));
}

void Context::DispatchMouseLeave() {
  if (capture_ == nullptr) HideToolTip();
}

void Context::DispatchKey(bool down, unsigned vk, unsigned modifiers, unsigned scanFlags) {
  if (vk == 0 || vk > 255) return;
  // Read before SetModifiers, which may already mark Shift, Ctrl or Alt as down and would make a
  // first press look like a repeat.
  const bool wasDown = keys_[vk] != 0;
  SetModifiers(modifiers);
  // After SetModifiers, so that the event for a modifier key itself decides its state even when
  // the mask still shows the state before it.
  SetKey(vk, down);
  unsigned flags = scanFlags & 0x1FF;
  if (modifiers & kModAlt) flags |= KF_ALTDOWN;
  if (down ? wasDown : true) flags |= KF_REPEAT;  // a release always follows a down state
  if (!down) flags |= KF_UP;
  HideToolTip();
  Window* target = focus_ != nullptr ? focus_ : top_;
  if (target == nullptr) return;
  down ? target->OnKeyDown(vk, 1, flags) : target->OnKeyUp(vk, 1, flags);
  // Read only after the first handler has run: if that handler destroyed the keyboard target,
  // Detach has set this to null.
  Window* extra = keyboardTarget_;
  if (extra != nullptr && extra != target) down ? extra->OnKeyDown(vk, 1, flags) : extra->OnKeyUp(vk, 1, flags);
}

void Context::DispatchChar(unsigned ch, unsigned modifiers) {
  if (ch == 0) return;
  Window* target = focus_ != nullptr ? focus_ : top_;
  if (target == nullptr) return;
  const unsigned flags = (modifiers & kModAlt) ? unsigned{KF_ALTDOWN} : 0u;
  target->OnChar(ch, 1, flags);
}

void Context::SetTimer(Window& window, unsigned id, unsigned ms) {
  const uint32_t now = Now();
  for (Timer& t : timers_) {
    // Window and id together name a timer, so setting it again restarts it with the new interval
    // instead of adding a second one.
    if (t.window == &window && t.id == id) {
      t.interval = ms;
      t.due = now + ms;
      return;
    }
  }
  timers_.push_back({&window, id, ms, now + ms});
}

void Context::KillTimer(Window& window, unsigned id) {
  timers_.erase(
      std::remove_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.window == &window && t.id == id; }),
      timers_.end());
}

void Context::FireTimers() {
  // A handler may set, kill or destroy anything: collect first, then look
  // each timer up again before it fires.
  const uint32_t now = Now();
  std::vector<std::pair<Window*, unsigned>> due;
  for (const Timer& t : timers_) {
    // The signed view of the difference works across the wrap: due 0xFFFFFFFB and now 5 give 10,
    // which is due. Intervals must stay below 2^31 ms for this.
    if (static_cast<int32_t>(now - t.due) >= 0) due.emplace_back(t.window, t.id);
  }
  for (const auto& entry : due) {
    Window* window = entry.first;
    const unsigned id = entry.second;
    auto it =
        std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == timers_.end()) continue;
    // Rescheduled before the call, since the handler may kill the timer, change its interval or
    // move the vector's storage. Counting from now drops missed periods: interval 50, due at 100
    // and seen at 230 fires once and next at 280.
    it->due = now + it->interval;
    window->OnTimer(id);
  }
}

void Context::TrackToolTip(Window* window, Point top) {
  // A window without tooltips of its own (a control inside a panel) has
  // its tip named by the nearest enclosing window that shows tooltips.
  while (window != nullptr && !(window->GetStyle() & kStyleToolTips)) window = window->GetParent();
  if (window == nullptr) {
    HideToolTip();
    return;
  }
  const intptr_t tool = window->OnToolHitTest(window->TopToClient(top));
  if (window == tipWindow_ && tool == tipTool_) {
    // The tip will appear where the mouse last was, but tipSince_ stays, so the delay runs from
    // entering the tool.
    if (tipPending_) tipPoint_ = top;
    return;
  }
  HideToolTip();
  if (tool == -1) return;
  tipWindow_ = window;
  tipTool_ = tool;
  tipPoint_ = top;
  tipSince_ = Now();
  tipPending_ = true;
}

void Context::HideToolTip() {
  // tipText_ is non-empty exactly while the back end has been asked to show a tip, so a tip that
  // was merely pending needs no call.
  if (!tipText_.empty()) backend_->HideToolTip();
  tipText_.clear();
  tipWindow_ = nullptr;
  tipTool_ = -1;
  tipPending_ = false;
}

void Context::Pump() {
  backend_->PumpNative(*this);
  FireTimers();
  if (tipPending_ && tipWindow_ != nullptr && static_cast<uint32_t>(Now() - tipSince_) >= tipDelayMs_) {
    // Cleared first so the text is asked for once. tipWindow_ and tipTool_ stay set, and a tool
    // with an empty text is not asked again until the mouse leaves it.
    tipPending_ = false;
    std::string text = tipWindow_->OnToolTipText(tipWindow_->TopToClient(tipPoint_));
    if (!text.empty()) {
      tipText_ = text;
      // Below the mouse pointer, as tooltips sit.
      backend_->ShowToolTip(*this, tipText_, tipPoint_ + backend_->TopOrigin() + Point{0, 20}, tipMaxWidth_);
    }
  }
  PaintPending();
}

void Context::PaintPending() {
  if (top_ != nullptr) PaintTree(*top_);
}

void Context::PaintTree(Window& window) {
  // Returning here leaves out the whole subtree, not just this window.
  if (!window.IsVisible()) return;
  auto token = window.LifeToken();
  PaintWindow(window);
  if (!Alive(token, &window)) return;
  // The list may change while children paint: walk a copy and skip the ones
  // that went away.
  std::vector<std::pair<Window*, std::weak_ptr<int>>> children;
  for (Window* child : window.Children()) children.emplace_back(child, child->LifeToken());
  for (auto& [child, life] : children) {
    if (Alive(life, child) && child->GetParent() == &window) PaintTree(*child);
  }
}

void Context::PaintWindow(Window& window) {
  if (!window.IsShown()) return;
  const Rect area = window.TakeUpdateRect();
  if (area.IsEmpty()) return;
  if (area.Width() > scratch_.GetWidth() || area.Height() > scratch_.GetHeight()) {
    CBitmap bigger;
    // Each dimension grows by itself: a 100 x 50 buffer and an 80 x 70 area give 100 x 70. The old
    // buffer is kept if this fails.
    if (!bigger.Create(std::max(area.Width(), scratch_.GetWidth()), std::max(area.Height(), scratch_.GetHeight()))) {
      return;  // larger than any surface may be
    }
    scratch_ = std::move(bigger);
  }
  auto token = window.LifeToken();
  {
    CDC dc(scratch_);
    // Shifts client coordinates so that the area's top-left corner falls on pixel (0, 0) of the
    // buffer, where Present expects it. The clip matters because the buffer may be larger than the
    // area.
    dc.SetViewportOrg(-area.left, -area.top);
    dc.IntersectClipRect(area.left, area.top, area.right, area.bottom);
    dc.FillSolidRect(ToCRect(area), window.GetBackgroundColor());
    const Point origin = window.ClientToTop({area.left, area.top});
    platform::gfx::TextProbe::SetOrigin(origin.x, origin.y,
                                        CRect(origin.x, origin.y, origin.x + area.Width(), origin.y + area.Height()));
    PaintEvent event{dc, area};
    window.OnPaint(event);
  }
  // The block above ends the CDC's life before the surface is flushed and handed on.
  cairo_surface_flush(scratch_.Surface());
  if (Alive(token, &window)) backend_->Present(window, area, scratch_.Surface());
}

unsigned Context::TrackPopupMenu(Window& owner, const Menu& menu, Point screen, unsigned flags) {
  // The menu takes the mouse: whoever held the capture loses it.
  ReleaseCapture();
  HideToolTip();
  menuTarget_ = &owner;
  auto token = owner.LifeToken();
  unsigned id = backend_->TrackMenu(*this, menu, screen);
  // An id the menu does not offer as selectable counts as no choice.
  if (id != 0 && !menu.HasSelectableItem(id)) id = 0;
  if (!Alive(token, &owner)) return id;
  if (id != 0 && !(flags & TPM_RETURNCMD)) owner.OnCommand(id);
  // The command handler may have opened a menu for another window; its target must not be cleared
  // here.
  if (Alive(token, &owner) && menuTarget_ == &owner) menuTarget_ = nullptr;
  return id;
}

void Context::OpenPopupMenu(Window& owner, const Menu& menu, Point screen, std::function<void(unsigned)> chosen) {
  ReleaseCapture();
  HideToolTip();
  // Holds its own copy of the menu, because the back end may call it long after the caller's menu
  // is gone.
  auto answer = [menu, chosen = std::move(chosen)](unsigned id) {
    if (id != 0 && !menu.HasSelectableItem(id)) id = 0;
    chosen(id);
  };
  if (backend_->OpenMenu(*this, menu, screen, answer)) return;
  // TPM_RETURNCMD keeps TrackPopupMenu from also sending OnCommand, so the choice arrives once,
  // through chosen.
  answer(TrackPopupMenu(owner, menu, screen, TPM_RETURNCMD));
}

std::optional<std::string> Context::RunFileDialog(const FileDialogRequest& request) {
  ReleaseCapture();
  HideToolTip();
  return backend_->RunFileDialog(*this, request);
}

void Context::ShowMessage(const std::string& text, const std::string& caption) {
  backend_->ShowMessage(*this, text, caption);
}

}  // namespace platform::ui
