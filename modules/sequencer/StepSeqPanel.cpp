/*
 * Builds the panel object of a sequencer document and finds an open one again when the document
 * wants its copy dialog. MakeStepSeqPanel only constructs the object; Open listens to the
 * document, has Build fill the grid and then sizes the object from its contents. Build looks
 * parameters up by name or walks them in order, and CreateWidget picks the control bound to each.
 * A panel stays in a mutex-guarded list from Open until Close, and OpenPatternCopyDialog searches
 * that list by document.
 */
#include "modules/sequencer/StepSeqPanel.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "modules/sequencer/SequencerDocuments.h"
#include "modules/sequencer/parameter_sequencer.h"
#include "panel/widgets/CMyBmpCtrl.h"
#include "panel/widgets/CMyButton.h"
#include "panel/widgets/CMyCombobox.h"
#include "panel/widgets/CMyEdit.h"
#include "panel/widgets/CMySpinButtonCtrl.h"
#include "panel/widgets/CMyTextButton.h"
#include "panel/widgets/CMyTextLabel.h"
#include "modules/sequencer/dlg_pattern_copy.h"
#include "project/control_mapper.h"

namespace {

constexpr uint32_t kOwned = VOF_OWNED_CHILD;
// Track buttons: the selected track's label lit, the others dim.
constexpr COLORREF kTrackOn = 0x0000E0FF;
constexpr COLORREF kTrackOff = 0x00B0B0B0;
constexpr COLORREF kTrackFace = 0x00383838;

// The open panel objects, so that a document's copy dialog opens in the
// editor that shows it. Editors of several instances open and close panels
// on threads of their own: the list is guarded.
std::mutex g_openPanelsLock;
// The list is handed out by reference, so a caller has to hold g_openPanelsLock for as long as it
// uses the result, not just during the call.
std::vector<ctl_step_seq*>& OpenPanels() {
  static std::vector<ctl_step_seq*> panels;
  return panels;
}

// Returns the pointer with its own type, so that an object can be flagged in the expression that
// creates it and still be set up through its own methods.
template <class T>
T* Owned(T* ob) {
  ob->SetFlags(kOwned, true);
  return ob;
}

CMyTextLabel* Label(const char* text) {
  auto* label = Owned(new CMyTextLabel(CString(text)));
  label->SetTransparent(true);
  label->SetFontStyle("control_label");
  return label;
}

CMyEdit* Edit(generic_parameter* p, int chars, int tabIndex) {
  auto* edit = Owned(new CMyEdit);
  edit->SetWidthChars(chars);
  edit->SetTabIndex(tabIndex);
  edit->Watch(p);
  return edit;
}

// An edit box with its spinner beside it, in a one-row group.
CVisualOb* EditWithSpin(generic_parameter* p, int chars) {
  auto* group = Owned(new CGroup);
  // Tab index 1 counts inside this small group. The place among the panel's other controls is set
  // on the group itself, by Widget.
  auto* edit = Edit(p, chars, 1);
  auto* spin = Owned(new CMySpinButtonCtrl);
  spin->SetBuddyEdit(edit);
  spin->Watch(p);
  group->AddItem(edit, 0, 0);
  group->AddItem(spin, 0, 1);
  return group;
}

CMyBmpCtrl* Image(const char* image, generic_parameter* p, bool toggle) {
  auto* ctrl = Owned(new CMyBmpCtrl(CString(image), new control_mapper_bmc_param(p)));
  ctrl->SetToggle(toggle);
  return ctrl;
}

// A pattern button: "Clear" or "Copy", acting on the document when it is
// clicked (released over the button).
class PatternButton : public CMyButton {
public:
  PatternButton(const char* caption, int32_t type, CPattSeq* document)
      : CMyButton(CString(caption)), mapper_(type, document) {
    mapper_.SetSequencer(document);
    // 223 - 184 = 39 wide and 20 high, the same size that GetPreferredSize reports; a change to
    // one needs the same change to the other.
    CVisualOb::SetRect({184, 0, 223, 20});
  }
  Point GetPreferredSize() override { return {39, 20}; }

protected:
  // The type given to the mapper at construction tells "Clear" from "Copy"; the value is 0 for
  // both.
  void OnClicked() override { mapper_.SetValue(0.0f); }

private:
  control_mapper_bmc_menu mapper_;
};

// A drum track button: its label with some room around it.
class TrackButton : public CMyTextButton {
public:
  explicit TrackButton(const char* label)
      : CMyTextButton(CString(label), {0, 0, 24, 18}, kTrackOn, kTrackOff, nullptr) {}
  Point GetPreferredSize() override {
    const Point text = CMyTextButton::GetPreferredSize();
    // A label of 20 x 14 gives a button of 28 x 18.
    return {text.x + 8, text.y + 4};
  }
};

}  // namespace

