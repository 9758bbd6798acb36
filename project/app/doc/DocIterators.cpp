/*
 * Holds the depth-first walk as a stack of single-level iterators, where each lower level stays on
 * the container that was entered from it.
 */
#include "project/app/doc/DocIterators.h"

#include "project/app/doc/CContainer.h"

bool it_doc_ob::IsDone() { return !m_container || m_pos >= m_container->GetChildren().size(); }

CDocOb* it_doc_ob::CurrentItem() { return IsDone() ? nullptr : m_container->GetChildren()[m_pos]; }

void it_imbedded_doc_ob_recursive::PopFinished() {
  while (!m_stack.empty() && m_stack.back()->IsDone()) {
    m_stack.pop_back();
    // The level below still stands on the container just finished. Stepping it may use that level
    // up too, hence the loop.
    if (!m_stack.empty()) m_stack.back()->Next();
  }
}

void it_imbedded_doc_ob_recursive::First() {
  m_stack.clear();
  m_stack.push_back(std::make_unique<it_doc_ob>(m_start));
  m_stack.back()->First();
  PopFinished();
}

void it_imbedded_doc_ob_recursive::Next() {
  if (m_stack.empty()) return;
  auto* c = dynamic_cast<CContainer*>(CurrentItem());
  if (c && c->GetParent() && !c->IgnoresProgramChange()) {
    m_stack.push_back(std::make_unique<it_doc_ob>(c));
    m_stack.back()->First();
  } else {
    m_stack.back()->Next();
  }
  PopFinished();
}
