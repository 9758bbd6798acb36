// Every logic, math and conversion module fed only static signals stops
// processing one engine block after its last output change: it leaves the
// engine's active list until the next input event.
#include <gtest/gtest.h>

#include "tests/modules/logic/LogicFixture.h"

namespace {

using tw::test::logic::Bench;

struct Row {
  const char* id;
  int drivenPlug;         // the input a static source steps from 0 V to 5 V at 1000 (-1: none)
  uint32_t lastChange;    // the sample of the module's last output change (0: none after the start)
  int spare = -1;         // a spare pin listed twice more
  const char* list = "";  // the list a "List Out" pin is wired to
};

const Row kRows[] = {
    {"Inverter", 0, 1000},
    {"Rectifier", 0, 1000},
    {"Ceil", 0, 1000},
    {"Floor", 0, 1000},
    {"Denormal Detector", 0, 1000},
    {"NOT Gate", 0, 1000},
    {"AND Gate", 1, 1000},
    {"OR Gate", 1, 1000},
    {"XOR Gate", 1, 1000},
    {"NAND Gate", 1, 1000},
    {"NOR Gate", 1, 1000},
    {"Binary Counter", 0, 1000},
    {"Decade Counter", 0, 1000},
    {"Step Counter", 0, 1000, 2},
    {"Step Counter2", 0, 1000, 2},
    {"Shift Register", 1, 0},
    {"Divide", 0, 1000},
    {"Multiply", 0, 1000},
    {"Subtract", 1, 1000},
    {"Ring Modulator", 0, 1000},
    {"Level Adj", 1, 1000},
    {"Quantiser", 0, 1000},
    {"Comparator", 1, 1000},
    {"Monostable", 0, 1441},
    {"random", -1, 0},
    {"Sample and Hold", 1, 1000},
    {"Fixed Values", -1, 0},
    {"FloatToVolts", -1, 0},
    {"Voltage To List", 0, 0, -1, "a,b,c"},  // a list output: asleep at once
};

TEST(StaticInputs, EachModuleSleepsOneEngineBlockAfterItsLastChange) {
  constexpr int kBlock = 64;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.id);
    Bench b(kBlock);
    ug_base* m = b.Make(row.id, row.spare, row.spare >= 0 ? 2 : 0);
    ASSERT_NE(m, nullptr);
    b.DocOf(m).enumPin = 1;
    b.DocOf(m).enumList = row.list;
    if (row.drivenPlug >= 0) b.Source(m, row.drivenPlug)->Steps({{0, 0.0f}, {1000, 0.5f}});
    b.Start();
    if (row.lastChange > 0) {
      b.Run(row.lastChange + kBlock / 2, 16);
      EXPECT_FALSE(m->sleeping) << "asleep within a block of its last change";
      const int awake = b.g.master->ActiveCount();
      b.Run(kBlock + kBlock / 2 + 16, 16);
      EXPECT_TRUE(m->sleeping);
      EXPECT_LT(b.g.master->ActiveCount(), awake);
    } else {
      b.Run(4 * kBlock, 16);
      EXPECT_TRUE(m->sleeping);
    }
  }
}

}  // namespace
