/*
 * Averages the module's audio inputs and passes its text inputs on, so that the GUI thread can
 * show both. Open builds one entry per audio input and queues the first tick; ProcessAverage feeds
 * the entries, OnTick marks those that moved and queues its successor, and TakeChangedValue
 * collects them. Texts skip the averaging and go out when their input changes. m_all_idle, m_quiet
 * and m_timer_armed decide together when the chain of ticks ends and when OnPlugStateChange must
 * start it again.
 */
#include "engine/modules/ug_control_plugs.h"

#include <algorithm>
#include <cmath>

#include "engine/master/TwAudioMaster.h"
#include "engine/graph/UPlug.h"

void ug_control_plugs::ListPlugs(std::vector<InterfaceObject>& list) {
  list.push_back(InterfaceObject::Audio(nullptr, DR_OUT, "", "", 0x144));
}

int ug_control_plugs::Open() {
  m_unused = 10;
  m_tick_interval = static_cast<int32_t>(EngineSampleRate()) / 10;
  if (m_tick_interval < 1) m_tick_interval = 1;
  ug_base::Open();
  SET_PROCESS_FUNC(&ug_control_plugs::ProcessAverage);

  // An Entry holds atomics and cannot be moved, so the inputs are counted first and the array is
  // made once at its final size.
  int n = 0;
  for (size_t i = 1; i < plugs.size(); ++i)
    if (plugs[i]->DataType == DT_AUDIO && plugs[i]->IsInput()) ++n;
  m_entries = std::make_unique<Entry[]>(static_cast<size_t>(n));
  m_count = 0;
  USampBlock* silence = m_audio_master ? m_audio_master->GetSilentBlock() : nullptr;
  for (size_t i = 1; i < plugs.size(); ++i) {
    UPlug* p = plugs[i];
    if (p->DataType != DT_AUDIO || !p->IsInput()) continue;
    Entry& e = m_entries[static_cast<size_t>(m_count++)];
    const float* s = p->GetSamplePtr();
    e.source = s ? s : (silence ? silence->GetBlock() : nullptr);
    e.plugIndex = static_cast<int32_t>(i);
  }
  {
    std::lock_guard<std::mutex> lock(m_text_mutex);
    // Room is reserved after the assign, slot by slot, because a copied string need not keep the
    // capacity of its source.
    m_texts.assign(plugs.size(), TextSlot{});
    for (size_t i = 0; i < plugs.size(); ++i)
      if (plugs[i]->DataType == DT_TEXT) m_texts[i].text.reserve(kTextCapacity);
  }
  QueueCallback(m_clock, UG_FUNC(&ug_control_plugs::OnTick));
  m_timer_armed = true;
  return 0;
}

void ug_control_plugs::ProcessAverage(int start, int count) {
  for (int i = 0; i < m_count; ++i) {
    Entry& e = m_entries[static_cast<size_t>(i)];
    if (!e.source) continue;
    const float* s = e.source + start;
    float sum = 0.0f;
    for (int k = 0; k < count; ++k) sum += s[k];
    // From average 0, a piece of 100 samples at 1.0 gives (100 + 900 * 0) * 0.001 = 0.1, and a
    // second such piece gives (100 + 90) * 0.001 = 0.19.
    e.average = (sum + static_cast<float>(1000 - count) * e.average) * 0.001f;
  }
}

void ug_control_plugs::OnTick() {
  bool any = false;
  for (int i = 0; i < m_count; ++i) {
    Entry& e = m_entries[static_cast<size_t>(i)];
    // The comparison is with the value last reported, not with the previous tick's, so a slow
    // drift adds up until it is reported.
    if (std::fabs(e.last - e.average) >= kReportThreshold) {
      e.last = e.average;
      e.reported.store(e.average, std::memory_order_relaxed);
      e.changed.store(true, std::memory_order_release);
      any = true;
    }
  }
  HandOverWaitingTexts();
  if (any) RequestGuiRefresh();
  if (m_quiet) {
    m_timer_armed = false;
    SET_PROCESS_FUNC(&ug_base::ProcessSleep);
  } else {
    SET_PROCESS_FUNC(&ug_control_plugs::ProcessAverage);
    QueueCallback(m_clock + static_cast<uint32_t>(m_tick_interval), UG_FUNC(&ug_control_plugs::OnTick));
  }
  // Set after the test above, so it acts one tick late: the first tick after the inputs went idle
  // still queues another, and that one reports and goes to sleep.
  if (m_all_idle) m_quiet = true;
}

