#include "engine/voices/VoiceGroup.h"

#include <atomic>

#include "engine/master/SampleClock.h"
#include "engine/master/TwAudioMaster.h"
#include "engine/graph/ug_base.h"

namespace {
std::atomic<bool> g_groups_enabled{true};
std::atomic<bool> g_avx2_allowed{true};
}  // namespace

void VoiceGroup::SetEnabled(bool on) { g_groups_enabled.store(on, std::memory_order_relaxed); }
bool VoiceGroup::Enabled() { return g_groups_enabled.load(std::memory_order_relaxed); }
void VoiceGroup::SetAvx2Allowed(bool on) { g_avx2_allowed.store(on, std::memory_order_relaxed); }

bool VoiceGroup::UseAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has && g_avx2_allowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

VoiceGroup::VoiceGroup(const VoiceGroupKernel* kernel, std::vector<ug_base*> members)
    : m_kernel(kernel), m_members(std::move(members)) {
  const size_t n = m_members.size();
  m_lanes.resize(n);
  m_done.assign(n, 0);
  m_form_lanes.resize(n);
  m_lane_ends.reset(new bool[n]());
  m_form_ends.reset(new bool[n]());
  for (size_t i = 0; i < n; ++i) {
    m_members[i]->m_voice_group = this;
    m_members[i]->m_group_index = static_cast<int32_t>(i);
  }
}

VoiceGroup::~VoiceGroup() {
  for (ug_base* m : m_members)
    if (m->m_voice_group == this) {
      m->m_voice_group = nullptr;
      m->m_group_index = -1;
    }
}

void VoiceGroup::Process(ug_base* caller, int n) {
  TwAudioMaster* master = caller->m_audio_master;
  const uint32_t start = master ? master->m_clock : caller->m_clock;
  const auto self = static_cast<size_t>(caller->m_group_index);
  // Done earlier in this piece by the member that came first.
  if (m_ran && m_piece_start == start && m_done[self] && caller->m_clock == start + static_cast<uint32_t>(n)) return;
  if (caller->m_clock != start) {
    // Not at the piece's start (cannot happen in the master's walk): the
    // member runs alone.
    caller->RunPieces(n, caller->process_function, &ug_base::UpdatePlugVariableFromEvent);
    return;
  }
  if (!m_ran || m_piece_start != start) {
    m_ran = true;
    m_piece_start = start;
    for (uint8_t& d : m_done) d = 0;
  }
  // The lane mask: every member that is awake, not suspended, in the walk
  // and at the piece's start. A member inserted after this runs as a lane
  // of its own when the walk reaches it.
  m_lane_count = 0;
  for (size_t i = 0; i < m_members.size(); ++i) {
    ug_base* m = m_members[i];
    if (m_done[i] || !m->m_in_active || m->IsSuspended() || m->m_clock != start) continue;
    // Work owed at a host cut here: settled by an event due now, else the
    // lane goes on from the cut and the kernel takes it up.
    if (m->m_host_cut_owed && !(m->FirstEvent() && tw::ClockAtOrBefore(m->FirstEvent()->timeStamp, start)))
      m->m_host_cut_owed = false;
    m_lanes[static_cast<size_t>(m_lane_count++)] = m;
    m_done[i] = 1;
  }
  ++m_pieces;
  m_lane_pieces += static_cast<uint64_t>(m_lane_count);

  // Each lane's own event loop (ug_base::RunPieces), merged: all lanes run
  // to the earliest event of any lane, then the lanes with events due
  // handle them.
  int pos = master ? static_cast<int>(start - master->m_block_start_clock) : 0;
  int remaining = n;
  uint32_t t = start;
  // A stretch to the piece's end that only the host's call ends is not a
  // lane's end: the kernel goes on in the next call as a lone module would.
  const bool endCut =
      master && master->PieceEndIsHostCut() && start + static_cast<uint32_t>(n) == master->m_piece_end_clock;
  for (;;) {
    int length = remaining;
    for (int l = 0; l < m_lane_count; ++l) {
      const ug_base* m = m_lanes[static_cast<size_t>(l)];
      const ug_event* first = m->FirstEvent();
      if (!first) continue;
      const int32_t d = tw::ClockDiff(first->timeStamp, t);
      const int len = d <= 0 ? 0 : (d < remaining ? d : remaining);
      if (len < length) length = len;
    }
    if (length > 0) {
      const uint32_t stretchEnd = t + static_cast<uint32_t>(length);
      for (int l = 0; l < m_lane_count; ++l) {
        const ug_base* m = m_lanes[static_cast<size_t>(l)];
        m_lane_ends[l] = (length == remaining && !endCut) ||
                         (m->FirstEvent() && tw::ClockAtOrBefore(m->FirstEvent()->timeStamp, stretchEnd));
      }
      RunStretch(pos, length);
      remaining -= length;
      t = stretchEnd;
      for (int l = 0; l < m_lane_count; ++l) m_lanes[static_cast<size_t>(l)]->m_clock = t;
      if (remaining == 0) {
        // A lane whose stretch the host's call alone ended owes its end's
        // work to the next call. Later events stay for the next piece.
        if (endCut)
          for (int l = 0; l < m_lane_count; ++l)
            if (!m_lane_ends[l]) {
              m_lanes[static_cast<size_t>(l)]->m_host_cut_owed = true;
              m_lanes[static_cast<size_t>(l)]->m_host_cut_clock = t;
            }
        return;
      }
      pos += length;
    }
    bool any = false;
    for (int l = 0; l < m_lane_count; ++l) {
      ug_base* m = m_lanes[static_cast<size_t>(l)];
      if (m->FirstEvent() && tw::ClockAtOrBefore(m->FirstEvent()->timeStamp, t)) {
        m->HandleEventsDueAt(t, &ug_base::UpdatePlugVariableFromEvent);
        any = true;
      }
    }
    if (!any && length == 0) break;  // no lane had anything left (cannot happen)
  }
  for (int l = 0; l < m_lane_count; ++l) m_lanes[static_cast<size_t>(l)]->m_clock = start + static_cast<uint32_t>(n);
}

