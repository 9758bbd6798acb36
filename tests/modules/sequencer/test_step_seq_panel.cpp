// The sequencers' panel object with the shipped skin: the layout of the
// step and drum panels, editing through their widgets, the document's
// rectangle, and the "Pattern Copy" dialog. The pictures are saved as
// tests/panel/step_seq_*.png in the build folder.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "modules/Modules.h"
#include "modules/sequencer/SequencerDocuments.h"
#include "panel/widgets/CMyBmpCtrl.h"
#include "panel/widgets/CMyButton.h"
#include "panel/widgets/CMyTextButton.h"
#include "panel/widgets/CMyTextLabel.h"
#include "modules/sequencer/StepSeqPanel.h"
#include "modules/sequencer/dlg_pattern_copy.h"
#include "tests/panel/PanelContentsFixture.h"

namespace {

using platform::ui::MouseButton;
using platform::ui::Point;
using tw::test::TestEditor;

// Shows a sequencer's panel in a headless editor and drives it with injected mouse events, so a
// test can compare what the widgets show with what the document holds. Show() builds the document,
// the editor and the panel, in that order, and TearDown() takes them down in reverse. The editor's
// top window owns the panel; panel_ merely points to it.
class StepSeqPanel : public tw::test::PanelContentsTest {
protected:
  void SetUp() override {
    PanelContentsTest::SetUp();
    // Show() asks for the "default" skin and creates modules by type name, so the folder and the
    // registrations must be in place before it runs.
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
    tw::RegisterModules();
  }
  void TearDown() override {
    // The editor goes before the document because it owns the panel, which works on that document.
    // The borrowed pointer is cleared first so it never outlives the panel.
    panel_ = nullptr;
    editor_.reset();
    doc_.reset();
    PanelContentsTest::TearDown();
  }
  // The document of a module type, its panel object opened in an editor.
  ctl_step_seq* Show(const char* type, tw::Rect stored = {10, 10, 400, 300}) {
    doc_.reset(dynamic_cast<CPattSeq*>(Served(ModuleRegistry::Instance().CreateModule(CString(type)))));
    EXPECT_NE(doc_, nullptr);
    doc_->Init(false);
    // The rectangle is stored before the panel object is created, as a saved project would have
    // it; the opening test relies on this to see it shrink.
    doc_->SetRect(tw::VK_PANEL, stored);
    editor_ = std::make_unique<TestEditor>(platform::ui::Rect{0, 0, 640, 220});
    editor_->top.skin = Skin("default");
    CVisualOb* ob = doc_->CreateVisualObject(tw::VK_PANEL);
    panel_ = dynamic_cast<ctl_step_seq*>(ob);
    EXPECT_NE(panel_, nullptr);
    // Ownership passes to the top window here, which is why panel_ is a plain pointer.
    editor_->top.AddOwnedChild(ob, false);
    // Behind it, the shade of the skin's panel background, which the
    // labels are made to stand on.
    auto* backdrop = new CMyTextLabel(CString(""), {0, 0, 640, 220}, false);
    backdrop->SetBackgroundColour(0x002E2E2E);
    editor_->top.AddOwnedChild(backdrop, false);
    editor_->top.Open();
    return panel_;
  }
  // The objects of type T under ob, in child order, depth first.
  template <class T>
  static void Collect(CVisualOb* ob, std::vector<T*>& out) {
    // An object is listed before its children, so the results have a fixed order that the tests
    // index into. The cast also accepts classes derived from T, and an object may have no child
    // list at all.
    if (auto* t = dynamic_cast<T*>(ob)) out.push_back(t);
    if (CVisualOb::ChildList* list = ob->GetChildList())
      for (CVisualOb* c : *list) Collect(c, out);
  }
  template <class T>
  std::vector<T*> All() {
    std::vector<T*> out;
    // The search starts at the panel, so the backdrop label, its sibling, is not among the
    // results.
    Collect(panel_, out);
    return out;
  }
  // The centre of an object in the editor's top window.
  static Point Centre(CVisualOb* ob) {
    const CVisualOb::Rect r = ob->GetRect();
    return ob->LocalToHost({r.Width() / 2, r.Height() / 2});
  }
  void Click(CVisualOb* ob) {
    // Press and release go to the top window at the same point, so the click has to find its
    // widget by position, as a user's would.
    const Point p = Centre(ob);
    editor_->Headless().InjectMouseDown(*editor_->ctx, MouseButton::Left, p, 0);
    editor_->Headless().InjectMouseUp(*editor_->ctx, MouseButton::Left, p, 0);
  }

