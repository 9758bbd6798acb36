/*
 * Turns virtual-key codes into characters and system colour indices into fixed colour values. Both
 * functions are pure lookups without state, so equal arguments give equal results. In CharFromKey
 * the order of the tests carries the rules: Alt is ruled out first, letters are handled before
 * Ctrl is ruled out for the other keys, and the punctuation table comes last.
 */
#include "platform/ui/Input.h"

namespace platform::ui {

unsigned CharFromKey(unsigned vk, unsigned modifiers) {
  const bool shift = (modifiers & kModShift) != 0;
  const bool ctrl = (modifiers & kModCtrl) != 0;
  if (modifiers & kModAlt) return 0;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl is tested before Shift, so Ctrl+Shift+C gives the same code as Ctrl+C: 67 - 65 + 1 = 3.
    if (ctrl) return vk - 'A' + 1;
    return shift ? vk : vk - 'A' + 'a';
  }
  if (ctrl) return 0;
  switch (vk) {
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_RETURN: return 13;
    case VK_ESCAPE: return 27;
    case VK_SPACE: return ' ';
    default: break;
  }
  if (vk >= '0' && vk <= '9') {
    // Indexed by the digit, so the string starts with the shifted 0: Shift+2 gives kShifted[2],
    // '@'.
    static const char kShifted[] = ")!@#$%^&*(";
    return shift ? static_cast<unsigned char>(kShifted[vk - '0']) : vk;
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return '0' + (vk - VK_NUMPAD0);
  struct Punct {
    unsigned vk;
    char plain, shifted;
  };
  static const Punct kPunct[] = {
      {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'}, {VK_OEM_MINUS, '-', '_'},
      {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},    {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},
      {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},    {VK_OEM_7, '\'', '"'},    {VK_MULTIPLY, '*', '*'},
      {VK_ADD, '+', '+'},        {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'},   {VK_DIVIDE, '/', '/'},
  };
  for (const Punct& p : kPunct) {
    if (p.vk == vk) return static_cast<unsigned char>(shift ? p.shifted : p.plain);
  }
  return 0;
}

uint32_t GetSysColor(int index) {
  switch (index) {
    case COLOR_SCROLLBAR: return 0xC8C8C8;
    // Blue 0x80, green 0x80, red 0: teal, as the low byte is red.
    case COLOR_BACKGROUND: return 0x808000;
    case COLOR_MENU: return 0xF0F0F0;
    case COLOR_WINDOW: return 0xFFFFFF;
    case COLOR_WINDOWFRAME: return 0x646464;
    case COLOR_MENUTEXT: return 0x000000;
    case COLOR_WINDOWTEXT: return 0x000000;
    case COLOR_HIGHLIGHT: return 0xD77800;  // blue, as 0x00BBGGRR
    case COLOR_HIGHLIGHTTEXT: return 0xFFFFFF;
    case COLOR_BTNFACE: return 0xF0F0F0;
    case COLOR_BTNSHADOW: return 0xA0A0A0;
    case COLOR_GRAYTEXT: return 0x6D6D6D;
    case COLOR_BTNTEXT: return 0x000000;
    case COLOR_BTNHIGHLIGHT: return 0xFFFFFF;
    case COLOR_3DDKSHADOW: return 0x696969;
    case COLOR_3DLIGHT: return 0xE3E3E3;
    case COLOR_INFOTEXT: return 0x000000;
    case COLOR_INFOBK: return 0xE1FFFF;
    default: return 0;
  }
}

}  // namespace platform::ui
