// The windowing layer: one Context per editor window.
//
// An editor (one plug-in instance's window) owns a Context and creates its
// top Window in it; every child window of that editor lives in the same
// context. The context holds the editor's input state, so that two editors
// in one process (two instances of a plug-in) never share it: the focus
// window, the capture window, the menu target (the window whose popup menu
// is open), the keyboard target (a window that also receives every key-down
// and key-up another window gets), the state of keys and buttons, the
// last press for double clicks, the timers and the tooltip. A pointer for
// the layer above (ClientData) lets it keep its own per-editor state here.
//
// Two back ends sit behind the same interface:
// - headless (CreateHeadless): windows are nodes with rectangles and
//   offscreen surfaces; tests inject input, answer menus and dialogs from a
//   queue and save snapshots as PNG (HeadlessBackend.h);
// - X11 (CreateX11): the top window is a child of the window the host
//   passed to effEditOpen, on a display connection of the context's own;
//   events are read when the host's idle calls reach Pump, without a thread
//   of the layer's own (X11Backend.h).
//
// Pump is the editor's idle work: native events, due timers, the tooltip
// delay, then painting of every marked window, parents before children.
// An editor uses the layer like this:
//   open(parent)  ctx = Context::CreateX11(parentWindowId, &error);  (or CreateHeadless())
//                 top.Create(*ctx, nullptr, {0, 0, width, height});
//   idle()        ctx->Pump();
//   close()       top.Destroy(); ctx.reset();
//
// Time is the context's millisecond clock (the steady clock by default; a
// test injects its own). It is a wrapping 32-bit count: every comparison is
// by unsigned difference, so nothing goes wrong when it wraps.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/GdiObjects.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Input.h"

namespace platform::ui {

class HeadlessBackend;
class Window;

class Context {
public:
  // screenOrigin: where the top window's client area lies on the headless
  // screen.
  static std::unique_ptr<Context> CreateHeadless(Point screenOrigin = {});
  // Connects to the X display ($DISPLAY, or displayName when given) for a
  // top window inside the host's window parent. Null with a reason in error
  // when there is no display or the parent window does not exist.
  static std::unique_ptr<Context> CreateX11(unsigned long parent, std::string* error = nullptr,
                                            const char* displayName = nullptr);

  explicit Context(std::unique_ptr<Backend> backend);
  ~Context();  // destroys the top window when it still exists
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  Backend& GetBackend() { return *backend_; }
  // The headless back end, or null.
  HeadlessBackend* Headless() { return headless_; }

  Window* GetTopWindow() const { return top_; }
  Window* GetFocus() const { return focus_; }
  Window* GetCapture() const { return capture_; }
  Window* GetMenuTarget() const { return menuTarget_; }
  Window* GetKeyboardTarget() const { return keyboardTarget_; }
  void SetKeyboardTarget(Window* window) { keyboardTarget_ = window; }
  void SetFocus(Window* window);  // null: nobody
  void SetCapture(Window* window);
  void ReleaseCapture();

  void* GetClientData() const { return clientData_; }
  void SetClientData(void* data) { clientData_ = data; }

  // The context's clock in milliseconds (wrapping 32-bit).
  uint32_t Now() const;
  void SetClock(std::function<uint32_t()> clock) { clock_ = std::move(clock); }
  // Two presses of the same button on the same window less than this many
  // milliseconds apart (and at most 2 pixels apart) make a double click.
  void SetDoubleClickTime(uint32_t ms) { doubleClickMs_ = ms; }
  uint32_t GetDoubleClickTime() const { return doubleClickMs_; }
  // Milliseconds the mouse rests on a tool before its tip shows.
  void SetToolTipDelay(uint32_t ms) { tipDelayMs_ = ms; }
  // Tips wider than this many pixels wrap.
  void SetToolTipMaxWidth(int pixels) { tipMaxWidth_ = pixels; }

