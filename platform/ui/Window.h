// Window: one rectangle of the editor's window tree.
//
// A Window is created inside a Context (one per editor, see Context.h),
// either as the context's top window (no parent: inside the host's window,
// or at the origin of the headless screen) or as a child of another window
// of the same context. Its rectangle is in its parent's client coordinates;
// children are kept back to front, the last one on top, and clip nothing of
// each other's area but cover their parent.
//
// Input reaches a window through its virtual handlers, the shapes of the
// Windows messages the system's code handles: mouse handlers get the MK_*
// flags and the point in client coordinates, key handlers the virtual-key
// code, repeat count and key flags (Input.h), OnContextMenu a screen point.
// The context decides who gets an event: the window under the mouse unless
// a window holds the capture, the focus window (else the top window) for
// keys.
//
// Painting is by invalidation: InvalidateRect marks an area, and the
// context's next Pump (or UpdateWindow) calls OnPaint once with the union of
// what was marked. The area is cleared to the window's background colour
// before OnPaint runs, so a window that paints nothing shows that colour and
// never pixels another window left.
//
// A Window may be destroyed from inside one of its own handlers; the
// context checks after each handler that the window still lives.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/CDC.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"

namespace platform::ui {

class Context;

// Window styles.
enum : unsigned {
  // Presses close together in time and place give OnLButtonDblClk and
  // OnRButtonDblClk (the class style of windows that want double clicks).
  kStyleDoubleClicks = 0x1,
  // The window shows tooltips: OnToolHitTest names the tool under the mouse
  // and OnToolTipText gives its text when the mouse rests there.
  kStyleToolTips = 0x2,
};

// What OnPaint draws into.
struct PaintEvent {
  // A device context whose logical coordinates are the window's client
  // coordinates, clipped to area (its clip box).
  CDC& dc;
  // The update rectangle in client coordinates, already cleared to the
  // window's background colour.
  Rect area;
};

inline CRect ToCRect(const Rect& r) { return CRect(r.left, r.top, r.right, r.bottom); }
inline Rect FromRECT(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Back-end data of one window (a native window, an offscreen surface).
struct NativePeer {
  virtual ~NativePeer() = default;
};

class Window {
public:
  Window();
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Creates the window at rect (parent's client coordinates) and shows it.
  // parent null: the context's top window (one per context). False when the
  // window exists already, the parent is not a created window of the same
  // context, the context has a top window already, or the back end failed.
  bool Create(Context& context, Window* parent, const Rect& rect, unsigned style = 0);
  // Destroys the children (front first), calls OnDestroy, forgets the
  // window's focus, capture, timers and menu or keyboard targeting, and
  // takes the window out of the tree. The parent repaints the area. Classes
  // that override OnDestroy call Destroy in their own destructor.
  void Destroy();
  bool IsCreated() const { return context_ != nullptr; }

  Context* GetContext() const { return context_; }
  Window* GetParent() const { return parent_; }
  Window* GetTopWindow();
  // Children from the back to the front.
  const std::vector<Window*>& Children() const { return children_; }
  unsigned GetStyle() const { return style_; }
  // The native window id (an X11 Window), 0 when there is none (headless).
  unsigned long NativeHandle() const;

  // Placement.
  Rect GetRect() const { return rect_; }
  Rect GetClientRect() const { return rect_.AtOrigin(); }
  // Moves or sizes the window: the parent repaints the union of the old and
  // the new rectangle, the window repaints itself, OnSize follows a change
  // of size.
  void SetRect(const Rect& rect);
  void Show(bool show);
  bool IsVisible() const { return visible_; }
  // Visible with every ancestor.
  bool IsShown() const;
  void BringToTop();
  void SendToBottom();

  // Coordinates.
  Point ClientToTop(Point p) const;
  Point TopToClient(Point p) const;
  Point ClientToScreen(Point p) const;
  Point ScreenToClient(Point p) const;

  // Painting.
  void Invalidate() { InvalidateRect(GetClientRect()); }
  void InvalidateRect(const Rect& rect);
  // The area marked for the next paint (client coordinates), empty when none.
  Rect GetUpdateRect() const { return update_; }
  // Paints the marked area now.
  void UpdateWindow();
  // Windows colour value 0x00BBGGRR; COLOR_WINDOW by default.
  void SetBackgroundColor(uint32_t colorref);
  uint32_t GetBackgroundColor() const { return background_; }

  // Mouse capture and keyboard focus within the context.
  void SetCapture();
  void ReleaseCapture();
  bool HasCapture() const;
  void SetFocus();
  bool HasFocus() const;

  // OnTimer(id) every ms milliseconds (of the context's clock), from Pump.
  // Setting an id again restarts it.
  void SetTimer(unsigned id, unsigned ms);
  void KillTimer(unsigned id);

  // Shows the menu at a screen point and waits for the user's choice. The
  // window is the context's menu target meanwhile. The chosen id is sent to
  // OnCommand unless TPM_RETURNCMD is given; returns the id, 0 when the menu
  // was dismissed.
  unsigned TrackPopupMenu(const Menu& menu, Point screen, unsigned flags = TPM_RIGHTBUTTON);

  // Handlers.
  virtual void OnPaint(PaintEvent&) {}
  virtual void OnLButtonDown(unsigned /*flags*/, Point) {}
  virtual void OnLButtonUp(unsigned, Point) {}
  virtual void OnLButtonDblClk(unsigned, Point) {}
  virtual void OnRButtonDown(unsigned, Point) {}
  virtual void OnRButtonUp(unsigned, Point) {}
  virtual void OnRButtonDblClk(unsigned, Point) {}
  virtual void OnMButtonDown(unsigned, Point) {}
  virtual void OnMButtonUp(unsigned, Point) {}
  virtual void OnMouseMove(unsigned, Point) {}
  // delta in WHEEL_DELTA units per notch, positive away from the user.
  virtual void OnMouseWheel(unsigned /*flags*/, int /*delta*/, Point) {}
  // After a right-button release over the window. By default a child
  // passes the request to its parent.
  virtual void OnContextMenu(Point screen);
  virtual void OnKeyDown(unsigned /*vk*/, unsigned /*repeat*/, unsigned /*flags*/) {}
  virtual void OnKeyUp(unsigned, unsigned, unsigned) {}
  virtual void OnChar(unsigned /*ch*/, unsigned /*repeat*/, unsigned /*flags*/) {}
  virtual void OnSetFocus(Window* /*previous*/) {}
  virtual void OnKillFocus(Window* /*next*/) {}
  // The window lost the capture (released, or taken by another window).
  virtual void OnCaptureChanged() {}
  virtual void OnTimer(unsigned /*id*/) {}
  virtual void OnCommand(unsigned /*id*/) {}
  virtual void OnSize(int /*cx*/, int /*cy*/) {}
  virtual void OnDestroy() {}
  // Tooltips (kStyleToolTips): the tool under a client point, -1 for none;
  // the tip shows when the mouse rests on one tool and changes with it.
  virtual intptr_t OnToolHitTest(Point) { return -1; }
  // The text of the tool under the point (Windows-1252); empty shows nothing.
  virtual std::string OnToolTipText(Point) { return {}; }

  // Back-end data; for the back ends only.
  NativePeer* Peer() const { return peer_.get(); }
  void SetPeer(std::unique_ptr<NativePeer> peer) { peer_ = std::move(peer); }
  // A token that expires when the window object is deleted.
  std::weak_ptr<int> LifeToken() const { return life_; }
  // Takes and clears the marked area (the context paints it).
  Rect TakeUpdateRect();

private:
  void Unlink();

  Context* context_ = nullptr;
  Window* parent_ = nullptr;
  std::vector<Window*> children_;
  Rect rect_;
  Rect update_;
  unsigned style_ = 0;
  bool visible_ = false;
  uint32_t background_ = 0xFFFFFF;
  std::unique_ptr<NativePeer> peer_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace platform::ui
