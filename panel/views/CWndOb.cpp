/*
 * Connects a tree of windowless objects to a real window. Incoming mouse, key, menu and tooltip
 * messages are turned into calls on the object concerned, with points converted from client to
 * object coordinates, and painting goes through a bitmap shared by all window objects. The top
 * object owns the input state and hangs it on the window's context, where the rest of the tree
 * finds it. That state has to be detached before the window is destroyed.
 */
#include "panel/views/CWndOb.h"

#include <algorithm>
#include <mutex>

#include "panel/views/PanelEditDrag.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Context.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

using platform::ui::Point;
using platform::ui::Rect;

namespace {

// The tile is shared by the window objects of every editor in the process;
// editors of several instances may be made, painted and closed on threads
// of their own at once, so the tile, its count and its use are guarded.
std::recursive_mutex g_tileMutex;
int g_tileUsers = 0;
CBitmap* g_tile = nullptr;

// Integer division rounds towards zero, so negative values need their own branch: with a step of
// 4, 7 gives 4 and -5 gives -8.
int FloorTo(int v, int step) { return v >= 0 ? v / step * step : -((-v + step - 1) / step) * step; }

}  // namespace

CWndOb::CWndOb() {
  std::lock_guard<std::recursive_mutex> lock(g_tileMutex);
  if (g_tileUsers++ == 0) {
    g_tile = new CBitmap;
    g_tile->Create(kTileSize, kTileSize);
  }
}

CWndOb::~CWndOb() {
  // This comes before the members are destroyed, so the context never keeps a pointer to a freed
  // state.
  DetachVisualState();
  std::lock_guard<std::recursive_mutex> lock(g_tileMutex);
  if (--g_tileUsers == 0) {
    delete g_tile;
    g_tile = nullptr;
  }
}

int CWndOb::TileUsers() {
  std::lock_guard<std::recursive_mutex> lock(g_tileMutex);
  return g_tileUsers;
}
CBitmap* CWndOb::SharedTile() {
  std::lock_guard<std::recursive_mutex> lock(g_tileMutex);
  // The lock covers only the reading of the pointer; the bitmap lasts only as long as some window
  // object is alive.
  return g_tile;
}

platform::ui::Window* CWndOb::GetWnd() {
  // The window is a sibling base class, reached by a cast across the complete object. The result
  // is null before the window is created, after it is destroyed, and inside ~CWndOb, where the
  // derived part is already gone.
  auto* window = dynamic_cast<platform::ui::Window*>(this);
  return window && window->IsCreated() ? window : nullptr;
}

void CWndOb::AttachVisualState() {
  platform::ui::Window* window = GetWnd();
  if (parent_ || !window || ownState_) return;
  platform::ui::Context* context = window->GetContext();
  // A context that already carries a state keeps it; GetVisualState then finds that state through
  // the window.
  if (context->GetClientData()) return;
  ownState_ = std::make_unique<VisualState>();
  ownState_->ui = context;
  context->SetClientData(ownState_.get());
}

void CWndOb::DetachVisualState() {
  if (!ownState_) return;
  // The stored context is used because GetWnd finds nothing during destruction. A state that
  // someone else has put there since is left alone.
  if (ownState_->ui && ownState_->ui->GetClientData() == ownState_.get()) ownState_->ui->SetClientData(nullptr);
  ownState_.reset();
}

VisualState* CWndOb::GetVisualState() {
  // The parent is asked first, so all objects below one top share its state.
  if (parent_) return parent_->GetVisualState();
  if (ownState_) return ownState_.get();
  platform::ui::Window* window = GetWnd();
  return window ? static_cast<VisualState*>(window->GetContext()->GetClientData()) : nullptr;
}

platform::ui::Window* CWndOb::GetHostWnd() {
  if (platform::ui::Window* window = GetWnd()) return window;
  return CVisualOb::GetHostWnd();
}

Point CWndOb::LocalToHost(Point p) {
  platform::ui::Window* window = GetWnd();
  if (!window) return p;
  Point origin = window->ClientToScreen({0, 0});
  Point scroll = GetScrollOffset();
  // The result is in screen coordinates: with the window at (100, 50) and a vertical scroll of
  // 250, (10, 300) becomes (110, 100). Without a window the point comes back unchanged.
  return {p.x + origin.x - scroll.x, p.y + origin.y - scroll.y};
}

void CWndOb::SetCapture() {
  // The window's capture keeps mouse messages coming to this window; the entry in the state
  // records which object they are meant for.
  if (platform::ui::Window* window = GetWnd()) window->SetCapture();
  if (VisualState* state = GetVisualState()) state->capture = this;
}

void CWndOb::Invalidate(bool) {
  // Every window area is cleared to its background before it is painted,
  // so erasing needs no separate step.
  if (platform::ui::Window* window = GetWnd()) window->Invalidate();
}

void CWndOb::OnBroughtToFront() {
  if (platform::ui::Window* window = GetWnd()) window->BringToTop();
}

void CWndOb::OnSentToBack() {
  if (platform::ui::Window* window = GetWnd()) window->SendToBottom();
}

