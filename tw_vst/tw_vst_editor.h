// tw_vst_editor: the plug-in's editor in the host's sense.
//
// It holds the top panel view (CTonewrightViewVST), whose owner is the
// project's top module and whose rectangle is the project's editor size
// (clamped to 1..16384 each way, since the host is told it in 16-bit
// fields). effEditGetRect answers that size before and after opening.
//
// open(parent) makes the editor's window layer: inside the host's X11
// window when the host gives one, headless when it gives none (plughost
// and the tests then drive it through the editor test channel). The
// project is told that files may have changed (a hosted plug-in rebuilt
// while the editor was closed reloads here, with the engine restarted
// around it), then the top module fills the view with its panel, the
// view's window is created and the tree opened. close destroys the window and the panel contents, so
// the next open builds them again.
//
// While the view is open the host's editor idle calls run the
// application's idle processing (once per call; TwVst::fxIdle leaves it
// to the editor meanwhile), show the pending message boxes in the editor
// and pump the window layer (input, timers, painting). Message boxes thus
// appear from the GUI thread only, never from the audio thread.
//
// GUI thread only; the editor's work on the document (open, close, idle)
// holds the plug-in's document lock, like every host call that reaches the
// document.
#pragma once

#include <memory>

#include "panel/views/CTonewrightView.h"
#include "platform/vst2/AEffEditor.h"

class TwVst;

namespace platform::ui {
class Context;
}

class tw_vst_editor : public AEffEditor {
public:
  explicit tw_vst_editor(TwVst* plugin);
  ~tw_vst_editor() override;

  bool getRect(ERect** rect) override;
  bool open(void* ptr) override;
  void close() override;
  bool isOpen() override { return IsViewOpen(); }
  void idle() override;
  VstIntPtr testRequest(VstIntPtr op, void* ptr) override;

  // Whether the view's window exists (set by open, cleared by close).
  bool IsViewOpen() { return view_.IsOpen(); }
  CTonewrightViewVST& GetView() { return view_; }
  platform::ui::Context* GetContext() { return context_.get(); }

private:
  void ShowPendingMessages();

  TwVst* plugin_;
  ERect rect_{};
  // Declared before the view: the view's window goes first.
  std::unique_ptr<platform::ui::Context> context_;
  CTonewrightViewVST view_;
};
