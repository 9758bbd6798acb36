// Plug-in side editor base of the VST 2 interface.
//
// The plug-in object owns one editor (AudioEffect::setEditor) and forwards
// the host's editor opcodes to it: effEditGetRect -> getRect, effEditOpen ->
// open (on Linux the parent is the host's X11 Window id), effEditClose ->
// close, effEditIdle -> idle, effEditKeyDown/Up -> onKeyDown/onKeyUp,
// effSetEditKnobMode -> setKnobMode. All calls come from the host's GUI
// thread.
#pragma once

#include "platform/vst2/AEffect.h"

class AudioEffect;

class AEffEditor {
public:
  explicit AEffEditor(AudioEffect* effect = nullptr) : effect(effect) {}
  virtual ~AEffEditor() = default;
  AEffEditor(const AEffEditor&) = delete;
  AEffEditor& operator=(const AEffEditor&) = delete;

  virtual AudioEffect* getEffect() { return effect; }
  // Hands out the editor's size; the base has none.
  virtual bool getRect(ERect** rect);
  virtual bool open(void* ptr);  // stores the parent window
  virtual void close();          // forgets it
  virtual bool isOpen() { return systemWindow != nullptr; }
  virtual void idle() {}
  virtual void draw(ERect*) {}
  virtual void mouse(VstInt32, VstInt32) {}
  virtual void key(VstInt32) {}
  virtual void top() {}
  virtual void sleep() {}
  // Keys the host passes on; true when the editor used the key.
  virtual bool onKeyDown(VstKeyCode&) { return false; }
  virtual bool onKeyUp(VstKeyCode&) { return false; }
  virtual bool onWheel(float) { return false; }
  virtual bool setKnobMode(VstInt32) { return false; }
  // A request of the editor test channel (platform/ui/EditorTestProtocol.h)
  // from a host that opened the editor without a parent window; 0 when the
  // editor does not take it.
  virtual VstIntPtr testRequest(VstIntPtr /*op*/, void* /*ptr*/) { return 0; }

protected:
  AudioEffect* effect = nullptr;
  void* systemWindow = nullptr;
  VstIntPtr updateFlag = 0;
};
