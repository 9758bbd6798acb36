// The standard widgets some self-drawing modules put in their panel frames:
// the volt meter's reading, the envelope editor's segment boxes and the
// formula editor's text line. Each frame is opened as the panel opens it,
// saved as a PNG for a reviewer, and used as a user would.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/registry/ModuleRegistry.h"
#include "engine/ug_base.h"
#include "modules/audio/AudioModules.h"
#include "modules/audio/SelfDrawingDocuments.h"
#include "modules/control/ControlModules.h"
#include "modules/control/SelfDrawingControlDocuments.h"
#include "modules/control/ug_volt_meter.h"
#include "panel/CGroup.h"
#include "panel/CMyEdit.h"
#include "panel/CMyTextLabel.h"
#include "panel/CMyTextLabel2.h"
#include "panel/CUGWndTitle.h"
#include "panel/CVisualOb.h"
#include "platform/gfx/CDC.h"
#include "platform/ui/Input.h"
#include "project/CPlug2.h"
#include "tests/panel/PanelContentsFixture.h"

namespace {

using platform::ui::MouseButton;
using platform::ui::Rect;
using tw::test::TestEditor;

class Backdrop : public CPaintObject {
 public:
  void PaintSelf(CDC& dc) override { dc.FillSolidRect(platform::ui::ToCRect(GetClientRect()), RGB(60, 64, 72)); }
};

class SelfDrawingFrames : public tw::test::PanelContentsTest {
 protected:
  void SetUp() override {
    PanelContentsTest::SetUp();
    tw::RegisterAudioModules();
    tw::RegisterControlModules();
  }
  template <class T>
  std::unique_ptr<T> Make(const char* type) {
    CDocOb* d = ModuleRegistry::Instance().CreateModule(CString(type));
    T* t = dynamic_cast<T*>(d);
    if (!t) delete d;
    if (t) t->Init(false);
    return std::unique_ptr<T>(t);
  }
  // The module's panel frame, opened at the top left of an editor.
  std::unique_ptr<TestEditor> Show(CUG& module, Rect size) {
    auto ed = std::make_unique<TestEditor>(size);
    ed->top.skin = Skin("default");
    // A dark backdrop, as the panel's background image: the skin's light
    // texts show on it.
    auto* backdrop = new Backdrop;
    backdrop->CVisualOb::SetRect(size);
    ed->top.AddOwnedChild(backdrop, false);
    ed->ctx->SetClock([this] { return now += 1000; });  // no two clicks make a double click
    frame = module.CreateVisualObject(tw::VK_PANEL);
    EXPECT_NE(frame, nullptr);
    if (frame) ed->top.AddOwnedChild(frame, true);
    ed->top.Open();
    return ed;
  }
  // Every object of class T under ob (title bars left out).
  template <class T>
  static std::vector<T*> All(CVisualOb* ob) {
    std::vector<T*> out;
    std::function<void(CVisualOb*)> walk = [&](CVisualOb* o) {
      if (auto* t = dynamic_cast<T*>(o); t && !dynamic_cast<CUGWndTitle*>(o)) out.push_back(t);
      if (auto* children = o->GetChildList())
        for (CVisualOb* c : *children) walk(c);
    };
    if (ob) walk(ob);
    return out;
  }
  // An object's rectangle in the editor's coordinates.
  static Rect InTop(TestEditor& ed, CVisualOb* ob) {
    CVisualOb::Point p{0, 0};
    ob->MapPointTo(&ed.top, p);
    const Rect r = ob->GetRect();
    return {p.x, p.y, p.x + r.Width(), p.y + r.Height()};
  }
  static int NotColour(const TestEditor::Shot& shot, Rect r, uint32_t rgb) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += (shot.At(x, y) & 0xFFFFFF) != rgb;
    return n;
  }
  static void Type(TestEditor& ed, const std::string& text) {
    for (char c : text) ed.ctx->DispatchChar(static_cast<unsigned char>(c), platform::ui::kModNone);
  }
  static void Key(TestEditor& ed, unsigned vk) {
    ed.Headless().InjectKeyDown(*ed.ctx, vk);
    ed.Headless().InjectKeyUp(*ed.ctx, vk);
  }
  CVisualOb* frame = nullptr;
  uint32_t now = 0;
};

