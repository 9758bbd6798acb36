// The headless back end: windows without a display.
//
// Every window keeps an offscreen 32-bit surface of its size, cleared to its
// background colour when it is made or resized; painting lands there. A
// snapshot composes the tree (each window over its parent, children back
// to front, clipped to their parents) into one image, which can be saved as
// PNG.
//
// Tests drive it: Inject* hands mouse and key events to the context as a
// display would (points in top-window coordinates, modifier keys held;
// a key-down also gives the character Windows would translate it to), menus
// take their answers from a queue the test fills and keep what they showed,
// file dialogs likewise, and messages are collected.
//
// A menu that must answer before its caller goes on (TrackMenu) is
// dismissed when no answer is queued. A menu opened without waiting (a
// drop-down list) with no answer queued stays open, as on a display: the
// snapshot paints it over the windows, and the next input is its own (a
// click on an entry chooses it, Up, Down and Return choose by keys, a
// press elsewhere, the wheel or Escape dismiss it and do nothing else).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Backend.h"
#include "platform/ui/Input.h"
#include "platform/ui/MenuLayout.h"

namespace platform::ui {

class HeadlessBackend : public Backend {
public:
  explicit HeadlessBackend(Point screenOrigin) : origin_(screenOrigin) {}
  ~HeadlessBackend() override = default;

  // Test input, in top-window coordinates.
  void InjectMouseDown(Context& context, MouseButton button, Point top, unsigned modifiers = kModNone);
  void InjectMouseUp(Context& context, MouseButton button, Point top, unsigned modifiers = kModNone);
  void InjectClick(Context& context, MouseButton button, Point top, unsigned modifiers = kModNone);
  void InjectMouseMove(Context& context, Point top, unsigned modifiers = kModNone);
  void InjectWheel(Context& context, int delta, Point top, unsigned modifiers = kModNone);
  // Key-down, then the character the key gives (CharFromKey), if any.
  void InjectKeyDown(Context& context, unsigned vk, unsigned modifiers = kModNone);
  void InjectKeyUp(Context& context, unsigned vk, unsigned modifiers = kModNone);

  // Answers for the next menus: the id to choose (0 dismisses).
  void QueueMenuAnswer(unsigned id) { menuAnswers_.push_back(id); }
  // Menus shown so far, with their screen points.
  struct ShownMenu {
    Menu menu;
    Point screen;
  };
  const std::vector<ShownMenu>& ShownMenus() const { return shownMenus_; }
  // The menu left open (see above), its place in top-window coordinates,
  // and its closing with an answer for its caller.
  bool MenuOpen() const { return openMenu_ != nullptr; }
  Rect OpenMenuRect() const;
  void CloseMenu(unsigned chosen = 0);
  // Answers for the next file dialogs (nothing: cancelled).
  void QueueFileAnswer(std::optional<std::string> path) { fileAnswers_.push_back(std::move(path)); }
  const std::vector<FileDialogRequest>& FileRequests() const { return fileRequests_; }
  struct ShownMessage {
    std::string text, caption;
  };
  const std::vector<ShownMessage>& Messages() const { return messages_; }
  // The tooltip on show and where.
  const std::string& ToolTip() const { return tip_; }
  Point ToolTipPoint() const { return tipPoint_; }
  // The width at which the tooltip shown last wraps.
  int ToolTipMaxWidth() const { return tipMaxWidth_; }

  // The top window and everything in it as one RGB24 image (the caller
  // destroys it); null without a top window.
  cairo_surface_t* Snapshot(Context& context);
  // Writes the snapshot as PNG; false when it could not be written.
  bool SavePng(Context& context, const std::string& path);
  // The colour of one pixel of the snapshot as 0x00RRGGBB.
  static uint32_t PixelAt(cairo_surface_t* image, int x, int y);

  // Backend.
  bool CreateNative(Window& window) override;
  void DestroyNative(Window&) override {}
  void PlaceNative(Window& window) override;
  void ShowNative(Window&) override {}
  void RestackNative(Window&) override {}
  unsigned long NativeHandle(const Window&) const override { return 0; }
  void Present(Window& window, const Rect& area, cairo_surface_t* src) override;
  Point TopOrigin() override { return origin_; }
  void GrabPointer(Window&) override {}
  void UngrabPointer() override {}
  void FocusNative(Window&) override {}
  void PumpNative(Context&) override {}
  unsigned TrackMenu(Context& context, const Menu& menu, Point screen) override;
  bool OpenMenu(Context& context, const Menu& menu, Point screen, std::function<void(unsigned)> done) override;
  void ShowToolTip(Context& context, const std::string& text, Point screen, int maxWidth) override;
  void HideToolTip() override { tip_.clear(); }
  std::optional<std::string> RunFileDialog(Context& context, const FileDialogRequest& request) override;
  void ShowMessage(Context& context, const std::string& text, const std::string& caption) override;

private:
  Point origin_;
  std::deque<unsigned> menuAnswers_;
  std::vector<ShownMenu> shownMenus_;
  struct OpenMenuState {
    Menu menu;
    MenuLayout layout;
    Rect place;  // top-window coordinates
    std::function<void(unsigned)> done;
    int hover = -1;
    bool pressed = false, moved = false;
  };
  std::unique_ptr<OpenMenuState> openMenu_;
  bool swallowRelease_ = false;  // the press that dismissed a menu was the menu's
  // Input while a menu is open; true when the menu took it.
  enum { kMenuPress, kMenuRelease, kMenuMove, kMenuWheel };
  bool MenuMouse(int kind, Point top);
  bool MenuKey(unsigned vk);
  std::deque<std::optional<std::string>> fileAnswers_;
  std::vector<FileDialogRequest> fileRequests_;
  std::vector<ShownMessage> messages_;
  std::string tip_;
  Point tipPoint_;
  int tipMaxWidth_ = 0;
};

}  // namespace platform::ui
