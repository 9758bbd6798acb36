// SelfDrawingControls: the drawing areas of the self-drawing modules on the
// panel, and the looks their module families register for them.
//
// The modules (envelope editor, SoundFont selectors, keyboard, text
// console, wave-shape editors) handle their own mouse and keys on the
// document side; they reach their areas (size, capture, selection, menus,
// key state) and get painted through the services made here
// (project/ui/OwnerDrawnServices.h), one set per document's panel services.
// How a module looks is its family's own
// code: the family registers a painter for its document class, and the
// standard widgets its frame adds, when it registers its module types; the
// services hand each area to the painter registered for its owner.
// Painters take each module's state as it is and draw it in the skin's
// "tty" font style.
//
// GUI thread only (registration at start-up, before a panel opens).
#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>

#include "platform/gfx/GdiTypes.h"
#include "project/CUG.h"
#include "project/ui/OwnerDrawnServices.h"
#include "project/ui/hasOwnerDrawn.h"

class CDC;
class CVisualOb;
class FontSelection;
class SkinInfo;

namespace tw::panel {

// The owner-drawn services of one document's panel.
std::unique_ptr<IOwnerDrawnServices> MakeOwnerDrawnServices();

// Paints documents of class Doc into an area of w x h pixels. A document
// of a class without a painter of its own takes the painter of the latest
// registered class it derives from (so register a base before the classes
// derived from it). Registering a class again replaces its painter.
template <class Doc>
void RegisterOwnerDrawnPainter(void (*paint)(Doc& doc, SkinInfo* skin, CDC& dc, int w, int h));

// Adds the standard widgets a module of class Module shows in its frame
// (a reading, a row of edit boxes, a text line). Same rules as painters.
template <class Module>
void RegisterFrameWidgets(void (*add)(Module& module, CVisualOb* frame));

// Drawing pieces the painters share: the grid and curve colours of the
// black drawing areas, the height of a line in the selected font, and the
// 6 x 6 square outline a point is marked with (top-left corner at l, t).
inline constexpr COLORREF kGrid = RGB(0, 100, 0);
inline constexpr COLORREF kCurve = RGB(0, 255, 0);
inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline int Trunc(double v) { return static_cast<int>(v); }
int CharHeight(const FontSelection& fs);
void Square(CDC& dc, int l, int t);

namespace detail {

// A look of one class: true when it took the object (the object is of
// that class or derived from it).
using PainterCall = std::function<bool(hasOwnerDrawn*, SkinInfo*, CDC&, int, int)>;
using WidgetsCall = std::function<bool(CUG*, CVisualOb*)>;
void AddPainter(std::type_index type, PainterCall call);
void AddFrameWidgets(std::type_index type, WidgetsCall call);

}  // namespace detail

template <class Doc>
void RegisterOwnerDrawnPainter(void (*paint)(Doc& doc, SkinInfo* skin, CDC& dc, int w, int h)) {
  detail::AddPainter(typeid(Doc), [paint](hasOwnerDrawn* owner, SkinInfo* skin, CDC& dc, int w, int h) {
    Doc* doc = dynamic_cast<Doc*>(owner);
    if (doc) paint(*doc, skin, dc, w, h);
    return doc != nullptr;
  });
}

template <class Module>
void RegisterFrameWidgets(void (*add)(Module& module, CVisualOb* frame)) {
  detail::AddFrameWidgets(typeid(Module), [add](CUG* owner, CVisualOb* frame) {
    Module* module = dynamic_cast<Module*>(owner);
    if (module) add(*module, frame);
    return module != nullptr;
  });
}

}  // namespace tw::panel
