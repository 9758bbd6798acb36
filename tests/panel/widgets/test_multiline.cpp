// Wires and polylines: the points of a wire between two pins, the bounds
// around them, hit testing beside the line (also with a zero-length
// segment), colours and widths, and following the pins.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/panel/VisualFixture.h"
#include "panel/widgets/MultiLine.h"
#include "platform/gfx/CDC.h"
#include "project/CPlug2.h"
#include "project/CUG.h"
#include "project/app/doc/CLine2.h"

using namespace visual_test;

namespace {

// A pin of a given direction (0 input, 1 output) and data type.
class Pin : public CPlug2 {
public:
  Pin(int32_t direction, int32_t type, CUG* owner, bool gui = false)
      : CPlug2(0, CString("0")), direction_(direction), type_(type), gui_(gui) {
    SetOwner(owner);
  }
  int32_t GetDirection() override { return direction_; }
  int32_t GetDataType() override { return type_; }
  int32_t GetFlags() override { return gui_ ? 0x400 : 0; }

private:
  int32_t direction_, type_;
  bool gui_;
};

// Two modules, an output pin and an input pin, and the structure view.
struct Scene {
  CUG from, to;
  Pin out{1, 3, &from};
  Pin in{0, 3, &to};
  Root view{{0, 0, 400, 300}};
  std::vector<CLine2*> wires;

  CLineWnd* Wire(CPlug2* a, CPlug2* b) {
    auto* wire = new CLine2(a, b);
    wires.push_back(wire);
    auto* w = new CLineWnd(wire);
    view.AddOwnedChild(w, false);
    w->Open();
    return w;
  }
  ~Scene() {
    view.DeleteOwnedChildren();
    for (CLine2* w : wires) delete w;
  }
};

// The points in view coordinates.
std::vector<Point> ViewPoints(MultiLine& line) {
  std::vector<Point> out;
  const Rect r = line.GetRect();
  for (const POINT& p : line.GetPoints()) out.push_back({p.x + r.left, p.y + r.top});
  return out;
}

}  // namespace

TEST(Wires, PointsRunFromOutputToInputWithStubsWhereNeeded) {
  {
    Scene s;
    s.out.SetPosition(50, 100);
    s.in.SetPosition(150, 100);
    CLineWnd* w = s.Wire(&s.out, &s.in);
    EXPECT_EQ(ViewPoints(*w), (std::vector<Point>{{50, 100}, {150, 100}}));
    // Bounds: 3 pixels left and right, 7 above and below.
    EXPECT_EQ(w->GetRect(), (Rect{47, 93, 153, 107}));
    // A second wire into the same input enters it through a stub.
    Pin other{1, 3, &s.from};
    other.SetPosition(40, 200);
    CLineWnd* w2 = s.Wire(&other, &s.in);
    EXPECT_EQ(ViewPoints(*w2), (std::vector<Point>{{40, 200}, {140, 100}, {150, 100}}));
    s.view.DeleteChild(w2);
    delete s.wires.back();
    s.wires.pop_back();
  }
  {
    Scene s;
    s.out.SetPosition(80, 40);
    s.in.SetPosition(80, 140);  // directly below: stubs at both ends
    CLineWnd* w = s.Wire(&s.out, &s.in);
    EXPECT_EQ(ViewPoints(*w), (std::vector<Point>{{80, 40}, {90, 40}, {70, 140}, {80, 140}}));
    // Moving the input's module moves the pin, which tells the wire.
    s.in.SetPosition(300, 140);
    EXPECT_EQ(ViewPoints(*w), (std::vector<Point>{{80, 40}, {300, 140}}));
  }
}

