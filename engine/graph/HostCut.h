// Whether a stretch of a module's run ends where only the host's call cut
// the engine's piece, so that the run goes on in the next call (audio
// thread). Work a module does once per call waits for that next call.
#pragma once

#include "engine/graph/ug_base.h"
#include "engine/master/TwAudioMaster.h"

namespace tw {

// endPos: the buffer position (from the engine block's start) where the
// stretch ends.
inline bool EndsAtHostCut(const ug_base& m, int endPos) {
  const TwAudioMaster* master = m.m_audio_master;
  return m.m_run_continued && master &&
         master->m_block_start_clock + static_cast<uint32_t>(endPos) == master->m_piece_end_clock;
}

}  // namespace tw
