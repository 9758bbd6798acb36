// Small helpers the gain and envelope modules share for reading plugs.
// Audio thread.
#pragma once

#include <algorithm>
#include <memory>

#include "engine/master/TwAudioMaster.h"
#include "engine/graph/UPlug.h"
#include "engine/graph/ug_base.h"

namespace tw {

// The module's current sample of a buffer (the sample at its clock), the
// position kept inside the engine block.
inline float SampleAt(const ug_base* m, const float* buffer) {
  const int pos = std::clamp(m->GetBlockPosition(), 0, m->EngineBlockSize() - 1);
  return buffer[pos];
}

// The buffer an audio plug reads or writes; an input without a source
// reads the master's silent block.
inline float* PlugBuffer(const ug_base* m, const UPlug* p) {
  float* s = p ? p->GetSamplePtr() : nullptr;
  if (!s && m->m_audio_master) s = m->m_audio_master->GetSilentBlock()->GetBlock();
  return s;
}

// Plug i of the module, or null when the module has fewer plugs (a
// document may bring fewer pins than the type lists).
inline UPlug* PlugOrNull(const ug_base* m, int i) {
  return i >= 0 && i < m->GetPlugCount() ? m->plugs[static_cast<size_t>(i)] : nullptr;
}

// Sends a state on plug i when the module has it.
inline void TransmitOn(const ug_base* m, int i, uint32_t time, state_type s) {
  if (UPlug* p = PlugOrNull(m, i)) p->TransmitState(time, s);
}

// Gives buffer members that no plug bound something safe to use: an input
// reads the master's silent block, an output writes the module's spare
// block. Open time (may allocate the spare block).
inline void BindMissingInput(const ug_base* m, float*& buffer) {
  if (!buffer) buffer = PlugBuffer(m, nullptr);
}
inline void BindMissingOutput(const ug_base* m, std::unique_ptr<USampBlock>& spare, float*& buffer) {
  if (buffer) return;
  if (!spare) spare = std::make_unique<USampBlock>(m->EngineBlockSize());
  buffer = spare->GetBlock();
}

// The recorded state of plug i (ST_STOP when the module has no such plug).
inline state_type PlugStateAt(const ug_base* m, int i) {
  return i >= 0 && i < m->GetPlugCount() ? m->plugs[static_cast<size_t>(i)]->m_state : ST_STOP;
}

// The index of a plug of the module, or -1.
inline int PlugIndexOf(const ug_base* m, const UPlug* p) {
  for (int i = 0; i < m->GetPlugCount(); ++i)
    if (m->plugs[static_cast<size_t>(i)] == p) return i;
  return -1;
}

}  // namespace tw
