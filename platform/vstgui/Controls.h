// The kit's controls: the listener interface, the control base, the
// film-strip knob, the kick button, the text display, the option menu, the
// meter, and the file selector.
//
// A control reports every change the user makes to its listener's
// valueChanged (with the control; its value, tag and, for menus, the chosen
// entry are read from it). Values set by the program (setValue) are not
// reported; they are drawn at the next idle.
//
// GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/vstgui/VstGui.h"

namespace vstgui {

class CControl;

class CControlListener {
public:
  virtual ~CControlListener() = default;
  virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

class CControl : public CView {
public:
  CControl(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr);
  ~CControl() override;

  virtual void setValue(float value) { value_ = value; }
  float getValue() const { return value_; }
  void setMin(float v) { min_ = v; }
  float getMin() const { return min_; }
  void setMax(float v) { max_ = v; }
  float getMax() const { return max_; }
  void setDefaultValue(float v) { default_ = v; }
  float getDefaultValue() const { return default_; }
  long getTag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }
  CControlListener* getListener() const { return listener_; }
  void setListener(CControlListener* listener) { listener_ = listener; }
  CBitmap* getBackground() const { return background_; }
  void setBackground(CBitmap* background);
  // Keeps the value within min..max.
  void bounceValue();

  // Dirty also when the value differs from the one last drawn.
  bool isDirty() const override;
  void setDirty(bool dirty = true) override;

protected:
  // Tells the listener; edit gestures go to the frame's editor.
  void notify();
  void beginEdit();
  void endEdit();

  CControlListener* listener_;
  long tag_;
  float value_ = 0.0f;
  float drawnValue_ = -1.0f;
  float min_ = 0.0f;
  float max_ = 1.0f;
  float default_ = 0.5f;
  CBitmap* background_ = nullptr;
};

// A knob drawn from a film strip: subPixmaps frames of heightOfOneImage
// stacked vertically, frame k for the value k / (subPixmaps - 1) (rounded
// to the nearest frame). Dragging up raises the value (200 pixels span the
// range, a tenth of that with Shift); a Ctrl-press sets the default value;
// the wheel moves it by 0.01 per notch.
class CAnimKnob : public CControl {
public:
  CAnimKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps, long heightOfOneImage,
            CBitmap* background, const CPoint& offset = CPoint());
  void draw(CDrawContext* context) override;
  bool onMouseDown(CPoint& where, long buttons) override;
  void onMouseMoved(CPoint& where, long buttons) override;
  void onMouseUp(CPoint& where, long buttons) override;
  bool onWheel(const CPoint& where, float distance, long buttons) override;
  // The film-strip frame the value shows.
  long frameForValue() const;

private:
  void change(float value);
  long subPixmaps_;
  long heightOfOneImage_;
  CPoint offset_;
  CPoint dragStart_;
  float dragValue_ = 0.0f;
};

// A momentary button: pressing sets the value to 1 and reports it,
// releasing sets it to 0 and reports it. Frame 0 of the bitmap shows up,
// frame 1 (heightOfOneImage lower) shows pressed.
class CKickButton : public CControl {
public:
  CKickButton(const CRect& size, CControlListener* listener, long tag, long heightOfOneImage, CBitmap* background,
              const CPoint& offset = CPoint());
  void draw(CDrawContext* context) override;
  bool onMouseDown(CPoint& where, long buttons) override;
  void onMouseUp(CPoint& where, long buttons) override;
  // Taken out of its container while held: shows up again (without a
  // report; the container is going away or hiding it).
  void removed() override;

private:
  long heightOfOneImage_;
  CPoint offset_;
};

// A text display: the background bitmap (or colour unless transparent),
// then the text of the value (through the string convert function when one
// is set, otherwise "%2.2f").
class CParamDisplay : public CControl {
public:
  using StringConvert = void (*)(float value, char* out, void* userData);
  // Longest text (with its NUL) a convert function may write.
  static constexpr int kMaxText = 256;

  CParamDisplay(const CRect& size, CBitmap* background = nullptr, long style = 0);
  void draw(CDrawContext* context) override;

