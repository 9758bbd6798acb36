// How DSP-side objects of the project layer reach the application's
// DSP-to-UI queue: the engine's application object (TwAudioMaster::GetApp)
// also implements this port.
#pragma once

class lock_free_fifo;

namespace tw {
class IDspToUiPort {
public:
  virtual ~IDspToUiPort() = default;
  // The queue the audio thread writes and the GUI thread drains; null when
  // there is none.
  virtual lock_free_fifo* GetDspToUiQueue() = 0;
};
}  // namespace tw