// The kind is settled before the id is looked at, because cells and tracks number their ids on
// their own: cell 0 has the same id as kBpm and would otherwise become an edit box. The result is
// null for a sequencer id that has no case here.
CVisualOb* ctl_step_seq::CreateWidget(parameter_sequencer* p) {
  using P = parameter_sequencer;
  switch (p->GetKind()) {
    case P::kCell: return Image("button", p, true);
    case P::kTrack: {
      auto* button = Owned(new TrackButton(tw::PatternData::TrackLabel(p->GetId())));
      button->SetToggle(true);
      button->SetCentred(true);
      button->SetBackgroundColour(kTrackFace);
      button->Watch(p);
      return button;
    }
    default: break;
  }
  switch (p->GetId()) {
    case P::kBpm:
    case P::kStepCount:
    case P::kNote:
    case P::kVelocity:
    case P::kModulation: return Edit(p, 3, -1);
    case P::kStepNum:
    case P::kBar: return EditWithSpin(p, 2);
    case P::kPattern: return EditWithSpin(p, 3);
    case P::kMode: {
      auto* combo = Owned(new CMyCombobox);
      combo->SetWidthChars(8);
      combo->Watch(p);
      return combo;
    }
    case P::kBeat: return Image("led", p, false);
    case P::kSlide: return Image("button_sm", p, true);
    default: return nullptr;
  }
}

ctl_step_seq::ctl_step_seq(CPattSeq* document, bool drum) : CGroup(), document_(document), drum_(drum) {
  SetOwner(document);
}

ctl_step_seq::~ctl_step_seq() {
  // Takes the object off the list of open panels even if nobody closed it, since
  // OpenPatternCopyDialog would otherwise follow a pointer to a deleted panel. After an earlier
  // Close the erase simply finds nothing.
  Close();
  copyDialog_.reset();
}

// Finds the parameter by its exact name and makes a new widget for it. The result is null when the
// document has no such parameter or CreateWidget has no control for it. A negative tabIndex leaves
// the widget's tab index as CreateWidget set it.
CVisualOb* ctl_step_seq::Widget(const char* name, int tabIndex) {
  for (const auto& p : document_->Editor().Parameters()) {
    if (p->GetName().str() != name) continue;
    CVisualOb* w = CreateWidget(p.get());
    if (w && tabIndex >= 0) w->SetTabIndex(tabIndex);
    return w;
  }
  return nullptr;
}

void ctl_step_seq::Build() {
  auto* controls = Owned(new CGroup);
  controls->SetTabIndex(1);
  AddItem(controls, 0, 0);
  auto* lower = Owned(new CGroup);
  lower->SetTabIndex(2);
  AddItem(lower, 1, 0);

  // Skips a null widget, so a parameter the document lacks leaves an empty place in the grid and
  // the rest is still built.
  auto put = [](CGroup* g, CVisualOb* ob, int row, int column) {
    if (ob) g->AddItem(ob, row, column);
  };
  put(controls, Widget("Beat", -1), 0, 0);
  put(controls, Label("BPM"), 1, 0);
  put(controls, Widget("BPM", 1), 1, 1);
  put(controls, Label("Bar"), 1, 2);
  put(controls, Widget("Bar", 2), 1, 3);
  put(controls, Widget("Mode", 3), 1, 4);
  put(controls, Label("Pattern"), 2, 0);
  put(controls, Widget("Pattern", 4), 2, 1);
  put(controls, Label("Steps"), 2, 2);
  put(controls, Widget("StepCount", 5), 2, 3);
  auto* buttons = Owned(new CGroup);
  buttons->SetTabIndex(6);
  auto* clear = Owned(new PatternButton("Clear", control_mapper_bmc_menu::kClearPattern, document_));
  clear->SetTabIndex(1);
  auto* copy = Owned(new PatternButton("Copy", control_mapper_bmc_menu::kCopyPattern, document_));
  copy->SetTabIndex(2);
  buttons->AddItem(clear, 0, 0);
  buttons->AddItem(copy, 0, 1);
  controls->AddItem(buttons, 2, 4);

  if (!drum_) {
    const char* titles[] = {"Note", "Vel", "Mod", "Slide"};
    // The titles go to columns 2 to 5, above the fields placed below: "Note" over column 2,
    // "Slide" over column 5. Columns 0 and 1 belong to the step number and its label.
    for (int i = 0; i < 4; ++i) put(lower, Label(titles[i]), 0, 2 + i);
    put(lower, Label("Step"), 1, 0);
    put(lower, Widget("StepNum", 1), 1, 1);
    put(lower, Widget("Note", 2), 1, 2);
    put(lower, Widget("Velocity", 3), 1, 3);
    put(lower, Widget("Modulation", 4), 1, 4);
    put(lower, Widget("Slide", -1), 1, 5);
    return;
  }

  auto* cells = Owned(new CGroup);
  cells->SetTabIndex(3);
  AddItem(cells, 2, 0);
  const int half = CDrumSeq::GetBeatSlotCount() / 2;
  int track = 0, cell = 0;
  // Buttons and cells are placed by counting them as they come, not by their ids, so the order of
  // the document's parameters is the order on the panel.
  for (const auto& p : document_->Editor().Parameters()) {
    if (p->GetName().str() == "BB") {
      // Not checked for null: the name "BB" belongs to the track kind and "DB" to the cell kind,
      // and CreateWidget has a widget for both.
      CVisualOb* w = CreateWidget(p.get());
      w->SetTabIndex(track);
      // With half = 8, tracks 0 to 8 fill columns 0 to 8 of the first row. Track 9 then goes to
      // column 1 of the second row and track 16 to column 8.
      if (track <= half)
        lower->AddItem(w, 0, track);
      else
        lower->AddItem(w, 1, track - half);
      ++track;
    } else if (p->GetName().str() == "DB") {
      CVisualOb* w = CreateWidget(p.get());
      w->SetTabIndex(cell + 1);
      cells->AddItem(w, 0, cell);
      ++cell;
    }
  }
  cells->SetSpacing(-2, 0);
}

