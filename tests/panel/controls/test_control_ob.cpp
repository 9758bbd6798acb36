// Control objects ("Image", "Tinted Image", "Joystick Image", "Text Entry2",
// "List Entry2"): the feature pins a new module gets from its widget, the
// pins a loaded module keeps and gains on refresh, the stream's record list,
// the widget on the panel bound both ways to the pins (also through a wire
// between two control objects), and a picture of one of each
// (tests/panel/control_obs.png in the build folder).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/widgets/CMyBmpCtrl2.h"
#include "panel/widgets/CMyTextLabel2.h"
#include "panel/views/ControlGroup.h"
#include "project/CPlugFeature.h"
#include "project/app/doc/panel/ControlOb.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/panel/PanelContentsFixture.h"
#include "tests/project/ProjectFixture.h"

namespace {

using platform::ui::Point;
using platform::ui::Rect;
using tw::test::TestEditor;

// Both sides share this number: TintedStream and the plain-object test write with it, and Load
// reads with it, so the layout written is the layout expected.
constexpr int32_t kVersion = 95710;

// One expected pin. Its place in a case's list is also the feature index it must have. Direction 1
// is an output and 0 an input, and in these tables relay is true for exactly the outputs.
struct PinExpect {
  const char* name;
  int32_t direction;
  int32_t datatype;
  bool relay;
};

class ControlObTest : public tw::test::PanelContentsTest {
protected:
  // The base SetUp points the registry at an empty scratch folder, so the switch to the source
  // tree's skins must come after it. Without it "knob_med" and the default skin's styles would not
  // be found.
  void SetUp() override {
    PanelContentsTest::SetUp();
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
  }

