// Input codes of the windowing layer, in the Windows forms the system's code
// was written against: virtual-key codes, the mouse-message flag word, the
// key-message flag word and the system colours.
//
// A key-down or key-up handler receives (vk, repeat count, flags). The flags
// word is the one Windows hands to OnKeyDown: bits 0..7 the scan code, 0x100
// an extended key, 0x2000 Alt held, 0x4000 the key was already down (an
// auto-repeat), 0x8000 the key is being released. Mouse handlers receive a
// flag word of the buttons and modifier keys held (MK_*).
//
// Characters (OnChar) are Windows-1252 bytes, the texts of the system.
#pragma once

#include <cstdint>

namespace platform::ui {

// Virtual-key codes. Letters and digits are their upper-case ASCII codes.
enum : unsigned {
  VK_LBUTTON = 0x01,
  VK_RBUTTON = 0x02,
  VK_MBUTTON = 0x04,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_CLEAR = 0x0C,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,  // Alt
  VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_HELP = 0x2F,
  VK_LWIN = 0x5B,
  VK_RWIN = 0x5C,
  VK_APPS = 0x5D,
  VK_NUMPAD0 = 0x60,  // .. VK_NUMPAD9 = 0x69
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SEPARATOR = 0x6C,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,  // .. VK_F24 = 0x87
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  VK_OEM_1 = 0xBA,  // ;:
  VK_OEM_PLUS = 0xBB,
  VK_OEM_COMMA = 0xBC,
  VK_OEM_MINUS = 0xBD,
  VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF,  // /?
  VK_OEM_3 = 0xC0,  // `~
  VK_OEM_4 = 0xDB,  // [{
  VK_OEM_5 = 0xDC,  // \|
  VK_OEM_6 = 0xDD,  // ]}
  VK_OEM_7 = 0xDE,  // '"
  VK_OEM_102 = 0xE2,
};

// Mouse-message flags: buttons and modifier keys held during the event.
enum : unsigned {
  MK_LBUTTON = 0x0001,
  MK_RBUTTON = 0x0002,
  MK_SHIFT = 0x0004,
  MK_CONTROL = 0x0008,
  MK_MBUTTON = 0x0010,
};

// Key-message flags (the high word of the Windows key message).
enum : unsigned {
  KF_EXTENDED = 0x0100,
  KF_ALTDOWN = 0x2000,
  KF_REPEAT = 0x4000,
  KF_UP = 0x8000,
};

// One wheel notch, as Windows counts it.
inline constexpr int WHEEL_DELTA = 120;

// Modifier keys held, as the back ends report them with an event.
enum Modifiers : unsigned {
  kModNone = 0,
  kModShift = 1,
  kModCtrl = 2,
  kModAlt = 4,
};

enum class MouseButton { Left, Right, Middle };

// The character a key gives, as Windows' translation of key messages
// makes it (US layout): letters with Shift upper case, Ctrl+letter the
// control code 1..26, digits and the layout's punctuation, Backspace 8, Tab 9,
// Enter 13, Escape 27, Space 32. 0 for keys without a character (arrows,
// function keys, modifiers) and for Alt combinations.
unsigned CharFromKey(unsigned vk, unsigned modifiers);

// System colours as Windows colour values 0x00BBGGRR (red in the low byte).
enum SysColorIndex : int {
  COLOR_SCROLLBAR = 0,
  COLOR_BACKGROUND = 1,
  COLOR_MENU = 4,
  COLOR_WINDOW = 5,
  COLOR_WINDOWFRAME = 6,
  COLOR_MENUTEXT = 7,
  COLOR_WINDOWTEXT = 8,
  COLOR_HIGHLIGHT = 13,
  COLOR_HIGHLIGHTTEXT = 14,
  COLOR_BTNFACE = 15,
  COLOR_BTNSHADOW = 16,
  COLOR_GRAYTEXT = 17,
  COLOR_BTNTEXT = 18,
  COLOR_BTNHIGHLIGHT = 20,
  COLOR_3DDKSHADOW = 21,
  COLOR_3DLIGHT = 22,
  COLOR_INFOTEXT = 23,
  COLOR_INFOBK = 24,
};

// The colour of a system colour index (the classic Windows scheme); black
// for an index it does not know.
uint32_t GetSysColor(int index);

}  // namespace platform::ui
