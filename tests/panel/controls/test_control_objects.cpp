// The widgets panel controls show in their frames with the default skin:
// the slider's widget by appearance with its readout, drags and clicks that
// set the value once per move, the list control's eight presentations with
// their rotary layout and wrapping steppers (and the fall-back for lists too
// long for a widget per entry), the text entry with its browse button, the
// indicators, and a picture of one of each.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "modules/Modules.h"
#include "panel/widgets/CGroup.h"
#include "panel/widgets/CMyBmpCtrl.h"
#include "panel/widgets/CMyButton.h"
#include "panel/widgets/CMyCombobox.h"
#include "panel/widgets/CMyEdit.h"
#include "panel/widgets/CMySpinButtonCtrl.h"
#include "panel/widgets/CMyTextLabel.h"
#include "panel/views/CMyView.h"
#include "panel/widgets/CPaintObject.h"
#include "panel/views/CUGWndTitle.h"
#include "panel/views/ControlGroup.h"
#include "panel/controls/ListControl.h"
#include "panel/widgets/MultiLine.h"
#include "panel/skins/SkinRegistry.h"
#include "project/CPlug2.h"
#include "modules/controls/PanelControls.h"
#include "tests/panel/PanelContentsFixture.h"
#include "tests/project/ProjectFixture.h"

namespace {

using platform::ui::MouseButton;
using platform::ui::Point;
using platform::ui::Rect;
using tw::test::TestEditor;

// Inputs that give a control's output its list or file name.
const ModulePinRecord kTargetPins[] = {
    {"Pick", 0, 0, "0", "A,B,C,D", 0},
    {"Many", 0, 0, "0", "range 0,16255", 0},
    {"Forty", 0, 0, "0",
     "e0,e1,e2,e3,e4,e5,e6,e7,e8,e9,e10,e11,e12,e13,e14,e15,e16,e17,e18,e19,e20,e21,e22,e23,e24,e25,e26,e27,e28,e29,"
     "e30,e31,e32,e33,e34,e35,e36,e37,e38,e39",
     0},
    {"Sample", 0, 1, "", "wav", 0x10},
};

// Fixture that puts one real control module in a headless editor and looks at the widgets its
// frame builds. A test makes a control, sets its plugs by text, wires it to the "Target" module
// where it needs a list or file type, opens it with Show, then counts widgets with Census, picks
// one with Find, or sends it mouse input at the point Centre gives.
class ControlObjectTest : public tw::test::PanelContentsTest {
protected:
  void SetUp() override {
    PanelContentsTest::SetUp();
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
    tw::RegisterModules();
    // The 4 is the length of kTargetPins and has to change with it when a pin is added.
    Register("Target", 0x100, kTargetPins, 4);
    target.reset(dynamic_cast<CUG*>(Served(CDocOb::CreateModule(CString("Target")))));
    // A fatal failure here makes googletest skip the test body, but TearDown still runs, so
    // TearDown has to cope with an empty target.
    ASSERT_TRUE(target);
  }
  void TearDown() override {
    // The wires were made from the target's plugs, so they are cut and dropped while the target
    // still exists.
    for (auto& w : wires) w->Cut();
    wires.clear();
    target.reset();
    PanelContentsTest::TearDown();
  }

