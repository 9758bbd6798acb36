/*
 * Maps points and key codes to note numbers and tracks which notes are down, sending note-ons and
 * note-offs to m_sink. The input handlers go through Press and Release, which update m_pressed and
 * m_mouse_note together; in hold mode, pressing a sounding note releases it.
 */
#include "modules/midi/KeyboardNotes.h"

#include <algorithm>

namespace tw {

// Counts 14 slots per octave, even for white keys and odd for the borders between them; in the
// upper half the nearest border wins if it has a black key. With W = 10, x = 75 in the lower half
// gives slot 14, so r = 0, o = 1 and the note is 48.
int KeyboardNotes::KeyFromPoint(int w, int h, int x, int y) {
  const int W = WhiteWidth(w);
  int c = 2 * (x / W);
  if (y < h / 2) {
    const int b = (x + W / 2) / W;
    if (b > 0 && HasBlackKey(b)) c = 2 * b - 1;
  }
  const int r = c % 14;
  const int o = c / 14;
  int s = r;
  // No black key lies between E and F, so slot 5 is skipped and slot 6 becomes semitone 5.
  if (r > 4) --s;
  if (s > 11) --s;
  return std::clamp(36 + 12 * o + s, 0, 127);
}

int KeyboardNotes::NoteFromKeyCode(int code) {
  static constexpr struct {
    int code, note;
    bool letter;
  } kMap[] = {
      {'Z', 48, true},  {'S', 49, true},  {'X', 50, true},  {'D', 51, true},  {'C', 52, true},  {'V', 53, true},
      {'G', 54, true},  {'B', 55, true},  {'H', 56, true},  {'N', 57, true},  {'J', 58, true},  {'M', 59, true},
      {'Q', 60, true},  {'2', 61, false}, {'W', 62, true},  {'3', 63, false}, {'E', 64, true},  {'R', 65, true},
      {'5', 66, false}, {'T', 67, true},  {'6', 68, false}, {'Y', 69, true},  {'7', 70, false}, {'U', 71, true},
      {'I', 72, true},  {'9', 73, false}, {'O', 74, true},  {'0', 75, false}, {'P', 76, true},
  };
  for (const auto& m : kMap) {
    // Adding 32 turns an upper-case ASCII letter into lower case. Digits must match exactly: '2' +
    // 32 is 'R', which would otherwise give 61 instead of 65.
    if (code == m.code || (m.letter && code == m.code + 32)) return m.note;
  }
  return -1;
}

void KeyboardNotes::Press(int note) {
  if (m_hold && m_pressed[note]) {
    Release(note);
    return;
  }
  m_mouse_note = note;
  m_pressed[note] = 1;
  m_sink(kNoteOn, note);
}

void KeyboardNotes::Release(int note) {
  m_sink(kNoteOff, note);
  m_pressed[note] = 0;
  m_mouse_note = -1;
}

bool KeyboardNotes::MouseDown(int w, int h, int x, int y, bool running) {
  if (x <= 10 && y <= 10) {
    m_hold = !m_hold;
    // Leaving hold releases all sounding notes, since mouse-up and key-up release nothing while
    // hold is on.
    if (!m_hold) {
      for (int n = 0; n < 128; ++n)
        if (m_pressed[n]) Release(n);
    }
    return false;
  }
  if (!running) return false;
  Press(KeyFromPoint(w, h, x, y));
  return true;
}

void KeyboardNotes::MouseMove(int w, int h, int x, int y, bool running) {
  if (!running) return;
  const int n = KeyFromPoint(w, h, x, y);
  const int p = m_mouse_note;
  if (n == p) return;
  Press(n);
  if (!m_hold && p >= 0 && m_pressed[p]) Release(p);
  // Release, also when Press calls it in hold mode, sets m_mouse_note to -1. Without this line the
  // next move within the same key would press it again.
  m_mouse_note = n;
}

void KeyboardNotes::MouseUp(bool running) {
  if (!running) return;
  if (!m_hold && m_mouse_note >= 0 && m_pressed[m_mouse_note]) Release(m_mouse_note);
}

void KeyboardNotes::KeyDown(int code, uint32_t flags, bool shiftOrCtrl, bool running) {
  // Auto-repeat must be dropped, because in hold mode each repeat would toggle the note.
  if (!running || (flags & kAutoRepeat) || shiftOrCtrl) return;
  const int n = NoteFromKeyCode(code);
  if (n >= 0) Press(n);
}

void KeyboardNotes::KeyUp(int code, bool shiftOrCtrl, bool running) {
  if (!running || shiftOrCtrl) return;
  const int n = NoteFromKeyCode(code);
  if (n >= 0 && !m_hold && m_pressed[n]) Release(n);
}

// Sends nothing to m_sink and leaves m_hold as it is.
void KeyboardNotes::Clear() {
  std::fill(std::begin(m_pressed), std::end(m_pressed), uint8_t(0));
  m_mouse_note = -1;
}

}  // namespace tw
