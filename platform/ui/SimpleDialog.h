// A small dialog drawn by the layer itself, for back ends that have nothing
// better: a text (wrapped), optionally an edit line, and an OK button with
// or without Cancel. Enter chooses OK, Escape Cancel; typing edits the line
// (Backspace deletes). It is the top window of a context of its own; its
// owner pumps that context until Result is no longer Open.
//
// Texts are the system's Windows-1252 texts.
#pragma once

#include <string>

#include "platform/ui/Window.h"

namespace platform::ui {

class SimpleDialog : public Window {
public:
  enum class Result { Open, Ok, Cancel };

  SimpleDialog(std::string prompt, bool withEdit, std::string initialText, bool withCancel);
  ~SimpleDialog() override { Destroy(); }

  // The size the dialog needs for its text.
  Size PreferredSize() const;
  Result GetResult() const { return result_; }
  const std::string& GetText() const { return text_; }

  void OnPaint(PaintEvent& e) override;
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
  void OnLButtonDown(unsigned flags, Point p) override;

private:
  static constexpr int kWidth = 460;
  static constexpr int kMargin = 12;
  static constexpr int kEditHeight = 24;
  static constexpr int kButtonWidth = 80;
  static constexpr int kButtonHeight = 26;

  int PromptHeight() const;
  Rect EditRect() const;
  Rect OkRect() const;
  Rect CancelRect() const;
  void DrawButton(CDC& dc, const Rect& r, const char* label) const;

  std::string prompt_;
  bool withEdit_;
  bool withCancel_;
  std::string text_;
  Result result_ = Result::Open;
};

}  // namespace platform::ui