  // Builds a module as if newly added: services are handed over before Init, and Init(false) makes
  // the feature pins, so Set and Pin work on the result at once. Returns null when the type does
  // not create a control_ob.
  std::unique_ptr<control_ob> Make(const char* typeId, tw::Rect r = {0, 0, 20, 20}) {
    std::unique_ptr<control_ob> m(dynamic_cast<control_ob*>(Served(CDocOb::CreateModule(CString(typeId)))));
    if (!m) return m;
    m->Init(false);
    m->SetRect(tw::VK_PANEL, r);
    return m;
  }
  // A missing pin is recorded as a failure without stopping the test, and null is returned. Set
  // checks for that; tests that use the result directly rely on the pin being there.
  static CPlugFeature3* Pin(control_ob& m, const char* name) {
    auto* p = dynamic_cast<CPlugFeature3*>(m.FindPlugByName(CString(name)));
    EXPECT_NE(p, nullptr) << name;
    return p;
  }
  static void Set(control_ob& m, const char* name, const char* text) {
    if (CPlugFeature3* p = Pin(m, name)) p->SetValueFromText(CString(text));
  }
  // The module's frame opened on a panel of the default skin; its widget.
  template <class W>
  static W* Show(TestEditor& ed, control_ob& m) {
    // The skin is set before the frame opens, because the widget asks the top window for it when
    // it looks up images and styles. Each test declares its editor after its modules, so the
    // editor closes before they are destroyed.
    ed.top.skin = Skin("default");
    auto* frame = dynamic_cast<control_frame2*>(m.CreateVisualObject(tw::VK_PANEL));
    EXPECT_NE(frame, nullptr);
    if (!frame) return nullptr;
    ed.top.AddOwnedChild(frame, false);
    frame->Open();
    // Null when the frame has no child or the child is not a W. The frame itself stays in the top
    // window's child list either way.
    return dynamic_cast<W*>(frame->GetChild());
  }
  // A "Tinted Image" stream: pins of the class, data type and feature index
  // given (input holders, an output relay for index 0), then the records.
  static std::vector<uint8_t> TintedStream(const std::vector<std::pair<int32_t, int32_t>>& pins,
                                           const std::vector<std::array<int32_t, 3>>& records = {}) {
    tw::kit::ProjectStreamWriter w(kVersion);
    tw::kit::ModuleSpec m;
    m.cls = "control_ob_bitmap_tinted";
    m.typeId = "Tinted Image";
    m.title = "Tint";
    // Left, top, right, bottom: a loaded module must report {30, 40, 70, 80} as its panel
    // rectangle.
    int32_t rect[4] = {30, 40, 70, 80};
    std::copy(std::begin(rect), std::end(rect), m.panelRect);
    m.controlObRecords = records;
    // Both tables are looked up by feature index, not by position in the pins argument, so an
    // index must lie in 0 to 5. For example {2, 3} writes "Hue" with the value "0.25" and data
    // type 3.
    const char* names[] = {"Animation Position", "Filename", "Hue", "Saturation", "Brightness", "Mouse Down"};
    const char* values[] = {"0", "knob_med", "0.25", "1", "1", "0"};
    for (auto [index, datatype] : pins) {
      tw::kit::PinSpec p;
      p.cls = "CPlugFeature3";
      p.index = -1;
      p.featureIndex = index;
      p.name = names[index];
      p.value = values[index];
      p.datatype = datatype;
      p.direction = index == 0 ? 1 : 0;
      p.relay = index == 0 ? 1 : 0;
      p.list = index == 1 ? "bmp" : "";
      m.pins.push_back(p);
    }
    w.WriteModule(m);
    return w.Bytes();
  }
  // Reads the module back and finishes it with Init(true), which makes no pins of its own, unlike
  // Make. A cut stream throws CArchiveException out of here.
  std::unique_ptr<control_ob> Load(std::vector<uint8_t> bytes) {
    std::unique_ptr<CObject> ob = tw::test::ReadProjectObject(std::move(bytes), kVersion, RUNTIME_CLASS(CUG));
    std::unique_ptr<control_ob> m(dynamic_cast<control_ob*>(ob.get()));
    // Ownership moves only once the cast has succeeded. An object of another class stays with ob
    // and is deleted there, and the caller gets null.
    if (m) ob.release();
    Served(m.get());
    if (m) m->Init(true);
    return m;
  }
};

// Runs each widget type through creation, compares every pin with the table, then asks the module
// to describe the same features, and last checks that a refresh is idempotent.
TEST_F(ControlObTest, ANewModuleGetsOnePinPerFeatureOfItsWidget) {
  struct Case {
    const char* type;
    std::vector<PinExpect> pins;
  } cases[] = {
      {"Image",
       {{"Animation Position", 1, 6, true},
        {"Filename", 0, 1, false},
        {"Mouse Down", 0, 4, false},
        {"Frame Count", 1, 8, true}}},
      {"Tinted Image",
       {{"Animation Position", 1, 6, true},
        {"Filename", 0, 1, false},
        {"Hue", 0, 6, false},
        {"Saturation", 0, 6, false},
        {"Brightness", 0, 6, false},
        {"Mouse Down", 0, 4, false}}},
      {"Joystick Image",
       {{"Animation Position", 1, 6, true},
        {"Position X", 1, 6, true},
        {"Position Y", 1, 6, true},
        {"Filename", 0, 1, false},
        {"Mouse Down", 0, 4, false}}},
      {"Text Entry2",
       {{"Text", 1, 1, true}, {"Style", 0, 0, false}, {"Mode", 0, 0, false}, {"Multiline", 0, 4, false}}},
      {"List Entry2", {{"List", 1, 0, true}, {"Style", 0, 0, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The container outlives the module.
    CUG container;
    tw::test::NoticeRecorder heard;
    container.AddListener(&heard);
    std::unique_ptr<control_ob> m(dynamic_cast<control_ob*>(Served(CDocOb::CreateModule(CString(c.type)))));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->IsPanelControl());
    // The container is set before Init, so that the notices sent while the pins are being made
    // reach the recorder listening on it.
    m->SetContainer(&container);
    m->Init(false);
    ASSERT_EQ(m->GetPlugCount(), static_cast<int>(c.pins.size()));
    for (size_t i = 0; i < c.pins.size(); ++i) {
      auto* p = dynamic_cast<CPlugFeature3*>(m->GetPlug(static_cast<int>(i)));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->GetFeatureIndex(), static_cast<int32_t>(i));
      EXPECT_STREQ(p->GetName(), c.pins[i].name);
      EXPECT_EQ(p->GetDirection(), c.pins[i].direction) << c.pins[i].name;
      EXPECT_EQ(p->GetDataType(), c.pins[i].datatype) << c.pins[i].name;
      EXPECT_EQ(p->IsRelay(), c.pins[i].relay) << c.pins[i].name;
      // Outputs own a value object too, not only inputs; a relay is a holder that can later be
      // attached to another value.
      EXPECT_NE(p->GetOwnedValueObject(), nullptr) << c.pins[i].name;
      // The module describes the pin's feature from the pin itself.
      feature_info info;
      ASSERT_TRUE(m->GetFeatureInfo(static_cast<int>(i), info));
      EXPECT_STREQ(info.name, c.pins[i].name);
      // A feature is described by exactly one of the two: an output fills control and an input
      // fills value.
      EXPECT_EQ(info.control != nullptr, c.pins[i].direction == 1);
      EXPECT_EQ(info.value != nullptr, c.pins[i].direction == 0);
    }
    feature_info none;
    // The first index past the last pin is refused, which is how a caller can tell where the
    // features end.
    EXPECT_FALSE(m->GetFeatureInfo(static_cast<int>(c.pins.size()), none));
    // One notice per pin, not one for the whole batch: "Tinted Image" has to send six.
    EXPECT_EQ(std::count(heard.codes.begin(), heard.codes.end(), NC_PLUGS_CHANGED), static_cast<long>(c.pins.size()));
    // Refreshing adds nothing more.
    m->RefreshFeaturePlugs();
    EXPECT_EQ(m->GetPlugCount(), static_cast<int>(c.pins.size()));
    m.reset();
    container.RemoveListener(&heard);
  }
  // Input holders take the widget's list text: the file extension, the
  // style names.
  auto image = Make("Image");
  feature_info info;
  // Feature 1 of "Image" is "Filename"; feature 2 of "Text Entry2", asked below, is "Mode".
  ASSERT_TRUE(image->GetFeatureInfo(1, info));
  EXPECT_STREQ(info.enumList, "bmp");
  auto text = Make("Text Entry2");
  ASSERT_TRUE(text->GetFeatureInfo(2, info));
  EXPECT_STREQ(info.enumList, "Normal,Read-Only");
}

TEST_F(ControlObTest, ALoadedModuleKeepsItsPinsAndGainsOnlyTheMissingOnesOnRefresh) {
  // Only features 0 and 1 of the six are stored, so the gap left for the refresh is known. The two
  // records must be read through to their end for the load to succeed.
  auto m = Load(TintedStream({{0, 6}, {1, 1}}, {{7, 1, 2}, {9, 0, 0}}));
  ASSERT_NE(m, nullptr);
  // The class named in the stream decides which C++ type is made.
  EXPECT_NE(dynamic_cast<control_ob_bitmap_tinted*>(m.get()), nullptr);
  EXPECT_EQ(m->GetRect(tw::VK_PANEL), (tw::Rect{30, 40, 70, 80}));
  ASSERT_EQ(m->GetPlugCount(), 2) << "loading makes no pins";
  // The stored file name went into the input's holder.
  auto* file = dynamic_cast<vb_text*>(Pin(*m, "Filename")->GetOwnedValueObject());
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->GetValue(), "knob_med");
  m->RefreshFeaturePlugs();
  // Two stored pins plus four missing ones, 2 to 5, make six. The loop below also checks that the
  // new ones follow in feature order and that none is doubled.
  ASSERT_EQ(m->GetPlugCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dynamic_cast<CPlugFeature3*>(m->GetPlug(i))->GetFeatureIndex(), i);
  EXPECT_STREQ(m->GetPlug(5)->GetName(), "Mouse Down");

  // Moving it on the panel tells its listeners once, and only a change.
  tw::test::NoticeRecorder heard;
  // Listening starts after the refresh, so its pin notices are not in the record. The first
  // SetRect repeats the loaded rectangle and must stay silent; the second differs and gives the
  // single notice.
  m->AddListener(&heard);
  m->SetRect(tw::VK_PANEL, {30, 40, 70, 80});
  m->SetRect(tw::VK_PANEL, {35, 40, 75, 80});
  EXPECT_EQ(heard.codes, std::vector<int32_t>{NC_RECT});
  EXPECT_EQ(heard.datas, std::vector<intptr_t>{tw::VK_PANEL});
  // The recorder is destroyed before the module, so it must be taken off the listener list first.
  m->RemoveListener(&heard);

  // A record list that starts with -1 is empty; a stream cut inside the
  // records or before their end is an archive error.
  EXPECT_NE(Load(TintedStream({{0, 6}})), nullptr);
  const std::vector<uint8_t> whole = TintedStream({{0, 6}}, {{1, 2, 3}});
  // The cuts take off part of the last 32-bit value, the whole of it, and two values plus one
  // byte, so the end is met both between values and in the middle of one.
  for (size_t cut : {whole.size() - 1, whole.size() - 4, whole.size() - 9}) {
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    try {
      Load(bytes);
      // Reached only if the load returned normally, which means the cut went unnoticed.
      ADD_FAILURE() << "cut at " << cut << " read";
    } catch (const CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << cut;
    }
  }
}

// The type id says "Image" but the class is the plain control_ob. Features come from the class's
// widget, so with no widget even a refresh adds no pins.
TEST_F(ControlObTest, APlainControlObjectHasNoWidgetNoPinsAndAnEmptyFrame) {
  tw::kit::ProjectStreamWriter w(kVersion);
  tw::kit::ModuleSpec spec;
  spec.cls = "control_ob";
  spec.typeId = "Image";
  spec.panelRect[0] = 10, spec.panelRect[1] = 10;
  w.WriteModule(spec);
  auto m = Load(w.Bytes());
  ASSERT_NE(m, nullptr);
  m->RefreshFeaturePlugs();
  EXPECT_EQ(m->GetPlugCount(), 0);
  TestEditor ed;
  // The result is ignored because it is null here by design; the frame is fetched from the child
  // list instead, where it is the only entry.
  Show<CVisualOb>(ed, *m);
  auto* frame = dynamic_cast<control_frame2*>(ed.top.GetChildList()->front());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->GetChild(), nullptr);
  // The width comes from the frame's own fallback size, as there is no widget to take one from.
  EXPECT_EQ(frame->GetRect().Width(), control_frame2::kEmptySize);
}