void CWndOb::SetFocus() {
  CVisualOb::SetFocus();
  if (platform::ui::Window* window = GetWnd()) window->SetFocus();
}

void CWndOb::MoveBy(int dx, int dy) {
  if (platform::ui::Window* window = GetWnd()) window->SetRect(window->GetRect().Offset(dx, dy));
}

void CWndOb::Close() {
  // The base closes first, while the window and the input state still exist. The state is then
  // detached while its context can still be reached through the window.
  CVisualOb::Close();
  if (platform::ui::Window* window = GetWnd()) {
    DetachVisualState();
    window->Destroy();
  }
}

bool CWndOb::CreateInHost(unsigned style) {
  platform::ui::Window* self = dynamic_cast<platform::ui::Window*>(this);
  if (!self || self->IsCreated() || !parent_) return false;
  platform::ui::Window* host = parent_->GetHostWnd();
  if (!host || !host->GetContext()) return false;
  return self->Create(*host->GetContext(), host, GetRectInHost(), style);
}

Rect CWndOb::GetRectInHost() {
  Rect r = GetRect();
  CVisualOb* hostOb = nullptr;
  for (CVisualOb* ob = parent_; ob; ob = ob->GetParent())
    if (ob->AsWndOb()) {
      hostOb = ob;
      break;
    }
  // This also covers an object without a parent, as the loop then finds nothing, so parent_ is not
  // null below.
  if (!hostOb) return r;
  Point scroll = hostOb->GetScrollOffset();
  // The parent's origin is mapped into the host, less the scroll: with the parent at (20, 30), a
  // vertical scroll of 10 and a rectangle starting at (5, 5), the result starts at (25, 25).
  Point p{-scroll.x, -scroll.y};
  parent_->MapPointTo(hostOb, p);
  return r.Offset(p);
}

void CWndOb::SetRect(const Rect& r) {
  // The rectangle is stored first because GetRectInHost reads it back through GetRect.
  CVisualOb::SetRect(r);
  platform::ui::Window* window = GetWnd();
  if (!window) return;
  window->SetRect(GetRectInHost());
  if (HasFlags(VOF_REPAINT_ON_RESIZE)) window->Invalidate();
}

Rect CWndOb::GetClientRect() {
  if (platform::ui::Window* window = GetWnd()) return window->GetClientRect();
  return GetRect().AtOrigin();
}

void CWndOb::InvalidateRect(Rect r) {
  platform::ui::Window* window = GetWnd();
  if (!IsOpen() || !window) return;
  // Contents to client subtracts the scroll offset; ContentPointFor goes the other way and adds
  // it.
  Point scroll = GetScrollOffset();
  window->InvalidateRect(r.Offset(-scroll.x, -scroll.y));
}

Point CWndOb::ContentPointFor(CVisualOb* ob, int x, int y) {
  Point scroll = GetScrollOffset();
  Point p{x + scroll.x, y + scroll.y};
  MapPointTo(ob, p);
  return p;
}

CVisualOb* CWndOb::HitAt(int x, int y, Point* local) {
  CVisualOb* ob = FindObjectAt(x, y);
  if (ob && local) *local = ContentPointFor(ob, x, y);
  return ob;
}

void CWndOb::HostMouseMove(unsigned flags, int x, int y) {
  // Edit mode sees each mouse message first, and a true result means it has used it up.
  if (tw::panel::EditModeMove(*this, flags, x, y)) return;
  Point p;
  // The capture holder gets the moves even when the pointer has left it, so its point may lie
  // outside its own rectangle.
  CVisualOb* ob = GetCapture();
  if (ob)
    p = ContentPointFor(ob, x, y);
  else
    ob = HitAt(x, y, &p);
  if (ob) ob->OnMouseMove(flags, p.x, p.y);
}

void CWndOb::HostLButtonDown(unsigned flags, int x, int y) {
  if (tw::panel::EditModePress(*this, flags, x, y)) return;
  Point p;
  // A press goes to the object under the pointer, without asking for a capture holder.
  if (CVisualOb* ob = HitAt(x, y, &p)) ob->OnLButtonDown(flags, p.x, p.y);
}

void CWndOb::HostLButtonUp(unsigned flags, int x, int y) {
  if (tw::panel::EditModeRelease(*this, flags, x, y)) return;
  Point p;
  CVisualOb* ob = GetCapture();
  if (ob)
    p = ContentPointFor(ob, x, y);
  else
    ob = HitAt(x, y, &p);
  if (ob) ob->OnLButtonUp(flags, p.x, p.y);
}

void CWndOb::ReleaseCaptureHolder() {
  // The holder is sent a button release at (0, 0) and has to give up the capture itself; nothing
  // is cleared here. Edit mode is bypassed.
  if (CVisualOb* ob = GetCapture()) ob->OnLButtonUp(0, 0, 0);
}

// A window class that derives from CWndOb has key handlers of the same
// shape as the object's key slots, so keys meant for this object itself go
// to the object's base slots, never back into the window's handlers.
void CWndOb::HostKeyDown(unsigned key, unsigned repeat, unsigned flags) {
  CVisualOb* focus = GetFocus();
  if (focus && focus != this)
    focus->OnKeyDown(key, repeat, flags);
  else
    CVisualOb::OnKeyDown(key, repeat, flags);
}

