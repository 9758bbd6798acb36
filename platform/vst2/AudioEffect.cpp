/*
 * Connects a C-style host to one C++ plug-in object. The constructor fills the record the host
 * works with and puts `this` in its object field; a host call then goes through a static function
 * that turns the record back into the object and makes a virtual call, so an override in a derived
 * class gets it first. Control requests arrive as opcodes that dispatcher unpacks into typed
 * calls, while audio blocks and parameter access have entries of their own. Calls in the other
 * direction pass through callHost. effClose has to be the last request, since it deletes the
 * object together with the record.
 */
#include "platform/vst2/AudioEffect.h"

#include <climits>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "platform/vst2/AEffEditor.h"

namespace platform::vst2 {
// Room for the terminator comes out of size: a 10-character text copied into 8 bytes keeps 7
// characters and a zero. A null source gives an empty text; a null dst or a zero size writes
// nothing.
void copyText(char* dst, const char* src, size_t size) {
  if (dst == nullptr || size == 0) return;
  if (src == nullptr) src = "";
  size_t n = std::strlen(src);
  if (n >= size) n = size - 1;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}
}  // namespace platform::vst2

namespace {
// VstIntPtr can be wider than 32 bits, and a plain cast would then wrap: 4294967297 would arrive
// as 1 and pass for a valid program number. The dispatcher ignores such values instead.
bool fitsInt32(VstIntPtr v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Flush-to-zero and denormals-are-zero for the length of one audio
// callback; the host's own floating-point state is restored afterwards.
class DenormalGuard {
public:
#if defined(__SSE__)
  // The OR keeps the host's rounding mode and exception masks: the usual default 0x1F80 becomes
  // 0x9FC0.
  DenormalGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
  ~DenormalGuard() { _mm_setcsr(saved_); }

private:
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  unsigned saved_;
#endif
};
}  // namespace

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams) {
  // Zeroing first leaves the fields not set below at 0 or null, flags included, so the record
  // promises no capability until a setup method such as canProcessReplacing sets its bit.
  std::memset(&cEffect, 0, sizeof(cEffect));
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = &dispatchEffect;
  cEffect.process = &processEffect;
  cEffect.setParameter = &setParameterEffect;
  cEffect.getParameter = &getParameterEffect;
  cEffect.numPrograms = numPrograms;
  cEffect.numParams = numParams;
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.ioRatio = 1.0f;
  // Stored as AudioEffect* and cast back to that same type in fromAEffect; a derived pointer
  // stored here could hold a different address under multiple inheritance.
  cEffect.object = this;
  cEffect.uniqueID = vstFourCC('N', 'o', 'E', 'f');
  cEffect.version = 1;
  cEffect.processReplacing = &processReplacingEffect;
  cEffect.processDoubleReplacing = &processDoubleReplacingEffect;
}

AudioEffect::~AudioEffect() {
  // Derived destructors have already run at this point, so the editor's destructor must not rely
  // on the derived plug-in.
  delete editor;
  editor = nullptr;
}

AudioEffect* AudioEffect::fromAEffect(AEffect* e) {
  if (e == nullptr || e->magic != kEffectMagic) return nullptr;
  return static_cast<AudioEffect*>(e->object);
}

void AudioEffect::setFlag(VstInt32 flag, bool state) {
  if (state)
    cEffect.flags |= flag;
  else
    cEffect.flags &= ~flag;
}

void AudioEffect::setEditor(AEffEditor* newEditor) {
  // Passing the current editor again must not delete it, as the pointer stays in use. Null removes
  // the editor and clears the flag.
  if (newEditor != editor) delete editor;
  editor = newEditor;
  setFlag(effFlagsHasEditor, editor != nullptr);
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  if (audioMaster == nullptr) return 0;
  return audioMaster(&cEffect, opcode, index, value, ptr, opt);
}

VstInt32 AudioEffect::getMasterVersion() {
  VstIntPtr v = callHost(audioMasterVersion);
  // A host that answers 0, or a missing callback, counts as version 1.
  return v == 0 ? 1 : static_cast<VstInt32>(v);
}

VstInt32 AudioEffect::getCurrentUniqueId() { return static_cast<VstInt32>(callHost(audioMasterCurrentId)); }

void AudioEffect::masterIdle() { callHost(audioMasterIdle); }

void AudioEffect::process(float**, float**, VstInt32) {}

void AudioEffect::processDoubleReplacing(double**, double**, VstInt32) {}

void AudioEffect::setParameter(VstInt32, float) {}

float AudioEffect::getParameter(VstInt32) { return 0.0f; }

