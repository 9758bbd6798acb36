// Window-backed objects in the headless back end: the tile painter, the
// invalidation chain to the window, routing of input, and one input state
// per editor.
#include <gtest/gtest.h>
#include <cairo.h>

#include <memory>

#include "tests/panel/VisualFixture.h"
#include "panel/PanelFactories.h"
#include "panel/views/CGraphicWnd.h"
#include "panel/views/CHostWnd.h"
#include "platform/ui/Context.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Input.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "project/FileVersion.h"
#include "project/app/doc/panel/CGraphicObject.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/project/FakeParameter.h"

using namespace visual_test;
using platform::ui::Context;
using platform::ui::HeadlessBackend;
using platform::ui::MouseButton;

namespace {

// Records every draw: the viewport origin and the clip box of the tile.
// Paints the part of the clip box left of paintRight in a colour of its own
// per tile, so a snapshot shows the tiles.
class Probe : public Ob {
public:
  using Ob::Ob;
  struct DrawCall {
    CPoint origin;
    CRect clip;
  };
  std::vector<DrawCall> calls;
  int paintRight = 1 << 20;

  void PaintSelf(CDC& dc) override {
    CRect clip = dc.GetClipBox();
    calls.push_back({dc.GetViewportOrg(), clip});
    static const COLORREF colours[] = {RGB(200, 60, 60), RGB(60, 160, 60), RGB(60, 60, 200), RGB(200, 160, 40)};
    CRect part(clip.left, clip.top, std::min<int>(clip.right, paintRight), clip.bottom);
    if (part.right > part.left) dc.FillSolidRect(part, colours[calls.size() % 4]);
  }
};

struct Editor {
  std::unique_ptr<Context> ctx = Context::CreateHeadless({100, 50});
  CHostWnd top;
  explicit Editor(Rect r = {0, 0, 300, 200}) {
    top.CVisualOb::SetRect(r);
    EXPECT_TRUE(top.CreateTop(*ctx));
  }
  ~Editor() { top.Close(); }
  HeadlessBackend& Headless() { return *ctx->Headless(); }
};

}  // namespace

TEST(WndOb, TilePainterPaintsTheUpdateAreaTileByTile) {
  Editor ed;
  auto* probe = new Probe({0, 0, 300, 200});
  ed.top.AddOwnedChild(probe, false);
  ed.top.Open();
  ed.ctx->PaintPending();
  probe->calls.clear();

  ed.top.InvalidateRect({130, 5, 300, 140});
  ed.ctx->PaintPending();
  // Tiles start at multiples of 4 below the area, step 128, and are
  // clipped to the area: the last column is 44 pixels wide.
  ASSERT_EQ(probe->calls.size(), 4u);
  struct Expect {
    int x, y;
    CRect clip;
  } expect[] = {
      {128, 4, CRect(130, 5, 256, 132)},
      {256, 4, CRect(256, 5, 300, 132)},
      {128, 132, CRect(130, 132, 256, 140)},
      {256, 132, CRect(256, 132, 300, 140)},
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(probe->calls[i].origin, CPoint(-expect[i].x, -expect[i].y)) << i;
    EXPECT_EQ(probe->calls[i].clip, expect[i].clip) << i;
  }
  EXPECT_EQ(probe->calls[1].clip.Width(), 44);

  cairo_surface_t* image = ed.Headless().Snapshot(*ed.ctx);
  ASSERT_NE(image, nullptr);
  // Inside the area the tiles' colours; outside it the first paint's.
  EXPECT_EQ(HeadlessBackend::PixelAt(image, 140, 10), 0x3CA03Cu);   // tile 1
  EXPECT_EQ(HeadlessBackend::PixelAt(image, 299, 139), 0xC83C3Cu);  // tile 4
  cairo_surface_destroy(image);
  const std::string path = std::string(TW_BINARY_DIR) + "/tests/panel/tile_painting.png";
  EXPECT_TRUE(ed.Headless().SavePng(*ed.ctx, path));
}

