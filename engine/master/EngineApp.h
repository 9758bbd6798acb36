// What the engine needs of the application object that owns it.
//
// The application (the plug-in's own object) builds the graph, creates the
// TwAudioMaster, answers the questions below and drains what the engine
// hands to the GUI thread. Tests implement it with a small fixture.
//
// Real-time notes are given per operation: the ones marked "audio thread"
// are called from inside TwAudioMaster::ProcessSamples and must not block
// or allocate.
#pragma once

#include <cstdint>
#include <string>

#include "engine/graph/LookupTable.h"

class RefreshQueue;
class lock_free_fifo;

namespace tw {

// The host's time information, laid out as the 88-byte VST 2 record so the
// application can copy the host's answer straight into it.
struct EngineTimeInfo {
  double samplePos = 0.0;
  double sampleRate = 0.0;
  double nanoSeconds = 0.0;
  double ppqPos = 0.0;
  double tempo = 0.0;
  double barStartPos = 0.0;
  double cycleStartPos = 0.0;
  double cycleEndPos = 0.0;
  int32_t timeSigNumerator = 0;
  int32_t timeSigDenominator = 0;
  int32_t smpteOffset = 0;
  int32_t smpteFrameRate = 0;
  int32_t samplesToNextClock = 0;
  int32_t flags = 0;

  enum : int32_t {
    kTransportPlaying = 2,
    kNanosValid = 0x100,
    kPpqPosValid = 0x200,
    kTempoValid = 0x400,
    kBarsValid = 0x800,
  };
};
static_assert(sizeof(EngineTimeInfo) == 88, "time info must keep the host record's size");

class IEngineApp {
public:
  virtual ~IEngineApp() = default;

  // The shared table of this name (created empty on first request). When
  // the key differs from the one it was filled for, the table is marked
  // unfilled and takes the new key; the asker fills it. Build or open time.
  virtual LookupTable* GetLookupTable(const std::string& name, int32_t key, LookupKind kind) = 0;

  // A text for a message box on the GUI thread. Audio thread: the
  // application copies the text into storage it owns without blocking.
  virtual void PostMessageBox(const char* text) = 0;

  // The host's time information for the given VST filter flags; false when
  // the host gives none. Audio thread.
  virtual bool GetHostTimeInfo(int32_t /*filter*/, EngineTimeInfo& /*out*/) { return false; }

  // The VST host callback of the plug-in object. Audio or GUI thread.
  virtual intptr_t CallHost(int32_t /*opcode*/, int32_t /*index*/, intptr_t /*value*/, void* /*ptr*/, float /*opt*/) {
    return 0;
  }

  // A file name completed to a full path (default folder, default
  // extension). Not for the audio thread.
  virtual std::string MakeFullPath(const std::string& name, const std::string& /*defaultExtension*/) { return name; }

  // The DSP-to-UI queue got a complete message (audio thread: must not
  // block), or found no room (the application drops messages until its next
  // idle pass).
  virtual void OnDspQueueWritten() {}
  virtual void OnDspQueueOverflow() {}

  // The queue of document objects waiting for a GUI refresh, or null.
  virtual RefreshQueue* GetRefreshQueue() { return nullptr; }
};

// Where objects that run on the audio thread (add-on DSP parts, the DSP
// side of the patch memory) write messages for the GUI side: the engine's
// application object (TwAudioMaster::GetApp) also implements this port, and
// its idle processing hands each message to the document object with the
// message's handle.
class IDspToUiPort {
public:
  virtual ~IDspToUiPort() = default;
  // The queue the audio thread writes and the GUI thread drains; null when
  // there is none.
  virtual lock_free_fifo* GetDspToUiQueue() = 0;
};

}  // namespace tw
