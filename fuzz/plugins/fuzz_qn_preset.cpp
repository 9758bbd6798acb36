// libFuzzer target: any bytes as a qn-0 preset file (".pre"); a core with
// a number, a text and a chunk parameter reads it, loads it and saves it
// again under another name.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win/MessageSink.h"
#include "synth/plugin/pluginCore.h"

namespace {
std::string g_folder;

class FuzzCore : public pluginCore {
public:
  FuzzCore() : pluginCore(0, 4, 1000) {
    addParameter(0, "gain", 9, 0.0f, 1.0f, 0.5f, false, 0);
    addParameter(1, "cutoff", kTypeLogHz, 20.0f, 20000.0f, 1000.0f, false, 0);
    addParameter(2, "text", kTypeString, 0.0f, 1.0f, 0.0f, false, 16);
    addParameter(3, "blob", kTypeChunk, 0.0f, 1.0f, 0.0f, false, 24);
  }
};
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::MessageSink::SetEchoToStderr(false);
  static char folder[] = "/tmp/qn-preset-fuzz-XXXXXX";
  if (!mkdtemp(folder)) abort();
  setenv("XDG_DATA_HOME", folder, 1);
  g_folder = folder;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const std::string path = g_folder + "/input.pre";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  FuzzCore core;
  core.readPreset(path.c_str(), "parent");
  for (int i = 0; i < core.getNumPresets(); ++i) {
    core.loadPreset(i);
    char name[64];
    core.getPresetName(i, name);
  }
  char text[64];
  core.getCurrentPresetName(text);
  platform::MessageSink::Drain();
  return 0;
}
