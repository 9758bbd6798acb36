// The self-drawing modules on the panel: each paints its own area (saved as
// a PNG for a reviewer), and real mouse and key events on that area reach
// the module and do what a user expects. The frames of the modules that
// add standard widgets (the volt meter's reading, the envelope editor's
// segment boxes, the formula editor's text line) are opened whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/registry/ModuleRegistry.h"
#include "engine/graph/ug_base.h"
#include "modules/Modules.h"
#include "modules/envelopes/Ctl_Env_Edit.h"
#include "modules/filters/Ctl_WaveShape.h"
#include "modules/soundfont/Ctl_Soundfont_base.h"
#include "modules/display/SelfDrawingControlDocuments.h"
#include "modules/midi/Ctl_Keyboard2.h"
#include "modules/display/ug_volt_meter.h"
#include "panel/widgets/CGroup.h"
#include "panel/widgets/CMyEdit.h"
#include "panel/widgets/CMyTextLabel.h"
#include "panel/widgets/CMyTextLabel2.h"
#include "panel/views/CUGWndTitle.h"
#include "panel/CVisualOb.h"
#include "platform/gfx/TextProbe.h"
#include "platform/ui/Input.h"
#include "project/CPlug2.h"
#include "tests/panel/PanelContentsFixture.h"
#include "tests/panel/StdControlFixture.h"

namespace {

using platform::ui::MouseButton;
using platform::ui::Rect;
using tw::test::TestEditor;

const char* const kTimGm = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The application's side of the tests: the file dialog answers with a
// fixed name, messages are counted.
struct Services : tw::IDocumentServices {
  bool BrowseForFile(bool, const CString& extension, CString& name) override {
    offered.push_back(name.str() + "|" + extension.str());
    if (answer.empty()) return false;
    name = CString(answer);
    return true;
  }
  void ShowMessage(const CString& text) override { messages.push_back(text.str()); }
  tw::IPanelServices* GetPanelServices() override { return &panel; }
  tw::panel::PanelServices panel;
  std::string answer;
  std::vector<std::string> offered, messages;
};

class SelfDrawingControls : public tw::test::PanelContentsTest {
protected:
  void SetUp() override {
    PanelContentsTest::SetUp();
    tw::RegisterModules();
  }
  template <class T>
  std::unique_ptr<T> Make(const char* type) {
    CDocOb* d = ModuleRegistry::Instance().CreateModule(CString(type));
    T* t = dynamic_cast<T*>(d);
    if (!t) delete d;
    if (t) {
      t->SetDocumentServices(&services);
      t->Init(false);
    }
    return std::unique_ptr<T>(t);
  }
  // An editor the size of the module's area, showing it at the top left.
  std::unique_ptr<TestEditor> Show(hasOwnerDrawn& owner) {
    owner.GetSize(areaW, areaH);
    auto ed = std::make_unique<TestEditor>(platform::ui::Rect{0, 0, areaW, areaH});
    // A second apart: no two presses make a double click.
    ed->ctx->SetClock([this] { return now += 1000; });
    area = owner.CreateVisualObject(&ed->top);
    EXPECT_NE(area, nullptr);
    ed->top.Open();
    return ed;
  }
  // Pixels of a colour within a rectangle of the snapshot.
  static int Count(const TestEditor::Shot& shot, platform::ui::Rect r, uint32_t rgb) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += (shot.At(x, y) & 0xFFFFFF) == rgb;
    return n;
  }
  static int NotBlack(const TestEditor::Shot& shot, platform::ui::Rect r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += (shot.At(x, y) & 0xFFFFFF) != 0;
    return n;
  }
  Services services;
  CVisualOb* area = nullptr;
  int areaW = 0, areaH = 0;  // the size Show gave the area
  uint32_t now = 0;
};

constexpr uint32_t kGreen = 0x00FF00, kWhite = 0xFFFFFF, kRed = 0xFF0000;

