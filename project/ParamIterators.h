// The iterators of the document side's parameters.
//
// Objects create them on the heap (CDocOb::CreateParameterIterator) and the
// caller deletes them; a DualIterator deletes the two iterators it joins.
// They hold no references: the walked lists must stay unchanged and alive
// while an iterator walks them. The enum-list iterator lives with the
// conversion helpers (base/it_enum_list.h).
//
// Threads: GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "base/Iterator.h"

class CDocOb;
class CPlug2;
class generic_parameter;

template <class T, class Base = GenericIterator<T>>
class EmptyIterator : public Base {
public:
  void First() override {}
  void Next() override {}
  bool IsDone() override { return true; }
  T* CurrentItem() override { return nullptr; }
};

template <class T, class Base = GenericIterator<T>>
class SingleIterator : public Base {
public:
  explicit SingleIterator(T* item) : m_item(item) {}
  void First() override { m_done = m_item == nullptr; }
  void Next() override { m_done = true; }
  bool IsDone() override { return m_done; }
  T* CurrentItem() override { return m_done ? nullptr : m_item; }

private:
  T* m_item;
  bool m_done = true;
};

// a's items, then b's. Owns both.
template <class T>
class DualIterator : public GenericIterator<T> {
public:
  DualIterator(GenericIterator<T>* a, GenericIterator<T>* b) : m_a(a), m_b(b) {}
  void First() override {
    m_inA = true;
    m_a->First();
    if (m_a->IsDone()) {
      m_inA = false;
      m_b->First();
    }
  }
  void Next() override {
    if (m_inA) {
      m_a->Next();
      if (m_a->IsDone()) {
        m_inA = false;
        m_b->First();
      }
    } else {
      m_b->Next();
    }
  }
  bool IsDone() override { return m_inA ? false : m_b->IsDone(); }
  T* CurrentItem() override { return m_inA ? m_a->CurrentItem() : m_b->CurrentItem(); }

private:
  std::unique_ptr<GenericIterator<T>> m_a;
  std::unique_ptr<GenericIterator<T>> m_b;
  bool m_inA = true;
};

// A list of parameters in list order.
class it_parameter_list : public GenericIterator<generic_parameter> {
public:
  explicit it_parameter_list(const std::vector<generic_parameter*>& list) : m_list(list) {}
  void First() override { m_pos = 0; }
  void Next() override { ++m_pos; }
  bool IsDone() override { return m_pos >= m_list.size(); }
  generic_parameter* CurrentItem() override { return IsDone() ? nullptr : m_list[m_pos]; }

private:
  const std::vector<generic_parameter*>& m_list;
  size_t m_pos = 0;
};

// The pins of a module that are parameters: inputs, parameter pins and
// renamable outputs (flag 0x4); container IO pins and other outputs are
// skipped. Next or CurrentItem after the end throws std::invalid_argument.
class it_parameter_cug_plugs : public GenericIterator<generic_parameter> {
public:
  explicit it_parameter_cug_plugs(const std::vector<CPlug2*>& plugs) : m_plugs(plugs) {}
  void First() override;
  void Next() override;
  bool IsDone() override { return m_pos >= m_plugs.size(); }
  generic_parameter* CurrentItem() override;

private:
  void Skip();
  const std::vector<CPlug2*>& m_plugs;
  size_t m_pos = 0;
};

// The direct children of a container that are parameters, walked through a
// document-object iterator (owned).
class it_parameter_container : public GenericIterator<generic_parameter> {
public:
  explicit it_parameter_container(GenericIterator<CDocOb>* children) : m_inner(children) {}
  void First() override;
  void Next() override;
  bool IsDone() override { return m_inner->IsDone(); }
  generic_parameter* CurrentItem() override;

private:
  void Skip();
  std::unique_ptr<GenericIterator<CDocOb>> m_inner;
};

// The parameter table of a hosted plug-in, skipping empty slots.
class it_parameter_vst : public GenericIterator<generic_parameter> {
public:
  it_parameter_vst(generic_parameter* const* table, int count) : m_table(table), m_count(count < 0 ? 0 : count) {}
  void First() override {
    m_index = 0;
    Skip();
  }
  void Next() override {
    ++m_index;
    Skip();
  }
  bool IsDone() override { return m_index >= m_count; }
  generic_parameter* CurrentItem() override { return IsDone() ? nullptr : m_table[m_index]; }
  int GetIndex() const { return m_index; }

private:
  void Skip() {
    while (m_index < m_count && !m_table[m_index]) ++m_index;
  }
  generic_parameter* const* m_table;
  int m_count;
  int m_index = 0;
};
