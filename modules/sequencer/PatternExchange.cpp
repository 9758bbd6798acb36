#include "modules/sequencer/PatternExchange.h"

namespace tw {

PatternExchange::PatternExchange(const PatternData& initial) : m_current(new PatternData(initial)) {}

PatternExchange::~PatternExchange() { delete m_current.load(); }

void PatternExchange::Publish(const PatternData& data) {
  auto fresh = std::make_unique<const PatternData>(data);
  m_retired.reserve(m_retired.size() + 1);  // nothing can throw once the swap is done
  m_retired.emplace_back(m_current.exchange(fresh.release()));
  Collect();
}

void PatternExchange::Collect() {
  // Every snapshot in the list was swapped out before this load; a reader
  // counted from now on reads a newer one.
  if (!m_retired.empty() && m_readers.load() == 0) m_retired.clear();
}

PatternExchange::ReadScope::ReadScope(PatternExchange* exchange) : m_exchange(exchange) {
  if (!m_exchange) return;
  m_exchange->m_readers.fetch_add(1);
  m_data = m_exchange->m_current.load();
}

PatternExchange::ReadScope::~ReadScope() {
  if (m_exchange) m_exchange->m_readers.fetch_sub(1);
}

}  // namespace tw
