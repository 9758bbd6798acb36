// libFuzzer target: any bytes as the project tw_vst carries, through the
// plug-in's own entry (the loader the plug-in uses), then a session: the
// engine built and run for a few blocks with MIDI, the chunk out and back,
// suspend, resume, close. A refused project must leave nothing behind.
#include <cstdint>
#include <vector>

#include "fuzz/plugins/PluginLife.h"
#include "platform/win/MessageSink.h"
#include "tw_vst/DocumentProject.h"
#include "tw_vst/TwVstEntry.h"

namespace {

std::vector<uint8_t> g_project;

std::unique_ptr<tw::IVstProject> LoadFuzzProject() {
  return tw::DocumentProject::FromBytes(std::move(g_project), "/nonexistent/fuzz.so");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::MessageSink::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  g_project.assign(data, data + size);
  if (AEffect* e = tw::TwVstEntry(&tw::fuzz::QuietHost, &LoadFuzzProject)) tw::fuzz::LiveAndClose(e);
  platform::MessageSink::Drain();
  return 0;
}
