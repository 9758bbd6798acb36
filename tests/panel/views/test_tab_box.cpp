// The tab box ("Paged Group"): pages from "Page Names", the page each held
// object is on, the pull-back of pages beyond the last, deletion giving the
// objects back at their absolute positions, the stream, and objects
// dragged into and out of it in the editor's edit mode.
#include <gtest/gtest.h>

#include <memory>

#include "engine/registry/BuiltInModules.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "project/CPlug2.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "panel/views/CPanelBoxWnd.h"
#include "panel/views/CTonewrightView.h"
#include "panel/views/ControlGroup.h"
#include "panel/views/PanelContents.h"
#include "panel/views/TabBox.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/win/MessageSink.h"
#include "platform/win/Win32.h"
#include "project/app/doc/panel/ControlGroupOb.h"
#include "project/app/doc/panel/CPanelBox2.h"
#include "project/app/doc/panel/CTabBox.h"
#include "project/app/doc/SmallDocuments.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/panel/PanelContentsFixture.h"

namespace {

class TabBox : public tw::test::PanelContentsTest {
protected:
  void TearDown() override {
    owner.reset();
    PanelContentsTest::TearDown();
  }
  void SetUp() override {
    PanelContentsTest::SetUp();
    tw::RegisterBuiltInModules();
    tw::RegisterSmallDocumentClasses();
    root.SetDocumentServices(&panelDocument);
    box = static_cast<CTabBox*>(Type("Paged Group")->CreateDocumentObject());
    root.InsertChild(box);
    box->Init(false);
  }
  CPanelBox2* Group(const char* title, tw::Rect r) {
    auto* g = static_cast<CPanelBox2*>(Type("Panel Group")->CreateDocumentObject());
    g->SetTitle(title);
    g->SetRect(tw::VK_PANEL, r);
    root.InsertChild(g);
    return g;
  }
  // Goes before the registry the modules' pins describe themselves by.
  std::unique_ptr<CContainer> owner = std::make_unique<CContainer>();
  CContainer& root = *owner;
  CTabBox* box = nullptr;
};

TEST_F(TabBox, ANewTabBoxHasTwoPagesOnA200By100Rectangle) {
  EXPECT_EQ(box->GetRect(tw::VK_PANEL), (tw::Rect{0, 0, 200, 100}));
  EXPECT_STREQ(box->GetPageNames(), "Page 1,Page 2");
  EXPECT_EQ(box->GetTabNames(), (std::vector<CString>{"Page 1", "Page 2"}));
  EXPECT_EQ(box->GetPage(), 0);
  // Its two features are its pins.
  ASSERT_EQ(box->GetPlugCount(), 2);
  EXPECT_STREQ(box->GetPlug(0)->GetName(), "Page");
  EXPECT_STREQ(box->GetPlug(1)->GetName(), "Page Names");
}

TEST_F(TabBox, FewerPageNamesPullObjectsAndThePageBack) {
  box->SetPageNames("A,B,C");
  CPanelBox2* a = Group("a", {0, 0, 10, 10});
  CPanelBox2* b = Group("b", {0, 0, 10, 10});
  CPanelBox2* c = Group("c", {0, 0, 10, 10});
  box->Hold(a, 0);
  box->Hold(b, 1);
  box->Hold(c, 2);
  box->SetPage(2);
  box->SetPageNames("A");
  for (const CTabBox::Held& h : box->GetHeld()) EXPECT_EQ(h.page, 0) << h.object->GetTitle().str();
  EXPECT_EQ(box->GetPage(), 0);
  // No names: one page with an empty name.
  box->SetPageNames("");
  EXPECT_EQ(box->GetTabNames(), (std::vector<CString>{""}));
  // A held object that goes leaves the list.
  root.RemoveChild(b);
  delete b;
  EXPECT_EQ(box->GetHeld().size(), 2u);
}

TEST_F(TabBox, DeletingTheBoxGivesItsObjectsBackAtAbsolutePositions) {
  box->SetRect(tw::VK_PANEL, {40, 30, 240, 130});
  CPanelBox2* a = Group("a", {5, 6, 25, 26});  // relative to the box
  box->Hold(a, 1);
  box->Delete();
  EXPECT_EQ(a->GetRect(tw::VK_PANEL), (tw::Rect{45, 36, 65, 56}));
}

TEST_F(TabBox, ThePanelShowsTheObjectsOfTheCurrentPage) {
  CPanelBox2* a = Group("a", {5, 5, 60, 40});
  CPanelBox2* b = Group("b", {10, 10, 80, 50});
  box->Hold(a, 0);
  box->Hold(b, 1);
  tw::test::TestEditor ed;
  ed.top.skin = Skin("default");
  auto* wnd = new CTabBoxWnd(box);
  ed.top.AddChild(wnd, true);
  wnd->Open();
  auto shown = [&]() -> CPanelBox2* {
    if (wnd->GetChildList()->size() != 1) return nullptr;
    auto* pw = dynamic_cast<CPanelBoxWnd*>(wnd->GetChildList()->front());
    return pw ? pw->GetBox() : nullptr;
  };
  EXPECT_EQ(shown(), a);
  box->SetPage(1);
  EXPECT_EQ(shown(), b);
  box->SetPageNames("Only");  // b is pulled back to page 0 with a
  box->SetPage(0);
  wnd->ShowPage(0);
  EXPECT_EQ(wnd->GetChildList()->size(), 2u);
  wnd->Close();
}

TEST_F(TabBox, StreamedPagesAreClampedAndDuplicatesKeptOnce) {
  constexpr int32_t kVersion = 95710;
  tw::kit::ProjectStreamWriter w(kVersion);
  w.BeginContainer("Main");
  w.BeginChildren(2);
  const int32_t rect[4] = {1, 2, 30, 40};
  const uint32_t group = w.WritePanelBox2("g", rect);
  tw::kit::ModuleSpec m;
  m.cls = "CTabBox";
  m.typeId = "Paged Group";
  m.title = "Tabs";
  w.WriteModule(m);  // the module part, without pins
  w.Null();          // linked object
  for (int32_t v : {0, 0, 1, 1}) w.I32(v);
  for (int32_t v : {10, 20, 210, 120}) w.I32(v);
  w.Ref(group);
  w.I32(9);  // beyond the last page
  w.Ref(group);
  w.I32(0);  // the same object again
  w.Null();
  w.EndChildren();
  w.ContainerTail();
  std::unique_ptr<CObject> ob = tw::test::ReadProjectObject(w.Bytes(), kVersion, RUNTIME_CLASS(CContainer));
  std::unique_ptr<CContainer> main(static_cast<CContainer*>(ob.release()));
  main->Attach(nullptr);
  main->Init(true);
  CTabBox* tabs = nullptr;
  for (CDocOb* child : main->GetChildren())
    if (auto* t = dynamic_cast<CTabBox*>(child)) tabs = t;
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->GetRect(tw::VK_PANEL), (tw::Rect{10, 20, 210, 120}));
  ASSERT_EQ(tabs->GetHeld().size(), 1u);
  EXPECT_EQ(tabs->GetHeld()[0].page, 1);
}

