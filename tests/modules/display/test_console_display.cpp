// The text console's shown lines and the volt meter's label text.
#include <gtest/gtest.h>

#include <string>

#include "modules/display/ConsoleDisplay.h"
#include "modules/display/VoltMeterDisplay.h"
#include "modules/display/VoltMeterReading.h"

namespace {

using tw::ConsoleDisplay;
using tw::ConsoleLineRing;

// Checks how console lines go from the ring to the seven shown, and how volt readings become text.
// Drain moves all waiting lines into the display and returns their number, while Append handles
// one line directly.
TEST(ConsoleDisplay, TenLinesBetweenRefreshesLeaveTheLastSeven) {
  ConsoleLineRing ring;
  for (int i = 0; i < 10; ++i) ring.Put(("line " + std::to_string(i)).c_str());
  ConsoleDisplay d;
  EXPECT_EQ(d.Drain(ring), 10u);
  ASSERT_EQ(d.Lines().size(), 7u);
  EXPECT_EQ(d.Lines().front(), "line 3");
  EXPECT_EQ(d.Lines().back(), "line 9");
}

TEST(ConsoleDisplay, ClearCommandsAndLineFeeds) {
  ConsoleDisplay d;
  d.Append("a\nb\n");
  ASSERT_EQ(d.Lines().size(), 1u);
  EXPECT_EQ(d.Lines()[0], "ab");
  // Text in this form that is not a known command is neither shown nor clears anything.
  d.Append("<OTHER>");
  EXPECT_EQ(d.Lines().size(), 1u);
  d.Append("<CLS>");
  d.Append("x");
  d.Append("y");
  EXPECT_EQ(d.Lines(), (std::deque<std::string>{"x", "y"}));
  d.Append("\n<CLS>");  // a line feed does not hide the command
  EXPECT_TRUE(d.Lines().empty());
}

TEST(ConsoleDisplay, LinesTheRingDroppedAreCountedOnScreen) {
  ConsoleLineRing ring;
  for (size_t i = 0; i < ConsoleLineRing::kLines + 5; ++i) ring.Put("x");
  EXPECT_EQ(ring.Dropped(), 5u);
  ConsoleDisplay d;
  d.Drain(ring);
  EXPECT_EQ(d.Lines().back(), "(5 lines lost)");
  // With no new loss, this drain must not add a second message.
  d.Drain(ring);  // told once
  EXPECT_EQ(d.Lines().back(), "(5 lines lost)");
  EXPECT_EQ(d.Lines().size(), 7u);
}

TEST(VoltMeterText, DecimalsFollowTheSize) {
  struct Case {
    float reading;
    int mode;
    const char* text;
  } cases[] = {
      {0.05f, 0, "0.500"}, {1.234f, 0, "12.34"}, {15.0f, 0, "150.0"}, {0.04f, 1, "2.00"}, {-0.3f, 0, "-3.000"},
  };
  // Readings are scaled by 10, and mode 1's 0.04 giving 2.00 matches 10 * sqrt(0.04). The sign
  // counts when decimals are chosen: -3.000 keeps three where 2.00 has two.
  for (const Case& c : cases) EXPECT_EQ(tw::VoltMeterText(tw::VoltMeterVolts(c.reading, c.mode)), c.text);
}

}  // namespace