void CWndOb::HostKeyUp(unsigned key, unsigned repeat, unsigned flags) {
  CVisualOb* focus = GetFocus();
  if (focus && focus != this)
    focus->OnKeyUp(key, repeat, flags);
  else
    CVisualOb::OnKeyUp(key, repeat, flags);
}

void CWndOb::HostChar(unsigned key, unsigned repeat, unsigned flags) {
  CVisualOb* focus = GetFocus();
  // Unlike the key handlers there is no fallback: a character is dropped when no other object has
  // the focus.
  if (focus && focus != this) focus->OnChar(key, repeat, flags);
}

void CWndOb::HostContextMenu(int screenX, int screenY, int x, int y) {
  // The command callback copies this point, so a command receives the place of the original click
  // in the coordinates of the object first hit.
  Point p;
  CVisualOb* ob = HitAt(x, y, &p);
  VisualState* state = GetVisualState();
  if (!ob || !state) return;
  state->menuTarget = ob;
  ob->RequestSelectSelf();
  platform::ui::Menu menu;
  ob->OnContextMenu(menu, p.x, p.y);
  platform::ui::Window* owner = GetHostWnd();
  if (!owner || menu.GetMenuItemCount() == 0) return;
  // The menu target may change while the menu is open (an object deleted
  // meanwhile is forgotten by the state).
  OpenMenuForTarget(*owner, *state, menu, {screenX, screenY},
                    [p](CVisualOb& target, unsigned id) { target.OnCommand(static_cast<int>(id), p.x, p.y); });
}

intptr_t CWndOb::HostToolHitTest(int x, int y) {
  CVisualOb* ob = FindObjectAt(x, y);
  if (!ob || !ob->HasFlags(VOF_HAS_TOOLTIP)) return -1;
  Point origin{0, 0};
  ob->MapPointTo(this, origin);
  Point scroll = GetScrollOffset();
  Rect inHost = ob->GetClientRect().Offset(origin.x - scroll.x, origin.y - scroll.y);
  // The hit is checked again against the object's client rectangle, with the right and bottom
  // edges excluded.
  if (x < inHost.left || x >= inHost.right || y < inHost.top || y >= inHost.bottom) return -1;
  // The address serves as the identity, so moving to another object gives a different tool.
  return reinterpret_cast<intptr_t>(ob);
}

CString CWndOb::HostToolTipText(int x, int y) {
  platform::ui::Window* window = GetWnd();
  if (!window || !window->GetClientRect().Contains({x, y})) return CString();
  CVisualOb* ob = FindObjectAt(x, y);
  if (!ob || !ob->HasFlags(VOF_HAS_TOOLTIP)) return CString();
  // Long hints wrap at this width (the editor's tooltip is shared by all of
  // its windows; setting it again is harmless).
  window->GetContext()->SetToolTipMaxWidth(kToolTipMaxWidth);
  return ob->GetHint();
}

void CWndOb::PaintTiles(CDC& dc) {
  // One editor at a time paints through the tile (recursive: painting may
  // make or end a window object).
  std::lock_guard<std::recursive_mutex> lock(g_tileMutex);
  if (!g_tile || !g_tile->IsCreated()) return;
  CRect c = dc.GetClipBox();
  CDC mem(*g_tile);
  uint32_t background = platform::ui::GetSysColor(platform::ui::COLOR_WINDOW);
  // Tiles start at a multiple of 4 at or before the clip box, not at a multiple of the tile size:
  // a clip from 10 to 300 gives tiles at 8, 136 and 264, the last one 36 wide.
  for (int y = FloorTo(c.top, 4); y < c.bottom; y += kTileSize) {
    for (int x = FloorTo(c.left, 4); x < c.right; x += kTileSize) {
      // The shifted origin lets the children paint in window coordinates while their pixels land
      // at the start of the tile.
      CPoint old = mem.SetViewportOrg(-x, -y);
      int w = std::min(kTileSize, c.right - x), h = std::min(kTileSize, c.bottom - y);
      CRect area(std::max(x, c.left), std::max(y, c.top), x + w, y + h);
      // The previous tile's clip must go first, or this tile would be cut by it as well.
      mem.SelectClipRgn(nullptr);
      mem.IntersectClipRect(area);
      // Pixels no child covers show the window colour, never what the
      // previous tile left in the shared bitmap.
      mem.FillSolidRect(area, background);
      PaintChildren(mem);
      // Source and target use the same coordinates because of the shifted origin. In the example,
      // columns 8 and 9 lie outside area and are not repainted, but the target's clip keeps them
      // off the window.
      dc.BitBlt(x, y, w, h, &mem, x, y, SRCCOPY);
      mem.SetViewportOrg(old);
    }
  }
  mem.SelectClipRgn(nullptr);
}

void CWndOb::TakeSystemFocus() {
  platform::ui::Window* window = GetWnd();
  // Only the window's focus is taken here, and only if it is missing; unlike SetFocus, this does
  // not go through the object tree's focus.
  if (window && !window->HasFocus()) window->SetFocus();
}