// --- dragging objects into and out of a tab box -------------------------------------------

using platform::ui::MouseButton;
using platform::ui::Point;

// Red and blue equal: the same as a colour reference and as a pixel.
constexpr uint32_t kBlockColour = 0x408040;

// What a test panel control shows: a 30 x 20 block of one colour.
class Block : public CPaintObject {
public:
  Point GetPreferredSize() override { return {30, 20}; }
  void PaintSelf(CDC& dc) override { dc.FillSolidRect(platform::ui::ToCRect(GetClientRect()), kBlockColour); }
};

class Knob : public control_ob_base {
public:
  using control_ob_base::control_ob_base;
  void AddPanelContents(CVisualOb* frame) override { frame->AddOwnedChild(new Block, false); }
};

// A panel in the plug-in's own top view, in edit mode: the knobs a and b
// at (20, 20) and (20, 60), a tab box at (100, 50)-(300, 150). The tab box
// is the newest module, so its frame opens first.
class TabBoxDrag : public tw::test::PanelContentsTest {
protected:
  void SetUp() override {
    PanelContentsTest::SetUp();
    tw::RegisterBuiltInModules();
    tw::RegisterSmallDocumentClasses();
    root.SetDocumentServices(&panelDocument);
    Register("Knob", 0x80, nullptr, 0);
    ModuleRegistry::Instance().BindFactories(
        CString("Knob"), [](Module_Info* t) -> CDocOb* { return new Knob(t); }, nullptr);
    Skin("default");
    a = AddKnob("a", 20, 20);
    b = AddKnob("b", 20, 60);
    box = AddTabBox({100, 50, 300, 150});
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
  }
  void TearDown() override {
    CloseEditor();
    platform::MessageSink::Drain();
    platform::MessageSink::SetEchoToStderr(true);
    owner.reset();
    PanelContentsTest::TearDown();
  }
  Knob* AddKnob(const char* title, int x, int y) {
    auto* k = static_cast<Knob*>(Type("Knob")->CreateDocumentObject());
    k->SetTitle(title);
    root.InsertChild(k);
    k->Init(false);
    k->SetRect(tw::VK_PANEL, {x, y, x + 30, y + 20});
    return k;
  }
  CTabBox* AddTabBox(tw::Rect r) {
    auto* t = static_cast<CTabBox*>(Type("Paged Group")->CreateDocumentObject());
    root.InsertChild(t);
    t->Init(false);
    t->SetRect(tw::VK_PANEL, r);
    return t;
  }
  void OpenEditor() {
    view = std::make_unique<CTonewrightViewVST>();
    view->SetOwner(&root);
    view->CVisualOb::SetRect({0, 0, 400, 300});
    ctx = platform::ui::Context::CreateHeadless();
    root.OpenPanel(view.get());
    ASSERT_TRUE(view->CreateWindow(*ctx));
    view->GetVisualState()->editMode = true;
    platform::MessageSink::Drain();  // the scratch skin has no background image
  }
  void CloseEditor() {
    if (!view) return;
    view->Close();
    view->DeleteOwnedChildren();
    view.reset();
    ctx.reset();
  }
  CVisualOb* Contents() { return view->GetChild(); }
  // The object of module m among ob's children, or null.
  static CVisualOb* ObjectOf(CVisualOb* ob, CDocOb* m) {
    for (CVisualOb* child : *ob->GetChildList())
      if (static_cast<CDocOb*>(child->GetOwner()) == m) return child;
    return nullptr;
  }
  CTabBoxWnd* PagesOf(CTabBox* t) {
    auto* frame = dynamic_cast<control_frame2*>(ObjectOf(Contents(), t));
    return frame ? dynamic_cast<CTabBoxWnd*>(frame->GetChild()) : nullptr;
  }
  void Drag(Point from, Point to, unsigned modifiers = platform::ui::kModNone) {
    platform::ui::HeadlessBackend& h = *ctx->Headless();
    h.InjectMouseDown(*ctx, MouseButton::Left, from, modifiers);
    h.InjectMouseMove(*ctx, to, modifiers);
    h.InjectMouseUp(*ctx, MouseButton::Left, to, modifiers);
  }
  uint32_t PixelAt(int x, int y) {
    ctx->PaintPending();
    cairo_surface_t* image = ctx->Headless()->Snapshot(*ctx);
    const uint32_t pixel = platform::ui::HeadlessBackend::PixelAt(image, x, y) & 0xFFFFFF;
    cairo_surface_destroy(image);
    return pixel;
  }
  std::vector<std::pair<CDocOb*, int32_t>> Held(CTabBox* t) {
    std::vector<std::pair<CDocOb*, int32_t>> held;
    for (const CTabBox::Held& h : t->GetHeld()) held.emplace_back(h.object, h.page);
    return held;
  }

