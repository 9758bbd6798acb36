#include "tools/twpack/ProjectCheck.h"

#include <vector>

#include "platform/win/MessageSink.h"
#include "tw_vst/DocumentProject.h"
#include "tw_vst/TwVstEntry.h"

namespace tw {

namespace {

// The entry takes a plain function as its project loader.
struct PendingProject {
  std::vector<uint8_t> bytes;
  std::string pluginPath;
};
PendingProject& Pending() {
  static PendingProject p;
  return p;
}

std::unique_ptr<IVstProject> LoadPending() {
  return DocumentProject::FromBytes(std::move(Pending().bytes), Pending().pluginPath);
}

VstIntPtr Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace

bool CheckProjectLoads(std::span<const uint8_t> projectBytes, const std::string& pluginPath, std::string& error) {
  Pending().bytes.assign(projectBytes.begin(), projectBytes.end());
  Pending().pluginPath = pluginPath;
  platform::MessageSink::SetEchoToStderr(false);
  platform::MessageSink::Drain();
  AEffect* effect = TwVstEntry(&Host, &LoadPending);
  if (effect) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  std::string said;
  for (const platform::PendingMessage& m : platform::MessageSink::Drain()) said += (said.empty() ? "" : "; ") + m.text;
  platform::MessageSink::SetEchoToStderr(true);
  if (effect) return true;
  error = "the plug-in cannot load this project: " + (said.empty() ? std::string("it was refused") : said);
  return false;
}

}  // namespace tw
