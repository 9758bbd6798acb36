/*
 * Asks for a source pattern and a target range and hands them to the sequencer. The constructor
 * makes only the control objects; Open creates the dialog's window, lets Layout create the
 * controls inside it, and fills the fields on each call. The Copy button runs OnCopy, which reads
 * the edit boxes through FieldValue and calls the sequencer once all three are valid. OnClose
 * destroys the window but not the object, so Open can create it again.
 */
#include "modules/sequencer/dlg_pattern_copy.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <utility>

#include "modules/sequencer/SequencerDocuments.h"
#include "platform/ui/Context.h"

namespace {

constexpr int32_t kLowest = 0;
constexpr int32_t kHighest = tw::PatternData::kPatterns - 1;
// 186 x 86 dialog units of an 8-point font.
constexpr int kWidth = 280;
constexpr int kHeight = 140;
constexpr int kEditWidth = 44;
constexpr int kSpinWidth = 16;
constexpr int kRowHeight = 22;
constexpr uint32_t kFace = 0xD8D8D8;  // the dialog face

using platform::ui::Rect;

// Strips spaces and tabs only. For " 12\t" the first kept character is at 1 and the last at 2, so
// two characters are taken: "12". A text of nothing but blanks gives an empty string.
std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

}  // namespace

// Runs a stored action when clicked. The actions capture the dialog's this pointer, which holds
// because the dialog owns its buttons.
class dlg_pattern_copy::Button : public platform::ui::PushButton {
public:
  explicit Button(std::function<void()> action) : action_(std::move(action)) {}

protected:
  void OnClicked() override { action_(); }

private:
  std::function<void()> action_;
};

dlg_pattern_copy::dlg_pattern_copy(CPattSeq* sequencer)
    : sequencer_(sequencer),
      from_(std::make_unique<platform::ui::EditBox>()),
      first_(std::make_unique<platform::ui::EditBox>()),
      last_(std::make_unique<platform::ui::EditBox>()),
      fromSpin_(std::make_unique<platform::ui::SpinButton>()),
      firstSpin_(std::make_unique<platform::ui::SpinButton>()),
      lastSpin_(std::make_unique<platform::ui::SpinButton>()),
      copy_(std::make_unique<Button>([this] { OnCopy(); })),
      close_(std::make_unique<Button>([this] { OnClose(); })) {
  SetBackgroundColor(kFace);
  copy_->SetWindowText("Copy ->");
  close_->SetWindowText("Close");
}

dlg_pattern_copy::~dlg_pattern_copy() {
  // The controls go first: they are this window's children.
  for (platform::ui::Window* w :
       std::initializer_list<platform::ui::Window*>{copy_.get(), close_.get(), fromSpin_.get(), firstSpin_.get(),
                                                    lastSpin_.get(), from_.get(), first_.get(), last_.get()})
    w->Destroy();
  Destroy();
}

// On a dialog that is already open this creates nothing: it refills the fields, overwriting what
// was typed, and brings the window to the front.
bool dlg_pattern_copy::Open(platform::ui::Window* parent) {
  platform::ui::Window* top = parent ? parent->GetTopWindow() : nullptr;
  if (!top || !top->GetContext()) return false;
  if (!IsCreated()) {
    const Rect area = top->GetClientRect();
    // Centres the dialog: a client area of 800 x 600 gives x = 260 and y = 230. In an area smaller
    // than the dialog the result would be negative, so it starts at 0 and the top left stays
    // visible.
    const int x = std::max(0, (area.Width() - kWidth) / 2), y = std::max(0, (area.Height() - kHeight) / 2);
    if (!Create(*top->GetContext(), top, Rect::FromSize(x, y, kWidth, kHeight))) return false;
    Layout();
  }
  const int32_t current = sequencer_->Editor().Data().CurrentPattern();
  // Pattern 5 proposes 6 as the target. The last pattern, 31, has none after it and proposes
  // itself; a current pattern of -1 gives 0 here, and From is raised to 0 below.
  const int32_t next = std::min(current + 1, kHighest);
  const std::pair<platform::ui::SpinButton*, int32_t> fields[] = {
      {fromSpin_.get(), std::max(current, kLowest)}, {firstSpin_.get(), next}, {lastSpin_.get(), next}};
  for (auto [spin, value] : fields) {
    // The spinner's position and the text of its edit box are both set; OnCopy reads the text
    // alone.
    spin->SetPos(value);
    spin->GetBuddy()->SetWindowText(std::to_string(value));
  }
  BringToTop();
  from_->SetFocus();
  return true;
}

