/*
 * Filtering walks over a module's pins and a container's children. First and Next move and then
 * call Skip, which rests on the next item that qualifies or at the end, so First has to run before
 * the first CurrentItem.
 */
#include "project/ParamIterators.h"

#include <stdexcept>

#include "project/CDocOb.h"
#include "project/CPlug2.h"

void it_parameter_cug_plugs::First() {
  m_pos = 0;
  Skip();
}

void it_parameter_cug_plugs::Next() {
  if (IsDone()) throw std::invalid_argument("it_parameter_cug_plugs: Next after the end");
  ++m_pos;
  Skip();
}

generic_parameter* it_parameter_cug_plugs::CurrentItem() {
  if (IsDone()) throw std::invalid_argument("it_parameter_cug_plugs: no current pin");
  return m_plugs[m_pos];
}

void it_parameter_cug_plugs::Skip() {
  while (m_pos < m_plugs.size()) {
    CPlug2* p = m_plugs[m_pos];
    const int32_t dir = p->GetDirection();
    // Direction 1 needs flag 0x4 as well: flags 0x6 stop the walk here, flags 0x2 move on.
    if (dir == 0 || dir == 3 || (dir == 1 && (p->GetFlags() & 0x4) != 0)) return;
    ++m_pos;
  }
}

void it_parameter_container::First() {
  m_inner->First();
  Skip();
}

void it_parameter_container::Next() {
  m_inner->Next();
  Skip();
}

generic_parameter* it_parameter_container::CurrentItem() {
  return IsDone() ? nullptr : dynamic_cast<generic_parameter*>(m_inner->CurrentItem());
}

void it_parameter_container::Skip() {
  while (!m_inner->IsDone() && !dynamic_cast<generic_parameter*>(m_inner->CurrentItem())) m_inner->Next();
}
