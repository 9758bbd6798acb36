#include "tools/twpack/ProjectCheck.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "panel/skins/SkinRegistry.h"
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

// File versions of projects lie far below this; a first word above it is
// text or some other file's header, not a project from a newer release.
constexpr int32_t kHighestPlausibleVersion = 999999;

// Resumes the plug-in, renders one block of silence with a note, and
// suspends it: the engine is built from the document as a host would
// build it, and every module runs once.
void RenderOneBlock(AEffect* effect) {
  constexpr int kBlock = 256;
  auto dispatch = [effect](VstInt32 op, VstIntPtr value = 0, float opt = 0.0f) {
    return effect->dispatcher(effect, op, 0, value, nullptr, opt);
  };
  dispatch(effSetSampleRate, 0, 44100.0f);
  dispatch(effSetBlockSize, kBlock);
  dispatch(effMainsChanged, 1);
  const size_t inputs = size_t(std::max(effect->numInputs, 0)), outputs = size_t(std::max(effect->numOutputs, 0));
  std::vector<float> in(kBlock * inputs, 0.0f), out(kBlock * outputs, 0.0f);
  std::vector<float*> ins(inputs + 1, nullptr), outs(outputs + 1, nullptr);
  for (size_t c = 0; c < inputs; ++c) ins[c] = &in[c * kBlock];
  for (size_t c = 0; c < outputs; ++c) outs[c] = &out[c * kBlock];
  VstMidiEvent note{};
  note.type = kVstMidiType;
  note.byteSize = sizeof note;
  note.midiData[0] = char(0x90);
  note.midiData[1] = 60;
  note.midiData[2] = 100;
  VstEvents events{};
  events.numEvents = 1;
  events.events[0] = reinterpret_cast<VstEvent*>(&note);
  effect->dispatcher(effect, effProcessEvents, 0, 0, &events, 0.0f);
  effect->processReplacing(effect, ins.data(), outs.data(), kBlock);
  dispatch(effMainsChanged, 0);
}

}  // namespace

bool LooksLikeProject(std::span<const uint8_t> projectBytes, std::string& error) {
  int32_t version = 0;
  if (projectBytes.size() >= sizeof version) std::memcpy(&version, projectBytes.data(), sizeof version);
  if (projectBytes.size() < sizeof version || version < 0 || version > kHighestPlausibleVersion) {
    error = "this is not a tw_vst project (it does not begin with a project file version)";
    return false;
  }
  return true;
}

bool CheckProjectLoads(std::span<const uint8_t> projectBytes, const std::string& pluginPath,
                       const std::string& skinsFolder, std::string& error, std::vector<std::string>& notes) {
  GetSkinRegistry().SetSkinsFolder(skinsFolder);
  Pending().bytes.assign(projectBytes.begin(), projectBytes.end());
  Pending().pluginPath = pluginPath;
  platform::MessageSink::SetEchoToStderr(false);
  platform::MessageSink::Drain();
  AEffect* effect = TwVstEntry(&Host, &LoadPending);
  if (effect) {
    RenderOneBlock(effect);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
  }
  std::vector<std::string> said;
  for (const platform::PendingMessage& m : platform::MessageSink::Drain()) said.push_back(m.text);
  if (const size_t dropped = platform::MessageSink::TakeDroppedCount())
    said.push_back("(" + std::to_string(dropped) + " further messages)");
  platform::MessageSink::SetEchoToStderr(true);
  if (effect) {
    notes = std::move(said);
    return true;
  }
  std::string joined;
  for (const std::string& s : said) joined += (joined.empty() ? "" : "; ") + s;
  error = "the plug-in cannot load this project: " + (joined.empty() ? std::string("it was refused") : joined);
  return false;
}

}  // namespace tw