  void setFont(CFont font) { font_ = font; }
  CFont getFont() const { return font_; }
  void setFontColor(CColor colour) { fontColour_ = colour; }
  void setBackColor(CColor colour) { backColour_ = colour; }
  void setFrameColor(CColor colour) { frameColour_ = colour; }
  void setHoriAlign(CHoriTxtAlign align) { align_ = align; }
  void setStringConvert(StringConvert convert, void* userData = nullptr) {
    convert_ = convert;
    convertData_ = userData;
  }
  long getStyle() const { return style_; }

protected:
  // The text the display shows.
  virtual std::string displayText() const;
  void drawBackgroundAndText(CDrawContext* context, const std::string& text);

  long style_;
  CFont font_ = kNormalFont;
  CColor fontColour_ = kWhiteCColor;
  CColor backColour_ = kBlackCColor;
  CColor frameColour_ = kBlackCColor;
  CHoriTxtAlign align_ = kCenterText;
  StringConvert convert_ = nullptr;
  void* convertData_ = nullptr;
};

// A pop-up menu showing its current entry. Entries are texts; "-" is a
// separator. A press opens the menu; a choice makes that entry current, sets
// the value to its index (counting separators) and is reported. In the
// window layer's menu the entry at index i has the command id i + 1.
//
// Indices: with countSeparator true an index counts every entry; with false
// it counts only the entries that are no separators.
class COptionMenu : public CParamDisplay {
public:
  // Longest entry text kept (longer ones are cut), with its NUL; getCurrent
  // and getEntry write at most this many bytes.
  static constexpr int kMaxEntryText = 256;

  COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
              CBitmap* pressed = nullptr, long style = 0);
  ~COptionMenu() override;

  // index -1 appends; otherwise inserts before that entry. False when the
  // index is out of range.
  bool addEntry(const char* text, long index = -1);
  // Replaces the text of an existing entry; false when there is none.
  bool setEntry(long index, const char* text);
  bool removeEntry(long index);
  bool removeAllEntry();
  long getNbEntries() const { return static_cast<long>(entries_.size()); }
  // Copies the entry's text into text (kMaxEntryText bytes); false when the
  // index is out of range.
  bool getEntry(long index, char* text) const;
  // The current entry's index (-1 when the menu is empty), its text copied
  // into text when that is not null.
  long getCurrent(char* text = nullptr, bool countSeparator = true) const;
  // False when the index names no entry.
  bool setCurrent(long index, bool countSeparator = true);
  bool checkEntry(long index, bool checked);
  bool isCheckEntry(long index) const;
  // The index counting separators of an index that does not count them, -1
  // when there is none.
  long toFullIndex(long index) const;

  bool onMouseDown(CPoint& where, long buttons) override;

protected:
  std::string displayText() const override;

private:
  struct Entry {
    std::string text;
    bool checked = false;
    bool separator() const { return text == "-"; }
  };
  std::vector<Entry> entries_;
  // Expires with the control: an open menu's answer is dropped then.
  std::shared_ptr<char> alive_ = std::make_shared<char>(0);
  long current_ = 0;
  CBitmap* pressed_ = nullptr;
};

// A meter of nbLed segments: the part of the value shows the on bitmap,
// the rest the off bitmap (from the bottom for kVertical, from the left for
// kHorizontal).
class CVuMeter : public CControl {
public:
  CVuMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, long nbLed, long style = kVertical);
  ~CVuMeter() override;
  void draw(CDrawContext* context) override;
  bool onMouseDown(CPoint&, long) override { return false; }
  // The number of segments lit for the value.
  long litSegments() const;

private:
  CBitmap* on_;
  CBitmap* off_;
  long nbLed_;
  long style_;
};

// Runs a file chooser for a VstFileSelect request through the windowing
// layer's file dialog (headless: the test's answer). Loading, saving and
// folder choice; one file at a time. run returns 1 with the path in
// returnPath, 0 when cancelled, when the request is malformed or when the
// chosen path does not fit sizeReturnPath (a message then says so; a cut
// path would name another file).
class CFileSelector {
public:
  explicit CFileSelector(AudioEffect* effect, CFrame* frame = nullptr);
  long run(VstFileSelect* request);

private:
  [[maybe_unused]] AudioEffect* effect_;
  CFrame* frame_;
};

}  // namespace vstgui
