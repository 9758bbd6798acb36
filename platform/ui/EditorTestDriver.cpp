/*
 * Carries out one numbered test request on a headless editor. The operation decides how ptr is
 * read: as a path, a key or a mouse record. Input goes through the back end's Inject calls, so an
 * open menu gets it before the windows do.
 */
#include "platform/ui/EditorTestDriver.h"

#include "platform/ui/Context.h"
#include "platform/ui/EditorTestProtocol.h"
#include "platform/ui/HeadlessBackend.h"

namespace platform::ui {

namespace {

MouseButton ButtonOf(int32_t b) {
  // A button number other than 1 or 2 counts as left.
  switch (b) {
    case 1: return MouseButton::Right;
    case 2: return MouseButton::Middle;
    default: return MouseButton::Left;
  }
}

}  // namespace

intptr_t HandleEditorTestRequest(Context* context, intptr_t op, void* ptr) {
  if (context == nullptr || ptr == nullptr) return 0;
  HeadlessBackend* headless = context->Headless();
  if (headless == nullptr) return 0;
  if (op == kEditorTestSavePng) {
    // Outstanding painting is done first, since the picture is composed from what the windows'
    // surfaces already hold.
    context->PaintPending();
    return headless->SavePng(*context, static_cast<const char*>(ptr)) ? 1 : 0;
  }
  if (op == kEditorTestKey) {
    const auto& key = *static_cast<const EditorTestKey*>(ptr);
    headless->InjectKeyDown(*context, key.virtualKey, key.modifiers);
    headless->InjectKeyUp(*context, key.virtualKey, key.modifiers);
    return 1;
  }
  const auto& m = *static_cast<const EditorTestMouse*>(ptr);
  Point at{m.x, m.y};
  switch (op) {
    case kEditorTestMouseDown: headless->InjectMouseDown(*context, ButtonOf(m.button), at, m.modifiers); return 1;
    case kEditorTestMouseUp: headless->InjectMouseUp(*context, ButtonOf(m.button), at, m.modifiers); return 1;
    case kEditorTestMouseMove: headless->InjectMouseMove(*context, at, m.modifiers); return 1;
    case kEditorTestWheel: headless->InjectWheel(*context, m.wheelDelta, at, m.modifiers); return 1;
    default: return 0;
  }
}

}  // namespace platform::ui
