// libFuzzer target: any bytes as qn-0's state chunk (effSetChunk); the
// plug-in then plays a few blocks, hands its chunk out and closes. Paths in
// the chunk name whatever file they name: the preferences go to a private
// folder.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/plugins/PluginLife.h"
#include "platform/win/MessageSink.h"
#include "synth/plugin/qn_16.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tw::fuzz::PrivateQnConfig();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  auto* plugin = new qn_16(&tw::fuzz::QuietHost);
  AEffect* e = plugin->getAeffect();
  std::vector<uint8_t> chunk(data, data + size);
  tw::fuzz::Dispatch(e, effSetChunk, 0, VstIntPtr(chunk.size()), chunk.empty() ? nullptr : chunk.data());
  tw::fuzz::LiveAndClose(e);
  platform::MessageSink::Drain();
  return 0;
}
