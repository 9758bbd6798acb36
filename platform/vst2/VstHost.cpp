/*
 * Loads a plug-in library, drives its effect record and answers the calls it makes back. Control
 * flows outwards through dispatch() and process(), and inwards through staticCallback(), which
 * looks up the owning host in a table of routes and passes the call to hostCallback(). The time
 * record is shared by both directions: process() advances it after each block and the plug-in
 * reads it through a pointer. What the plug-in sends is kept in buffers sized by the constructor,
 * with atomic counters that hand out the slots.
 */
#include "platform/vst2/VstHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/vst2/AudioEffect.h"
#include "platform/win/DenormalGuard.h"

namespace platform::vst2 {

// ---- PluginLibrary ---------------------------------------------------------

PluginLibrary::~PluginLibrary() { close(); }

bool PluginLibrary::open(const std::string& path, std::string& error) {
  close();
  // Discards any pending loader message, so the text read after a failed dlopen belongs to that
  // call.
  dlerror();
  void* handle = nullptr;
  {
    // A library built for fast arithmetic switches flush-to-zero on for the
    // whole thread while it is being loaded; that stays with the library.
    platform::FloatStateKeeper keep;
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (handle == nullptr) {
    const char* why = dlerror();
    error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown error");
    return false;
  }
  const char* names[] = {"VSTPluginMain", "main"};
  // The members are set only once an entry is found. A library without one is closed below, and
  // the object stays as close() left it.
  for (const char* name : names) {
    void* sym = dlsym(handle, name);
    if (sym != nullptr) {
      handle_ = handle;
      entry_ = reinterpret_cast<Entry>(sym);
      entryName_ = name;
      return true;
    }
  }
  dlclose(handle);
  error = path + ": no VST 2 entry point (neither VSTPluginMain nor main)";
  return false;
}

// May be called repeatedly, since handle_ is null after the first time. The entry pointer leads
// into the library's code, so it is dropped together with the handle.
void PluginLibrary::close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
  entry_ = nullptr;
  entryName_ = "";
}

// ---- Routing of host calls ---------------------------------------------------

namespace {

// Loaded effects and their hosts. Written under the mutex by load/unload,
// read without a lock by the host callback on any thread.
struct Route {
  std::atomic<AEffect*> effect{nullptr};
  std::atomic<VstHost*> host{nullptr};
};
constexpr size_t kMaxRoutes = 256;
std::array<Route, kMaxRoutes> routes;
std::mutex routesMutex;

// The host whose plug-in entry is running on this thread.
thread_local VstHost* loadingHost = nullptr;

// The host is stored before the effect because findRoute() matches on the effect first: a reader
// that sees the new effect then also finds its host. A null effect marks a free slot. Returns
// false when all 256 slots are taken.
bool addRoute(AEffect* effect, VstHost* host) {
  std::lock_guard<std::mutex> lock(routesMutex);
  for (Route& r : routes) {
    if (r.effect.load() == nullptr) {
      r.host.store(host);
      r.effect.store(effect);
      return true;
    }
  }
  return false;
}

// Clears the effect first, so new lookups stop matching before the host goes. A lookup that had
// already matched may read a null host, which staticCallback() answers like an unknown effect. A
// host without a route passes through unchanged.
void removeRoute(const VstHost* host) {
  std::lock_guard<std::mutex> lock(routesMutex);
  for (Route& r : routes) {
    if (r.host.load() == host) {
      r.effect.store(nullptr);
      r.host.store(nullptr);
    }
  }
}

// Falls back to the host whose entry call is running on this thread, which covers a null effect as
// well as a record that load() has not yet registered. Outside an entry call the fallback is null.
VstHost* findRoute(AEffect* effect) {
  if (effect != nullptr) {
    for (Route& r : routes) {
      if (r.effect.load() == effect) return r.host.load();
    }
  }
  return loadingHost;
}

constexpr size_t kMaxReceivedMidi = 4096;
constexpr size_t kMaxAutomation = 4096;
constexpr size_t kTextBuffer = 512;

}  // namespace

// ---- VstHost -------------------------------------------------------------------

VstHost::VstHost() : midiIn_(kMaxReceivedMidi), automation_(kMaxAutomation) {
  timeInfo_.sampleRate = sampleRate_;
  timeInfo_.tempo = 120.0;
  timeInfo_.timeSigNumerator = 4;
  timeInfo_.timeSigDenominator = 4;
  // The transport starts out playing with the changed flag set, so the first processed block
  // reports a change; advanceTime() clears the flag afterwards.
  timeInfo_.flags =
      kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid | kVstTransportChanged;
}

VstHost::~VstHost() { unload(); }

bool VstHost::load(const std::string& path, std::string& error) {
  unload();
  if (!library_.open(path, error)) return false;
  AEffect* effect = nullptr;
  // The previous value is put back after the entry call, so a load started from inside another
  // plug-in's entry on the same thread does not lose the outer host. The catch below ensures that
  // the restore also happens when the entry throws.
  VstHost* outer = loadingHost;
  loadingHost = this;
  try {
    platform::FloatStateKeeper keep;
    effect = library_.entry()(&staticCallback);
  } catch (...) {
    effect = nullptr;
  }
  loadingHost = outer;
  // The checks run from least to most trust in the record: magic is read before dispatcher, and
  // the dispatcher is called only when both are good. That is why a full route table is the one
  // failure here that sends effClose.
  if (effect == nullptr) {
    error = path + ": the plug-in's entry returned no effect";
  } else if (effect->magic != kEffectMagic) {
    char buf[96];
    std::snprintf(buf, sizeof buf, ": not a VST 2 plug-in (magic 0x%08x)", static_cast<unsigned>(effect->magic));
    error = path + buf;
    effect = nullptr;  // not ours to call into
  } else if (effect->dispatcher == nullptr) {
    error = path + ": the plug-in's record has no dispatcher";
    effect = nullptr;
  } else if (!addRoute(effect, this)) {
    error = path + ": too many plug-ins loaded";
    // Called directly because effect_ is not set yet, and dispatch() would do nothing.
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    effect = nullptr;
  }
  if (effect == nullptr) {
    library_.close();
    return false;
  }
  // Has to precede the calls below, as dispatch() returns 0 while effect_ is null. The plug-in is
  // left suspended; resume() is a separate step.
  effect_ = effect;
  path_ = path;
  dispatch(effOpen);
  dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate_));
  dispatch(effSetBlockSize, 0, blockSize_);
  return true;
}

