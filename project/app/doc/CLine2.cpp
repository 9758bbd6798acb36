/*
 * Keeps a wire and its two pins in agreement about each other. The pin-joining constructor enters
 * the wire in both pins' lists and the destructor takes it out again, while reading from a stream
 * or converting an old line sets just the pointers. ForgetPlug cuts a pointer beforehand, so the
 * destructor skips that pin.
 */
#include "project/app/doc/CLine2.h"

#include "base/Notifier.h"
#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "project/CUG.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "project/app/doc/panel/CGraphicObject.h"
#include "project/ui/VisualFactory.h"

IMPLEMENT_SERIAL(CLine2, CDocOb, 1)

void CLine2::SetLineType() { m_type = ModuleRegistry::Instance().GetModuleInfo("Line"); }

CLine2::CLine2() { SetLineType(); }

CLine2::CLine2(CPlug2* a, CPlug2* b) {
  SetLineType();
  // Direction 0 is an input and 1 an output. Given an input and then an output, the test fails and
  // the pair is swapped; two outputs also swap, making b the source.
  if (a->GetDirection() != 0 && b->GetDirection() != 1) {
    m_source = a;
    m_dest = b;
  } else {
    m_source = b;
    m_dest = a;
  }
  m_source->AddLine(this);
  m_dest->AddLine(this);
}

CLine2::CLine2(const CLine& old) : m_source(old.GetFirstPlug()), m_dest(old.GetSecondPlug()) { SetLineType(); }

CLine2::~CLine2() {
  tw::ProjectLoadScope::WireGone(this);
  if (m_parent) m_parent->RemoveChild(this);
  DetachAll(NC_GOING_AWAY);
  CPlug2* source = m_source;
  CPlug2* dest = m_dest;
  // Cleared before the pins are called, so a call back into the wire finds no pins. Both lists
  // drop the wire before either pin is notified.
  m_source = m_dest = nullptr;
  if (source) source->RemoveLine(this);
  if (dest) dest->RemoveLine(this);
  if (source) source->NotifyLineRemoved();
  if (dest) dest->NotifyLineRemoved();
}

void CLine2::Serialize(CArchive& ar) {
  if (ar.IsStoring()) AfxThrowArchiveException(CArchiveException::writeOnly);
  const int32_t v = GetArchiveVersion();
  if (v > 36) {
    CDocOb::Serialize(ar);
    if (v < 94811 && !m_type) SetLineType();
  }
  if (tw::ProjectLoadScope* scope = tw::ProjectLoadScope::Find(ar)) scope->NoteWire(this);
  m_source = static_cast<CPlug2*>(tw::ReadLinkedObject(ar, RUNTIME_CLASS(CPlug2)));
  m_dest = static_cast<CPlug2*>(tw::ReadLinkedObject(ar, RUNTIME_CLASS(CPlug2)));
}

CVisualOb* CLine2::CreateVisualObject(int32_t kind) {
  if (kind != tw::VK_STRUCTURE) return nullptr;
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  return factory ? factory->CreateWireWindow(this) : nullptr;
}

bool CLine2::IsSelectedForCopy() {
  if (m_parent && m_parent->IsSelectedForCopy()) return true;
  CUG* a = m_source ? m_source->GetOwner() : nullptr;
  CUG* b = m_dest ? m_dest->GetOwner() : nullptr;
  // A wire between two selected modules counts as selected even when its container is not.
  return a && b && a->IsSelectedForCopy() && b->IsSelectedForCopy();
}

void CLine2::DeleteWire() { Delete(); }

void CLine2::ForgetPlug(CPlug2* plug) {
  // Both ends may name the same pin (a damaged stream).
  if (plug == m_source) m_source = nullptr;
  if (plug == m_dest) m_dest = nullptr;
}

void CLine2::Highlight() {
  // Set before the notices, so a listener asking IsHighlighted gets true.
  m_highlighted = 1;
  Notify(NC_RECT, 0);
  Notify(NC_HIGHLIGHT, 0);
}

namespace tw {
void RegisterWireClass() { CRuntimeClass::RegisterClass(RUNTIME_CLASS(CLine2)); }
}  // namespace tw
