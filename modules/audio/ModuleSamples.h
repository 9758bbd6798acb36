// Small helpers the gain and envelope modules share for reading plugs.
// Audio thread.
#pragma once

#include <algorithm>

#include "engine/TwAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/ug_base.h"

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
