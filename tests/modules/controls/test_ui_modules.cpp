// Modules that compute on the GUI thread: converters, fans, steppers, the
// system command, the patch-memory parameters and the level output. Each
// module is made from its registered type and wired with test wires or
// plain controls standing in for widgets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "modules/Modules.h"
#include "modules/patchmem/LevelOutModule.h"
#include "modules/patchmem/PatchMemModules.h"
#include "modules/controls/UiConverterModules.h"
#include "modules/controls/UiFanModules.h"
#include "modules/controls/UiStepModules.h"
#include "platform/win/MessageSink.h"
#include "project/ProjectClasses.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CPatchManager.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "tests/project/ProjectFixture.h"
#include "tests/project/app/AppFixture.h"

namespace {

namespace fs = std::filesystem;
using tw::test::FakeWire;
using float_control = control_std<float, MetaData_float>;

class UiModules : public ::testing::Test {
protected:
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
    ModuleRegistry::ResetForTests();
    tw::RegisterProjectClasses();
    tw::RegisterModules();
  }
  void TearDown() override {
    // Wires first, as a container deletes them before its modules.
    for (auto& w : wires) w->Cut();
    modules.clear();
    wires.clear();
    ModuleRegistry::ResetForTests();
    platform::MessageSink::Drain();
  }
  // A new module of the registered type, made from its class directly (the
  // patch-memory types wait for their DSP twins before the registry offers
  // them).
  template <class T>
  T* Make(const char* id) {
    Module_Info* type = ModuleRegistry::Instance().GetModuleInfo(CString(id));
    EXPECT_NE(type, nullptr) << id;
    auto* m = new T(type);
    modules.emplace_back(m);
    m->Init(false);
    return m;
  }
  void Wire(CPlug2* from, CPlug2* to) { wires.push_back(std::make_unique<FakeWire>(from, to)); }

  std::vector<std::unique_ptr<CDocOb>> modules;
  std::vector<std::unique_ptr<FakeWire>> wires;
};

// A float widget: shows a value (the holder a module's output binds to) and
// counts how often it is told of a change.
struct FloatWidget : float_control {
  FloatWidget() { Attach(&shown); }
  void OnValueChanged() override {
    ++changes;
    if (echo) drives.SetBoundValue(GetBoundValue());
  }
  var_float shown;
  float_control drives;  // what the widget writes when its value changes
  bool echo = false;
  int changes = 0;
};

template <class T, class M>
struct Holder : variable<T, M> {};

// --- registration ---------------------------------------------------------------

TEST_F(UiModules, EveryTypeMakesItsDocumentClass) {
  const struct {
    const char* id;
    const char* cls;
  } rows[] = {
      {"Image to Frame", "ui_bitmap_frame"},    {"UiAnimationScaleDb", "ui_animation_scaler_db"},
      {"UiFloatScaler", "ui_float_scaler"},     {"Float To Bool", "ui_float_to_bool"},
      {"Text To Float", "ui_text_to_float"},    {"Int to List", "ui_int_to_list"},
      {"Bool Splitter", "ui_bool_splitter"},    {"Bools to List", "ui_bools_to_enum"},
      {"List To Bools", "ui_enum_to_bools"},    {"Increment", "ui_incrementor"},
      {"Increment2", "ui_incrementor2"},        {"Spring", "ui_spring"},
      {"System Command2", "ui_system_command"}, {"PatchMemListIn_B", "ui_param_enum_in_B"},
  };
  for (const auto& r : rows) {
    std::unique_ptr<CDocOb> d(ModuleRegistry::Instance().CreateModule(CString(r.id)));
    ASSERT_NE(d, nullptr) << r.id;
    EXPECT_STREQ(d->GetRuntimeClass()->m_lpszClassName, r.cls) << r.id;
    // The project reader finds the class by name too.
    EXPECT_NE(CRuntimeClass::FromName(r.cls), nullptr) << r.cls;
  }
}

TEST_F(UiModules, FeaturePlugsFollowTheFeatures) {
  auto* t = Make<ui_text_to_float>("Text To Float");
  ASSERT_EQ(t->GetPlugCount(), 3);
  EXPECT_EQ(t->GetPlug(0)->GetName(), "Value");
  EXPECT_EQ(t->GetPlug(0)->GetDirection(), 1);
  EXPECT_EQ(t->GetPlug(2)->GetName(), "Decimal Places");
  EXPECT_EQ(t->GetPlug(2)->GetEnumList(), "<auto>=-1,0,1,2,3,4,5,6,7,8,9,10");
  // Pin-table modules use the module's members as their pins' holders.
  auto* s = Make<ui_float_scaler>("UiFloatScaler");
  ASSERT_EQ(s->GetPlugCount(), 4);
  EXPECT_EQ(s->GetPlug(0)->GetValueObject(), &s->m_in);
  EXPECT_EQ(s->GetPlug(3)->GetControl(), &s->m_out);
}

