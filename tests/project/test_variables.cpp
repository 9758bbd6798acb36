// Value holders, controls, relays, converters and events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project/variable.h"

namespace {

// A control that logs what it is told.
template <class T, class M>
class LogControl : public control_std<T, M> {
public:
  // The log is borrowed, not owned, so it must outlive the control; the tests declare it first,
  // which makes it the last to be destroyed.
  explicit LogControl(std::vector<std::string>* log, const char* name) : m_log(log), m_name(name) {}
  void OnValueChanged() override { m_log->push_back(m_name + ":value"); }
  void OnMetaDataChanged() override { m_log->push_back(m_name + ":meta"); }
  void OnFeatureGone() override {
    m_log->push_back(m_name + ":gone");
    control_std<T, M>::OnFeatureGone();
  }

private:
  std::vector<std::string>* m_log;
  std::string m_name;
};

using FloatCtl = LogControl<float, MetaData_float>;
using EnumCtl = LogControl<short, MetaData_enum>;
using TextCtl = LogControl<CString, MetaData_filename>;

TEST(ValueHolders, NotifyOnlyWhenTheValueChanges) {
  std::vector<std::string> log;
  var_float v;
  FloatCtl a(&log, "a");
  ASSERT_TRUE(a.Attach(&v));
  // Attaching reports at once, metadata before value. Tests that care about later changes
  // therefore clear the log after Attach.
  EXPECT_EQ(log, (std::vector<std::string>{"a:meta", "a:value"}));
  log.clear();
  v.SetValue(0.0f);  // the stored value
  v.SetValueQuiet(3.0f);
  EXPECT_TRUE(log.empty());
  // The quiet write did store 3, so 4 is a real change and notifies.
  v.SetValue(4.0f);
  EXPECT_EQ(log, std::vector<std::string>{"a:value"});
  EXPECT_EQ(a.GetBoundValue(), 4.0f);

  var_text t;
  TextCtl c(&log, "t");
  c.Attach(&t);
  log.clear();
  t.SetValue("abc");
  t.SetValue("abc");
  t.SetValue("ABC");  // case matters
  // Three calls give two entries: the second "abc" equals the stored text and is dropped.
  EXPECT_EQ(log.size(), 2u);
}

TEST(ValueHolders, MetaDataChangesReachEveryControlInOrder) {
  std::vector<std::string> log;
  var_enum v;
  EnumCtl a(&log, "a"), b(&log, "b");
  a.Attach(&v);
  b.Attach(&v);
  log.clear();
  v.SetEnumList("");  // same text as stored
  EXPECT_TRUE(log.empty());
  v.SetEnumList("On,Off");
  // The first control gets both of its calls before the second hears anything, in the order they
  // were attached.
  EXPECT_EQ(log, (std::vector<std::string>{"a:meta", "a:value", "b:meta", "b:value"}));

  // A file extension notifies even when it is the same.
  var_text t;
  TextCtl c(&log, "c");
  c.Attach(&t);
  log.clear();
  t.SetFileExtension("wav");
  t.SetFileExtension("wav");
  // Two calls, with a metadata and a value entry from each, make four.
  EXPECT_EQ(log.size(), 4u);
}

TEST(ValueHolders, AttachIsCheckedByKind) {
  std::vector<std::string> log;
  var_text text;
  text.SetValue("5");
  FloatCtl f(&log, "f");
  // The text "5" would parse as a number, but a float control still refuses a text holder: binding
  // goes by the kind of holder, not by its content.
  EXPECT_FALSE(f.Attach(&text));
  EXPECT_FALSE(f.IsAttached());
  EXPECT_EQ(f.GetBoundValue(), 0.0f);
  f.SetBoundValue(9.0f);  // lost on the null holder
  EXPECT_EQ(f.GetBoundValue(), 0.0f);
  EXPECT_EQ(text.CountControls(), 0);
}

TEST(ValueHolders, HolderGoneUnbindsItsControls) {
  std::vector<std::string> log;
  FloatCtl a(&log, "a"), b(&log, "b");
  {
    // The inner block destroys the holder while both controls are still alive, which is the case
    // under test.
    var_float v;
    a.Attach(&v);
    b.Attach(&v);
    log.clear();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"a:gone", "b:gone"}));
  EXPECT_FALSE(a.IsAttached());
  EXPECT_FALSE(b.IsAttached());
}

TEST(ValueHolders, RebindingLeavesTheFirstHolder) {
  std::vector<std::string> log;
  var_float first, second;
  // Allocated with new so that the test can end the control's life while both holders still exist.
  auto* c = new FloatCtl(&log, "c");
  c->Attach(&first);
  c->Attach(&second);
  EXPECT_EQ(first.CountControls(), 0);
  EXPECT_EQ(second.CountControls(), 1);
  delete c;  // leaves the second holder; the first never hears of it again
  EXPECT_EQ(second.CountControls(), 0);
  // If the first holder still listed the control, this change would call through a deleted
  // pointer.
  first.SetValue(1.0f);
}

TEST(ValueHolders, DetachRemovesEveryEntryOfAControl) {
  var_int v;
  generic_control c;
  c.Attach(&v);
  c.Attach(&v);
  // A holder doesn't filter duplicates: attaching twice to the same one leaves two entries.
  // Detaching must clear both, or a stale pointer would remain.
  EXPECT_EQ(v.CountControls(), 2);
  v.DetachControl(&c);
  EXPECT_EQ(v.CountControls(), 0);
}