TEST(WndOb, PixelsNoChildPaintsShowTheWindowColour) {
  // The child covers only x < 200: the tile at x = 128 would otherwise keep
  // the colour the tile at x = 0 left in the shared bitmap.
  Editor ed;
  auto* probe = new Probe({0, 0, 300, 200});
  probe->paintRight = 200;
  ed.top.AddOwnedChild(probe, false);
  ed.top.Open();
  ed.ctx->PaintPending();
  cairo_surface_t* image = ed.Headless().Snapshot(*ed.ctx);
  uint32_t window = platform::ui::GetSysColor(platform::ui::COLOR_WINDOW);
  uint32_t windowRgb = ((window & 0xFF) << 16) | (window & 0xFF00) | ((window >> 16) & 0xFF);
  EXPECT_EQ(HeadlessBackend::PixelAt(image, 210, 10), windowRgb);
  EXPECT_EQ(HeadlessBackend::PixelAt(image, 260, 150), windowRgb);
  EXPECT_NE(HeadlessBackend::PixelAt(image, 190, 10), windowRgb);
  cairo_surface_destroy(image);
}

TEST(WndOb, InvalidationFromAGrandchildReachesTheWindow) {
  Editor ed;
  auto* child = new Ob({10, 10, 60, 60});
  auto* grandchild = new Ob({5, 5, 20, 20});
  child->AddOwnedChild(grandchild, false);
  ed.top.AddOwnedChild(child, false);
  ed.top.Open();
  ed.ctx->PaintPending();
  grandchild->InvalidateRect({0, 0, 2, 2});
  EXPECT_EQ(ed.top.GetUpdateRect(), (Rect{15, 15, 17, 17}));
  // Moving an open object repaints the old and the new place.
  ed.ctx->PaintPending();
  child->SetRect({30, 10, 80, 60});
  EXPECT_EQ(ed.top.GetUpdateRect(), (Rect{10, 10, 80, 60}));
}

TEST(WndOb, MouseReachesTheObjectUnderItInItsOwnCoordinates) {
  Editor ed;
  auto* panel = new Ob({20, 20, 120, 120});
  auto* knob = new Ob({10, 10, 30, 30});
  panel->AddOwnedChild(knob, false);
  ed.top.AddOwnedChild(panel, false);
  ed.top.Open();
  uint32_t now = 1000;
  ed.ctx->SetClock([&] { return now; });
  ed.Headless().InjectClick(*ed.ctx, MouseButton::Left, {35, 35});
  EXPECT_EQ(knob->presses, 1);
  EXPECT_EQ(panel->presses, 0);
  // Clicked again 150 ms later: the object's own double-click rule.
  now += 150;
  ed.Headless().InjectMouseDown(*ed.ctx, MouseButton::Left, {36, 35});
  EXPECT_EQ(knob->doubleClicks, 1);
}

TEST(WndOb, ContextMenuGoesToTheObjectUnderTheClickAndItsOwner) {
  Module module;  // outlives the tree that shows it
  module.rect = {10, 10, 50, 50};
  Editor ed;
  auto* ob = new Ob({}, &module);
  ed.top.AddOwnedChild(ob, false);
  ed.top.Open();
  ed.Headless().QueueMenuAnswer(7);
  ed.Headless().InjectClick(*ed.ctx, MouseButton::Right, {20, 20});
  ASSERT_EQ(ed.Headless().ShownMenus().size(), 1u);
  EXPECT_EQ(ed.Headless().ShownMenus()[0].screen, (Point{120, 70}));
  EXPECT_EQ(module.commands, std::vector<int>{7});
  // Nothing under the click: no menu.
  ed.Headless().InjectClick(*ed.ctx, MouseButton::Right, {200, 150});
  EXPECT_EQ(ed.Headless().ShownMenus().size(), 1u);
}