TEST_F(SelfDrawingControls, EnvelopeEditorDrawsItsSegmentsAndTakesADrag) {
  auto env = Make<Ctl_Env_Edit>("Multistage Env");
  ASSERT_NE(env, nullptr);
  env->ParseText();
  auto ed = Show(*env);
  ed->Save("self_drawing_envelope.png");
  {
    auto shot = ed->Snapshot();
    EXPECT_GT(Count(*shot, {0, 0, areaW, areaH}, kGreen), 40);  // the curve and its boxes
  }
  // The segment at 0.4 s, level 0.8, on a span of 3 s.
  std::unique_ptr<ug_base> dsp(env->CreateDspObject());
  const int x = static_cast<int>(0.4 * areaW / 3), y = areaH / 2 - static_cast<int>(0.8 * areaH / 2);
  ed->Headless().InjectMouseDown(*ed->ctx, MouseButton::Left, {x, y});
  EXPECT_TRUE(env->Dragging());
  EXPECT_EQ(env->GetCurSegment(), 1);
  ed->Headless().InjectMouseUp(*ed->ctx, MouseButton::Left, {x, y});
  EXPECT_EQ(env->GetValueText(-1).str(), "(0.100000,1.000000)S(0.400000,0.800000)(1.000000,0.000000)");
  {
    auto shot = ed->Snapshot();
    EXPECT_GT(Count(*shot, {x - 4, y - 4, x + 4, y + 4}, kWhite), 6);  // the current segment is white
  }

  // Dragging the last segment right and up: its time follows, its level stays 0.
  const int lastX = areaW / 3, lastY = areaH / 2;
  const int toX = areaW * 45 / 100;  // 1.35 s
  const float toTime = toX * 3.0f / areaW;
  ed->Headless().InjectMouseDown(*ed->ctx, MouseButton::Left, {lastX, lastY});
  ed->Headless().InjectMouseMove(*ed->ctx, {toX, 5}, platform::ui::kModNone);
  EXPECT_EQ(env->Shape().At(2).level, 0.0f);
  EXPECT_NEAR(env->Shape().At(2).time, toTime, 1e-4);
  // The DSP side already has the shape being dragged.
  auto* source = dynamic_cast<tw::IEnvelopeSegmentSource*>(dsp->GetDocument());
  ASSERT_NE(source, nullptr);
  EXPECT_NEAR(source->CurrentSegmentBlock()->records[2].rate, 0.8f / (toTime - 0.4f), 1e-3);
  ed->Headless().InjectMouseUp(*ed->ctx, MouseButton::Left, {toX, 5});
  char last[32];
  std::snprintf(last, sizeof(last), "(%f,0.000000)", toTime);
  EXPECT_EQ(env->GetValueText(-1).str(), std::string("(0.100000,1.000000)S(0.400000,0.800000)") + last);
  ed->Save("self_drawing_envelope_dragged.png");
  env->ReleaseDspObject();
}

TEST_F(SelfDrawingControls, HoldingTheZoomGlyphStaysFinite) {
  for (int fromRight : {10, 20}) {  // minus (wider), plus (narrower)
    SCOPED_TRACE(fromRight);
    auto env = Make<Ctl_Env_Edit>("Multistage Env");
    env->ParseText();
    auto ed = Show(*env);
    const int x = areaW - fromRight;
    ed->Headless().InjectMouseDown(*ed->ctx, MouseButton::Left, {x, 3});
    EXPECT_EQ(env->IdleMode(), fromRight < 12 ? 1 : 2);
    for (int i = 0; i < 500; ++i) ASSERT_TRUE(env->OnIdle());
    EXPECT_TRUE(std::isfinite(env->View().Span()));
    EXPECT_GT(env->View().Span(), 0.0f);
    auto shot = ed->Snapshot();  // painting ends
    ed->Headless().InjectMouseUp(*ed->ctx, MouseButton::Left, {x, 3});
    EXPECT_FALSE(env->OnIdle());
  }
}

