// OwnerDrawnServices: what a self-drawing module asks of the area that shows
// it (project/ui/hasOwnerDrawn.h), and how that area is painted.
//
// The modules live below the panel and see their drawing areas only as
// opaque CVisualOb pointers; the panel services of their document
// (PanelServices.h) hold one IOwnerDrawnServices that answers for them: the area's size, the mouse capture, the
// selection, repainting, pop-up menus, the key state, and the painting of
// each self-drawing module (the panel knows how each one looks), and the
// standard widgets some of these modules add to their frames. In a
// document without panel services (tests of the document side, programs
// without an editor) the modules draw nothing and see no areas.
//
// GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CDC;
class CDocOb;
class CUG;
class CVisualOb;
class hasOwnerDrawn;

namespace tw {

struct OwnerDrawnMenuItem {
  int id = 0;
  std::string text;
  bool checked = false;
};

class IOwnerDrawnServices {
public:
  virtual ~IOwnerDrawnServices() = default;
  // The size of the area in pixels (never below 1 x 1).
  virtual void GetAreaSize(CVisualOb* area, int& width, int& height) = 0;
  virtual void SetCapture(CVisualOb* area) = 0;
  virtual bool HasCapture(CVisualOb* area) = 0;
  virtual void Invalidate(CVisualOb* area) = 0;
  virtual void SetSelected(CVisualOb* area) = 0;
  // The area receives the panel's computer-key presses.
  virtual void SetKeyboardTarget(CVisualOb* area) = 0;
  // Whether a key (a virtual-key code such as Shift or Ctrl) is held.
  virtual bool IsKeyDown(CVisualOb* area, unsigned vk) = 0;
  // Opens a pop-up menu at (x, y) of the area; chosen gets the id of the
  // entry the user chooses, later (the menu stays open while the host's
  // event loop runs), and is not called when nothing is chosen or the area's
  // window went meanwhile.
  virtual void OpenMenu(CVisualOb* area, const std::vector<OwnerDrawnMenuItem>& items, int x, int y,
                        std::function<void(int id)> chosen) = 0;
  // Paints the owner's look into the area.
  virtual void Paint(hasOwnerDrawn* owner, CVisualOb* area, CDC& dc) = 0;
  // Adds the standard widgets a module shows in its frame beside (or
  // instead of) a drawing area: the volt meter's reading, the envelope
  // editor's row of segment boxes, the formula editor's text line.
  virtual void AddFrameWidgets(CUG* module, CVisualOb* frame) {
    (void)module;
    (void)frame;
  }
};

// The owner-drawn services of the document holding module; null when that
// document has no panel or module is in none.
IOwnerDrawnServices* OwnerDrawnServicesOf(CDocOb* module);

// Shorthands that do nothing (or answer a 1 x 1 area) without services.
void AreaSize(CDocOb* module, CVisualOb* area, int& width, int& height);
void PaintOwnerDrawn(hasOwnerDrawn* owner, CVisualOb* area, CDC& dc);
void AddFrameWidgets(CUG* module, CVisualOb* frame);

}  // namespace tw
