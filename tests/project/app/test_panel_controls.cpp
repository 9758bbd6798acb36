// The document side of panel controls: the per-patch value store, value
// texts, wiring, the slider's range mapping and snapping, the stream form
// and the indicator refresh.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/Modules.h"
#include "modules/display/ug_led.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/CMemFile.h"
#include "project/FileVersion.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "modules/controls/PanelControls.h"
#include "modules/display/Ctl_LED.h"
#include "tests/kit/ModuleFromStream.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/project/ProjectFixture.h"

namespace {

using tw::kit::ModuleSpec;
using tw::kit::PinSpec;
using tw::kit::ProjectStreamWriter;

// A destination with a pin that stays out of patch memory (flag 2) and
// gives a range.
const ModulePinRecord kTargetPins[] = {
    {"Channel Gain", 0, 5, "", "1, 0, 5, -5", 2},
    {"Plain", 0, 5, "", nullptr, 0},
};

// Fixture for the control tests: modules come from the registry by type id, or from a stream
// written in a chosen file version. On top of the application's own modules it registers "Target",
// which gives the wiring test a destination with known pins.
class PanelControlTest : public tw::test::ProjectTest {
protected:
  void SetUp() override {
    ProjectTest::SetUp();
    tw::RegisterAppClasses();
    tw::RegisterModules();
    ModuleDescriptor d;
    d.id = "Target";
    d.flags = 0x100;
    d.pins = kTargetPins;
    // The count is written by hand, so it must change together with kTargetPins. The descriptor
    // holds only a pointer to that table, which stays valid because the table has static storage.
    d.pinCount = 2;
    ModuleRegistry::Instance().RegisterDescriptor(d);
  }

  // The cast gives null when the type id creates a module of another class, so callers check the
  // result before using it.
  template <class T>
  std::unique_ptr<T> Make(const char* typeId) {
    return std::unique_ptr<T>(dynamic_cast<T*>(CDocOb::CreateModule(CString(typeId))));
  }

