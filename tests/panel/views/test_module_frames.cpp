// A container's panel contents built from a project: module frames with
// their titles, group boxes drawn from the skin's "lines" image, modules
// that the panel does not show, and the frames and wires of the structure
// view.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "panel/widgets/CGroup.h"
#include "panel/widgets/CMyTextLabel.h"
#include "panel/widgets/MultiLine.h"
#include "panel/views/CPanelBoxWnd.h"
#include "panel/views/CPlugWnd.h"
#include "panel/views/CUGWndTitle.h"
#include "panel/views/Ctl_Wnd.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "project/CPlug2.h"
#include "project/FileVersion.h"
#include "project/LoadScope.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CLine2.h"
#include "project/app/doc/panel/CPanelBox2.h"
#include "project/app/doc/CUG2.h"
#include "tests/kit/PngWriter.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/panel/PanelContentsFixture.h"

namespace {

using tw::kit::ModuleSpec;
using tw::kit::PinSpec;
using tw::kit::ProjectStreamWriter;
using tw::test::TestEditor;

constexpr int32_t kVersion = 95710;
constexpr int32_t kBoxRect[4] = {40, 50, 240, 170};
constexpr COLORREF kTitleColour = RGB(0, 0, 192);  // what the style file's "#C00000" gives

// The "lines" image: a 16 x 16 frame, line ends 4 long, lines 4 thick
// (20 x 20 pixels), every pixel a colour of its own position.
uint32_t LinesPixel(int x, int y) { return 0xFF000000u | uint32_t(x * 12) << 16 | uint32_t(y * 12) << 8 | 0x40u; }

std::vector<uint8_t> LinesPng(int width, int height) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(LinesPixel(x, y));
  return tw::kit::EncodePngRgba(width, height, pixels);
}

class ModuleFrameTest : public tw::test::PanelContentsTest {
protected:
  void SetUp() override {
    PanelContentsTest::SetUp();
    folder.PutText("green/global.txt",
                   "FONT_CATEGORY control_label\nfont-color #C00000\nfont-size 14\n"
                   "FONT_CATEGORY panel_group\nfont-color #303030\nfont-size 13\n");
    folder.Put("green/lines.png", LinesPng(20, 20));
    folder.PutText("green/lines.txt", "frame_size 16,16\nline_end_length 4\n");
  }

  // A root container "Main" (skin "green") holding a "Framed" module titled
  // "Osc Frame", a "Hidden" one and the group box "Knobs".
  static std::vector<uint8_t> Project(uint8_t hideSpare = 0) {
    ProjectStreamWriter w(kVersion);
    w.BeginContainer("Main");
    w.BeginChildren(3);
    for (const char* type : {"Framed", "Hidden"}) {
      ModuleSpec m;
      m.typeId = type;
      m.title = type == std::string("Framed") ? "Osc Frame" : "Unseen";
      PinSpec in, out;
      out.index = 1;
      m.pins = {in, out};
      w.WriteModule(m);
    }
    w.WritePanelBox2("Knobs", kBoxRect);
    w.EndChildren();
    tw::kit::ContainerTailSpec tail;
    tail.skin = "green";
    tail.hideSpare = hideSpare;
    w.ContainerTail(tail);
    return w.Bytes();
  }

  // Read as the test document, shown with its panel's services.
  std::unique_ptr<CContainer> Load(std::vector<uint8_t> bytes) {
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    tw::ScopedArchiveVersion v(kVersion);
    std::unique_ptr<CContainer> root;
    {
      tw::ProjectLoadScope scope(ar, &panelDocument);
      root.reset(static_cast<CContainer*>(tw::ReadOwnedObject(ar, RUNTIME_CLASS(CContainer))));
    }
    root->SetDocumentServices(&panelDocument);
    root->Attach(nullptr);
    root->Init(true);
    return root;
  }

