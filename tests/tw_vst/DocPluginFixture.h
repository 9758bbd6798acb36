// The plug-in over a real document, built through the entry as a host
// builds it, from project bytes given in the test.
#pragma once

#include <memory>
#include <vector>

#include "tests/tw_vst/TwVstFixture.h"
#include "tw_vst/DocumentProject.h"
#include "tw_vst/TwVstEntry.h"

namespace tw::test {

// Builds the plug-in from bytes through its real entry point. The loader is passed as a plain
// function and can't capture anything, so the bytes travel through this static vector, which
// DocPlugin fills before calling the entry. The host log pointer is shared as well, and destroying
// a DocPlugin clears it, so only one should live at a time.
inline std::vector<uint8_t>& NextProject() {
  static std::vector<uint8_t> bytes;
  return bytes;
}

inline std::unique_ptr<IVstProject> LoadNextProject() { return DocumentProject::FromBytes(NextProject(), "/tmp/x.so"); }

struct DocPlugin {
  explicit DocPlugin(std::vector<uint8_t> bytes) {
    CurrentHostLog() = &host;
    NextProject() = std::move(bytes);
    effect = TwVstEntry(&HostCallback, &LoadNextProject);
  }
  ~DocPlugin() {
    if (effect) Dispatch(effClose);
    CurrentHostLog() = nullptr;
  }
  VstIntPtr Dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0) {
    return effect->dispatcher(effect, op, index, value, ptr, opt);
  }
  // The object pointer is untyped, so it is cast to AudioEffect first and then down to TwVst.
  TwVst* Vst() const { return static_cast<TwVst*>(static_cast<AudioEffect*>(effect->object)); }
  DocumentProject* Project() const { return static_cast<DocumentProject*>(Vst()->GetProject()); }
  void Resume(float rate = 44100.0f, int block = 64) {
    // Rate and block size go in before the plug-in is switched on.
    Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    Dispatch(effSetBlockSize, 0, block);
    Dispatch(effMainsChanged, 0, 1);
  }
  HostLog host;
  AEffect* effect = nullptr;
};

}  // namespace tw::test
