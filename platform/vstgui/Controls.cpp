/*
 * Implements the controls of a plug-in editor: knob, kick button, text display, option menu and
 * level meter, plus a file selector. User input changes a control's value, tells the listener, and
 * brackets the change with beginEdit() and endEdit() towards the frame's editor. Drawing picks
 * part of a bitmap or a text from the current value and then marks that value as drawn. Bitmaps
 * are reference counted, and the controls hold theirs through one shared helper.
 */
#include "platform/vstgui/Controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/ui/Context.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "platform/vst2/AEffGUIEditor.h"

namespace vstgui {

namespace {

// Takes the new reference before releasing the old one, so assigning the bitmap already held
// cannot destroy it in between. Passing null just releases, as the destructors do.
void retain(CBitmap*& slot, CBitmap* bitmap) {
  if (bitmap != nullptr) bitmap->remember();
  if (slot != nullptr) slot->forget();
  slot = bitmap;
}

}  // namespace

// ---------------------------------------------------------------- CControl

CControl::CControl(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CView(size), listener_(listener), tag_(tag) {
  setBackground(background);
}

CControl::~CControl() { retain(background_, nullptr); }

void CControl::setBackground(CBitmap* background) {
  retain(background_, background);
  setDirty();
}

void CControl::bounceValue() { value_ = std::clamp(value_, min_, max_); }

// A value that differs from the one last drawn is enough, so code that writes value_ need not call
// setDirty() to get a redraw.
bool CControl::isDirty() const { return dirty_ || value_ != drawnValue_; }

// Clearing the flag also records the current value as drawn; without that, isDirty() would stay
// true after a change of value.
void CControl::setDirty(bool dirty) {
  dirty_ = dirty;
  if (!dirty) drawnValue_ = value_;
}

// The listener's first argument is null here, so it must not expect a drawing context.
void CControl::notify() {
  if (listener_ != nullptr) listener_->valueChanged(nullptr, this);
}

// Does nothing while the control is outside a frame or the frame has no editor. Each call needs a
// matching endEdit().
void CControl::beginEdit() {
  if (frame_ != nullptr && frame_->getEditor() != nullptr) frame_->getEditor()->beginEdit(tag_);
}

void CControl::endEdit() {
  if (frame_ != nullptr && frame_->getEditor() != nullptr) frame_->getEditor()->endEdit(tag_);
}

// ---------------------------------------------------------------- CAnimKnob

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps, long heightOfOneImage,
                     CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background),
      subPixmaps_(std::max(1L, subPixmaps)),
      heightOfOneImage_(std::max(0L, heightOfOneImage)),
      offset_(offset) {}

// Rounds to the nearest image: with 64 images and a value halfway, 0.5 * 63 + 0.5 = 32. An empty
// range gives image 0, and the clamp keeps an out-of-range value from selecting a picture beyond
// the strip.
long CAnimKnob::frameForValue() const {
  float range = max_ - min_;
  float v = range > 0 ? (value_ - min_) / range : 0.0f;
  v = std::clamp(v, 0.0f, 1.0f);
  return static_cast<long>(v * static_cast<float>(subPixmaps_ - 1) + 0.5f);
}

void CAnimKnob::draw(CDrawContext* context) {
  if (background_ != nullptr)
    background_->draw(context, size_, CPoint(offset_.h, offset_.v + frameForValue() * heightOfOneImage_));
  setDirty(false);
}

// The listener hears only real changes; dragging on past either end of the range is silent.
void CAnimKnob::change(float value) {
  value = std::clamp(value, min_, max_);
  if (value == value_) return;
  value_ = value;
  notify();
}

bool CAnimKnob::onMouseDown(CPoint& where, long buttons) {
  if (!(buttons & kLButton)) return false;
  beginEdit();
  // A control click resets to the default as one complete edit, and false is returned because no
  // drag follows. In the other case the edit stays open until onMouseUp() closes it.
  if (buttons & kControl) {
    change(default_);
    endEdit();
    return false;
  }
  // The whole drag is measured from this point and value, so rounding does not build up from one
  // move to the next.
  dragStart_ = where;
  dragValue_ = value_;
  return true;
}

void CAnimKnob::onMouseMoved(CPoint& where, long buttons) {
  // The full range takes 200 pixels, or 2000 with shift. For a range of 0 to 1, moving up 50
  // pixels adds 0.25, or 0.025 with shift. Up is positive because v grows downwards.
  float span = (buttons & kShift) ? 2000.0f : 200.0f;
  change(dragValue_ + static_cast<float>(dragStart_.v - where.v) * (max_ - min_) / span);
}

void CAnimKnob::onMouseUp(CPoint& where, long buttons) {
  // Applies the final position before the edit closes, in case no move event reported it.
  onMouseMoved(where, buttons);
  endEdit();
}

// Each unit of distance moves the value by 1% of the range, so 3 units on a range of 0 to 10 add
// 0.3. Every wheel event is a complete edit.
bool CAnimKnob::onWheel(const CPoint&, float distance, long) {
  beginEdit();
  change(value_ + distance * 0.01f * (max_ - min_));
  endEdit();
  return true;
}

// ---------------------------------------------------------------- CKickButton

CKickButton::CKickButton(const CRect& size, CControlListener* listener, long tag, long heightOfOneImage,
                         CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background), heightOfOneImage_(std::max(0L, heightOfOneImage)), offset_(offset) {}

// Shows the second image from a value of 0.5 upwards, a fixed threshold that does not follow min_
// and max_.
void CKickButton::draw(CDrawContext* context) {
  if (background_ != nullptr)
    background_->draw(context, size_, CPoint(offset_.h, offset_.v + (value_ >= 0.5f ? heightOfOneImage_ : 0)));
  setDirty(false);
}

bool CKickButton::onMouseDown(CPoint&, long buttons) {
  if (!(buttons & kLButton)) return false;
  beginEdit();
  value_ = max_;
  notify();
  return true;
}

// Puts the button back at rest without telling the listener, so it does not reappear pressed.
void CKickButton::removed() {
  CControl::removed();
  value_ = min_;
}

// A full click therefore gives the listener two calls, max_ then min_, within a single edit.
void CKickButton::onMouseUp(CPoint&, long) {
  value_ = min_;
  notify();
  endEdit();
}

// ---------------------------------------------------------------- CParamDisplay

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, long style)
    : CControl(size, nullptr, -1, background), style_(style) {}