  // Gives an empty pointer when the module created under that name is not a T, which is why
  // several tests assert on the result before using it.
  template <class T>
  std::unique_ptr<T> Make(const char* typeId) {
    return std::unique_ptr<T>(dynamic_cast<T*>(Served(CDocOb::CreateModule(CString(typeId)))));
  }
  static void Set(CUG& m, const char* plug, const char* text) {
    CPlug2* p = m.FindPlugByName(CString(plug));
    // A fatal assertion returns from this helper alone: the test is marked failed, but the caller
    // carries on with the plug unset.
    ASSERT_NE(p, nullptr) << plug;
    p->SetValueText(CString(text));
  }
  // Wires the control's first output of that name to a target pin.
  void WireTo(CUG& control, const char* output, const char* pin) {
    // The wire is stored in the fixture, so the connection outlives this call and stays until a
    // test cuts it or TearDown does.
    wires.push_back(std::make_unique<tw::test::FakeWire>(control.FindPlugByName(CString(output)),
                                                         target->FindPlugByName(CString(pin))));
  }
  // A list control whose "Choice" is wired to a target pin.
  std::unique_ptr<Ctl_Combo> ListOn(const char* pin, const char* appearance) {
    auto list = Make<Ctl_Combo>("List Entry");
    // Handed back empty so that the caller's own assertion can report it.
    if (!list) return list;
    WireTo(*list, "Choice", pin);
    Set(*list, "Appearance", appearance);
    return list;
  }
  // Opens the control's panel frame in the editor.
  static control_frame2* Show(TestEditor& ed, CControl& control) {
    // The skin is chosen before the control is asked for its frame, and the frame is in the editor
    // before the editor opens.
    ed.top.skin = Skin("default");
    auto* frame = dynamic_cast<control_frame2*>(control.CreateVisualObject(tw::VK_PANEL));
    // ASSERT_NE cannot be used in a function that returns a value, so this records the failure and
    // the next line returns null; a caller that must stop needs its own assertion.
    EXPECT_NE(frame, nullptr);
    if (!frame) return nullptr;
    ed.top.AddOwnedChild(frame, false);
    ed.top.Open();
    return frame;
  }
  // The frame's objects below its title, in rows.
  static std::vector<CVisualOb*> Widgets(control_frame2& frame) {
    std::vector<CVisualOb*> out;
    auto* grid = dynamic_cast<CGroup*>(frame.GetChild());
    // A frame whose child is not a group counts as having no widgets, so Widgets and Census come
    // back empty.
    if (!grid) return out;
    for (CVisualOb* child : *grid->GetChildList())
      if (!dynamic_cast<CUGWndTitle*>(child)) out.push_back(child);
    // Sorting by top edge lets callers take the first element as the topmost widget and the last
    // as the lowest. std::sort is not stable, so objects with equal tops come in no fixed order.
    std::sort(out.begin(), out.end(), [](CVisualOb* a, CVisualOb* b) { return a->GetRect().top < b->GetRect().top; });
    return out;
  }
  // Every object under ob (ob too).
  static void Walk(CVisualOb* ob, const std::function<void(CVisualOb*)>& f) {
    // Parents are visited before their children, depth first; an object without a child list ends
    // its branch.
    f(ob);
    if (auto* children = ob->GetChildList())
      for (CVisualOb* child : *children) Walk(child, f);
  }
  // Counts of what the frame shows below its title: bitmap controls by
  // image, "label", "line", "combo", "edit", "spin", "browse", "track",
  // "button".
  static std::map<std::string, int> Census(control_frame2& frame) {
    // Kinds that do not occur get no key, so comparing the whole map with an expected one also
    // fails on any extra widget of a counted kind. An object that matches none of the casts is not
    // counted, but its children are still visited. The first matching cast wins, so a class
    // derived from another in the chain has to be tested before its base.
    std::map<std::string, int> n;
    for (CVisualOb* w : Widgets(frame))
      Walk(w, [&](CVisualOb* ob) {
        if (auto* b = dynamic_cast<CMyBmpCtrl*>(ob))
          ++n[b->GetImageName().str()];
        else if (dynamic_cast<CMyTextLabel*>(ob))
          ++n["label"];
        else if (dynamic_cast<MultiLine*>(ob))
          ++n["line"];
        else if (dynamic_cast<CMyCombobox*>(ob))
          ++n["combo"];
        else if (dynamic_cast<CMyEdit*>(ob))
          ++n["edit"];
        else if (dynamic_cast<CMySpinButtonCtrl*>(ob))
          ++n["spin"];
        else if (dynamic_cast<CMyBrowseButton*>(ob))
          ++n["browse"];
        else if (dynamic_cast<CMySliderCtrl*>(ob))
          ++n["track"];
        else if (dynamic_cast<CMyButton*>(ob))
          ++n["button"];
      });
    return n;
  }
  // Returns the first match, going from the top row down and parents before children, or null. The
  // image name narrows the search only when T is CMyBmpCtrl; for other types it is ignored.
  template <class T>
  static T* Find(control_frame2& frame, const char* image = nullptr) {
    T* found = nullptr;
    for (CVisualOb* w : Widgets(frame))
      Walk(w, [&](CVisualOb* ob) {
        auto* t = dynamic_cast<T*>(ob);
        // Walk cannot be stopped from inside the callback, so once something is found the
        // remaining visits do nothing.
        if (!t || found) return;
        if constexpr (std::is_same_v<T, CMyBmpCtrl>)
          if (image && t->GetImageName() != CString(image)) return;
        found = t;
      });
    return found;
  }
  // The centre of an object in editor coordinates.
  static Point Centre(TestEditor& ed, CVisualOb* ob) {
    // The middle is worked out in the object's own coordinates, then MapPointTo rewrites the point
    // in place into those of the editor's top object, which is what the injected mouse events use.
    const Rect r = ob->GetClientRect();
    Point p{r.Width() / 2, r.Height() / 2};
    ob->MapPointTo(&ed.top, p);
    return p;
  }
  // Press and release at one point with no move between, so a widget sees a click and not a drag.
  static void Click(TestEditor& ed, Point p) {
    ed.Headless().InjectMouseDown(*ed.ctx, MouseButton::Left, p);
    ed.Headless().InjectMouseUp(*ed.ctx, MouseButton::Left, p);
  }