TEST_F(SelfDrawingControls, EnvelopeKeysAndSegmentParameters) {
  auto env = Make<Ctl_Env_Edit>("Multistage Env");
  env->ParseText();
  auto ed = Show(*env);
  generic_parameter* cur = env->FindParameter("Cur Segment", false);
  generic_parameter* rate = env->FindParameter("Segment Rate", false);
  generic_parameter* level = env->FindParameter("Segment Level", false);
  ASSERT_TRUE(cur && rate && level);
  cur->SetValueFromText(CString("1"));
  EXPECT_EQ(env->Shape().Current(), 1);
  EXPECT_EQ(rate->GetValueAsText().str(), "0.3");
  EXPECT_EQ(level->GetValueAsText().str(), "8");
  level->SetValueFromText(CString("5"));
  EXPECT_FLOAT_EQ(env->Shape().At(1).level, 0.5f);
  cur->SetValueFromText(CString("7"));  // past the end: nothing changes
  EXPECT_EQ(env->Shape().Current(), 1);

  // With the focus (a view gives it to the area it selects) the arrows move
  // the current segment by a pixel; a repeated press moves nothing.
  area->SetFocus();
  const float before = env->Shape().At(1).time;
  ed->Headless().InjectKeyDown(*ed->ctx, platform::ui::VK_RIGHT);
  EXPECT_NEAR(env->Shape().At(1).time, before + 3.0f / areaW, 1e-5);
  env->OnKeyDown(area, platform::ui::VK_RIGHT, 1, 0x4000);
  EXPECT_NEAR(env->Shape().At(1).time, before + 3.0f / areaW, 1e-5);
  ed->Headless().InjectKeyDown(*ed->ctx, platform::ui::VK_TAB);
  ed->Headless().InjectKeyUp(*ed->ctx, platform::ui::VK_TAB);
  EXPECT_EQ(env->Shape().Current(), 2);
  area->SetFocus();  // the panel's own Tab handling moved the focus on
  ed->Headless().InjectKeyDown(*ed->ctx, platform::ui::VK_TAB, platform::ui::kModShift);
  EXPECT_EQ(env->Shape().Current(), 1);
}

TEST_F(SelfDrawingControls, KeyboardPlaysThroughItsDrawnKeys) {
  auto kb = Make<Ctl_Keyboard2>("KeyBoard");
  ASSERT_NE(kb, nullptr);
  auto ed = Show(*kb);
  // Without an engine the keys stay up.
  ed->Headless().InjectMouseDown(*ed->ctx, MouseButton::Left, {3, 15});
  EXPECT_FALSE(kb->Keys().Pressed(36));
  ed->Headless().InjectMouseUp(*ed->ctx, MouseButton::Left, {3, 15});

  std::unique_ptr<ug_base> dsp(kb->CreateDspObject());
  struct Case {
    int x, y, note;
  };
  // The first black key (37) lies under the hold marker; the next one is 39.
  for (const Case& c : {Case{3, 15, 36}, Case{12, 5, 39}, Case{40, 15, 47}}) {
    SCOPED_TRACE(c.note);
    ed->Headless().InjectMouseDown(*ed->ctx, MouseButton::Left, {c.x, c.y});
    EXPECT_TRUE(kb->Keys().Pressed(c.note));
    if (c.note == 39) {
      auto shot = ed->Snapshot();
      EXPECT_GT(Count(*shot, {10, 0, 14, 9}, kRed), 8);  // the pressed black key is red
      ed->Save("self_drawing_keyboard_pressed.png");
    }
    ed->Headless().InjectMouseUp(*ed->ctx, MouseButton::Left, {c.x, c.y});
    EXPECT_FALSE(kb->Keys().Pressed(c.note));
  }
  // A drag glides from key to key.
  ed->Headless().InjectMouseDown(*ed->ctx, MouseButton::Left, {1, 15});
  ed->Headless().InjectMouseMove(*ed->ctx, {7, 15});
  EXPECT_TRUE(kb->Keys().Pressed(38));
  EXPECT_FALSE(kb->Keys().Pressed(36));
  ed->Headless().InjectMouseUp(*ed->ctx, MouseButton::Left, {7, 15});

  // The computer keyboard: Q plays 60 once however long it repeats;
  // Shift+Q plays nothing.
  ed->Headless().InjectKeyDown(*ed->ctx, 'Q');
  EXPECT_TRUE(kb->Keys().Pressed(60));
  ed->Headless().InjectKeyUp(*ed->ctx, 'Q');
  EXPECT_FALSE(kb->Keys().Pressed(60));
  ed->Headless().InjectKeyDown(*ed->ctx, 'Q', platform::ui::kModShift);
  EXPECT_FALSE(kb->Keys().Pressed(60));
  ed->Headless().InjectKeyUp(*ed->ctx, 'Q', platform::ui::kModShift);

  // The hold marker latches keys and paints green.
  ed->Headless().InjectClick(*ed->ctx, MouseButton::Left, {2, 2});
  EXPECT_TRUE(kb->Keys().Hold());
  ed->Headless().InjectClick(*ed->ctx, MouseButton::Left, {20, 15});
  EXPECT_TRUE(kb->Keys().Pressed(41));
  ed->Save("self_drawing_keyboard.png");
  auto shot = ed->Snapshot();
  EXPECT_GT(Count(*shot, {19, 10, 23, 19}, kRed), 10);
  kb->ReleaseDspObject();
}

