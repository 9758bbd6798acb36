// A private channel through which plughost drives an editor that it opened
// without a parent window (headless), so that a test or a user can click,
// drag and take a picture of a plug-in's editor without a display.
//
// plughost sends effVendorSpecific with index kEditorTestMagic, value one of
// the operations below and ptr the operation's argument. A plug-in of this
// project hands the request to its editor; an editor that is not open
// headless, or a plug-in that does not know the channel, answers 0.
// Only this project's plug-ins and plughost speak it; it carries no pointers
// other than the argument of the call.
#pragma once

#include <cstdint>

namespace platform::ui {

// "twET" as a little-endian four-character code.
constexpr int32_t kEditorTestMagic = 0x54457774;

enum EditorTestOp : intptr_t {
  kEditorTestSavePng = 1,    // ptr: const char* path; 1 when written
  kEditorTestMouseDown = 2,  // ptr: const EditorTestMouse*
  kEditorTestMouseUp = 3,    // ptr: const EditorTestMouse*
  kEditorTestMouseMove = 4,  // ptr: const EditorTestMouse*
  kEditorTestWheel = 5,      // ptr: const EditorTestMouse* (delta in wheelDelta)
  kEditorTestKey = 6,        // ptr: const EditorTestKey* (down, then up)
};

struct EditorTestMouse {
  int32_t x = 0, y = 0;    // top-window coordinates
  uint32_t modifiers = 0;  // platform::ui::Modifiers bits (shift 1, ctrl 2, alt 4)
  int32_t button = 0;      // 0 left, 1 right, 2 middle
  int32_t wheelDelta = 0;  // 120 per notch
};

struct EditorTestKey {
  uint32_t virtualKey = 0;  // Windows virtual-key code
  uint32_t modifiers = 0;
};

}  // namespace platform::ui