// With no answer waiting, the menu stays open and the call returns, so the
// host's event loop runs; the choice reaches the object when it is made, and
// nobody when the object or the editor went meanwhile.
TEST(WndOb, AContextMenuStaysOpenWithoutHoldingTheCallerAndItsChoiceComesLater) {
  Module module;
  module.rect = {10, 10, 50, 50};
  {
    Editor ed;
    ed.top.AddOwnedChild(new Ob({}, &module), false);
    ed.top.Open();
    ed.Headless().InjectClick(*ed.ctx, MouseButton::Right, {20, 20});
    ASSERT_TRUE(ed.Headless().MenuOpen());
    EXPECT_TRUE(module.commands.empty());
    ed.Headless().InjectKeyDown(*ed.ctx, platform::ui::VK_DOWN);
    ed.Headless().InjectKeyDown(*ed.ctx, platform::ui::VK_RETURN);
    EXPECT_FALSE(ed.Headless().MenuOpen());
    EXPECT_EQ(module.commands, std::vector<int>{7});

    // The object goes while its menu is open: the choice goes nowhere.
    auto* doomed = new Ob({}, &module);
    ed.top.AddOwnedChild(doomed, true);
    ed.Headless().InjectClick(*ed.ctx, MouseButton::Right, {20, 20});
    ASSERT_TRUE(ed.Headless().MenuOpen());
    ed.top.RemoveChild(doomed);
    delete doomed;
    ed.Headless().CloseMenu(7);
    EXPECT_EQ(module.commands, std::vector<int>{7});

    // The editor closes while the menu is open.
    ed.Headless().InjectClick(*ed.ctx, MouseButton::Right, {20, 20});
    ASSERT_TRUE(ed.Headless().MenuOpen());
    ed.top.Close();
    ed.Headless().CloseMenu(7);
  }
  EXPECT_EQ(module.commands, std::vector<int>{7});
}

TEST(WndOb, TwoEditorsKeepTheirOwnFocusCaptureAndMenuTarget) {
  Module moduleA;
  moduleA.rect = {0, 0, 10, 10};
  Editor a, b;
  auto* obA = new Ob({}, &moduleA);
  auto* obB = new Ob({0, 0, 10, 10});
  a.top.AddOwnedChild(obA, false);
  b.top.AddOwnedChild(obB, false);
  a.top.Open();
  b.top.Open();
  ASSERT_NE(a.top.GetVisualState(), b.top.GetVisualState());
  EXPECT_EQ(obA->GetVisualState(), a.top.GetVisualState());

  obA->SetFocus();
  obB->SetCapture();
  platform::ui::Menu menu;
  obA->OnContextMenu(menu, 1, 1);
  EXPECT_EQ(a.top.GetVisualState()->focus, obA);
  EXPECT_EQ(b.top.GetVisualState()->focus, nullptr);
  EXPECT_EQ(b.top.GetVisualState()->capture, obB);
  EXPECT_EQ(a.top.GetVisualState()->capture, nullptr);
  EXPECT_EQ(a.top.GetVisualState()->menuTarget, obA);
  EXPECT_EQ(b.top.GetVisualState()->menuTarget, nullptr);
  // Keys go to each editor's own focus.
  a.Headless().InjectKeyDown(*a.ctx, 'Q');
  b.Headless().InjectKeyDown(*b.ctx, 'W');
  EXPECT_EQ(obA->keys, std::vector<std::string>{"down 81"});
  EXPECT_TRUE(obB->keys.empty());
}

TEST(WndOb, WindowBackedChildGetsItsWindowInTheHost) {
  Editor ed;
  auto* frame = new Ob({40, 30, 200, 150});
  auto* inner = new CHostWnd;
  inner->CVisualOb::SetRect({10, 20, 60, 70});
  frame->AddOwnedChild(inner, false);
  ed.top.AddOwnedChild(frame, false);
  ed.top.Open();
  ASSERT_NE(inner->GetWnd(), nullptr);
  EXPECT_EQ(inner->platform::ui::Window::GetParent(), &ed.top);
  EXPECT_EQ(inner->platform::ui::Window::GetRect(), (Rect{50, 50, 100, 100}));
  // A screen point: the host window's origin plus the window's place.
  EXPECT_EQ(inner->LocalToHost({1, 2}), (Point{151, 102}));
  frame->MoveBy(5, 0);
  EXPECT_EQ(inner->platform::ui::Window::GetRect(), (Rect{55, 50, 105, 100}));
  // Closing deletes the owned objects, and their windows leave the host.
  ed.top.Close();
  EXPECT_TRUE(ed.top.Children().empty());
}

TEST(WndOb, TileIsSharedByAllWindowObjects) {
  int before = CWndOb::TileUsers();
  {
    auto a = std::make_unique<CHostWnd>();
    auto b = std::make_unique<CHostWnd>();
    EXPECT_EQ(CWndOb::TileUsers(), before + 2);
    ASSERT_NE(CWndOb::SharedTile(), nullptr);
    EXPECT_EQ(CWndOb::SharedTile()->GetWidth(), CWndOb::kTileSize);
  }
  EXPECT_EQ(CWndOb::TileUsers(), before);
  if (before == 0) {
    EXPECT_EQ(CWndOb::SharedTile(), nullptr);
  }
}