// The order matters: the route stays in place until effClose has returned, so calls made while
// closing still reach this host, and the library goes last because the dispatcher's code lives in
// it. Sample rate, block size, time info and recorded events outlast the unload. On an empty host
// this has nothing to close.
void VstHost::unload() {
  if (effect_ != nullptr) {
    if (resumed_) suspend();
    dispatch(effClose);
    effect_ = nullptr;
  }
  removeRoute(this);
  library_.close();
  path_.clear();
  wantsMidi_ = false;
  needIdle_ = false;
}

// Returns 0 without a plug-in, which lets the setters and text readers run on an empty host.
VstIntPtr VstHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (effect_ == nullptr) return 0;
  // Whatever floating-point modes the plug-in sets stay inside its call.
  platform::FloatStateKeeper keep;
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void VstHost::setSampleRate(double rate) {
  // Written as !(rate > 0.0) so that NaN is refused too; infinity is caught by isfinite. An
  // accepted rate is kept even with nothing loaded, and load() sends it later.
  if (!(rate > 0.0) || !std::isfinite(rate)) return;
  sampleRate_ = rate;
  timeInfo_.sampleRate = rate;
  dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
}

void VstHost::setBlockSize(VstInt32 frames) {
  if (frames <= 0) return;
  blockSize_ = frames;
  dispatch(effSetBlockSize, 0, frames);
}

// Sends nothing when already resumed, so the plug-in sees strictly alternating on and off calls
// from this pair. suspend() undoes the two steps in reverse order.
void VstHost::resume() {
  if (effect_ == nullptr || resumed_) return;
  dispatch(effMainsChanged, 0, 1);
  dispatch(effStartProcess);
  resumed_ = true;
}

