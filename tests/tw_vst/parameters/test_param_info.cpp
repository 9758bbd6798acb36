/*
 * Checks how a parameter's value travels between the host and the document. A host value set on
 * the thread that built the plug-in changes the document at once. One set on another thread waits
 * until the next processed block hands it to the module registered under the parameter's handle,
 * or until stopping the engine puts it into the document. In the other direction, a change of the
 * document's text is reported to the host as automation, depending on the parameter's flags.
 */
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/modules/ug_control.h"
#include "tests/tw_vst/TwVstFixture.h"

namespace {

using tw::test::FakeProject;
using tw::test::Plugin;

// A volts parameter (10 V = 1.0 normalised) with settable automation flags.
class VoltParameter : public tw::test::TextParameter {
public:
  // Starts at the text "0". A handle left at 0 names no module, so a deferred host value has
  // nowhere to go.
  VoltParameter(std::string name, bool automatable, bool excluded, int32_t handle = 0)
      : TextParameter(std::move(name), "0"), automatable_(automatable), excluded_(excluded), handle_(handle) {}
  int32_t GetDataType() override { return 3; }
  int32_t GetAutomationHandle() override { return handle_; }
  bool IsAutomatable() override { return automatable_; }
  bool IsExcludedFromAutomation() override { return excluded_; }
  // Goes through the text, as a panel change does. "%g" keeps six significant digits, which drops
  // float noise: 0.7f * 10 is about 6.9999999 and becomes "7".
  void SetNormalized(float x) override {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(x) * 10.0);
    SetValueFromText(CString(text));
  }

private:
  bool automatable_, excluded_;
  int32_t handle_;
};

// Records what the engine hands over, in order, so a test can tell a missing value from one
// delivered twice.
class TestControl : public ug_control {
public:
  bool OnControllerValue(float x, uint64_t = 0) override {
    values.push_back(x);
    return true;
  }
  std::vector<float> values;
};

// The link between parameter and module: Cutoff returns this number and the tests register a
// TestControl under the same one.
constexpr int32_t kCutoffHandle = 9001;

// The project holds plain pointers to the parameters, so they are declared before the plug-in:
// members are destroyed in reverse order, and the plug-in goes first.
struct ParamPlugin {
  ParamPlugin() {
    auto project = std::make_unique<FakeProject>();
    project->genericParams = {&cutoff, &meter, &fixed};
    p = std::make_unique<Plugin>(std::move(project));
  }
  // Sets parameter index to value from a thread of its own, as a host's
  // automation does.
  void SetFromHostThread(int index, float value) {
    std::thread other([&] { p->effect->setParameter(p->effect, index, value); });
    // Joining means the call has finished before the test goes on: the thread's identity is under
    // test, not a race.
    other.join();
  }
  void Block() {
    std::vector<float> buf(64);
    // Both channels, in and out, share one buffer, because no test here looks at the audio.
    float* io[2] = {buf.data(), buf.data()};
    p->effect->processReplacing(p->effect, io, io, 64);
  }
  VoltParameter cutoff{"Cutoff", true, false, kCutoffHandle};
  VoltParameter meter{"Meter", false, true};
  VoltParameter fixed{"Fixed", false, false};
  std::unique_ptr<Plugin> p;
};

TEST(HostParameter, ReportsChangesMadeInsideButNotThoseFromTheHost) {
  ParamPlugin t;
  AEffect* e = t.p->effect;
  // Sorted: Cutoff, Fixed, then the excluded Meter.
  e->setParameter(e, 0, 0.5f);
  EXPECT_EQ(t.cutoff.GetValueAsText().str(), "5");
  EXPECT_TRUE(t.p->host.automate.empty()) << "the host's own change is not reported back";

  t.cutoff.SetValueFromText(CString("2"));  // a panel control moved
  ASSERT_EQ(t.p->host.automate.size(), 1u);
  EXPECT_EQ(t.p->host.automate[0].first, 0);
  EXPECT_FLOAT_EQ(t.p->host.automate[0].second, 0.2f);
  EXPECT_FLOAT_EQ(e->getParameter(e, 0), 0.2f);

  t.cutoff.SetValueFromText(CString("2"));  // unchanged: nothing
  t.fixed.SetValueFromText(CString("3"));   // not automatable: nothing
  EXPECT_EQ(t.p->host.automate.size(), 1u);
  t.meter.SetValueFromText(CString("4"));  // excluded: always reported
  t.meter.SetValueFromText(CString("6"));
  ASSERT_EQ(t.p->host.automate.size(), 3u);
  EXPECT_EQ(t.p->host.automate[2].first, 2);
  // Being reported and being automatable are separate: the meter has just sent two values, yet the
  // host may not automate it.
  EXPECT_EQ(t.p->Dispatch(effCanBeAutomated, 2), 0);

  char text[64];
  t.p->Dispatch(effGetParamLabel, 0, 0, text);
  EXPECT_STREQ(text, "Hz");
}