TEST(WndOb, ToolTipNamesOneToolPerObjectWithTheFlag) {
  Editor ed;
  auto* plain = new Ob({0, 0, 50, 50});
  auto* tipped = new Ob({60, 0, 110, 50});
  tipped->SetFlags(VOF_HAS_TOOLTIP | VOF_HINT_FROM_PARENT, true);
  ed.top.AddOwnedChild(plain, false);
  ed.top.AddOwnedChild(tipped, false);
  ed.top.Open();
  EXPECT_EQ(ed.top.HostToolHitTest(10, 10), -1);
  intptr_t tool = ed.top.HostToolHitTest(70, 10);
  EXPECT_NE(tool, -1);
  EXPECT_EQ(ed.top.HostToolHitTest(100, 40), tool);
  EXPECT_EQ(ed.top.HostToolTipText(10, 10), CString());
}

namespace {

// An object with a hint of its own.
class Hinted : public Ob {
public:
  Hinted(Rect r, const char* hint) : Ob(r), hint_(hint) { SetFlags(VOF_HAS_TOOLTIP, true); }
  CString GetHint() override { return hint_; }

private:
  CString hint_;
};

// A window-backed object that takes the mouse and has a hint.
class HintedGraphic : public CGraphicWnd {
public:
  explicit HintedGraphic(Rect r) {
    CVisualOb::SetRect(r);
    SetFlags(VOF_HAS_TOOLTIP, true);
  }
  bool IsMouseTarget() override { return true; }
  CString GetHint() override { return "Graphic"; }
};

// A parameter of data type 0 with an enum list.
class ListParameter : public tw::test::TextParameter {
public:
  explicit ListParameter(const char* list) : TextParameter("List"), list_(list) {}
  CString GetEnumList() override { return list_; }
  int32_t GetDataType() override { return 0; }

private:
  CString list_;
};

}  // namespace

TEST(WndOb, ToolTipsOfObjectsWrapAt128PixelsAlsoOverChildWindows) {
  Editor ed;
  ed.ctx->SetToolTipDelay(0);
  ed.top.AddOwnedChild(new Hinted({60, 0, 110, 50}, "Cutoff frequency of the filter"), false);
  auto* graphic = new HintedGraphic({150, 100, 250, 180});
  ed.top.AddOwnedChild(graphic, false);
  ed.top.Open();
  ASSERT_NE(graphic->GetWnd(), nullptr);
  EXPECT_FALSE(graphic->GetStyle() & platform::ui::kStyleToolTips);

  struct Case {
    Point at;
    const char* tip;
  } cases[] = {{{70, 10}, "Cutoff frequency of the filter"}, {{160, 110}, "Graphic"}, {{10, 10}, ""}};
  for (const Case& c : cases) {
    ed.Headless().InjectMouseMove(*ed.ctx, {0, 190});  // away from every tool
    ed.Headless().InjectMouseMove(*ed.ctx, c.at);
    ed.ctx->Pump();
    EXPECT_EQ(ed.Headless().ToolTip(), c.tip) << c.at.x << "," << c.at.y;
    if (*c.tip) {
      EXPECT_EQ(ed.Headless().ToolTipMaxWidth(), CWndOb::kToolTipMaxWidth);
    }
  }
  // Over the child window the host names the same tool as at any other
  // point of that object; outside the client area there is no text.
  EXPECT_EQ(ed.top.HostToolHitTest(160, 110), ed.top.HostToolHitTest(249, 179));
  EXPECT_EQ(ed.top.HostToolTipText(300, 10), CString());
  EXPECT_EQ(ed.top.HostToolTipText(-1, 10), CString());
}