void AudioEffect::setParameterAutomated(VstInt32 index, float value) {
  // Set first, so a host that reads the parameter back during the callback gets the new value.
  setParameter(index, value);
  callHost(audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::setProgramName(char*) {}

void AudioEffect::getProgramName(char* name) {
  if (name != nullptr) *name = 0;
}

void AudioEffect::getParameterLabel(VstInt32, char* label) {
  if (label != nullptr) *label = 0;
}

void AudioEffect::getParameterDisplay(VstInt32, char* text) {
  if (text != nullptr) *text = 0;
}

void AudioEffect::getParameterName(VstInt32, char* text) {
  if (text != nullptr) *text = 0;
}

VstInt32 AudioEffect::getChunk(void** data, bool) {
  if (data != nullptr) *data = nullptr;
  return 0;
}

VstInt32 AudioEffect::setChunk(void*, VstInt32, bool) { return 0; }

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  char* text = static_cast<char*>(ptr);
  switch (opcode) {
    case effOpen: open(); return 0;
    case effClose:
      // The host is done with the plug-in: the object deletes itself and
      // nothing of it may be touched afterwards.
      close();
      // Requires an object made with new. The 1 returned below travels through dispatchEffect by
      // value, without another access to the object.
      delete this;
      return 1;
    case effSetProgram:
      if (fitsInt32(value)) setProgram(static_cast<VstInt32>(value));
      return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName:
      if (text != nullptr) setProgramName(text);
      return 0;
    case effGetProgramName:
      if (text != nullptr) getProgramName(text);
      return 0;
    case effGetParamLabel:
      if (text != nullptr) getParameterLabel(index, text);
      return 0;
    case effGetParamDisplay:
      if (text != nullptr) getParameterDisplay(index, text);
      return 0;
    case effGetParamName:
      if (text != nullptr) getParameterName(index, text);
      return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize:
      if (fitsInt32(value)) setBlockSize(static_cast<VstInt32>(value));
      return 0;
    case effMainsChanged:
      if (value != 0)
        resume();
      else
        suspend();
      return 0;
    case effEditGetRect:
      if (editor == nullptr || ptr == nullptr) return 0;
      return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen: return editor != nullptr && editor->open(ptr) ? 1 : 0;
    case effEditClose:
      if (editor != nullptr) editor->close();
      return 0;
    case effEditDraw:
      if (editor != nullptr) editor->draw(static_cast<ERect*>(ptr));
      return 0;
    case effEditMouse:
      if (editor != nullptr && fitsInt32(value)) editor->mouse(index, static_cast<VstInt32>(value));
      return 0;
    case effEditKey:
      if (editor != nullptr && fitsInt32(value)) editor->key(static_cast<VstInt32>(value));
      return 0;
    case effEditIdle:
      if (editor != nullptr) editor->idle();
      return 0;
    case effEditTop:
      if (editor != nullptr) editor->top();
      return 0;
    case effEditSleep:
      if (editor != nullptr) editor->sleep();
      return 0;
    case effIdentify: return vstFourCC('N', 'v', 'E', 'f');
    case effGetChunk:
      if (ptr == nullptr) return 0;
      return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
      // value is the byte count. An empty chunk may come with a null pointer, but a null pointer
      // with a positive size is refused, so setChunk is not told to read from nowhere.
      if (value < 0 || value > INT32_MAX || (ptr == nullptr && value > 0)) return 0;
      return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default: return 0;
  }
}

// ---- C boundary ------------------------------------------------------------

VstIntPtr AudioEffect::dispatchEffect(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt) {
  AudioEffect* self = fromAEffect(e);
  if (self == nullptr) return 0;
  try {
    return self->dispatcher(opcode, index, value, ptr, opt);
  } catch (...) {
    return 0;
  }
}

void AudioEffect::processEffect(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
  AudioEffect* self = fromAEffect(e);
  if (self == nullptr || frames <= 0) return;
  // The destructor runs on a normal return and after a swallowed exception alike. Empty blocks
  // have already returned above, before the mode is touched.
  DenormalGuard guard;
  try {
    self->process(inputs, outputs, frames);
  } catch (...) {
  }
}

void AudioEffect::processReplacingEffect(AEffect* e, float** inputs, float** outputs, VstInt32 frames) {
  AudioEffect* self = fromAEffect(e);
  if (self == nullptr || frames <= 0) return;
  DenormalGuard guard;
  try {
    self->processReplacing(inputs, outputs, frames);
  } catch (...) {
  }
}

void AudioEffect::processDoubleReplacingEffect(AEffect* e, double** inputs, double** outputs, VstInt32 frames) {
  AudioEffect* self = fromAEffect(e);
  if (self == nullptr || frames <= 0) return;
  DenormalGuard guard;
  try {
    self->processDoubleReplacing(inputs, outputs, frames);
  } catch (...) {
  }
}

void AudioEffect::setParameterEffect(AEffect* e, VstInt32 index, float value) {
  AudioEffect* self = fromAEffect(e);
  if (self == nullptr) return;
  try {
    self->setParameter(index, value);
  } catch (...) {
  }
}

float AudioEffect::getParameterEffect(AEffect* e, VstInt32 index) {
  AudioEffect* self = fromAEffect(e);
  if (self == nullptr) return 0.0f;
  try {
    return self->getParameter(index);
  } catch (...) {
    return 0.0f;
  }
}
