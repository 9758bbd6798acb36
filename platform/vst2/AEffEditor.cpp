/*
 * Fallback editor behaviour: no size, and opening stores the parent but returns false.
 */
#include "platform/vst2/AEffEditor.h"

bool AEffEditor::getRect(ERect** rect) {
  if (rect != nullptr) *rect = nullptr;
  return false;
}

bool AEffEditor::open(void* ptr) {
  systemWindow = ptr;
  return false;
}

void AEffEditor::close() { systemWindow = nullptr; }
