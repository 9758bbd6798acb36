/*
 * Keeps a list of listeners and calls them with a code, while allowing them to leave during the
 * call. Each running Notify registers its position in m_walks, and RemoveListener and
 * ClearListeners correct those positions before they erase. NotifySafe works from a copy instead,
 * and DetachAll asks listeners to leave and removes those that stay.
 */
#include "base/Notifier.h"

#include <algorithm>
#include <cstdio>

Notifier::~Notifier() = default;

// Duplicates are accepted: a listener added twice is called twice and must be removed twice.
void Notifier::AddListener(Notifiable* listener) { m_listeners.push_back(listener); }

bool Notifier::RemoveListener(Notifiable* listener) {
  const auto it = std::find(m_listeners.begin(), m_listeners.end(), listener);
  if (it == m_listeners.end()) return false;
  // A walk about to visit this entry steps past it; the erase would otherwise leave it with a
  // dangling iterator.
  for (List::iterator* next : m_walks)
    if (*next == it) ++*next;
  m_listeners.erase(it);
  return true;
}

bool Notifier::HasListener(const Notifiable* listener) const {
  return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
}

void Notifier::ClearListeners() {
  for (List::iterator* next : m_walks) *next = m_listeners.end();
  m_listeners.clear();
}

void Notifier::Notify(int32_t code, intptr_t data) {
  List::iterator next = m_listeners.begin();
  m_walks.push_back(&next);
  while (next != m_listeners.end()) {
    Notifiable* listener = *next;
    // Advanced before the call, so that the listener may remove itself.
    ++next;
    listener->OnNotify(this, code, data);
  }
  m_walks.pop_back();
}

void Notifier::NotifySafe(int32_t code, intptr_t data) {
  const std::vector<Notifiable*> snapshot(m_listeners.begin(), m_listeners.end());
  // Looked up again before each call, since an earlier listener may have removed this one.
  // Listeners added meanwhile are not called.
  for (Notifiable* listener : snapshot)
    if (HasListener(listener)) listener->OnNotify(this, code, data);
}

int32_t Notifier::DetachAll(int32_t code) {
  int32_t forced = 0;
  // Enough rounds for every listener to leave and for listeners that hand
  // over to others while leaving; past that the rest are dropped.
  const size_t maxRounds = 16 * m_listeners.size() + 64;
  for (size_t round = 0; !m_listeners.empty(); ++round) {
    if (round >= maxRounds) {
      forced += static_cast<int32_t>(m_listeners.size());
      std::fprintf(stderr, "notification: %zu listeners did not detach (code %d); dropped\n", m_listeners.size(),
                   static_cast<int>(code));
      ClearListeners();
      break;
    }
    Notifiable* head = m_listeners.front();
    const size_t before = m_listeners.size();
    head->OnNotify(this, code, 0);
    // The size is compared as well because a listener added twice may still be at the front after
    // removing one of its entries.
    if (!m_listeners.empty() && m_listeners.front() == head && m_listeners.size() >= before) {
      std::fprintf(stderr, "notification: a listener did not detach on code %d; removed\n", static_cast<int>(code));
      RemoveListener(head);
      ++forced;
    }
  }
  return forced;
}

// Runs here while the listener list still exists; the base destructor notifies nobody.
Notifier2::~Notifier2() { DetachAll(NC_DESTROYED); }
