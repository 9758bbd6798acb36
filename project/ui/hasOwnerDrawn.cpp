/*
 * Keeps the list of hosts that show one module's self-drawn area. The document's visual factory
 * makes them, and AttachHost and DetachHost maintain the list. The list does not own its hosts:
 * the destructor only tells those still listed to forget the owner.
 */
#include "project/ui/hasOwnerDrawn.h"

#include <algorithm>

#include "project/CUG.h"
#include "project/ui/VisualFactory.h"

hasOwnerDrawn::hasOwnerDrawn(CDocOb* module, bool windowed)
    : m_module(module), m_notifier(module), m_windowed(windowed) {}

hasOwnerDrawn::~hasOwnerDrawn() {
  // ForgetOwner detaches the host; copy first.
  for (tw::IOwnerDrawnHost* host : std::vector<tw::IOwnerDrawnHost*>(m_hosts)) host->ForgetOwner();
  m_hosts.clear();
}

CVisualOb* hasOwnerDrawn::CreateVisualObject(CVisualOb* parent) {
  tw::IVisualFactory* factory = tw::VisualFactoryOf(m_module);
  return factory ? factory->CreateOwnerDrawnHost(this, parent) : nullptr;
}

void hasOwnerDrawn::FitModuleRects(CUG* module) {
  int32_t width = 0, height = 0;
  GetSize(width, height);
  for (int32_t kind : {tw::VK_STRUCTURE, tw::VK_PANEL}) {
    tw::Rect r = module->GetRect(kind);
    r.right = r.left + width;
    // With a drawing size of 100 by 100, a rectangle at left 10, top 20 gets right 110 and bottom
    // 136.
    r.bottom = r.top + height + 16;
    module->SetRect(kind, r);
  }
}

void hasOwnerDrawn::AttachHost(tw::IOwnerDrawnHost* host) {
  if (host && std::find(m_hosts.begin(), m_hosts.end(), host) == m_hosts.end()) m_hosts.push_back(host);
}

void hasOwnerDrawn::DetachHost(tw::IOwnerDrawnHost* host) {
  m_hosts.erase(std::remove(m_hosts.begin(), m_hosts.end(), host), m_hosts.end());
}

// Compares addresses without dereferencing ob, so a pointer to an object already deleted can be
// passed.
bool hasOwnerDrawn::IsHost(const CVisualOb* ob) const {
  return ob && std::any_of(m_hosts.begin(), m_hosts.end(),
                           [ob](const tw::IOwnerDrawnHost* h) { return h->GetVisualObject() == ob; });
}