// --- converters -----------------------------------------------------------------

TEST_F(UiModules, ImageToFrameBothWays) {
  auto* m = Make<ui_bitmap_frame>("Image to Frame");
  Holder<int32_t, MetaData_none> frame;
  m->m_frame.Attach(&frame);
  m->m_frameCount.SetValue(10);
  const struct {
    float pos;
    int32_t frame;
  } forward[] = {{0.5f, 5}, {0.04f, 0}, {1.0f, 9}};
  for (const auto& c : forward) {
    m->m_position.SetValue(c.pos);
    EXPECT_EQ(frame.GetValue(), c.frame) << c.pos;
  }
  frame.SetValue(9);
  m->m_position.SetValueQuiet(0.0f);
  frame.SetValue(3);
  EXPECT_FLOAT_EQ(m->m_position.GetValue(), 3.0f / 9.0f);
  m->m_frameCount.SetValue(1);  // divides by 1
  frame.SetValue(4);
  EXPECT_FLOAT_EQ(m->m_position.GetValue(), 4.0f);
  m->m_frameCount.SetValue(0);  // divides by -1
  frame.SetValue(2);
  EXPECT_FLOAT_EQ(m->m_position.GetValue(), -2.0f);
}

TEST_F(UiModules, DecibelsToMeterPosition) {
  auto* m = Make<ui_animation_scaler_db>("UiAnimationScaleDb");
  var_float db;
  m->m_db.Attach(&db);
  const struct {
    float db, pos;
  } rows[] = {{-40, 0}, {-20, 0}, {-10, 0.1f}, {-8.75f, 0.1125f}, {-3, 0.4f}, {0, 0.7f}, {3, 1}, {6, 1}};
  for (const auto& r : rows) {
    db.SetValue(r.db);
    EXPECT_NEAR(m->m_position.GetValue(), r.pos, 1e-6) << r.db;
  }
  // One direction only: the position drives nothing.
  m->m_position.SetValue(0.3f);
  EXPECT_FLOAT_EQ(db.GetValue(), 6.0f);
}

TEST_F(UiModules, FloatScalerScalesBothWays) {
  auto* m = Make<ui_float_scaler>("UiFloatScaler");
  EXPECT_FLOAT_EQ(m->m_multiply.GetValue(), 0.1f);  // a new scaler
  var_float out;
  m->m_out.Attach(&out);
  m->m_multiply.SetValue(2.0f);
  m->m_add.SetValue(1.0f);
  m->m_in.SetValue(3.0f);
  EXPECT_FLOAT_EQ(out.GetValue(), 7.0f);
  out.SetValue(9.0f);  // written downstream
  EXPECT_FLOAT_EQ(m->m_in.GetValue(), 4.0f);
  m->m_multiply.SetValue(0.0f);  // no division by zero: In stays
  out.SetValue(5.0f);
  EXPECT_FLOAT_EQ(m->m_in.GetValue(), 4.0f);
}

TEST_F(UiModules, FloatScalerWiredBothWaysToAWidgetSettles) {
  auto* m = Make<ui_float_scaler>("UiFloatScaler");
  m->m_multiply.SetValue(3.0f);
  m->m_add.SetValue(0.1f);
  FloatWidget w;
  w.echo = true;
  m->m_out.Attach(&w.shown);
  w.drives.Attach(&m->m_in);
  const int cutBefore = tw::NotifyDepthScope::CutCount();
  w.shown.SetValue(1.0f);  // the user moves the widget
  // Settled after one round: the widget shows 1 * 3 + 0.1; its echo into
  // "Value In" is not scaled again, and the scaler's own reading of the
  // widget puts back In = (3.1 - 0.1) / 3.
  EXPECT_FLOAT_EQ(w.shown.GetValue(), 3.1f);
  EXPECT_FLOAT_EQ(m->m_in.GetValue(), 1.0f);
  EXPECT_LE(w.changes, 4);
  EXPECT_EQ(tw::NotifyDepthScope::CutCount(), cutBefore);
  w.drives.Detach();
}

