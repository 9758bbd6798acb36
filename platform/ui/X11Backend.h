// The X11 back end (Xlib with cairo-xlib).
//
// Each context has a display connection of its own, so two editors in one
// process never read each other's events. The top window is a child of the
// window the host passed to effEditOpen; every child window is an X window
// of its own, inside its parent's, with the layer's window colour as its
// background. Nothing runs on a thread of its own: Context::Pump, called
// from the host's idle, reads the pending events.
//
// - Mouse: presses, releases and motion are turned into points of the top
//   window and hit-tested by the context; buttons 4 and 5 are the wheel.
//   SetCapture grabs the pointer for the capturing window.
// - Keys: key codes become Windows virtual keys, the key's scan code goes
//   into the flags, auto-repeat is detected (the X server is asked not to
//   send fake releases), characters come from the keyboard map as
//   Windows-1252 bytes.
// - Popup menus and tooltips are override-redirect windows; a menu runs a
//   modal loop until it is chosen or dismissed, repainting the editor
//   meanwhile.
// - File dialogs run zenity or kdialog (argument vectors, no shell) and,
//   when neither is installed, a small dialog of the layer's own in a
//   top-level window; messages show in such a window without blocking.
//
// X errors on the layer's connections (a host that destroyed its window
// before closing the editor, say) are ignored by an error handler that is
// installed while a connection is open and passes every other connection's
// errors to the handler it replaced.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Backend.h"

union _XEvent;  // Xlib's XEvent

namespace platform::ui {

class X11Backend : public Backend {
public:
  struct Impl;
  explicit X11Backend(std::unique_ptr<Impl> impl);
  ~X11Backend() override;

  // The X11 back end of a context, or null.
  static X11Backend* Of(Context& context);
  // Programs tried for file dialogs, in order (zenity and kdialog by
  // default); an empty list always uses the layer's own dialog.
  void SetChoosers(std::vector<std::string> programs);
  // The connection's file descriptor, for callers that wait on it.
  int ConnectionFd() const;

  bool CreateNative(Window& window) override;
  void DestroyNative(Window& window) override;
  void PlaceNative(Window& window) override;
  void ShowNative(Window& window) override;
  void RestackNative(Window& window) override;
  unsigned long NativeHandle(const Window& window) const override;
  void Present(Window& window, const Rect& area, cairo_surface_t* src) override;
  Point TopOrigin() override;
  void GrabPointer(Window& window) override;
  void UngrabPointer() override;
  void FocusNative(Window& window) override;
  void PumpNative(Context& context) override;
  unsigned TrackMenu(Context& context, const Menu& menu, Point screen) override;
  bool OpenMenu(Context& context, const Menu& menu, Point screen, std::function<void(unsigned)> done) override;
  // True while a menu is open.
  bool MenuOpen() const;
  void ShowToolTip(Context& context, const std::string& text, Point screen, int maxWidth) override;
  void HideToolTip() override;
  std::optional<std::string> RunFileDialog(Context& context, const FileDialogRequest& request) override;
  void ShowMessage(Context& context, const std::string& text, const std::string& caption) override;

private:
  // Closes the open menu (if any) and answers its caller with chosen.
  void CloseMenu(unsigned chosen = 0);
  // Gives an event to the open menu; true when it was the menu's.
  bool MenuEvent(const ::_XEvent& ev);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::ui