  // The child of the container with that type id (children are listed
  // newest first).
  static CDocOb* Child(CContainer& root, const char* type) {
    for (CDocOb* child : root.GetChildren())
      if (child->GetModuleType() && child->GetModuleType()->GetId() == type) return child;
    ADD_FAILURE() << "no " << type;
    return nullptr;
  }

  template <class T>
  static std::vector<T*> ChildrenOf(CVisualOb& ob) {
    std::vector<T*> found;
    for (CVisualOb* child : *ob.GetChildList())
      if (auto* t = dynamic_cast<T*>(child)) found.push_back(t);
    return found;
  }
};

TEST_F(ModuleFrameTest, APanelShowsTheFrameWithItsTitleAndTheGroupBoxFromTheLinesImage) {
  std::unique_ptr<CContainer> root = Load(Project());
  ASSERT_EQ(root->GetChildren().size(), 3u);
  EXPECT_STREQ(root->GetSkinName(), "green");

  TestEditor ed;
  ed.top.skin = Skin(root->GetSkinName());
  EXPECT_FALSE(root->AddChildVisualObjects(&ed.top, tw::VK_PANEL));
  ed.top.Open();

  // The module the panel does not show has no object.
  ASSERT_EQ(ed.top.GetChildList()->size(), 2u);
  const auto frames = ChildrenOf<Ctl_Wnd>(ed.top);
  const auto boxes = ChildrenOf<CPanelBoxWnd>(ed.top);
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(boxes.size(), 1u);
  Ctl_Wnd& frame = *frames[0];
  EXPECT_STREQ(frame.GetOwner()->GetTitle(), "Osc Frame");

  // The frame holds the title bar alone: transparent, centred, the style's
  // colour; the frame is sized to it (plus a one-pixel border) at the
  // panel's origin, since a module keeps no panel position.
  ASSERT_NE(frame.GetGrid(), nullptr);
  ASSERT_EQ(frame.GetGrid()->GetChildList()->size(), 1u);
  auto* title = dynamic_cast<CUGWndTitle*>(frame.GetGrid()->GetChildList()->front());
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->GetText(), "Osc Frame");
  EXPECT_EQ(title->GetLabelFlags() & (CMyTextLabel::LF_TRANSPARENT | CMyTextLabel::LF_CENTRED),
            CMyTextLabel::LF_TRANSPARENT | CMyTextLabel::LF_CENTRED);
  EXPECT_EQ(title->GetTextColour(), kTitleColour);
  const platform::ui::Rect fr = frame.GetRect();
  EXPECT_EQ(fr.left, 0);
  EXPECT_EQ(fr.top, 0);
  EXPECT_EQ(fr.Width(), title->GetPreferredSize().x + 1);
  EXPECT_EQ(fr.Height(), title->GetPreferredSize().y + 1);
  // The title follows the module.
  Child(*root, "Framed")->SetTitle("Osc Two");
  EXPECT_STREQ(title->GetText(), "Osc Two");
  Child(*root, "Framed")->SetTitle("Osc Frame");

  ed.Save("module_frame_panel.png");
  auto shot = ed.Snapshot();
  // The title text shows inside the frame.
  int titlePixels = 0;
  for (int y = fr.top; y < fr.bottom; ++y)
    for (int x = fr.left; x < fr.right; ++x) titlePixels += shot->At(x, y) == ColorrefToPixel(kTitleColour);
  EXPECT_GT(titlePixels, 10);

  // The group box: the frame pixels are the "lines" image's. The box's
  // lines lie L/2 = 2 inside its rectangle, the top one moved down by half
  // the title's character height.
  CPanelBoxWnd& box = *boxes[0];
  EXPECT_EQ(box.GetRect(), (platform::ui::Rect{40, 50, 240, 170}));
  EXPECT_EQ(box.GetLayer(), 1);
  int32_t cw = 0, ch = 0;
  ed.top.skin->GetFontInfo("panel_group")->GetCharSize(cw, ch);
  const int left = 42, top = 52 + 2 * (ch / 4), right = 238, bottom = 168;
  const CAnimBitmap& lines = *box.GetLines();
  auto expectPiece = [&](int x0, int y0, int w, int h, int sx, int sy, const char* what) {
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) wrong += shot->At(x0 + x, y0 + y) != (lines.GetPixel(sx + x, sy + y) & 0xFFFFFF);
    EXPECT_EQ(wrong, 0) << what;
  };
  expectPiece(left, top, 8, 8, 0, 0, "top-left corner");
  expectPiece(right - 8, top, 8, 8, 9, 0, "top-right corner");
  expectPiece(left, bottom - 8, 8, 8, 0, 9, "bottom-left corner");
  expectPiece(right - 8, bottom - 8, 8, 8, 9, 9, "bottom-right corner");
  expectPiece(left + 8, top, 4, 4, 12, 16, "line end before the title");
  for (int x = left + 8; x < right - 8; x += 8)
    expectPiece(x, bottom - 4, std::min(8, right - 8 - x), 4, 4, 16, "bottom line tile");
  for (int y = top + 8; y < bottom - 8; y += 8) {
    expectPiece(left, y, 4, std::min(8, bottom - 8 - y), 16, 4, "left line tile");
    expectPiece(right - 4, y, 4, std::min(8, bottom - 8 - y), 16, 4, "right line tile");
  }
  // Inside the box the window shows.
  EXPECT_EQ(shot->At(140, 110), 0xFFFFFFu);

  // Clicks in the middle pass through; the frame band takes them.
  EXPECT_FALSE(box.HitTest(100, 60));
  EXPECT_TRUE(box.HitTest(1, 60));
  EXPECT_TRUE(box.HitTest(100, 118));
  EXPECT_FALSE(box.HitTest(200, 60));  // outside
}