  // Declared before the editor so that, members being destroyed in reverse order, the document
  // would still go last without TearDown().
  std::unique_ptr<CPattSeq> doc_;
  std::unique_ptr<TestEditor> editor_;
  ctl_step_seq* panel_ = nullptr;
};

TEST_F(StepSeqPanel, DrumPanelShowsSeventeenTrackButtonsInTwoRowsAboveSixteenCells) {
  ASSERT_NE(Show("Drum Sequencer"), nullptr);
  std::vector<CMyTextButton*> tracks = All<CMyTextButton>();
  ASSERT_EQ(tracks.size(), 17u);
  std::vector<CMyBmpCtrl*> images = All<CMyBmpCtrl>();  // the beat LED, then the cells
  ASSERT_EQ(images.size(), 17u);
  std::vector<CMyBmpCtrl*> cells(images.begin() + 1, images.end());
  auto top = [](CVisualOb* ob) { return ob->LocalToHost({0, 0}).y; };
  auto left = [](CVisualOb* ob) { return ob->LocalToHost({0, 0}).x; };
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(tracks[size_t(i)]->GetText().str(), tw::PatternData::TrackLabel(i)) << i;
    // Tracks 0 to 8 are compared with track 0 and tracks 9 to 16 with track 9, giving rows of nine
    // and eight buttons.
    EXPECT_EQ(top(tracks[size_t(i)]), top(tracks[i <= 8 ? 0 : 9])) << i;
  }
  EXPECT_GT(top(tracks[9]), top(tracks[0]));
  EXPECT_EQ(left(tracks[9]), left(tracks[1])) << "the second row starts in column 1";
  for (int i = 1; i < 16; ++i) {
    EXPECT_EQ(top(cells[size_t(i)]), top(cells[0]));
    EXPECT_GT(left(cells[size_t(i)]), left(cells[size_t(i - 1)]));
  }
  EXPECT_GT(top(cells[0]), top(tracks[9]));
  editor_->Save("step_seq_drum.png");

  // A click on "SD" selects the snare; a click on cell 3 sets it.
  Click(tracks[2]);
  EXPECT_EQ(doc_->Editor().SelectedTrack(), 2);
  // The default beat has nothing on step 3, so the click below turns the cell on rather than off.
  EXPECT_FALSE(doc_->Editor().GetDrumCell(3));
  Click(cells[3]);
  EXPECT_TRUE(doc_->Editor().GetDrumCell(3));
  // Track 2 is bit 2, 0x4, and no other track plays on this step of pattern 1, the one current in
  // a new document.
  EXPECT_EQ(doc_->Editor().Data().Mask(1, 3), 0x4u);
  editor_->Save("step_seq_drum_edited.png");
}

TEST_F(StepSeqPanel, StepPanelLabelsItsStepRow) {
  ASSERT_NE(Show("Step Sequencer"), nullptr);
  // A set checks that a label is present, not where it stands or how often it occurs.
  std::set<std::string> labels;
  for (CMyTextLabel* l : All<CMyTextLabel>()) labels.insert(l->GetText().str());
  for (const char* want : {"BPM", "Bar", "Pattern", "Steps", "Note", "Vel", "Mod", "Slide", "Step"})
    EXPECT_EQ(labels.count(want), 1u) << want;
  std::vector<CMyButton*> buttons = All<CMyButton>();
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->GetWindowText(), "Clear");
  EXPECT_EQ(buttons[1]->GetWindowText(), "Copy");
  EXPECT_EQ(buttons[0]->GetRect().Width(), 39);
  editor_->Save("step_seq_step.png");

  // A count other than the default 16 gives Clear something to undo.
  doc_->Editor().SetStepCount(7);
  Click(buttons[0]);
  EXPECT_EQ(doc_->Editor().Data().StepCount(1), 16) << "Clear restores the pattern";
}

TEST_F(StepSeqPanel, OpeningShrinksToTheContentsAndMovingWritesTheDocument) {
  // The stored 900 by 900 is far larger than the contents: the position is kept and the size
  // becomes the preferred one.
  ASSERT_NE(Show("Step Sequencer", {30, 40, 900, 900}), nullptr);
  const CVisualOb::Point size = panel_->GetPreferredSize();
  tw::Rect r = doc_->GetRect(tw::VK_PANEL);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right - r.left, size.x);
  EXPECT_EQ(r.bottom - r.top, size.y);
  // The size stays the same, so this is a pure move, and the document must hold the new corner
  // without any further call.
  panel_->SetRect({50, 60, 50 + size.x, 60 + size.y});
  r = doc_->GetRect(tw::VK_PANEL);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.top, 60);
}