void VstHost::suspend() {
  if (effect_ == nullptr || !resumed_) return;
  dispatch(effStopProcess);
  dispatch(effMainsChanged, 0, 0);
  resumed_ = false;
}

void VstHost::processEvents(VstEvents* events) {
  if (events != nullptr && events->numEvents > 0) dispatch(effProcessEvents, 0, 0, events);
}

void VstHost::process(float** inputs, float** outputs, VstInt32 frames) {
  if (effect_ == nullptr || frames <= 0) return;
  // A longer request is cut, not split: with a block size of 512 and 1000 frames, 512 are
  // rendered, the rest of the buffers is left untouched and time advances by 512.
  if (frames > blockSize_) frames = blockSize_;
  {
    platform::FloatStateKeeper keep;
    if ((effect_->flags & effFlagsCanReplacing) != 0 && effect_->processReplacing != nullptr) {
      effect_->processReplacing(effect_, inputs, outputs, frames);
    } else {
      // The process function adds to what is in the outputs, so they must start at zero. A plug-in
      // offering neither function thus gives silence. The caller must supply numOutputs valid
      // buffers.
      for (VstInt32 c = 0; c < effect_->numOutputs; ++c) std::memset(outputs[c], 0, sizeof(float) * frames);
      if (effect_->process != nullptr) effect_->process(effect_, inputs, outputs, frames);
    }
  }
  advanceTime(frames);
}

// Musical time is accumulated block by block, so a new tempo affects only what follows. At 44100
// Hz and 120 bpm, 22050 frames last 0.5 s and add 1 quarter note. In 6/8 a bar is 4 * 6 / 8 = 3
// quarters, so a position of 7.5 gives a bar start of floor(2.5) * 3 = 6.
void VstHost::advanceTime(VstInt32 frames) {
  timeInfo_.samplePos += frames;
  timeInfo_.ppqPos += frames / sampleRate_ * timeInfo_.tempo / 60.0;
  double barLength = 4.0 * timeInfo_.timeSigNumerator / timeInfo_.timeSigDenominator;
  timeInfo_.barStartPos = barLength > 0 ? std::floor(timeInfo_.ppqPos / barLength) * barLength : 0.0;
  timeInfo_.flags &= ~kVstTransportChanged;
}

void VstHost::setTempo(double bpm) {
  if (bpm > 0.0 && std::isfinite(bpm)) timeInfo_.tempo = bpm;
}

void VstHost::setTimeSignature(VstInt32 numerator, VstInt32 denominator) {
  if (numerator <= 0 || denominator <= 0) return;
  timeInfo_.timeSigNumerator = numerator;
  timeInfo_.timeSigDenominator = denominator;
}

void VstHost::setPlaying(bool playing) {
  VstInt32 before = timeInfo_.flags;
  if (playing)
    timeInfo_.flags |= kVstTransportPlaying;
  else
    timeInfo_.flags &= ~kVstTransportPlaying;
  // Compared with the earlier flags, so repeating the current state does not report a change.
  if (before != timeInfo_.flags) timeInfo_.flags |= kVstTransportChanged;
}

// Derives the musical position as if the present tempo had held since sample 0: 88200 samples at
// 44100 Hz and 120 bpm give 4 quarters.
void VstHost::setSamplePosition(double samples) {
  timeInfo_.samplePos = samples;
  timeInfo_.ppqPos = samples / sampleRate_ * timeInfo_.tempo / 60.0;
  double barLength = 4.0 * timeInfo_.timeSigNumerator / timeInfo_.timeSigDenominator;
  timeInfo_.barStartPos = std::floor(timeInfo_.ppqPos / barLength) * barLength;
  timeInfo_.flags |= kVstTransportChanged;
}

// Moves only the musical position and bar start; samplePos keeps its value.
void VstHost::setPpqPosition(double ppq) {
  if (!std::isfinite(ppq)) return;
  timeInfo_.ppqPos = ppq;
  double barLength = 4.0 * timeInfo_.timeSigNumerator / timeInfo_.timeSigDenominator;
  timeInfo_.barStartPos = std::floor(ppq / barLength) * barLength;
}

