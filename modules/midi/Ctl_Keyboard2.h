// Ctl_Keyboard2: the document of the panel keyboard ("KeyBoard"). The
// mouse and the computer keys play it while the engine runs: each press and
// release goes to its DSP module (ug_midi_keyboard) as a notification (3
// note on, 4 note off; KeyboardNotes.h). Its look is KeyboardPainter.h.
// Ctl_Keyboard is the keyboard of older projects.
//
// Threads: GUI thread only.
#pragma once

#include "modules/midi/KeyboardNotes.h"
#include "project/app/doc/Ctl_SelfDrawing.h"

// Stores, after the CUG part, its panel rectangle (as every Ctl_SelfDrawing2).
class Ctl_Keyboard2 : public Ctl_SelfDrawing2 {
  DECLARE_SERIAL(Ctl_Keyboard2)

public:
  explicit Ctl_Keyboard2(Module_Info* type = nullptr);
  void ReleaseDspObject() override;
  void GetSize(int& w, int& h) override {
    w = 120;
    h = 19;
  }
  // Mouse and computer keys play the keyboard while the engine runs.
  void OnLButtonDown(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnLButtonUp(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnMouseMove(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnKeyDown(CVisualOb* area, unsigned key, unsigned repeat, unsigned flags) override;
  void OnKeyUp(CVisualOb* area, unsigned key, unsigned repeat, unsigned flags) override;
  void OnPaint(CVisualOb* area, CDC& dc) override;
  CVisualOb* CreateVisualObject(int32_t kind) override;
  // The area takes the panel's computer keys.
  void OnWindowOpened(CVisualOb* area) override;
  tw::KeyboardNotes& Keys() { return m_keys; }

private:
  bool Running() { return GetDspObject() != nullptr; }
  bool ShiftOrCtrl(CVisualOb* area);
  tw::KeyboardNotes m_keys;
};

// The keyboard of older projects: read so that such projects load; it
// paints nothing of its own and no module type creates it.
class Ctl_Keyboard : public Ctl_SelfDrawing {
  DECLARE_SERIAL(Ctl_Keyboard)

public:
  explicit Ctl_Keyboard(Module_Info* type = nullptr) : Ctl_SelfDrawing(type) { SetValueType(VT_INT); }
};

namespace tw {
// Registers both classes by name, Ctl_Keyboard2 as the document class of
// "KeyBoard", and its painter.
void RegisterKeyboardDocuments();
}  // namespace tw
