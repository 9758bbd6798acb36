// libFuzzer target: any bytes as qn-0's preferences file; the recent-files
// list is read, changed (which re-reads and rewrites the file) and read
// again. Every entry handed out must end within its field.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/MessageSink.h"
#include "synth/plugin/qn_16Pref.h"

namespace {
std::string g_file;

void WriteFile(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(g_file.c_str(), "wb");
  if (!f) abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void ReadAll(qn_16Pref& pref) {
  const int n = pref.historyCountGet();
  if (n < 0 || n > qn_16Pref::kEntries) abort();
  for (int i = 0; i < n; ++i) {
    char text[qn_16Pref::kEntrySize + 8];
    std::memset(text, 'x', sizeof text);
    pref.historyGet(i, text);
    if (!std::memchr(text, 0, qn_16Pref::kEntrySize)) abort();
    char name[64];
    pref.historyNameGet(i, name, sizeof name);
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::MessageSink::SetEchoToStderr(false);
  static char folder[] = "/tmp/qn-pref-fuzz-XXXXXX";
  if (!mkdtemp(folder)) abort();
  setenv("XDG_CONFIG_HOME", folder, 1);
  g_file = std::string(folder) + "/qn-0.dat";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  WriteFile(data, size);
  qn_16Pref pref("qn-0", 0);
  ReadAll(pref);
  WriteFile(data, size);
  pref.historySet("/music/new.sf2");
  ReadAll(pref);
  WriteFile(data, size);
  pref.historyDelete("/music/new.sf2");
  ReadAll(pref);
  platform::MessageSink::Drain();
  return 0;
}