TEST_F(SelfDrawingFrames, VoltMeterShowsEveryReadingInABlackLabel) {
  auto vm = Make<Ctl_VoltMeter>("Volt Meter");
  ASSERT_NE(vm, nullptr);
  auto ed = Show(*vm, {0, 0, 120, 60});
  const auto labels = All<CMyTextLabel>(frame);
  ASSERT_EQ(labels.size(), 1u);
  CMyTextLabel* label = labels[0];
  EXPECT_EQ(label->GetBackgroundColour(), 0u);
  EXPECT_TRUE(label->HasFlags(VOF_FILL_COLUMN));
  EXPECT_EQ(label->GetText(), "0.000");

  std::unique_ptr<ug_base> dsp(vm->CreateDspObject());
  auto* meter = dynamic_cast<ug_volt_meter*>(dsp.get());
  ASSERT_NE(meter, nullptr);
  CPlug2* mode = vm->FindPlugByName(CString("Mode"));
  ASSERT_NE(mode, nullptr);
  struct Case {
    const char* mode;
    float reading;
    const char* text;
  };
  const Case cases[] = {{"0", 0.05f, "0.500"}, {"0", 1.234f, "12.34"}, {"0", 15.0f, "150.0"},
                        {"1", 0.04f, "2.00"},  {"0", -0.3f, "-3.000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    mode->SetValueText(CString(c.mode));
    meter->m_display.store(c.reading);
    vm->Refresh();
    EXPECT_EQ(label->GetText(), c.text);
    // The frame was sized when it opened; the reading still fits.
    const CSize extent = CMyTextLabel::MeasureText(label->SkinForDrawing(), label->GetFontStyle(), label->GetText());
    EXPECT_GE(label->GetRect().Width(), extent.cx);
  }
  // What the panel shows: light digits on black.
  const Rect r = InTop(*ed, label);
  ed->Save("self_drawing_volt_meter.png");
  {
    auto shot = ed->Snapshot();
    const int ink = NotColour(*shot, r, 0x000000);
    EXPECT_GT(ink, 15);
    EXPECT_LT(ink, r.Width() * r.Height() / 2);
  }
  // With the engine stopped the label keeps the last reading.
  vm->ReleaseDspObject();
  meter->m_display.store(1.0f);
  vm->Refresh();
  EXPECT_EQ(label->GetText(), "-3.000");
}

TEST_F(SelfDrawingFrames, EnvelopeSegmentBoxesEditTheCurrentSegment) {
  auto env = Make<Ctl_Env_Edit>("Multistage Env");
  ASSERT_NE(env, nullptr);
  env->ParseText();
  // The frame of a new module: the 100 x 50 drawing area, the title strip,
  // and the row of boxes below.
  auto ed = Show(*env, {0, 0, 200, 120});
  const auto edits = All<CMyEdit>(frame);
  const auto labels = All<CMyTextLabel>(frame);
  ASSERT_EQ(edits.size(), 3u);
  ASSERT_EQ(labels.size(), 2u);
  auto* row = dynamic_cast<CGroup*>(edits[0]->CVisualOb::GetParent());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->GetTabIndex(), 1);
  const char* names[] = {"Cur Segment", "Segment Rate", "Segment Level"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(edits[i]->CVisualOb::GetParent(), row);
    EXPECT_EQ(edits[i]->GetTabIndex(), i + 1);
    ASSERT_NE(edits[i]->GetWatchedParameter(), nullptr);
    EXPECT_EQ(edits[i]->GetWatchedParameter()->GetName(), names[i]);
  }
  EXPECT_EQ(labels[0]->GetText(), "T");
  EXPECT_EQ(labels[1]->GetText(), "L");
  // Left to right: box, "T", box, "L", box, all inside the frame.
  const Rect f = InTop(*ed, frame);
  const Rect order[] = {InTop(*ed, edits[0]), InTop(*ed, labels[0]), InTop(*ed, edits[1]), InTop(*ed, labels[1]), InTop(*ed, edits[2])};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      EXPECT_GE(order[i].left, order[i - 1].right);
    }
    EXPECT_GE(order[i].top, f.top);
    EXPECT_LE(order[i].right, f.right);
    EXPECT_LE(order[i].bottom, f.bottom);
  }
  ed->Save("self_drawing_envelope_frame.png");

  // Choosing segment 1 in the first box fills the other two.
  std::unique_ptr<ug_base> dsp(env->CreateDspObject());
  auto* source = dynamic_cast<tw::IEnvelopeSegmentSource*>(dsp->GetDocument());
  ASSERT_NE(source, nullptr);
  edits[0]->CWndOb::SetFocus();
  Type(*ed, "1");
  Key(*ed, platform::ui::VK_TAB);
  EXPECT_EQ(env->Shape().Current(), 1);
  EXPECT_EQ(edits[1]->GetWindowText(), "0.3");
  EXPECT_EQ(edits[2]->GetWindowText(), "8");
  EXPECT_EQ(env->GetValueText(-1).str(), "(0.1,1.0)S(0.4,0.8)(1.0,0.0)") << "choosing a segment changes nothing";

  // A rate typed into the box moves the segment: the patch keeps it and the
  // DSP side plays it at once, as after a drag.
  const tw::EnvelopeSegmentBlock* before = source->CurrentSegmentBlock();
  edits[1]->CWndOb::SetFocus();
  Type(*ed, "0.5");
  Key(*ed, platform::ui::VK_TAB);
  EXPECT_EQ(env->GetValueText(-1).str(), "(0.100000,1.000000)S(0.600000,0.800000)(1.000000,0.000000)");
  const tw::EnvelopeSegmentBlock* after = source->CurrentSegmentBlock();
  EXPECT_NE(after, before);
  EXPECT_NEAR(after->records[1].rate, 0.2f / 0.5f, 1e-4);
  EXPECT_NEAR(after->records[2].rate, 0.8f / 0.4f, 1e-4);

  // A level, likewise; the last segment's level stays 0.
  edits[2]->CWndOb::SetFocus();
  Type(*ed, "5");
  Key(*ed, platform::ui::VK_TAB);
  EXPECT_EQ(env->GetValueText(-1).str(), "(0.100000,1.000000)S(0.600000,0.500000)(1.000000,0.000000)");
  EXPECT_FLOAT_EQ(source->CurrentSegmentBlock()->records[1].level, 0.5f);
  env->SetCurSegment(2);
  env->FindParameter("Segment Level", false)->SetValueFromText(CString("7"));
  EXPECT_EQ(env->Shape().At(2).level, 0.0f);
  ed->Save("self_drawing_envelope_frame_edited.png");
  env->ReleaseDspObject();
}

