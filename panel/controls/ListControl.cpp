/*
 * Builds the widgets that show and change a list parameter, and works out the geometry of the
 * rotary switch. PopulateListControl is the way in: it reads the appearance, copies the entries
 * when the presentation needs a widget for each, and calls one builder. A builder returns a widget
 * tree that is then added to the frame; the labelled rotary switch joins the frame earlier,
 * because its knob has to be measured there.
 */
#include "panel/controls/ListControl.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>

#include "base/Conversion.h"
#include "base/it_enum_list.h"
#include "panel/widgets/CGroup.h"
#include "panel/widgets/CMyBmpCtrl.h"
#include "panel/widgets/CMyCombobox.h"
#include "panel/widgets/CMyTextLabel.h"
#include "panel/widgets/MultiLine.h"
#include "panel/widgets/ParameterControl.h"
#include "panel/skins/SkinInfo.h"
#include "project/CPlug2.h"
#include "project/app/doc/CControl.h"

namespace tw::panel {

namespace {

using platform::ui::Point;
using platform::ui::Rect;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct Entry {
  int32_t value;
  CString name;
};

// The entries of the control's list, or none when it holds more than
// `limit` (a range is counted, never walked).
bool ListEntries(generic_parameter* p, int32_t limit, std::vector<Entry>& out) {
  it_enum_list it(p->GetEnumList());
  // A range is settled by its count; any other list is stopped at the first entry past the limit.
  // With a limit of 32 a 33rd entry gives false while out already holds 32, so out is of use only
  // after true.
  if (it.IsRange() && it.YieldedCount() > limit) return false;
  for (it.First(); !it.IsDone(); it.Next()) {
    if (static_cast<int32_t>(out.size()) >= limit) return false;
    out.push_back({it.CurrentItem()->value, it.CurrentItem()->text});
  }
  return true;
}

// A bitmap control bound to the list: stepping (kNext, kPrevious),
// selecting one entry (its value as text) or continuous.
CMyBmpCtrl* ListBitmap(const char* image, generic_parameter* p, int32_t mode, const CString& entry = CString()) {
  auto* b = new CMyBmpCtrl(CString(image), new control_mapper_bmc_enum(p, mode, entry));
  b->SetFlags(VOF_OWNED_CHILD, true);
  return b;
}

CMyTextLabel* EntryLabel(const CString& text) {
  auto* label = new CMyTextLabel(text);
  label->SetTransparent(true);
  label->SetFontStyle("switch_label");
  label->SetFlags(VOF_FILL_ROW | VOF_OWNED_CHILD, true);
  label->SetFontStyle("selector_text");
  return label;
}

CGroup* NewGroup(uint32_t flags) {
  auto* g = new CGroup;
  g->SetFlags(flags, true);
  return g;
}

// The drop-down list; a range too long for a list menu gets the edit box
// with a spinner that the property views use.
CVisualOb* DropDown(generic_parameter* p) {
  it_enum_list it(p->GetEnumList());
  // Only a range is counted here; a list that is not a range gets the combo box whatever its
  // length.
  if (it.IsRange() && it.YieldedCount() > kListMenuLastId - kListMenuFirstId) return CreateParameterControl(p);
  auto* combo = new CMyCombobox;
  // One text line high however tall the frame: the list drops below it.
  combo->SetFlags(VOF_OWNED_CHILD, true);
  combo->SetWidthChars(ListWidthChars(p->GetEnumList()));
  combo->Watch(p);
  return combo;
}

// Appearances 1, 2 and 4: a column of LEDs or buttons, one per entry.
CVisualOb* Stack(generic_parameter* p, const std::vector<Entry>& entries, int32_t appearance) {
  const bool buttons = appearance == 4;
  CGroup* column = NewGroup(VOF_OWNED_CHILD | VOF_FILL_ROW);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    CMyBmpCtrl* b = ListBitmap(buttons ? "button_sm" : "led", p, control_mapper_bmc_enum::kNext, IntToString(e.value));
    if (buttons)
      b->SetToggle(true);
    else
      b->SetFlags(VOF_READ_ONLY, true);
    b->SetTabIndex(e.value);
    column->AddItem(b, static_cast<int>(i), 0);
    if (appearance != 1) column->AddItem(EntryLabel(e.name), static_cast<int>(i), 1);
  }
  // Latching buttons select their entry directly and need no stepper; the LEDs are read-only, so
  // the outer group puts a stepper beside them.
  if (buttons) return column;
  CGroup* outer = NewGroup(VOF_OWNED_CHILD | VOF_FILL_ROW);
  CMyBmpCtrl* stepper = ListBitmap("button_sm", p, control_mapper_bmc_enum::kNext);
  stepper->SetTabIndex(1);
  outer->AddItem(stepper, 0, 0);
  outer->AddItem(column, 0, 1);
  return outer;
}

// Appearances 3 and 7: stepper(s) and the current entry's name.
CVisualOb* Selector(generic_parameter* p, bool upDown, CMyTextLabel*& label) {
  CGroup* g = NewGroup(VOF_OWNED_CHILD | VOF_FILL_COLUMN);
  int column = 0;
  auto stepper = [&](const char* image, int32_t mode) {
    CMyBmpCtrl* b = ListBitmap(image, p, mode);
    b->SetTabIndex(1);
    g->AddItem(b, 0, column++);
  };
  if (upDown) {
    stepper("arrow_left", control_mapper_bmc_enum::kPrevious);
    stepper("arrow_right", control_mapper_bmc_enum::kNext);
  } else {
    stepper("button_sm", control_mapper_bmc_enum::kNext);
  }
  label = new CMyTextLabel;
  label->SetTransparent(true);
  label->Watch(p);
  label->SetFlags(VOF_FILL_COLUMN | VOF_OWNED_CHILD, true);
  g->AddItem(label, 0, column);
  return g;
}

// A leader line that keeps the size of its points inside a loose group.
class LeaderLine : public MultiLine {
public:
  Point GetPreferredSize() override {
    const Rect r = GetRect();
    return {r.Width(), r.Height()};
  }
};

SkinFontInfo* SwitchLabelStyle(CVisualOb* frame) {
  SkinInfo* skin = frame->GetSkin();
  return skin ? skin->GetFontInfo("switch_label") : nullptr;
}

// Appearances 5 and 6: the rotary switch, with its labels for 5.
CVisualOb* Rotary(generic_parameter* p, const std::vector<Entry>& entries, bool withText, CVisualOb* frame) {
  SkinFontInfo* style = SwitchLabelStyle(frame);
  // Without text the knob only needs the number of entries.
  const int64_t count = withText ? static_cast<int64_t>(entries.size()) : it_enum_list(p->GetEnumList()).YieldedCount();
  const RotaryLayout layout =
      ComputeRotaryLayout(static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)), style ? style->size : 12);
  CMyBmpCtrl* knob = ListBitmap("switch_rotary", p, control_mapper_bmc_enum::kContinuous);
  knob->SetTabIndex(1);
  knob->SetWrap(static_cast<float>(layout.StartTurns()), static_cast<float>(layout.RangeTurns()));
  if (!withText) return knob;

  auto* group = new GroupLoose;
  group->SetFlags(VOF_OWNED_CHILD | VOF_FILL_ROW, true);
  group->AddChild(knob);
  // The knob needs its skin image to know its size: it is measured once
  // the group is in the frame's tree.
  frame->AddOwnedChild(group, false);
  const Point k = knob->GetPreferredSize();
  // The group's origin is the knob's centre. Subtracting the half keeps odd sizes whole: 41 pixels
  // run from -20 to 21.
  knob->SetRect({-k.x / 2, -k.y / 2, k.x - k.x / 2, k.y - k.y / 2});
  const double w = k.x, r = layout.radius;
  const COLORREF colour = style ? static_cast<COLORREF>(style->colour) : RGB(230, 230, 230);
  for (int32_t i = 0; i < layout.entries; ++i) {
    const double a = layout.Angle(i), L = layout.LabelHeight(i), X = layout.LabelX(i);
    auto* label = new CMyTextLabel(entries[size_t(i)].name);
    label->SetTransparent(true);
    label->SetFontStyle("switch_label");
    label->SetFlags(VOF_FILL_ROW | VOF_OWNED_CHILD, true);
    auto* line = new LeaderLine;
    line->SetFlags(VOF_OWNED_CHILD, true);
    line->SetColour(colour);
    const double ix = 0.4 * w * std::cos(a), iy = 0.4 * w * std::sin(a);
    double ox = r * std::cos(a), oy = r * std::sin(a);
    // The label sits at an evenly spaced height L, not at the height of the ray's end. When L lies
    // along the ray, the end is pulled back to it and a level piece runs to the label. Eight
    // entries at height 12 with a knob 50 wide give entry 0 the end (13.4, -32.3) and L = -26.25:
    // the end moves to (10.9, -26.25) and the level piece reaches x = 23.2.
    const bool between = (L > std::min(iy, oy) && L < std::max(iy, oy)) && std::fabs(L - oy) > 0.8;
    bool bend = false;
    if (between && oy != 0.0) {
      ox = ox * L / oy;
      oy = L;
      bend = X != 0.0 && L != 0.0;
    }
    line->SetFirstPoint(static_cast<int>(ix), static_cast<int>(iy));
    line->AddPoint(static_cast<int>(ox), static_cast<int>(oy));
    if (bend) line->AddPoint(static_cast<int>(X), static_cast<int>(L));
    line->UpdateBounds();
    group->AddChild(line);

    group->AddChild(label);
    const Point s = label->GetPreferredSize();
    double left = 0, top = 0;
    // A label anchored on the vertical axis is centred there; the others keep 4 pixels from the
    // anchor. With 40 pixels of text, X = 23 gives 27 to 67 and X = -23 gives -67 to -27.
    if (X > -1.0 && X < 1.0) {
      left = X - s.x / 2.0;
      top = L > 0 ? L + 4 - s.y / 2.0 : L - s.y;
    } else {
      left = X >= 1.0 ? X + 4 : X - 4 - s.x;
      top = L - s.y / 2.0;
    }
    label->SetRect(Rect::FromSize(static_cast<int>(left), static_cast<int>(top), s.x, s.y));
  }
  group->NormalizePositions();
  return nullptr;  // already in the frame
}

}  // namespace

