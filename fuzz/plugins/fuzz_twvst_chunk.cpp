// libFuzzer target: any bytes as a program or bank chunk handed to tw_vst
// (effSetChunk) over the pass-through project with patch parameters; then
// the chunk is read back and the plug-in plays and closes. The first byte
// chooses program (odd) or bank.
#include <cstdint>
#include <vector>

#include "fuzz/plugins/PluginLife.h"
#include "platform/win/MessageSink.h"
#include "tests/tw_vst/PassThroughProject.h"
#include "tw_vst/DocumentProject.h"
#include "tw_vst/TwVstEntry.h"

namespace {

std::unique_ptr<tw::IVstProject> LoadProject() {
  tw::test::PassThroughSpec spec;
  spec.programs = 4;
  spec.patchParameters = {{0, "Level", 6, {2.5, 7.5}, false}, {1, "Name", 1, {3.0}, false}};
  return tw::DocumentProject::FromBytes(tw::test::PassThroughProject(spec), "/nonexistent/fuzz.so");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::MessageSink::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  AEffect* e = tw::TwVstEntry(&tw::fuzz::QuietHost, &LoadProject);
  if (!e) __builtin_trap();  // the project itself is good
  std::vector<uint8_t> chunk(data + 1, data + size);
  tw::fuzz::Dispatch(e, effSetChunk, data[0] & 1, VstIntPtr(chunk.size()), chunk.empty() ? nullptr : chunk.data());
  tw::fuzz::LiveAndClose(e);
  platform::MessageSink::Drain();
  return 0;
}
