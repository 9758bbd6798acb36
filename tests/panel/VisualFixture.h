// Small visual objects for the object-tree tests.
#pragma once

#include <string>
#include <vector>

#include "panel/widgets/CPaintObject.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Menu.h"
#include "project/CUG.h"

namespace visual_test {

using platform::ui::Point;
using platform::ui::Rect;

// A windowless container that records what reaches it.
class Ob : public WithChildren<CPaintObject> {
public:
  explicit Ob(Rect r = {}, CUG* owner = nullptr) : WithChildren<CPaintObject>(owner) {
    if (!owner) CVisualOb::SetRect(r);
  }

  bool mouseTarget = true;
  int layer = 100;
  int grid = 1;
  Point preferred{10, 10};
  int presses = 0, doubleClicks = 0;
  Point pressedAt;                // where the last press was, in this object's coordinates
  std::vector<Rect> invalidated;  // rectangles that reached this object
  std::vector<std::string> keys;

  bool IsMouseTarget() override { return mouseTarget; }
  int GetLayer() override { return layer; }
  int GetGridSize() override { return grid; }
  Point GetPreferredSize() override { return preferred; }
  void InvalidateRect(Rect r) override {
    invalidated.push_back(r);
    CPaintObject::InvalidateRect(r);
  }
  void OnLButtonDownSelf(unsigned flags, int x, int y) override {
    ++presses;
    pressedAt = {x, y};
    CPaintObject::OnLButtonDownSelf(flags, x, y);
  }
  void OnLButtonDblClkSelf(unsigned, int, int) override { ++doubleClicks; }
  void OnKeyDownSelf(unsigned key, unsigned repeat, unsigned flags) override {
    keys.push_back("down " + std::to_string(key));
    CPaintObject::OnKeyDownSelf(key, repeat, flags);
  }
};

// The top of a windowless test tree: it holds the input state itself.
class Root : public Ob {
public:
  explicit Root(Rect r = {0, 0, 200, 200}) : Ob(r) { Open(); }
  ~Root() override { DeleteOwnedChildren(); }
  VisualState state;
  VisualState* GetVisualState() override { return &state; }
  int GetViewKind() override { return 128; }
};

// A document module that records the commands it gets.
class Module : public CUG {
public:
  std::vector<int> commands;
  tw::Rect rect;
  void OnCommand(int32_t id) override { commands.push_back(id); }
  tw::Rect GetRect(int32_t) override { return rect; }
  void SetRect(int32_t, const tw::Rect& r) override { rect = r; }
  // One entry, "Cut" (id 7).
  void AddContextMenuItems(platform::ui::Menu* menu, int32_t, int32_t) override { menu->AppendMenu(0, 7, "Cut"); }
};

}  // namespace visual_test