  // Declared before the wires, so it would also outlive them by member order if TearDown did not
  // release both.
  std::unique_ptr<CUG> target;
  std::vector<std::unique_ptr<tw::test::FakeWire>> wires;
};

TEST_F(ControlObjectTest, TheSlidersAppearanceChoosesItsWidgetAndTheReadoutFollowsItsPlug) {
  struct Case {
    const char* appearance;
    const char* widget;  // image name, "track", "button" or "" for none
    bool toggle;
  } cases[] = {
      {"-1", "", false},        {"0", "track", false},     {"1", "vslider_med", false}, {"2", "hslider_med", false},
      {"3", "knob_med", false}, {"4", "button", false},    {"5", "button", true},       {"6", "button", false},
      {"7", "knob_sm", false},  {"8", "button_sm", false}, {"9", "button_sm", true},    {"12", "", false},
  };
  for (const Case& c : cases) {
    // Each appearance is tried with and without the readout, because the two are independent: "-1"
    // with the readout on still shows an edit box.
    for (const char* readout : {"1", "0"}) {
      SCOPED_TRACE(std::string("appearance ") + c.appearance + " readout " + readout);
      auto slider = Make<Ctl_Slider>("Slider");
      ASSERT_TRUE(slider);
      Set(*slider, "Appearance", c.appearance);
      Set(*slider, "Show Readout", readout);
      // On this slider's range of 0 to 10 the value 2.5 is 25 %, the figure expected from the
      // bitmap sliders and knobs below.
      slider->SetDoubleValue(0, 2.5);
      TestEditor ed;
      control_frame2* frame = Show(ed, *slider);
      ASSERT_NE(frame, nullptr);
      std::vector<CVisualOb*> widgets = Widgets(*frame);
      // The widget test looks at the first character, so "" adds nothing. Appearance "3" with
      // readout "1" gives 2, and "12" with readout "0" gives 0.
      const size_t expected = (*c.widget ? 1u : 0u) + (readout[0] == '1' ? 1u : 0u);
      ASSERT_EQ(widgets.size(), expected);
      if (*c.widget) {
        CVisualOb* w = widgets[0];
        // Tab positions are fixed by role: the widget has 1 and the readout 2, even when there is
        // no widget before it.
        EXPECT_EQ(w->GetTabIndex(), 1);
        // Bitmap widgets are told apart by image name; the track and a button that is not a bitmap
        // control have no image to compare and are checked by class.
        if (auto* b = dynamic_cast<CMyBmpCtrl*>(w)) {
          EXPECT_STREQ(b->GetImageName(), c.widget);
          EXPECT_EQ(b->IsToggle(), c.toggle);
          // The button appearances show the stored value snapped to Lo.
          const bool button = std::string(c.widget).rfind("button", 0) == 0;
          // The percentage is that of the widget, not of the plug: a button shows 0 while the plug
          // keeps 2.5, which the readout check below confirms.
          EXPECT_FLOAT_EQ(b->GetValuePercent(), button ? 0.0f : 25.0f);
        } else if (std::string(c.widget) == "track") {
          EXPECT_NE(dynamic_cast<CMySliderCtrl*>(w), nullptr);
        } else {
          EXPECT_NE(dynamic_cast<CMyButton*>(w), nullptr);
        }
      }
      if (readout[0] == '1') {
        auto* edit = dynamic_cast<CMyEdit*>(widgets.back());
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetTabIndex(), 2);
        EXPECT_EQ(edit->GetWindowText(), "2.50") << "the stored value, also under a button";
      }
    }
  }
}

