/*
 * Draws and runs the standard controls on top of Window and Context. Input handlers change a
 * control's state, mark it for repainting and then call its notification (OnChange, OnSelChange,
 * OnPosChanged, OnScroll or OnClicked), while setters such as SetCurSel or SetPos change the state
 * without it. An edit box and a spin button can be paired by pointers in both directions, which
 * their destructors undo. A notification may destroy the control, so several handlers hold a life
 * token across it. The clipboard text is shared by the whole process under a lock.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

#include "platform/gfx/CDC.h"
#include "platform/ui/Context.h"
#include "platform/ui/Menu.h"

namespace platform::ui {

namespace {

// The clipboard of this process (see Controls.h), shared by the editors of
// every plug-in instance, which may run on threads of their own.
std::mutex g_clipboardLock;
// Hands out a reference to the shared string, so callers must hold g_clipboardLock for as long as
// they use it.
std::string& Clipboard() {
  static std::string text;
  return text;
}

constexpr unsigned kRepeatTimer = 1;

uint32_t Sys(int index) { return GetSysColor(index); }

bool CtrlHeld(const Window& w) { return w.GetContext() && w.GetContext()->IsKeyDown(VK_CONTROL); }
bool ShiftHeld(const Window& w) { return w.GetContext() && w.GetContext()->IsKeyDown(VK_SHIFT); }

// A small arrow pointing up (dir -1), down (1), drawn centred in r.
void DrawArrow(CDC& dc, const Rect& r, int dir, uint32_t colour) {
  const int cx = (r.left + r.right) / 2;
  const int cy = (r.top + r.bottom) / 2;
  // Half the arrow's base, at least 1 so it stays visible in tiny boxes: in a 16 x 12 rectangle it
  // is min(4, 4) = 4, giving a base 8 wide and a tip 2 above or below the centre.
  const int half = std::max(1, std::min(r.Width() / 4, r.Height() / 3));
  POINT points[3];
  if (dir < 0) {
    points[0] = {cx - half, cy + half / 2};
    points[1] = {cx + half, cy + half / 2};
    points[2] = {cx, cy - (half + 1) / 2};
  } else {
    points[0] = {cx - half, cy - half / 2};
    points[1] = {cx + half, cy - half / 2};
    points[2] = {cx, cy + (half + 1) / 2};
  }
  CPen pen(PS_SOLID, 1, colour);
  CBrush brush(colour);
  CPen* oldPen = dc.SelectObject(&pen);
  CBrush* oldBrush = dc.SelectObject(&brush);
  dc.Polygon(points, 3);
  // The old pen and brush go back before the local ones are destroyed, so the context is not left
  // with dead objects selected.
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
}

// A one-pixel frame.
void Frame(CDC& dc, const Rect& r, uint32_t colour) { dc.Draw3dRect(ToCRect(r), colour, colour); }

}  // namespace

void SetClipboardText(const std::string& text) {
  const std::lock_guard<std::mutex> lock(g_clipboardLock);
  Clipboard() = text;
}
// Returns a copy made while the lock is held; a reference would let another thread change the text
// under the reader.
std::string GetClipboardText() {
  const std::lock_guard<std::mutex> lock(g_clipboardLock);
  return Clipboard();
}

// Built once on first use and shared from then on; C++ makes the initialisation of a local static
// thread-safe. The negative height asks for a character height of 12 rather than a cell height.
const std::shared_ptr<CFont>& DefaultControlFont() {
  static const std::shared_ptr<CFont> font = [] {
    auto f = std::make_shared<CFont>();
    f->CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    return f;
  }();
  return font;
}

Size MeasureText(const CFont* font, std::string_view text) {
  // One per thread: editors of several instances may measure at once.
  thread_local CBitmap surface;
  // One pixel is enough: measuring needs a context with a font, not room to draw.
  if (!surface.IsCreated()) surface.Create(1, 1);
  CDC dc(surface);
  dc.SelectObject(const_cast<CFont*>(font ? font : DefaultControlFont().get()));
  // Empty text is measured as a space, so it still yields a full line height; the width is then
  // returned as 0.
  CSize s = dc.GetTextExtent(text.empty() ? std::string_view(" ") : text);
  return {text.empty() ? 0 : static_cast<int>(s.cx), static_cast<int>(s.cy)};
}

// A raised face has two nested bevels, light at the top left and dark at the bottom right. A
// pushed one has a single flat shadow frame.
void DrawButtonFace(CDC& dc, const Rect& r, bool pushed) {
  CRect c = ToCRect(r);
  dc.FillSolidRect(c, Sys(COLOR_BTNFACE));
  if (pushed) {
    dc.Draw3dRect(c, Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNSHADOW));
    return;
  }
  dc.Draw3dRect(c, Sys(COLOR_BTNHIGHLIGHT), Sys(COLOR_3DDKSHADOW));
  c.DeflateRect(1, 1);
  dc.Draw3dRect(c, Sys(COLOR_3DLIGHT), Sys(COLOR_BTNSHADOW));
}

// --- Control -----------------------------------------------------------------

void Control::SetFont(std::shared_ptr<CFont> font) {
  font_ = std::move(font);
  Invalidate();
}

void Control::EnableWindow(bool enable) {
  if (enable == enabled_) return;
  enabled_ = enable;
  // A disabled control may not keep the focus. enabled_ is already false here, so a handler run by
  // the focus change sees the new state.
  if (!enable && HasFocus() && GetContext()) GetContext()->SetFocus(nullptr);
  if (IsCreated()) Invalidate();
}

void Control::SelectFont(CDC& dc) const {
  dc.SelectObject(const_cast<CFont*>(GetFont()));
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  dc.SetTextColor(enabled_ ? Sys(COLOR_WINDOWTEXT) : Sys(COLOR_GRAYTEXT));
}

int Control::LineHeight() const { return MeasureText(GetFont(), "M").cy; }

// Tab moves on and Shift+Tab moves back. EditBox and ComboBox have their own OnChar and pass Tab
// on to this one.
void Control::OnChar(unsigned ch, unsigned, unsigned) {
  if (ch == VK_TAB) FocusNextTabStop(*this, !ShiftHeld(*this));
}

bool FocusNextTabStop(Window& from, bool forward) {
  Window* parent = from.GetParent();
  if (!parent) return false;
  std::vector<Window*> stops;
  for (Window* w : parent->Children()) {
    auto* c = dynamic_cast<Control*>(w);
    // The starting window is listed even if it is no tab stop itself, so the search below always
    // finds it and its place among the siblings sets the neighbour.
    if (w == &from || (c && c->IsTabStop() && c->IsWindowEnabled() && c->IsVisible())) stops.push_back(w);
  }
  if (stops.size() < 2) return false;
  auto it = std::find(stops.begin(), stops.end(), &from);
  size_t i = static_cast<size_t>(it - stops.begin());
  // Wraps at both ends: with 3 stops, going back from 0 gives (0 + 2) % 3 = 2. Adding the size
  // first keeps the unsigned index from going below zero.
  i = forward ? (i + 1) % stops.size() : (i + stops.size() - 1) % stops.size();
  stops[i]->SetFocus();
  return true;
}

// --- EditBox -----------------------------------------------------------------

EditBox::EditBox() = default;

// SetBuddy(nullptr) clears both directions of the pairing, so the spin button is not left pointing
// at a destroyed box.
EditBox::~EditBox() {
  if (spin_) spin_->SetBuddy(nullptr);
}

// Sets the text without calling OnChange, so a spin button writing its number here does not look
// like typing. A limit_ of 0 means no limit.
void EditBox::SetWindowText(const std::string& text) {
  text_ = limit_ ? text.substr(0, limit_) : text;
  caret_ = anchor_ = static_cast<int>(text_.size());
  scrollX_ = 0;
  scrollLine_ = 0;
  if (IsCreated()) {
    ScrollCaret();
    Invalidate();
  }
}

void EditBox::SetSel(int start, int end) {
  const int n = static_cast<int>(text_.size());
  // A negative end stands for the end of the text, so SetSel(0, -1) selects everything. The end
  // becomes the caret and the start the anchor.
  if (end < 0 || end > n) end = n;
  start = std::clamp(start, 0, n);
  anchor_ = start;
  caret_ = end;
  if (IsCreated()) Invalidate();
}

void EditBox::GetSel(int& start, int& end) const {
  start = std::min(anchor_, caret_);
  end = std::max(anchor_, caret_);
}

void EditBox::SetReadOnly(bool on) {
  readOnly_ = on;
  if (IsCreated()) Invalidate();
}

void EditBox::SetMultiline(bool on) {
  multiline_ = on;
  if (IsCreated()) Invalidate();
}

void EditBox::SetMargins(int left, int right) {
  marginLeft_ = std::max(0, left);
  marginRight_ = std::max(0, right);
  if (IsCreated()) Invalidate();
}

// Splits the text into half-open ranges that leave out the newline: "ab\ncd" gives {0, 2} and {3,
// 5}. Empty text gives one line {0, 0}, so callers may index the result of LineOf without testing
// for an empty list.
std::vector<EditBox::Line> EditBox::Lines() const {
  std::vector<Line> lines;
  int start = 0;
  for (int i = 0; i < static_cast<int>(text_.size()); ++i) {
    if (text_[static_cast<size_t>(i)] == '\n') {
      lines.push_back({start, i});
      start = i + 1;
    }
  }
  lines.push_back({start, static_cast<int>(text_.size())});
  return lines;
}

// The line number is the count of newlines before pos, so a position right on a newline still
// belongs to the line it ends.
int EditBox::LineOf(int pos) const {
  int line = 0;
  for (int i = 0; i < pos && i < static_cast<int>(text_.size()); ++i)
    if (text_[static_cast<size_t>(i)] == '\n') ++line;
  return line;
}

Rect EditBox::TextRect() const {
  Rect c = GetClientRect();
  return {c.left + 1 + marginLeft_, c.top + 1, c.right - 1 - marginRight_, c.bottom - 1};
}

// Distance in pixels from the start of the position's own line, before scrolling; callers subtract
// scrollX_ to get a place in the window. The whole prefix is measured at once rather than adding
// up character widths.
int EditBox::XOf(int pos) const {
  const auto lines = Lines();
  const Line& l = lines[static_cast<size_t>(LineOf(pos))];
  return MeasureText(GetFont(),
                     std::string_view(text_).substr(static_cast<size_t>(l.start), static_cast<size_t>(pos - l.start)))
      .cx;
}

int EditBox::PosAt(Point p) const {
  const Rect tr = TextRect();
  const auto lines = Lines();
  const int lh = std::max(1, LineHeight());
  int lineIndex = 0;
  // Points above the first or below the last line are clamped to it, so dragging outside the box
  // still finds a position.
  if (multiline_) lineIndex = std::clamp((p.y - tr.top) / lh + scrollLine_, 0, static_cast<int>(lines.size()) - 1);
  const Line& l = lines[static_cast<size_t>(lineIndex)];
  const int x = p.x - tr.left + scrollX_;
  int best = l.start;
  int previous = 0;
  for (int i = l.start + 1; i <= l.end; ++i) {
    int w = MeasureText(GetFont(),
                        std::string_view(text_).substr(static_cast<size_t>(l.start), static_cast<size_t>(i - l.start)))
                .cx;
    // The caret goes to the nearer side of a character. With prefix widths 8 and 14, x = 4 reaches
    // the first midpoint (4) and gives position 1; x = 10 is short of the second (11) and stays at
    // 1.
    if (x >= (previous + w) / 2)
      best = i;
    else
      break;
    previous = w;
  }
  return best;
}

// Scrolls just far enough to show the caret. In a field 90 wide, a caret at 100 sets scrollX_ to
// 11, which puts it on the last pixel, 89. Moving left past the edge scrolls a third of the width
// further, so that some text before the caret shows.
void EditBox::ScrollCaret() {
  const Rect tr = TextRect();
  const int width = std::max(1, tr.Width());
  const int x = XOf(caret_);
  if (x - scrollX_ > width - 1) scrollX_ = x - width + 1;
  if (x < scrollX_) scrollX_ = std::max(0, x - width / 3);
  if (multiline_) {
    const int visible = std::max(1, tr.Height() / std::max(1, LineHeight()));
    const int line = LineOf(caret_);
    if (line < scrollLine_) scrollLine_ = line;
    if (line >= scrollLine_ + visible) scrollLine_ = line - visible + 1;
  }
}

// Clamps the position, so callers may pass caret_ - 1 or caret_ + 1 at the ends of the text. With
// extend the anchor stays put and the selection grows or shrinks.
void EditBox::MoveCaret(int pos, bool extend) {
  caret_ = std::clamp(pos, 0, static_cast<int>(text_.size()));
  if (!extend) anchor_ = caret_;
  ScrollCaret();
  Invalidate();
}

// Removes the text but neither repaints nor notifies; the caller follows with Changed once the
// whole edit is done, so one edit gives one OnChange.
bool EditBox::DeleteSelection() {
  int s, e;
  GetSel(s, e);
  if (s == e) return false;
  text_.erase(static_cast<size_t>(s), static_cast<size_t>(e - s));
  caret_ = anchor_ = s;
  return true;
}

// Shared by typing, pasting and ReplaceSel. It does not look at readOnly_: the key handlers test
// that themselves, so the program can still use ReplaceSel on a read-only box.
void EditBox::Insert(std::string_view text) {
  std::string piece(text);
  if (!multiline_) piece.erase(std::remove(piece.begin(), piece.end(), '\n'), piece.end());
  piece.erase(std::remove(piece.begin(), piece.end(), '\r'), piece.end());
  bool deleted = DeleteSelection();
  // Runs after the selection is gone, so replaced text frees room. With a limit of 10 and 8
  // characters left, a piece of 5 is cut to 2.
  if (limit_ && text_.size() + piece.size() > limit_) piece.resize(limit_ > text_.size() ? limit_ - text_.size() : 0);
  // If nothing was removed and nothing is left to add, the text is unchanged and OnChange stays
  // silent.
  if (piece.empty() && !deleted) return;
  text_.insert(static_cast<size_t>(caret_), piece);
  caret_ = anchor_ = caret_ + static_cast<int>(piece.size());
  Changed();
}

void EditBox::ReplaceSel(std::string_view text) { Insert(text); }

void EditBox::Changed() {
  ScrollCaret();
  Invalidate();
  OnChange();
}

void EditBox::Copy() const {
  int s, e;
  GetSel(s, e);
  if (s != e) SetClipboardText(text_.substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
}

void EditBox::OnSetFocus(Window*) {
  // Remembered at each gain of focus; Escape brings back this text.
  undoText_ = text_;
  // A click places the caret itself; the keyboard and the program select
  // the whole text, as dialog boxes do.
  if (!mouseFocus_) SetSel(0, -1);
  ScrollCaret();
  Invalidate();
}

void EditBox::OnLButtonDown(unsigned, Point p) {
  if (!IsWindowEnabled()) return;
  // Tells OnSetFocus, which runs inside SetFocus, not to select the whole text. It must be reset
  // right afterwards, or focus gained by keyboard would no longer select.
  mouseFocus_ = true;
  SetFocus();
  mouseFocus_ = false;
  // A focus handler may have sent the focus elsewhere; then no selection or capture is started.
  if (!HasFocus()) return;
  MoveCaret(PosAt(p), ShiftHeld(*this));
  selecting_ = true;
  SetCapture();
}

void EditBox::OnMouseMove(unsigned, Point p) {
  // The anchor stays where the press put it. Testing the capture as well ends the drag if another
  // window took the mouse.
  if (selecting_ && HasCapture()) MoveCaret(PosAt(p), true);
}

void EditBox::OnLButtonUp(unsigned, Point) {
  if (!selecting_) return;
  selecting_ = false;
  if (HasCapture()) ReleaseCapture();
}

void EditBox::OnMouseWheel(unsigned, int delta, Point) {
  if (spin_ && IsWindowEnabled() && delta != 0) spin_->Step(delta > 0 ? 1 : -1);
}

void EditBox::OnKeyDown(unsigned vk, unsigned, unsigned) {
  if (!IsWindowEnabled()) return;
  const bool shift = ShiftHeld(*this);
  const auto lines = Lines();
  const Line& line = lines[static_cast<size_t>(LineOf(caret_))];
  switch (vk) {
    case VK_LEFT: {
      int s, e;
      GetSel(s, e);
      // Without Shift, a selection collapses to its left end instead of moving the caret by one;
      // Right does the same towards the right end.
      MoveCaret(!shift && s != e ? s : caret_ - 1, shift);
      break;
    }
    case VK_RIGHT: {
      int s, e;
      GetSel(s, e);
      MoveCaret(!shift && s != e ? e : caret_ + 1, shift);
      break;
    }
    case VK_HOME: MoveCaret(CtrlHeld(*this) ? 0 : line.start, shift); break;
    case VK_END: MoveCaret(CtrlHeld(*this) ? static_cast<int>(text_.size()) : line.end, shift); break;
    case VK_UP:
    case VK_DOWN: {
      // In a box paired with a spin button the arrows step the number, even if the box has several
      // lines.
      if (spin_) {
        spin_->Step(vk == VK_UP ? 1 : -1);
        break;
      }
      if (!multiline_) break;
      const int index = LineOf(caret_) + (vk == VK_UP ? -1 : 1);
      if (index < 0 || index >= static_cast<int>(lines.size())) break;
      const Rect tr = TextRect();
      const int y = tr.top + (index - scrollLine_) * LineHeight();
      // Aims at the caret's x on the neighbouring line and lets PosAt find the nearest character.
      // PosAt adds scrollX_ and scrollLine_ back in, so both are taken off here. On a shorter line
      // the caret lands at its end.
      MoveCaret(PosAt({tr.left + XOf(caret_) - scrollX_, y}), shift);
      break;
    }
    case VK_DELETE:
      if (readOnly_) break;
      if (!DeleteSelection()) {
        if (caret_ >= static_cast<int>(text_.size())) break;
        text_.erase(static_cast<size_t>(caret_), 1);
      }
      Changed();
      break;
    default: break;
  }
}

void EditBox::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
  if (!IsWindowEnabled()) return;
  switch (ch) {
    case VK_TAB: Control::OnChar(ch, repeat, flags); return;
    case 1: SetSel(0, -1); return;  // Ctrl+A
    case 3: Copy(); return;         // Ctrl+C
    case 24:                        // Ctrl+X
      // Copying works on a read-only box too; only the removal is held back.
      Copy();
      if (!readOnly_ && DeleteSelection()) Changed();
      return;
    case 22:  // Ctrl+V
      if (!readOnly_) Insert(GetClipboardText());
      return;
    case VK_ESCAPE:
      if (readOnly_ || text_ == undoText_) return;
      text_ = undoText_;
      // Puts the caret inside the restored text before Changed scrolls to it; the old position may
      // lie past its end.
      SetSel(0, -1);
      Changed();
      return;
    case VK_BACK:
      if (readOnly_) return;
      if (!DeleteSelection()) {
        if (caret_ == 0) return;
        text_.erase(static_cast<size_t>(caret_ - 1), 1);
        caret_ = anchor_ = caret_ - 1;
      }
      Changed();
      return;
    case VK_RETURN:
      if (multiline_ && !readOnly_) Insert("\n");
      return;
    default:
      // Control codes without a case of their own are dropped, and so is anything that does not
      // fit one byte, since the text is kept as single-byte characters.
      if (ch < 0x20 || ch > 0xFF || readOnly_) return;
      const char c = static_cast<char>(ch);
      Insert(std::string_view(&c, 1));
  }
}

void EditBox::OnPaint(PaintEvent& e) {
  CDC& dc = e.dc;
  const Rect client = GetClientRect();
  const bool greyed = readOnly_ || !IsWindowEnabled();
  dc.FillSolidRect(ToCRect(client), greyed ? Sys(COLOR_BTNFACE) : Sys(COLOR_WINDOW));
  Frame(dc, client, HasFocus() ? Sys(COLOR_HIGHLIGHT) : Sys(COLOR_BTNSHADOW));
  const Rect tr = TextRect();
  if (tr.IsEmpty()) return;
  dc.SaveDC();
  dc.IntersectClipRect(ToCRect(tr));
  SelectFont(dc);
  const int lh = LineHeight();
  const auto lines = Lines();
  int selStart, selEnd;
  GetSel(selStart, selEnd);
  const bool showSel = HasFocus() && selStart != selEnd;
  // One line is centred in the box's height; more lines start at the top.
  const int top = multiline_ ? tr.top : tr.top + (tr.Height() - lh) / 2;
  for (int i = scrollLine_; i < static_cast<int>(lines.size()); ++i) {
    const int y = top + (i - scrollLine_) * lh;
    if (y >= tr.bottom) break;
    const Line& l = lines[static_cast<size_t>(i)];
    const std::string_view text =
        std::string_view(text_).substr(static_cast<size_t>(l.start), static_cast<size_t>(l.end - l.start));
    const int x0 = tr.left - scrollX_;
    dc.TextOut(x0, y, text);
    // Cuts the selection down to this line: selection 1 to 5 over lines {0, 2} and {3, 5} paints 1
    // to 2 and then 3 to 5.
    const int s = std::max(selStart, l.start), en = std::min(selEnd, l.end);
    if (showSel && s < en) {
      const int xs = x0 + XOf(s), xe = x0 + XOf(en);
      dc.FillSolidRect(CRect(xs, y, xe, y + lh), Sys(COLOR_HIGHLIGHT));
      COLORREF old = dc.SetTextColor(Sys(COLOR_HIGHLIGHTTEXT));
      // The selected piece is drawn a second time over the highlight, in the highlight's text
      // colour, on top of the normal line drawn before.
      dc.TextOut(xs, y, text.substr(static_cast<size_t>(s - l.start), static_cast<size_t>(en - s)));
      dc.SetTextColor(old);
    }
  }
  if (HasFocus() && !readOnly_) {
    const int x = tr.left - scrollX_ + XOf(caret_);
    const int y = top + (LineOf(caret_) - scrollLine_) * lh;
    dc.FillSolidRect(CRect(x, y, x + 1, y + lh), Sys(COLOR_WINDOWTEXT));
  }
  // Undoes the clip, the font and the colours set since SaveDC.
  dc.RestoreDC(-1);
}

// --- ComboBox ----------------------------------------------------------------

int ComboBox::AddString(const std::string& text) {
  items_.push_back({text, 0});
  return static_cast<int>(items_.size()) - 1;
}

void ComboBox::ResetContent() {
  items_.clear();
  sel_ = -1;
  if (IsCreated()) Invalidate();
}

bool ComboBox::SetItemData(int index, intptr_t data) {
  if (index < 0 || index >= GetCount()) return false;
  items_[static_cast<size_t>(index)].data = data;
  return true;
}

intptr_t ComboBox::GetItemData(int index) const {
  // A bad index gives -1, which a caller cannot tell from an item whose data is -1.
  return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].data : -1;
}

std::string ComboBox::GetLBText(int index) const {
  return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].text : std::string();
}

// An index out of range clears the choice. No OnSelChange is sent from here; UserSelect adds that
// for choices made by the user.
int ComboBox::SetCurSel(int index) {
  sel_ = index >= 0 && index < GetCount() ? index : -1;
  if (IsCreated()) Invalidate();
  return sel_;
}

void ComboBox::UserSelect(int index) {
  index = std::clamp(index, 0, GetCount() - 1);
  if (GetCount() == 0 || index == sel_) return;
  SetCurSel(index);
  OnSelChange();
}

bool ComboBox::ShowDropDown() {
  if (items_.empty() || dropped_ || !IsCreated()) return false;
  Menu menu;
  // Menu ids are the index plus 1, because id 0 means that nothing was chosen; the callback takes
  // the 1 off again.
  for (size_t i = 0; i < items_.size(); ++i)
    menu.AppendMenu(static_cast<int>(i) == sel_ ? MF_CHECKED : MF_STRING, static_cast<unsigned>(i + 1), items_[i].text);
  dropped_ = true;
  Invalidate();
  // The list stays open while the host's event loop runs (answered from a
  // later pump on X11, at once headless).
  auto life = LifeToken();
  GetContext()->OpenPopupMenu(*this, menu, ClientToScreen({0, GetClientRect().bottom}), [this, life](unsigned id) {
    // The menu may close after this control is gone, so the token is tested before any member is
    // touched.
    if (life.expired()) return;
    dropped_ = false;
    Invalidate();
    if (id != 0) UserSelect(static_cast<int>(id) - 1);
    // OnSelChange, called through UserSelect, may have destroyed the box, hence the second test.
    if (!life.expired()) OnCloseUp();
  });
  return true;
}

void ComboBox::OnLButtonDown(unsigned, Point) {
  if (!IsWindowEnabled()) return;
  SetFocus();
  ShowDropDown();
}

void ComboBox::OnKeyDown(unsigned vk, unsigned, unsigned flags) {
  if (!IsWindowEnabled() || GetCount() == 0) return;
  const int page = 8;
  switch (vk) {
    case VK_F1 + 3:  // F4 ShowDropDown(); break;
    case VK_UP:
    case VK_LEFT:
      if (flags & KF_ALTDOWN)
        ShowDropDown();
      else
        UserSelect(sel_ < 0 ? 0 : sel_ - 1);
      break;
    case VK_DOWN:
    case VK_RIGHT:
      if (flags & KF_ALTDOWN)
        ShowDropDown();
      else
        UserSelect(sel_ + 1);
      break;
    case VK_PRIOR: UserSelect(sel_ - page); break;
    // UserSelect clamps the target: with 10 items and the choice at 6, page down asks for 14 and
    // gets 9.
    case VK_NEXT: UserSelect(sel_ + page); break;
    case VK_HOME: UserSelect(0); break;
    case VK_END: UserSelect(GetCount() - 1); break;
    default: break;
  }
}

void ComboBox::OnChar(unsigned ch, unsigned repeat, unsigned flags) {
  if (ch == VK_TAB) {
    Control::OnChar(ch, repeat, flags);
    return;
  }
  if (!IsWindowEnabled() || ch < 0x21 || ch > 0xFF || items_.empty()) return;
  // The next item after the choice whose text starts with that letter.
  auto lower = [](unsigned c) { return c < 0x80 ? static_cast<unsigned>(std::tolower(static_cast<int>(c))) : c; };
  const int n = GetCount();
  for (int k = 1; k <= n; ++k) {
    // Starts after the current choice and wraps round: with 5 items and the choice at 4, k = 1
    // gives 10 % 5 = 0. With no choice (-1) it also begins at 0. The last step comes back to the
    // current item, which UserSelect ignores.
    const int i = (std::max(sel_, -1) + k + n) % n;
    const std::string& t = items_[static_cast<size_t>(i)].text;
    const size_t first = t.find_first_not_of(' ');
    // Leading spaces are skipped, so indented items can be reached. Case is ignored for ASCII
    // letters; bytes from 0x80 up must match exactly.
    if (first != std::string::npos && lower(static_cast<unsigned char>(t[first])) == lower(ch)) {
      UserSelect(i);
      return;
    }
  }
}

void ComboBox::OnMouseWheel(unsigned, int delta, Point) {
  if (!IsWindowEnabled() || delta == 0 || items_.empty()) return;
  UserSelect(delta > 0 ? sel_ - 1 : sel_ + 1);
}

namespace {
// The box's layout: a one-pixel frame, the arrow button inside it at the
// right (square to the box's height, at least 12 and at most half the
// box wide), the text field 2 pixels inside the frame and a pixel short of
// the button, the text 2 pixels into the field.
constexpr int kComboFieldInset = 2;
constexpr int kComboTextInset = 2;
int ComboSquareButton(int height) { return std::max(12, height - 2); }
int ComboButtonWidth(int width, int height) { return std::min(width / 2, ComboSquareButton(height)); }
}  // namespace

// The inverse of the layout in OnPaint. For text 50 wide in a box 20 high the button is 18 and the
// result 2 + 2 + 50 + 1 + 18 + 1 = 74. Painting at 74 puts the button at 55 and ends the field at
// 54, leaving exactly 4 to 54 for the text.
int ComboBox::WidthToFit(int textWidth, int height) {
  const int button = ComboSquareButton(height);
  // Frame, field inset and text inset on the left; the gap and the button
  // and the frame on the right; never so narrow that the button shrinks.
  return std::max(kComboFieldInset + kComboTextInset + textWidth + 1 + button + 1, 2 * button);
}

void ComboBox::OnPaint(PaintEvent& e) {
  CDC& dc = e.dc;
  const Rect client = GetClientRect();
  dc.FillSolidRect(ToCRect(client), IsWindowEnabled() ? Sys(COLOR_WINDOW) : Sys(COLOR_BTNFACE));
  Frame(dc, client, HasFocus() ? Sys(COLOR_HIGHLIGHT) : Sys(COLOR_BTNSHADOW));
  const int buttonWidth = ComboButtonWidth(client.Width(), client.Height());
  const Rect button{client.right - 1 - buttonWidth, client.top + 1, client.right - 1, client.bottom - 1};
  DrawButtonFace(dc, button, dropped_);
  DrawArrow(dc, button, 1, IsWindowEnabled() ? Sys(COLOR_BTNTEXT) : Sys(COLOR_GRAYTEXT));
  const Rect field{client.left + kComboFieldInset, client.top + kComboFieldInset, button.left - 1,
                   client.bottom - kComboFieldInset};
  if (field.IsEmpty()) return;
  dc.SaveDC();
  dc.IntersectClipRect(ToCRect(field));
  SelectFont(dc);
  // While the list is open the highlight is left off, although the box may still have the focus.
  if (HasFocus() && !dropped_) {
    dc.FillSolidRect(ToCRect(field), Sys(COLOR_HIGHLIGHT));
    dc.SetTextColor(Sys(COLOR_HIGHLIGHTTEXT));
  }
  const int lh = LineHeight();
  if (sel_ >= 0)
    dc.TextOut(field.left + kComboTextInset, field.top + (field.Height() - lh) / 2,
               items_[static_cast<size_t>(sel_)].text);
  dc.RestoreDC(-1);
}

// --- SpinButton --------------------------------------------------------------

SpinButton::SpinButton() { SetTabStop(false); }

SpinButton::~SpinButton() {
  // Goes through GetBuddy, so a box that was destroyed earlier is not written to.
  if (EditBox* buddy = GetBuddy()) buddy->spin_ = nullptr;
}

void SpinButton::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
  SetPos(pos_);
}

void SpinButton::SetPos(int pos) {
  // lower_ may be larger than upper_ for a reversed range, and std::clamp needs its bounds in
  // order. The buddy is rewritten even if the position stays the same, which replaces text that is
  // out of range.
  pos_ = std::clamp(pos, std::min(lower_, upper_), std::max(lower_, upper_));
  WriteBuddy();
}

// The raw pointer counts only while the box's life token holds; after that the buddy reads as
// null.
EditBox* SpinButton::GetBuddy() const { return buddyLife_.expired() ? nullptr : buddy_; }

void SpinButton::SetBuddy(EditBox* buddy) {
  // The old box is released first. Passing the same box again works too, because its pointer is
  // set once more below.
  if (EditBox* old = GetBuddy()) old->spin_ = nullptr;
  buddy_ = buddy;
  buddyLife_ = buddy ? buddy->LifeToken() : std::weak_ptr<int>();
  if (buddy) buddy->spin_ = this;
}

void SpinButton::WriteBuddy() {
  if (EditBox* buddy = GetBuddy()) {
    // Sixteen bytes hold any 32-bit int: the longest, -2147483648, takes 11 characters. to_chars
    // adds no terminator, so the end pointer gives the length.
    char digits[16];
    auto r = std::to_chars(digits, digits + sizeof digits, pos_);
    buddy->SetWindowText(std::string(digits, r.ptr));
  }
}

void SpinButton::Step(int direction) {
  if (!IsWindowEnabled()) return;
  if (EditBox* buddy = GetBuddy()) {
    // What the user typed into the buddy counts as the position.
    const std::string& t = buddy->GetWindowText();
    const size_t first = t.find_first_not_of(' ');
    int typed = 0;
    if (first != std::string::npos) {
      auto r = std::from_chars(t.data() + first, t.data() + t.size(), typed);
      // Typed numbers are clamped before stepping: with range 0 to 10 and "12" typed, the position
      // becomes 10. If the text does not start with a number, the old position is kept.
      if (r.ec == std::errc()) pos_ = std::clamp(typed, std::min(lower_, upper_), std::max(lower_, upper_));
    }
  }
  // Up always heads for upper_: with lower_ 10 and upper_ 0 the step is -1, so Up counts from 10
  // down to 0.
  const int step = (upper_ >= lower_ ? 1 : -1) * (direction > 0 ? 1 : -1);
  SetPos(pos_ + step);
  if (EditBox* buddy = GetBuddy(); buddy && buddy->HasFocus()) buddy->SetSel(0, -1);
  OnPosChanged(pos_);
}

void SpinButton::OnLButtonDown(unsigned, Point p) {
  if (!IsWindowEnabled()) return;
  // 1 for the upper half, -1 for the lower and 0 when nothing is held; the same value serves as
  // the step direction and tells OnPaint which half to draw pushed.
  pressed_ = p.y < GetClientRect().Height() / 2 ? 1 : -1;
  SetCapture();
  Invalidate();
  auto life = LifeToken();
  Step(pressed_);
  // OnPosChanged, called by Step, may destroy the button or take the capture away, which resets
  // pressed_. Starting the timer then would repeat with nothing held.
  if (life.expired() || pressed_ == 0) return;
  SetTimer(kRepeatTimer, kFirstRepeatMs);
}

void SpinButton::OnTimer(unsigned id) {
  if (id != kRepeatTimer || pressed_ == 0) return;
  // Set before Step, whose handler may stop the repeat or destroy the button; setting it
  // afterwards would revive a stopped timer. It also replaces the longer first delay with
  // kRepeatMs.
  SetTimer(kRepeatTimer, kRepeatMs);
  Step(pressed_);
}

void SpinButton::StopRepeat() {
  // Makes a second call harmless: OnLButtonUp stops the repeat and then releases the capture,
  // which comes back here through OnCaptureChanged.
  if (pressed_ == 0) return;
  pressed_ = 0;
  KillTimer(kRepeatTimer);
  Invalidate();
}

void SpinButton::OnLButtonUp(unsigned, Point) {
  StopRepeat();
  if (HasCapture()) ReleaseCapture();
}

void SpinButton::OnCaptureChanged() { StopRepeat(); }

void SpinButton::OnKeyDown(unsigned vk, unsigned, unsigned) {
  if (vk == VK_UP) Step(1);
  if (vk == VK_DOWN) Step(-1);
}

void SpinButton::OnMouseWheel(unsigned, int delta, Point) {
  if (delta != 0) Step(delta > 0 ? 1 : -1);
}

void SpinButton::OnPaint(PaintEvent& e) {
  const Rect c = GetClientRect();
  // With an odd height the lower half gets the extra pixel: 21 splits into 10 and 11.
  const int mid = c.Height() / 2;
  const Rect up{c.left, c.top, c.right, c.top + mid};
  const Rect down{c.left, c.top + mid, c.right, c.bottom};
  const uint32_t ink = IsWindowEnabled() ? Sys(COLOR_BTNTEXT) : Sys(COLOR_GRAYTEXT);
  DrawButtonFace(e.dc, up, pressed_ > 0);
  DrawArrow(e.dc, up, -1, ink);
  DrawButtonFace(e.dc, down, pressed_ < 0);
  DrawArrow(e.dc, down, 1, ink);
}

// --- TrackBar ----------------------------------------------------------------

namespace {
constexpr int kThumbLength = 10;  // along the channel
constexpr int kChannelMargin = 4;
}  // namespace

void TrackBar::SetVertical(bool on) {
  vertical_ = on;
  if (IsCreated()) Invalidate();
}

void TrackBar::SetRange(int lower, int upper) {
  // Stored in order, unlike the spin button's range, so the clamps and the span below can rely on
  // lower_ <= upper_.
  lower_ = std::min(lower, upper);
  upper_ = std::max(lower, upper);
  SetPos(pos_);
}

void TrackBar::SetPos(int pos) {
  pos = std::clamp(pos, lower_, upper_);
  if (pos == pos_) return;
  pos_ = pos;
  if (IsCreated()) Invalidate();
}

void TrackBar::SetTicFreq(int freq) {
  ticFreq_ = std::max(0, freq);
  if (IsCreated()) Invalidate();
}

// The ends are held back by the margin plus half a thumb, 4 + 5 = 9, so the thumb stays inside the
// window at both limits. A bar 118 wide has its channel from 9 to 109. In a bar too short for
// that, the length becomes 0 rather than negative.
Rect TrackBar::GetChannelRect() const {
  const Rect c = GetClientRect();
  const int ends = kChannelMargin + kThumbLength / 2;
  if (vertical_) {
    const int x = c.left + std::min(c.Width() / 2, 10) - 2;
    return {x, c.top + ends, x + 4, std::max(c.top + ends, c.bottom - ends)};
  }
  const int y = c.top + std::min(c.Height() / 2, 10) - 2;
  return {c.left + ends, y, std::max(c.left + ends, c.right - ends), y + 4};
}

// The thumb is centred on the position's point on the channel. With a channel from 9 to 109 and
// range 0 to 10, position 3 lies at 39 and the thumb covers 34 to 44. The product is taken in 64
// bits so that a wide range does not overflow.
Rect TrackBar::GetThumbRect() const {
  const Rect ch = GetChannelRect();
  const int span = upper_ - lower_;
  if (vertical_) {
    const int along =
        ch.top + (span > 0 ? static_cast<int>(static_cast<int64_t>(pos_ - lower_) * ch.Height() / span) : 0);
    const int cx = (ch.left + ch.right) / 2;
    return {cx - 8, along - kThumbLength / 2, cx + 8, along - kThumbLength / 2 + kThumbLength};
  }
  const int along =
      ch.left + (span > 0 ? static_cast<int>(static_cast<int64_t>(pos_ - lower_) * ch.Width() / span) : 0);
  const int cy = (ch.top + ch.bottom) / 2;
  return {along - kThumbLength / 2, cy - 8, along - kThumbLength / 2 + kThumbLength, cy + 8};
}

int TrackBar::PosFromPoint(Point p) const {
  const Rect ch = GetChannelRect();
  const int length = vertical_ ? ch.Height() : ch.Width();
  const int offset = vertical_ ? p.y - ch.top : p.x - ch.left;
  if (length <= 0) return lower_;
  const int64_t span = upper_ - lower_;
  // Rounds to the nearest position by adding half the divisor. On a channel of 100 with range 0 to
  // 10, offset 34 gives 780 / 200 = 3 and offset 35 gives 800 / 200 = 4.
  const int64_t v = (static_cast<int64_t>(std::clamp(offset, 0, length)) * span * 2 + length) / (2 * length);
  return lower_ + static_cast<int>(v);
}

// The path for changes made by the user. OnScroll is called even when the clamped position did not
// move, so a key press at the end of the range is still reported.
void TrackBar::UserMove(unsigned code, int pos) {
  pos = std::clamp(pos, lower_, upper_);
  if (pos != pos_) {
    pos_ = pos;
    Invalidate();
  }
  OnScroll(code, pos_);
}

void TrackBar::OnLButtonDown(unsigned, Point p) {
  if (!IsWindowEnabled()) return;
  SetFocus();
  const Rect thumb = GetThumbRect();
  auto life = LifeToken();
  if (thumb.Contains(p)) {
    dragging_ = true;
    // Where the thumb was gripped, measured from its centre: a thumb from 4 to 14 pressed at 12
    // gives 3. OnMouseMove takes this off, so the thumb does not jump at the start of a drag.
    dragOffset_ = vertical_ ? p.y - (thumb.top + kThumbLength / 2) : p.x - (thumb.left + kThumbLength / 2);
    SetCapture();
    return;
  }
  const bool before = vertical_ ? p.y < thumb.top : p.x < thumb.left;
  // A press beside the thumb moves one page towards the mouse instead of jumping to it.
  UserMove(before ? TB_PAGEUP : TB_PAGEDOWN, pos_ + (before ? -page_ : page_));
  if (!life.expired()) OnScroll(TB_ENDTRACK, pos_);
}

void TrackBar::OnMouseMove(unsigned, Point p) {
  if (!dragging_) return;
  const Point q = vertical_ ? Point{p.x, p.y - dragOffset_} : Point{p.x - dragOffset_, p.y};
  const int pos = PosFromPoint(q);
  if (pos != pos_) UserMove(TB_THUMBTRACK, pos);
}

void TrackBar::OnLButtonUp(unsigned, Point) {
  if (!dragging_) return;
  dragging_ = false;
  if (HasCapture()) ReleaseCapture();
  auto life = LifeToken();
  OnScroll(TB_THUMBPOSITION, pos_);
  // A finished drag sends TB_THUMBPOSITION and then TB_ENDTRACK; the second is left out if the
  // first destroyed the control.
  if (!life.expired()) OnScroll(TB_ENDTRACK, pos_);
}

void TrackBar::OnKeyDown(unsigned vk, unsigned, unsigned) {
  if (!IsWindowEnabled()) return;
  unsigned code;
  int pos;
  switch (vk) {
    case VK_UP:
    case VK_LEFT: code = TB_LINEUP, pos = pos_ - line_; break;
    case VK_DOWN:
    case VK_RIGHT: code = TB_LINEDOWN, pos = pos_ + line_; break;
    case VK_PRIOR: code = TB_PAGEUP, pos = pos_ - page_; break;
    case VK_NEXT: code = TB_PAGEDOWN, pos = pos_ + page_; break;
    case VK_HOME: code = TB_TOP, pos = lower_; break;
    case VK_END: code = TB_BOTTOM, pos = upper_; break;
    default: return;
  }
  auto life = LifeToken();
  UserMove(code, pos);
  if (!life.expired()) OnScroll(TB_ENDTRACK, pos_);
}

void TrackBar::OnMouseWheel(unsigned, int delta, Point) {
  if (!IsWindowEnabled() || delta == 0) return;
  auto life = LifeToken();
  // Turning the wheel up lowers the value, in step with the Up key.
  UserMove(delta > 0 ? TB_LINEUP : TB_LINEDOWN, pos_ + (delta > 0 ? -line_ : line_));
  if (!life.expired()) OnScroll(TB_ENDTRACK, pos_);
}

void TrackBar::OnPaint(PaintEvent& e) {
  CDC& dc = e.dc;
  const Rect c = GetClientRect();
  dc.FillSolidRect(ToCRect(c), Sys(COLOR_BTNFACE));
  const Rect ch = GetChannelRect();
  dc.Draw3dRect(ToCRect(ch), Sys(COLOR_BTNSHADOW), Sys(COLOR_BTNHIGHLIGHT));
  const int span = upper_ - lower_;
  if (ticFreq_ > 0 && span > 0) {
    const uint32_t ink = Sys(COLOR_BTNTEXT);
    // Counted in 64 bits, so stepping past an upper_ near the largest int cannot overflow. Range 0
    // to 10 with a frequency of 4 marks 0, 4 and 8, and no tick at the end.
    for (int64_t v = lower_; v <= upper_; v += ticFreq_) {
      if (vertical_) {
        const int y = ch.top + static_cast<int>((v - lower_) * ch.Height() / span);
        dc.FillSolidRect(CRect(ch.right + 8, y, ch.right + 12, y + 1), ink);
      } else {
        const int x = ch.left + static_cast<int>((v - lower_) * ch.Width() / span);
        dc.FillSolidRect(CRect(x, ch.bottom + 8, x + 1, ch.bottom + 12), ink);
      }
    }
  }
  DrawButtonFace(dc, GetThumbRect(), false);
  if (HasFocus()) {
    CRect focus = ToCRect(c);
    focus.DeflateRect(1, 1);
    dc.DrawFocusRect(focus);
  }
}

// --- PushButton --------------------------------------------------------------

void PushButton::SetWindowText(const std::string& text) {
  caption_ = text;
  if (IsCreated()) Invalidate();
}

void PushButton::SetPushed(bool on) {
  if (on == pushed_) return;
  pushed_ = on;
  Invalidate();
}

void PushButton::OnLButtonDown(unsigned, Point) {
  if (!IsWindowEnabled()) return;
  SetFocus();
  tracking_ = true;
  SetCapture();
  SetPushed(true);
}

void PushButton::OnMouseMove(unsigned, Point p) {
  // The button pops up while the held mouse is outside and goes down again when it returns, so a
  // click can be called off by dragging away.
  if (tracking_) SetPushed(GetClientRect().Contains(p));
}

void PushButton::OnLButtonUp(unsigned, Point p) {
  if (!tracking_) return;
  tracking_ = false;
  const bool clicked = pushed_ && GetClientRect().Contains(p);
  SetPushed(false);
  if (HasCapture()) ReleaseCapture();
  // Comes last, when the button is up and the capture is free, so the handler may open a menu or
  // dialog.
  if (clicked) OnClicked();
}

void PushButton::OnCaptureChanged() {
  // Also reached from the ReleaseCapture in OnLButtonUp, where tracking_ is already false and
  // nothing is left to do.
  if (!tracking_) return;
  tracking_ = false;
  SetPushed(false);
}

void PushButton::OnKeyDown(unsigned vk, unsigned, unsigned flags) {
  // Presses marked as repeats are ignored; the click itself waits for the key's release.
  if (vk == VK_SPACE && IsWindowEnabled() && !(flags & KF_REPEAT)) SetPushed(true);
}

void PushButton::OnKeyUp(unsigned vk, unsigned, unsigned) {
  // While the mouse holds the button, releasing Space must not click it; the mouse release decides
  // then.
  if (vk != VK_SPACE || !pushed_ || tracking_) return;
  SetPushed(false);
  OnClicked();
}

void PushButton::OnPaint(PaintEvent& e) {
  CDC& dc = e.dc;
  const Rect c = GetClientRect();
  DrawButtonFace(dc, c, pushed_);
  SelectFont(dc);
  dc.SetTextColor(IsWindowEnabled() ? Sys(COLOR_BTNTEXT) : Sys(COLOR_GRAYTEXT));
  const Size s = MeasureText(GetFont(), caption_);
  const int shift = pushed_ ? 1 : 0;
  dc.SaveDC();
  dc.IntersectClipRect(c.left + 2, c.top + 2, c.right - 2, c.bottom - 2);
  // The caption moves one pixel right and down with the pushed face.
  dc.TextOut((c.Width() - s.cx) / 2 + shift, (c.Height() - s.cy) / 2 + shift, caption_);
  dc.RestoreDC(-1);
  if (HasFocus()) {
    CRect focus = ToCRect(c);
    focus.DeflateRect(3, 3);
    dc.DrawFocusRect(focus);
  }
}

// --- StaticText --------------------------------------------------------------

void StaticText::SetWindowText(const std::string& text) {
  text_ = text;
  if (IsCreated()) Invalidate();
}

void StaticText::SetAlign(Align align) {
  align_ = align;
  if (IsCreated()) Invalidate();
}

void StaticText::SetTextColor(uint32_t colorref) {
  colour_ = colorref;
  if (IsCreated()) Invalidate();
}

void StaticText::OnPaint(PaintEvent& e) {
  CDC& dc = e.dc;
  SelectFont(dc);
  dc.SetTextColor(IsWindowEnabled() ? colour_ : Sys(COLOR_GRAYTEXT));
  const Rect c = GetClientRect();
  const Size s = MeasureText(GetFont(), text_);
  // Text 40 wide in a box 100 wide starts at 30 when centred and at 60 when right-aligned. No
  // background is filled here, as PaintWindow has already done that with the window's background
  // colour.
  const int x = align_ == kCentre ? (c.Width() - s.cx) / 2 : align_ == kRight ? c.Width() - s.cx : 0;
  dc.TextOut(x, (c.Height() - s.cy) / 2, text_);
}

}  // namespace platform::ui