TEST_F(ModuleFrameTest, ObjectsByViewKindAndTypeFlags) {
  std::unique_ptr<CContainer> root = Load(Project());
  CDocOb* framed = Child(*root, "Framed");
  CDocOb* hidden = Child(*root, "Hidden");
  CDocOb* box = Child(*root, "Panel Group");
  ASSERT_TRUE(dynamic_cast<CPanelBox2*>(box));
  struct Case {
    CDocOb* ob;
    int32_t kind;
    bool shown;
  } cases[] = {
      {framed, 128, true}, {framed, 256, true}, {hidden, 128, false}, {hidden, 256, true},
      {box, 128, true},    {box, 256, false},   {framed, 512, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::unique_ptr<CVisualOb> ob(c.ob->CreateVisualObject(c.kind));
    EXPECT_EQ(ob != nullptr, c.shown);
    if (ob && c.ob != box) {
      EXPECT_EQ(ob->HasFlags(0x2), c.kind == 256) << "structure frames fill with the face colour";
    }
  }
  // A container shows nothing on its parent's panel without "Controls on
  // Parent"; the root container as a module shows a frame elsewhere.
  EXPECT_EQ(root->CreateVisualObject(128), nullptr);
  // Without the panel's factories nothing is made at all.
  root->SetDocumentServices(nullptr);
  EXPECT_EQ(framed->CreateVisualObject(128), nullptr);
  EXPECT_EQ(box->CreateVisualObject(128), nullptr);
}

TEST_F(ModuleFrameTest, ShowTitleOnPanelZeroLeavesThreeBlanks) {
  struct Case {
    const char* value;
    bool blanks;
  } cases[] = {{"0", true}, {"1", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::unique_ptr<CDocOb> module(Served(Type("Titled")->CreateDocumentObject()));
    ASSERT_NE(module, nullptr);
    module->Init(false);
    module->SetTitle("Knob");
    static_cast<CUG*>(module.get())->GetPlug(0)->SetValueFromText(c.value);
    TestEditor ed;
    ed.top.skin = Skin("green");
    CVisualOb* frame = module->CreateVisualObject(128);
    ASSERT_NE(frame, nullptr);
    ed.top.AddOwnedChild(frame, false);
    ed.top.Open();
    auto* grid = static_cast<Ctl_Wnd*>(frame)->GetGrid();
    ASSERT_EQ(grid->GetChildList()->size(), 1u);
    auto* label = dynamic_cast<CMyTextLabel*>(grid->GetChildList()->front());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(dynamic_cast<CUGWndTitle*>(label) == nullptr, c.blanks);
    EXPECT_STREQ(label->GetText(), c.blanks ? "   " : "Knob");
  }
}

TEST_F(ModuleFrameTest, ClosingAndReopeningRebuildsTheFrame) {
  std::unique_ptr<CContainer> root = Load(Project());
  TestEditor ed;
  ed.top.skin = Skin("green");
  root->AddChildVisualObjects(&ed.top, tw::VK_PANEL);
  ed.top.Open();
  Ctl_Wnd* frame = ChildrenOf<Ctl_Wnd>(ed.top)[0];
  CUG* module = frame->GetOwner();
  const int listeners = module->GetListenerCount();
  frame->Close();
  EXPECT_EQ(frame->GetGrid(), nullptr);
  EXPECT_EQ(module->GetListenerCount(), listeners - 2) << "frame and title both left the module";
  frame->Open();
  ASSERT_NE(frame->GetGrid(), nullptr);
  EXPECT_EQ(frame->GetGrid()->GetChildList()->size(), 1u);
  EXPECT_EQ(module->GetListenerCount(), listeners);
  // A module that goes takes its frame off the panel; so does a group box.
  root->RemoveChild(module);
  delete module;
  EXPECT_TRUE(ChildrenOf<Ctl_Wnd>(ed.top).empty());
  CDocOb* box = Child(*root, "Panel Group");
  ASSERT_EQ(ChildrenOf<CPanelBoxWnd>(ed.top).size(), 1u);
  root->RemoveChild(box);
  delete box;
  EXPECT_TRUE(ChildrenOf<CPanelBoxWnd>(ed.top).empty());
}

TEST_F(ModuleFrameTest, AGroupBoxWithoutALinesImageStaysClosed) {
  std::unique_ptr<CContainer> root = Load(Project());
  TestEditor ed;
  ed.top.skin = Skin("plain");  // no "lines" anywhere
  root->AddChildVisualObjects(&ed.top, tw::VK_PANEL);
  ed.top.Open();
  MessagesShown();
  auto boxes = ChildrenOf<CPanelBoxWnd>(ed.top);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes[0]->IsOpen());
  // Renaming repaints the open box only; the closed one ignores it.
  static_cast<CPanelBox2*>(Child(*root, "Panel Group"))->SetTitle("Other");
}

TEST_F(ModuleFrameTest, ALinesImageTooSmallToTileDrawsItsCornersAndReturns) {
  // Frame 8 wide with line ends of 4: the horizontal tile is 0 wide, and
  // the vertical one (frame 6 high) is negative.
  folder.Put("tiny/lines.png", LinesPng(10, 8));
  folder.PutText("tiny/lines.txt", "frame_size 8,6\nline_end_length 4\n");
  std::unique_ptr<CContainer> root = Load(Project());
  TestEditor ed;
  ed.top.skin = Skin("tiny");
  root->AddChildVisualObjects(&ed.top, tw::VK_PANEL);
  ed.top.Open();
  auto shot = ed.Snapshot();  // returns: the tiling gave up instead of looping
  CPanelBoxWnd* box = ChildrenOf<CPanelBoxWnd>(ed.top)[0];
  ASSERT_TRUE(box->IsOpen());
  // The top-left corner (4 x 3) is there; the bottom line between the
  // corners is not.
  int32_t cw = 0, ch = 0;
  ed.top.skin->GetFontInfo("panel_group")->GetCharSize(cw, ch);
  const int left = 41, top = 51 + 2 * (ch / 4);
  EXPECT_EQ(shot->At(left, top), LinesPixel(0, 0) & 0xFFFFFF);
  EXPECT_EQ(shot->At(140, 169 - 2), 0xFFFFFFu);
}

TEST_F(ModuleFrameTest, AContainersFrameShowsItsIconAndTheHiddenSpareMark) {
  struct Case {
    uint8_t hideSpare;
    int32_t icon;
  } cases[] = {{0, CUGWndTitle::kIconContainer}, {1, CUGWndTitle::kIconSpareHidden}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hideSpare);
    std::unique_ptr<CContainer> root = Load(Project(c.hideSpare));
    EXPECT_EQ(root->HidesSparePlugs(), c.hideSpare != 0);
    TestEditor ed;
    ed.top.kind = tw::VK_STRUCTURE;
    ed.top.skin = Skin("green");
    CVisualOb* frame = root->CreateVisualObject(tw::VK_STRUCTURE);
    ASSERT_NE(frame, nullptr);
    ed.top.AddOwnedChild(frame, false);
    ed.top.Open();
    auto* title = dynamic_cast<CUGWndTitle*>(static_cast<Ctl_Wnd*>(frame)->GetGrid()->GetChildList()->front());
    ASSERT_NE(title, nullptr);
    EXPECT_STREQ(title->GetText(), "Main");
    EXPECT_EQ(title->GetIconId(), CUGWndTitle::kIconContainer);
    EXPECT_EQ(title->ShownIcon(), c.icon);
  }
}