TEST_F(ControlObjectTest, DragsAndClicksSetTheSliderOncePerMove) {
  // The vertical slider moves 0.5 % of the range per pixel; the rotary
  // knob falls back to 1 % per pixel for a drag straight up its centre.
  struct Case {
    const char* appearance;
    // Both drags go up 50 pixels on a range of 10. At 0.5 % per pixel that is 25 %, or 2.5, so 2.0
    // becomes 4.5; at 1 % it is 50 %, or 5, so 2.0 becomes 7.0.
    double before, after;
  } cases[] = {{"1", 2.0, 4.5}, {"3", 2.0, 7.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appearance);
    auto slider = Make<Ctl_Slider>("Slider");
    Set(*slider, "Appearance", c.appearance);
    slider->SetDoubleValue(0, c.before);
    TestEditor ed;
    control_frame2* frame = Show(ed, *slider);
    auto* widget = dynamic_cast<CMyBmpCtrl*>(Widgets(*frame)[0]);
    ASSERT_NE(widget, nullptr);
    // Attached after the starting value is set and the frame is open, so it hears the drag and
    // nothing of the setup.
    tw::test::NoticeRecorder heard;
    static_cast<generic_parameter*>(slider.get())->AddListener(&heard);
    // The vertical slider is grabbed at its handle.
    const Point from = c.appearance[0] == '1'
                           ? Point{Centre(ed, widget).x, Centre(ed, widget).y + 60 - int(c.before / 10 * 108)}
                           : Centre(ed, widget);
    // For the vertical slider at 2.0 the press lands 39 pixels below the centre: int(2.0 / 10 *
    // 108) is 21, and 60 - 21 is 39. Y grows downwards, so the move to y - 50 raises the value.
    ed.Headless().InjectMouseDown(*ed.ctx, MouseButton::Left, from);
    ed.Headless().InjectMouseMove(*ed.ctx, {from.x, from.y - 50});
    ed.Headless().InjectMouseUp(*ed.ctx, MouseButton::Left, {from.x, from.y - 50});
    EXPECT_NEAR(slider->CControl::GetDoubleValue(0), c.after, 1e-5);
    // Press, move and release together may give one value change. A second one would mean that the
    // press or the release also set the value.
    EXPECT_EQ(std::count(heard.codes.begin(), heard.codes.end(), NC_VALUE_CHANGED), 1);
    EXPECT_EQ(heard.datas.size(), 1u);
    if (!heard.datas.empty()) {
      EXPECT_EQ(heard.datas[0], 0) << "the change is meant for the host";
    }
    // The recorder is declared after the slider and so is destroyed before it; it has to be taken
    // off first or the slider would keep a pointer to a dead listener.
    static_cast<generic_parameter*>(slider.get())->RemoveListener(&heard);
    // The readout follows.
    EXPECT_EQ(Find<CMyEdit>(*frame)->GetWindowText(), std::string(CControl::DoubleValueText(c.after).str()));
  }

  // A momentary button gives Hi while held and Lo after; a toggle latches.
  for (const char* appearance : {"4", "5"}) {
    auto slider = Make<Ctl_Slider>("Slider");
    Set(*slider, "Appearance", appearance);
    TestEditor ed;
    control_frame2* frame = Show(ed, *slider);
    const Point at = Centre(ed, Widgets(*frame)[0]);
    // The value is read between press and release as well as after, since a momentary button and a
    // toggle differ only once the mouse is let go.
    ed.Headless().InjectMouseDown(*ed.ctx, MouseButton::Left, at);
    EXPECT_DOUBLE_EQ(slider->GetDoubleValue(0), 10.0) << appearance;
    ed.Headless().InjectMouseUp(*ed.ctx, MouseButton::Left, at);
    EXPECT_DOUBLE_EQ(slider->GetDoubleValue(0), appearance[0] == '5' ? 10.0 : 0.0) << appearance;
  }
}