  std::unique_ptr<CContainer> owner = std::make_unique<CContainer>();
  CContainer& root = *owner;
  Knob* a = nullptr;
  Knob* b = nullptr;
  CTabBox* box = nullptr;
  std::unique_ptr<platform::ui::Context> ctx;
  std::unique_ptr<CTonewrightViewVST> view;
};

TEST_F(TabBoxDrag, TwoSelectedObjectsDroppedOnTheBoxJoinThePageShownAndShowOnlyInside) {
  box->SetPage(1);
  OpenEditor();
  ASSERT_NE(PagesOf(box), nullptr);
  EXPECT_EQ(box->GetRect(tw::VK_PANEL), (tw::Rect{100, 50, 300, 150}));
  // Pick a, add b with Ctrl and drag both by (120, 40): b lands at (140,
  // 100) and a at (140, 60), wholly inside the box.
  ctx->Headless()->InjectClick(*ctx, MouseButton::Left, {35, 30});
  Drag({35, 70}, {155, 110}, platform::ui::kModCtrl);
  EXPECT_TRUE(a->IsSelected() && b->IsSelected());
  EXPECT_EQ(Held(box), (std::vector<std::pair<CDocOb*, int32_t>>{{b, 1}, {a, 1}}));
  EXPECT_EQ(a->GetRect(tw::VK_PANEL), (tw::Rect{40, 10, 70, 30}));
  EXPECT_EQ(b->GetRect(tw::VK_PANEL), (tw::Rect{40, 50, 70, 70}));
  EXPECT_EQ(ObjectOf(Contents(), a), nullptr);
  EXPECT_EQ(ObjectOf(Contents(), b), nullptr);
  EXPECT_NE(ObjectOf(PagesOf(box), a), nullptr);
  EXPECT_NE(ObjectOf(PagesOf(box), b), nullptr);
  EXPECT_EQ(PixelAt(155, 70), kBlockColour);
  // Another page hides them.
  box->SetPage(0);
  EXPECT_NE(PixelAt(155, 70), kBlockColour);
  box->SetPage(1);
  EXPECT_EQ(PixelAt(155, 70), kBlockColour);
  // Opened again, the panel shows them in the box only.
  CloseEditor();
  OpenEditor();
  EXPECT_EQ(ObjectOf(Contents(), a), nullptr);
  EXPECT_EQ(ObjectOf(Contents(), b), nullptr);
  EXPECT_EQ(PagesOf(box)->GetChildList()->size(), 2u);
  EXPECT_EQ(PixelAt(155, 110), kBlockColour);
}

