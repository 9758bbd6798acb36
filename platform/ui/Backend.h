// The interface between a Context and the system that shows its windows.
//
// A back end makes and places native windows, shows what the context painted
// (Present), reads native input and hands it to the context's Dispatch
// functions in top-window coordinates, and runs menus, tooltips and dialogs.
// Everything else (which window an event goes to, capture, focus, double
// clicks, timers, invalidation) is the context's, the same for every back
// end.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Menu.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::ui {

class Context;
class Window;

class Backend {
public:
  virtual ~Backend() = default;

  // The window is in the tree with its rectangle when these are called.
  virtual bool CreateNative(Window& window) = 0;
  virtual void DestroyNative(Window& window) = 0;
  virtual void PlaceNative(Window& window) = 0;    // rectangle changed
  virtual void ShowNative(Window& window) = 0;     // visibility changed
  virtual void RestackNative(Window& window) = 0;  // order among siblings changed
  virtual unsigned long NativeHandle(const Window& window) const = 0;

  // Shows area (client coordinates of window) from src, whose pixel (0, 0)
  // is the area's top-left corner.
  virtual void Present(Window& window, const Rect& area, cairo_surface_t* src) = 0;

  // The top window's client origin on the screen.
  virtual Point TopOrigin() = 0;
  virtual void GrabPointer(Window& window) = 0;
  virtual void UngrabPointer() = 0;
  virtual void FocusNative(Window& window) = 0;

  // Reads pending native input and hands it to the context.
  virtual void PumpNative(Context& context) = 0;

  // Runs a menu at a screen point; the chosen id or 0.
  virtual unsigned TrackMenu(Context& context, const Menu& menu, Point screen) = 0;
  // Opens a menu and returns at once; done gets the chosen id (or 0) when
  // it closes, from the back end's event pump. False when the back end has
  // no such menus (the caller then uses TrackMenu).
  virtual bool OpenMenu(Context& context, const Menu& menu, Point screen, std::function<void(unsigned)> done) {
    (void)context, (void)menu, (void)screen, (void)done;
    return false;
  }
  virtual void ShowToolTip(Context& context, const std::string& text, Point screen, int maxWidth) = 0;
  virtual void HideToolTip() = 0;
  // Runs a file chooser; the chosen path or nothing when cancelled.
  virtual std::optional<std::string> RunFileDialog(Context& context, const FileDialogRequest& request) = 0;
  // Shows a message with an OK button; does not wait for it.
  virtual void ShowMessage(Context& context, const std::string& text, const std::string& caption) = 0;
};

}  // namespace platform::ui