TEST_F(SelfDrawingControls, SoundFontSelectorLoadsThroughItsLoadButton) {
  auto sf = Make<Ctl_SamplePlay2>("Soundfont Player");
  ASSERT_NE(sf, nullptr);
  auto ed = Show(*sf);
  ed->Save("self_drawing_soundfont_empty.png");
  {
    auto shot = ed->Snapshot();
    EXPECT_GT(NotBlack(*shot, {0, 0, 70, 12}), 20);   // "NOT LOADED"
    EXPECT_GT(NotBlack(*shot, {0, 44, 40, 56}), 20);  // "[LOAD]"
  }
  // Cancelled: nothing changes.
  ed->Headless().InjectClick(*ed->ctx, MouseButton::Left, {10, 50});
  ASSERT_EQ(services.offered.size(), 1u);
  EXPECT_EQ(services.offered[0], "|sf2");
  EXPECT_EQ(sf->GetSoundFont(), nullptr);
  if (!std::filesystem::exists(kTimGm)) GTEST_SKIP() << "timgm6mb-soundfont is not installed (" << kTimGm << ")";

  services.answer = kTimGm;
  ed->Headless().InjectClick(*ed->ctx, MouseButton::Left, {10, 50});
  ASSERT_NE(sf->GetSoundFont(), nullptr);
  const std::string value = sf->GetValueText(-1).str();
  EXPECT_EQ(value.rfind(kTimGm, 0), 0u);
  EXPECT_EQ(value.size(), std::string(kTimGm).size() + 16 * 10 + 1);
  EXPECT_EQ(value.back(), ',');
  EXPECT_EQ(sf->GetSoundFont()->GetChannel(9).bank, 128);
  ed->Save("self_drawing_soundfont_player.png");

  // The channel menu, answered with channel 10, then the bank menu offers
  // only banks that hold presets.
  ed->Headless().QueueMenuAnswer(34927 + 9);
  ed->Headless().InjectClick(*ed->ctx, MouseButton::Left, {96, 5});
  EXPECT_EQ(sf->SelectedChannel(), 9);
  ed->Headless().QueueMenuAnswer(0);
  ed->Headless().InjectClick(*ed->ctx, MouseButton::Left, {96, 17});
  ASSERT_FALSE(ed->Headless().ShownMenus().empty());
  const platform::ui::Menu& banks = ed->Headless().ShownMenus().back().menu;
  EXPECT_GT(banks.GetMenuItemCount(), 1);
  for (const platform::ui::MenuItem& item : banks.Items()) {
    const int bank = int(item.id) - 34927;
    EXPECT_FALSE(sf->GetSoundFont()->IsBankEmpty(bank)) << bank;
  }
  // [OFF] for channel 10, stored in the value.
  ed->Headless().InjectClick(*ed->ctx, MouseButton::Left, {50, 5});
  EXPECT_EQ(sf->GetSoundFont()->GetChannel(9).flag, 0);
  EXPECT_EQ(sf->GetValueText(-1).str().substr(std::string(kTimGm).size() + 9 * 10, 10), ",128   0 0");
  ed->Save("self_drawing_soundfont_player_ch10.png");
}

TEST_F(SelfDrawingControls, SoundFontOscillatorShowsAMissingFile) {
  auto sf = Make<Cosc_sf>("Soundfont Oscillator");
  ASSERT_NE(sf, nullptr);
  sf->SetValueFromText(-1, CString("/nonexistent/none.sf2"));
  EXPECT_EQ(services.messages.size(), 1u);
  auto ed = Show(*sf);
  ed->Save("self_drawing_soundfont_oscillator_missing.png");
  auto shot = ed->Snapshot();
  EXPECT_GT(NotBlack(*shot, {0, 0, 70, 12}), 20);   // "NOT LOADED"
  EXPECT_EQ(NotBlack(*shot, {88, 0, 100, 12}), 0);  // no channel arrow on the oscillator
}