TEST(WndOb, ListMenuOffersEveryValueAndSendsTheChosenOneToItsOwner) {
  Module module;
  module.rect = {10, 10, 50, 50};
  Editor ed;
  auto* ob = new Ob({}, &module);
  ed.top.AddOwnedChild(ob, false);
  ed.top.Open();
  HeadlessBackend& hl = ed.Headless();

  ListParameter abc("a,b,c");
  hl.QueueMenuAnswer(kListMenuFirstId + 2);
  ob->ShowListMenu(130, 80, &abc);
  ASSERT_EQ(hl.ShownMenus().size(), 1u);
  const platform::ui::Menu& menu = hl.ShownMenus()[0].menu;
  ASSERT_EQ(menu.GetMenuItemCount(), 3);
  const char* texts[] = {"1:a", "2:b", "3:c"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(menu.Items()[i].text, texts[i]);
    EXPECT_EQ(menu.Items()[i].id, static_cast<unsigned>(kListMenuFirstId + i));
  }
  EXPECT_EQ(hl.ShownMenus()[0].screen, (Point{130, 80}));
  EXPECT_EQ(ed.top.GetVisualState()->menuTarget, ob);
  EXPECT_EQ(module.commands, std::vector<int>{kListMenuFirstId + 2});

  // The ids are the values: a list that names 2 and 5 offers 0 .. 5, the
  // unnamed values with an empty name.
  ListParameter sparse("two=2,five=5");
  ob->ShowListMenu(0, 0, &sparse);
  const platform::ui::Menu& second = hl.ShownMenus()[1].menu;
  ASSERT_EQ(second.GetMenuItemCount(), 6);
  EXPECT_EQ(second.Items()[2].text, "3:two");
  EXPECT_EQ(second.Items()[3].text, "4:");
  EXPECT_EQ(second.Items()[5].id, static_cast<unsigned>(kListMenuFirstId + 5));

  // A range from a project may be huge: the menu ends at the last id the
  // views route. Nothing chosen: no command.
  ListParameter range("range 0,2000000000");
  ob->ShowListMenu(0, 0, &range);
  EXPECT_EQ(hl.ShownMenus()[2].menu.GetMenuItemCount(), kListMenuLastId - kListMenuFirstId + 1);
  EXPECT_EQ(hl.ShownMenus()[2].menu.Items().back().text, "201:200");
  EXPECT_EQ(module.commands.size(), 1u);
}

TEST(WndOb, GraphicObjectsGetTheirWindowThroughThePanelsFactory) {
  tw::RegisterOldGraphicClasses();
  tw::kit::GraphicSpec spec;
  spec.id = 4;
  const int32_t rect[4] = {20, 30, 120, 90};
  std::copy(std::begin(rect), std::end(rect), spec.rect);
  tw::kit::ProjectStreamWriter w(9);
  w.WriteOldPanelBox(spec, "Box");
  std::vector<uint8_t> bytes = w.Bytes();
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  std::unique_ptr<CGraphicObject> doc;
  {
    tw::ScopedArchiveVersion version(9);
    doc.reset(static_cast<CGraphicObject*>(ar.ReadNewObject(RUNTIME_CLASS(CGraphicObject))));
  }
  ASSERT_NE(doc, nullptr);

  EXPECT_EQ(doc->CreateVisualObject(nullptr), nullptr);
  tw::panel::PanelServices panel;
  CVisualOb* visual = doc->CreateVisualObject(panel.GetVisualFactory());
  auto* graphic = dynamic_cast<CGraphicWnd*>(visual);
  ASSERT_NE(graphic, nullptr);
  EXPECT_EQ(graphic->GetGraphicObject(), doc.get());
  EXPECT_EQ(graphic->CVisualOb::GetRect(), (Rect{20, 30, 120, 90}));

  // Opened under a host it is a child window there, showing the window
  // colour.
  Editor ed;
  auto* frame = new Ob({5, 5, 200, 150});
  frame->AddOwnedChild(graphic, false);
  ed.top.AddOwnedChild(frame, false);
  ed.top.Open();
  ASSERT_NE(graphic->GetWnd(), nullptr);
  EXPECT_EQ(graphic->platform::ui::Window::GetParent(), &ed.top);
  EXPECT_EQ(graphic->platform::ui::Window::GetRect(), (Rect{25, 35, 125, 95}));
  ed.ctx->PaintPending();
  cairo_surface_t* image = ed.Headless().Snapshot(*ed.ctx);
  uint32_t window = platform::ui::GetSysColor(platform::ui::COLOR_WINDOW);
  uint32_t windowRgb = ((window & 0xFF) << 16) | (window & 0xFF00) | ((window >> 16) & 0xFF);
  EXPECT_EQ(HeadlessBackend::PixelAt(image, 60, 60), windowRgb);
  cairo_surface_destroy(image);
  ed.top.Close();
  EXPECT_EQ(ed.top.Children().size(), 0u);
}
