// The graphic objects of very old projects, as the document reader needs
// them.
//
// Projects of file version 9 and older keep a container's children as
// graphic objects; wires of versions before 45 are of the old line class,
// and the panel's group boxes of version 9 and older of the old panel-box
// class. The container turns them into their present forms while it reads
// (CLine2 and CPanelBox2, see CContainer) and then lets them go. Here they
// are read; what they show is the panel's (below).
//
// Stream forms (read only; v = file version):
//   CGraphicObject  v > 7: int32 identifier (else -1); the owning container
//                   as an object reference (not kept); the rectangle
//                   (four int32: left, top, right, bottom)
//   CLine           the CGraphicObject fields, then the two pins it joins as
//                   object references, the output-side pin first
//   CPanelBox       the CGraphicObject fields, then the caption (a text)
// An old line learns from the pins that list it in their wire lists
// (tw::IOldWire), so the wire that replaces it is listed by the same pins.
//
// Shown on a panel, a graphic object is a child window at its rectangle.
// The panel's visual factory makes that visual object (CreateVisualObject),
// so this layer never depends on the panel's.
//
// Threads: GUI thread (project loading).
#pragma once

#include <cstdint>
#include <vector>

#include "project/CDocOb.h"
#include "project/CPlug2.h"
#include "platform/classlib/CObject.h"
#include "platform/classlib/CString.h"

class CVisualOb;
namespace tw {
class IVisualFactory;
}

class CGraphicObject : public CObject {
  DECLARE_SERIAL(CGraphicObject)

public:
  CGraphicObject() = default;
  void Serialize(CArchive& ar) override;

  // A new visual object for the graphic object, made by the panel's
  // factory (the caller owns it); null without a factory.
  CVisualOb* CreateVisualObject(tw::IVisualFactory* factory);

  int32_t GetId() const { return m_id; }
  const tw::Rect& GetRect() const { return m_rect; }

private:
  int32_t m_id = -1;
  tw::Rect m_rect{};
};

class CLine : public CGraphicObject, public tw::IOldWire {
  DECLARE_SERIAL(CLine)

public:
  CLine() = default;
  void Serialize(CArchive& ar) override;
  void ListedBy(CPlug2* pin) override { m_listedBy.push_back(pin); }

  // The output-side pin and the other one, as the stream named them (null
  // when it named none).
  CPlug2* GetFirstPlug() const { return m_first; }
  CPlug2* GetSecondPlug() const { return m_second; }
  bool IsListedBy(const CPlug2* pin) const;

private:
  CPlug2* m_first = nullptr;
  CPlug2* m_second = nullptr;
  std::vector<CPlug2*> m_listedBy;  // not owned; only compared
};

class CPanelBox : public CGraphicObject {
  DECLARE_SERIAL(CPanelBox)

public:
  CPanelBox() = default;
  void Serialize(CArchive& ar) override;
  const CString& GetCaption() const { return m_caption; }

private:
  CString m_caption;
};

namespace tw {
// Registers the three classes for creation by name.
void RegisterOldGraphicClasses();
}  // namespace tw