std::string CParamDisplay::displayText() const {
  char text[kMaxText] = {};
  // The converter is not told the buffer size, so it must keep within kMaxText itself. Without a
  // converter 0.5 reads "0.50".
  if (convert_ != nullptr)
    convert_(value_, text, convertData_);
  else
    std::snprintf(text, sizeof text, "%2.2f", value_);
  text[kMaxText - 1] = 0;
  return text;
}

void CParamDisplay::drawBackgroundAndText(CDrawContext* context, const std::string& text) {
  // This style suppresses the text as well as the background, yet the value is still marked as
  // drawn below.
  if (!(style_ & kNoDrawStyle)) {
    // A bitmap that failed to load falls back to the filled and framed box, unless the display is
    // transparent.
    if (background_ != nullptr && background_->isLoaded()) {
      background_->draw(context, size_);
    } else if (!transparent_) {
      context->fillRect(size_, backColour_);
      context->frameRect(size_, frameColour_);
    }
    if (!(style_ & kNoTextStyle)) {
      context->setFont(font_);
      context->setFontColor(fontColour_);
      CRect inner = size_;
      inner.left += 2, inner.right -= 2;
      context->drawString(text.c_str(), inner, align_);
    }
  }
  setDirty(false);
}

void CParamDisplay::draw(CDrawContext* context) { drawBackgroundAndText(context, displayText()); }

// ---------------------------------------------------------------- COptionMenu

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background, CBitmap* pressed,
                         long style)
    : CParamDisplay(size, background, style) {
  // Set here because the base class constructor passes no listener and a tag of -1.
  listener_ = listener;
  tag_ = tag;
  retain(pressed_, pressed);
}

COptionMenu::~COptionMenu() { retain(pressed_, nullptr); }

// An index of -1 appends. With 3 entries, index 3 also adds at the end and 4 is refused. A null
// text becomes an empty entry.
bool COptionMenu::addEntry(const char* text, long index) {
  if (index < -1 || index > getNbEntries()) return false;
  // Cut to kMaxEntryText - 1 characters, so the text with its terminator fits the buffer that
  // getEntry() expects.
  Entry entry{text != nullptr ? std::string(text, strnlen(text, kMaxEntryText - 1)) : std::string()};
  if (index == -1)
    entries_.push_back(std::move(entry));
  else
    entries_.insert(entries_.begin() + index, std::move(entry));
  setDirty();
  return true;
}

bool COptionMenu::setEntry(long index, const char* text) {
  if (index < 0 || index >= getNbEntries()) return false;
  entries_[static_cast<size_t>(index)].text =
      text != nullptr ? std::string(text, strnlen(text, kMaxEntryText - 1)) : "";
  setDirty();
  return true;
}

bool COptionMenu::removeEntry(long index) {
  if (index < 0 || index >= getNbEntries()) return false;
  entries_.erase(entries_.begin() + index);
  // Keeps the selection inside the list: with 3 entries and the last selected, removing one moves
  // current_ from 2 to 1. An emptied list gives 0.
  if (current_ >= getNbEntries()) current_ = std::max(0L, getNbEntries() - 1);
  setDirty();
  return true;
}

