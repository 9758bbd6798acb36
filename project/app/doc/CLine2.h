// CLine2: a wire of the project.
//
// A wire is a document object, a child of its container, that joins an
// output-side pin of one module to an input-side pin of another. Both pins
// list the wire (CPlug2's wire list, through tw::IWire); the container
// keeps its wires after all its other children; the graph build turns
// every wire between enabled modules into one engine connection.
//
// Stream (read only; v = file version): v > 36: the CDocOb part (module
// type; before 94811 a missing type becomes "Line"); then the source pin
// and the destination pin as object references of class CPlug2. The pins
// list the wire from their own stream records; the wire does not register
// itself while being read. A wire read without one of its pins joins
// nothing: its container drops it at load (CContainer).
//
// Threads: GUI thread only.
#pragma once

#include "project/CDocOb.h"
#include "project/CPlug2.h"

class CLine;

class CLine2 : public CDocOb, public tw::IWire {
  DECLARE_SERIAL(CLine2)

public:
  // By class name (the reader): no pins yet.
  CLine2();
  // Joins two pins: the first becomes the source unless it is an input or
  // the second is an output; both pins then list the wire.
  CLine2(CPlug2* a, CPlug2* b);
  // From a wire of the old line class: its first pin becomes the source,
  // its second the destination, as they are; neither pin is told (the
  // container lists the new wire where the old one was listed).
  explicit CLine2(const CLine& old);
  ~CLine2() override;

  void Serialize(CArchive& ar) override;

  CString GetTitle() override { return "Line"; }
  // The structure view (256) shows the wire as a line between its pins
  // (made by the document's visual factory); other views show nothing.
  CVisualOb* CreateVisualObject(int32_t kind) override;
  tw::Rect GetRect(int32_t kind) override { return kind == tw::VK_STRUCTURE ? m_rect : tw::Rect{}; }
  void SetRect(int32_t kind, const tw::Rect& r) override {
    if (kind == tw::VK_STRUCTURE && !(r == m_rect)) m_rect = r;
  }
  bool IsSelectedForCopy() override;

  // tw::IWire
  CPlug2* GetSourcePlug() override { return m_source; }
  CPlug2* GetDestPlug() override { return m_dest; }
  void NotifyWire(int32_t code, intptr_t data) override { Notify(code, data); }
  void DeleteWire() override;

  // A pin deleting all its wires: the wire leaves that pin alone when it
  // goes.
  void ForgetPlug(CPlug2* plug) override;
  // Marks the wire as part of a reported feedback path.
  void Highlight();
  bool IsHighlighted() const { return m_highlighted != 0; }
  bool HasBothPlugs() const { return m_source && m_dest; }

private:
  void SetLineType();

  CPlug2* m_source = nullptr;
  CPlug2* m_dest = nullptr;
  int32_t m_highlighted = 0;
  tw::Rect m_rect{};
};

namespace tw {
// Registers CLine2 with the class library and as the pins' wire class.
void RegisterWireClass();
}  // namespace tw