TEST_F(UiModules, ALoopOfWritersIsCutAtTheDepthBound) {
  // A control that writes value + 1 back into the holder it watches: a
  // loop no busy flag breaks.
  struct Incrementer : control_std<int32_t, MetaData_none> {
    void OnValueChanged() override { SetBoundValue(GetBoundValue() + 1); }
  };
  var_int v;
  Incrementer inc;
  inc.Attach(&v);
  const int cutBefore = tw::NotifyDepthScope::CutCount();
  v.SetValue(100);
  EXPECT_EQ(tw::NotifyDepthScope::CutCount(), cutBefore + 1);
  EXPECT_LE(v.GetValue(), 100 + tw::NotifyDepthScope::kMaxDepth + 1);
  // The next change runs again from depth 0.
  v.SetValue(0);
  EXPECT_EQ(tw::NotifyDepthScope::CutCount(), cutBefore + 2);
}

TEST_F(UiModules, FloatToBool) {
  auto* m = Make<ui_float_to_bool>("Float To Bool");
  Holder<bool, MetaData_none> out;
  m->m_out.Attach(&out);
  m->m_in.SetValue(0.001f);
  EXPECT_TRUE(out.GetValue());
  EXPECT_FLOAT_EQ(m->m_in.GetValue(), 0.001f);  // not echoed back as 10
  m->m_in.SetValue(0.0f);
  EXPECT_FALSE(out.GetValue());
  out.SetValue(true);
  EXPECT_FLOAT_EQ(m->m_in.GetValue(), 10.0f);
}

TEST_F(UiModules, TextToFloatIgnoresTheLocale) {
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  auto* m = Make<ui_text_to_float>("Text To Float");
  var_float value;
  m->m_value.Attach(&value);
  m->m_text.SetValue("3.25abc");
  EXPECT_FLOAT_EQ(value.GetValue(), 3.25f);
  m->m_decimals.SetValue(1);
  value.SetValue(2.345f);  // written downstream
  EXPECT_EQ(m->m_text.GetValue(), "2.3");
  EXPECT_FLOAT_EQ(value.GetValue(), 2.345f);  // the text is not parsed back
  m->m_text.SetValue("nothing");
  EXPECT_FLOAT_EQ(value.GetValue(), 0.0f);
  std::setlocale(LC_NUMERIC, before.c_str());
}

TEST_F(UiModules, IntToListMapsValuesToPositions) {
  auto* m = Make<ui_int_to_list>("Int to List");
  var_enum list;
  list.SetEnumList("Low=10,Mid=20,High=30");
  m->m_out.Attach(&list);
  m->m_in.SetValue(20);
  EXPECT_EQ(list.GetValue(), 1);
  list.SetValue(2);
  EXPECT_EQ(m->m_in.GetValue(), 30);
  m->m_in.SetValue(25);  // not in the list: Out unchanged
  EXPECT_EQ(list.GetValue(), 2);
  list.SetValue(7);  // no such position: In unchanged
  EXPECT_EQ(m->m_in.GetValue(), 25);
}

// --- fans -----------------------------------------------------------------------

TEST_F(UiModules, BoolSplitterCopiesEveryWay) {
  auto* m = Make<ui_bool_splitter>("Bool Splitter");
  ASSERT_EQ(m->GetPlugCount(), 2);  // "In" and one spare
  auto* a = Make<ui_float_to_bool>("Float To Bool");
  auto* b = Make<ui_float_to_bool>("Float To Bool");
  // Outputs drive bool inputs: use the "Out" pins' far ends as targets.
  auto* inc1 = Make<ui_incrementor2>("Increment2");
  auto* inc2 = Make<ui_incrementor2>("Increment2");
  (void)a, (void)b;
  Wire(m->GetPlug(1), inc1->GetPlug(1));  // spare -> "Increment"
  ASSERT_EQ(m->GetPlugCount(), 3);        // a new spare appeared
  EXPECT_EQ(m->GetPlug(1)->GetName(), "Increment");
  Wire(m->GetPlug(2), inc2->GetPlug(1));
  m->m_in.SetValue(true);
  EXPECT_TRUE(inc1->m_increment.GetValue());
  EXPECT_TRUE(inc2->m_increment.GetValue());
  inc2->m_increment.SetValue(false);  // written downstream of one output
  EXPECT_FALSE(m->m_in.GetValue());
  EXPECT_FALSE(inc1->m_increment.GetValue());
}

