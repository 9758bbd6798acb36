// CWndOb: a visual object backed by a child window of the editor.
//
// A window-backed class derives from platform::ui::Window and CWndOb; the
// object finds its window part with GetWnd. A CWndOb that hosts windowless
// children turns its window's mouse, key, menu and tooltip messages into
// calls on the object tree (the Host* services) and paints that tree
// through the tile painter: every windowless child of the window is drawn
// into one shared 128 x 128 tile, tile by tile across the update area, and
// each tile is copied to the window.
//
// The top object of an editor's tree is a CWndOb without a parent object:
// it keeps the editor's input state (VisualState) and hangs it on its
// window's context, so every object of the tree, and nothing of another
// editor, reaches it.
//
// Its editor's GUI thread. The shared tile is guarded: editors of several
// instances may run on threads of their own.
#pragma once

#include <memory>

#include "panel/CVisualOb.h"
#include "platform/gfx/GdiObjects.h"

class CWndOb : public CVisualOb {
public:
  // Side of the shared tile in pixels.
  static constexpr int kTileSize = 128;
  // Tooltips of the objects wrap at this width in pixels.
  static constexpr int kToolTipMaxWidth = 128;

  CWndOb();
  ~CWndOb() override;

  // The window part of this object, or null when the object has none.
  platform::ui::Window* GetWnd();

  CWndOb* AsWndOb() override { return this; }
  VisualState* GetVisualState() override;
  platform::ui::Window* GetHostWnd() override;
  Point LocalToHost(Point p) override;
  void SetCapture() override;
  void Invalidate(bool erase) override;
  void OnBroughtToFront() override;
  void OnSentToBack() override;
  void SetFocus() override;
  void MoveBy(int dx, int dy) override;
  void Close() override;
  void SetRect(const Rect& r) override;
  Rect GetClientRect() override;
  void InvalidateRect(Rect r) override;
  // Scrolls the contents towards a point near the edge during a drag;
  // returns the amount scrolled ((0, 0): no scrolling).
  virtual Point AutoScroll(Point) { return {}; }

  // Host services; points are client points of the host window.
  void HostMouseMove(unsigned flags, int x, int y);
  void HostLButtonDown(unsigned flags, int x, int y);
  void HostLButtonUp(unsigned flags, int x, int y);
  void ReleaseCaptureHolder();
  void HostKeyDown(unsigned key, unsigned repeat, unsigned flags);
  void HostKeyUp(unsigned key, unsigned repeat, unsigned flags);
  void HostChar(unsigned key, unsigned repeat, unsigned flags);
  // Fills the context menu of the object under (x, y) and tracks it at the
  // screen point; the chosen command goes to that object.
  void HostContextMenu(int screenX, int screenY, int x, int y);
  // The tooltip tool under a client point (the hit object's identity), -1
  // when no object with a tooltip is there.
  intptr_t HostToolHitTest(int x, int y);
  // The tip text of the object under a client point ("" when none or
  // outside the window's client area).
  CString HostToolTipText(int x, int y);
  // Paints the windowless children into dc (clipped to the update area).
  void PaintTiles(CDC& dc);
  void TakeSystemFocus();
  // GetRect in the client coordinates of the hosting window.
  Rect GetRectInHost();
  // A client point of the window in ob's coordinates (the content point,
  // with the scroll offset, mapped into ob).
  Point ContentPointFor(CVisualOb* ob, int x, int y);
  // Creates the window part inside the window that hosts the parent, at
  // GetRectInHost; false when there is no window part, it exists already,
  // or there is no hosting window.
  bool CreateInHost(unsigned style);

  // The number of live window objects (they share the tile).
  static int TileUsers();
  static CBitmap* SharedTile();

protected:
  // Creates the editor's input state when this object tops a tree and its
  // window's context has none yet; Destroy forgets it.
  void AttachVisualState();
  void DetachVisualState();

private:
  // The object under a client point and the point in its coordinates.
  CVisualOb* HitAt(int x, int y, Point* local);

  std::unique_ptr<VisualState> ownState_;
};
