// Editor base for plug-ins whose window is drawn by the GUI kit
// (platform/vstgui): it keeps the editor rectangle and the kit's frame, runs
// the frame's idle work from the host's idle calls, and passes parameter edit
// gestures to the host.
//
// The kit lives above this layer, so the frame's idle work is reached
// through one function the kit installs once (setFrameIdle; likewise the editor test channel,
// setFrameTestRequest); without it the
// editor base idles nothing. A derived editor creates the frame in open and
// deletes it in close.
#pragma once

#include <cstdint>

#include "platform/vst2/AEffEditor.h"

namespace vstgui {
class CFrame;  // the GUI kit's top-level view
}
using vstgui::CFrame;

class AEffGUIEditor : public AEffEditor {
public:
  using FrameIdleFunction = void (*)(CFrame*);
  using FrameTestFunction = VstIntPtr (*)(CFrame*, VstIntPtr op, void* ptr);

  explicit AEffGUIEditor(AudioEffect* effect);
  ~AEffGUIEditor() override = default;

  bool getRect(ERect** rect) override;  // the editor rectangle; true
  bool open(void* ptr) override;        // stores the parent window; true
  void idle() override;                 // the frame's idle work
  bool setKnobMode(VstInt32 mode) override;
  VstIntPtr testRequest(VstIntPtr op, void* ptr) override;  // through the kit's frame

  // A control reports a new value; the editor shows it. Nothing by default.
  virtual void setParameter(VstInt32 index, float value);
  // Edit gestures around a parameter change, forwarded to the host.
  virtual void beginEdit(VstInt32 index);
  virtual void endEdit(VstInt32 index);
  // Lets the host run its idle work while the editor is busy (a modal loop).
  virtual void doIdleStuff();

  CFrame* getFrame() const { return frame; }
  // Milliseconds of a steady clock, for time-outs in the editor (blinking
  // lights and the like).
  static uint32_t getTicks();
  static VstInt32 getKnobMode() { return knobMode; }
  // Installed once by the GUI kit.
  static void setFrameIdle(FrameIdleFunction f);
  static void setFrameTestRequest(FrameTestFunction f);

protected:
  ERect rect{};
  CFrame* frame = nullptr;
  bool inIdleStuff = false;

  static VstInt32 knobMode;
  static FrameIdleFunction frameIdle;
  static FrameTestFunction frameTest;
};