TEST_F(UiModules, ListToBoolsSwitchesOneOutput) {
  auto* m = Make<ui_enum_to_bools>("List To Bools");
  EXPECT_EQ(m->GetPlug(0)->GetEnumList(), "<none>");  // no wired output yet
  std::vector<ui_incrementor2*> targets;
  for (int i = 0; i < 3; ++i) {
    targets.push_back(Make<ui_incrementor2>("Increment2"));
    Wire(m->GetPlug(1 + i), targets.back()->GetPlug(2));  // -> "Decrement"
  }
  ASSERT_EQ(m->GetPlugCount(), 5);  // "List", three outputs, a spare
  EXPECT_EQ(m->GetPlug(0)->GetEnumList(), "Decrement,Decrement,Decrement");
  m->m_list.SetValue(0);
  m->m_list.SetValue(2);
  EXPECT_TRUE(targets[2]->m_decrement.GetValue());
  m->m_list.SetValue(1);
  EXPECT_TRUE(targets[1]->m_decrement.GetValue());
  EXPECT_FALSE(targets[2]->m_decrement.GetValue());
  m->m_list.SetValue(3);  // the spare: nothing changes
  EXPECT_TRUE(targets[1]->m_decrement.GetValue());
  targets[0]->m_decrement.SetValue(true);  // written downstream
  EXPECT_EQ(m->m_list.GetValue(), 0);
  EXPECT_FALSE(targets[1]->m_decrement.GetValue());
}

TEST_F(UiModules, BoolsToListFollowsTheList) {
  auto* m = Make<ui_bools_to_enum>("Bools to List");
  var_enum list;
  list.SetEnumList("Off,Slow,Fast");
  list.SetValueQuiet(1);
  m->m_value.Attach(&list);
  ASSERT_EQ(m->GetPlugCount(), 4);
  const char* names[] = {"Off", "Slow", "Fast"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m->GetPlug(1 + i)->GetName(), names[i]);
    auto* b = dynamic_cast<vb_bool*>(m->GetPlug(1 + i)->GetValueObject());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetValue(), i == 1);
  }
  auto* fast = dynamic_cast<vb_bool*>(m->GetPlug(3)->GetValueObject());
  fast->SetValue(true);
  EXPECT_EQ(list.GetValue(), 2);
  dynamic_cast<vb_bool*>(m->GetPlug(2)->GetValueObject())->SetValue(false);
  EXPECT_EQ(list.GetValue(), 2);
  // The list shrinks: unwired inputs go, a wired one stays (and those
  // before it).
  auto* src = Make<ui_float_to_bool>("Float To Bool");
  Wire(src->GetPlug(1), m->GetPlug(3));
  list.SetEnumList("A");
  EXPECT_EQ(m->GetPlugCount(), 4);
  EXPECT_EQ(m->GetPlug(1)->GetName(), "A");
  for (auto& w : wires) w->Cut();
  list.SetEnumList("B");
  EXPECT_EQ(m->GetPlugCount(), 2);
}

// --- stepping, spring, system command -------------------------------------------

TEST_F(UiModules, IncrementStepsThroughTheList) {
  const struct {
    int cur;
    bool increment, wrap;
    int result;
  } rows[] = {
      {1, true, false, 2}, {2, true, false, 2},  {2, true, true, 0},  {0, false, false, 0},
      {0, false, true, 2}, {2, false, false, 1}, {7, true, false, 0}, {7, false, false, 2},
  };
  for (const auto& r : rows) {
    int32_t v = -1;
    ASSERT_TRUE(tw::StepEnumValue("A=0,B=1,C=2", r.cur, r.increment, r.wrap, v));
    EXPECT_EQ(v, r.result) << r.cur << (r.increment ? " up" : " down") << (r.wrap ? " wrap" : "");
  }
  int32_t v = 0;
  EXPECT_FALSE(tw::StepEnumValue("", 0, true, false, v));
}

TEST_F(UiModules, IncrementActsOnRelease) {
  auto* m = Make<ui_incrementor>("Increment");
  var_enum list;
  list.SetEnumList("A=0,B=1,C=2");
  list.SetValueQuiet(1);
  m->m_value.Attach(&list);
  var_bool button;
  m->m_increment.Attach(&button);  // attaching to a released button steps once
  EXPECT_EQ(list.GetValue(), 2);
  button.SetValue(true);  // a press never steps
  EXPECT_EQ(list.GetValue(), 2);
  m->m_wrap.SetValue(true);
  button.SetValue(false);
  EXPECT_EQ(list.GetValue(), 0);
}