TEST_F(ControlObTest, TheWidgetFollowsThePinsAndThePinsFollowTheWidget) {
  auto m = Make("Tinted Image", {20, 20, 80, 80});
  Set(*m, "Filename", "knob_med");
  Set(*m, "Hue", "0.5");
  Set(*m, "Saturation", "1");
  Set(*m, "Brightness", "1");
  // The output's relay stands on what it is wired to.
  var_float level;
  level.SetValue(0.75f);
  // Attached before the widget exists, so the 0.75 read below shows that opening the frame picks
  // up the wired value and not a default.
  ASSERT_TRUE(Pin(*m, "Animation Position")->GetControl()->Attach(&level));

  TestEditor ed;
  auto* widget = Show<CMyBmpCtrlTinted>(ed, *m);
  ASSERT_NE(widget, nullptr);
  ASSERT_TRUE(widget->GetImage());
  EXPECT_FLOAT_EQ(widget->GetValue(), 0.75f);
  // The expected tint is computed from the three pin values, so this fails if any one of hue,
  // saturation or brightness is not passed on.
  EXPECT_EQ(widget->GetTint(), CMyBmpCtrlTinted::ComputeTint(0.5f, 1.0f, 1.0f));
  // Pin to widget.
  Set(*m, "Hue", "0");
  EXPECT_EQ(widget->GetTint(), CMyBmpCtrlTinted::ComputeTint(0.0f, 1.0f, 1.0f));
  level.SetValue(0.25f);
  EXPECT_FLOAT_EQ(widget->GetValue(), 0.25f);
  // Widget to pin: the value reaches the wired holder and shows as the
  // output's value.
  widget->SetValue(0.6f);
  // The widget's change travels through the output's relay into level, and the pin then formats
  // the same value with three decimals: 0.6 reads "0.600".
  EXPECT_FLOAT_EQ(level.GetValue(), 0.6f);
  EXPECT_STREQ(Pin(*m, "Animation Position")->GetValueText(), "0.600");
}