std::vector<VstMidiEvent> VstHost::receivedMidi() const {
  // The counter goes on past the capacity, so it must be limited before use: after 5000 events it
  // reads 5000 and 4096 are returned.
  size_t n = std::min(midiCount_.load(), midiIn_.size());
  return std::vector<VstMidiEvent>(midiIn_.begin(), midiIn_.begin() + static_cast<ptrdiff_t>(n));
}

std::vector<VstHost::Automation> VstHost::automation() const {
  size_t n = std::min(automationCount_.load(), automation_.size());
  return std::vector<Automation>(automation_.begin(), automation_.begin() + static_cast<ptrdiff_t>(n));
}

void VstHost::clearReceived() {
  midiCount_ = 0;
  sysexReceived_ = 0;
  automationCount_ = 0;
}

// fetch_add gives each caller a slot of its own, even with several threads sending. Once the
// buffer is full the earliest events stay and later ones are only counted.
void VstHost::onMidiFromPlugin(const VstMidiEvent& event) {
  size_t slot = midiCount_.fetch_add(1);
  if (slot < midiIn_.size()) midiIn_[slot] = event;
}

void VstHost::setIdentity(std::string vendor, std::string product, VstInt32 version) {
  vendor_ = std::move(vendor);
  product_ = std::move(product);
  vendorVersion_ = version;
}

// The dispatcher's result is ignored: a plug-in that writes nothing, or no plug-in at all, gives
// an empty string.
std::string VstHost::readText(VstInt32 opcode, VstInt32 index) {
  char buf[kTextBuffer] = {};
  dispatch(opcode, index, 0, buf);
  buf[kTextBuffer - 1] = 0;
  return buf;
}

std::string VstHost::effectName() { return readText(effGetEffectName, 0); }
std::string VstHost::vendorString() { return readText(effGetVendorString, 0); }
std::string VstHost::productString() { return readText(effGetProductString, 0); }
std::string VstHost::parameterName(VstInt32 index) { return readText(effGetParamName, index); }
std::string VstHost::parameterDisplay(VstInt32 index) { return readText(effGetParamDisplay, index); }
std::string VstHost::parameterLabel(VstInt32 index) { return readText(effGetParamLabel, index); }
std::string VstHost::programName() { return readText(effGetProgramName, 0); }

bool VstHost::programNameIndexed(VstInt32 index, std::string& name) {
  char buf[kTextBuffer] = {};
  VstIntPtr ok = dispatch(effGetProgramNameIndexed, index, -1, buf);
  buf[kTextBuffer - 1] = 0;
  // Assigned even when the answer is no, so the caller's old text is always replaced.
  name = buf;
  return ok != 0;
}

bool VstHost::pinProperties(bool input, VstInt32 index, VstPinProperties& properties) {
  // A plug-in may write more than the record: give it room.
  union {
    VstPinProperties pin;
    char room[1024];
  } buf{};
  VstIntPtr ok = dispatch(input ? effGetInputProperties : effGetOutputProperties, index, 0, &buf.pin);
  buf.pin.label[sizeof buf.pin.label - 1] = 0;
  buf.pin.shortLabel[sizeof buf.pin.shortLabel - 1] = 0;
  // Overwritten whatever the result, so callers must go by the return value and not by the fields.
  properties = buf.pin;
  return ok != 0;
}