TEST(ValueHolders, RelayForwardsBothWays) {
  std::vector<std::string> log;
  var_float target;
  // The relay is a control towards the target and a holder towards c, so a change of the target
  // passes through it to c, and a value set on it is written to the target.
  control_relay<float, MetaData_float> relay;
  ASSERT_TRUE(relay.Attach(&target));
  FloatCtl c(&log, "c");
  ASSERT_TRUE(c.Attach(&relay));
  log.clear();
  target.SetValue(2.0f);
  EXPECT_EQ(log, std::vector<std::string>{"c:value"});
  EXPECT_EQ(c.GetBoundValue(), 2.0f);
  relay.SetValue(3.0f);
  EXPECT_EQ(target.GetValue(), 3.0f);
}

TEST(ValueHolders, ConverterShowsFloatAsTextAndGoesWithItsLastControl) {
  var_float v;
  v.SetValue(0.05f);
  // There is no matching delete: the converter deletes itself when its last control leaves. A
  // stack object, or a delete here, would destroy it twice.
  auto* conv = new control_converter_text_float();
  ASSERT_TRUE(conv->Attach(&v));
  std::vector<std::string> log;
  {
    TextCtl label(&log, "label");
    ASSERT_TRUE(label.Attach(conv));
    EXPECT_EQ(label.GetBoundValue(), CString("0.0500"));
    label.SetBoundValue("12.5");
    EXPECT_EQ(v.GetValue(), 12.5f);
    // The one entry is the converter; the label is attached to the converter, not to the float
    // holder.
    EXPECT_EQ(v.CountControls(), 1);
  }
  // The label left: the converter deleted itself and left the float holder.
  EXPECT_EQ(v.CountControls(), 0);
}

// The callbacks use the log pointer without a null check, so it must be set before anything
// reports to this owner.
class OwnerLog : public has_features {
public:
  void OnFeatureChanged(generic_feature*) override { log->push_back("owner:changed"); }
  void OnFeatureValueChanged(generic_control*) override { log->push_back("owner:control"); }
  std::vector<std::string>* log = nullptr;
};

TEST(ValueHolders, OwnedHoldersAndControlsReportToTheirOwner) {
  std::vector<std::string> log;
  OwnerLog owner;
  owner.log = &log;
  variable_addin<float, MetaData_float> v(&owner);
  FloatCtl c(&log, "c");
  c.Attach(&v);
  log.clear();
  v.SetValue(1.0f);
  // Attached controls hear of the change before the owner does.
  EXPECT_EQ(log, (std::vector<std::string>{"c:value", "owner:changed"}));

  log.clear();
  var_bool b;
  control_addin<bool, MetaData_none> ctl(&owner);
  ctl.Attach(&b);
  b.SetValue(true);
  // The log isn't cleared after Attach, so the two entries cover the attach as well as the change
  // to true.
  EXPECT_EQ(log, (std::vector<std::string>{"owner:control", "owner:control"}));
}

TEST(Events, TriggerFiresOnlyABoundEvent) {
  int fired = 0;
  event_trigger_control t;
  var_bool notAnEvent;
  EXPECT_FALSE(t.AttachEvent(&notAnEvent));
  t.Trigger();
  {
    feature_event_cug ev([&] { ++fired; });
    ASSERT_TRUE(t.AttachEvent(&ev));
    t.Trigger();
  }
  EXPECT_FALSE(t.IsAttached());
  t.Trigger();
  // Of the three triggers, the first comes before binding and the last after the event is
  // destroyed; just the middle one counts.
  EXPECT_EQ(fired, 1);
}

}  // namespace

TEST(MetaDataNormalised, FloatAndEnumRanges) {
  MetaData_float f;
  f.SetRange(1.0f, -1.0f);
  // -1 maps to 0 and 1 maps to 1, although 1 is passed first: -1 + 0.25 * 2 = -0.5. In the other
  // direction, values outside the range are clamped to 0 or 1.
  EXPECT_FLOAT_EQ(f.FromNormalized(0.25f), -0.5f);
  EXPECT_FLOAT_EQ(f.ToNormalized(2.0f), 1.0f);
  EXPECT_FLOAT_EQ(f.ToNormalized(-3.0f), 0.0f);
  EXPECT_FLOAT_EQ(f.ToNormalized(0.5f), 0.75f);
  f.SetRange(2.0f, 2.0f);  // an empty range gives no NaN
  EXPECT_EQ(f.ToNormalized(2.0f), 0.0f);

  MetaData_enum e;
  // Normalising goes by position in the list, not by the enum's value: 7 is the middle of three
  // entries, hence 1 / 2 = 0.5.
  e.SetEnumList("a=3,b=7,c=9");
  EXPECT_EQ(e.FromNormalized(0.0f), 3);
  EXPECT_EQ(e.FromNormalized(0.5f), 7);
  EXPECT_EQ(e.FromNormalized(1.0f), 9);
  EXPECT_FLOAT_EQ(e.ToNormalized(7), 0.5f);
  e.SetEnumList("");
  EXPECT_EQ(e.FromNormalized(0.7f), 0);
}
