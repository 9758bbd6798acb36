/*
 * Reads the graphic objects of old projects, each derived class taking the shared base fields
 * first and then its own. The order of the reads is the stream format, so a read may not be moved
 * or dropped, even where its result is unused. The base Serialize throws on a storing archive,
 * which stops the derived classes too before they touch the stream.
 */
#include "project/app/doc/panel/CGraphicObject.h"

#include <algorithm>

#include "platform/classlib/CArchive.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "project/ui/VisualFactory.h"
#include "project/app/doc/CContainer.h"

IMPLEMENT_SERIAL(CGraphicObject, CObject, 1)
IMPLEMENT_SERIAL(CLine, CGraphicObject, 1)
IMPLEMENT_SERIAL(CPanelBox, CGraphicObject, 1)

CVisualOb* CGraphicObject::CreateVisualObject(tw::IVisualFactory* factory) {
  return factory ? factory->CreateGraphicWindow(this) : nullptr;
}

void CGraphicObject::Serialize(CArchive& ar) {
  if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly);
  // Reset first, because streams of version 7 and older go straight on to the container reference.
  m_id = -1;
  if (GetArchiveVersion() > 7) ar >> m_id;
  (void)tw::ReadLinkedObject(ar, RUNTIME_CLASS(CContainer));
  ar >> m_rect.left >> m_rect.top >> m_rect.right >> m_rect.bottom;
}

void CLine::Serialize(CArchive& ar) {
  CGraphicObject::Serialize(ar);
  m_first = static_cast<CPlug2*>(tw::ReadLinkedObject(ar, RUNTIME_CLASS(CPlug2)));
  m_second = static_cast<CPlug2*>(tw::ReadLinkedObject(ar, RUNTIME_CLASS(CPlug2)));
}

bool CLine::IsListedBy(const CPlug2* pin) const {
  return std::find(m_listedBy.begin(), m_listedBy.end(), pin) != m_listedBy.end();
}

void CPanelBox::Serialize(CArchive& ar) {
  CGraphicObject::Serialize(ar);
  ar >> m_caption;
}

namespace tw {
void RegisterOldGraphicClasses() {
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(CGraphicObject));
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(CLine));
  CRuntimeClass::RegisterClass(RUNTIME_CLASS(CPanelBox));
}
}  // namespace tw
