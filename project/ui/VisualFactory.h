// VisualFactory: how document objects make their on-screen objects.
//
// The document layer decides which visual object a module, a container or
// a group box shows in a view and what goes into a module's frame; the
// panel layer (which sits above it) supplies the objects themselves. Each
// document reaches its factory through its panel services
// (VisualFactoryOf); a document without panel services (programs without
// a panel, tests of the document side) makes no visual objects at all.
//
// Visual objects are opaque here (CVisualOb is only declared): everything
// the document side does to one goes through the factory.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "platform/classlib/CString.h"

class CContainer;
class CDocOb;
class CGraphicObject;
class CLine2;
class CPanelBox2;
class CPlug2;
class CUG;
class CVisualOb;
class hasOwnerDrawn;

namespace tw {

// One font style of a skin as panel objects draw with it: pixel size,
// text and background colour (0x00BBGGRR, background -1 transparent),
// style flags and the average character height.
struct SkinFontRecord {
  int32_t size = 0;
  int32_t colour = 0;
  int32_t background = -1;
  int32_t flags = 0;
  int32_t charHeight = 0;
  // Identifies the style while its skin is loaded; never a native font.
  const void* style = nullptr;
};

class IVisualFactory {
public:
  virtual ~IVisualFactory() = default;

  // --- what the document side does to visual objects ---
  // The view kind of the view that shows ob (128 panel, 256 structure).
  virtual int32_t GetViewKind(CVisualOb* ob) = 0;
  // Adds child to parent as an owned child (deleted with the parent), in
  // front of the others or behind them.
  virtual void AddOwnedChild(CVisualOb* parent, CVisualOb* child, bool inFront) = 0;
  virtual void SetFlags(CVisualOb* ob, uint32_t mask, bool on) = 0;
  // The size of ob's client area; 0 by 0 without a panel.
  virtual void GetClientSize(CVisualOb* ob, int32_t& width, int32_t& height) {
    (void)ob;
    width = height = 0;
  }
  // Mouse capture of ob: take it (on) or give it up (off, only when ob
  // holds it); HasCapture tells whether ob holds it.
  virtual void SetCapture(CVisualOb* ob, bool on) { (void)ob, (void)on; }
  virtual bool HasCapture(CVisualOb* ob) {
    (void)ob;
    return false;
  }
  // The style (a lower-case name) of the skin ob draws with; false when
  // ob has no skin.
  virtual bool GetFontRecord(CVisualOb* ob, const CString& style, SkinFontRecord& out) {
    (void)ob, (void)style, (void)out;
    return false;
  }
  // The native window (an X11 window id) of a window-backed ob; 0 for a
  // windowless object, or with no window system (headless).
  virtual unsigned long GetNativeWindow(CVisualOb* ob) {
    (void)ob;
    return 0;
  }

  // --- objects for a module ---
  // The frame of a module that is not a panel control of its own.
  virtual CVisualOb* CreateModuleFrame(CUG* module) = 0;
  // The panel frame of a panel control module; null while the panel has
  // no such frame.
  virtual CVisualOb* CreateControlFrame(CUG* module) {
    (void)module;
    return nullptr;
  }
  // The title bar of a module frame: the module's title in a font style,
  // the disabled icon following the module, icon iconId (0: none), and
  // following the module's title, selection and disabled changes.
  virtual CVisualOb* CreateModuleTitle(CUG* module, const CString& fontStyle, int32_t iconId) = 0;
  // A plain text label.
  virtual CVisualOb* CreateTextLabel(const CString& text) = 0;
  // Label looks (labels only; other objects ignore them).
  virtual void SetLabelLook(CVisualOb* label, bool transparent, bool centred) = 0;
  // The label of a pin in the structure view; null when not available.
  virtual CVisualOb* CreatePlugWindow(CPlug2* plug) {
    (void)plug;
    return nullptr;
  }
  // The picture of a wire in the structure view: a line from its source
  // pin to its destination pin that follows the pins when they move; null
  // when not available.
  virtual CVisualOb* CreateWireWindow(CLine2* wire) {
    (void)wire;
    return nullptr;
  }

  // --- other objects ---
  // The group of a sub-container's controls on its parent's panel; null
  // while the panel has no such group.
  virtual CVisualOb* CreateAutoSizeGroup(CContainer* container) {
    (void)container;
    return nullptr;
  }
  // The drawing of a panel group box.
  virtual CVisualOb* CreatePanelBox(CPanelBox2* box) = 0;
  // The host of an owner-drawn area: made, added to parent at the back
  // and registered with the owner's notifier.
  virtual CVisualOb* CreateOwnerDrawnHost(hasOwnerDrawn* owner, CVisualOb* parent) = 0;
  // The window of a graphic object of an old project; null while the
  // panel has none.
  virtual CVisualOb* CreateGraphicWindow(CGraphicObject* object) {
    (void)object;
    return nullptr;
  }
  // Deletes a visual object nobody took.
  virtual void Delete(CVisualOb* ob) = 0;
};

// The visual factory of the document holding object (through its panel
// services); null when that document has no panel or object is in none.
IVisualFactory* VisualFactoryOf(CDocOb* object);

}  // namespace tw
