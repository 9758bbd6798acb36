// Windows that record what reaches them, for the windowing-layer tests.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/ui/Context.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"

namespace ui_test {

using namespace platform::ui;
// Ours, also where Xlib's Window is in sight.
using platform::ui::Window;

// One event as a line of text, e.g. "ldown 3,4 f=1" or "key 65 f=4000".
class RecordingWindow : public Window {
public:
  explicit RecordingWindow(std::string name = {}) : name(std::move(name)) {}
  ~RecordingWindow() override { Destroy(); }

  std::string name;
  std::vector<std::string> events;
  std::vector<Rect> painted;
  std::vector<Rect> clipBoxes;  // the device context's clip box at each paint
  // Filled over the whole paint area when set (0x00RRGGBB); else nothing
  // is painted.
  bool fill = false;
  uint32_t fillRgb = 0;
  // Drawn in black at textAt (client coordinates) when not empty.
  std::string text;
  Point textAt;
  // Values of the context's key state seen during the last key event.
  bool shiftSeen = false, ctrlSeen = false;

  void OnPaint(PaintEvent& e) override {
    painted.push_back(e.area);
    clipBoxes.push_back(FromRECT(e.dc.GetClipBox()));
    if (fill) e.dc.FillSolidRect(ToCRect(e.area), PixelToColorref(fillRgb));
    if (!text.empty()) {
      e.dc.SetBkMode(TRANSPARENT);
      e.dc.SetTextColor(RGB(0, 0, 0));
      e.dc.TextOut(textAt.x, textAt.y, text);
    }
  }
  void OnLButtonDown(unsigned f, Point p) override { Mouse("ldown", f, p); }
  void OnLButtonUp(unsigned f, Point p) override { Mouse("lup", f, p); }
  void OnLButtonDblClk(unsigned f, Point p) override { Mouse("ldbl", f, p); }
  void OnRButtonDown(unsigned f, Point p) override { Mouse("rdown", f, p); }
  void OnRButtonUp(unsigned f, Point p) override { Mouse("rup", f, p); }
  void OnMouseMove(unsigned f, Point p) override { Mouse("move", f, p); }
  void OnMouseWheel(unsigned f, int d, Point p) override { Mouse(("wheel" + std::to_string(d)).c_str(), f, p); }
  void OnContextMenu(Point s) override { Add("menu " + Pt(s)); }
  void OnKeyDown(unsigned vk, unsigned, unsigned flags) override { Key("keydown", vk, flags); }
  void OnKeyUp(unsigned vk, unsigned, unsigned flags) override { Key("keyup", vk, flags); }
  void OnChar(unsigned ch, unsigned, unsigned) override { Add("char " + std::to_string(ch)); }
  void OnSetFocus(Window*) override { Add("setfocus"); }
  void OnKillFocus(Window*) override { Add("killfocus"); }
  void OnCaptureChanged() override { Add("capturechanged"); }
  void OnTimer(unsigned id) override { Add("timer " + std::to_string(id)); }
  void OnCommand(unsigned id) override {
    Add("command " + std::to_string(id));
    menuTargetDuringCommand = GetContext()->GetMenuTarget();
  }
  void OnSize(int cx, int cy) override { Add("size " + std::to_string(cx) + "x" + std::to_string(cy)); }

  Window* menuTargetDuringCommand = nullptr;

  std::string Take() {
    std::string all;
    for (auto& e : events) all += (all.empty() ? "" : "; ") + e;
    events.clear();
    return all;
  }

protected:
  void Add(std::string e) { events.push_back(std::move(e)); }

private:
  static std::string Pt(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
  static std::string Hex(unsigned v) {
    char b[16];
    snprintf(b, sizeof b, "%x", v);
    return b;
  }
  void Mouse(const char* what, unsigned f, Point p) { Add(std::string(what) + " " + Pt(p) + " f=" + Hex(f)); }
  void Key(const char* what, unsigned vk, unsigned flags) {
    shiftSeen = GetContext()->IsKeyDown(VK_SHIFT);
    ctrlSeen = GetContext()->IsKeyDown(VK_CONTROL);
    Add(std::string(what) + " " + std::to_string(vk) + " f=" + Hex(flags));
  }
};

}  // namespace ui_test
