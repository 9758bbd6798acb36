/*
 * Extends the opcode switch of the base class and wraps the requests a plug-in makes to its host.
 * A host request reaches this dispatcher first, by virtual call; it unpacks the raw arguments,
 * calls the matching virtual method or the editor, and turns bool answers into 1 or 0. Opcodes it
 * does not list go on to AudioEffect::dispatcher, closing included. In the other direction the
 * wrappers pack their arguments into callHost, which answers 0 without a callback, so they then
 * report false, null, 0 or the value already held.
 */
#include "platform/vst2/AudioEffectX.h"

#include <climits>

#include "platform/ui/EditorTestProtocol.h"
#include "platform/vst2/AEffEditor.h"

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams) {}

void AudioEffectX::resume() { wantEvents(1); }

bool AudioEffectX::getProgramNameIndexed(VstInt32, VstInt32, char* text) {
  if (text != nullptr) *text = 0;
  return false;
}

VstPlugCategory AudioEffectX::getPlugCategory() {
  // Reads the flag that isSynth sets, so isSynth has to be called before the host asks.
  return (cEffect.flags & effFlagsIsSynth) != 0 ? kPlugCategSynth : kPlugCategUnknown;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  char* text = static_cast<char*>(ptr);
  switch (opcode) {
    case effProcessEvents: return ptr != nullptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter: return string2parameter(index, text) ? 1 : 0;
    case effGetNumProgramCategories: return getNumCategories();
    case effGetProgramNameIndexed:
      if (text == nullptr || value < INT32_MIN || value > INT32_MAX) return 0;
      // The host sends the category in value and the program in index, while the method takes the
      // category first.
      return getProgramNameIndexed(static_cast<VstInt32>(value), index, text) ? 1 : 0;
    case effCopyProgram: return copyProgram(index) ? 1 : 0;
    case effGetInputProperties:
      if (ptr == nullptr) return 0;
      return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
      if (ptr == nullptr) return 0;
      return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effSetBlockSizeAndSampleRate:
      // An unusable block size is skipped, yet the sample rate is still applied.
      if (value >= 0 && value <= INT32_MAX) setBlockSize(static_cast<VstInt32>(value));
      setSampleRate(opt);
      return 0;
    case effSetBypass: return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName: return text != nullptr && getEffectName(text) ? 1 : 0;
    case effGetVendorString: return text != nullptr && getVendorString(text) ? 1 : 0;
    case effGetProductString: return text != nullptr && getProductString(text) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effVendorSpecific:
      // Requests with this index go to the editor alone; vendorSpecific does not see them, even
      // when there is no editor and the answer is 0.
      if (index == platform::ui::kEditorTestMagic) return editor != nullptr ? editor->testRequest(value, ptr) : 0;
      return vendorSpecific(index, value, ptr, opt);
    case effCanDo: return text != nullptr ? canDo(text) : 0;
    case effGetTailSize: return getTailSize();
    case effIdle: return fxIdle();
    case effKeysRequired:
      // The answer keeps its original sense: 0 asks for keys, 1 declines.
      return keysRequired() ? 0 : 1;
    case effGetVstVersion: return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
      // value must fit the unsigned char in virt; 256 would otherwise wrap to 0.
      if (editor == nullptr || value < 0 || value > 255) return 0;
      VstKeyCode key{};
      key.character = index;
      key.virt = static_cast<unsigned char>(value);
      // The modifier arrives as a float, so 3.0 becomes 3. Going through int first keeps a value
      // such as 256.0 defined, which a direct conversion from float to unsigned char would not.
      key.modifier = static_cast<unsigned char>(static_cast<int>(opt));
      bool used = opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key);
      return used ? 1 : 0;
    }
    case effSetEditKnobMode:
      return editor != nullptr && value >= INT32_MIN && value <= INT32_MAX &&
                     editor->setKnobMode(static_cast<VstInt32>(value))
                 ? 1
                 : 0;
    case effBeginSetProgram: return beginSetProgram() ? 1 : 0;
    case effEndSetProgram: return endSetProgram() ? 1 : 0;
    case effStartProcess: return startProcess();
    case effStopProcess: return stopProcess();
    case effSetProcessPrecision: return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    case effGetNumMidiInputChannels: return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels: return getNumMidiOutputChannels();
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}

void AudioEffectX::wantEvents(VstInt32 filter) { callHost(audioMasterWantMidi, 0, filter); }

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter) {
  // The host returns an address as an integer; 0 becomes null, so callers must test the result.
  return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
  // Only an answer of exactly 1 counts as success here, unlike the nonzero tests of the wrappers
  // below.
  return callHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

bool AudioEffectX::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }

bool AudioEffectX::ioChanged() { return callHost(audioMasterIOChanged) != 0; }

bool AudioEffectX::needIdle() { return callHost(audioMasterNeedIdle) != 0; }

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height) {
  return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::beginEdit(VstInt32 index) { return callHost(audioMasterBeginEdit, index) != 0; }

bool AudioEffectX::endEdit(VstInt32 index) { return callHost(audioMasterEndEdit, index) != 0; }

double AudioEffectX::updateSampleRate() {
  VstIntPtr rate = callHost(audioMasterGetSampleRate);
  // The answer is a whole number, so 44100 becomes 44100.0f. At 0 or less the current rate stays.
  // Going through the virtual setter lets an override react to the change.
  if (rate > 0) setSampleRate(static_cast<float>(rate));
  return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize() {
  VstIntPtr size = callHost(audioMasterGetBlockSize);
  if (size > 0 && size <= INT32_MAX) setBlockSize(static_cast<VstInt32>(size));
  return blockSize;
}

VstInt32 AudioEffectX::canHostDo(char* text) {
  if (text == nullptr) return 0;
  VstIntPtr v = callHost(audioMasterCanDo, 0, 0, text);
  // Tests the sign at full width before reducing it, so 5 gives 1 and -3 gives -1.
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

bool AudioEffectX::getHostVendorString(char* text) {
  // Cleared first, so the text is empty if the host writes nothing.
  if (text != nullptr) *text = 0;
  return text != nullptr && callHost(audioMasterGetVendorString, 0, 0, text) != 0;
}

bool AudioEffectX::getHostProductString(char* text) {
  if (text != nullptr) *text = 0;
  return text != nullptr && callHost(audioMasterGetProductString, 0, 0, text) != 0;
}

VstInt32 AudioEffectX::getHostVendorVersion() { return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion)); }

bool AudioEffectX::openFileSelector(VstFileSelect* select) {
  return select != nullptr && callHost(audioMasterOpenFileSelector, 0, 0, select) != 0;
}

bool AudioEffectX::closeFileSelector(VstFileSelect* select) {
  return select != nullptr && callHost(audioMasterCloseFileSelector, 0, 0, select) != 0;
}
