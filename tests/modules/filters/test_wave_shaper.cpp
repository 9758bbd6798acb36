/*
 * Feeds known samples through two wave shapers, one taking its curve as a list of points and one
 * as a formula, and compares the output with hand-computed table values. Curves are written in
 * volts while samples are a tenth of that, so 0.25 means 2.5 V. The small source-to-capture graph
 * is wired with its curve text already set, then started, run and read back. The last tests leave
 * the graph out and call the point parser and formula evaluator directly.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/filters/WaveShapeText.h"
#include "modules/filters/ug_wave_shaper.h"
#include "tests/engine/VoiceFixture.h"
#include "tests/modules/filters/FilterShaperFixture.h"

namespace {

using tw::test::Capture;
using tw::test::Graph;
using tw::test::RunSamples;
using tw::test::SequenceSource;
using tw::test::TextSource;

// Eleven points, one per volt from -5 to 5, each mapped to itself.
const char* kIdentity = "(-5,-5)(-4,-4)(-3,-3)(-2,-2)(-1,-1)(0,0)(1,1)(2,2)(3,3)(4,4)(5,5)";

// A source -> shaper (its curve from a text source) -> capture.
template <class Shaper>
struct ShaperGraph {
  explicit ShaperGraph(const std::string& shape) : g(512, 44100.0f) {
    sig = g.Add<SequenceSource>();
    text = g.Add<TextSource>();
    ws = g.template Add<Shaper>();
    cap = g.Add<Capture>();
    text->text = shape;
    // ug_wave_shaper's plug numbers are used whatever Shaper is, so a type put in here must have
    // its input, shape and output at the same indexes.
    ug_base::ConnectPlugs(sig->GetPlug(0), ws->GetPlug(ug_wave_shaper::PN_IN));
    ug_base::ConnectPlugs(text->GetPlug(0), ws->GetPlug(ug_wave_shaper::PN_SHAPE));
    ug_base::ConnectPlugs(ws->GetPlug(ug_wave_shaper::PN_OUT), cap->GetPlug(0));
  }
  // Shapes each input and returns what comes out.
  std::vector<float> Shape(const std::vector<float>& in) {
    // The samples have to be in place before the source runs. This also starts the graph, so each
    // graph is shaped once and cap->got holds that run alone.
    sig->samples = in;
    g.Start();
    sig->Run();
    RunSamples(g, static_cast<long>(in.size()));
    return cap->got;
  }
  Graph g;
  SequenceSource* sig;
  TextSource* text;
  Shaper* ws;
  Capture* cap;
};

TEST(WaveShaper, PointCurvesMapVoltsToVolts) {
  // in and out are samples, shape is in volts. An input lands at entry (in + 0.5) * 512, so 0.25
  // gives entry 384. One entry is about 0.002 wide, which is why 0.003 is enough tolerance on the
  // sloping curve.
  struct Case {
    const char* shape;
    float in;
    float out;
    float tolerance;
  } cases[] = {
      {kIdentity, 0.0f, 0.0f, 0.0f},  // entry 256 lies on the point (0,0)
      {kIdentity, -0.45f, -0.45f, 0.003f},
      {kIdentity, 0.123f, 0.123f, 0.003f},
      {kIdentity, 0.45f, 0.45f, 0.003f},
      {kIdentity, -0.7f, -0.5f, 0.0f},  // beyond -5 V: the first entry
      {kIdentity, -1e30f, -0.5f, 0.0f},
      {kIdentity, 0.7f, 0.50196f, 1e-5f},  // beyond +5 V: the extrapolated last entry
      {kIdentity, 1e30f, 0.50196f, 1e-5f},
      {"(-5,2)(-4,2)(-3,2)(-2,2)(-1,2)(0,2)(1,2)(2,2)(3,2)(4,2)(5,2)", 0.3f, 0.2f, 1e-6f},
      // Two points: the line between them spans entries 0..511, the other
      // nine points are (0,0) and draw nothing.
      {"(-5,-5)(5,5)", 0.25f, -0.5f + 384.0f / 511.0f, 1e-6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shape << " at " << c.in);
    ShaperGraph<ug_wave_shaper> s(c.shape);
    const std::vector<float> out = s.Shape({c.in, c.in});
    // The second of two equal samples is compared. Above +5 V the expected 0.50196 is 0.5 plus one
    // more step of the last segment, 0.1 / 51.
    EXPECT_NEAR(out[1], c.out, c.tolerance);
  }
}

// Texts no editor writes (points out of order, off the grid, not numbers)
// stay inside the table and give finite output.
TEST(WaveShaper, HostileShapeTextsGiveFiniteOutput) {
  const char* texts[] = {
      "(9,9)(-9,-9)(3,1)(-20,4)(40,-40)",
      "(nan,nan)(inf,1)(1,inf)(-inf,0)(1e30,-1e30)",
      "(-5,1)(5,1)(-5,2)(5,3)(0,0)(0,0)(0,0)(0,0)(0,0)(0,0)(5,5)(7,7)",
      ")(,)((,,))",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ShaperGraph<ug_wave_shaper> s(text);
    // The inputs include both ends of the range and values beyond them, where a bad index would
    // show. The third text also has twelve points, one more than a curve holds.
    for (float v : s.Shape({-0.6f, -0.5f, -0.25f, 0.0f, 0.1f, 0.49f, 0.5f, 0.6f})) ASSERT_TRUE(std::isfinite(v));
  }
}

TEST(WaveShaper, FormulaIsSampledAt513InputsAndInterpolated) {
  ShaperGraph<ug_wave_shaper2> s("5 * sin(x/PI)");
  const std::vector<float> out = s.Shape({0.2f, -0.5f, 0.5f});
  // T(k) is the expected entry k: k runs over 0..512, which maps to -5..5 V, and the factor 5
  // becomes 0.5 because the result is a sample.
  const auto T = [](int k) { return 0.5 * std::sin((k / 512.0 - 0.5) * 10.0 / M_PI); };
  EXPECT_NEAR(out[0], T(358) + 0.4 * (T(359) - T(358)), 1e-6);  // 2 V lies at entry 358.4
  EXPECT_NEAR(out[1], T(0), 1e-6);
  EXPECT_NEAR(out[2], T(512), 1e-6);
}

TEST(WaveShaper, FormulaUndefinedOnPartOfTheRangeGivesZeroThere) {
  ShaperGraph<ug_wave_shaper2> s("log(x)");
  const std::vector<float> out = s.Shape({-0.3f, 0.3f});
  // -3 V has no logarithm, and the result must be exactly 0, not NaN. 3 V gives log(3) volts,
  // hence the factor 0.1 below.
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_NEAR(out[1], 0.1 * std::log(3.0), 1e-4);
}

TEST(WaveShaper, StaticInputPassesItsStateAndSleepsAfterOneBlock) {
  ShaperGraph<ug_wave_shaper> s(kIdentity);
  s.sig->hold = 0.25f;
  s.g.Start();
  // Three blocks of 512, enough to shape one block and then fall asleep.
  RunSamples(s.g, 1536);
  EXPECT_TRUE(s.ws->sleeping);
  EXPECT_NEAR(s.cap->got.back(), 0.25f, 0.003f);
  ASSERT_FALSE(s.cap->states.empty());
  EXPECT_EQ(s.cap->states.back().second, ST_STATIC);

  // A new curve while asleep: rebuilt, shaped for one block, asleep again.
  s.text->text = "(-5,-1)(-4,-1)(-3,-1)(-2,-1)(-1,-1)(0,-1)(1,-1)(2,-1)(3,-1)(4,-1)(5,-1)";
  // Sending the state at the current clock announces the new text to the sleeping shaper. The
  // input still holds 2.5 V, and the flat curve at -1 V makes that -0.1.
  s.text->GetPlug(0)->TransmitState(s.g.master->m_clock, ST_STATIC);
  RunSamples(s.g, 1536);
  EXPECT_TRUE(s.ws->sleeping);
  EXPECT_NEAR(s.cap->got.back(), -0.1f, 1e-6f);
}

TEST(WaveShaper, ModulesKeepTheirOwnCurvesAndVoicesShareOne) {
  ShaperGraph<ug_wave_shaper> a(kIdentity);
  auto* b = a.g.Add<ug_wave_shaper>();
  auto* bText = a.g.Add<TextSource>();
  auto* bCap = a.g.Add<Capture>();
  bText->text = "(-5,3)(-4,3)(-3,3)(-2,3)(-1,3)(0,3)(1,3)(2,3)(3,3)(4,3)(5,3)";
  ug_base::ConnectPlugs(a.sig->GetPlug(0), b->GetPlug(ug_wave_shaper::PN_IN));
  ug_base::ConnectPlugs(bText->GetPlug(0), b->GetPlug(ug_wave_shaper::PN_SHAPE));
  ug_base::ConnectPlugs(b->GetPlug(ug_wave_shaper::PN_OUT), bCap->GetPlug(0));
  // Starts both shapers, since b hangs on the same graph and source, so b must be fully connected
  // by now.
  a.Shape({-0.2f, -0.2f});
  EXPECT_NEAR(a.cap->got[1], -0.2f, 0.003f);
  EXPECT_NEAR(bCap->got[1], 0.3f, 1e-6f);
  EXPECT_NE(a.ws->m_table, b->m_table);

  // Polyphonic: every voice's copy reads the voice-0 module's table.
  tw::test::Graph g(512);
  g.top->m_polyphony = 4;
  auto* ns = g.Add<tw::test::TestNoteSource>();
  auto* ws = g.Add<ug_wave_shaper>();
  auto* mix = g.Add<tw::test::Mixer>();
  ug_base::ConnectPlugs(ns->GetPlug(2), ws->GetPlug(ug_wave_shaper::PN_IN));
  ug_base::ConnectPlugs(ws->GetPlug(ug_wave_shaper::PN_OUT), mix->GetPlug(0));
  g.Start();
  int clones = 0;
  // The walk starts after ws itself, so four voices give at least three clones.
  for (ug_base* c = ws->m_next_clone; c; c = c->m_next_clone, ++clones)
    EXPECT_EQ(static_cast<ug_wave_shaper*>(c)->m_table, ws->m_table);
  EXPECT_GE(clones, 3);
  int curveTables = 0;
  // rfind at position 0 is a prefix test, and each match adds 1. Only this second graph's tables
  // are counted.
  for (const auto& t : g.app.tables) curveTables += t.first.rfind("ug_wave_shaper Curve ", 0) == 0;
  EXPECT_EQ(curveTables, 1);
}

TEST(WaveShapeText, PointsParseIntoGridUnitsAndMissingOnesKeepTheirValues) {
  float pts[6] = {-1, -1, -1, -1, -1, -1};
  tw::ParseWaveShapePoints(pts, "(1.5,-2) ( 0 , 0 )");
  // Grid units are 10 per volt around 50, with y pointing down: x 1.5 gives 50 + 15, y -2 gives 50
  // + 20.
  EXPECT_FLOAT_EQ(pts[0], 65.0f);
  EXPECT_FLOAT_EQ(pts[1], 70.0f);
  EXPECT_FLOAT_EQ(pts[2], 50.0f);
  EXPECT_FLOAT_EQ(pts[3], 50.0f);
  EXPECT_EQ(pts[4], -1.0f);
  // A pair without its closing bracket is not stored.
  float unclosed[2] = {-1, -1};
  tw::ParseWaveShapePoints(unclosed, "(1,2");
  EXPECT_EQ(unclosed[0], -1.0f);
}

TEST(WaveShapeText, FormulasEvaluateLeftToRightWithTheirPrecedence) {
  struct Case {
    const char* formula;
    double x;
    double value;
  } cases[] = {
      {"5 * sin(x/PI)", M_PI * M_PI / 2, 5.0},
      {"5 * sin(x/PI)", 0.0, 0.0},
      {"-2^2", 0, 4.0},   // a sign binds tighter than ^
      {"2^3^2", 0, 8.0},  // a second ^ ends the formula
      {"2^-1", 0, 0.5},
      {"2*3%4", 0, 2.0},
      {"7%-3", 0, 1.0},
      {"-7%3", 0, -1.0},
      {"1 2", 0, 1.0},
      {"1.2.3", 0, 1.2},
      {"hypot(3, 4) + min(2, x) + max(1, -1)", 1.5, 7.5},
      {"sgn(0) + abs(-2) + floor(1.7) + e - E", 0, 4.0},
      {"X*x", 3, 9.0},
      // Errors give what was computed before them, or 0.
      {"2+", 0, 2.0},
      {"1/0", 0, 1.0},
      {"", 0, 0.0},
      {"   ", 0, 0.0},
      {"()", 0, 0.0},
      {"(1+2", 0, 3.0},
      {"y", 0, 0.0},
      {"foo(1)", 0, 0.0},
      {"min(1)", 0, 0.0},
      {"sin()", 0, 0.0},
      {"$", 0, 0.0},
  };
  // One evaluator serves all the cases, so a formula that fails must not disturb the next one.
  tw::Evaluator ev;
  for (const Case& c : cases)
    EXPECT_NEAR(tw::EvaluateWaveShapeFormula(ev, c.formula, c.x), c.value, 1e-9) << c.formula << " at " << c.x;
  // The first 200 characters are read; the rest is cut off.
  const std::string cut = std::string(198, ' ') + "1+2";
  // The text has 201 characters, so the 2 is lost and "1+" is left, which gives 1 just as "2+"
  // gives 2 above.
  EXPECT_NEAR(tw::EvaluateWaveShapeFormula(ev, cut.c_str(), 0), 1.0, 1e-12);
}

}  // namespace
