// ParamWatcher: the mix-in through which an object follows one
// generic_parameter and hears of its value, list and enabled changes.
//
// The watcher listens through a small helper (a Notifiable) so that the
// watching class needs no Notifiable base of its own. Watch replaces the
// watched parameter (leaving the old one's listener list) and calls
// OnValueChanged once for the new one. A watched parameter that is
// destroyed is forgotten: the watcher is then left with no parameter and
// no registration.
//
// Threads: GUI thread only (as every Notifier).
#pragma once

#include <cstdint>

#include "base/Notifier.h"

class generic_parameter;
class ParamWatcher;

class ParamWatcherHelper : public Notifiable {
public:
  explicit ParamWatcherHelper(ParamWatcher* watcher) : m_watcher(watcher) {}
  void OnNotify(Notifier* sender, int32_t code, intptr_t data) override;

private:
  ParamWatcher* m_watcher;
};

class ParamWatcher {
public:
  ParamWatcher() : m_helper(this) {}
  ParamWatcher(const ParamWatcher&) = delete;
  ParamWatcher& operator=(const ParamWatcher&) = delete;

  virtual void OnValueChanged() = 0;
  virtual void OnListChanged(intptr_t /*data*/) {}
  virtual void OnEnabledChanged() {}
  virtual ~ParamWatcher();
  virtual void Watch(generic_parameter* parameter);

  generic_parameter* GetWatchedParameter() const { return m_parameter; }

private:
  friend class ParamWatcherHelper;
  generic_parameter* m_parameter = nullptr;
  ParamWatcherHelper m_helper;
};
