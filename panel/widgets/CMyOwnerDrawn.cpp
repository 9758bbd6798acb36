/*
 * Connects an owner-drawn area to the panel through one of two hosts, which pass window or
 * paint-object events to the owner. OwnerDrawnLink holds the tie between them: its constructor
 * attaches the host, Listen adds it to the owner's notifier, and ForgetOwner undoes both. After
 * that Owner() is null, and every handler tests it before calling the owner, so a host can outlive
 * its owner. CreateOwnerDrawnHost chooses the kind of host, starts the listening and adds the host
 * to the parent, in that order.
 */
#include "panel/widgets/CMyOwnerDrawn.h"

#include "base/Notifier.h"
#include "platform/ui/Context.h"

namespace {
constexpr uint32_t kHostFlags = VOF_FILL_COLUMN | VOF_FILL_ROW | VOF_MENU_TO_PARENT;
// Tested once, when the host is made; a later change of the parent's flag does not alter an
// existing host.
constexpr uint32_t kCompactParent = 0x20;
}  // namespace

// --- OwnerDrawnLink -------------------------------------------------------------

OwnerDrawnLink::OwnerDrawnLink(hasOwnerDrawn* owner, bool compact, CVisualOb* host)
    : owner_(owner), compact_(compact), host_(host) {
  // Attaching does not yet bring notifications; those start with Listen.
  if (owner_) owner_->AttachHost(this);
}

// Does nothing when the host's own destructor or a notification has already cut the tie.
OwnerDrawnLink::~OwnerDrawnLink() { ForgetOwner(); }

// Registers at most once, however often it is called. If the owner has no notifier yet, nothing is
// recorded and a later call can still succeed.
void OwnerDrawnLink::Listen() {
  if (owner_ && owner_->GetNotifier() && !listening_) {
    owner_->GetNotifier()->AddListener(host_);
    listening_ = true;
  }
}

// Can be called repeatedly: the first call clears the owner and later ones return at once. The
// pointer is cleared last because removing the listener and detaching both go through it.
void OwnerDrawnLink::ForgetOwner() {
  if (!owner_) return;
  if (listening_ && owner_->GetNotifier()) owner_->GetNotifier()->RemoveListener(host_);
  listening_ = false;
  owner_->DetachHost(this);
  owner_ = nullptr;
}

CVisualOb::Point OwnerDrawnLink::PreferredSize() const {
  if (compact_) return {1, 1};
  // These sizes stand when there is no owner, or when GetSize leaves its arguments unchanged.
  int32_t width = 100, height = 100;
  if (owner_) owner_->GetSize(width, height);
  return {width, height};
}

// --- CMyOwnerDrawn (child window) -------------------------------------------------

CMyOwnerDrawn::CMyOwnerDrawn(hasOwnerDrawn* owner, bool compact) : OwnerDrawnLink(owner, compact, this) {
  SetFlags(kHostFlags, true);
  // The host starts at the origin in its preferred size: an owner that reports 320 x 200 gives a
  // 320 x 200 rectangle, or 1 x 1 when compact.
  const Point size = owner ? OwnerDrawnLink::PreferredSize() : Point{100, 100};
  CVisualOb::SetRect({0, 0, size.x, size.y});
}

CMyOwnerDrawn::~CMyOwnerDrawn() {
  // The pointer is kept in a local because ForgetOwner clears the member. With the tie cut first,
  // the Close below finds no owner and does not report the closing a second time.
  if (hasOwnerDrawn* owner = Owner()) {
    ForgetOwner();
    owner->OnWindowClosed(this);
  }
  CMyOwnerDrawn::Close();
  Destroy();
}

void CMyOwnerDrawn::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  if (FromOwner(source)) {
    if (code == kOwnerDrawnRepaint) {
      // Without a window there is nothing to repaint.
      if (IsCreated()) platform::ui::Window::Invalidate();
      return;
    }
    // Either code means the owner must not be called again. Forgetting it here also keeps the
    // destructor from reaching it. Other codes from the owner go on to the base class.
    if (code == NC_DESTROYED || code == NC_GOING_AWAY) {
      ForgetOwner();
      return;
    }
  }
  CWndOb::OnNotify(source, code, data);
}