// A reading past the parameter's scale (10 V = 1) and a host value outside
// 0..1 reach the host, and the parameter, held to 0..1.
TEST(HostParameter, ValuesGivenToTheHostLieWithinZeroToOne) {
  ParamPlugin t;
  AEffect* e = t.p->effect;
  const struct {
    const char* volts;
    float host;
  } readings[] = {{"4", 0.4f}, {"-2.1", 0.0f}, {"15", 1.0f}, {"3", 0.3f}, {"-100", 0.0f}};
  for (const auto& r : readings) {
    t.meter.SetValueFromText(CString(r.volts));
    ASSERT_FALSE(t.p->host.automate.empty());
    EXPECT_EQ(t.p->host.automate.back().second, r.host) << r.volts << " V";
    EXPECT_EQ(e->getParameter(e, 2), r.host) << r.volts << " V";
  }
  EXPECT_EQ(t.p->host.automate.size(), 5u) << "one report a reading";

  const struct {
    float given, held;
    const char* volts;
  } fromHost[] = {{1.5f, 1.0f, "10"}, {-0.5f, 0.0f, "0"}, {0.25f, 0.25f, "2.5"}, {NAN, 0.0f, "0"}};
  for (const auto& h : fromHost) {
    e->setParameter(e, 0, h.given);
    EXPECT_EQ(e->getParameter(e, 0), h.held) << h.given;
    EXPECT_EQ(t.cutoff.GetValueAsText().str(), h.volts) << h.given;
  }
}

TEST(HostParameter, DeferredValueReachesTheModuleUnderTheParametersHandleAtTheBlockStart) {
  ParamPlugin t;
  TestControl control;
  t.p->Resume(44100.0f, 64);
  t.p->vst->GetApp().GetMaster()->RegisterMessageTarget(&control, kCutoffHandle);
  t.SetFromHostThread(0, 0.7f);
  t.SetFromHostThread(1, 0.4f);  // "Fixed" names no handle: its value goes nowhere
  EXPECT_EQ(t.cutoff.GetValueAsText().str(), "0") << "the document copy is not touched off the GUI thread";
  EXPECT_TRUE(control.values.empty());
  t.Block();
  EXPECT_EQ(control.values, std::vector<float>{0.7f});
  EXPECT_FLOAT_EQ(t.p->effect->getParameter(t.p->effect, 1), 0.4f);
  t.Block();
  EXPECT_EQ(control.values.size(), 1u) << "a value is handed over once";
}

TEST(HostParameter, AStoppingEngineTakesNoValueTheDocumentDoes) {
  ParamPlugin t;
  TestControl control;
  t.p->Resume(44100.0f, 64);
  // The stop is requested before the value arrives, so the block that follows must leave the value
  // waiting.
  t.p->vst->GetApp().GetMaster()->RequestStop();
  t.SetFromHostThread(0, 0.3f);
  t.Block();
  EXPECT_TRUE(control.values.empty());
  t.p->Dispatch(effMainsChanged, 0, 0);
  // The stop takes the waiting value into the document, which the next
  // engine is built from: it is not lost, and not handed over twice.
  EXPECT_EQ(t.cutoff.GetValueAsText().str(), "3") << "the waiting value reaches the document";
  t.p->Dispatch(effMainsChanged, 0, 1);
  // Registered again because the restart builds a new engine; without this an empty list would
  // prove nothing.
  t.p->vst->GetApp().GetMaster()->RegisterMessageTarget(&control, kCutoffHandle);
  t.Block();
  EXPECT_TRUE(control.values.empty());
  EXPECT_FLOAT_EQ(t.p->effect->getParameter(t.p->effect, 0), 0.3f);
}

TEST(HostParameter, DestroyedParameterIsForgotten) {
  auto project = std::make_unique<FakeProject>();
  auto gone = std::make_unique<VoltParameter>("Gone", true, false);
  project->genericParams = {gone.get()};
  Plugin p(std::move(project));
  gone.reset();
  char text[64];
  p.Dispatch(effGetParamName, 0, 0, text);
  // The buffer starts uninitialised, so the empty name must have been written by the call.
  EXPECT_STREQ(text, "");
  EXPECT_EQ(p.Dispatch(effCanBeAutomated, 0), 0);
  // No result to compare: the call must simply return without reaching the destroyed object.
  p.effect->setParameter(p.effect, 0, 0.3f);
}

TEST(HostParameter, ADestroyedParametersHandleTakesNoMoreValues) {
  auto project = std::make_unique<FakeProject>();
  auto gone = std::make_unique<VoltParameter>("Gone", true, false, kCutoffHandle);
  project->genericParams = {gone.get()};
  Plugin p(std::move(project));
  TestControl control;
  p.Resume(44100.0f, 64);
  p.vst->GetApp().GetMaster()->RegisterMessageTarget(&control, kCutoffHandle);
  // The control stays registered under the handle, so only the parameter's destruction can keep
  // the value from it.
  gone.reset();
  std::thread other([&] { p.effect->setParameter(p.effect, 0, 0.6f); });
  other.join();
  std::vector<float> buf(64);
  float* io[2] = {buf.data(), buf.data()};
  p.effect->processReplacing(p.effect, io, io, 64);
  EXPECT_TRUE(control.values.empty());
}

}  // namespace