TEST_F(TabBoxDrag, AnObjectDraggedOutOfTheBoxGoesBackToTheViewAtItsAbsolutePosition) {
  box->Hold(a, 0);
  box->Hold(b, 0);
  a->SetRect(tw::VK_PANEL, {40, 10, 70, 30});
  b->SetRect(tw::VK_PANEL, {40, 50, 70, 70});
  OpenEditor();
  ASSERT_EQ(PagesOf(box)->GetChildList()->size(), 2u);
  // A press on a inside the box picks up a, not the box.
  Drag({155, 70}, {35, 30});
  EXPECT_TRUE(a->IsSelected());
  EXPECT_FALSE(b->IsSelected() || box->IsSelected());
  EXPECT_EQ(Held(box), (std::vector<std::pair<CDocOb*, int32_t>>{{b, 0}}));
  EXPECT_EQ(a->GetRect(tw::VK_PANEL), (tw::Rect{20, 20, 50, 40}));
  EXPECT_NE(ObjectOf(Contents(), a), nullptr);
  EXPECT_EQ(ObjectOf(PagesOf(box), a), nullptr);
  EXPECT_EQ(PixelAt(35, 30), kBlockColour);
  // Dropped inside the box, an object stays held where it was dropped.
  Drag({155, 110}, {175, 120});
  EXPECT_EQ(Held(box), (std::vector<std::pair<CDocOb*, int32_t>>{{b, 0}}));
  EXPECT_EQ(b->GetRect(tw::VK_PANEL), (tw::Rect{60, 60, 90, 80}));
  // Dragging the box moves it with what it holds.
  Drag({250, 60}, {260, 70});
  EXPECT_EQ(box->GetRect(tw::VK_PANEL), (tw::Rect{110, 60, 310, 160}));
  EXPECT_EQ(PixelAt(185, 130), kBlockColour);
}

TEST_F(TabBoxDrag, ATabBoxDroppedIntoATabBoxStopsTheDropWithOneError) {
  // In the view's order: a, the inner box, c - all selected, all inside.
  Knob* c = AddKnob("c", 250, 110);
  CTabBox* inner = AddTabBox({150, 60, 210, 100});
  a->SetRect(tw::VK_PANEL, {110, 60, 140, 80});
  OpenEditor();
  for (CDocOb* m : std::initializer_list<CDocOb*>{c, inner, a}) {
    m->SetSelected(true, false);
    ObjectOf(Contents(), m)->BringToFront();
  }
  // A press and release on a drops the selection where it is.
  ctx->Headless()->InjectClick(*ctx, MouseButton::Left, {125, 70});
  const std::vector<platform::PendingMessage> shown = platform::MessageSink::Drain();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, CTabBoxWnd::kNestedError);
  EXPECT_EQ(shown[0].flags & MB_ICONERROR, MB_ICONERROR);
  EXPECT_EQ(Held(box), (std::vector<std::pair<CDocOb*, int32_t>>{{a, 0}}));
  EXPECT_TRUE(Held(inner).empty());
  EXPECT_NE(ObjectOf(Contents(), inner), nullptr);
  EXPECT_NE(ObjectOf(Contents(), c), nullptr);
  EXPECT_EQ(inner->GetRect(tw::VK_PANEL), (tw::Rect{150, 60, 210, 100}));
  EXPECT_EQ(c->GetRect(tw::VK_PANEL), (tw::Rect{250, 110, 280, 130}));
}

TEST_F(TabBoxDrag, CtrlTogglesTheSelectionAndAPlainPressSelectsOneObject) {
  OpenEditor();
  ctx->Headless()->InjectClick(*ctx, MouseButton::Left, {35, 30});
  ctx->Headless()->InjectClick(*ctx, MouseButton::Left, {35, 70}, platform::ui::kModCtrl);
  EXPECT_TRUE(a->IsSelected() && b->IsSelected());
  // Ctrl on a selected object deselects it and moves nothing.
  Drag({35, 70}, {60, 90}, platform::ui::kModCtrl);
  EXPECT_FALSE(b->IsSelected());
  EXPECT_EQ(b->GetRect(tw::VK_PANEL), (tw::Rect{20, 60, 50, 80}));
  // A plain press on an unselected object selects it alone.
  ctx->Headless()->InjectClick(*ctx, MouseButton::Left, {35, 70});
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  // Outside edit mode presses reach the controls, nothing is picked up.
  view->GetVisualState()->editMode = false;
  Drag({35, 30}, {60, 40});
  EXPECT_FALSE(a->IsSelected());
  EXPECT_EQ(a->GetRect(tw::VK_PANEL), (tw::Rect{20, 20, 50, 40}));
}

}  // namespace