  // A module read from a stream of the given file version.
  template <class T>
  std::unique_ptr<T> Read(const ModuleSpec& spec, int32_t version) {
    return tw::kit::ReadModuleFromStream<T>(spec, version);
  }
};

// The number of decimals follows the signed value, not its magnitude: below 1 it is three, from 1
// to below 100 two, and at 100 one. That is why -5.0 becomes "-5.000" while 99.5 becomes "99.50".
TEST(ControlValueText, DoublesShowThreeTwoOrOneDecimalsBySize) {
  const std::pair<double, const char*> cases[] = {{0.5, "0.500"},   {1.0, "1.00"},    {99.5, "99.50"},
                                                  {100.0, "100.0"}, {-5.0, "-5.000"}, {0.1, "0.100"}};
  for (auto [v, text] : cases) EXPECT_STREQ(CControl::DoubleValueText(v).GetString(), text) << v;
}

TEST_F(PanelControlTest, SlotsOutsideTheStoreReadSlotZeroAndACopyReportsOnce) {
  auto slider = Make<Ctl_Slider>("Slider");
  ASSERT_TRUE(slider);
  // With program changes obeyed, the slider keeps one value for each of 128 patches, so the slots
  // can differ below.
  slider->FindPlugByName(CString("Ignore Program Change"))->SetValueText(CString("0"));
  EXPECT_EQ(slider->GetPatchCount(), 128);
  slider->SetDoubleValue(0, 3.25);
  slider->SetDoubleValue(5, 7.5);
  // Slot 200 lies past the 128 slots, so it falls back to slot 0 and gives 3.25, not the 7.5 of
  // slot 5.
  EXPECT_STREQ(slider->GetValueText(200).GetString(), "3.25");
  EXPECT_DOUBLE_EQ(slider->ReadDoubleValue(200), 3.25);  // the DSP twin's read

  tw::test::NoticeRecorder heard;
  static_cast<generic_parameter*>(slider.get())->AddListener(&heard);
  slider->SetDoubleValue(0, 3.25);  // unchanged: nothing
  EXPECT_TRUE(heard.codes.empty());
  // Copies the 7.5 in slot 5 over the slots from 0 up to 500. The end is cut to the last slot,
  // 127, and listeners hear one change for the whole copy, not one per slot.
  slider->CopyPatchValue(5, 0, 500);
  for (int i = 0; i < 128; ++i) ASSERT_DOUBLE_EQ(slider->CControl::GetDoubleValue(i), 7.5) << i;
  EXPECT_EQ(std::count(heard.codes.begin(), heard.codes.end(), NC_VALUE_CHANGED), 1);
  // The recorder is destroyed before the slider, having been declared after it, so it must be
  // taken off the listener list first or the slider would keep a dangling pointer.
  static_cast<generic_parameter*>(slider.get())->RemoveListener(&heard);

  // A one-slot control asked for a program's value reads its only slot.
  auto led = Make<Ctl_LED>("LED Indicator");
  ASSERT_TRUE(led);
  led->StoreValueText(0, CString("0.75"));
  for (int slot : {5, 127, 200}) {
    EXPECT_DOUBLE_EQ(led->ReadDoubleValue(slot), 0.75) << slot;
    EXPECT_STREQ(led->GetValueText(slot).GetString(), "0.750") << slot;
  }
}

TEST_F(PanelControlTest, WiringToAPinOutsidePatchMemoryIgnoresProgramChangesAndAdoptsItsRange) {
  auto slider = Make<Ctl_Slider>("Slider");
  std::unique_ptr<CUG> target(dynamic_cast<CUG*>(CDocOb::CreateModule(CString("Target"))));
  ASSERT_TRUE(slider && target);
  EXPECT_STREQ(slider->FindPlugByName(CString("Ignore Program Change"))->GetValueText().GetString(), "0");
  // Making the wire is what changes the slider: it turns on "Ignore Program Change" and takes over
  // the destination pin's name and range. From "1, 0, 5, -5" the third number becomes the high end
  // and the fourth the low end.
  Wire(slider->FindPlugByName(CString("Signal Out")), target->FindPlugByName(CString("Channel Gain")));
  EXPECT_STREQ(slider->FindPlugByName(CString("Ignore Program Change"))->GetValueText().GetString(), "1");
  EXPECT_STREQ(slider->GetTitle().GetString(), "Channel Gain");
  EXPECT_STREQ(slider->FindPlugByName(CString("Lo Value"))->GetValueText().GetString(), "-5.000");
  EXPECT_STREQ(slider->FindPlugByName(CString("Hi Value"))->GetValueText().GetString(), "5.000");
  EXPECT_FLOAT_EQ(slider->GetLo(), -5.0f);
  EXPECT_FLOAT_EQ(slider->GetHi(), 5.0f);
  // The wires outlive this test's local modules, so they are cut while both ends still exist.
  for (auto& w : wires) w->Cut();
}

TEST_F(PanelControlTest, SliderSnapsButtonsAndMapsTheRangeEitherWayRound) {
  auto slider = Make<Ctl_Slider>("Slider");
  ASSERT_TRUE(slider);
  auto set = [&](const char* plug, const char* text) {
    slider->FindPlugByName(CString(plug))->SetValueText(CString(text));
  };
  struct Case {
    const char* appearance;
    double stored, read;
  } cases[] = {{"4", 4.9, 0.0}, {"4", 5.0, 10.0}, {"4", 7.0, 10.0}, {"9", 4.9, 0.0}, {"7", 4.9, 4.9}, {"3", 4.9, 4.9}};
  for (const Case& c : cases) {
    set("Appearance", c.appearance);
    slider->SetDoubleValue(0, c.stored);
    EXPECT_DOUBLE_EQ(slider->GetDoubleValue(0), c.read) << c.appearance << " " << c.stored;
    EXPECT_DOUBLE_EQ(slider->ReadDoubleValue(0), c.read) << "the DSP twin sees the snapped value";
    // The qualified call goes round the slider's override to the raw slot. Snapping happens on
    // reading only, so switching to another appearance brings the stored value back.
    EXPECT_DOUBLE_EQ(slider->CControl::GetDoubleValue(0), c.stored) << "the stored value stays";
  }
  set("Appearance", "3");
  slider->SetNormalized(0.25f);
  EXPECT_DOUBLE_EQ(slider->GetDoubleValue(0), 2.5);
  EXPECT_STREQ(slider->NormalizedToText(0.25f).GetString(), "2.500");
  // Values outside the range are stored as they are, but the position is limited to 0..1: 12.0
  // gives 1 and -3.0 gives 0.
  slider->SetDoubleValue(0, 12.0);
  EXPECT_FLOAT_EQ(slider->GetNormalized(), 1.0f);
  slider->SetDoubleValue(0, -3.0);
  EXPECT_FLOAT_EQ(slider->GetNormalized(), 0.0f);

  set("Lo Value", "10");
  set("Hi Value", "0");
  // With the ends reversed the mapping runs downwards: 10 + 0.25 * (0 - 10) = 7.5, and back again
  // (7.5 - 10) / (0 - 10) = 0.25.
  slider->SetNormalized(0.25f);
  EXPECT_DOUBLE_EQ(slider->GetDoubleValue(0), 7.5);
  EXPECT_FLOAT_EQ(slider->GetNormalized(), 0.25f);

  set("Lo Value", "4");
  set("Hi Value", "4");
  // A range of zero width would mean dividing by zero, so the position must be exactly 0 whether
  // the value is on, below or above the single point.
  for (double v : {4.0, 0.0, 9.0}) {
    slider->SetDoubleValue(0, v);
    EXPECT_EQ(slider->GetNormalized(), 0.0f) << v;
  }
}

TEST_F(PanelControlTest, TextParsingIgnoresTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the string that the first one
  // returned.
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE locale on this machine";
  auto slider = Make<Ctl_Slider>("Slider");
  // German number format uses a comma, so a parser that obeyed the locale would stop at the point
  // and read 2.
  slider->SetValueFromText(0, CString("2.75"));
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_DOUBLE_EQ(slider->GetDoubleValue(0), 2.75);
}

// A control part shared by the stream tests. The four rectangle numbers all differ, so a swapped
// or shifted field shows up in the comparison.
ModuleSpec ControlModule(const char* cls, const char* typeId, int32_t legacyId) {
  ModuleSpec m;
  m.cls = cls;
  m.typeId = typeId;
  m.legacyId = legacyId;
  m.title = "Control";
  m.control.present = true;
  m.control.panelRect[0] = 11;
  m.control.panelRect[1] = 12;
  m.control.panelRect[2] = 61;
  m.control.panelRect[3] = 72;
  m.control.hint = "turn me";
  return m;
}

TEST_F(PanelControlTest, AStoredCountAboveTheSlotCountIsReadPastAndOneValueFillsEverySlot) {
  ModuleSpec led = ControlModule("Ctl_LED", "LED Indicator", -1);
  led.control.doubles = {0.75, 2.0, 3.0};  // three values for a one-slot control
  auto l = Read<Ctl_LED>(led, tw::kCurrentFileVersion);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->GetSlotCount(), 1);
  EXPECT_DOUBLE_EQ(l->GetDoubleValue(0), 0.75);
  // The rectangle and hint must still come out right although two surplus values had to be passed
  // over.
  EXPECT_EQ(l->GetRect(tw::VK_PANEL), (tw::Rect{11, 12, 61, 72}));
  EXPECT_STREQ(l->GetHint().GetString(), "turn me");