void VoiceGroup::RunStretch(int pos, int n) {
  const int forms = m_kernel->FormCount();
  // Lanes the kernel does not run: their own process function.
  for (int l = 0; l < m_lane_count; ++l) {
    ug_base* m = m_lanes[static_cast<size_t>(l)];
    if (m_kernel->FormOf(m) < 0) (m->*(m->process_function))(pos, n);
  }
  for (int f = 0; f < forms; ++f) {
    int count = 0;
    for (int l = 0; l < m_lane_count; ++l) {
      ug_base* m = m_lanes[static_cast<size_t>(l)];
      if (m_kernel->FormOf(m) != f) continue;
      m_form_lanes[static_cast<size_t>(count)] = m;
      m_form_ends[count] = m_lane_ends[l];
      ++count;
    }
    if (count > 0) m_kernel->Run(f, m_form_lanes.data(), m_form_ends.get(), count, pos, n);
  }
}

void ReleaseVoiceGroups(std::vector<std::unique_ptr<VoiceGroup>>& groups) { groups.clear(); }

void FormVoiceGroups(const std::vector<ug_base*>& voice0, std::vector<std::unique_ptr<VoiceGroup>>& groups) {
  ReleaseVoiceGroups(groups);
  if (!VoiceGroup::Enabled()) return;
  for (ug_base* original : voice0) {
    if (!original->IsPolyphonic() || !original->m_next_clone || original->m_voice_group) continue;
    const VoiceGroupKernel* kernel = original->GroupKernel();
    if (!kernel) continue;
    std::vector<ug_base*> members{original};
    // Only the clones in this container's voices (a cloned sub-container's
    // modules chain on to clones in the other copies).
    for (ug_base* c = original->m_next_clone; c; c = c->m_next_clone)
      if (!c->m_voice_group && c->parent_container == original->parent_container && c->IsPolyphonic())
        members.push_back(c);
    if (members.size() < 2) continue;
    groups.push_back(std::make_unique<VoiceGroup>(kernel, std::move(members)));
  }
}
