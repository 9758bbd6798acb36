// Host parameters over the top module's patch memory: the host list, what
// is reported back to the host, program selection, and values set from
// another thread reaching the DSP twins at the next block start.
#include <gtest/gtest.h>

#include <thread>

#include "engine/master/TwAudioMaster.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CPatchManager.h"
#include "engine/patchmem/dsp_patch_manager.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/PassThroughProject.h"
#include "tw_vst/param_info_new.h"

namespace {

using tw::test::DocPlugin;
using tw::test::PassThroughSpec;

// "Level" has 2.5 in patch 0 and 7.5 in the others; "Hidden" is kept from
// the host. Sorted by name the host sees 0 "Attack", 1 "Level".
std::vector<uint8_t> PatchProject() {
  PassThroughSpec spec;
  spec.patchParameters = {
      {0, "Level", 6, {2.5, 7.5}, false}, {1, "Attack", 6, {1.0}, false}, {2, "Hidden", 6, {3.0}, true}};
  return tw::test::PassThroughProject(spec);
}

// Records the order in which patch parameters' values change.
class Order : public generic_control {
public:
  Order(std::vector<std::string>* log, PatchParameter_base* p) : m_log(log), m_p(p) {
    p->GetValueVariable()->AppendControl(this);
  }
  ~Order() override { m_p->GetValueVariable()->DetachControl(this); }
  void OnValueChanged() override { m_log->push_back(m_p->m_name.GetValue().str()); }

private:
  std::vector<std::string>* m_log;
  PatchParameter_base* m_p;
};

struct PatchPlugin : DocPlugin {
  PatchPlugin() : DocPlugin(PatchProject()) {}
  PatchParameter<float>* Param(int32_t id) {
    return dynamic_cast<PatchParameter<float>*>(
        Project()->GetTopModule()->GetPatchManager()->GetParameters().at(id).get());
  }
  dsp_patch_parameter<float>* Twin(int32_t id) {
    TwAudioMaster* m = Vst()->GetApp().GetMaster();
    return m ? dynamic_cast<dsp_patch_parameter<float>*>(m->FindMessageTarget(Param(id)->GetMessageHandle())) : nullptr;
  }
  void Block() {
    float* io[2] = {buf.data(), buf.data()};
    effect->processReplacing(effect, io, io, 64);
  }
  std::string Text(VstInt32 op, int index) {
    char text[64] = {};
    Dispatch(op, index, 0, text);
    return text;
  }
  std::vector<float> buf = std::vector<float>(64);
};

TEST(PatchHostParameters, PatchParametersAreListedSortedAndShown) {
  PatchPlugin p;
  ASSERT_NE(p.effect, nullptr);
  ASSERT_EQ(p.effect->numParams, 2) << "the hidden one is left out";
  EXPECT_EQ(p.Text(effGetParamName, 0), "Attack");
  EXPECT_EQ(p.Text(effGetParamName, 1), "Level");
  EXPECT_EQ(p.Text(effGetParamDisplay, 1), "2.50");
  EXPECT_EQ(p.Text(effGetParamLabel, 1), "");
  EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 1), 0.25f);
  EXPECT_EQ(p.Dispatch(effCanBeAutomated, 1), 1);
}

TEST(PatchHostParameters, HostValuesAreNotReportedBackValuesFromInsideAre) {
  PatchPlugin p;
  p.Resume();
  ASSERT_NE(p.Twin(0), nullptr);
  p.effect->setParameter(p.effect, 1, 0.5f);  // on the GUI thread
  EXPECT_FLOAT_EQ(p.Param(0)->GetValue(), 5.0f);
  EXPECT_EQ(p.Text(effGetParamDisplay, 1), "5.00");
  p.Block();
  EXPECT_FLOAT_EQ(p.Twin(0)->value, 5.0f) << "the value reached the DSP twin";
  p.Dispatch(effIdle);
  EXPECT_TRUE(p.host.automate.empty());

  // The same value from a MIDI controller, on a fresh instance.
  PatchPlugin q;
  q.Resume();
  q.Twin(0)->SetFromController(0, 0.5f);
  q.Dispatch(effIdle);
  ASSERT_EQ(q.host.automate.size(), 1u);
  EXPECT_EQ(q.host.automate[0].first, 1);
  EXPECT_FLOAT_EQ(q.host.automate[0].second, 0.5f);
  EXPECT_FLOAT_EQ(q.effect->getParameter(q.effect, 1), 0.5f);
}

// A value a MIDI controller gave a patch parameter outlives a stop and
// start the host makes with no idle call before it: the rebuilt twin and
// the host see it.
TEST(PatchHostParameters, AControllersValueOutlivesAStopAndStart) {
  PatchPlugin p;
  p.Resume();
  p.Twin(0)->SetFromController(0, 0.5f);
  p.Dispatch(effMainsChanged, 0, 0);
  p.Dispatch(effMainsChanged, 0, 1);
  ASSERT_NE(p.Twin(0), nullptr);
  EXPECT_FLOAT_EQ(p.Twin(0)->value, 5.0f);
  EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 1), 0.5f);
}

