/*
 * Keeps the window tree and carries each window's geometry, visibility and pending repaint through
 * changes. A window is live between Create, which ties it to a context and perhaps a parent, and
 * Destroy; outside that span, calls that need the context do nothing or return a neutral value.
 * The children list holds plain pointers ordered back to front and does not own them. Areas to
 * repaint gather in update_ until TakeUpdateRect fetches them, while focus, capture, timers and
 * menus are passed on to the context.
 */
#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/ui/Context.h"

namespace platform::ui {

Window::Window() : background_(GetSysColor(COLOR_WINDOW)) {}

Window::~Window() {
  // By now the derived part is gone, so virtual calls made by Destroy reach no subclass override;
  // a subclass that needs them calls Destroy in its own destructor, as SimpleDialog does.
  Destroy();
  life_.reset();
}

bool Window::Create(Context& context, Window* parent, const Rect& rect, unsigned style) {
  if (IsCreated()) return false;
  if (parent != nullptr && parent->context_ != &context) return false;
  if (parent == nullptr && context.GetTopWindow() != nullptr) return false;
  context_ = &context;
  parent_ = parent;
  rect_ = rect;
  style_ = style;
  visible_ = true;
  update_ = {};
  if (parent != nullptr) parent->children_.push_back(this);
  context.Attach(*this);
  if (!context.GetBackend().CreateNative(*this)) {
    // Undoes the linking done above; Unlink needs parent_, so it runs before that is cleared.
    context.Detach(*this);
    Unlink();
    context_ = nullptr;
    parent_ = nullptr;
    visible_ = false;
    return false;
  }
  Invalidate();
  if (parent != nullptr) parent->InvalidateRect(rect_);
  return true;
}

void Window::Destroy() {
  if (!IsCreated()) return;
  while (!children_.empty()) children_.back()->Destroy();
  // Runs after the children are gone but with context and parent still set, so a handler can use
  // both.
  OnDestroy();
  Context* context = context_;
  Window* parent = parent_;
  const Rect area = rect_;
  context->Detach(*this);
  context->GetBackend().DestroyNative(*this);
  peer_.reset();
  Unlink();
  context_ = nullptr;
  parent_ = nullptr;
  visible_ = false;
  update_ = {};
  if (parent != nullptr) parent->InvalidateRect(area);
}

void Window::Unlink() {
  if (parent_ == nullptr) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
}

Window* Window::GetTopWindow() {
  Window* w = this;
  while (w->parent_ != nullptr) w = w->parent_;
  return w;
}

unsigned long Window::NativeHandle() const { return IsCreated() ? context_->GetBackend().NativeHandle(*this) : 0; }

void Window::SetRect(const Rect& rect) {
  if (rect == rect_) return;
  const Rect old = rect_;
  rect_ = rect;
  if (!IsCreated()) return;
  context_->GetBackend().PlaceNative(*this);
  update_ = Intersect(update_, GetClientRect());
  Invalidate();
  // Covers both the place left and the place taken: a move from (0, 0, 10, 10) to (20, 0, 30, 10)
  // repaints (0, 0, 30, 10) in the parent.
  if (parent_ != nullptr && visible_) parent_->InvalidateRect(Union(old, rect));
  if (old.Width() != rect.Width() || old.Height() != rect.Height()) OnSize(rect.Width(), rect.Height());
}

void Window::Show(bool show) {
  if (show == visible_ || !IsCreated()) return;
  visible_ = show;
  context_->GetBackend().ShowNative(*this);
  if (show) Invalidate();
  if (parent_ != nullptr) parent_->InvalidateRect(rect_);
  if (!show) {
    // A hidden window keeps neither focus nor capture inside it.
    for (Window* w = context_->GetFocus(); w != nullptr; w = w->parent_) {
      if (w == this) {
        context_->SetFocus(nullptr);
        break;
      }
    }
    for (Window* w = context_->GetCapture(); w != nullptr; w = w->parent_) {
      if (w == this) {
        context_->ReleaseCapture();
        break;
      }
    }
  }
}

// Hiding a parent leaves its children's visible_ set, so the ancestors have to be asked too.
bool Window::IsShown() const {
  for (const Window* w = this; w != nullptr; w = w->parent_) {
    if (!w->visible_) return false;
  }
  return IsCreated();
}

void Window::BringToTop() {
  // The last child lies on top; a window already there causes no restacking or repaint.
  if (parent_ == nullptr || parent_->children_.back() == this) return;
  Unlink();
  parent_->children_.push_back(this);
  context_->GetBackend().RestackNative(*this);
  parent_->InvalidateRect(rect_);
  Invalidate();
}

void Window::SendToBottom() {
  if (parent_ == nullptr || parent_->children_.front() == this) return;
  Unlink();
  parent_->children_.insert(parent_->children_.begin(), this);
  context_->GetBackend().RestackNative(*this);
  parent_->InvalidateRect(rect_);
}

Point Window::ClientToTop(Point p) const {
  // The top window's own position is left out, as it is the origin: a point (1, 1) in a window at
  // (5, 5) inside a child at (10, 20) becomes (16, 26).
  for (const Window* w = this; w->parent_ != nullptr; w = w->parent_) p = p + w->rect_.TopLeft();
  return p;
}

Point Window::TopToClient(Point p) const { return p - ClientToTop(Point{}); }

Point Window::ClientToScreen(Point p) const {
  p = ClientToTop(p);
  return IsCreated() ? p + context_->GetBackend().TopOrigin() : p;
}

Point Window::ScreenToClient(Point p) const {
  if (IsCreated()) p = p - context_->GetBackend().TopOrigin();
  return TopToClient(p);
}

void Window::InvalidateRect(const Rect& rect) {
  if (!IsCreated()) return;
  // One bounding rectangle is kept, so two small areas far apart also mark what lies between them.
  update_ = Union(update_, Intersect(rect, GetClientRect()));
}

Rect Window::TakeUpdateRect() {
  const Rect r = update_;
  // Cleared on reading, so whoever takes the area must paint it; later invalidations start afresh.
  update_ = {};
  return r;
}

void Window::UpdateWindow() {
  if (IsCreated()) context_->PaintWindow(*this);
}

void Window::SetBackgroundColor(uint32_t colorref) {
  if (colorref == background_) return;
  background_ = colorref;
  Invalidate();
}

void Window::SetCapture() {
  if (IsCreated()) context_->SetCapture(this);
}

void Window::ReleaseCapture() {
  // A window can give up its own capture but not one that another window holds.
  if (IsCreated() && context_->GetCapture() == this) context_->ReleaseCapture();
}

bool Window::HasCapture() const { return IsCreated() && context_->GetCapture() == this; }

void Window::SetFocus() {
  if (IsCreated()) context_->SetFocus(this);
}

bool Window::HasFocus() const { return IsCreated() && context_->GetFocus() == this; }

void Window::SetTimer(unsigned id, unsigned ms) {
  if (IsCreated()) context_->SetTimer(*this, id, ms);
}

void Window::KillTimer(unsigned id) {
  if (IsCreated()) context_->KillTimer(*this, id);
}

unsigned Window::TrackPopupMenu(const Menu& menu, Point screen, unsigned flags) {
  return IsCreated() ? context_->TrackPopupMenu(*this, menu, screen, flags) : 0;
}

void Window::OnContextMenu(Point screen) {
  // Unhandled requests climb to the top window and end there; the point is in screen coordinates,
  // so no level has to convert it.
  if (parent_ != nullptr) parent_->OnContextMenu(screen);
}

}  // namespace platform::ui
