/*
 * Implements a group box whose state is a title and one panel rectangle, loaded from an archive or
 * changed through setters that notify listeners. The "Title" parameter is bound to SetTitle, so a
 * rename through it sends the same notification as a direct call.
 */
#include "project/app/doc/panel/CPanelBox2.h"

#include "base/Notifier.h"
#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "project/FileVersion.h"
#include "project/ui/VisualFactory.h"

IMPLEMENT_SERIAL(CPanelBox2, CDocOb, 1)

CPanelBox2::CPanelBox2(Module_Info* type)
    : CDocOb(type), m_titleParameter(this, "Title", &CPanelBox2::SetTitle, &CPanelBox2::GetTitle, false, "") {}

// Detaching in this destructor body means the title and rectangle still exist while listeners are
// being told.
CPanelBox2::~CPanelBox2() { DetachAll(NC_GOING_AWAY); }

void CPanelBox2::Serialize(CArchive& ar) {
  if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly);
  // In these old streams the title comes first; calling the base here would consume its bytes.
  if (GetArchiveVersion() <= 40)
    m_type = ModuleRegistry::Instance().GetModuleInfo("Panel Group");
  else
    CDocOb::Serialize(ar);
  ar >> m_title;
  ar >> m_panelRect.left >> m_panelRect.top >> m_panelRect.right >> m_panelRect.bottom;
}

tw::Rect CPanelBox2::GetRect(int32_t kind) { return kind == tw::VK_PANEL ? m_panelRect : tw::Rect{}; }

void CPanelBox2::SetRect(int32_t kind, const tw::Rect& r) {
  if (kind != tw::VK_PANEL || r == m_panelRect) return;
  m_panelRect = r;
  Notify(NC_RECT, tw::VK_PANEL);
}

void CPanelBox2::SetTitle(const CString& title) {
  // Unlike SetRect, this notifies even when the value is unchanged.
  m_title = title;
  Notify(NC_TITLE, 0);
}

GenericIterator<generic_parameter>* CPanelBox2::CreateParameterIterator() {
  return new SingleIterator<generic_parameter>(&m_titleParameter);
}

CVisualOb* CPanelBox2::CreateVisualObject(int32_t kind) {
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  return factory && kind == tw::VK_PANEL ? factory->CreatePanelBox(this) : nullptr;
}