  // Key state, as Windows' GetKeyState reports it: the high bit (negative)
  // while the key is down. Mouse buttons are VK_LBUTTON etc.
  int16_t GetKeyState(unsigned vk) const;
  bool IsKeyDown(unsigned vk) const { return GetKeyState(vk) < 0; }

  // The idle work (see above).
  void Pump();
  void FireTimers();
  void PaintPending();
  // Paints the marked area of one window now.
  void PaintWindow(Window& window);

  // Where the mouse was at the last mouse event, on the screen.
  Point GetCursorPos();

  // The visible window under a point of the top window, the deepest and
  // front-most; null outside the top window.
  Window* WindowAt(Point top) const;
  // The tooltip shown now ("" when none).
  const std::string& GetToolTipText() const { return tipText_; }

  // Dialogs, run by the back end.
  std::optional<std::string> RunFileDialog(const FileDialogRequest& request);
  void ShowMessage(const std::string& text, const std::string& caption = {});

  // Native input, handed in by the back ends in top-window coordinates.
  void DispatchMouseButton(MouseButton button, bool down, Point top, unsigned modifiers);
  void DispatchMouseMove(Point top, unsigned modifiers);
  void DispatchWheel(int delta, Point top, unsigned modifiers);
  // scanFlags: the scan code and KF_EXTENDED bits of the flags word.
  void DispatchKey(bool down, unsigned vk, unsigned modifiers, unsigned scanFlags = 0);
  void DispatchChar(unsigned ch, unsigned modifiers);
  // The mouse left the editor: a pending tooltip is dropped.
  void DispatchMouseLeave();

  // For Window only.
  void Attach(Window& window);
  void Detach(Window& window);
  void SetTimer(Window& window, unsigned id, unsigned ms);
  void KillTimer(Window& window, unsigned id);
  unsigned TrackPopupMenu(Window& owner, const Menu& menu, Point screen, unsigned flags);
  // Opens a menu without waiting for it: chosen gets the id (0 when none
  // was chosen) when it closes. On a back end whose menus are answered at
  // once (headless) that is before this returns; on X11 it is from a later
  // Pump, so the host's event loop runs while the menu is open. The caller
  // makes sure chosen still has something to act on.
  void OpenPopupMenu(Window& owner, const Menu& menu, Point screen, std::function<void(unsigned)> chosen);

private:
  struct Timer {
    Window* window;
    unsigned id;
    uint32_t interval;
    uint32_t due;
  };
  struct LastPress {
    Window* window = nullptr;
    MouseButton button = MouseButton::Left;
    uint32_t time = 0;
    Point top;
  };

  void SetModifiers(unsigned modifiers);
  unsigned MouseFlags() const;
  void SetKey(unsigned vk, bool down);
  Window* MouseTarget(Point top) const;
  void TrackToolTip(Window* window, Point top);
  void HideToolTip();
  void PaintTree(Window& window);

  std::unique_ptr<Backend> backend_;
  HeadlessBackend* headless_ = nullptr;
  Window* top_ = nullptr;
  Window* focus_ = nullptr;
  Window* capture_ = nullptr;
  Window* menuTarget_ = nullptr;
  Window* keyboardTarget_ = nullptr;
  void* clientData_ = nullptr;

  std::function<uint32_t()> clock_;
  uint32_t doubleClickMs_ = 500;
  LastPress lastPress_;
  Point lastMouse_;  // top-window coordinates
  uint8_t keys_[256] = {};
  std::vector<Timer> timers_;

  // Tooltip tracking.
  uint32_t tipDelayMs_ = 500;
  int tipMaxWidth_ = 300;
  Window* tipWindow_ = nullptr;
  intptr_t tipTool_ = -1;
  Point tipPoint_;
  uint32_t tipSince_ = 0;
  bool tipPending_ = false;
  std::string tipText_;

  // Painting buffer, grown to the largest area painted.
  CBitmap scratch_;

  friend class HeadlessBackend;
};

}  // namespace platform::ui