TEST_F(ModuleFrameTest, StructureViewFramesListTheirPinsWhereWiresAttach) {
  std::unique_ptr<CContainer> root = Load(Project());
  auto* framed = static_cast<CUG*>(Child(*root, "Framed"));
  framed->SetRect(tw::VK_STRUCTURE, {30, 40, 50, 60});
  TestEditor ed;
  ed.top.kind = tw::VK_STRUCTURE;
  ed.top.skin = Skin("green");
  root->AddChildVisualObjects(&ed.top, tw::VK_STRUCTURE);
  ed.top.Open();
  // Both modules are shown here, the group box is not.
  ASSERT_EQ(ed.top.GetChildList()->size(), 2u);
  Ctl_Wnd* frame = nullptr;
  for (Ctl_Wnd* f : ChildrenOf<Ctl_Wnd>(ed.top))
    if (f->GetOwner() == framed) frame = f;
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->HasFlags(0x2));
  // Title, then one row per pin.
  std::vector<CVisualOb*> rows(frame->GetGrid()->GetChildList()->begin(), frame->GetGrid()->GetChildList()->end());
  ASSERT_EQ(rows.size(), 3u);
  auto* title = dynamic_cast<CUGWndTitle*>(rows[0]);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title->GetFontStyle(), "module_title");
  std::vector<CPlugWnd*> labels;
  for (CVisualOb* row : rows)
    if (auto* label = dynamic_cast<CPlugWnd*>(row)) labels.push_back(label);
  ASSERT_EQ(labels.size(), 2u);
  struct Expect {
    const char* text;
    bool right;
  } expect[] = {{"-In", false}, {"Out-", true}};
  for (size_t i = 0; i < 2; ++i) {
    CPlugWnd& label = *labels[i];
    SCOPED_TRACE(expect[i].text);
    EXPECT_STREQ(label.GetText(), expect[i].text);
    EXPECT_EQ((label.GetLabelFlags() & CMyTextLabel::LF_RIGHT) != 0, expect[i].right);
    // The wire anchor: one pixel outside the label, at half its height, in
    // the view's coordinates.
    const platform::ui::Rect r = label.GetRect();  // in the grid, which sits at the frame's origin
    const platform::ui::Rect f = frame->GetRect();
    int32_t x = 0, y = 0;
    label.GetPin()->GetPosition(x, y);
    EXPECT_EQ(x, f.left + (expect[i].right ? r.right + 1 : r.left - 1));
    EXPECT_EQ(y, f.top + r.top + r.Height() / 2);
  }
  EXPECT_EQ(frame->GetRect().left, 30);
  EXPECT_EQ(frame->GetRect().top, 40);
  // Moving the module moves the anchors.
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  labels[0]->GetPin()->GetPosition(x0, y0);
  frame->SetRect(frame->GetRect().Offset(10, 5));
  labels[0]->GetPin()->GetPosition(x1, y1);
  EXPECT_EQ(x1 - x0, 10);
  EXPECT_EQ(y1 - y0, 5);
  ed.Save("module_frame_structure.png");
}