void ug_control_plugs::OnPlugStateChange(uint32_t /*time*/, connector* c, state_type /*s*/) {
  UPlug* dest = c->destination;
  if (dest->DataType != DT_AUDIO) {
    if (dest->DataType == DT_TEXT) HandOverText(static_cast<int32_t>(dest->GetIndex()));
    RequestGuiRefresh();
  }
  bool idle = true;
  for (UPlug* p : plugs)
    if (p->DataType == DT_AUDIO && p->IsInput() && p->m_state == ST_RUN) idle = false;
  m_all_idle = idle;
  SET_PROCESS_FUNC(&ug_control_plugs::ProcessAverage);
  // A tick that is still queued carries the chain on; queuing one here as well would run two
  // chains side by side.
  if (!m_timer_armed) {
    m_timer_armed = true;
    QueueCallback(m_clock + static_cast<uint32_t>(m_tick_interval), UG_FUNC(&ug_control_plugs::OnTick));
  }
  m_quiet = false;
}

void ug_control_plugs::HandOverText(int32_t plugIndex) {
  if (plugIndex < 0 || static_cast<size_t>(plugIndex) >= plugs.size()) return;
  if (m_text_receiver) {
    m_text_receiver->SetPlugText(plugIndex, plugs[static_cast<size_t>(plugIndex)]->TextValue());
    return;
  }
  if (static_cast<size_t>(plugIndex) >= m_texts.size()) return;
  TextSlot& slot = m_texts[static_cast<size_t>(plugIndex)];
  std::unique_lock<std::mutex> lock(m_text_mutex, std::try_to_lock);
  if (!lock.owns_lock()) {  // the GUI thread is reading: try again at the next tick
    slot.undelivered = true;
    return;
  }
  // Into the room made at open: a longer text is cut rather than grown here.
  const std::string& value = plugs[static_cast<size_t>(plugIndex)]->TextValue();
  slot.text.assign(value, 0, std::min(value.size(), slot.text.capacity()));
  slot.fresh = true;
  slot.undelivered = false;
}

void ug_control_plugs::HandOverWaitingTexts() {
  bool any = false;
  for (size_t i = 0; i < m_texts.size(); ++i) {
    if (!m_texts[i].undelivered) continue;
    HandOverText(static_cast<int32_t>(i));
    any = true;
  }
  if (any) RequestGuiRefresh();
}

bool ug_control_plugs::TakeChangedValue(int entry, int32_t& plugIndex, float& value) {
  if (entry < 0 || entry >= m_count) return false;
  Entry& e = m_entries[static_cast<size_t>(entry)];
  if (!e.changed.load(std::memory_order_acquire)) return false;
  e.changed.store(false, std::memory_order_relaxed);
  plugIndex = e.plugIndex;
  value = e.reported.load(std::memory_order_relaxed);
  return true;
}

bool ug_control_plugs::TakeChangedText(int32_t plugIndex, std::string& text) {
  std::lock_guard<std::mutex> lock(m_text_mutex);
  if (plugIndex < 0 || static_cast<size_t>(plugIndex) >= m_texts.size()) return false;
  TextSlot& slot = m_texts[static_cast<size_t>(plugIndex)];
  if (!slot.fresh) return false;
  slot.fresh = false;
  // Copied rather than moved: a move could take the slot's reserved buffer away, and HandOverText
  // cuts texts to the capacity it finds.
  text = slot.text;
  return true;
}
