// Host side of the VST 2 interface: loading a plug-in library and answering
// the plug-in's calls.
//
// PluginLibrary opens a shared library (RTLD_NOW | RTLD_LOCAL) and finds its
// entry, `VSTPluginMain` first, then `main`. VstHost loads a plug-in through
// it, calls the entry with the host callback, checks the returned record
// (non-null, magic 'VstP', a dispatcher), sends effOpen and from then on is
// the plug-in's host: it answers version (2400), time info, sample rate,
// block size, want-MIDI, process-events (the plug-in's MIDI is collected),
// automate (recorded), idle, vendor and product strings and canDo; every
// other call answers 0. A derived host can answer more by overriding
// hostCallback.
//
// The host callback is one function for every loaded plug-in; it finds the
// VstHost of the calling effect in a small process-wide table (read without
// locks) or, while an entry call is running on this thread, the host being
// loaded (plug-ins call back before their entry returns). No exception
// crosses it.
//
// Threads: load, unload, setup, texts and chunks belong to one control
// thread; process() and processEvents() to the audio thread. The recording of
// the plug-in's MIDI and automation is lock-free and allocation-free (fixed
// capacity, overflow counted).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/vst2/AEffect.h"

namespace platform::vst2 {

class PluginLibrary {
public:
  using Entry = AEffect* (*)(audioMasterCallback);

  PluginLibrary() = default;
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // Opens the library and finds its entry. On failure: false, a one-line
  // message in `error`, nothing held.
  bool open(const std::string& path, std::string& error);
  void close();
  bool isOpen() const { return handle_ != nullptr; }
  Entry entry() const { return entry_; }
  const char* entryName() const { return entryName_; }

private:
  void* handle_ = nullptr;
  Entry entry_ = nullptr;
  const char* entryName_ = "";
};

class VstHost {
public:
  static constexpr VstInt32 kHostVersion = 2400;

  struct Automation {
    VstInt32 index;
    float value;
  };

  VstHost();
  // Unloads. A derived host that answers calls itself should unload in its
  // own destructor: calls the plug-in makes while closing then still reach it.
  virtual ~VstHost();
  VstHost(const VstHost&) = delete;
  VstHost& operator=(const VstHost&) = delete;

  // Loads the plug-in and opens it (effOpen, then the current sample rate
  // and block size). On failure: false, one line in `error` saying what was
  // wrong, and the host stays empty.
  bool load(const std::string& path, std::string& error);
  // Suspends when resumed, closes the plug-in (effClose) and frees the library.
  void unload();
  bool isLoaded() const { return effect_ != nullptr; }
  AEffect* effect() const { return effect_; }
  const std::string& path() const { return path_; }
  const char* entryName() const { return library_.entryName(); }

  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);

  // ---- Setup (control thread, while suspended).
  void setSampleRate(double rate);
  void setBlockSize(VstInt32 frames);
  double sampleRate() const { return sampleRate_; }
  VstInt32 blockSize() const { return blockSize_; }
  void resume();  // effMainsChanged 1 (and effStartProcess)
  void suspend();
  bool isResumed() const { return resumed_; }

  // ---- Processing (audio thread).
  // Hands one block of events to the plug-in (effProcessEvents).
  void processEvents(VstEvents* events);
  // One block: processReplacing when the plug-in can, else the outputs are
  // cleared and the accumulating process is called. Time info advances by
  // `frames` afterwards. At most blockSize() frames.
  void process(float** inputs, float** outputs, VstInt32 frames);

  // ---- Time info the plug-in sees (audioMasterGetTime).
  void setTempo(double bpm);
  void setTimeSignature(VstInt32 numerator, VstInt32 denominator);
  void setPlaying(bool playing);
  void setSamplePosition(double samples);  // also resets the musical position
  void setPpqPosition(double ppq);         // musical position in quarter notes
  const VstTimeInfo& timeInfo() const { return timeInfo_; }

  // ---- What the plug-in told the host.
  bool wantsMidi() const { return wantsMidi_.load(); }
  bool wantsIdle() const { return needIdle_.load(); }
  int idleRequests() const { return idleRequests_.load(); }
  int displayUpdates() const { return displayUpdates_.load(); }
  // MIDI events the plug-in sent (audioMasterProcessEvents), in arrival order.
  std::vector<VstMidiEvent> receivedMidi() const;
  size_t receivedSysexCount() const { return sysexReceived_.load(); }
  std::vector<Automation> automation() const;
  void clearReceived();

  // ---- Texts and state (control thread). Texts are read into large zeroed
  // buffers and always terminated, whatever the plug-in writes.
  std::string effectName();
  std::string vendorString();
  std::string productString();
  std::string parameterName(VstInt32 index);
  std::string parameterDisplay(VstInt32 index);
  std::string parameterLabel(VstInt32 index);
  std::string programName();
  // False when the plug-in does not answer for that index.
  bool programNameIndexed(VstInt32 index, std::string& name);
  bool pinProperties(bool input, VstInt32 index, VstPinProperties& properties);
  VstInt32 canDo(const char* text);
  VstInt32 vstVersion();
  VstInt32 plugCategory();
  // The plug-in's state chunk (bank form unless `program`); empty when it
  // gives none.
  std::vector<uint8_t> getChunk(bool program = false);
  bool setChunk(const std::vector<uint8_t>& data, bool program = false);

  void setIdentity(std::string vendor, std::string product, VstInt32 version);

protected:
  // Answers one call of the plug-in (any thread); the default answers are
  // those listed at the top of this file.
  virtual VstIntPtr hostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  // Called for every MIDI event the plug-in sends (from hostCallback).
  virtual void onMidiFromPlugin(const VstMidiEvent& event);

private:
  static VstIntPtr staticCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt);
  std::string readText(VstInt32 opcode, VstInt32 index);
  void advanceTime(VstInt32 frames);

  PluginLibrary library_;
  AEffect* effect_ = nullptr;
  std::string path_;
  double sampleRate_ = 44100.0;
  VstInt32 blockSize_ = 512;
  bool resumed_ = false;
  VstTimeInfo timeInfo_{};
  std::string vendor_ = "tw";
  std::string product_ = "plughost";
  VstInt32 vendorVersion_ = 1;

  std::atomic<bool> wantsMidi_{false};
  std::atomic<bool> needIdle_{false};
  std::atomic<int> idleRequests_{0};
  std::atomic<int> displayUpdates_{0};
  std::vector<VstMidiEvent> midiIn_;
  std::atomic<size_t> midiCount_{0};
  std::atomic<size_t> sysexReceived_{0};
  std::vector<Automation> automation_;
  std::atomic<size_t> automationCount_{0};
};

}  // namespace platform::vst2