TEST_F(ControlObTest, AFeaturePinWithoutAValueObjectLeavesOnlyItsFeatureUnbound) {
  // "Hue" stored as a double (no holder is made for it).
  auto m = Load(TintedStream({{0, 6}, {1, 1}, {2, 3}, {3, 6}, {4, 6}}));
  // Data type 3 for "Hue" stands where the widget's own feature has 6. The other pins keep their
  // usual types, so any unbound neighbour would show that one bad pin spoils the rest.
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Pin(*m, "Hue")->GetOwnedValueObject(), nullptr);
  TestEditor ed;
  auto* widget = Show<CMyBmpCtrlTinted>(ed, *m);
  ASSERT_NE(widget, nullptr);
  feature_info hue, saturation;
  ASSERT_TRUE(widget->GetFeatureInfo(2, hue));
  ASSERT_TRUE(widget->GetFeatureInfo(3, saturation));
  EXPECT_FALSE(hue.control->IsAttached());
  // Compares addresses, not values: the widget's control stands on the very holder the pin owns,
  // so a change on either side needs no copying.
  EXPECT_EQ(saturation.control->GetFeature(), Pin(*m, "Saturation")->GetOwnedValueObject());
  EXPECT_TRUE(widget->GetImage()) << "the file name still binds";
}