TEST_F(UiModules, WiringAReleasedButtonStepsOnce) {
  auto* inc = Make<ui_incrementor>("Increment");
  auto* button = Make<ui_incrementor2>("Increment2");  // its "Increment" input stands for a button
  var_enum list;
  list.SetEnumList("A=0,B=1,C=2");
  inc->m_value.Attach(&list);
  EXPECT_EQ(list.GetValue(), 0);
  Wire(inc->GetPlug(1), button->GetPlug(1));
  EXPECT_EQ(list.GetValue(), 1);  // one attach report, one step
  button->m_increment.SetValue(true);
  button->m_increment.SetValue(false);
  EXPECT_EQ(list.GetValue(), 2);
}

TEST_F(UiModules, SpringReturnsOnRelease) {
  auto* m = Make<ui_spring>("Spring");
  var_float value;
  var_bool mouse;
  mouse.SetValueQuiet(true);
  m->m_value.Attach(&value);
  m->m_mouseDown.Attach(&mouse);
  m->m_reset.SetValue(0.5f);
  value.SetValue(0.9f);
  EXPECT_FLOAT_EQ(value.GetValue(), 0.9f);
  mouse.SetValue(false);
  EXPECT_FLOAT_EQ(value.GetValue(), 0.5f);
  value.SetValue(0.2f);
  mouse.SetValue(true);
  EXPECT_FLOAT_EQ(value.GetValue(), 0.2f);
}

// A folder first in PATH holding a stub xdg-open that records its
// arguments.
class RecordingOpener {
public:
  RecordingOpener() {
    std::string pattern = (fs::temp_directory_path() / "tw_xdg_XXXXXX").string();
    folder = mkdtemp(pattern.data());
    record = folder / "args.txt";
    const fs::path stub = folder / "xdg-open";
    std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << record.string()
                        << ".part\"\nmv \"" << record.string() << ".part\" \"" << record.string() << "\"\n";
    chmod(stub.c_str(), 0755);
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    setenv("PATH", (folder.string() + ":" + oldPath).c_str(), 1);
  }
  ~RecordingOpener() {
    setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(folder);
  }
  // The recorded arguments, waiting up to 10 s for them.
  std::vector<std::string> Arguments() {
    for (int i = 0; i < 1000 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> args;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }
  fs::path folder, record;
  std::string oldPath;
};

TEST_F(UiModules, SystemCommandOpensWithXdgOpenWithoutAShell) {
  RecordingOpener opener;
  auto* m = Make<ui_system_command>("System Command2");
  EXPECT_EQ(m->GetPlug(1)->GetEnumList(), ",edit,explore,find,open,print,properties");
  const std::string name = (opener.folder / "my song; echo x $(id).txt").string();
  m->m_filename.SetValue(CString(name));
  m->m_command.SetValue(4);     // "open"
  m->m_trigger.SetValue(true);  // a press does nothing
  EXPECT_FALSE(fs::exists(opener.record));
  m->m_trigger.SetValue(false);
  EXPECT_EQ(opener.Arguments(), std::vector<std::string>{name});
  EXPECT_EQ(platform::MessageSink::PendingCount(), 0u);
}

TEST_F(UiModules, SystemCommandRefusesOtherVerbs) {
  RecordingOpener opener;
  auto* m = Make<ui_system_command>("System Command2");
  m->m_filename.SetValue("/tmp/x.txt");
  m->m_command.SetValue(5);  // "print"
  m->m_trigger.SetValue(true);
  m->m_trigger.SetValue(false);
  const auto messages = platform::MessageSink::Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("'print' is not supported"), std::string::npos);
  // The empty verb (value 0) opens like "open".
  m->m_command.SetValue(0);
  m->m_trigger.SetValue(true);
  m->m_trigger.SetValue(false);
  EXPECT_EQ(opener.Arguments(), std::vector<std::string>{"/tmp/x.txt"});
  // A name that looks like an option is passed as a relative path.
  fs::remove(opener.record);
  m->m_filename.SetValue("--help");
  m->m_trigger.SetValue(true);
  m->m_trigger.SetValue(false);
  EXPECT_EQ(opener.Arguments(), std::vector<std::string>{"./--help"});
}

// --- patch memory ---------------------------------------------------------------