void CMyOwnerDrawn::OnKeyDown(unsigned key, unsigned repeat, unsigned flags) {
  // The owner sees the key first, and the panel's handling follows whatever the owner does with
  // it.
  if (hasOwnerDrawn* owner = Owner()) owner->OnKeyDown(this, key, repeat, flags);
  CWndOb::OnKeyDown(key, repeat, flags);
}

void CMyOwnerDrawn::OnKeyUp(unsigned key, unsigned repeat, unsigned flags) {
  if (hasOwnerDrawn* owner = Owner()) owner->OnKeyUp(this, key, repeat, flags);
  CWndOb::OnKeyUp(key, repeat, flags);
}

void CMyOwnerDrawn::OnContextMenu(platform::ui::Menu& menu, int x, int y) {
  if (hasOwnerDrawn* owner = Owner()) owner->OnContextMenu(this, menu, x, y);
  CWndOb::OnContextMenu(menu, x, y);
}

void CMyOwnerDrawn::Close() {
  if (!IsOpen()) return;
  // Told before the base class closes, so the owner is called while the host is still open. The
  // test above keeps a repeated Close silent.
  if (hasOwnerDrawn* owner = Owner()) owner->OnWindowClosed(this);
  CWndOb::Close();
}

void CMyOwnerDrawn::Open() {
  if (IsOpen()) return;
  CVisualOb* parentOb = CVisualOb::GetParent();
  // The window is made here, not in the constructor, because it needs the parent's host window and
  // its context. If either is lacking, the host still opens, but without a window.
  if (!IsCreated() && parentOb) {
    platform::ui::Window* host = parentOb->GetHostWnd();
    if (host && host->GetContext()) {
      SetBackgroundColor(RGB(0, 0, 0));
      Create(*host->GetContext(), host, GetRectInHost());
    }
  }
  CWndOb::Open();
  // Comes last, so the owner finds the host open and, where one could be made, its window created.
  if (hasOwnerDrawn* owner = Owner()) owner->OnWindowOpened(this);
}

void CMyOwnerDrawn::OnPaint(platform::ui::PaintEvent& e) {
  // Painting is left to the owner alone; without one, nothing is drawn here.
  if (hasOwnerDrawn* owner = Owner()) owner->OnPaint(this, e.dc);
}

void CMyOwnerDrawn::OnLButtonDown(unsigned flags, platform::ui::Point p) {
  if (hasOwnerDrawn* owner = Owner()) owner->OnLButtonDown(this, flags, p.x, p.y);
  HandleLButtonDown(flags, p.x, p.y);
}

void CMyOwnerDrawn::OnLButtonUp(unsigned flags, platform::ui::Point p) {
  if (hasOwnerDrawn* owner = Owner()) owner->OnLButtonUp(this, flags, p.x, p.y);
  HandleLButtonUp(flags, p.x, p.y);
}

void CMyOwnerDrawn::OnMouseMove(unsigned flags, platform::ui::Point p) {
  // Unlike the button handlers, this adds no panel handling of its own.
  if (hasOwnerDrawn* owner = Owner()) owner->OnMouseMove(this, flags, p.x, p.y);
}

// --- CMyOwnerDrawn2 (windowless) --------------------------------------------------

CMyOwnerDrawn2::CMyOwnerDrawn2(hasOwnerDrawn* owner, bool compact) : OwnerDrawnLink(owner, compact, this) {
  SetFlags(kHostFlags, true);
  const Point size = owner ? OwnerDrawnLink::PreferredSize() : Point{100, 100};
  CVisualOb::SetRect({0, 0, size.x, size.y});
  lastRect_ = rect_;
}

