// The standard-control wrappers on a headless form: when edit boxes commit,
// spinner and track-bar values, the momentary button, the lists, the text
// label's in-place editor and the list entry's drop-down, the load meter,
// the browse button, a snapshot of a form with one of each, and the widget
// factory.
#include <cairo.h>
#include <gtest/gtest.h>

#include "panel/widgets/CGroup.h"
#include "panel/widgets/CMyBmpCtrl2.h"
#include "panel/widgets/CMyButton.h"
#include "panel/widgets/CMyCombobox.h"
#include "panel/widgets/CMyEdit.h"
#include "panel/widgets/CMySpinButtonCtrl.h"
#include "panel/widgets/CMyTextLabel2.h"
#include "panel/widgets/WidgetFactory.h"
#include "tests/panel/StdControlFixture.h"
#include "tests/platform/classlib/GermanLocale.h"

namespace std_controls_test {
namespace {

using namespace platform::ui;

// The subclass adds nothing to Form; it gives the tests below the suite name StdControls.
class StdControls : public Form {};

TEST_F(StdControls, EditCommitsOnceWhenTheFocusLeavesAndOnlyAfterTyping) {
  // A German locale writes decimals with a comma. A parser that obeyed it would stop "7.5" at the
  // point and take 7, so the normalised value checked below would come out as 0.7 and not 0.75.
  if (!UseGermanNumericLocale()) GTEST_SKIP() << "no German locale available";
  Param volts(3, "1"), other(3, "0");
  // Tab indexes 1 and 2 fix the order: Tab or Return in a moves to b, and Tab in b comes round to
  // a again. The checks below rely on this.
  auto* a = Add(new CMyEdit, {10, 10, 90, 30}, 1);
  auto* b = Add(new CMyEdit, {10, 40, 90, 60}, 2);
  a->Watch(&volts);
  b->Watch(&other);
  Open();
  EXPECT_EQ(a->GetWindowText(), "1");

  Click(At(a, 5, 5));
  Key(VK_TAB);  // leaves without typing
  EXPECT_TRUE(b->HasFocus());
  Click(At(a, 5, 5));
  Key(VK_RETURN);
  EXPECT_TRUE(volts.writes.empty());

  // Typed text goes over as typed, once, whether Tab or Enter moves on.
  struct Case {
    unsigned key;
    const char* typed;
  } cases[] = {{VK_TAB, "2.5"}, {VK_RETURN, "7.5"}};
  // Each round clears the writes and starts in a again, because the round before left the focus in
  // b. After the loop volts holds 7.5 and one recorded write, which the Escape step builds on.
  for (const Case& c : cases) {
    volts.writes.clear();
    a->CWndOb::SetFocus();
    Type(c.typed);
    EXPECT_TRUE(volts.writes.empty()) << "nothing before the focus leaves";
    Key(c.key);
    EXPECT_TRUE(b->HasFocus());
    // The comparison is of text, so a commit that reformatted the number, say to "2.50", would
    // fail here.
    EXPECT_EQ(volts.writes, std::vector<std::string>{c.typed});
    Key(VK_TAB);  // back into a and out again without typing
    Key(VK_TAB);
    EXPECT_EQ(volts.writes.size(), 1u);
  }
  // The decimal point reads as a point whatever LC_NUMERIC says.
  EXPECT_FLOAT_EQ(volts.GetNormalized(), 0.75f);
  EXPECT_TRUE(other.writes.empty());

  // Escape takes back what was typed: nothing is committed.
  a->CWndOb::SetFocus();
  // Character 0x1b is Escape, sent straight after the 9 while the box still has the focus.
  Type("9\x1b");
  Key(VK_TAB);
  // The one write is the "7.5" left from the last round. The Tab after Escape adds none, as the
  // box counts as untouched again and shows the parameter's value.
  EXPECT_EQ(volts.writes.size(), 1u);
  EXPECT_EQ(a->GetWindowText(), "7.5");
  // The numeric locale belongs to the whole process, so tests that run later in it would otherwise
  // still read numbers the German way.
  RestoreCNumericLocale();
}

TEST_F(StdControls, EditFollowsTheParameterAndItsEditableState) {
  Param p(1, "abc");
  p.help = "The file";
  auto* e = Add(new CMyEdit, {10, 10, 90, 30});
  e->Watch(&p);
  Open();
  EXPECT_TRUE(e->HasFlags(VOF_HAS_TOOLTIP | VOF_FILL_COLUMN));
  EXPECT_EQ(e->GetHint(), "The file");
  // The hint shows as the tooltip when the mouse rests on the box.
  hl().InjectMouseMove(*ctx, At(e, 5, 5));
  // Time is simulated: moving now on by 1000 and pumping once lets the hover delay run out without
  // a real wait.
  now += 1000;
  ctx->Pump();
  EXPECT_EQ(hl().ToolTip(), "The file");
  // No focus or typing is involved here: a change made on the parameter's side reaches the box
  // through the watch.
  p.SetValueFromText("xyz");
  EXPECT_EQ(e->GetWindowText(), "xyz");
  p.editable = false;
  // Setting the field tells nobody; this call makes the box look at the editable state again. The
  // same pair of steps is needed to unlock it further down.
  p.NotifyEnabledChanged();
  EXPECT_TRUE(e->IsReadOnly());
  EXPECT_TRUE(e->HasFlags(0x40));

  // Text longer than 255 characters is cut when it is committed.
  p.editable = true;
  p.NotifyEnabledChanged();
  // Cleared so that the count after the close covers that one commit alone.
  p.writes.clear();
  e->CWndOb::SetFocus();
  Type(std::string(300, 'x'));
  // The focus is still in the box, so this covers a form that is closed in the middle of an edit.
  // Of the 300 characters typed, the first 255 arrive.
  e->Close();  // closing commits what was typed
  ASSERT_EQ(p.writes.size(), 1u);
  EXPECT_EQ(p.writes[0].size(), 255u);
}

TEST_F(StdControls, SpinnerOnARangeListRunsThroughItAndWritesEveryStep) {
  Param p(0, "1", "range 1,16");
  auto* group = new CGroup;
  auto* edit = new CMyEdit;
  auto* spin = new CMySpinButtonCtrl;
  edit->SetTabIndex(1);
  edit->SetFlags(VOF_OWNED_CHILD, true);
  spin->SetFlags(VOF_OWNED_CHILD, true);
  group->AddItem(edit, 0, 0);
  group->AddItem(spin, 0, 1);
  edit->Watch(&p);
  spin->Watch(&p);
  spin->SetBuddyEdit(edit);
  Add(group, Rect::FromSize(10, 10, 0, 0));
  // The group goes in with no size, is measured once both children are inside, and then gets the
  // size they ask for. The arrow positions below are read from the spinner's place after that.
  const Point size = group->GetPreferredSize();
  group->SetRect(Rect::FromSize(10, 10, size.x, size.y));
  Open();
  const Rect r = spin->GetRectInHost();
  // The two points lie just inside the upper and lower edges at half width, so each falls on its
  // own arrow.
  const Point up{r.left + r.Width() / 2, r.top + 2}, down{r.left + r.Width() / 2, r.bottom - 3};

  std::vector<std::string> seen;
  // The value starts at 1, so click i leads to i + 2 until the range ends: the first gives 2, the
  // fifteenth (index 14) gives 16, and the last two stay at 16.
  for (int i = 0; i < 17; ++i) {
    Click(up);
    seen.push_back(p.GetValueAsText().str());
  }
  EXPECT_EQ(seen.front(), "2");
  EXPECT_EQ(seen[14], "16");
  EXPECT_EQ(seen.back(), "16");
  // Fifteen of the clicks change the value and two repeat 16 at the top of the range. Those two
  // are written as well, hence 17.
  EXPECT_EQ(p.writes.size(), 17u) << "every step is written at once";
  EXPECT_EQ(edit->GetWindowText(), "16");
  // From 16 it takes 15 clicks to reach 1; the two extra ones show that the value stops there and
  // does not wrap round to 16.
  for (int i = 0; i < 17; ++i) Click(down);
  EXPECT_EQ(p.GetValueAsText(), "1");
  EXPECT_EQ(spin->GetLower(), 1);
  EXPECT_EQ(spin->GetUpper(), 16);

  // A range beyond 16 bits ends at the spinner's largest number.
  p.SetList("range -40000,40000");
  // Closing and opening again makes the spinner take its limits from the new list. -40000 then
  // becomes -32768 and 40000 becomes 32767.
  spin->Close();
  spin->Open();
  EXPECT_EQ(spin->GetLower(), -32768);
  EXPECT_EQ(spin->GetUpper(), 32767);
}

TEST_F(StdControls, TrackBarShowsTheNormalisedValueFromTheTop) {
  Param p(6, "");
  p.SetNormalized(0.25f);
  auto* slider = Add(new CMySliderCtrl, {10, 10, 40, 130});
  slider->Watch(&p);
  Open();
  // Positions run from 0 at the top to 100 at the bottom, against the value: 0.25 gives 100 - 25 =
  // 75.
  EXPECT_EQ(slider->GetPos(), 75);
  EXPECT_TRUE(slider->IsVertical());
  EXPECT_EQ(CMySliderCtrl::PositionFor(1.0f), 0);
  EXPECT_EQ(CMySliderCtrl::PositionFor(0.0f), 100);

  slider->CWndOb::SetFocus();
  Key(VK_HOME);  // the top
  EXPECT_FLOAT_EQ(p.GetNormalized(), 1.0f);
  Key(VK_END);  // the bottom
  EXPECT_FLOAT_EQ(p.GetNormalized(), 0.0f);
  Key(VK_UP);
  // One key step is one position: from 100 up to 99, which is 0.01. The tolerance allows for float
  // rounding.
  EXPECT_NEAR(p.GetNormalized(), 0.01f, 1e-6);
}

TEST_F(StdControls, ButtonGivesOneWhilePressedAndZeroAfterByMouseAndSpace) {
  Param p(6, "");
  var_float position;
  auto* button = Add(new CMyButton("Go"), {10, 10, 70, 32});
  button->Watch(&p);
  // The button now has two outlets, the watched parameter and this variable, and both must follow
  // each press and release.
  ASSERT_TRUE(button->PositionControl().Attach(&position));
  Open();
  const Point in = At(button, 5, 5);

  hl().InjectMouseDown(*ctx, MouseButton::Left, in);
  // Checked while the mouse is still down: the 1 is sent on the press, not when the click is
  // complete.
  EXPECT_EQ(p.normalizedSets, std::vector<float>{1.0f});
  EXPECT_EQ(position.GetValue(), 1.0f);
  hl().InjectMouseUp(*ctx, MouseButton::Left, in);
  EXPECT_EQ(p.normalizedSets, (std::vector<float>{1.0f, 0.0f}));
  EXPECT_EQ(position.GetValue(), 0.0f);

  hl().InjectKeyDown(*ctx, VK_SPACE);
  hl().InjectKeyDown(*ctx, VK_SPACE);  // auto-repeat presses nothing more
  EXPECT_EQ(position.GetValue(), 1.0f);
  hl().InjectKeyUp(*ctx, VK_SPACE);
  // Two presses give two pairs of 1 and 0. If the repeated key down counted, a further 1 would
  // stand before the last 0.
  EXPECT_EQ(p.normalizedSets, (std::vector<float>{1.0f, 0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(position.GetValue(), 0.0f);
}

TEST_F(StdControls, ComboboxWritesThePickedValueAndFollowsTheList) {
  Param p(0, "5", "Low=2,Mid=5,High=9");
  auto* combo = Add(new CMyCombobox, {10, 10, 110, 32});
  combo->Watch(&p);
  Open();
  EXPECT_EQ(combo->GetLBText(combo->GetCurSel()), "Mid");
  // The answer is queued before the click because the click opens the menu and takes it. Answers
  // count from one, so 3 picks High, and its value 9 is written, not its place in the list.
  hl().QueueMenuAnswer(3);
  Click(At(combo, 5, 5));
  EXPECT_EQ(p.writes, std::vector<std::string>{"9"});

  // A list that changes keeps the chosen value; a value not in the list
  // selects the first entry; an empty list leaves the box empty.
  p.SetList("High=9,Low=2");
  // High has moved from the third place to the first. The choice is kept by its value 9, not by
  // its index.
  EXPECT_EQ(combo->GetLBText(combo->GetCurSel()), "High");
  p.SetValueFromText("7");
  EXPECT_EQ(combo->GetCurSel(), 0);
  p.SetList("");
  EXPECT_EQ(combo->GetCurSel(), -1);
}

// The open list's keys start from the current choice: Return alone keeps
// it, Down then Return chooses the next entry, Up then Return the one before.
TEST_F(StdControls, ComboboxKeysStartFromTheCurrentChoice) {
  Param p(0, "5", "Low=2,Mid=5,High=9");
  auto* combo = Add(new CMyCombobox, {10, 10, 110, 32});
  combo->Watch(&p);
  Open();
  // Each case pairs the keys pressed with the writes expected. Return alone expects none, since
  // choosing the current entry again changes nothing.
  struct Case {
    std::vector<unsigned> keys;
    std::vector<std::string> writes;
  } cases[] = {{{VK_RETURN}, {}}, {{VK_DOWN, VK_RETURN}, {"9"}}, {{VK_UP, VK_RETURN}, {"2"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size() == 1 ? "Return" : c.keys[0] == VK_DOWN ? "Down, Return" : "Up, Return");
    // The case before may have left 9 or 2, so each one starts from Mid again. The clear comes
    // after the reset, so that the list holds what the menu wrote and nothing else.
    p.SetValueFromText("5");
    p.writes.clear();
    ASSERT_EQ(combo->GetLBText(combo->GetCurSel()), "Mid");
    Click(At(combo, 5, 5));
    // No answer is queued here, so the menu stays open and the keys below work it as a user's
    // would.
    ASSERT_TRUE(hl().MenuOpen());
    for (unsigned vk : c.keys) Key(vk);
    EXPECT_FALSE(hl().MenuOpen());
    EXPECT_EQ(p.writes, c.writes);
  }
}

TEST_F(StdControls, ListEntryDropDownClosesAfterAPickAndShowsIt) {
  var_enum list;
  list.SetEnumList("Sine,Saw,Square");
  auto* entry = Add(new CMyListEntry, {10, 10, 110, 32});
  auto* other = Add(new CMyTextLabel2, {10, 60, 110, 82});
  var_enum readOnly;
  // Read-only, so that the later click on this label takes the focus without opening an editor of
  // its own.
  readOnly.SetValue(CMyTextLabel2::kModeReadOnly);
  ASSERT_TRUE(other->ModeControl().Attach(&readOnly));
  ASSERT_TRUE(entry->ListControl().Attach(&list));
  Open();
  EXPECT_EQ(entry->GetEntryText(), "Sine");

  hl().QueueMenuAnswer(3);
  Click(At(entry, 5, 5));
  ASSERT_EQ(hl().ShownMenus().size(), 1u) << "the list drops down at once";
  // Entries without a number count from zero: Sine 0, Saw 1, Square 2. The third menu answer
  // therefore sets 2.
  EXPECT_EQ(list.GetValue(), 2);
  EXPECT_EQ(entry->GetEntryText(), "Square");
  auto* dropDown = FindChild<CMyComboBox2>();
  ASSERT_NE(dropDown, nullptr);
  // The list has closed after the pick, but its combo box is still a child of the form. It goes
  // when the focus leaves, as the click below shows.
  EXPECT_FALSE(dropDown->GetDroppedState());
  EXPECT_EQ(dropDown->GetRect(), entry->GetRect()) << "placed over the entry";

  // A click elsewhere takes the focus: the temporary list goes away.
  Click(At(other, 5, 5));
  EXPECT_EQ(CountChildren<CMyComboBox2>(), 0);
  EXPECT_EQ(entry->GetEntryText(), "Square");
}

TEST_F(StdControls, TextLabelEditsInPlaceUnlessReadOnly) {
  var_text text;
  text.SetValue("Hello");
  var_enum mode;
  auto* label = Add(new CMyTextLabel2, {10, 10, 150, 40});
  auto* next = Add(new CMyTextLabel2, {10, 60, 150, 90});
  ASSERT_TRUE(label->TextControl().Attach(&text));
  ASSERT_TRUE(label->ModeControl().Attach(&mode));
  Open();

  Click(At(label, 5, 5));
  // The click creates the editor as a separate child of the form, which takes the focus and starts
  // with the label's text.
  auto* edit = FindChild<CMyEdit2>();
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->HasFocus());
  EXPECT_EQ(edit->GetWindowText(), "Hello");
  Type("World");
  // Typing stays in the editor; the variable changes when the focus leaves. After the Tab below
  // the editor is gone, so edit must not be used past that point.
  EXPECT_EQ(text.GetValue(), "Hello");
  Key(VK_TAB);
  EXPECT_EQ(text.GetValue(), "World");
  EXPECT_EQ(CountChildren<CMyEdit2>(), 0) << "the editor deletes itself after its commit";

  // Left without typing: the variable is not written, the editor goes.
  Click(At(label, 5, 5));
  ASSERT_EQ(CountChildren<CMyEdit2>(), 1);
  Click(At(next, 5, 5));
  EXPECT_EQ(CountChildren<CMyEdit2>(), 1) << "the click on the other label opened its own editor";
  EXPECT_EQ(text.GetValue(), "World");
  Key(VK_ESCAPE);
  EXPECT_EQ(CountChildren<CMyEdit2>(), 0);

  // The mode is changed while the form is open and takes effect at the next click, without opening
  // the label again.
  mode.SetValue(CMyTextLabel2::kModeReadOnly);
  Click(At(label, 5, 5));
  EXPECT_EQ(CountChildren<CMyEdit2>(), 0);
}

TEST_F(StdControls, LoadMeterDrawsItsBarInTheLoadColour) {
  auto* meter = Add(new CMyCpuLoadWnd, {20, 20, 130, 40});
  Open();
  meter->SetLoad(50);
  ctx->PaintPending();
  cairo_surface_t* shot = hl().Snapshot(*ctx);
  ASSERT_NE(shot, nullptr);
  // Adds the meter's corner at 20, 20, so the coordinates below are relative to the meter.
  auto pixel = [&](int x, int y) { return HeadlessBackend::PixelAt(shot, 20 + x, 20 + y); };
  EXPECT_EQ(pixel(0, 10), 0xCD9B00u);  // RGB(205, 155, 0)
  // The bar takes one column per percent: at load 50 columns 0 to 49 are coloured and 51 to 99 are
  // black.
  EXPECT_EQ(pixel(49, 10), 0xCD9B00u);
  EXPECT_EQ(pixel(51, 10), 0x000000u);
  EXPECT_EQ(pixel(99, 10), 0x000000u);
  EXPECT_EQ(pixel(49, 3), 0xF0F0F0u);  // the face above the bar
  cairo_surface_destroy(shot);
  // Loads above 100 are not limited. The colours checked here fit red = 155 + load and green = 255
  // - 2 * load. At 150 these give 305 and -45, which wrap within a byte to 49 and 211.
  EXPECT_EQ(CMyCpuLoadWnd::BarColour(150), RGB(49, 0xFF & -45, 0));
}

TEST_F(StdControls, BrowseButtonHandsThePickedFileToTheParameter) {
  Param p(1, "old.wav");
  p.extension = "sf2";
  auto* browse = Add(new CMyBrowseButton, {10, 10, 30, 30});
  browse->Watch(&p);
  Open();
  // An empty answer stands for a cancelled dialog. It must leave the parameter unwritten, yet it
  // still counts as a request below.
  hl().QueueFileAnswer(std::nullopt);
  Click(At(browse, 5, 5));
  EXPECT_TRUE(p.writes.empty()) << "cancelled";
  hl().QueueFileAnswer(std::string("/tmp/a b.sf2"));
  Click(At(browse, 5, 5));
  EXPECT_EQ(p.writes, std::vector<std::string>{"/tmp/a b.sf2"});
  ASSERT_EQ(hl().FileRequests().size(), 2u);
  // This is the cancelled request. It shows that the dialog starts at the parameter's current
  // value and filters by its extension.
  const FileDialogRequest& request = hl().FileRequests()[0];
  EXPECT_EQ(request.initialPath, "old.wav");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"sf2"});
}

TEST_F(StdControls, SnapshotOfAFormWithEachControl) {
  Param text(1, "Lead synth"), steps(0, "4", "range 1,16"), wave(0, "1", "Sine=0,Saw=1,Square=2"), level(6, "");
  Param trigger(6, "");
  level.SetNormalized(0.6f);
  var_text caption;
  caption.SetValue("Two-line label that wraps in its box");
  var_bool multi;
  multi.SetValue(true);
  var_enum list;
  list.SetEnumList("Mono,Poly,Legato");
  list.SetValue(1);

  auto* name = Add(new CMyEdit, {10, 10, 130, 30}, 1);
  name->Watch(&text);
  auto* group = new CGroup;
  auto* stepsEdit = new CMyEdit;
  auto* spin = new CMySpinButtonCtrl;
  stepsEdit->SetTabIndex(1);
  stepsEdit->SetFlags(VOF_OWNED_CHILD, true);
  spin->SetFlags(VOF_OWNED_CHILD, true);
  group->AddItem(stepsEdit, 0, 0);
  group->AddItem(spin, 0, 1);
  stepsEdit->Watch(&steps);
  spin->Watch(&steps);
  spin->SetBuddyEdit(stepsEdit);
  // As in the spinner test, the group is added without a size and laid out once it can be
  // measured.
  Add(group, Rect::FromSize(10, 40, 0, 0), 2);
  const Point gs = group->GetPreferredSize();
  group->SetRect(Rect::FromSize(10, 40, gs.x, gs.y));
  auto* combo = Add(new CMyCombobox, {10, 80, 130, 102}, 3);
  combo->Watch(&wave);
  combo->SetWidthChars(8);
  const Point cs = combo->GetPreferredSize();
  combo->SetRect(Rect::FromSize(10, 80, cs.x, cs.y));
  auto* go = Add(new CMyButton("Trigger"), {10, 115, 80, 137}, 4);
  go->Watch(&trigger);
  const Point bs = go->GetPreferredSize();
  go->SetRect(Rect::FromSize(10, 115, bs.x, bs.y));
  auto* slider = Add(new CMySliderCtrl, {150, 10, 180, 130});
  slider->Watch(&level);
  auto* label = Add(new CMyTextLabel2, {195, 10, 310, 60});
  label->TextControl().Attach(&caption);
  label->MultilineControl().Attach(&multi);
  auto* entry = Add(new CMyListEntry, {195, 70, 310, 94});
  entry->ListControl().Attach(&list);
  auto* meter = Add(new CMyCpuLoadWnd, {10, 150, 110, 170});
  meter->SetLoad(35);
  Open();
  name->CWndOb::SetFocus();
  ctx->PaintPending();
  // The picture is written to the build directory and compared with nothing; what the test checks
  // are the two pixels below.
  const std::string path = std::string(TW_BINARY_DIR) + "/panel-standard-controls.png";
  ASSERT_TRUE(hl().SavePng(*ctx, path));

  // The controls' faces are where their objects are.
  cairo_surface_t* shot = hl().Snapshot(*ctx);
  // The button's corner is at 10, 115, so this point is on its top row near the middle.
  EXPECT_EQ(HeadlessBackend::PixelAt(shot, 12 + bs.x / 2, 115), 0xFFFFFFu) << "the button's light upper edge";
  // The controls start at 10 or further in both directions, so this point is covered by none of
  // them.
  EXPECT_EQ(HeadlessBackend::PixelAt(shot, 5, 5), 0x3C4048u) << "the backdrop";
  cairo_surface_destroy(shot);
}

}  // namespace
}  // namespace std_controls_test

TEST(WidgetFactory, MakesTheWidgetOfEachTypeAndNothingElse) {
  std::unique_ptr<CVisualOb> button(CreateControlWidget(1));
  ASSERT_NE(dynamic_cast<CMyButton*>(button.get()), nullptr);
  // A new widget is a 2 by 2 square at the origin with no text and no parameter. Its place and
  // bindings are left to the caller.
  EXPECT_EQ(button->GetRect(), (platform::ui::Rect{0, 0, 2, 2}));
  EXPECT_TRUE(static_cast<CMyButton*>(button.get())->GetWindowText().empty());
  EXPECT_EQ(static_cast<CMyButton*>(button.get())->GetWatchedParameter(), nullptr);
  std::unique_ptr<CVisualOb> label(CreateControlWidget(4)), entry(CreateControlWidget(5)),
      again(CreateControlWidget(5));
  EXPECT_NE(dynamic_cast<CMyTextLabel2*>(label.get()), nullptr);
  // The cast above would also accept a list entry if that were a kind of text label, so type 4 is
  // checked against it separately.
  EXPECT_EQ(dynamic_cast<CMyListEntry*>(label.get()), nullptr);
  EXPECT_NE(dynamic_cast<CMyListEntry*>(entry.get()), nullptr);
  // Each call makes a new object. With a shared one, the two unique_ptrs would delete it twice.
  EXPECT_NE(entry.get(), again.get());
  std::unique_ptr<CVisualOb> tinted(CreateControlWidget(2)), pad(CreateControlWidget(3));
  EXPECT_NE(dynamic_cast<CMyBmpCtrlTinted*>(tinted.get()), nullptr);
  EXPECT_NE(dynamic_cast<MyBmpCtrl_Joystick*>(pad.get()), nullptr);
  // 0 and 6 lie just outside the types 1 to 5. An unknown type gives null, so callers must check
  // the result.
  for (int type : {0, 6, -1, 1000}) EXPECT_EQ(CreateControlWidget(type), nullptr) << type;
}