TEST_F(UiModules, PatchMemFloatInKeepsValueAndPositionInStep) {
  auto* m = Make<ui_param_float_in2>("PatchMemFloatIn");
  EXPECT_EQ(m->GetPlug(1)->GetValueObject(), &m->m_value);
  m->m_position.SetValue(0.25f);
  EXPECT_FLOAT_EQ(m->m_value.GetValue(), 2.5f);
  const struct {
    float min, max, value, position;
  } rows[] = {
      {0, 10, 5, 0.5f}, {0, 10, -2, 0}, {0, 10, 12, 1.2f}, {0, 10, 7.5f, 0.75f}, {10, 0, 12, -0.2f}, {10, 0, -2, 1},
  };
  for (const auto& r : rows) {
    m->m_minimum.SetValue(r.min);
    m->m_maximum.SetValue(r.max);
    m->m_value.SetValue(r.value);
    EXPECT_NEAR(m->m_position.GetValue(), r.position, 1e-6) << r.min << ".." << r.max << " " << r.value;
  }
  // Max moves the value (position unchanged) and the range it reports.
  m->m_minimum.SetValue(0);
  m->m_maximum.SetValue(10);
  m->m_value.SetValue(5);
  m->m_maximum.SetValue(20);
  EXPECT_FLOAT_EQ(m->m_value.GetValue(), 10.0f);
  EXPECT_FLOAT_EQ(m->m_value.GetUpper(), 20.0f);
  // An empty range: position 0, never NaN.
  m->m_maximum.SetValue(0);
  m->m_value.SetValue(3);
  EXPECT_EQ(m->m_position.GetValue(), 0.0f);
  EXPECT_FALSE(std::isnan(m->m_value.GetValue()));
}

TEST_F(UiModules, PatchMemFloatInIsAHostParameterNamedByItsNamePin) {
  tw::RegisterAppClasses();
  tw::RegisterContainerClass();
  std::unique_ptr<CContainer> root(static_cast<CContainer*>(ModuleRegistry::Instance().CreateModule("Container")));
  Module_Info* type = ModuleRegistry::Instance().GetModuleInfo("PatchMemFloatIn");
  auto* m = new ui_param_float_in2(type);
  m->SetTitle("Cutoff");
  m->GetPlug(4)->SetValueText("10");  // "Max Value" as a stored project holds it
  root->InsertChild(m);
  root->Attach(nullptr);
  root->Init(true);
  CPatchManager* pm = root->GetOwnPatchManager();
  ASSERT_NE(pm, nullptr);
  auto* p = dynamic_cast<PatchParameter<float>*>(pm->FindParameterForPlug(m->GetPlug(1)));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(m->m_name.GetValue(), "Cutoff");  // the pin shows the parameter's name
  m->m_name.SetValue("Brightness");
  EXPECT_EQ(p->m_name.GetValue(), "Brightness");
  // The host moves the parameter: the value and the widget position follow.
  p->SetNormalized(0.75f);
  EXPECT_FLOAT_EQ(m->m_value.GetValue(), 7.5f);
  EXPECT_FLOAT_EQ(m->m_position.GetValue(), 0.75f);
  // A widget moves the position: the host sees the new value.
  m->m_position.SetValue(0.25f);
  EXPECT_FLOAT_EQ(p->GetNormalized(), 0.25f);
}