double RotaryLayout::StartTurns() const { return start / kTwoPi; }
double RotaryLayout::RangeTurns() const { return step * (entries - 1) / kTwoPi; }

// The right column runs down and the left one up, so the entries go round clockwise. Seven entries
// at font height 12 put 0 to 2 at -23.3, 0 and 23.3, entry 3 at 46.7 below the knob, and 4 to 6 at
// 23.3, 0 and -23.3.
double RotaryLayout::LabelHeight(int32_t i) const {
  const double middle = (rightSide - 1) / 2.0;
  return i < rightSide ? fontHeight * (i - middle) : fontHeight * (entries - i - 1 - middle);
}

double RotaryLayout::LabelX(int32_t i) const {
  const double L = LabelHeight(i);
  // The anchor lies on the circle at the label's height. A height beyond the radius has no such
  // point, so x is 0, as for a label at 46.7 with radius 35.
  const double x = std::fabs(L) >= radius ? 0.0 : std::sqrt(radius * radius - L * L);
  return twoSided && i > (entries - 1) / 2.0 ? -x : x;
}

RotaryLayout ComputeRotaryLayout(int32_t n, double h) {
  RotaryLayout l;
  l.entries = n = std::max(n, 1);
  double r = 35.0;
  double e = h * (n - 1) / 2.0;
  int32_t d = n;
  // One column on the right serves while its half height is within 35: six entries at height 12
  // reach 30, seven reach 36 and are split over two sides.
  if (e > 35.0) {
    l.twoSided = true;
    d = n / 2;
    e = (d - 1) * h / 2.0;
    // The circle grows when a column is still too tall: sixteen entries at height 12 have columns
    // of 8 with e = 42, so r becomes 48.
    if (35.0 - h < e) r = e + h / 2.0;
  }
  // Few labels are spread over the whole diameter: four at height 12 get 70 / 4 = 17.5 each, and e
  // becomes 26.25.
  const double f = 2.0 * r / d;
  if (f > h) {
    h = f;
    e = (d - 1) * f / 2.0;
  }
  if (l.twoSided) {
    // An odd count leaves one entry over, which takes a step of its own at the bottom between the
    // columns: seven entries go from -45 to 225 degrees in steps of 45.
    l.step = std::numbers::pi / (n % 2 == 0 ? d : d + 1);
    l.start = -l.step * (d - 1) / 2.0;
  } else if (n > 1) {
    // The first and last entries point at the circle level with the ends of the column: for four
    // entries asin(26.25 / 35) is about 0.85 radians each way, in steps of 0.57. A single entry
    // keeps start and step at 0.
    const double half = std::asin(std::clamp(e / r, -1.0, 1.0));
    l.start = -half;
    l.step = 2.0 * half / (n - 1);
  }
  l.fontHeight = h;
  l.radius = r;
  l.rightSide = d;
  l.halfHeight = e;
  return l;
}

