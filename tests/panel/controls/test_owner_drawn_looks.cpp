// The looks module families register with the panel: a drawing area is
// painted by the painter of its owner's own class, else by that of the
// latest registered class it derives from; registering a class again
// replaces its painter;
// frames get the widgets registered for their module's class the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panel/controls/SelfDrawingControls.h"
#include "platform/gfx/CDC.h"
#include "project/CUG.h"
#include "project/ui/OwnerDrawnServices.h"
#include "tests/panel/PanelContentsFixture.h"

namespace {

using tw::test::TestEditor;

std::vector<std::string> g_calls;

// A self-drawing module that asks the panel to paint it, as the modules do.
class Shape : public CUG, public hasOwnerDrawn {
public:
  Shape() : hasOwnerDrawn(this, true) {}
  void OnPaint(CVisualOb* area, CDC& dc) override { tw::PaintOwnerDrawn(this, area, dc); }
  void GetSize(int32_t& w, int32_t& h) override {
    w = 40;
    h = 20;
  }
};
class Curve : public Shape {};
class Spline : public Curve {};  // no look of its own
class Other : public Shape {};   // for the replacement case

template <class T>
void Record(T&, SkinInfo*, CDC&, int w, int h) {
  g_calls.push_back(std::string(typeid(T).name()) + " " + std::to_string(w) + "x" + std::to_string(h));
}
std::string Painted(const std::type_info& type) { return std::string(type.name()) + " 40x20"; }

class OwnerDrawnLooks : public tw::test::PanelContentsTest {
protected:
  void SetUp() override {
    PanelContentsTest::SetUp();
    g_calls.clear();
  }
  // Opens the module's area in an editor, paints it and answers the
  // painter that ran ("" for none; every paint must take the same one).
  std::string Paint(Shape& shape) {
    Served(&shape);
    g_calls.clear();
    TestEditor ed;
    CVisualOb* host = shape.hasOwnerDrawn::CreateVisualObject(&ed.top);
    if (!host) return "no host";
    host->SetRect({0, 0, 40, 20});
    ed.top.Open();
    ed.Snapshot();
    for (const std::string& call : g_calls)
      if (call != g_calls.front()) return "mixed";
    return g_calls.empty() ? std::string() : g_calls.front();
  }
};

TEST_F(OwnerDrawnLooks, TheOwnClassWinsOverItsBaseWhateverTheOrderOfRegistration) {
  // The derived class registers first: a later base must not take over.
  tw::panel::RegisterOwnerDrawnPainter<Curve>(&Record<Curve>);
  tw::panel::RegisterOwnerDrawnPainter<Shape>(&Record<Shape>);
  Curve curve;
  Shape shape;
  EXPECT_EQ(Paint(curve), Painted(typeid(Curve)));
  EXPECT_EQ(Paint(shape), Painted(typeid(Shape)));
}

TEST_F(OwnerDrawnLooks, AClassWithoutALookTakesTheLatestRegisteredBase) {
  tw::panel::RegisterOwnerDrawnPainter<Shape>(&Record<Shape>);
  tw::panel::RegisterOwnerDrawnPainter<Curve>(&Record<Curve>);
  Spline spline;
  EXPECT_EQ(Paint(spline), Painted(typeid(Curve)));
}

TEST_F(OwnerDrawnLooks, RegisteringAClassAgainReplacesItsPainter) {
  tw::panel::RegisterOwnerDrawnPainter<Other>([](Other&, SkinInfo*, CDC&, int, int) { g_calls.push_back("first"); });
  tw::panel::RegisterOwnerDrawnPainter<Other>(&Record<Other>);
  Other other;
  EXPECT_EQ(Paint(other), Painted(typeid(Other)));
}

TEST_F(OwnerDrawnLooks, FramesGetTheWidgetsOfTheirModulesClassOrItsBase) {
  tw::panel::RegisterFrameWidgets<Curve>(
      [](Curve&, CVisualOb* frame) { g_calls.push_back(frame ? "curve widgets" : "no frame"); });
  TestEditor ed;
  Spline spline;
  Shape shape;
  Served(&spline);
  Served(&shape);
  tw::AddFrameWidgets(&spline, &ed.top);
  tw::AddFrameWidgets(&shape, &ed.top);  // no widgets for a plain shape
  EXPECT_EQ(g_calls, (std::vector<std::string>{"curve widgets"}));
}

}  // namespace