// "Patch Mem - Text in": the file dialog opens when a button wired to
// "File Dialog" is released (not when it is pressed), starts at the text
// in use, and a cancel keeps that text; "Name" names the patch parameter.
TEST_F(UiModules, PatchMemTextInBrowsesOnReleaseAndIsNamedByItsNamePin) {
  tw::RegisterAppClasses();
  tw::RegisterContainerClass();
  tw::test::RecordingApp app;
  CTonewrightDocVST doc(&app);
  std::unique_ptr<CContainer> root(static_cast<CContainer*>(ModuleRegistry::Instance().CreateModule("Container")));
  Module_Info* type = ModuleRegistry::Instance().GetModuleInfo("Patch Mem - Text in");
  ASSERT_NE(type, nullptr);
  auto* m = new ui_param_text_in(type);
  m->SetTitle("Sample");
  root->InsertChild(m);
  root->SetDocument(&doc);
  root->Attach(nullptr);
  root->Init(true);
  CPatchManager* pm = root->GetOwnPatchManager();
  ASSERT_NE(pm, nullptr);
  auto* p = dynamic_cast<PatchParameter<CString>*>(pm->FindParameterForPlug(m->FindPlugByName("Value")));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(m->m_name.GetValue(), "Sample");
  m->m_name.SetValue("Drum Kit");
  EXPECT_EQ(p->m_name.GetValue(), "Drum Kit");

  std::vector<std::string> startedAt;
  std::optional<std::string> answer = std::string("/samples/kick.wav");
  app.SetFileDialogRunner([&](const platform::ui::FileDialogRequest& r) {
    startedAt.push_back(r.initialPath);
    return answer;
  });
  m->m_value.SetValue("snare.wav");
  m->m_fileDialog.SetValue(true);
  EXPECT_TRUE(startedAt.empty()) << "pressing opens nothing";
  m->m_fileDialog.SetValue(false);
  ASSERT_EQ(startedAt.size(), 1u);
  EXPECT_NE(startedAt[0].find("snare.wav"), std::string::npos) << startedAt[0];
  EXPECT_EQ(m->m_value.GetValue(), "/samples/kick.wav");
  EXPECT_EQ(p->GetValue(), "/samples/kick.wav") << "the chosen file is the patch's text";

  // Cancelled: the text stays.
  answer.reset();
  m->m_fileDialog.SetValue(true);
  m->m_fileDialog.SetValue(false);
  EXPECT_EQ(startedAt.size(), 2u);
  EXPECT_EQ(m->m_value.GetValue(), "/samples/kick.wav");
  // A release without a press before it opens nothing.
  m->m_fileDialog.SetValue(false);
  EXPECT_EQ(startedAt.size(), 2u);
  app.SetFileDialogRunner(nullptr);
}

TEST_F(UiModules, LoadedInputsRunTheRulesAsEditsWould) {
  // A scaler whose stored inputs differ from the initial ones: loading
  // computes "Value Out" as typing the values in would.
  Module_Info* type = ModuleRegistry::Instance().GetModuleInfo("UiFloatScaler");
  auto* m = new ui_float_scaler(type);
  modules.emplace_back(m);
  m->GetPlug(0)->SetValueText("2");
  m->GetPlug(1)->SetValueText("3");
  m->GetPlug(2)->SetValueText("0.5");
  var_float out;
  m->m_out.Attach(&out);
  m->Init(true);
  EXPECT_FLOAT_EQ(out.GetValue(), 6.5f);
}

TEST_F(UiModules, AScalerReadFromAProjectComputesThroughItsMembers) {
  // The GUI pins as a project may store them: plain pins, or GUI pins of
  // their own class. Either way the module's members stand behind them.
  for (const char* cls : {"CPlug2", "CPlugFeature4"}) {
    tw::kit::ModuleSpec spec;
    spec.cls = "ui_float_scaler";
    spec.typeId = "UiFloatScaler";
    spec.title = "Scaler";
    const struct {
      const char* name;
      const char* value;
      int32_t direction;
    } pins[] = {{"Value In", "2", 0}, {"Multiply by", "3", 0}, {"Add", "0.5", 0}, {"Value Out", "", 1}};
    for (int16_t i = 0; i < 4; ++i) {
      tw::kit::PinSpec pin;
      pin.cls = cls;
      pin.index = i;
      pin.value = pins[i].value;
      pin.name = pins[i].name;
      pin.direction = pins[i].direction;
      pin.flags = 0x400;
      spec.pins.push_back(pin);
    }
    tw::kit::ProjectStreamWriter w(tw::kCurrentFileVersion);
    w.WriteModule(spec);
    std::vector<uint8_t> bytes = w.Bytes();
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    auto* m = dynamic_cast<ui_float_scaler*>(static_cast<CObject*>(ar.ReadNewObject(RUNTIME_CLASS(CUG))));
    ASSERT_NE(m, nullptr) << cls;
    modules.emplace_back(m);
    var_float out;
    m->m_out.Attach(&out);
    m->Init(true);
    EXPECT_EQ(m->GetPlug(0)->GetValueObject(), &m->m_in) << cls;
    EXPECT_EQ(m->GetPlug(3)->GetControl(), &m->m_out) << cls;
    EXPECT_FLOAT_EQ(out.GetValue(), 6.5f) << cls;
    // An edit after loading runs through the members too.
    m->GetPlug(0)->SetValueFromText("4");
    EXPECT_FLOAT_EQ(m->m_in.GetValue(), 4.0f) << cls;
    EXPECT_FLOAT_EQ(out.GetValue(), 12.5f) << cls;
  }
}