TEST_F(ControlObjectTest, TheListControlsEightPresentations) {
  using Counts = std::map<std::string, int>;
  // The counts are exact. Appearances that show a widget per entry have 4 for the four names of
  // "Pick", while the selectors have a single label for the current entry.
  struct Case {
    const char* appearance;
    Counts counts;
  } cases[] = {
      {"0", {{"combo", 1}}},
      {"1", {{"led", 4}, {"button_sm", 1}}},
      {"2", {{"led", 4}, {"button_sm", 1}, {"label", 4}}},
      {"3", {{"button_sm", 1}, {"label", 1}}},
      {"4", {{"button_sm", 4}, {"label", 4}}},
      {"5", {{"switch_rotary", 1}, {"label", 4}, {"line", 4}}},
      {"6", {{"switch_rotary", 1}}},
      {"7", {{"arrow_left", 1}, {"arrow_right", 1}, {"label", 1}}},
      {"8", {}},
      {"-1", {}},
      {"x", {{"combo", 1}}},  // not a number: the drop-down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appearance);
    auto list = ListOn("Pick", c.appearance);
    ASSERT_TRUE(list);
    // The list comes from the target pin through the wire, so this confirms the wiring before the
    // widgets are counted.
    ASSERT_STREQ(list->GetEnumList(), "A,B,C,D");
    TestEditor ed;
    control_frame2* frame = Show(ed, *list);
    EXPECT_EQ(Census(*frame), c.counts);
    if (c.appearance[0] == '2') {
      // Entry i's LED is lit on its entry.
      list->SetIntValue(0, 2);
      // The LEDs are gathered from the top row down, so the position in this vector is the entry
      // number: value 2 lights the third of four.
      std::vector<float> lit;
      for (CVisualOb* w : Widgets(*frame))
        Walk(w, [&](CVisualOb* ob) {
          if (auto* b = dynamic_cast<CMyBmpCtrl*>(ob); b && b->GetImageName() == CString("led"))
            lit.push_back(b->GetValuePercent());
        });
      EXPECT_EQ(lit, (std::vector<float>{0, 0, 100, 0}));
    }
    // The wires belong to the fixture and the list to this pass of the loop, so they are cut while
    // the list still exists; clearing them leaves "Pick" free for the next case.
    for (auto& w : wires) w->Cut();
    wires.clear();
  }
}

// Plain arithmetic on the entry count and label height, so it needs neither modules nor a skin.
TEST(RotaryLayout, EntriesSpreadOnOneSideOrBoth) {
  const double asin75 = std::asin(0.75), pi = std::numbers::pi;
  struct Case {
    int32_t n;
    double h;
    bool twoSided;
    int32_t right;
    // The rows agree with each other: halfHeight is spacing * (right - 1) / 2, for four entries
    // 17.5 * 3 / 2 = 26.25. A one-sided layout starts at the angle whose sine is halfHeight /
    // radius, 26.25 / 35 = 0.75. A two-sided one starts (right - 1) / 2 steps before zero, for
    // eight entries 1.5 * pi / 4 = 3 * pi / 8.
    double spacing, radius, halfHeight, start, step;
  } cases[] = {
      {4, 12, false, 4, 17.5, 35, 26.25, -asin75, 2 * asin75 / 3},
      {8, 12, true, 4, 17.5, 35, 26.25, -3 * pi / 8, pi / 4},
      {12, 12, true, 6, 12, 36, 30, -pi / 6 * 2.5, pi / 6},  // the radius grows
      {5, 20, true, 2, 35, 35, 17.5, -pi / 6, pi / 3},       // odd: a step of pi / (D + 1)
      {1, 12, false, 1, 70, 35, 0, 0, 0},                    // "<none>"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const tw::panel::RotaryLayout l = tw::panel::ComputeRotaryLayout(c.n, c.h);
    EXPECT_EQ(l.twoSided, c.twoSided);
    EXPECT_EQ(l.rightSide, c.right);
    EXPECT_DOUBLE_EQ(l.fontHeight, c.spacing);
    EXPECT_DOUBLE_EQ(l.radius, c.radius);
    EXPECT_DOUBLE_EQ(l.halfHeight, c.halfHeight);
    EXPECT_NEAR(l.start, c.start, 1e-12);
    EXPECT_NEAR(l.step, c.step, 1e-12);
    // The knob's travel in whole turns from first entry to last. Eight entries have seven steps of
    // pi / 4, which is 0.875 of a turn; a single entry has no travel.
    EXPECT_NEAR(l.RangeTurns(), c.step * (c.n - 1) / (2 * pi), 1e-12);
  }
  // Eight entries: labels down the right side, then up the left.
  const tw::panel::RotaryLayout l = tw::panel::ComputeRotaryLayout(8, 12);
  // Heights are measured from the knob's centre with negative ones above it, so entry 0 is top
  // right, 3 bottom right, 4 bottom left and 7 top left.
  const double heights[] = {-26.25, -8.75, 8.75, 26.25, 26.25, 8.75, -8.75, -26.25};
  for (int i = 0; i < 8; ++i) {
    EXPECT_DOUBLE_EQ(l.LabelHeight(i), heights[i]) << i;
    // Labels sit on the circle of radius 35: at height 26.25 the distance sideways is about 23.15,
    // at 8.75 about 33.89, positive for the first four entries and negative for the rest.
    EXPECT_NEAR(l.LabelX(i), (i < 4 ? 1 : -1) * std::sqrt(35 * 35 - heights[i] * heights[i]), 1e-9) << i;
  }
}

