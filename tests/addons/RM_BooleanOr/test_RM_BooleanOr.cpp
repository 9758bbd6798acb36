// RM_BooleanOr: its DSP part through the test host, its GUI part through its
// own dispatcher with a stand-in document object.
#include "tests/tw_sdk/TestHost.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using tw::test::DspHost;
using tw::test::GuiHost;
using tw::test::Library;
using tw::test::PluginPath;

// Checks the exports, description, pins and behaviour of a Boolean OR module loaded from its built
// library. The DSP part sends one greeting to the GUI at start and then asks to sleep. The OR is
// computed by the GUI part, which writes pin 0 when it is opened, when an input changes and when
// the greeting arrives. The two parts run in separate hosts here, so the GUI test sends the
// greeting itself.
class BooleanOr : public ::testing::Test {
protected:
  BooleanOr() : library(PluginPath("RM_BooleanOr.twm")) {}
  void SetUp() override { ASSERT_TRUE(library.Loaded()) << library.Error(); }
  Library library;
};

TEST_F(BooleanOr, ExportsOnlyTheSdk2EntryPoints) {
  EXPECT_EQ(tw::test::DefinedDynamicSymbols(PluginPath("RM_BooleanOr.twm")),
            (std::set<std::string>{"getModuleProperties", "makeModule"}));
}

TEST_F(BooleanOr, DescribesOneModuleWithDspAndGuiParts) {
  auto get = library.GetModuleProperties();
  TWModuleProperties p{};
  ASSERT_EQ(get(0, &p), 1);
  EXPECT_STREQ(p.name, "RM_BooleanOr");
  // The trailing space belongs to the identifier and is compared exactly.
  EXPECT_STREQ(p.unique_id, "tolvane RM_BooleanOr ");
  // rfind with position 0 can match at the very start and nowhere else, so this is a prefix test;
  // the text after the first line is left open.
  EXPECT_EQ(std::string(p.about_text).rfind("RM_BooleanOr module v1.0\n", 0), 0u);
  EXPECT_EQ(p.module_flags, 256);
  EXPECT_EQ(p.sdk_version, TW_SDK_VERSION);
  TWModuleProperties past{};
  EXPECT_EQ(get(1, &past), 0);
  // The record starts zeroed, so 0 shows that a refused index leaves the SDK version unset.
  EXPECT_EQ(past.sdk_version, 0);

  auto make = library.MakeModule();
  EXPECT_EQ(make(1, TW_PART_DSP, nullptr, nullptr), nullptr);
  EXPECT_EQ(make(0, 3, nullptr, nullptr), nullptr);

  DspHost host(library);
  ASSERT_EQ(host.Pins().size(), 2u);
  EXPECT_EQ(host.Pins()[0].name, "Output");
  EXPECT_EQ(host.Pins()[0].direction, TW_PIN_OUTPUT);
  EXPECT_EQ(host.Pins()[0].datatype, TWDT_BOOL);
  EXPECT_EQ(host.Pins()[0].flags, 0x400);
  EXPECT_EQ(host.Pins()[1].name, "Input");
  EXPECT_EQ(host.Pins()[1].direction, TW_PIN_INPUT);
  EXPECT_EQ(host.Pins()[1].datatype, TWDT_BOOL);
  EXPECT_EQ(host.Pins()[1].flags, 0x44C);
}

TEST_F(BooleanOr, DspPartGreetsTheGuiAndSleeps) {
  DspHost host(library);
  host.SetPinCount(4);  // two wired inputs and the spare
  host.Start();
  // The greeting must be there after Start, before the first Process call.
  ASSERT_EQ(host.guiMessages.size(), 1u);
  EXPECT_EQ(host.guiMessages[0].id, 0);
  // The terminator is sent too, which makes two bytes; the GUI test passes the same count of 2.
  EXPECT_EQ(host.guiMessages[0].bytes, (std::vector<char>{'O', '\0'}));
  host.Process(64);
  EXPECT_EQ(host.SleepRequests(), 1);
  EXPECT_TRUE(host.Asleep());
}

struct OrCase {
  std::vector<int32_t> pins;  // pin 0 (the output) first, the spare input last
  int32_t expected;
};

// GoogleTest finds this overload through the type's namespace and prints a failing case as, for
// example, "pins 0 1 0 0" instead of raw bytes.
void PrintTo(const OrCase& c, std::ostream* out) {
  *out << "pins";
  for (int32_t v : c.pins) *out << " " << v;
}

// BooleanOr already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class BooleanOrGui : public BooleanOr, public ::testing::WithParamInterface<OrCase> {};

TEST_P(BooleanOrGui, OutputIsTheOrOfTheWiredInputs) {
  const OrCase c = GetParam();
  GuiHost gui(library, 0, static_cast<int>(c.pins.size()));
  ASSERT_NE(gui.Part(), nullptr);
  for (size_t i = 1; i < c.pins.size(); ++i) gui.SetPin(static_cast<int>(i), c.pins[i]);
  // Drops writes logged while the pins were being set, so the single write expected below comes
  // from opening.
  gui.writes.clear();
  gui.Open(true);
  ASSERT_EQ(gui.writes.size(), 1u);
  EXPECT_EQ(gui.writes[0], (std::pair<int, int32_t>{0, c.expected}));
  EXPECT_EQ(gui.Values()[0], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, BooleanOrGui,
                         ::testing::Values(OrCase{{0, 0, 0, 0}, 0}, OrCase{{0, 1, 0, 0}, 1}, OrCase{{0, 0, 1, 0}, 1},
                                           OrCase{{0, 1, 1, 0}, 1}, OrCase{{0, 2, 0, 0}, 0},  // only 1 counts as true
                                           OrCase{{0, 0, 0, 1}, 0},                           // the spare is not read
                                           OrCase{{0, 0}, 0},                                 // nothing wired
                                           OrCase{{1, 0, 0}, 0}));  // a stale output is cleared

TEST_F(BooleanOr, GuiRecomputesOnPinChangesAndOnTheDspGreeting) {
  GuiHost gui(library, 0, 4);
  gui.Open(false);
  EXPECT_EQ(gui.Values()[0], 0);
  // With four pins, 0 is the output, 1 and 2 are wired inputs and 3 is the spare, so this sets the
  // second wired input.
  gui.SetPin(2, 1);
  EXPECT_EQ(gui.Values()[0], 1);
  gui.SetPin(2, 0);
  EXPECT_EQ(gui.Values()[0], 0);

  // Pin values changed behind the part's back are picked up on the greeting.
  gui.writes.clear();
  gui.Dispatch(GUI_DSP_NOTIFY, 2, 0, const_cast<char*>("O"));
  EXPECT_EQ(gui.writes.size(), 1u);  // written again even though unchanged
  // None of the next three messages may cause a write: a wrong letter, a zero count and a null
  // pointer. The log therefore stays at the one write from the valid greeting.
  gui.Dispatch(GUI_DSP_NOTIFY, 2, 0, const_cast<char*>("X"));
  gui.Dispatch(GUI_DSP_NOTIFY, 0, 0, const_cast<char*>("O"));  // no bytes to look at
  gui.Dispatch(GUI_DSP_NOTIFY, 2, 0, nullptr);                 // count without bytes
  EXPECT_EQ(gui.writes.size(), 1u);

  EXPECT_EQ(gui.Close(), 1);
}

}  // namespace