TEST_F(SelfDrawingFrames, FormulaLineShowsAndEditsTheFormula) {
  auto ws = Make<Ctl_WaveShape2>("WaveShaper2");
  ASSERT_NE(ws, nullptr);
  auto ed = Show(*ws, {0, 0, 160, 160});
  const auto lines = All<CMyTextLabel3>(frame);
  ASSERT_EQ(lines.size(), 1u);
  CMyTextLabel3* line = lines[0];
  EXPECT_EQ(line->TextControl().GetBoundValue(), "5 * sin(x/PI)");
  const Rect r = InTop(*ed, line);
  const Rect f = InTop(*ed, frame);
  EXPECT_TRUE(r.left >= f.left && r.right <= f.right && r.top >= f.top && r.bottom <= f.bottom);
  ed->Save("self_drawing_waveshape2_frame.png");
  auto before = ed->Snapshot();

  // A click opens the in-place editor; the typed formula becomes the shape.
  ed->Headless().InjectClick(*ed->ctx, MouseButton::Left, {r.left + 5, r.top + 5});
  const auto editors = All<CMyEdit2>(&ed->top);
  ASSERT_EQ(editors.size(), 1u);
  EXPECT_EQ(editors[0]->GetWindowText(), "5 * sin(x/PI)");
  editors[0]->SetSel(0, -1);
  Type(*ed, "x * 0.5");
  Key(*ed, platform::ui::VK_TAB);
  EXPECT_EQ(ws->GetShapeText(), "x * 0.5");
  EXPECT_EQ(line->TextControl().GetBoundValue(), "x * 0.5");
  EXPECT_TRUE(All<CMyEdit2>(&ed->top).empty());
  // The curve follows: the drawing differs from the one before.
  auto after = ed->Snapshot();
  int changed = 0;
  for (int y = f.top; y < f.bottom; ++y)
    for (int x = f.left; x < f.right; ++x) changed += before->At(x, y) != after->At(x, y);
  EXPECT_GT(changed, 50);
  ed->Save("self_drawing_waveshape2_frame_edited.png");

  // A shape set from elsewhere (a loaded patch) shows in the line.
  ws->SetShapeText(CString("x"));
  EXPECT_EQ(line->TextControl().GetBoundValue(), "x");
}

}  // namespace