// Runs after the dialog's own window exists, since the controls are created in its context and as
// its children.
void dlg_pattern_copy::Layout() {
  platform::ui::Context* ctx = GetContext();
  // Row 1: "From Pat" [from]; row 2: the range label; row 3: "Copy ->"
  // [first] [last]; the Close button at the bottom right.
  const int left = 16, editLeft = 96;
  const int row1 = 16, row3 = 70;
  auto place = [&](platform::ui::EditBox& edit, platform::ui::SpinButton& spin, int x, int y) {
    // The edit box comes first and the spinner starts at its right edge: with x = 96 the spinner
    // is at 140. The buddy set here is also how Open reaches the edit box again.
    edit.Create(*ctx, this, Rect::FromSize(x, y, kEditWidth, kRowHeight));
    spin.Create(*ctx, this, Rect::FromSize(x + kEditWidth, y, kSpinWidth, kRowHeight));
    spin.SetBuddy(&edit);
    spin.SetRange(kLowest, kHighest);
  };
  place(*from_, *fromSpin_, editLeft, row1);
  place(*first_, *firstSpin_, editLeft, row3);
  // 96 + 44 + 16 + 12 = 168: past the first edit box and its spinner, with a gap of 12.
  place(*last_, *lastSpin_, editLeft + kEditWidth + kSpinWidth + 12, row3);
  copy_->Create(*ctx, this, Rect::FromSize(left, row3, 64, kRowHeight));
  close_->Create(*ctx, this, Rect::FromSize(kWidth - 80, kHeight - 34, 64, kRowHeight));
}

void dlg_pattern_copy::OnPaint(platform::ui::PaintEvent& e) {
  CDC& dc = e.dc;
  dc.SelectObject(const_cast<CFont*>(platform::ui::DefaultControlFont().get()));
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(0x000000);
  dc.TextOut(16, 19, "From Pat");
  dc.TextOut(96, 50, "To Pattern Range");
  // A frame round the whole dialog.
  CPen pen(PS_SOLID, 1, 0x808080);
  CPen* old = dc.SelectObject(&pen);
  const Rect r = GetClientRect();
  // The right and bottom edges lie just outside the client area, hence the - 1: a 280 x 140 window
  // has its last pixel at (279, 139).
  dc.MoveTo(0, 0);
  dc.LineTo(r.right - 1, 0);
  dc.LineTo(r.right - 1, r.bottom - 1);
  dc.LineTo(0, r.bottom - 1);
  dc.LineTo(0, 0);
  // The pen is a local object, so the old one has to be back in the device context before this
  // function returns.
  dc.SelectObject(old);
}

std::optional<int32_t> dlg_pattern_copy::FieldValue(const std::string& text) {
  const std::string t = Trimmed(text);
  int32_t v = 0;
  const char* begin = t.data();
  const char* end = t.data() + t.size();
  // std::from_chars accepts a minus sign but not a plus, so a leading plus is stepped over: "+7"
  // reads as 7.
  if (begin != end && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, v);
  // Comparing ptr with end refuses trailing characters, as in "12a", which from_chars alone would
  // read as 12. Numbers too large for int32 fail through ec.
  if (t.empty() || ec != std::errc() || ptr != end || v < kLowest || v > kHighest) return std::nullopt;
  return v;
}

// The limits are spelled out in the text, so it has to change together with kLowest and kHighest.
std::string dlg_pattern_copy::RangeMessage() { return "Please enter an integer between 0 and 31."; }
std::string dlg_pattern_copy::IntegerMessage() { return "Please enter an integer."; }

// Reads all three fields before anything is copied, so a wrong last field leaves every pattern
// untouched. The first wrong field ends the check with a single message.
bool dlg_pattern_copy::OnCopy() {
  int32_t values[3] = {0, 0, 0};
  platform::ui::EditBox* fields[3] = {from_.get(), first_.get(), last_.get()};
  for (int i = 0; i < 3; ++i) {
    const std::optional<int32_t> v = FieldValue(fields[i]->GetWindowText());
    if (!v) {
      // An integer out of range gets the range message, anything else the
      // plain one.
      int64_t any = 0;
      const std::string t = Trimmed(fields[i]->GetWindowText());
      // Only the end position counts, not the error code: "40" is consumed whole and gets the
      // range message, and so does a number too long for 64 bits, while "4x" stops at the x and
      // gets the plain one.
      const bool isInteger =
          !t.empty() && std::from_chars(t.data() + (t[0] == '+'), t.data() + t.size(), any).ptr == t.data() + t.size();
      // Without a window there is no message and no focus change, but the result is still false.
      if (platform::ui::Context* ctx = GetContext())
        ctx->ShowMessage(isInteger ? RangeMessage() : IntegerMessage(), "Pattern Copy");
      if (fields[i]->IsCreated()) fields[i]->SetFocus();
      return false;
    }
    values[i] = *v;
  }
  sequencer_->CopyPattern(values[0], values[1], values[2]);
  return true;
}

void dlg_pattern_copy::OnClose() { Destroy(); }
