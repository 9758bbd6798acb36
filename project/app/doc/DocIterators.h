// Iterators over the document objects of a container.
//
// it_doc_ob walks one container's children in list order.
// it_imbedded_doc_ob_recursive walks them depth first: a nested container
// comes before its children, which come before the container's next
// sibling. Containers that ignore program changes are yielded but not
// entered (what lies below them keeps its own programs).
//
// Threads: GUI thread. The tree must not change while a walk is under way.
#pragma once

#include <memory>
#include <vector>

#include "base/Iterator.h"

class CContainer;
class CDocOb;

class it_doc_ob : public GenericIterator<CDocOb> {
public:
  explicit it_doc_ob(CContainer* c) : m_container(c) {}
  void First() override { m_pos = 0; }
  void Next() override { ++m_pos; }
  bool IsDone() override;
  CDocOb* CurrentItem() override;

private:
  CContainer* m_container;
  size_t m_pos = 0;
};

class it_imbedded_doc_ob_recursive : public GenericIterator<CDocOb> {
public:
  explicit it_imbedded_doc_ob_recursive(CContainer* c) : m_start(c) {}
  void First() override;
  void Next() override;
  bool IsDone() override { return m_stack.empty(); }
  CDocOb* CurrentItem() override { return m_stack.empty() ? nullptr : m_stack.back()->CurrentItem(); }

private:
  void PopFinished();
  CContainer* m_start;
  std::vector<std::unique_ptr<it_doc_ob>> m_stack;
};