TEST_F(ControlObTest, AWireBetweenTwoControlObjectsCarriesTheirValues) {
  // The label shows the image's file name; editing it changes the image.
  auto image = Make("Image", {10, 10, 60, 60});
  auto label = Make("Text Entry2", {70, 10, 170, 30});
  Set(*image, "Filename", "knob_sm");
  // Joins the label's output relay to the image's input holder before either frame opens, so both
  // widgets start on the one stored file name.
  tw::test::FakeWire wire(Pin(*label, "Text"), Pin(*image, "Filename"));
  TestEditor ed;
  auto* knob = Show<CMyBmpCtrl2>(ed, *image);
  auto* text = Show<CMyTextLabel2>(ed, *label);
  ASSERT_NE(knob, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->TextControl().GetBoundValue(), "knob_sm");
  // An edit in the label goes through its relay and the wire into the "Filename" holder, and the
  // image widget listening there loads the new picture.
  text->TextControl().SetBoundValue(CString("knob_med"));
  EXPECT_STREQ(Pin(*image, "Filename")->GetValueText(), "knob_med");
  ASSERT_TRUE(knob->GetImage());
  EXPECT_STREQ(knob->GetImage()->GetFileName(), "knob_med");
  wire.Cut();
}

TEST_F(ControlObTest, OneOfEachOnAPanel) {
  var_float level, x, y;
  var_enum choice;
  // The choice counts from zero, so 1 selects "Saw", which the list widget must show at the end of
  // the test.
  choice.SetEnumList(CString("Sine,Saw,Square"));
  choice.SetValue(1);
  level.SetValue(0.7f);
  x.SetValue(0.8f);
  y.SetValue(0.3f);
  std::vector<std::unique_ptr<control_ob>> modules;
  // The vector owns the modules. The plain pointers handed back stay good as it grows, because
  // only the unique_ptrs move, not the modules.
  auto add = [&](const char* type, tw::Rect r) {
    modules.push_back(Make(type, r));
    return modules.back().get();
  };
  control_ob* image = add("Image", {10, 10, 60, 60});
  Set(*image, "Filename", "knob_med");
  Pin(*image, "Animation Position")->GetControl()->Attach(&level);
  control_ob* tinted = add("Tinted Image", {80, 10, 130, 60});
  Set(*tinted, "Filename", "knob_med");
  Set(*tinted, "Saturation", "0.8");
  Set(*tinted, "Brightness", "1");
  control_ob* pad = add("Joystick Image", {150, 10, 230, 90});
  Set(*pad, "Filename", "led");
  Pin(*pad, "Position X")->GetControl()->Attach(&x);
  Pin(*pad, "Position Y")->GetControl()->Attach(&y);
  // Blue text ("heading 3") shows on the white test panel.
  control_ob* label = add("Text Entry2", {10, 100, 130, 124});
  Set(*label, "Style", "3");
  control_ob* list = add("List Entry2", {150, 100, 230, 124});
  Set(*list, "Style", "3");
  Pin(*list, "List")->GetControl()->Attach(&choice);
  // The label shows the tinted image's file name through a wire.
  tw::test::FakeWire wire(Pin(*label, "Text"), Pin(*tinted, "Filename"));

  TestEditor ed({0, 0, 250, 140});
  ed.top.skin = Skin("default");
  // Frames are added in the order of modules, so the two lists match by position; frames[4] below
  // depends on this.
  for (auto& m : modules) ed.top.AddOwnedChild(m->CreateVisualObject(tw::VK_PANEL), false);
  ed.top.Open();
  ed.Save("control_obs.png");
  auto shot = ed.Snapshot();
  std::vector<control_frame2*> frames;
  // A child of another class is kept as null, not dropped, so positions still match and the loop
  // below reports it.
  for (CVisualOb* child : *ed.top.GetChildList()) frames.push_back(dynamic_cast<control_frame2*>(child));
  ASSERT_EQ(frames.size(), modules.size());
  for (control_frame2* frame : frames) {
    ASSERT_NE(frame, nullptr);
    SCOPED_TRACE(frame->GetOwner()->GetModuleType()->GetUniqueId().str());
    ASSERT_NE(frame->GetChild(), nullptr);
    // Each widget draws something inside its frame.
    const Rect r = frame->GetRect();
    // The top-left pixel stands for the background. Needing more than 20 differing pixels, out of
    // 2500 for a 50 by 50 frame, keeps a blank widget or a few stray dots from passing.
    const uint32_t corner = shot->At(r.left, r.top);
    int differs = 0;
    for (int yy = r.top; yy < r.bottom; ++yy)
      for (int xx = r.left; xx < r.right; ++xx) differs += shot->At(xx, yy) != corner;
    EXPECT_GT(differs, 20);
  }
  // Index 4 is the "List Entry2" module, the fifth one added.
  auto* entry = dynamic_cast<CMyListEntry*>(frames[4]->GetChild());
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->GetEntryText(), "Saw");
  wire.Cut();
}

}  // namespace
