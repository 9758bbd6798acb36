// A document-side object that receives DSP-to-UI messages by its message
// handle (its DSP twin writes them; the GUI thread delivers them during
// idle processing).
#pragma once

#include <cstdint>

class my_input_stream;

namespace tw {
class IUiMessageReceiver {
public:
  virtual ~IUiMessageReceiver() = default;
  // Reads the rest of the message (after handle and id). GUI thread.
  virtual void OnUiMessage(int32_t id, my_input_stream& strm) = 0;
};
}  // namespace tw