TEST(Wires, ClickHitsWithinTwoPixelsOfAWire) {
  Scene s;
  s.out.SetPosition(50, 100);
  s.in.SetPosition(150, 100);
  CLineWnd* w = s.Wire(&s.out, &s.in);
  auto* behind = new Ob({0, 0, 400, 300});
  s.view.AddOwnedChild(behind, false);
  behind->Open();
  struct Case {
    int y;
    bool hits;
  } cases[] = {{100, true}, {98, true}, {102, true}, {97, false}, {103, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    const Rect r = w->GetRect();
    EXPECT_EQ(w->HitTest(100 - r.left, c.y - r.top), c.hits);
    // A miss falls through to what lies behind.
    EXPECT_EQ(s.view.FindObjectAt(100, c.y), c.hits ? static_cast<CVisualOb*>(w) : behind);
  }
  EXPECT_EQ(w->GetLayer(), 0);
}

TEST(Wires, ZeroLengthSegmentHitsAsADotAndNowhereElse) {
  // An input exactly 20 pixels right of its output: both stubs end at the
  // same point, a segment of zero length.
  Scene s;
  s.out.SetPosition(100, 100);
  s.in.SetPosition(120, 100);
  CLineWnd* w = s.Wire(&s.out, &s.in);
  ASSERT_EQ(ViewPoints(*w), (std::vector<Point>{{100, 100}, {110, 100}, {110, 100}, {120, 100}}));
  const Rect r = w->GetRect();
  auto hit = [&](int x, int y) { return w->HitTest(x - r.left, y - r.top); };
  EXPECT_TRUE(hit(110, 102));
  EXPECT_TRUE(hit(104, 100));
  EXPECT_FALSE(hit(110, 105));
  EXPECT_FALSE(hit(104, 104));

  MultiLine dots;
  dots.SetFirstPoint(10, 10);
  dots.AddPoint(10, 10);
  dots.UpdateBounds();
  EXPECT_TRUE(dots.HitTest(4, 7));  // the dot (now at 3, 7), 1 pixel away
  EXPECT_FALSE(dots.HitTest(3, 4));
  MultiLine one;
  one.SetFirstPoint(5, 5);
  one.UpdateBounds();
  EXPECT_FALSE(one.HitTest(3, 7));  // one point: no segment at all
}

TEST(Wires, ColourAndWidthFollowSelectionAndMarks) {
  Scene s;
  s.out.SetPosition(20, 30);
  s.in.SetPosition(120, 30);
  CLineWnd* w = s.Wire(&s.out, &s.in);
  EXPECT_EQ(w->WireColour(), CPlug2::GetTypeColour(3, false));
  s.to.SetSelected(true, false);
  EXPECT_EQ(w->WireColour(), CPlug2::GetTypeColour(3, true));
  s.to.SetSelected(false, false);

  // The drawn thickness across the line: 2, then 3 when the wire is selected.
  auto thickness = [&] {
    CBitmap bitmap;
    bitmap.Create(200, 80);
    CDC dc(bitmap);
    dc.FillSolidRect(0, 0, 200, 80, RGB(255, 255, 255));
    const Rect r = w->GetRect();
    dc.SetViewportOrg(r.left, r.top);
    w->Draw(dc);
    int n = 0;
    for (int y = 0; y < 80; ++y) n += (bitmap.GetBits()[y * bitmap.StridePixels() + 70] & 0xFFFFFFu) != 0xFFFFFFu;
    return n;
  };
  EXPECT_EQ(thickness(), 2);
  s.wires[0]->SetSelected(true, false);
  EXPECT_TRUE(w->IsSelected());
  EXPECT_EQ(thickness(), 3);
  s.wires[0]->Highlight();
  EXPECT_EQ(w->WireColour(), RGB(255, 0, 0));
}

TEST(Wires, WindowGoesWithItsWire) {
  Scene s;
  s.out.SetPosition(20, 30);
  s.in.SetPosition(120, 30);
  CLineWnd* w = s.Wire(&s.out, &s.in);
  EXPECT_TRUE(s.wires[0]->HasListener(w));
  delete s.wires[0];
  s.wires.clear();
  EXPECT_TRUE(s.view.GetChildList()->empty());
}
