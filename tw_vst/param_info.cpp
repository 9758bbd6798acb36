/*
 * Answers the host's reads from the freshest of four places: the parameter's timeline, a pending
 * host write, the engine's news slot and the cached float. Both setters mark the news as seen
 * before they store the cache, so a sequence that differs later means the engine has moved since.
 * Attach must run before changes can be reported, as it registers the listener and supplies the
 * plug-in and index. OnNotify then filters changes against the cache for Report, until
 * NC_DESTROYED clears the pointers and reads fall back on the pending and cached values.
 */
#include "tw_vst/param_info.h"

#include "engine/master/TwAudioMaster.h"
#include "project/generic_parameter.h"
#include "tw_vst/TwVst.h"

param_info::param_info(generic_parameter* parameter)
    : m_parameter(parameter),
      m_handle(parameter ? parameter->GetAutomationHandle() : 0),
      m_news(parameter ? parameter->GetValueNews() : nullptr) {
  MarkNewsSeen();
}

void param_info::MarkNewsSeen() {
  const tw::ValueNews* news = m_news.load(std::memory_order_acquire);
  m_newsSeen.store(news ? news->Sequence() : 0, std::memory_order_release);
}

float param_info::GetValue() {
  float position = 0.0f;
  generic_parameter* timeline = m_timeline.load(std::memory_order_acquire);
  // The timeline is given m_pending, so it weighs a waiting host write against its own newest one;
  // the steps below run only when it has no answer.
  if (timeline && timeline->PositionNow(&m_pending, position)) return position;
  // A value the engine took after the host's last value or the last
  // notice is the latest.
  tw::PendingHostWrite::Value pending;
  if (m_pending.Peek(pending)) return pending.position;  // the host's, newer still
  const tw::ValueNews* news = m_news.load(std::memory_order_acquire);
  // With 6 marked as seen, a sequence of 7 returns the slot's position; with both at 7 the cached
  // value stands.
  if (news && news->Sequence() != m_newsSeen.load(std::memory_order_acquire)) return tw::HostValue(news->Position());
  return m_cached.load(std::memory_order_relaxed);
}

param_info::~param_info() {
  if (m_parameter && m_listening) m_parameter->RemoveListener(this);
}

CString param_info::GetName() { return m_parameter ? m_parameter->GetName() : CString(); }

CString param_info::GetDisplay() { return m_parameter ? m_parameter->NormalizedToText(GetValue()) : CString(); }

CString param_info::GetLabel() { return m_parameter ? m_parameter->GetUnits() : CString(); }

void param_info::SetValue(float value) {
  MarkNewsSeen();
  m_cached.store(value, std::memory_order_relaxed);
  // The document tells its DSP module; an older deferred value is moot.
  tw::PendingHostWrite::Value older;
  // Taking the write empties the slot, so the next block cannot play the older value over this
  // one.
  m_pending.Take(older);
  if (!m_parameter) return;
  // If the parameter alters the value, say 0.52 to 0.5, its notification differs from the cache
  // and only this flag keeps it from echoing to the host.
  m_fromHost = true;
  m_parameter->SetFromHost(value);
  m_fromHost = false;
}

void param_info::SetValueDeferred(float value) {
  MarkNewsSeen();
  m_cached.store(value, std::memory_order_relaxed);
  generic_parameter* timeline = m_timeline.load(std::memory_order_acquire);
  m_pending.Set({tw::TakeTicket(), timeline ? timeline->SlotNow() : 0, value});
}

void param_info::TakePendingValue(bool running) {
  tw::PendingHostWrite::Value w;
  if (!m_pending.ForDocument(running, w) || !m_parameter) return;
  m_fromHost = true;
  m_parameter->TakeHostWrite(w);
  m_fromHost = false;
}

bool param_info::IsAutomatable() { return m_parameter && m_parameter->IsAutomatable(); }

bool param_info::IsExcludedFromAutomation() { return m_parameter && m_parameter->IsExcludedFromAutomation(); }

void param_info::ApplyPendingValue(TwAudioMaster& master) {
  // A parameter no DSP object takes leaves its value to the document.
  const int32_t handle = m_handle.load(std::memory_order_relaxed);
  tw::PendingHostWrite::Value w;
  // The handle is tested first because Take empties the slot; with handle 0 the write stays for
  // TakePendingValue.
  if (!handle || !m_pending.Take(w)) return;
  master.ApplyHostValue(handle, w.position, w.ticket, w.slot);
}

void param_info::Attach(TwVst* plugin, int32_t index) {
  m_plugin = plugin;
  m_index = index;
  if (!m_parameter) return;
  // A repeated Attach refreshes the cache but must not register the listener twice.
  if (!m_listening) {
    m_parameter->AddListener(this);
    m_listening = true;
  }
  MarkNewsSeen();
  m_cached.store(tw::HostValue(m_parameter->GetNormalized()), std::memory_order_relaxed);
  float position = 0.0f;
  // The call is only a probe for whether the parameter keeps a timeline; the position is
  // discarded.
  m_timeline.store(m_parameter->PositionNow(nullptr, position) ? m_parameter : nullptr, std::memory_order_release);
}

void param_info::OnNotify(Notifier* sender, int32_t code, intptr_t data) {
  if (!m_parameter || sender != static_cast<Notifier*>(m_parameter)) return;
  if (code == NC_DESTROYED) {
    m_parameter->RemoveListener(this);
    m_listening = false;
    m_parameter = nullptr;
    m_handle.store(0, std::memory_order_relaxed);
    m_news.store(nullptr, std::memory_order_release);
    m_timeline.store(nullptr, std::memory_order_release);
    return;
  }
  if (code != NC_VALUE_CHANGED) return;
  // The document holds what the engine took up to here (and maybe more).
  MarkNewsSeen();
  const float v = tw::HostValue(m_parameter->GetNormalized());
  // Values are compared after clamping, so a meter going from 1.2 to 1.5 is 1 both times and is
  // not reported again.
  if (v == m_cached.load(std::memory_order_relaxed)) return;
  m_cached.store(v, std::memory_order_relaxed);
  Report(data);
}

void param_info::Report(intptr_t data) {
  if (!m_plugin) return;
  const bool always = m_parameter->IsExcludedFromAutomation();
  if (always || (!m_fromHost && data != 1 && m_parameter->IsAutomatable()))
    m_plugin->ReportAutomation(m_index, m_cached.load(std::memory_order_relaxed));
}