  ModuleSpec one = ControlModule("Ctl_Slider", "Slider", -1);
  one.control.parameterId = 42;
  // One stored value stands for all patches: the reader sets the single-value flag and copies 6.5
  // into each of the 128 slots.
  one.control.doubles = {6.5};
  auto s = Read<Ctl_Slider>(one, tw::kCurrentFileVersion);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->GetSingleValueFlag());
  EXPECT_EQ(s->GetParameterId(), 42);
  for (int i : {0, 1, 64, 127}) EXPECT_DOUBLE_EQ(s->CControl::GetDoubleValue(i), 6.5) << i;

  ModuleSpec texts = ControlModule("Ctl_Text", "Text Entry", -1);
  texts.control.valueType = 1;
  texts.control.texts = {"alpha", "beta"};
  auto t = Read<Ctl_Text>(texts, tw::kCurrentFileVersion);
  ASSERT_TRUE(t);
  EXPECT_STREQ(t->GetValueText(1).GetString(), "beta");
  char buffer[8];
  // The returned length leaves out the terminator: 5 for "alpha", which takes 6 of the 8 bytes.
  EXPECT_EQ(t->ReadTextValue(0, buffer, sizeof buffer), 5u);
  EXPECT_STREQ(buffer, "alpha");
}

TEST_F(PanelControlTest, ACountThatIsNegativeOrPastTheDataEndsTheReadWithAnArchiveError) {
  for (int32_t count : {-5, 1000}) {
    ModuleSpec bad = ControlModule("Ctl_Slider", "Slider", -1);
    bad.control.doubles = {1.0};
    // Overrides the count written to the stream while the data still holds one value, so 1000 runs
    // past the end and -5 is no valid count.
    bad.control.count = count;
    ProjectStreamWriter w(tw::kCurrentFileVersion);
    w.WriteModule(bad);
    std::vector<uint8_t> bytes = w.Bytes();
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    tw::ScopedArchiveVersion scope(tw::kCurrentFileVersion);
    EXPECT_THROW(ar.ReadNewObject(nullptr), CArchiveException) << count;
  }
}

