// The standard controls of the windowing layer, drawn by the layer itself:
// edit box, drop-down list, up-down spinner, track bar, push button and
// static text.
//
// Each control is a Window with the behaviour users know from desktop
// toolkits: a click gives it the keyboard focus (except static text), Tab
// and Shift+Tab move the focus on among the sibling controls that are tab
// stops, the mouse wheel steps lists, spinners and track bars, Escape
// cancels an edit. What a control reports (the text changed, a new list
// choice, a spinner step, a track-bar move, a click) reaches its owner
// through a virtual notification that a derived class overrides; a class
// that overrides an input handler calls the control's own handler for the
// default processing, as window subclasses do.
//
// Texts are the system's Windows-1252 texts. Controls draw with the font
// given to SetFont, else with the layer's default (Arial, 12 pixels).
//
// The drop-down list opens through the context's popup menu (Window::
// TrackPopupMenu), so the headless back end lets a test answer it and the
// X11 back end shows it as an override-redirect window.
//
// The clipboard that Ctrl+C, Ctrl+X and Ctrl+V use is the process's own:
// text copied in one editor can be pasted in another.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/GdiObjects.h"
#include "platform/ui/Window.h"

namespace platform::ui {

void SetClipboardText(const std::string& text);
std::string GetClipboardText();

// The width and height of a text in a font (null: the default font).
Size MeasureText(const CFont* font, std::string_view text);
// The layer's default control font.
const std::shared_ptr<CFont>& DefaultControlFont();

// Draws a raised (or, pushed, sunken) button face over r.
void DrawButtonFace(CDC& dc, const Rect& r, bool pushed);

class Control : public Window {
public:
  void SetFont(std::shared_ptr<CFont> font);
  const CFont* GetFont() const { return font_ ? font_.get() : DefaultControlFont().get(); }
  // A disabled control ignores input and draws greyed.
  void EnableWindow(bool enable);
  bool IsWindowEnabled() const { return enabled_; }
  void SetTabStop(bool on) { tabStop_ = on; }
  bool IsTabStop() const { return tabStop_; }

  // Tab and Shift+Tab move the focus to the next or previous tab stop
  // among the siblings (wrapping).
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
  void OnSetFocus(Window*) override { Invalidate(); }
  void OnKillFocus(Window*) override { Invalidate(); }

protected:
  // Selects the control's font and a transparent text background.
  void SelectFont(CDC& dc) const;
  int LineHeight() const;

private:
  std::shared_ptr<CFont> font_;
  bool enabled_ = true;
  bool tabStop_ = true;
};

// Moves the focus from a window to the next (or previous) visible, enabled
// tab-stop control among its siblings, wrapping; false when there is none.
bool FocusNextTabStop(Window& from, bool forward);

class SpinButton;

// A one-line (or multiline) edit box with a caret, a selection and the
// usual keys: arrows, Home and End (with Shift to select), Backspace,
// Delete, Ctrl+A, Ctrl+C, Ctrl+X, Ctrl+V. Up and Down step a spinner that
// has the box as its buddy. Escape puts back the text the box had when it
// got the focus. Getting the focus by keyboard or program selects all.
class EditBox : public Control {
public:
  EditBox();
  ~EditBox() override;

  // Sets the text without notification; the caret goes to the end.
  void SetWindowText(const std::string& text);
  const std::string& GetWindowText() const { return text_; }
  // Selects start..end (end -1: to the end of the text); the caret sits at end.
  void SetSel(int start, int end);
  void GetSel(int& start, int& end) const;
  int GetCaret() const { return caret_; }
  // Replaces the selection as typing does (with OnChange).
  void ReplaceSel(std::string_view text);
  void SetReadOnly(bool on);
  bool IsReadOnly() const { return readOnly_; }
  // Enter makes a new line; lines are separated by '\n'.
  void SetMultiline(bool on);
  bool IsMultiline() const { return multiline_; }
  void SetMargins(int left, int right);
  // At most this many bytes (0: no limit).
  void SetLimitText(size_t limit) { limit_ = limit; }
  // Scrolls so that the caret shows.
  void ScrollCaret();