TEST_F(UiModules, PatchMemFloatOutShowsAPosition) {
  auto* m = Make<ui_param_float_out2>("PatchMemFloatOut");
  m->m_value.SetValue(2.5f);
  EXPECT_FLOAT_EQ(m->m_position.GetValue(), 0.25f);
  m->m_value.SetValue(-1.0f);
  EXPECT_FLOAT_EQ(m->m_position.GetValue(), 0.0f);
  m->m_maximum.SetValue(0.0f);  // empty range
  EXPECT_EQ(m->m_position.GetValue(), 0.0f);
  auto* b = Make<ui_param_float_out_b>("PatchMemFloatOutB");
  var_float shown;
  b->m_out.Attach(&shown);
  b->m_v.SetValue(4.0f);
  EXPECT_FLOAT_EQ(shown.GetValue(), 4.0f);
  EXPECT_FLOAT_EQ(b->m_v.GetUpper(), 10.0f);
}

TEST_F(UiModules, PatchMemListInTakesTheListItDrives) {
  auto* m = Make<ui_param_enum_in2>("PatchMemListIn2");
  // A list input of another module: "List Out" asks it for its list.
  auto* target = Make<ui_text_to_float>("Text To Float");
  Wire(m->GetPlug(2), target->GetPlug(2));
  target->GetPlug(2)->SetValueText("2");
  m->RoutePlugQuery(m->GetPlug(2), target->GetPlug(2), tw::PQ_AUTO_LIST);
  EXPECT_EQ(m->m_value.GetEnumList(), "<auto>=-1,0,1,2,3,4,5,6,7,8,9,10");
  EXPECT_EQ(m->m_value.GetValue(), 2);
}

TEST_F(UiModules, PatchMemListInBIsOneValueWithTheListItDrives) {
  auto* m = Make<ui_param_enum_in_B>("PatchMemListIn_B");
  auto* inc = Make<ui_incrementor>("Increment");
  var_enum list;
  list.SetEnumList("Saw,Square,Sine");
  m->m_list.Attach(&list);                               // what "List Out" drives
  inc->m_value.Attach(m->GetPlug(1)->GetValueObject());  // something drives "Value"
  list.SetValue(2);
  EXPECT_EQ(inc->m_value.GetBoundValue(), 2);
  inc->m_value.SetBoundValue(1);
  EXPECT_EQ(list.GetValue(), 1);
  EXPECT_EQ(tw::BoundEnumList(inc->m_value), "Saw,Square,Sine");
}

// --- level output ---------------------------------------------------------------

TEST_F(UiModules, LevelOutScalesReadings) {
  auto* m = Make<ui_param_float_out>("Patch Parameter - Level Out");
  ASSERT_EQ(m->FindPlugByName("Scale")->GetEnumList(), "Volts,dB,VU Stretch (-20 to +3)");
  m->ApplyReading(0.5f);
  EXPECT_FLOAT_EQ(m->m_scaled.GetValue(), 5.0f);
  EXPECT_FLOAT_EQ(m->m_unscaled.GetValue(), 0.5f);
  EXPECT_DOUBLE_EQ(m->GetDoubleValue(-1), 5.0);
  m->m_scale.SetValue(ui_param_float_out::SCALE_DB);
  m->ApplyReading(1.0f);
  EXPECT_FLOAT_EQ(m->m_scaled.GetValue(), 10.0f);
  m->ApplyReading(0.0f);
  EXPECT_FLOAT_EQ(m->m_scaled.GetValue(), -150.0f);
  m->m_scale.SetValue(ui_param_float_out::SCALE_VU_STRETCH);
  const struct { float db, u; } vu[] = {{-3, 0.4f}, {-20, 0}, {-30, 0}, {3, 1.0f}, {4, 1.1f}};
  for (const auto& r : vu) {
    m->m_scaled.SetValue(r.db);
    EXPECT_NEAR(m->m_unscaled.GetValue(), r.u, 1e-6) << r.db;
  }
  m->m_scale.SetValue(ui_param_float_out::SCALE_VOLTS);
  m->m_unscaled.SetValue(0.25f);
  EXPECT_FLOAT_EQ(m->m_scaled.GetValue(), 2.5f);
  EXPECT_FLOAT_EQ(m->m_unscaled.GetValue(), 0.25f);
  // Hi = Lo: position 0, no NaN anywhere.
  m->m_hi.SetValue(0.0f);
  m->m_scaled.SetValue(3.0f);
  EXPECT_EQ(m->m_unscaled.GetValue(), 0.0f);
  EXPECT_EQ(m->GetNormalized(), 0.0f);
}

}  // namespace