TEST_F(SelfDrawingControls, ConsoleShowsItsLastSevenLines) {
  auto tty = Make<Ctl_tty>("Monitor");
  ASSERT_NE(tty, nullptr);
  for (int i = 0; i < 10; ++i) tty->Ring()->Put(("line " + std::to_string(i)).c_str());
  tty->Refresh();
  auto ed = Show(*tty);
  ed->Save("self_drawing_console.png");
  auto shot = ed->Snapshot();
  for (int row = 0; row < 7; ++row) EXPECT_GT(NotBlack(*shot, {0, row * 12, 60, row * 12 + 12}), 10) << row;
  EXPECT_EQ(NotBlack(*shot, {0, 86, 200, 100}), 0);
}

TEST_F(SelfDrawingControls, WaveShapeEditorDragsAPoint) {
  auto ws = Make<Ctl_WaveShape>("WaveShaper");
  ASSERT_NE(ws, nullptr);
  auto ed = Show(*ws);
  ed->Save("self_drawing_waveshape.png");
  {
    auto shot = ed->Snapshot();
    EXPECT_GT(Count(*shot, {0, 0, 100, 100}, kGreen), 100);
  }
  // Point 5 (the centre) dragged 20 pixels up moves 10 grid units: +1 V.
  ed->Headless().InjectMouseDown(*ed->ctx, MouseButton::Left, {50, 50});
  EXPECT_EQ(ws->Points().DragPoint(), 5);
  ed->Headless().InjectMouseMove(*ed->ctx, {50, 30});
  const std::string text = ws->GetShapeText().str();
  EXPECT_NE(text.find("(0.0,1.0)"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '('), 11);
  ed->Save("self_drawing_waveshape_dragging.png");
  ed->Headless().InjectMouseUp(*ed->ctx, MouseButton::Left, {50, 30});
  EXPECT_EQ(ws->Points().DragPoint(), -1);
}

TEST_F(SelfDrawingControls, FormulaEditorDrawsItsCurve) {
  auto ws = Make<Ctl_WaveShape2>("WaveShaper2");
  ASSERT_NE(ws, nullptr);
  auto ed = Show(*ws);
  ed->Save("self_drawing_waveshape2.png");
  auto shot = ed->Snapshot();
  EXPECT_GT(Count(*shot, {0, 0, 100, 100}, kGreen), 80);
  // The formula read as a point text has a point at the top centre; a press
  // and a drag there leave the formula alone.
  ed->Headless().InjectMouseDown(*ed->ctx, MouseButton::Left, {50, 1});
  ed->Headless().InjectMouseMove(*ed->ctx, {50, 30});
  ed->Headless().InjectMouseUp(*ed->ctx, MouseButton::Left, {50, 30});
  EXPECT_EQ(ws->GetShapeText().str(), "5 * sin(x/PI)");
}