// However many values a controller gives a patch parameter between idle
// calls (or with none), the last one is what the host reads, what a chunk
// holds and what a stop and start keeps.
TEST(PatchHostParameters, TheLastOfAnyNumberOfControllerValuesIsKept) {
  for (const int count : {1, 580, 600, 2000})
    for (const bool idle : {false, true}) {
      PatchPlugin p;
      p.Resume();
      float last = 0.0f;
      for (int k = 0; k < count; ++k) {
        last = 0.9f * float(k + 1) / float(count + 1);
        p.Twin(0)->SetFromController(0, last);
        if (k % 50 == 49) p.Block();
        if (idle && k % 100 == 99) p.Dispatch(effIdle);
      }
      const std::string row = std::to_string(count) + (idle ? " values, idle calls" : " values");
      EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 1), last) << row;
      void* data = nullptr;
      const VstIntPtr size = p.Dispatch(effGetChunk, 1, 0, &data);
      ASSERT_GT(size, 0) << row;
      const std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      p.Dispatch(effMainsChanged, 0, 0);
      p.Dispatch(effMainsChanged, 0, 1);
      ASSERT_NE(p.Twin(0), nullptr);
      EXPECT_FLOAT_EQ(p.Twin(0)->value, 10.0f * last) << row << ": the rebuilt twin";
      EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 1), last) << row << ": after the stop and start";
      PatchPlugin q;
      EXPECT_EQ(q.Dispatch(effSetChunk, 1, VstIntPtr(chunk.size()), const_cast<uint8_t*>(chunk.data())), 1);
      EXPECT_FLOAT_EQ(q.Param(0)->GetValue(), 10.0f * last) << row << ": the chunk";
    }
}

// A host value set after a controller's, on the plug-in's thread or its
// own, wins through a chunk, a stop and start and an idle call.
TEST(PatchHostParameters, AHostValueAfterAControllersWins) {
  for (const bool ownThread : {false, true}) {
    PatchPlugin p;
    p.Resume();
    p.Twin(0)->SetFromController(0, 0.3f);
    p.Block();
    auto set = [&] { p.effect->setParameter(p.effect, 1, 0.6f); };
    if (ownThread) {
      std::thread host(set);
      host.join();
    } else {
      set();
    }
    EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 1), 0.6f);
    void* data = nullptr;
    p.Dispatch(effGetChunk, 1, 0, &data);
    p.Dispatch(effMainsChanged, 0, 0);
    p.Dispatch(effMainsChanged, 0, 1);
    p.Dispatch(effIdle);
    EXPECT_FLOAT_EQ(p.Param(0)->GetValue(), 6.0f) << (ownThread ? "from the host's thread" : "");
    EXPECT_FLOAT_EQ(p.Twin(0)->value, 6.0f);
    EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 1), 0.6f);
  }
}

// A controller's value given in patch 0 belongs to patch 0: a program
// change with no idle call before it neither loses it nor carries it into
// the patch selected.
TEST(PatchHostParameters, AControllersValueStaysWithThePatchItWasGivenIn) {
  PatchPlugin p;
  p.Resume();
  p.Twin(0)->SetFromController(0, 0.4f);
  p.Block();
  p.Project()->GetTopModule()->SetProgram(1);
  EXPECT_FLOAT_EQ(p.Param(0)->Values()[1], 7.5f);
  EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 1), 0.75f);
  p.Block();
  p.Project()->GetTopModule()->SetProgram(0);
  EXPECT_FLOAT_EQ(p.Param(0)->Values()[0], 4.0f);
  EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 1), 0.4f);
}

TEST(PatchHostParameters, SelectingAProgramChangesValuesWithoutAutomation) {
  PatchPlugin p;
  p.Resume();
  p.Project()->GetTopModule()->SetProgram(1);
  EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 1), 0.75f);
  EXPECT_EQ(p.Text(effGetParamDisplay, 1), "7.50");
  p.Block();
  EXPECT_FLOAT_EQ(p.Twin(0)->value, 7.5f);
  p.Dispatch(effIdle);
  EXPECT_TRUE(p.host.automate.empty());
}

TEST(PatchHostParameters, ValuesFromAnotherThreadReachTheTwinsAtTheNextBlockHigherIndexFirst) {
  PatchPlugin p;
  p.Resume();
  std::thread host([&] {
    p.effect->setParameter(p.effect, 0, 0.2f);  // Attack
    p.effect->setParameter(p.effect, 1, 0.6f);  // Level
  });
  host.join();
  EXPECT_FLOAT_EQ(p.Param(0)->GetValue(), 2.5f) << "the document is not touched off the GUI thread";
  EXPECT_FLOAT_EQ(p.Twin(0)->value, 2.5f);
  EXPECT_FLOAT_EQ(p.effect->getParameter(p.effect, 1), 0.6f);

  std::vector<std::string> order;
  Order a(&order, p.Param(1)), l(&order, p.Param(0));
  p.Block();
  EXPECT_FLOAT_EQ(p.Twin(0)->value, 6.0f);
  EXPECT_FLOAT_EQ(p.Twin(1)->value, 2.0f);
  // The twins tell the document in the order they got the values.
  p.Dispatch(effIdle);
  EXPECT_EQ(order, (std::vector<std::string>{"Level", "Attack"}));
  EXPECT_FLOAT_EQ(p.Param(0)->GetValue(), 6.0f);
  EXPECT_TRUE(p.host.automate.empty()) << "host values coming back are not reported";
}

TEST(PatchHostParameters, AdapterAndPatchParameterMayGoInEitherOrder) {
  auto q = std::make_unique<PatchParameter<float>>();
  q->m_name.SetValue("Level");
  {
    param_info_new adapter(q.get());
    adapter.Attach(nullptr, 0);
    EXPECT_EQ(q->ValueVariable().CountControls(), 1);
  }
  EXPECT_EQ(q->ValueVariable().CountControls(), 0) << "the adapter left the value variable";

  param_info_new adapter(q.get());
  adapter.Attach(nullptr, 0);
  q.reset();
  EXPECT_EQ(adapter.GetName(), "");
  EXPECT_FALSE(adapter.IsAutomatable());
  adapter.SetValue(0.5f);  // nothing to reach, nothing breaks
  EXPECT_FLOAT_EQ(adapter.GetValue(), 0.5f);
}

}  // namespace
