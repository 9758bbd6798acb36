// Logic gates and clocked logic: hysteresis, the gates' truth at rest,
// same-sample changes, the counters and the shift register.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/logic/ug_logic_complex.h"
#include "tests/modules/logic/LogicFixture.h"

namespace {

using tw::test::logic::Bench;
using tw::test::logic::Probe;
using tw::test::logic::Pulses;

// Samples where the recorded level changes, with the new level.
std::vector<std::pair<size_t, float>> Edges(const std::vector<float>& x) {
  std::vector<std::pair<size_t, float>> e;
  for (size_t i = 1; i < x.size(); ++i)
    if (x[i] != x[i - 1]) e.push_back({i, x[i]});
  return e;
}

TEST(LogicGates, LevelsChangeAtTheThresholdsWithHysteresis) {
  // Up from 0 to 10 V over 1000 samples, then down again.
  auto tri = [](uint32_t t) { return t < 1000 ? float(t) / 1000.0f : t < 2000 ? float(2000 - t) / 1000.0f : 0.0f; };
  size_t up = 0, down = 0;
  for (uint32_t t = 0; t < 2000; ++t) {
    if (!up && tri(t) > 0.33333334f) up = t;
    if (up && t >= 1000 && !down && tri(t) < 0.16666667f) down = t;
  }
  for (const char* id : {"NOT Gate", "AND Gate", "NOR Gate"}) {
    SCOPED_TRACE(id);
    Bench b;
    ug_base* m = b.Make(id);
    const bool gate = std::string(id) != "NOT Gate";
    b.Source(m, gate ? 1 : 0)->Running(tri);
    Probe* out = b.Listen(m, gate ? 0 : 1);
    b.Start();
    b.Run(2200);
    const bool inverting = std::string(id) != "AND Gate";
    EXPECT_EQ(Edges(out->got),
              (std::vector<std::pair<size_t, float>>{{up, inverting ? 0.0f : 0.5f}, {down, inverting ? 0.5f : 0.0f}}));
    // The changes are announced at their samples.
    EXPECT_EQ(out->states.back(), std::make_pair(uint32_t(down), ST_STATIC));
  }
}

TEST(LogicGates, ASignalBetweenTheThresholdsNeverChangesTheLevel) {
  Bench b;
  ug_base* m = b.Make("NOT Gate");
  b.Source(m, 0)->Running([](uint32_t t) { return 0.25f + 0.08f * std::sin(float(t) * 0.05f); });
  Probe* out = b.Listen(m, 1);
  b.Start();
  b.Run(3000);
  EXPECT_TRUE(Edges(out->got).empty());
  EXPECT_EQ(out->got.back(), 0.5f);
}

TEST(LogicGates, EveryInputLowGivesEachGatesRestingValue) {
  const std::pair<const char*, float> kCases[] = {
      {"AND Gate", 0.0f}, {"NAND Gate", 0.5f}, {"OR Gate", 0.0f}, {"NOR Gate", 0.5f}, {"XOR Gate", 0.0f}};
  for (auto [id, want] : kCases) {
    SCOPED_TRACE(id);
    Bench b;
    ug_base* m = b.Make(id, 1, 1);  // two unwired inputs, reading their default 0
    Probe* out = b.Listen(m, 0);
    b.Start();
    b.Run(300);
    EXPECT_EQ(out->got.front(), want);
    EXPECT_EQ(out->got.back(), want);
  }
}

TEST(LogicGates, XorInputsRisingAtTheSameSampleSendNothing) {
  Bench b;
  ug_base* m = b.Make("XOR Gate", 1, 1);
  b.Source(m, 1)->Steps({{0, 0.0f}, {500, 0.5f}});
  b.Source(m, 2)->Steps({{0, 0.0f}, {500, 0.5f}});
  Probe* out = b.Listen(m, 0);
  b.Start();
  b.Run(1000);
  EXPECT_TRUE(Edges(out->got).empty());
  for (auto& s : out->states) EXPECT_NE(s.first, 500u);
}

// Probes on outputs first .. first + n - 1 of m.
std::vector<Probe*> ListenAll(Bench& b, ug_base* m, int first, int n) {
  std::vector<Probe*> p;
  for (int i = 0; i < n; ++i) p.push_back(b.Listen(m, first + i));
  return p;
}
// The outputs' levels at sample t as bits (output 0 in bit 0).
unsigned Bits(const std::vector<Probe*>& outs, size_t t) {
  unsigned v = 0;
  for (size_t i = 0; i < outs.size(); ++i)
    if (outs[i]->got.at(t) > 0.25f) v |= 1u << i;
  return v;
}

TEST(ClockedLogic, BinaryCounterIgnoresClocksDuringResetAndWrapsAt256) {
  Bench b;
  ug_base* m = b.Make("Binary Counter");
  b.Source(m, 0)->Running(Pulses(100, 20, 10, 300));     // clock
  b.Source(m, 1)->Running(Pulses(150, 1000000, 60, 1));  // reset high 150..209
  auto outs = ListenAll(b, m, 2, 8);
  b.Start();
  b.Run(100 + 20 * 300 + 100);
  EXPECT_EQ(Bits(outs, 141), 3u);  // pulses at 100 and 120 counted
  EXPECT_EQ(Bits(outs, 200), 0u);  // reset; pulses at 160, 180, 200 ignored
  EXPECT_EQ(Bits(outs, 221), 1u);  // the first pulse after the reset
  // The pulses from 220 on: the 255th makes 255, the 256th 0.
  EXPECT_EQ(Bits(outs, 220 + 20 * 254 + 1), 255u);
  EXPECT_EQ(Bits(outs, 220 + 20 * 255 + 1), 0u);
}

TEST(ClockedLogic, StepCounterCyclesAndRestartsAfterReset) {
  Bench b;
  ug_base* m = b.Make("Step Counter", 2, 2);         // three "Out" plugs
  b.Source(m, 0)->Running(Pulses(100, 100, 10, 5));  // 100, 200, 300, 400, 500
  b.Source(m, 1)->Running(Pulses(450, 1000, 10, 1));
  auto outs = ListenAll(b, m, 2, 3);
  b.Start();
  b.Run(700);
  const std::pair<size_t, unsigned> kSteps[] = {{50, 1}, {150, 2}, {250, 4}, {350, 1}, {420, 2}, {470, 1}, {550, 2}};
  for (auto [t, bits] : kSteps) EXPECT_EQ(Bits(outs, t), bits) << "at " << t;
}

TEST(ClockedLogic, AClockHighAtTheStartCountsOnlyOnStepCounter) {
  const std::pair<const char*, unsigned> kCases[] = {{"Step Counter", 2}, {"Step Counter2", 1}, {"Binary Counter", 0}};
  for (auto [id, want] : kCases) {
    SCOPED_TRACE(id);
    Bench b;
    const bool binary = std::string(id) == "Binary Counter";
    ug_base* m = binary ? b.Make(id) : b.Make(id, 2, 1);
    b.Source(m, 0)->Steps({{0, 0.5f}});
    auto outs = ListenAll(b, m, 2, 2);
    b.Start();
    b.Run(100);
    EXPECT_EQ(Bits(outs, 50), want);
  }
}

TEST(ClockedLogic, ShiftRegisterShiftsInDataAndResetClearsAll) {
  Bench b;
  ug_base* m = b.Make("Shift Register");
  b.Source(m, 0)->Running(Pulses(100, 100, 10, 3));
  b.Source(m, 1)->Steps({{0, 0.5f}});
  b.Source(m, 2)->Running(Pulses(500, 1000, 10, 1));
  auto outs = ListenAll(b, m, 3, 10);
  b.Start();
  b.Run(700);
  EXPECT_EQ(Bits(outs, 150), 1u);
  EXPECT_EQ(Bits(outs, 450), 7u);
  EXPECT_EQ(Bits(outs, 550), 0u);
}

TEST(ClockedLogic, AStepCounterWithoutOutputsDoesNothing) {
  Bench b;
  Module_Info* type = ModuleRegistry::Instance().GetModuleInfo(CString("Step Counter"));
  ASSERT_NE(type, nullptr);
  ug_base* m = b.Make("Step Counter");
  ASSERT_EQ(m->GetPlugCount(), 3);
  // Build one from a twin without its "Out" pin.
  auto* c = static_cast<ug_logic_counter*>(type->CreateDspObject());
  b.docs.push_back(std::make_unique<tw::test::logic::TwinDoc>(b.g.master.get(), type));
  b.docs.back()->pins.pop_back();
  c->CreatePlugs(b.docs.back().get());
  ASSERT_EQ(c->OutputCount(), 0);
  b.g.top->AddModule(c);
  b.Source(c, 0)->Running(Pulses(10, 20, 10, 100));
  b.Start();
  b.Run(3000);
  // A hundred clock edges later it has no steps and stands on none (a
  // step taken would switch an output it does not have).
  EXPECT_EQ(c->m_steps, 0);
  EXPECT_EQ(c->m_step, 0);
}

}  // namespace