int32_t ListAppearance(CControl* control) {
  CPlug2* plug = control->FindPlugByName(CString("Appearance"));
  return plug ? StringToInt(plug->GetValueText(), 10) : 0;
}

void PopulateListControl(CControl* control, CVisualOb* frame) {
  generic_parameter* p = control;
  int32_t appearance = ListAppearance(control);
  if (appearance < 0 || appearance > 7) return;
  std::vector<Entry> entries;
  const bool perEntry = appearance == 1 || appearance == 2 || appearance == 4 || appearance == 5;
  if (perEntry && !ListEntries(p, kMaxListWidgets, entries)) appearance = 0;

  CVisualOb* made = nullptr;
  CMyTextLabel* label = nullptr;
  switch (appearance) {
    case 0: made = DropDown(p); break;
    case 1:
    case 2:
    case 4: made = Stack(p, entries, appearance); break;
    case 3:
    case 7: made = Selector(p, appearance == 7, label); break;
    case 5:
    case 6: made = Rotary(p, entries, appearance == 5, frame); break;
    default: break;
  }
  // The labelled rotary switch comes back as null because its group is in the frame already; it
  // must not be added twice.
  if (made) frame->AddOwnedChild(made, false);
  if (label) label->SetFontStyle("selector_text");
}

}  // namespace tw::panel