TEST_F(PanelControlTest, OldStreamsKeepTheDefaultsOfFieldsTheyDoNotHold) {
  ModuleSpec old = ControlModule("Ctl_Slider", "Slider", 5);
  old.control.parameterId = 9;
  old.control.doubles = {1.0};
  struct Case {
    int32_t version;
    double value;
    bool hint;
    int32_t id;
  } cases[] = {{18, 0.0, false, 0}, {60, 1.0, false, 0}, {83, 1.0, true, 0}, {84, 1.0, true, 9}};
  for (const Case& c : cases) {
    auto s = Read<Ctl_Slider>(old, c.version);
    ASSERT_TRUE(s) << c.version;
    EXPECT_DOUBLE_EQ(s->GetDoubleValue(0), c.value) << c.version;
    EXPECT_EQ(!s->GetHint().IsEmpty(), c.hint) << c.version;
    EXPECT_EQ(s->GetParameterId(), c.id) << c.version;
    EXPECT_EQ(s->GetRect(tw::VK_PANEL), (tw::Rect{11, 12, 61, 72})) << c.version;
  }
}

TEST_F(PanelControlTest, AnOldPatchSelectorKeepsItsControlAndVersion18CountsFromOne) {
  ModuleSpec sel = ControlModule("Ctl_PatchSel", "", 15);
  for (int32_t version : {18, 40}) {
    auto p = Read<Ctl_PatchSel>(sel, version);
    ASSERT_TRUE(p) << version;
    ASSERT_NE(p->GetLegacyControl(), nullptr);
    EXPECT_EQ(p->GetLegacyControl()->GetSlotCount(), 1);
    // Version 18 gives 1 where version 40 gives 0 for the same module, the shift between counting
    // from one and from zero.
    EXPECT_EQ(p->GetLegacyControl()->GetIntValue(0), version == 18 ? 1 : 0) << version;
    ASSERT_NE(p->GetModuleType(), nullptr);
  }
}

// The host may automate sliders and (to no effect, being kept out of
// automation) peak meters; list and text entries it can only set.
TEST_F(PanelControlTest, OnlySlidersAndPeakMetersAreAutomatable) {
  // The two answers are independent: the peak meter is automatable yet excluded, and the LED is
  // excluded without being automatable.
  struct Case {
    const char* type;
    bool automatable, excluded;
  } cases[] = {{"Slider", true, false},     {"List Entry", false, false},   {"Text Entry", false, false},
               {"Button", false, false},    {"LED Indicator", false, true}, {"Peak Meter", true, true},
               {"Volt Meter", false, false}};
  for (const Case& c : cases) {
    std::unique_ptr<CControl> control(dynamic_cast<CControl*>(CDocOb::CreateModule(CString(c.type))));
    ASSERT_TRUE(control) << c.type;
    EXPECT_EQ(control->IsAutomatable(), c.automatable) << c.type;
    EXPECT_EQ(control->IsExcludedFromAutomation(), c.excluded) << c.type;
  }
}

// Display modules whose reading the test sets.
template <class Base>
struct ShownReading : Base {
  // The member must be reached through this-> because Base is a template parameter, and a plain
  // name would not be looked up in it.
  void Show(float v) { this->display_value.store(v); }
};

TEST_F(PanelControlTest, IndicatorsShowTheDisplayValueInHundredths) {
  auto led = Make<Ctl_LED>("LED Indicator");
  auto meter = Make<Ctl_PeakMeter>("Peak Meter");
  ASSERT_TRUE(led && meter);
  ShownReading<ug_led> ledDsp;
  ShownReading<ug_peak_meter> meterDsp;
  ledDsp.Show(100.0f);
  meterDsp.Show(90.0f);  // 5 V in the dB display
  led->SetDspObject(&ledDsp);
  meter->SetDspObject(&meterDsp);
  // Refresh pulls the reading from the DSP object into the control and divides it by 100, so 100
  // becomes 1.0 and 90 becomes 0.9.
  led->Refresh();
  meter->Refresh();
  EXPECT_FLOAT_EQ(led->GetNormalized(), 1.0f);
  EXPECT_STREQ(led->GetValueText(0).GetString(), "1.00");
  EXPECT_FLOAT_EQ(meter->GetNormalized(), 0.9f);
  EXPECT_TRUE(led->IsExcludedFromAutomation());
  // The DSP objects were declared after the controls and are destroyed first, so the controls must
  // let go of them here.
  led->SetDspObject(nullptr);
  meter->SetDspObject(nullptr);
}

}  // namespace
