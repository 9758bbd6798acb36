/*
 * Turns the notifications of one watched parameter into the watcher's virtual calls, with
 * registration kept in step with m_parameter.
 */
#include "project/ParamWatcher.h"

#include "project/generic_parameter.h"

void ParamWatcherHelper::OnNotify(Notifier* sender, int32_t code, intptr_t data) {
  switch (code) {
    case NC_DESTROYED:
      // Watch(nullptr) unregisters and clears the pointer without calling OnValueChanged, so the
      // dying parameter's value is not read from here.
      if (sender == m_watcher->m_parameter) m_watcher->Watch(nullptr);
      break;
    case NC_VALUE_CHANGED: m_watcher->OnValueChanged(); break;
    case NC_LIST_CHANGED: m_watcher->OnListChanged(data); break;
    case NC_ENABLED_CHANGED: m_watcher->OnEnabledChanged(); break;
    default: break;
  }
}

ParamWatcher::~ParamWatcher() {
  if (m_parameter) m_parameter->RemoveListener(&m_helper);
}

void ParamWatcher::Watch(generic_parameter* parameter) {
  if (m_parameter) m_parameter->RemoveListener(&m_helper);
  m_parameter = parameter;
  if (m_parameter) {
    m_parameter->AddListener(&m_helper);
    OnValueChanged();
  }
}
