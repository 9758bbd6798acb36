// What the fuzz targets of the plug-ins do with a plug-in once its entry
// has given one: what a host does over a session, in a few blocks.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/vst2/AEffect.h"
#include "platform/win/MessageSink.h"

namespace tw::fuzz {

inline VstIntPtr Dispatch(AEffect* e, VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                          float opt = 0.0f) {
  return e->dispatcher(e, op, index, value, ptr, opt);
}

// qn-0's preferences go to a private folder and its messages are kept
// quiet (for LLVMFuzzerInitialize).
inline void PrivateQnConfig() {
  platform::MessageSink::SetEchoToStderr(false);
  static char folder[] = "/tmp/qn-fuzz-XXXXXX";
  if (mkdtemp(folder)) setenv("XDG_CONFIG_HOME", folder, 1);
}

// A host that answers only its version (a plug-in must cope with the rest
// unanswered).
inline VstIntPtr QuietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// Renders `blocks` blocks of `frames`, each with more MIDI events than the
// two a VstEvents block declares.
inline void PlayBlocks(AEffect* e, int blocks, int frames) {
  const size_t ins = size_t(e->numInputs > 0 ? e->numInputs : 0), outs = size_t(e->numOutputs > 0 ? e->numOutputs : 0);
  std::vector<float> in(ins * size_t(frames), 0.5f), out(outs * size_t(frames));
  std::vector<float*> inPtr(ins + 1, nullptr), outPtr(outs + 1, nullptr);
  for (size_t c = 0; c < ins; ++c) inPtr[c] = &in[c * size_t(frames)];
  for (size_t c = 0; c < outs; ++c) outPtr[c] = &out[c * size_t(frames)];
  constexpr int kEvents = 4;
  VstMidiEvent midi[kEvents] = {};
  const unsigned char bytes[kEvents][3] = {{0x90, 60, 100}, {0xB0, 7, 90}, {0x80, 60, 0}, {0xE0, 0, 80}};
  std::vector<uint8_t> block(sizeof(VstEvents) + kEvents * sizeof(VstEvent*));
  auto* events = reinterpret_cast<VstEvents*>(block.data());
  events->numEvents = kEvents;
  VstEvent** list = reinterpret_cast<VstEvent**>(block.data() + offsetof(VstEvents, events));
  for (int i = 0; i < kEvents; ++i) {
    midi[i].type = kVstMidiType;
    midi[i].byteSize = sizeof(VstMidiEvent);
    midi[i].deltaFrames = i * frames / kEvents;
    std::memcpy(midi[i].midiData, bytes[i], 3);
    list[i] = reinterpret_cast<VstEvent*>(&midi[i]);
  }
  for (int b = 0; b < blocks; ++b) {
    Dispatch(e, effProcessEvents, 0, 0, events);
    e->processReplacing(e, inPtr.data(), outPtr.data(), frames);
  }
}

// Resume, play, the chunk out and back in, suspend, resume, play, suspend
// and close.
inline void LiveAndClose(AEffect* e) {
  Dispatch(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
  Dispatch(e, effSetBlockSize, 0, 256);
  Dispatch(e, effMainsChanged, 0, 1);
  PlayBlocks(e, 4, 256);
  void* data = nullptr;
  const VstIntPtr size = Dispatch(e, effGetChunk, 0, 0, &data);
  if (size > 0 && data) {
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    Dispatch(e, effSetChunk, 0, VstIntPtr(chunk.size()), chunk.data());
  }
  Dispatch(e, effMainsChanged, 0, 0);
  Dispatch(e, effMainsChanged, 0, 1);
  PlayBlocks(e, 2, 256);
  Dispatch(e, effMainsChanged, 0, 0);
  Dispatch(e, effClose);
}

// As LiveAndClose, with the editor opened headless (no parent window)
// while the plug-in plays, idled between blocks and after the chunk went
// out and back in, and closed before the suspend.
inline void LiveWithEditorAndClose(AEffect* e) {
  Dispatch(e, effSetSampleRate, 0, 0, nullptr, 44100.0f);
  Dispatch(e, effSetBlockSize, 0, 256);
  Dispatch(e, effMainsChanged, 0, 1);
  const bool editor = (e->flags & effFlagsHasEditor) && Dispatch(e, effEditOpen) == 1;
  for (int b = 0; b < 3; ++b) {
    PlayBlocks(e, 1, 256);
    if (editor) Dispatch(e, effEditIdle);
  }
  void* data = nullptr;
  const VstIntPtr size = Dispatch(e, effGetChunk, 0, 0, &data);
  if (size > 0 && data) {
    std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    Dispatch(e, effSetChunk, 0, VstIntPtr(chunk.size()), chunk.data());
  }
  if (editor) {
    Dispatch(e, effEditIdle);
    Dispatch(e, effEditClose);
  }
  Dispatch(e, effMainsChanged, 0, 0);
  Dispatch(e, effMainsChanged, 0, 1);
  PlayBlocks(e, 1, 256);
  Dispatch(e, effMainsChanged, 0, 0);
  Dispatch(e, effClose);
}

}  // namespace tw::fuzz