bool COptionMenu::removeAllEntry() {
  entries_.clear();
  current_ = 0;
  setDirty();
  return true;
}

// The buffer must hold kMaxEntryText characters. A null text merely asks whether the entry exists.
bool COptionMenu::getEntry(long index, char* text) const {
  if (index < 0 || index >= getNbEntries()) return false;
  if (text != nullptr) std::snprintf(text, kMaxEntryText, "%s", entries_[static_cast<size_t>(index)].text.c_str());
  return true;
}

// Converts a position that skips separators into a position in entries_. For A, separator, B,
// index 1 gives 2, while index 2 runs off the end and gives -1.
long COptionMenu::toFullIndex(long index) const {
  if (index < 0) return -1;
  for (long i = 0; i < getNbEntries(); ++i) {
    if (entries_[static_cast<size_t>(i)].separator()) continue;
    if (index-- == 0) return i;
  }
  return -1;
}

long COptionMenu::getCurrent(char* text, bool countSeparator) const {
  if (entries_.empty()) {
    if (text != nullptr) text[0] = 0;
    return -1;
  }
  if (text != nullptr) getEntry(current_, text);
  if (countSeparator) return current_;
  // The reverse of toFullIndex(): counts the real entries before the current one, so in A,
  // separator, B a current_ of 2 gives 1.
  long index = 0;
  for (long i = 0; i < current_; ++i)
    if (!entries_[static_cast<size_t>(i)].separator()) ++index;
  return index;
}

bool COptionMenu::setCurrent(long index, bool countSeparator) {
  long full = countSeparator ? index : toFullIndex(index);
  if (full < 0 || full >= getNbEntries()) return false;
  current_ = full;
  // The value holds the full position, separators included, whichever way the caller counted. The
  // listener is not told; onMouseDown() does that itself.
  value_ = static_cast<float>(full);
  setDirty();
  return true;
}

bool COptionMenu::checkEntry(long index, bool checked) {
  if (index < 0 || index >= getNbEntries()) return false;
  entries_[static_cast<size_t>(index)].checked = checked;
  setDirty();
  return true;
}

bool COptionMenu::isCheckEntry(long index) const {
  return index >= 0 && index < getNbEntries() && entries_[static_cast<size_t>(index)].checked;
}

std::string COptionMenu::displayText() const {
  if (current_ < 0 || current_ >= getNbEntries()) return {};
  return entries_[static_cast<size_t>(current_)].text;
}

bool COptionMenu::onMouseDown(CPoint&, long buttons) {
  if (!(buttons & (kLButton | kRButton)) || entries_.empty()) return false;
  if (frame_ == nullptr || frame_->getContext() == nullptr) return false;
  platform::ui::Window* window = frame_->getContext()->GetTopWindow();
  if (window == nullptr) return false;
  platform::ui::Menu menu;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].separator()) {
      menu.AppendSeparator();
      continue;
    }
    // The whole mask must match for separate check marks. Otherwise kCheckStyle ticks just the
    // current entry.
    bool checked = (style_ & kMultipleCheckStyle) == kMultipleCheckStyle ? entries_[i].checked
                   : (style_ & kCheckStyle)                              ? static_cast<long>(i) == current_
                                                                         : false;
    // Item ids are entry positions plus one, and separators use up a number too: A, separator, B
    // gives ids 1 and 3. The callback can therefore index entries_ with id - 1, and 0 never names
    // an entry.
    menu.AppendMenu(checked ? platform::ui::MF_CHECKED : platform::ui::MF_STRING, static_cast<unsigned>(i + 1),
                    entries_[i].text);
  }
  CRect r = getFrameRect();
  platform::ui::Point below = window->ClientToScreen({static_cast<int>(r.left), static_cast<int>(r.bottom)});
  // The menu stays open while the host's event loop runs (on X11 it is
  // answered from a later idle), and the entries may change meanwhile (the
  // listener of another control runs), so the answer is checked against
  // the entries then, and dropped when this control is gone.
  std::weak_ptr<char> alive = alive_;
  frame_->getContext()->OpenPopupMenu(*window, menu, below, [this, alive](unsigned id) {
    if (alive.expired()) return;
    if (id >= 1 && id <= entries_.size() && !entries_[id - 1].separator()) {
      // Holds a reference across the calls below, because a listener may let go of this control
      // and endEdit() still needs it.
      remember();
      setCurrent(static_cast<long>(id) - 1);
      beginEdit();
      notify();
      endEdit();
      forget();
    }
  });
  return false;
}

// ---------------------------------------------------------------- CVuMeter

CVuMeter::CVuMeter(const CRect& size, CBitmap* onBitmap, CBitmap* offBitmap, long nbLed, long style)
    : CControl(size, nullptr, -1), on_(nullptr), off_(nullptr), nbLed_(std::max(1L, nbLed)), style_(style) {
  // on_ and off_ must already be null at this point, as retain() releases whatever the slot held.
  retain(on_, onBitmap);
  retain(off_, offBitmap);
}