  void OnPaint(PaintEvent& e) override;
  void OnLButtonDown(unsigned flags, Point p) override;
  void OnLButtonUp(unsigned flags, Point p) override;
  void OnMouseMove(unsigned flags, Point p) override;
  void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
  void OnMouseWheel(unsigned flags, int delta, Point p) override;
  void OnSetFocus(Window* previous) override;

protected:
  // The user changed the text (EN_CHANGE).
  virtual void OnChange() {}

private:
  friend class SpinButton;
  struct Line {
    int start, end;  // byte range in text_, without the '\n'
  };
  std::vector<Line> Lines() const;
  int LineOf(int pos) const;
  Rect TextRect() const;
  int XOf(int pos) const;  // text x of a position within its line
  int PosAt(Point p) const;
  void MoveCaret(int pos, bool extend);
  void Insert(std::string_view text);
  bool DeleteSelection();
  void Changed();
  void Copy() const;

  std::string text_;
  std::string undoText_;  // the text at focus gain (Escape)
  int caret_ = 0;
  int anchor_ = 0;
  int scrollX_ = 0;
  int scrollLine_ = 0;
  int marginLeft_ = 1, marginRight_ = 1;
  size_t limit_ = 0;
  bool readOnly_ = false;
  bool multiline_ = false;
  bool selecting_ = false;
  bool mouseFocus_ = false;
  SpinButton* spin_ = nullptr;
};

// A drop-down list: shows the chosen item and opens the whole list below
// itself on a click, F4 or Alt+Down. Up, Down, Home, End, the wheel and a
// typed first letter change the choice without opening the list.
class ComboBox : public Control {
public:
  int AddString(const std::string& text);
  void ResetContent();
  int GetCount() const { return static_cast<int>(items_.size()); }
  bool SetItemData(int index, intptr_t data);
  intptr_t GetItemData(int index) const;
  std::string GetLBText(int index) const;
  // -1: none; an index outside the list selects none and answers -1.
  int SetCurSel(int index);
  int GetCurSel() const { return sel_; }
  // Opens the list (CB_SHOWDROPDOWN) and returns when it closed; a pick
  // selects the item and calls OnSelChange. False when the list is empty.
  bool ShowDropDown();
  bool GetDroppedState() const { return dropped_; }

  void OnPaint(PaintEvent& e) override;
  void OnLButtonDown(unsigned flags, Point p) override;
  void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override;
  void OnMouseWheel(unsigned flags, int delta, Point p) override;

  // The narrowest box of that height that shows a text of that width
  // whole beside its arrow button.
  static int WidthToFit(int textWidth, int height);

protected:
  // The user chose another item (CBN_SELCHANGE).
  virtual void OnSelChange() {}
  // The drop-down list closed (CBN_CLOSEUP).
  virtual void OnCloseUp() {}

private:
  struct Item {
    std::string text;
    intptr_t data = 0;
  };
  void UserSelect(int index);

  std::vector<Item> items_;
  int sel_ = -1;
  bool dropped_ = false;
};

// An up-down spinner: two arrow buttons that step a position within a
// range, writing it into a buddy edit box as a decimal number. A held
// arrow repeats. Up, Down and the wheel step it too, also from the buddy.
class SpinButton : public Control {
public:
  SpinButton();
  ~SpinButton() override;

  // lower may exceed upper: Up then counts down, as the range runs.
  void SetRange(int lower, int upper);
  int GetLower() const { return lower_; }
  int GetUpper() const { return upper_; }
  // Clamped to the range; the buddy shows it.
  void SetPos(int pos);
  int GetPos() const { return pos_; }
  void SetBuddy(EditBox* buddy);
  EditBox* GetBuddy() const;
  // One step up (+1) or down (-1), as a click on an arrow: the position is
  // first read back from the buddy's text, then moved and written, then
  // OnPosChanged follows (also at the ends of the range).
  void Step(int direction);

  void OnPaint(PaintEvent& e) override;
  void OnLButtonDown(unsigned flags, Point p) override;
  void OnLButtonUp(unsigned flags, Point p) override;
  void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
  void OnMouseWheel(unsigned flags, int delta, Point p) override;
  void OnTimer(unsigned id) override;
  void OnCaptureChanged() override;

