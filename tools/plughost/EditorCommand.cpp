/*
 * Runs a plug-in's editor with no window: it can load a saved state, replays a list of clicks and
 * drags, then writes the resulting state and a picture of the editor if asked. runEditor fixes the
 * order of the host calls, and EditorSession owns the audio buffers and sends the mouse messages,
 * following each one with a host cycle so the engine and the editor keep pace with the input.
 * Failures leave as std::runtime_error, and once the editor is open a guard closes it on every way
 * out.
 */
#include "tools/plughost/EditorCommand.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "platform/ui/EditorTestProtocol.h"
#include "platform/vst2/VstHost.h"
#include "tools/plughost/Renderer.h"

namespace tw::plughost {

namespace {

using platform::ui::EditorTestMouse;

constexpr int kBlock = 512;
constexpr int kDragSteps = 8;

// One host cycle as a host with a visible editor runs it: an audio block of
// silence (so that what the engine reports reaches the editor), then the
// editor's idle call.
class EditorSession {
public:
  // A negative channel count is clamped to 0 first, since cast to size_t it would ask for an
  // enormous vector.
  explicit EditorSession(platform::vst2::VstHost& host)
      : host_(host),
        inputs_(static_cast<size_t>(std::max(host.effect()->numInputs, 0)), std::vector<float>(kBlock)),
        outputs_(static_cast<size_t>(std::max(host.effect()->numOutputs, 0)), std::vector<float>(kBlock)) {
    // These pointers stay valid because the buffers are never resized after this.
    for (auto& v : inputs_) inPtrs_.push_back(v.data());
    for (auto& v : outputs_) outPtrs_.push_back(v.data());
  }

  void cycle() {
    host_.process(inPtrs_.data(), outPtrs_.data(), kBlock);
    host_.dispatch(effEditIdle);
  }

  void mouse(platform::ui::EditorTestOp op, int x, int y, unsigned modifiers) {
    EditorTestMouse m;
    m.x = x;
    m.y = y;
    m.modifiers = modifiers;
    // The event lives on this stack frame, so it is good only during the call. A result of 0 is
    // taken to mean that the editor did not handle the message.
    if (host_.dispatch(effVendorSpecific, platform::ui::kEditorTestMagic, op, &m) == 0)
      throw std::runtime_error("the plug-in's editor does not take test input (not one of this project's editors?)");
    cycle();
  }

private:
  platform::vst2::VstHost& host_;
  std::vector<std::vector<float>> inputs_, outputs_;
  std::vector<float*> inPtrs_, outPtrs_;
};

}  // namespace

void runEditor(platform::vst2::VstHost& host, const EditorOptions& options, std::ostream& out, std::ostream& log) {
  AEffect* effect = host.effect();
  if ((effect->flags & effFlagsHasEditor) == 0) throw std::runtime_error("the plug-in has no editor");
  host.setSampleRate(44100.0);
  host.setBlockSize(kBlock);
  // The state goes in before the size is asked for and the editor opened, so both follow the
  // loaded state.
  if (!options.chunkIn.empty()) {
    const std::vector<uint8_t> chunk = readFile(options.chunkIn);
    if (!host.setChunk(chunk)) throw std::runtime_error("the plug-in refused the chunk in " + options.chunkIn);
  }

  ERect* rect = nullptr;
  if (host.dispatch(effEditGetRect, 0, 0, &rect) == 0 || rect == nullptr)
    throw std::runtime_error("the plug-in did not report its editor's size");
  int width = rect->right - rect->left, height = rect->bottom - rect->top;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
    throw std::runtime_error("the plug-in reported an editor size of " + std::to_string(width) + "x" +
                             std::to_string(height));
  if (options.printSize) out << width << "x" << height << "\n";

  host.resume();
  // No parent window: the editor opens headless.
  if (host.dispatch(effEditOpen, 0, 0, nullptr) == 0) {
    // The guard below does not exist yet, so the resume has to be undone by hand here.
    host.suspend();
    throw std::runtime_error("the plug-in's editor did not open");
  }
  // Its destructor also runs when a later step throws, closing the editor before processing stops.
  struct Closer {
    platform::vst2::VstHost& host;
    ~Closer() {
      host.dispatch(effEditClose);
      host.suspend();
    }
  } closer{host};

  EditorSession session(host);
  for (int i = 0; i < 3; ++i) session.cycle();
  host.clearReceived();
  for (const EditorAction& a : options.actions) {
    session.mouse(platform::ui::kEditorTestMouseMove, a.x, a.y, a.modifiers);
    session.mouse(platform::ui::kEditorTestMouseDown, a.x, a.y, a.modifiers);
    // These keep the pointer's last position, so a drag is released at its end point and a click
    // where it was pressed.
    int x = a.x, y = a.y;
    if (a.kind == EditorAction::Drag) {
      // The pointer moves in steps, as a hand moves it; the last step lands
      // exactly on the end point.
      for (int s = 1; s <= kDragSteps; ++s) {
        // Multiplying before dividing keeps the remainder: a dx of 30 gives offsets 3, 7, 11, 15,
        // 18, 22, 26, 30, whereas 30 / 8 taken first would end at 24.
        x = a.x + a.dx * s / kDragSteps;
        y = a.y + a.dy * s / kDragSteps;
        session.mouse(platform::ui::kEditorTestMouseMove, x, y, a.modifiers);
      }
    }
    session.mouse(platform::ui::kEditorTestMouseUp, x, y, a.modifiers);
  }
  for (int i = 0; i < 3; ++i) session.cycle();
  for (const platform::vst2::VstHost::Automation& a : host.automation())
    log << "plughost: automated parameter " << a.index << " = " << a.value << "\n";
  if (!options.chunkOut.empty()) {
    if ((effect->flags & effFlagsProgramChunks) == 0)
      throw std::runtime_error("--chunk-out: the plug-in does not keep its state as chunks");
    const std::vector<uint8_t> chunk = host.getChunk();
    if (chunk.empty()) throw std::runtime_error("--chunk-out: the plug-in gave no chunk");
    writeFile(options.chunkOut, chunk);
  }

  // The picture is taken while the guard still holds the editor open.
  if (!options.pngPath.empty()) {
    if (host.dispatch(effVendorSpecific, platform::ui::kEditorTestMagic, platform::ui::kEditorTestSavePng,
                      const_cast<char*>(options.pngPath.c_str())) == 0)
      throw std::runtime_error("could not save the editor's picture to " + options.pngPath);
    log << "plughost: saved the editor (" << width << "x" << height << ") to " << options.pngPath << "\n";
  }
}

}  // namespace tw::plughost