TEST_F(StepSeqPanel, CopyDialogChecksItsFieldsAndCopiesARange) {
  ASSERT_NE(Show("Step Sequencer"), nullptr);
  // Marks step 0 of pattern 1, the copy's source, with 72, so that a copied pattern stands out
  // from the default 48.
  doc_->Editor().SetCurrentNote(72);
  std::vector<CMyButton*> buttons = All<CMyButton>();
  ASSERT_EQ(buttons.size(), 2u);
  Click(buttons[1]);
  dlg_pattern_copy* dlg = panel_->GetCopyDialog();
  ASSERT_NE(dlg, nullptr);
  ASSERT_TRUE(dlg->IsOpen());
  EXPECT_EQ(dlg->FromField().GetWindowText(), "1");
  EXPECT_EQ(dlg->FirstField().GetWindowText(), "2");
  EXPECT_EQ(dlg->LastField().GetWindowText(), "2");
  editor_->Save("step_seq_copy_dialog.png");

  struct Case {
    const char *from, *first, *last;
    bool valid;
    const char* message;
  } cases[] = {
      {"1", "6", "4", true, nullptr},  // First after Last: accepted, nothing copied
      {"1", "40", "41", false, "Please enter an integer between 0 and 31."},
      {"x", "4", "5", false, "Please enter an integer."},
      {"1", "-1", "5", false, "Please enter an integer between 0 and 31."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // Message boxes pile up over the rows, so each refusal is measured against the count before it
    // and must add exactly one.
    const size_t before = editor_->Headless().Messages().size();
    dlg->FromField().SetWindowText(c.from);
    dlg->FirstField().SetWindowText(c.first);
    dlg->LastField().SetWindowText(c.last);
    EXPECT_EQ(dlg->OnCopy(), c.valid);
    // Patterns 2 to 31 must be untouched after every row, the accepted 6 to 4 included. Pattern 1
    // is left out because it holds the marked note.
    for (int p = 2; p < 32; ++p) ASSERT_EQ(doc_->Editor().Data().Step(p, 0).note, 48) << p;
    if (c.message) {
      ASSERT_EQ(editor_->Headless().Messages().size(), before + 1);
      EXPECT_EQ(editor_->Headless().Messages().back().text, c.message);
    }
  }
  // The same through a press of "Copy ->": First after Last copies
  // nothing and says nothing; a valid range copies.
  platform::ui::PushButton* copyButton = nullptr;
  // The dialog gives no accessor for this button here, so it is found by its caption among the
  // children.
  for (platform::ui::Window* w : dlg->Children())
    if (auto* b = dynamic_cast<platform::ui::PushButton*>(w); b && b->GetWindowText() == "Copy ->") copyButton = b;
  ASSERT_NE(copyButton, nullptr);
  auto pressCopy = [&] {
    const platform::ui::Rect r = copyButton->GetClientRect();
    // The centre is taken in the button's own coordinates and converted, since mouse events are
    // injected in those of the top window.
    const Point p = copyButton->ClientToTop({r.Width() / 2, r.Height() / 2});
    editor_->Headless().InjectMouseDown(*editor_->ctx, MouseButton::Left, p, 0);
    editor_->Headless().InjectMouseUp(*editor_->ctx, MouseButton::Left, p, 0);
  };
  // Counted afresh, because the refused rows above have already left their messages.
  const size_t messages = editor_->Headless().Messages().size();
  dlg->FromField().SetWindowText("1");
  dlg->FirstField().SetWindowText("6");
  dlg->LastField().SetWindowText("4");
  pressCopy();
  EXPECT_EQ(editor_->Headless().Messages().size(), messages);
  for (int p = 2; p < 32; ++p) ASSERT_EQ(doc_->Editor().Data().Step(p, 0).note, 48) << p;
  // Spaces around a number are accepted: " 3 " to "5" fills patterns 3, 4 and 5 and stops before
  // 6.
  dlg->FirstField().SetWindowText(" 3 ");
  dlg->LastField().SetWindowText("5");
  pressCopy();
  for (int p = 3; p <= 5; ++p) EXPECT_EQ(doc_->Editor().Data().Step(p, 0).note, 72) << p;
  EXPECT_EQ(doc_->Editor().Data().Step(6, 0).note, 48);
  EXPECT_TRUE(dlg->IsOpen()) << "the dialog stays open for further copies";
  dlg->OnClose();
  EXPECT_FALSE(dlg->IsOpen());
}

}  // namespace