CVuMeter::~CVuMeter() {
  retain(on_, nullptr);
  retain(off_, nullptr);
}

// Rounds to the nearest segment: 0.26 with 10 segments gives 2.6 + 0.5, so 3 are lit. A value
// outside 0 to 1 is limited first.
long CVuMeter::litSegments() const {
  float v = std::clamp(value_, 0.0f, 1.0f);
  return static_cast<long>(v * static_cast<float>(nbLed_) + 0.5f);
}

void CVuMeter::draw(CDrawContext* context) {
  long lit = litSegments();
  if (style_ == kHorizontal) {
    // Multiplies before dividing, since lit / nbLed_ alone would be 0 in whole numbers. A width of
    // 100 with 3 of 10 lit splits at 30, and the off bitmap is read from column 30 so that both
    // pictures line up.
    long split = size_.width() * lit / nbLed_;
    if (on_ != nullptr) on_->draw(context, CRect(size_.left, size_.top, size_.left + split, size_.bottom));
    if (off_ != nullptr)
      off_->draw(context, CRect(size_.left + split, size_.top, size_.right, size_.bottom), CPoint(split, 0));
  } else {
    // Vertical meters fill from the bottom: at a height of 100 with 3 of 10 lit, the upper 70 rows
    // come from the off bitmap and the rest from the on bitmap, read from row 70.
    long split = size_.height() - size_.height() * lit / nbLed_;
    if (off_ != nullptr) off_->draw(context, CRect(size_.left, size_.top, size_.right, size_.top + split));
    if (on_ != nullptr)
      on_->draw(context, CRect(size_.left, size_.top + split, size_.right, size_.bottom), CPoint(0, split));
  }
  setDirty(false);
}

// ---------------------------------------------------------------- CFileSelector

CFileSelector::CFileSelector(AudioEffect* effect, CFrame* frame) : effect_(effect), frame_(frame) {}

// Returns 1 only when a path has been written to the caller's returnPath; a bad request, a
// cancelled dialog or an overlong path gives 0.
long CFileSelector::run(VstFileSelect* request) {
  if (request == nullptr || request->returnPath == nullptr || request->sizeReturnPath < 1) return 0;
  if (request->nbFileTypes < 0 || (request->nbFileTypes > 0 && request->fileTypes == nullptr)) return 0;
  CFrame* frame = frame_ != nullptr ? frame_ : CFrame::getActiveFrame();
  if (frame == nullptr || frame->getContext() == nullptr) return 0;

  platform::ui::FileDialogRequest dialog;
  switch (request->command) {
    case kVstFileLoad: dialog.mode = platform::ui::FileDialogMode::Open; break;
    case kVstFileSave: dialog.mode = platform::ui::FileDialogMode::Save; break;
    case kVstDirectorySelect: dialog.mode = platform::ui::FileDialogMode::Folder; break;
    default: return 0;  // several files at once are not offered
  }
  // The fixed arrays in the request may be filled to the last byte with no terminator, so each
  // read is bounded by the array's size.
  dialog.title.assign(request->title, strnlen(request->title, sizeof request->title));
  if (request->initialPath != nullptr)
    dialog.initialPath.assign(request->initialPath, strnlen(request->initialPath, request->sizeReturnPath));
  for (VstInt32 i = 0; i < request->nbFileTypes; ++i) {
    const VstFileType& type = request->fileTypes[i];
    std::string ext(type.dosType, strnlen(type.dosType, sizeof type.dosType));
    // The unixType text is used only when dosType is empty. A type with neither adds no filter.
    if (ext.empty()) ext.assign(type.unixType, strnlen(type.unixType, sizeof type.unixType));
    if (ext.empty()) continue;
    dialog.filters.push_back({std::string(type.name, strnlen(type.name, sizeof type.name)), {ext}});
  }

  std::optional<std::string> chosen = frame->getContext()->RunFileDialog(dialog);
  if (!chosen || chosen->empty()) return 0;
  // The size includes the terminator, so a buffer of 256 takes a path of at most 255 bytes. A
  // longer one is reported to the user instead of being cut, as a shortened path would name a
  // different file.
  if (chosen->size() >= static_cast<size_t>(request->sizeReturnPath)) {
    char text[160];
    std::snprintf(text, sizeof text, "The path of the chosen file is too long (%zu bytes, at most %d).", chosen->size(),
                  static_cast<int>(request->sizeReturnPath) - 1);
    frame->getContext()->ShowMessage(text, dialog.title);
    return 0;
  }
  std::memcpy(request->returnPath, chosen->c_str(), chosen->size() + 1);
  request->nbReturnPath = 1;
  return 1;
}

}  // namespace vstgui