TEST_F(ControlObjectTest, SteppersWrapAtBothEndsOfTheList) {
  auto list = ListOn("Pick", "7");
  // Starts on the last of the four entries, so the first click forward already has to wrap.
  list->SetIntValue(0, 3);
  TestEditor ed;
  control_frame2* frame = Show(ed, *list);
  // Both points are worked out once and reused, so the test relies on the arrows staying put while
  // the label's text changes.
  const Point right = Centre(ed, Find<CMyBmpCtrl>(*frame, "arrow_right"));
  const Point left = Centre(ed, Find<CMyBmpCtrl>(*frame, "arrow_left"));
  Click(ed, right);
  EXPECT_EQ(list->GetIntValue(0), 0) << "forward from the last entry";
  Click(ed, left);
  EXPECT_EQ(list->GetIntValue(0), 3) << "back from the first entry";
  Click(ed, left);
  // An ordinary step away from the ends, from 3 to 2, so that wrapping is not the only movement
  // tested.
  EXPECT_EQ(list->GetIntValue(0), 2);
  // The label shows the entry's name.
  EXPECT_STREQ(Find<CMyTextLabel>(*frame)->GetText(), "C");
}

TEST_F(ControlObjectTest, ListsTooLongForAWidgetPerEntryFallBackToBoundedWidgets) {
  // Appearances that would need a widget per entry are replaced, and so is the drop-down for the
  // long range. The rotary of "6" and the steppers of "7" stay, because their widget count does
  // not grow with the list.
  struct Case {
    const char* pin;
    const char* appearance;
    std::map<std::string, int> counts;
  } cases[] = {
      // "MIDI NRPN"'s 16256 values: an edit box with a spinner.
      {"Many", "1", {{"edit", 1}, {"spin", 1}}},
      {"Many", "5", {{"edit", 1}, {"spin", 1}}},
      {"Many", "0", {{"edit", 1}, {"spin", 1}}},
      {"Many", "6", {{"switch_rotary", 1}}},
      {"Many", "7", {{"arrow_left", 1}, {"arrow_right", 1}, {"label", 1}}},
      // Forty names: the drop-down.
      {"Forty", "4", {{"combo", 1}}},
      {"Forty", "2", {{"combo", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pin) + " " + c.appearance);
    auto list = ListOn(c.pin, c.appearance);
    TestEditor ed;
    control_frame2* frame = Show(ed, *list);
    EXPECT_EQ(Census(*frame), c.counts);
    for (auto& w : wires) w->Cut();
    wires.clear();
  }
  // Stepping the long range wraps by arithmetic.
  auto list = ListOn("Many", "7");
  // 16255 is the last value of "range 0,16255", so one step forward has to land on its first, 0.
  list->SetIntValue(0, 16255);
  TestEditor ed;
  control_frame2* frame = Show(ed, *list);
  Click(ed, Centre(ed, Find<CMyBmpCtrl>(*frame, "arrow_right")));
  EXPECT_EQ(list->GetIntValue(0), 0);
}

TEST_F(ControlObjectTest, TextEntriesIndicatorsAndRetiredButtons) {
  {
    auto text = Make<Ctl_Text>("Text Entry");
    ASSERT_TRUE(text);
    TestEditor ed;
    control_frame2* frame = Show(ed, *text);
    // Without a wire there is no file type to browse for, so the edit box stands alone.
    EXPECT_EQ(Census(*frame), (std::map<std::string, int>{{"edit", 1}}));
    EXPECT_TRUE(frame->HasFlags(0x20)) << "the frame keeps its stored size";
  }
  {
    auto text = Make<Ctl_Text>("Text Entry");
    WireTo(*text, "Text Out", "Sample");
    // The wire to "Sample" is what makes this a file name entry, and it is in place before the
    // frame is opened.
    ASSERT_TRUE(text->IsFilename());
    TestEditor ed;
    control_frame2* frame = Show(ed, *text);
    EXPECT_EQ(Census(*frame), (std::map<std::string, int>{{"edit", 1}, {"browse", 1}}));
    // The extension is the text of the "Sample" pin's own record, carried to the button through
    // the wire.
    EXPECT_EQ(Find<CMyBrowseButton>(*frame)->GetFileExtension(), CString("wav"));
    // Side by side.
    EXPECT_EQ(Find<CMyEdit>(*frame)->GetRect().top, Find<CMyBrowseButton>(*frame)->GetRect().top);
  }
  struct Indicator {
    const char* type;
    const char* image;
  } indicators[] = {{"LED Indicator", "led"}, {"Peak Meter", "bar_graph1"}};
  for (const Indicator& i : indicators) {
    std::unique_ptr<CControl> c(dynamic_cast<CControl*>(Served(CDocOb::CreateModule(CString(i.type)))));
    ASSERT_TRUE(c) << i.type;
    TestEditor ed;
    control_frame2* frame = Show(ed, *c);
    EXPECT_EQ(Census(*frame), (std::map<std::string, int>{{i.image, 1}})) << i.type;
    auto* lamp = Find<CMyBmpCtrl>(*frame);
    // The flag is checked on the widget itself, and the click below checks its effect: the value
    // is still 0 afterwards.
    EXPECT_TRUE(lamp->HasFlags(VOF_READ_ONLY));
    // A click changes nothing.
    Click(ed, Centre(ed, lamp));
    EXPECT_DOUBLE_EQ(c->GetDoubleValue(0), 0.0) << i.type;
  }
  {
    std::unique_ptr<CControl> button(dynamic_cast<CControl*>(Served(CDocOb::CreateModule(CString("Button")))));
    ASSERT_TRUE(button);
    TestEditor ed;
    // It shows its button, so an old project's panel keeps its control;
    // the button latches when the "Toggle" pin is set.
    if (control_frame2* frame = Show(ed, *button)) {
      EXPECT_EQ(Census(*frame), (std::map<std::string, int>{{"button", 1}}));
      // The "Toggle" pin is left alone here, so the button must not latch.
      EXPECT_FALSE(Find<CMyBmpCtrl>(*frame)->IsToggle());
    }
  }
}

// The skin's background image under the frames, painted as the panel's
// contents view paints it.
class SkinBackground : public CPaintObject {
public:
  // A null skin leaves the image empty instead of failing, and the screen bitmap is made only for
  // an image that exists; HasImage tells the test which case it has.
  explicit SkinBackground(SkinInfo* skin) : image_(skin ? skin->GetImage("background") : nullptr) {
    if (image_) image_->CreateScreenBitmap();
  }
  bool HasImage() const { return image_ != nullptr; }
  void PaintSelf(CDC& dc) override { PaintViewBackground(dc, image_.get()); }

private:
  tw::SkinImage image_;
};

// One of each kind on the default skin and its background, saved for a
// reviewer to look at (tests/panel/control_objects.png in the build
// folder): every widget
// lies inside its frame and frames do not overlap.
TEST_F(ControlObjectTest, OneOfEachKindOnAPanel) {
  std::vector<std::unique_ptr<CControl>> controls;
  // Builds a control, sets its plugs and panel rectangle, and keeps it in the vector. The returned
  // pointer is not owning; it stays good while the vector grows, because only the unique_ptrs move
  // and not the controls.
  auto add = [&](const char* type, const char* title, tw::Rect r,
                 std::vector<std::pair<const char*, const char*>> plugs) {
    std::unique_ptr<CControl> c(dynamic_cast<CControl*>(Served(CDocOb::CreateModule(CString(type)))));
    if (!c) {
      ADD_FAILURE() << type;
      // The cast gives both return statements the same type, without which the lambda's return
      // type could not be deduced.
      return static_cast<CControl*>(nullptr);
    }
    c->SetTitle(CString(title));
    for (auto [plug, text] : plugs) Set(*c, plug, text);
    c->SetRect(tw::VK_PANEL, r);
    controls.push_back(std::move(c));
    return controls.back().get();
  };
  add("Slider", "Knob", {10, 10, 70, 100}, {{"Appearance", "3"}})->SetDoubleValue(0, 6.0);
  add("Slider", "Small", {80, 10, 130, 100}, {{"Appearance", "7"}})->SetDoubleValue(0, 3.0);
  add("Slider", "Vert", {140, 10, 190, 170}, {{"Appearance", "1"}})->SetDoubleValue(0, 7.5);
  add("Slider", "Horiz", {200, 10, 340, 70}, {{"Appearance", "2"}})->SetDoubleValue(0, 2.5);
  // 10.0 is Hi, the value a latched toggle holds, so the picture has a button in that state.
  add("Slider", "Toggle", {350, 10, 410, 70}, {{"Appearance", "5"}, {"Show Readout", "0"}})->SetDoubleValue(0, 10.0);
  add("Slider", "Track", {420, 10, 470, 110}, {{"Appearance", "0"}})->SetDoubleValue(0, 4.0);
  CControl* leds = add("List Entry", "LEDs", {10, 180, 110, 290}, {{"Appearance", "2"}});
  CControl* rotary = add("List Entry", "Rotary", {120, 180, 260, 290}, {{"Appearance", "5"}});
  CControl* updown = add("List Entry", "Select", {270, 180, 380, 230}, {{"Appearance", "7"}});
  CControl* combo = add("List Entry", "Combo", {270, 240, 380, 290}, {{"Appearance", "0"}});
  for (CControl* c : {leds, rotary, updown, combo}) {
    const CString title = c->GetTitle();
    WireTo(*c, "Choice", "Pick");  // which names the control after the pin
    c->SetTitle(title);
    // Value 1 is the second entry, "B", in all four presentations, so the picture can be compared
    // across them.
    c->SetIntValue(0, 1);
  }
  add("Text Entry", "Name", {390, 180, 520, 230}, {});
  add("LED Indicator", "Lamp", {390, 240, 440, 290}, {});
  add("Peak Meter", "Meter", {490, 10, 530, 140}, {});

  // The same 540 by 300 size is used for the background and for the bounds checked below; change
  // them together.
  TestEditor ed({0, 0, 540, 300});
  ed.top.skin = Skin("default");
  std::vector<control_frame2*> frames;
  // The frames go in before the background because the child added last lies behind the others.
  for (auto& c : controls) {
    auto* frame = dynamic_cast<control_frame2*>(c->CreateVisualObject(tw::VK_PANEL));
    ASSERT_NE(frame, nullptr);
    ed.top.AddOwnedChild(frame, false);
    frames.push_back(frame);
  }
  auto* background = new SkinBackground(ed.top.skin);
  ASSERT_TRUE(background->HasImage());
  background->CVisualOb::SetRect({0, 0, 540, 300});
  ed.top.AddOwnedChild(background, false);  // behind every frame
  ed.top.Open();
  // Saved before the layout checks, so the picture is there to look at even when one of them
  // fails.
  ed.Save("control_objects.png");
  for (size_t i = 0; i < frames.size(); ++i) {
    // Frames are direct children of the editor's top object, so their rectangles can be compared
    // with each other and with points mapped to it.
    const Rect r = frames[i]->GetRect();
    SCOPED_TRACE(frames[i]->GetOwner()->GetTitle().str());
    EXPECT_LE(r.right, 540);
    EXPECT_LE(r.bottom, 300);
    // Starting after i compares each pair of frames once and no frame with itself.
    for (size_t j = i + 1; j < frames.size(); ++j) {
      const Rect o = frames[j]->GetRect();
      // Two rectangles are apart if one ends, across or down, no later than the other begins.
      // Shared edges are allowed: a right edge of 70 beside a left edge of 70 passes.
      EXPECT_TRUE(r.right <= o.left || o.right <= r.left || r.bottom <= o.top || o.bottom <= r.top)
          << "overlaps " << frames[j]->GetOwner()->GetTitle().str();
    }
    for (CVisualOb* w : Widgets(*frames[i])) {
      Walk(w, [&](CVisualOb* ob) {
        // The corners are taken in the object's own coordinates, from 0,0 to its width and height,
        // and both are mapped to the editor, so nested objects are measured against the frame like
        // direct ones.
        Point tl{0, 0}, br{ob->GetRect().Width(), ob->GetRect().Height()};
        ob->MapPointTo(&ed.top, tl);
        ob->MapPointTo(&ed.top, br);
        EXPECT_TRUE(tl.x >= r.left && tl.y >= r.top && br.x <= r.right && br.y <= r.bottom)
            << "a widget sticks out of its frame";
      });
    }
  }
}

}  // namespace
