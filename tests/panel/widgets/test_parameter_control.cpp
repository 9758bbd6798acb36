// The editing widget a parameter makes of itself, by data type, once the
// panel has installed its factories.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "panel/widgets/CGroup.h"
#include "panel/widgets/CMyBmpCtrl.h"
#include "panel/widgets/CMyButton.h"
#include "panel/widgets/CMyCombobox.h"
#include "panel/widgets/CMyEdit.h"
#include "panel/widgets/CMySpinButtonCtrl.h"
#include "panel/widgets/CMyTextLabel.h"
#include "panel/widgets/ParameterControl.h"
#include "platform/gfx/TextProbe.h"
#include "tests/panel/StdControlFixture.h"

namespace std_controls_test {
namespace {

constexpr uint32_t kMadeFlags = VOF_OWNED_CHILD | VOF_FILL_ROW;

std::vector<CVisualOb*> Parts(CVisualOb* ob) {
  std::vector<CVisualOb*> parts;
  if (auto* list = ob->GetChildList())
    for (CVisualOb* c : *list) parts.push_back(c);
  return parts;
}

class ParameterControl : public Form {
protected:
  void SetUp() override { Form::SetUp(); }
  // Makes the parameter's control and puts it on the form at its
  // preferred size.
  CVisualOb* Place(generic_parameter& p, int x, int y) {
    CVisualOb* ob = tw::panel::CreateParameterControl(&p);
    if (!ob) return nullptr;
    top.AddOwnedChild(ob, true);
    const Point s = ob->GetPreferredSize();
    ob->SetRect(Rect::FromSize(x, y, s.x, s.y));
    return ob;
  }
  // The preferred width of a reference widget on the form.
  template <class T>
  int WidthOf(T* ob, int32_t chars) {
    ob->SetWidthChars(chars);
    top.AddOwnedChild(ob, true);
    return ob->GetPreferredSize().x;
  }
};

TEST(ParameterControlWidth, LongestEntryKeptToTwoToTwelveCharacters) {
  const struct {
    const char* list;
    int32_t chars;
  } cases[] = {
      {"", 2}, {"a,b", 2}, {"Sine,Square,Triangle", 8}, {"Off=0,On", 3}, {"A very long entry name,x", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(tw::panel::ListWidthChars(CString(c.list)), c.chars) << c.list;
}

TEST_F(ParameterControl, EachDataTypeMakesItsWidget) {
  // "range" list: an edit box with its spinner in a group.
  Param steps(0, "4", "range 1,16");
  CVisualOb* range = Place(steps, 10, 10);
  ASSERT_NE(dynamic_cast<CGroup*>(range), nullptr);
  auto parts = Parts(range);
  ASSERT_EQ(parts.size(), 2u);
  auto* edit = dynamic_cast<CMyEdit*>(parts[0]);
  auto* spin = dynamic_cast<CMySpinButtonCtrl*>(parts[1]);
  ASSERT_TRUE(edit && spin);
  EXPECT_EQ(spin->GetBuddyEdit(), edit);
  EXPECT_EQ(edit->GetWatchedParameter(), &steps);
  EXPECT_EQ(spin->GetWatchedParameter(), &steps);
  EXPECT_EQ(edit->GetPreferredSize().x, WidthOf(new CMyEdit, kDefaultWidthChars)) << "default width";
  for (CVisualOb* ob : {range, parts[0], parts[1]}) EXPECT_TRUE(ob->HasFlags(kMadeFlags));

  // Other lists: a drop-down list as wide as the longest entry.
  Param wave(0, "1", "Sine,Square,Triangle");
  auto* combo = dynamic_cast<CMyCombobox*>(Place(wave, 10, 40));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetWatchedParameter(), &wave);
  // At least that many characters wide (wider where "Triangle" needs it).
  EXPECT_GE(combo->GetPreferredSize().x, WidthOf(new CMyCombobox, 8));
  EXPECT_GT(combo->GetPreferredSize().x, WidthOf(new CMyCombobox, 2));

  // MIDI: nothing.
  Param midi(2, "");
  EXPECT_EQ(tw::panel::CreateParameterControl(&midi), nullptr);

  // bool: the small toggle button image.
  Param gate(4, "0");
  auto* toggle = dynamic_cast<CMyBmpCtrl*>(Place(gate, 10, 70));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->GetPreferredSize(), (Point{18, 18})) << "the button_sm image";
  EXPECT_TRUE(toggle->HasFlags(kMadeFlags));

  // 7: the small knob with a label in a group.
  Param level(7, "0.5");
  level.SetNormalized(0.5f);
  CVisualOb* knobGroup = Place(level, 10, 100);
  ASSERT_NE(dynamic_cast<CGroup*>(knobGroup), nullptr);
  parts = Parts(knobGroup);
  ASSERT_EQ(parts.size(), 2u);
  auto* knob = dynamic_cast<CMyBmpCtrl*>(parts[0]);
  auto* message = dynamic_cast<CMyTextLabel*>(parts[1]);
  ASSERT_TRUE(knob && message);
  EXPECT_EQ(knob->GetPreferredSize(), (Point{32, 32})) << "the knob_sm image";
  EXPECT_EQ(message->GetWatchedParameter(), &level);

  // Editable text: an edit box 10 characters wide.
  Param name(1, "Lead");
  name.extension = "";
  auto* nameEdit = dynamic_cast<CMyEdit*>(Place(name, 10, 150));
  ASSERT_NE(nameEdit, nullptr);
  EXPECT_EQ(nameEdit->GetPreferredSize().x, WidthOf(new CMyEdit, 10));
  EXPECT_EQ(nameEdit->GetWatchedParameter(), &name);

  // File name: the edit box and a browse button (tab index 2) in a group.
  Param sample(1, "kick.wav");
  CVisualOb* file = Place(sample, 10, 180);
  ASSERT_NE(dynamic_cast<CGroup*>(file), nullptr);
  parts = Parts(file);
  ASSERT_EQ(parts.size(), 2u);
  ASSERT_NE(dynamic_cast<CMyEdit*>(parts[0]), nullptr);
  auto* browse = dynamic_cast<CMyBrowseButton*>(parts[1]);
  ASSERT_NE(browse, nullptr);
  EXPECT_EQ(browse->GetTabIndex(), 2);
  EXPECT_EQ(browse->GetFileExtension(), "wav");

  // Not editable: a label with the display text.
  Param out(3, "2.5");
  out.editable = false;
  auto* label = dynamic_cast<CMyTextLabel*>(Place(out, 10, 210));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetWatchedParameter(), &out);
}

TEST_F(ParameterControl, ToggleLatchesTheBoolParameter) {
  Param gate(4, "0");
  CVisualOb* toggle = Place(gate, 20, 20);
  ASSERT_NE(toggle, nullptr);
  Open();
  Click(At(toggle, 9, 9));
  EXPECT_EQ(gate.GetValueAsText(), "1");
  Click(At(toggle, 9, 9));
  EXPECT_EQ(gate.GetValueAsText(), "0");
}

// One control per data type on a small form, each row a name label and the
// parameter's control: the rows keep clear of one another and of the
// form's edge, and every text the form draws (names, values, list entry)
// is whole inside its box. Saved as tests/panel/parameter-controls.png in
// the build folder.
TEST_F(ParameterControl, FormPicture) {
  Param steps(0, "4", "range 1,16"), wave(0, "1", "Sine,Square,Triangle"), gate(4, "1"), level(7, "0.7");
  Param name(1, "Lead"), sample(1, "kick.wav"), out(3, "2.5");
  name.extension = "";
  out.editable = false;
  level.SetNormalized(0.7f);
  const struct {
    const char* caption;
    Param* p;
  } rows[] = {{"Steps", &steps}, {"Wave", &wave},     {"Gate", &gate}, {"Level", &level},
              {"Name", &name},   {"Sample", &sample}, {"Output", &out}};
  std::vector<Rect> placed;
  int y = 6;
  for (const auto& row : rows) {
    CVisualOb* ob = Place(*row.p, 70, y);
    ASSERT_NE(ob, nullptr) << row.caption;
    const int h = ob->GetRect().Height();
    auto* caption = new CMyTextLabel(CString(row.caption));
    caption->SetTransparent(true);
    top.AddOwnedChild(caption, true);
    const Point cs = caption->GetPreferredSize();
    caption->SetRect(Rect::FromSize(10, y + (h - cs.y) / 2, cs.x, cs.y));
    for (CVisualOb* part : {static_cast<CVisualOb*>(caption), ob}) {
      const Rect r = part->GetRect();
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= 320 && r.bottom <= 240) << row.caption << " inside the form";
      for (const Rect& other : placed)
        EXPECT_TRUE(r.right <= other.left || other.right <= r.left || r.bottom <= other.top || other.bottom <= r.top)
            << row.caption << " clear of the other rows";
      placed.push_back(r);
    }
    y += h + 4;
  }
  platform::gfx::TextProbe probe;
  Open();
  for (const platform::gfx::DrawnText& t : probe.CutTexts()) ADD_FAILURE() << '"' << t.text << "\" cut";
  std::vector<std::string> drawn;
  for (const platform::gfx::DrawnText& t : probe.Texts()) drawn.push_back(t.text);
  for (const char* text :
       {"Steps", "Wave", "Gate", "Level", "Name", "Sample", "Output", "4", "Square", "Lead", "kick.wav", "2.5"})
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), text), drawn.end()) << text << " is drawn";
  ASSERT_TRUE(hl().SavePng(*ctx, std::string(TW_BINARY_DIR) + "/tests/panel/parameter-controls.png"));
}

}  // namespace
}  // namespace std_controls_test
