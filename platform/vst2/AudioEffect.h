// Plug-in side base class of the VST 2 interface.
//
// A plug-in derives from AudioEffectX (which derives from this class),
// overrides the operations it implements and exports its entry with
// VstPluginMain.h. The base owns the AEffect record handed to the host; the
// record's function pointers are static trampolines that find the object
// through AEffect::object and call the virtual operations. The trampolines
// are the C boundary: no exception ever leaves them (a throwing operation
// answers 0, a throwing process call leaves the block as it is).
//
// The process trampolines set flush-to-zero and denormals-are-zero for the
// length of the call and restore the host's state after it.
//
// Threads: process/processReplacing and processEvents come from the host's
// audio thread; everything else normally from its GUI thread. The base adds
// no locks and allocates nothing on the audio path.
#pragma once

#include "platform/vst2/AEffect.h"

class AEffEditor;

class AudioEffect {
public:
  AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
  virtual ~AudioEffect();  // deletes the editor
  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  // Every host call arrives here; AudioEffectX extends it with the 2.x opcodes.
  virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

  virtual void open() {}
  virtual void close() {}
  virtual void suspend() {}
  virtual void resume() {}
  virtual void setSampleRate(float rate) { sampleRate = rate; }
  virtual void setBlockSize(VstInt32 size) { blockSize = size; }

  // Accumulating process (old hosts); adds nothing by default.
  virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames);
  virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) = 0;
  virtual void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames);

  virtual void setParameter(VstInt32 index, float value);
  virtual float getParameter(VstInt32 index);
  // Sets the parameter, then tells the host (audioMasterAutomate).
  virtual void setParameterAutomated(VstInt32 index, float value);

  virtual VstInt32 getProgram() { return curProgram; }
  virtual void setProgram(VstInt32 program) {
    if (program >= 0 && program < numPrograms) curProgram = program;
  }
  virtual void setProgramName(char* name);
  virtual void getProgramName(char* name);  // empty text by default
  virtual void getParameterLabel(VstInt32 index, char* label);
  virtual void getParameterDisplay(VstInt32 index, char* text);
  virtual void getParameterName(VstInt32 index, char* text);

  // Chunks: only plug-ins with programsAreChunks(true) are asked.
  virtual VstInt32 getChunk(void** data, bool isPreset = false);
  virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false);

  // Setup, usually from the constructor.
  virtual void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
  virtual void setNumInputs(VstInt32 n) { cEffect.numInputs = n; }
  virtual void setNumOutputs(VstInt32 n) { cEffect.numOutputs = n; }
  virtual void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
  virtual void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
  virtual void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
  virtual void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
  virtual void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
  virtual void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }
  virtual void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
  virtual void setEditor(AEffEditor* newEditor);  // takes ownership; sets the has-editor flag

  virtual float getSampleRate() { return sampleRate; }
  virtual VstInt32 getBlockSize() { return blockSize; }
  virtual AEffect* getAeffect() { return &cEffect; }
  virtual AEffEditor* getEditor() { return editor; }
  virtual audioMasterCallback getAudioMaster() { return audioMaster; }

  // Host queries; 0 without a host callback.
  virtual VstInt32 getMasterVersion();
  virtual VstInt32 getCurrentUniqueId();
  virtual void masterIdle();

  // Resolves AEffect::object; null for a record not made by this class.
  static AudioEffect* fromAEffect(AEffect* e);

protected:
  VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);
  void setFlag(VstInt32 flag, bool state);

  float sampleRate = 44100.0f;
  AEffEditor* editor = nullptr;
  audioMasterCallback audioMaster = nullptr;
  VstInt32 numPrograms = 0;
  VstInt32 numParams = 0;
  VstInt32 curProgram = 0;
  VstInt32 blockSize = 1024;
  AEffect cEffect;

private:
  static VstIntPtr dispatchEffect(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  static void processEffect(AEffect* e, float** inputs, float** outputs, VstInt32 frames);
  static void processReplacingEffect(AEffect* e, float** inputs, float** outputs, VstInt32 frames);
  static void processDoubleReplacingEffect(AEffect* e, double** inputs, double** outputs, VstInt32 frames);
  static void setParameterEffect(AEffect* e, VstInt32 index, float value);
  static float getParameterEffect(AEffect* e, VstInt32 index);
};

namespace platform::vst2 {
// Copies text into a plug-in or host text buffer of `size` bytes, always
// terminated; a longer text is cut.
void copyText(char* dst, const char* src, size_t size);
}  // namespace platform::vst2