  static constexpr unsigned kFirstRepeatMs = 400;
  static constexpr unsigned kRepeatMs = 80;

protected:
  // The user stepped the position (the scroll notification).
  virtual void OnPosChanged(int /*pos*/) {}

private:
  void WriteBuddy();
  void StopRepeat();

  int lower_ = 0, upper_ = 100;
  int pos_ = 0;
  EditBox* buddy_ = nullptr;
  std::weak_ptr<int> buddyLife_;
  int pressed_ = 0;  // +1 up arrow held, -1 down arrow held
};

// Scroll codes of a track bar (OnScroll).
enum : unsigned {
  TB_LINEUP = 0,
  TB_LINEDOWN = 1,
  TB_PAGEUP = 2,
  TB_PAGEDOWN = 3,
  TB_THUMBPOSITION = 4,
  TB_THUMBTRACK = 5,
  TB_TOP = 6,
  TB_BOTTOM = 7,
  TB_ENDTRACK = 8,
};

// A track bar: a thumb on a channel, the lowest position at the left (or,
// vertical, at the top). Dragging the thumb tracks it, a click beside it
// pages towards the click, arrows step by a line, Page Up and Down by a
// page, Home and End go to the ends; the wheel steps by a line (away from
// the user: towards the lowest position, up the screen).
class TrackBar : public Control {
public:
  void SetVertical(bool on);
  bool IsVertical() const { return vertical_; }
  void SetRange(int lower, int upper);
  int GetRangeMin() const { return lower_; }
  int GetRangeMax() const { return upper_; }
  void SetPos(int pos);  // clamped, without notification
  int GetPos() const { return pos_; }
  // Ticks every freq positions (0: none).
  void SetTicFreq(int freq);
  void SetLineSize(int size) { line_ = size < 1 ? 1 : size; }
  void SetPageSize(int size) { page_ = size < 1 ? 1 : size; }
  Rect GetChannelRect() const;
  Rect GetThumbRect() const;

  void OnPaint(PaintEvent& e) override;
  void OnLButtonDown(unsigned flags, Point p) override;
  void OnLButtonUp(unsigned flags, Point p) override;
  void OnMouseMove(unsigned flags, Point p) override;
  void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
  void OnMouseWheel(unsigned flags, int delta, Point p) override;

protected:
  // The user moved the thumb (code TB_*); pos is the new position.
  virtual void OnScroll(unsigned /*code*/, int /*pos*/) {}

private:
  int PosFromPoint(Point p) const;
  void UserMove(unsigned code, int pos);

  bool vertical_ = false;
  int lower_ = 0, upper_ = 100;
  int pos_ = 0;
  int ticFreq_ = 0;
  int line_ = 1, page_ = 20;
  bool dragging_ = false;
  int dragOffset_ = 0;
};

// A push button: pushed while the left button (or Space) is held on it;
// OnClicked when it is let go over the button.
class PushButton : public Control {
public:
  void SetWindowText(const std::string& text);
  const std::string& GetWindowText() const { return caption_; }
  bool IsPushed() const { return pushed_; }

  void OnPaint(PaintEvent& e) override;
  void OnLButtonDown(unsigned flags, Point p) override;
  void OnLButtonUp(unsigned flags, Point p) override;
  void OnMouseMove(unsigned flags, Point p) override;
  void OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) override;
  void OnKeyUp(unsigned vk, unsigned repeat, unsigned flags) override;
  void OnCaptureChanged() override;

protected:
  // BN_CLICKED.
  virtual void OnClicked() {}

private:
  void SetPushed(bool on);

  std::string caption_;
  bool pushed_ = false;
  bool tracking_ = false;
};

// One line of text; never takes the focus.
class StaticText : public Control {
public:
  enum Align { kLeft, kCentre, kRight };
  StaticText() { SetTabStop(false); }
  void SetWindowText(const std::string& text);
  const std::string& GetWindowText() const { return text_; }
  void SetAlign(Align align);
  void SetTextColor(uint32_t colorref);

  void OnPaint(PaintEvent& e) override;

private:
  std::string text_;
  Align align_ = kLeft;
  uint32_t colour_ = 0;
};

}  // namespace platform::ui
