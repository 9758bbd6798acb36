/*
 * Links a patch parameter to the host's list in two ways: direct calls carry names, text and
 * writes, while a control on its value variable brings changes back. Each setter updates the cache
 * first, so OnValueChanged can drop a value that returns unaltered. A deferred write waits in
 * m_pending for ApplyPendingValue to give it to the engine or TakePendingValue to copy it into the
 * document. OnFeatureGone cuts both links together.
 */
#include "tw_vst/param_info_new.h"

#include "engine/master/TwAudioMaster.h"
#include "project/app/doc/CPatchManager.h"
#include "tw_vst/TwVst.h"

param_info_new::param_info_new(PatchParameter_base* parameter)
    : m_parameter(parameter), m_handle(parameter ? parameter->GetMessageHandle() : 0) {}

param_info_new::~param_info_new() { Detach(); }

void param_info_new::MarkNewsSeen() {
  if (m_parameter) m_newsSeen.store(m_parameter->GetNews()->Sequence(), std::memory_order_release);
}

float param_info_new::GetValue() {
  PatchParameter_base* p = m_parameter;
  // With cells the parameter settles the order itself, pending write included; without them a
  // pending write goes before the cached value.
  if (p && p->Cells()) return p->PositionNow(&m_pending);
  tw::PendingHostWrite::Value pending;
  if (m_pending.Peek(pending)) return pending.position;  // the host's, newer still
  return m_cached.load(std::memory_order_relaxed);
}

CString param_info_new::GetName() { return m_parameter ? m_parameter->m_name.GetValue() : CString(); }

CString param_info_new::GetDisplay() { return m_parameter ? m_parameter->GetDisplayText() : CString(); }

void param_info_new::SetValue(float value) {
  MarkNewsSeen();
  m_cached.store(value, std::memory_order_relaxed);
  tw::PendingHostWrite::Value older;  // an older deferred value is moot
  m_pending.Take(older);
  if (!m_parameter) return;
  m_fromHost = true;
  m_parameter->SetNormalized(value);
  m_fromHost = false;
}

void param_info_new::SetValueDeferred(float value) {
  MarkNewsSeen();
  m_cached.store(value, std::memory_order_relaxed);
  PatchParameter_base* p = m_parameter;
  m_pending.Set({tw::TakeTicket(), p ? p->SlotNow() : 0, value});
}

void param_info_new::ApplyPendingValue(TwAudioMaster& master) {
  tw::PendingHostWrite::Value w;
  // A zero handle returns before Take, which would empty the slot and lose the write for the
  // document.
  if (!m_handle || !m_pending.Take(w)) return;
  master.ApplyHostValue(m_handle, w.position, w.ticket, w.slot);
}

void param_info_new::TakePendingValue(bool running) {
  tw::PendingHostWrite::Value w;
  if (!m_pending.ForDocument(running, w) || !m_parameter) return;
  m_fromHost = true;
  m_parameter->TakeHostWrite(w);
  m_fromHost = false;
}

void param_info_new::Attach(TwVst* plugin, int32_t index) {
  m_plugin = plugin;
  m_index = index;
  if (!m_parameter) return;
  MarkNewsSeen();
  m_cached.store(tw::HostValue(m_parameter->GetNormalized()), std::memory_order_relaxed);
  m_parameter->RefreshPositions();  // its range and list are known by now
  if (m_variable) return;
  generic_variable* v = m_parameter->GetValueVariable();
  // The variable is remembered only when attaching succeeds, so IsAttached stays false after a
  // failure and a later Attach tries again.
  if (v && generic_control::Attach(v)) m_variable = v;
}

void param_info_new::OnFeatureGone() {
  // The value variable goes with its patch parameter.
  m_variable = nullptr;
  m_parameter = nullptr;
}

void param_info_new::OnValueChanged() {
  if (!m_parameter) return;
  MarkNewsSeen();
  const float v = tw::HostValue(m_parameter->GetNormalized());
  if (v == m_cached.load(std::memory_order_relaxed)) return;
  m_cached.store(v, std::memory_order_relaxed);
  // The cache is already stored here, so a patch that moves 0.2 to 0.7 passes silently, and a
  // user's move back to 0.2 still counts as a change and is reported.
  if (m_parameter->IsUpdating()) return;
  Report();
}

void param_info_new::Report() {
  if (!m_plugin) return;
  if (m_parameter->ReportsHostChanges() || (!m_fromHost && m_parameter->IsAutomatable()))
    m_plugin->ReportAutomation(m_index, m_cached.load(std::memory_order_relaxed));
}