void ctl_step_seq::Open() {
  SetFlags(VOF_OWNED_CHILD | VOF_MOVES_WITH_SELECTION | VOF_HIGHLIGHT_FRAME, true);
  // The document's own notifier (CVisualOb::Close stops listening there).
  static_cast<Notifier*>(static_cast<CUG*>(document_))->AddListener(this);
  Build();
  {
    const std::lock_guard<std::mutex> lock(g_openPanelsLock);
    if (std::find(OpenPanels().begin(), OpenPanels().end(), this) == OpenPanels().end()) OpenPanels().push_back(this);
  }
  // The stored top-left corner, the size of the contents. A 1 x 1
  // rectangle first, so that the real one always lays the children out
  // and reaches the document.
  const tw::Rect stored = document_->GetRect(GetViewKind());
  const Point size = GetPreferredSize();
  CPaintObject::SetRect({0, 0, 1, 1});
  // A stored corner of (50, 30) and contents of 300 x 120 give {50, 30, 350, 150}. The stored
  // right and bottom edges are not used, so the object follows its contents when their size
  // changes.
  SetRect({stored.left, stored.top, stored.left + size.x, stored.top + size.y});
  CPaintObject::Open();
}

// Leaves the list first, so that no later request can pick a panel that is closing. The dialog's
// window is closed, but the dialog object is kept and can be opened again.
void ctl_step_seq::Close() {
  {
    const std::lock_guard<std::mutex> lock(g_openPanelsLock);
    std::erase(OpenPanels(), this);
  }
  if (copyDialog_) copyDialog_->OnClose();
  CGroup::Close();
}

// The dialog object is made at the first request and used again for later ones. Null also comes
// back when the dialog could not create its window.
dlg_pattern_copy* ctl_step_seq::OpenCopyDialog() {
  platform::ui::Window* host = GetHostWnd();
  if (!host) return nullptr;
  if (!copyDialog_) copyDialog_ = std::make_unique<dlg_pattern_copy>(document_);
  return copyDialog_->Open(host) ? copyDialog_.get() : nullptr;
}

namespace tw::panel {

// A panel kind other than 0 selects the drum layout.
CVisualOb* MakeStepSeqPanel(CPattSeq* document) { return new ctl_step_seq(document, document->GetPanelKind() != 0); }

// The document's panels belong to its own instance's editor, which only
// this thread opens and closes: they are picked under the lock and asked
// after it.
void OpenPatternCopyDialog(CPattSeq* document) {
  std::vector<ctl_step_seq*> shown;
  {
    const std::lock_guard<std::mutex> lock(g_openPanelsLock);
    for (ctl_step_seq* panel : OpenPanels())
      if (panel->GetDocument() == document) shown.push_back(panel);
  }
  // The lock is released by now because std::mutex is not recursive: if opening the dialog led to
  // a panel's Open or Close on this thread, that call would wait for a lock its own thread holds.
  // Panels are tried in the order they were opened, and one without a window passes the request on
  // to the next.
  for (ctl_step_seq* panel : shown)
    if (panel->OpenCopyDialog()) return;
}

}  // namespace tw::panel