TEST_F(ModuleFrameTest, StructureViewDrawsEachWireBetweenItsPinsAndFollowsThem) {
  std::unique_ptr<CContainer> root = Load(Project());
  auto* framed = static_cast<CUG*>(Child(*root, "Framed"));
  auto* hidden = static_cast<CUG*>(Child(*root, "Hidden"));
  framed->SetRect(tw::VK_STRUCTURE, {30, 40, 50, 60});
  hidden->SetRect(tw::VK_STRUCTURE, {200, 90, 220, 110});
  CPlug2* out = framed->GetPlug(1);
  CPlug2* in = hidden->GetPlug(0);
  auto* wire = new CLine2(out, in);
  root->InsertChild(wire);

  // Other views show no wire: the panel's factory is asked for nothing.
  EXPECT_EQ(wire->CreateVisualObject(tw::VK_PANEL), nullptr);
  EXPECT_EQ(wire->CreateVisualObject(tw::VK_PROPERTIES), nullptr);

  TestEditor ed({0, 0, 400, 300});
  ed.top.kind = tw::VK_STRUCTURE;
  ed.top.skin = Skin("green");
  root->AddChildVisualObjects(&ed.top, tw::VK_STRUCTURE);
  ed.top.Open();
  const auto lines = ChildrenOf<CLineWnd>(ed.top);
  ASSERT_EQ(lines.size(), 1u);
  CLineWnd& line = *lines[0];
  EXPECT_EQ(line.GetWire(), wire);
  EXPECT_TRUE(wire->HasListener(&line));
  EXPECT_EQ(line.GetLayer(), 0) << "behind the module frames";

  // The line runs from the output's anchor to the input's, in view
  // coordinates, straight since the input lies far to the right.
  auto viewPoints = [&line] {
    std::vector<std::pair<int, int>> pts;
    for (const POINT& p : line.GetPoints()) pts.emplace_back(p.x + line.GetRect().left, p.y + line.GetRect().top);
    return pts;
  };
  auto anchor = [](CPlug2* pin) {
    int32_t x = 0, y = 0;
    pin->GetPosition(x, y);
    return std::pair<int, int>(x, y);
  };
  const auto s0 = anchor(out), d0 = anchor(in);
  ASSERT_GT(d0.first - s0.first, 20);
  EXPECT_EQ(viewPoints(), (std::vector<std::pair<int, int>>{s0, d0}));

  // Moving a module moves its pins' anchors; the line follows.
  Ctl_Wnd* frame = nullptr;
  for (Ctl_Wnd* f : ChildrenOf<Ctl_Wnd>(ed.top))
    if (f->GetOwner() == framed) frame = f;
  ASSERT_NE(frame, nullptr);
  frame->SetRect(frame->GetRect().Offset(15, 25));
  const auto s1 = anchor(out);
  EXPECT_EQ(s1, std::make_pair(s0.first + 15, s0.second + 25));
  EXPECT_EQ(viewPoints(), (std::vector<std::pair<int, int>>{s1, d0}));
  ed.Save("module_frame_wire.png");

  // The wire goes: so does its line, and nothing listens to it any more.
  delete wire;
  EXPECT_TRUE(ChildrenOf<CLineWnd>(ed.top).empty());
}

}  // namespace