// The panel frames of the modules that add standard widgets to their
// drawing area (or show only such widgets): opened as the panel opens
// them, on a dark backdrop as the panel's background image.
class SelfDrawingFrames : public SelfDrawingControls {
protected:
  std::unique_ptr<TestEditor> ShowFrame(CUG& module, Rect size) {
    auto ed = std::make_unique<TestEditor>(size);
    ed->top.skin = Skin("default");
    auto* backdrop = new std_controls_test::Backdrop;
    backdrop->CVisualOb::SetRect(size);
    ed->top.AddOwnedChild(backdrop, false);
    ed->ctx->SetClock([this] { return now += 1000; });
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
  // The one object of class T in the frame (null unless exactly one).
  template <class T>
  T* Only() {
    const std::vector<T*> all = All<T>(frame);
    EXPECT_EQ(all.size(), 1u);
    return all.size() == 1 ? all[0] : nullptr;
  }
  // An object's rectangle in the editor's coordinates.
  static Rect InTop(TestEditor& ed, CVisualOb* ob) {
    CVisualOb::Point p{0, 0};
    ob->MapPointTo(&ed.top, p);
    const Rect r = ob->GetRect();
    return {p.x, p.y, p.x + r.Width(), p.y + r.Height()};
  }
  static void Type(TestEditor& ed, const std::string& text) {
    for (char c : text) ed.ctx->DispatchChar(static_cast<unsigned char>(c), platform::ui::kModNone);
  }
  static void Key(TestEditor& ed, unsigned vk) {
    ed.Headless().InjectKeyDown(*ed.ctx, vk);
    ed.Headless().InjectKeyUp(*ed.ctx, vk);
  }
  CVisualOb* frame = nullptr;
};

TEST_F(SelfDrawingFrames, VoltMeterShowsEveryReadingInABlackLabel) {
  auto vm = Make<Ctl_VoltMeter>("Volt Meter");
  ASSERT_NE(vm, nullptr);
  auto ed = ShowFrame(*vm, {0, 0, 120, 60});
  CMyTextLabel* label = Only<CMyTextLabel>();
  ASSERT_NE(label, nullptr);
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
  const Case cases[] = {{"0", 0.05f, "0.500"},
                        {"0", 1.234f, "12.34"},
                        {"0", 15.0f, "150.0"},
                        {"1", 0.04f, "2.00"},
                        {"0", -0.3f, "-3.000"}};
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
    const int ink = NotBlack(*shot, r);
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
  // The frame of a new module: the title strip, the drawing area and the
  // row of boxes below.
  auto ed = ShowFrame(*env, {0, 0, 200, 120});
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
  const Rect order[] = {InTop(*ed, edits[0]), InTop(*ed, labels[0]), InTop(*ed, edits[1]), InTop(*ed, labels[1]),
                        InTop(*ed, edits[2])};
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

// A new envelope module, at the size it gets, leaves its curve at least
// half its frame's height between the title and the segment boxes; the
// axis labels drawn in the curve's area lie whole inside it and clear of
// each other.
TEST_F(SelfDrawingFrames, ANewEnvelopeModuleGivesItsCurveHalfItsFrame) {
  auto env = Make<Ctl_Env_Edit>("Multistage Env");
  ASSERT_NE(env, nullptr);
  env->ParseText();  // the default shape: up to 10 V, down to 8 V and 0 V
  platform::gfx::TextProbe probe;
  auto ed = ShowFrame(*env, {0, 0, 240, 160});
  ed->Save("self_drawing_envelope_new_module.png");
  auto shot = ed->Snapshot();
  const Rect f = InTop(*ed, frame);
  const tw::Rect stored = env->GetRect(tw::VK_PANEL);
  EXPECT_EQ(f.Height(), stored.bottom - stored.top) << "the frame keeps the size the module got";
  EXPECT_LE(f.Width(), stored.right - stored.left) << "the segment boxes fit the width the module got";

  // The drawing area: the black rectangle the curve is drawn in.
  std::vector<CVisualOb*> areas;
  for (CVisualOb* ob : All<CVisualOb>(frame))
    if (env->IsHost(ob)) areas.push_back(ob);
  ASSERT_EQ(areas.size(), 1u);
  const Rect a = InTop(*ed, areas[0]);
  EXPECT_TRUE(a.left >= f.left && a.top >= f.top && a.right <= f.right && a.bottom <= f.bottom);
  EXPECT_GE(a.Height() * 2, f.Height());
  EXPECT_EQ(shot->At(a.left + 1, a.bottom - 1), 0u) << "the area is black to its bottom row";

  // The curve spans the area's upper half: from 10 V at its top to 0 V at
  // its middle.
  int top = a.bottom, bottom = a.top;
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x)
      if (shot->At(x, y) == kGreen) top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_LE(top, a.top + 4);
  EXPECT_GE(bottom - top, a.Height() / 2 - 4);

  std::vector<platform::gfx::DrawnText> labels;
  for (const platform::gfx::DrawnText& t : probe.Texts())
    if (t.box.left >= a.left && t.box.right <= a.right && t.box.top >= a.top && t.box.bottom <= a.bottom)
      labels.push_back(t);
    else
      EXPECT_FALSE(a.Contains({static_cast<int>(t.box.left), static_cast<int>(t.box.top)}))
          << "\"" << t.text << "\" sticks out of the area";
  EXPECT_GE(labels.size(), 4u) << "level and time labels";
  EXPECT_TRUE(probe.CutTexts().empty());
  for (size_t i = 0; i < labels.size(); ++i)
    for (size_t j = i + 1; j < labels.size(); ++j) {
      CRect o;
      EXPECT_FALSE(o.IntersectRect(labels[i].box, labels[j].box)) << labels[i].text << " and " << labels[j].text;
    }
}

TEST_F(SelfDrawingFrames, FormulaLineShowsAndEditsTheFormula) {
  auto ws = Make<Ctl_WaveShape2>("WaveShaper2");
  ASSERT_NE(ws, nullptr);
  auto ed = ShowFrame(*ws, {0, 0, 160, 160});
  CMyTextLabel3* line = Only<CMyTextLabel3>();
  ASSERT_NE(line, nullptr);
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
