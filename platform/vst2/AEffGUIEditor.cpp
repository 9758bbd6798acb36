/*
 * Links an editor to the GUI kit through two function pointers shared by all editors. Idle and
 * test calls reach the kit only while a frame exists and the matching pointer is set; edit
 * gestures go through the effect.
 */
#include "platform/vst2/AEffGUIEditor.h"

#include <chrono>

#include "platform/vst2/AudioEffectX.h"

VstInt32 AEffGUIEditor::knobMode = 0;
AEffGUIEditor::FrameIdleFunction AEffGUIEditor::frameIdle = nullptr;
AEffGUIEditor::FrameTestFunction AEffGUIEditor::frameTest = nullptr;

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {
  if (effect != nullptr) effect->setEditor(this);
}

// The caller gets a pointer to the member itself, valid only while this editor lives.
bool AEffGUIEditor::getRect(ERect** r) {
  if (r == nullptr) return false;
  *r = &rect;
  return true;
}

bool AEffGUIEditor::open(void* ptr) {
  AEffEditor::open(ptr);
  return true;
}

void AEffGUIEditor::idle() {
  if (frame != nullptr && frameIdle != nullptr) frameIdle(frame);
}

bool AEffGUIEditor::setKnobMode(VstInt32 mode) {
  knobMode = mode;
  return true;
}

void AEffGUIEditor::setFrameIdle(FrameIdleFunction f) { frameIdle = f; }

void AEffGUIEditor::setFrameTestRequest(FrameTestFunction f) { frameTest = f; }

VstIntPtr AEffGUIEditor::testRequest(VstIntPtr op, void* ptr) {
  return frame != nullptr && frameTest != nullptr ? frameTest(frame, op, ptr) : 0;
}

void AEffGUIEditor::setParameter(VstInt32, float) {}

void AEffGUIEditor::beginEdit(VstInt32 index) {
  // The cast gives null for a null effect or one that is no AudioEffectX; the gesture is then
  // dropped.
  if (auto* fx = dynamic_cast<AudioEffectX*>(effect)) fx->beginEdit(index);
}

void AEffGUIEditor::endEdit(VstInt32 index) {
  if (auto* fx = dynamic_cast<AudioEffectX*>(effect)) fx->endEdit(index);
}

void AEffGUIEditor::doIdleStuff() {
  // Guard against a host idle call that comes back into the editor.
  if (inIdleStuff) return;
  inIdleStuff = true;
  idle();
  if (effect != nullptr) effect->masterIdle();
  inIdleStuff = false;
}

uint32_t AEffGUIEditor::getTicks() {
  using namespace std::chrono;
  // Keeps the low 32 bits, so the count wraps every 4294967296 ms (about 49.7 days); unsigned
  // subtraction still measures intervals across one wrap.
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
