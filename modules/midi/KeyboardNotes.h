// KeyboardNotes: what the panel keyboard of "KeyBoard" plays: the key under
// a point, the note of a computer key, and the pressed state of all 128
// notes with the hold mode in which keys latch. Every press and release is
// handed to a sink (the document sends it to its DSP module: 3 note on, 4
// note off). GUI thread.
#pragma once

#include <cstdint>
#include <functional>

namespace tw {

class KeyboardNotes {
public:
  enum : int { kNoteOn = 3, kNoteOff = 4 };
  enum : uint32_t { kAutoRepeat = 0x4000 };
  using Sink = std::function<void(int code, int note)>;

  // Width of a white key for an area w pixels wide.
  static int WhiteWidth(int w) { return w / 50 + 4; }
  // The note under (x, y) in an area w x h (clamped to 0..127).
  static int KeyFromPoint(int w, int h, int x, int y);
  // The note of a typewriter key code, -1 for none.
  static int NoteFromKeyCode(int code);
  // Whether the black key k (between white keys k - 1 and k) exists.
  static bool HasBlackKey(int k) { return k % 7 != 0 && k % 7 != 3; }

  explicit KeyboardNotes(Sink sink) : m_sink(std::move(sink)) {}

  // running: the module has a DSP object. Presses and releases happen only
  // then; the hold toggle works either way. MouseDown returns true when the
  // area should capture the mouse.
  bool MouseDown(int w, int h, int x, int y, bool running);
  void MouseMove(int w, int h, int x, int y, bool running);
  void MouseUp(bool running);
  void KeyDown(int code, uint32_t flags, bool shiftOrCtrl, bool running);
  void KeyUp(int code, bool shiftOrCtrl, bool running);
  // The DSP graph is taken down: all notes released, nothing sent.
  void Clear();

  bool Hold() const { return m_hold; }
  bool Pressed(int note) const { return note >= 0 && note < 128 && m_pressed[note]; }
  int MouseNote() const { return m_mouse_note; }

private:
  void Press(int note);
  void Release(int note);
  Sink m_sink;
  bool m_hold = false;
  int m_mouse_note = -1;
  uint8_t m_pressed[128] = {};
};

}  // namespace tw