CMyOwnerDrawn2::~CMyOwnerDrawn2() {
  if (hasOwnerDrawn* owner = Owner()) {
    // Same order as in CMyOwnerDrawn, for the same reason; there is just no window to destroy at
    // the end.
    ForgetOwner();
    owner->OnWindowClosed(this);
  }
  CMyOwnerDrawn2::Close();
}

void CMyOwnerDrawn2::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  if (FromOwner(source)) {
    if (code == kOwnerDrawnRepaint) {
      // Needs no test for a window, since this host is drawn as part of its parent.
      Invalidate(true);
      return;
    }
    if (code == NC_DESTROYED || code == NC_GOING_AWAY) {
      ForgetOwner();
      return;
    }
  }
  CPaintObject::OnNotify(source, code, data);
}

void CMyOwnerDrawn2::OnKeyDownSelf(unsigned key, unsigned repeat, unsigned flags) {
  if (hasOwnerDrawn* owner = Owner()) owner->OnKeyDown(this, key, repeat, flags);
  CPaintObject::OnKeyDownSelf(key, repeat, flags);
}

void CMyOwnerDrawn2::OnKeyUpSelf(unsigned key, unsigned repeat, unsigned flags) {
  if (hasOwnerDrawn* owner = Owner()) owner->OnKeyUp(this, key, repeat, flags);
  CPaintObject::OnKeyUpSelf(key, repeat, flags);
}

void CMyOwnerDrawn2::OnContextMenu(platform::ui::Menu& menu, int x, int y) {
  if (hasOwnerDrawn* owner = Owner()) owner->OnContextMenu(this, menu, x, y);
  CPaintObject::OnContextMenu(menu, x, y);
}

void CMyOwnerDrawn2::Close() {
  if (!IsOpen()) return;
  if (hasOwnerDrawn* owner = Owner()) owner->OnWindowClosed(this);
  CPaintObject::Close();
}

void CMyOwnerDrawn2::Open() {
  if (IsOpen()) return;
  // No window has to be created first, so opening is only the base class's step and then the word
  // to the owner.
  CPaintObject::Open();
  if (hasOwnerDrawn* owner = Owner()) owner->OnWindowOpened(this);
}

void CMyOwnerDrawn2::PaintSelf(CDC& dc) {
  if (hasOwnerDrawn* owner = Owner()) owner->OnPaint(this, dc);
}

void CMyOwnerDrawn2::OnLButtonDownSelf(unsigned flags, int x, int y) {
  if (hasOwnerDrawn* owner = Owner()) owner->OnLButtonDown(this, flags, x, y);
  HandleLButtonDown(flags, x, y);
}

void CMyOwnerDrawn2::OnLButtonUpSelf(unsigned flags, int x, int y) {
  if (hasOwnerDrawn* owner = Owner()) owner->OnLButtonUp(this, flags, x, y);
  HandleLButtonUp(flags, x, y);
}

void CMyOwnerDrawn2::OnMouseMoveSelf(unsigned flags, int x, int y) {
  if (hasOwnerDrawn* owner = Owner()) owner->OnMouseMove(this, flags, x, y);
}

// --- the factory's entry ----------------------------------------------------------

namespace tw::panel {

CVisualOb* CreateOwnerDrawnHost(hasOwnerDrawn* owner, CVisualOb* parent) {
  // A missing owner or parent yields null before anything is allocated or attached.
  if (!owner || !parent) return nullptr;
  const bool compact = parent->HasFlags(kCompactParent);
  CVisualOb* host = nullptr;
  if (owner->IsWindowed()) {
    auto* windowed = new CMyOwnerDrawn(owner, compact);
    // Listening starts before the host joins the parent, so a repaint the owner asks for during
    // that step is not missed.
    windowed->Listen();
    host = static_cast<CWndOb*>(windowed);
  } else {
    auto* windowless = new CMyOwnerDrawn2(owner, compact);
    windowless->Listen();
    host = windowless;
  }
  parent->AddOwnedChild(host, false);
  return host;
}

}  // namespace tw::panel