VstInt32 VstHost::canDo(const char* text) {
  if (text == nullptr) return 0;
  char buf[kTextBuffer];
  copyText(buf, text, sizeof buf);
  VstIntPtr v = dispatch(effCanDo, 0, 0, buf);
  // Reduces any answer to its sign: 5 becomes 1, -3 becomes -1 and 0 stays 0.
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

VstInt32 VstHost::vstVersion() { return static_cast<VstInt32>(dispatch(effGetVstVersion)); }

VstInt32 VstHost::plugCategory() { return static_cast<VstInt32>(dispatch(effGetPlugCategory)); }

// The plug-in hands over a pointer to its own memory, which is copied here and not freed.
std::vector<uint8_t> VstHost::getChunk(bool program) {
  void* data = nullptr;
  VstIntPtr size = dispatch(effGetChunk, program ? 1 : 0, 0, &data);
  // A chunk is at most what fits a 32-bit size; anything else is a fault.
  if (data == nullptr || size <= 0 || size > INT32_MAX) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

bool VstHost::setChunk(const std::vector<uint8_t>& data, bool program) {
  if (data.empty() || data.size() > INT32_MAX) return false;
  // The interface hands the plug-in a writable pointer; give it a copy so
  // the caller's data stays as it was whatever the plug-in does with it.
  std::vector<uint8_t> copy = data;
  return dispatch(effSetChunk, program ? 1 : 0, static_cast<VstIntPtr>(copy.size()), copy.data()) != 0;
}

VstIntPtr VstHost::hostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  switch (opcode) {
    case audioMasterAutomate: {
      size_t slot = automationCount_.fetch_add(1);
      if (slot < automation_.size()) automation_[slot] = Automation{index, opt};
      return 0;
    }
    case audioMasterVersion: return kHostVersion;
    case audioMasterCurrentId: return effect_ != nullptr ? effect_->uniqueID : 0;
    case audioMasterIdle: ++idleRequests_; return 0;
    case audioMasterWantMidi: wantsMidi_ = true; return 1;
    case audioMasterGetTime:
      (void)value;  // every field is valid whatever the filter asks
      timeInfo_.sampleRate = sampleRate_;
      return reinterpret_cast<VstIntPtr>(&timeInfo_);
    case audioMasterProcessEvents: {
      auto* events = static_cast<VstEvents*>(ptr);
      if (events == nullptr || events->numEvents <= 0) return 0;
      VstEvent* const* list = VstEventList(events);
      // Null entries and other event types are skipped. SysEx is counted but its bytes are not
      // kept.
      for (VstInt32 i = 0; i < events->numEvents; ++i) {
        VstEvent* e = list[i];
        if (e == nullptr) continue;
        if (e->type == kVstMidiType)
          onMidiFromPlugin(*reinterpret_cast<VstMidiEvent*>(e));
        else if (e->type == kVstSysExType)
          ++sysexReceived_;
      }
      return 1;
    }
    case audioMasterNeedIdle: needIdle_ = true; return 1;
    // Drops any fraction: 44100.5 is answered as 44100.
    case audioMasterGetSampleRate: return static_cast<VstIntPtr>(sampleRate_);
    case audioMasterGetBlockSize: return blockSize_;
    case audioMasterGetVendorString:
      if (ptr == nullptr) return 0;
      copyText(static_cast<char*>(ptr), vendor_.c_str(), kVstMaxVendorStrLen);
      return 1;
    case audioMasterGetProductString:
      if (ptr == nullptr) return 0;
      copyText(static_cast<char*>(ptr), product_.c_str(), kVstMaxProductStrLen);
      return 1;
    case audioMasterGetVendorVersion: return vendorVersion_;
    case audioMasterUpdateDisplay: ++displayUpdates_; return 1;
    case audioMasterCanDo: {
      const char* text = static_cast<const char*>(ptr);
      if (text == nullptr) return 0;
      static const char* const yes[] = {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "receiveVstEvents",
                                        "receiveVstMidiEvent"};
      // The comparison includes the terminator, so only the whole word matches: "sendVstEventsX"
      // gets 0. An unknown word also gets 0, not a negative answer.
      for (const char* y : yes)
        if (std::strncmp(text, y, 64) == 0) return 1;
      return 0;
    }
    default: return 0;
  }
}

VstIntPtr VstHost::staticCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                  float opt) {
  try {
    VstHost* host = findRoute(effect);
    // With no host found, the version is still answered, since standardPluginEntry() gives up when
    // it gets 0.
    if (host == nullptr) return opcode == audioMasterVersion ? kHostVersion : 0;
    return host->hostCallback(opcode, index, value, ptr, opt);
  } catch (...) {
    return 0;
  }
}

}  // namespace platform::vst2
