// Plug-in side base class with the VST 2.x extensions: events, pin
// properties, names, canDo, program names by index, key and idle calls, and
// the host queries a 2.x plug-in makes (time info, MIDI announcement,
// sending events, display updates, edit gestures, window size).
//
// Default answers are those hosts expect from a plug-in that does not
// implement an operation: false / 0 / empty, canDo 0 ("don't know"),
// canParameterBeAutomated true, getVstVersion 2400, getPlugCategory synth for
// a synth and unknown otherwise. resume() announces MIDI input to the host
// (wantEvents); a plug-in that overrides resume decides itself whether to.
#pragma once

#include "platform/vst2/AudioEffect.h"

class AudioEffectX : public AudioEffect {
public:
  AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
  ~AudioEffectX() override = default;

  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

  void resume() override;

  // ---- Operations the host reaches through the dispatcher.
  virtual VstInt32 processEvents(VstEvents*) { return 0; }
  virtual bool canParameterBeAutomated(VstInt32) { return true; }
  virtual bool string2parameter(VstInt32, char*) { return false; }
  virtual VstInt32 getNumCategories() { return 1; }
  virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
  virtual bool copyProgram(VstInt32) { return false; }
  virtual bool getInputProperties(VstInt32, VstPinProperties*) { return false; }
  virtual bool getOutputProperties(VstInt32, VstPinProperties*) { return false; }
  virtual VstPlugCategory getPlugCategory();
  virtual bool setBypass(bool) { return false; }
  virtual bool getEffectName(char*) { return false; }
  virtual bool getVendorString(char*) { return false; }
  virtual bool getProductString(char*) { return false; }
  virtual VstInt32 getVendorVersion() { return 0; }
  virtual VstIntPtr vendorSpecific(VstInt32, VstIntPtr, void*, float) { return 0; }
  virtual VstInt32 canDo(char*) { return 0; }
  virtual VstInt32 getTailSize() { return 0; }
  // effIdle; answer 1 to keep receiving it.
  virtual VstInt32 fxIdle() { return 0; }
  virtual bool keysRequired() { return false; }
  virtual VstInt32 getVstVersion() { return 2400; }
  virtual VstInt32 getNumMidiInputChannels() { return 0; }
  virtual VstInt32 getNumMidiOutputChannels() { return 0; }
  virtual bool beginSetProgram() { return false; }
  virtual bool endSetProgram() { return false; }
  virtual VstInt32 startProcess() { return 0; }
  virtual VstInt32 stopProcess() { return 0; }
  virtual bool setProcessPrecision(VstInt32) { return false; }

  // ---- Setup.
  virtual void isSynth(bool state = true) { setFlag(effFlagsIsSynth, state); }
  virtual void noTail(bool state = true) { setFlag(effFlagsNoSoundInStop, state); }

  // ---- Calls to the host (0 / false / null without a host callback).
  virtual void wantEvents(VstInt32 filter = 1);  // audioMasterWantMidi
  virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
  virtual bool sendVstEventsToHost(VstEvents* events);
  virtual bool updateDisplay();
  virtual bool ioChanged();
  virtual bool needIdle();
  virtual bool sizeWindow(VstInt32 width, VstInt32 height);
  virtual bool beginEdit(VstInt32 index);
  virtual bool endEdit(VstInt32 index);
  virtual double updateSampleRate();
  virtual VstInt32 updateBlockSize();
  virtual VstInt32 canHostDo(char* text);         // 1 yes, -1 no, 0 unknown
  virtual bool getHostVendorString(char* text);   // at least 64 bytes
  virtual bool getHostProductString(char* text);  // at least 64 bytes
  virtual VstInt32 getHostVendorVersion();
  virtual bool openFileSelector(VstFileSelect* select);
  virtual bool closeFileSelector(VstFileSelect* select);
};
