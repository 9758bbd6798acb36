// dlg_pattern_copy: the "Pattern Copy" dialog of a pattern sequencer.
//
// Three numbers: the pattern to copy ("From Pat") and the range of
// patterns to copy it into ("To Pattern Range": first and last), each an
// edit box with a spinner over 0..31. "Copy ->" checks the three fields
// the way a dialog checks integer fields (a text that is not an integer,
// or one outside 0..31, stops the copy with the standard message and puts
// the focus on that field) and then copies; the dialog stays open for
// further copies. "Close" closes it. A range whose first pattern lies
// after its last copies nothing.
//
// The dialog is a window of the editor's window layer, placed over the
// editor's top window. The plug-in never blocks the host's GUI thread, so
// it runs modelessly: Open returns at once and the dialog lives until
// Close or until its owner deletes it. Its fields start at the sequencer's
// current pattern (From) and the one after it (First and Last).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Window.h"

class CPattSeq;

class dlg_pattern_copy : public platform::ui::Window {
public:
  // The dialog of one sequencer document (not owned; it must outlive the
  // dialog).
  explicit dlg_pattern_copy(CPattSeq* sequencer);
  ~dlg_pattern_copy() override;

  // Opens the dialog over the top window of parent's editor, the fields
  // filled from the sequencer; false without a window to open it in.
  bool Open(platform::ui::Window* parent);
  bool IsOpen() const { return IsCreated(); }

  // The buttons' actions. OnCopy returns true when the fields were valid
  // (a copy was asked of the sequencer).
  bool OnCopy();
  void OnClose();

  platform::ui::EditBox& FromField() { return *from_; }
  platform::ui::EditBox& FirstField() { return *first_; }
  platform::ui::EditBox& LastField() { return *last_; }

  // A field's text read as the dialog reads it: an integer in 0..31 with
  // optional blanks around it; nothing otherwise.
  static std::optional<int32_t> FieldValue(const std::string& text);
  // The message shown when a field is not an integer in 0..31.
  static std::string RangeMessage();
  static std::string IntegerMessage();

  void OnPaint(platform::ui::PaintEvent& e) override;

private:
  class Button;
  void Layout();

  CPattSeq* sequencer_;
  std::unique_ptr<platform::ui::EditBox> from_, first_, last_;
  std::unique_ptr<platform::ui::SpinButton> fromSpin_, firstSpin_, lastSpin_;
  std::unique_ptr<Button> copy_, close_;
};
