// The lag of a hosted plug-in reaches the host: with "Data Alignment Fix"
// the "VST Plugin" module's output comes 32 samples late, and tw_vst says
// so in its initialDelay after resume; an engine rebuilt while resumed with
// another lag tells the host through audioMasterIOChanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modules/hosting/Ctl_VST_Plugin.h"
#include "project/CPlug2.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/HostedPluginProject.h"
#include "tests/kit/BuiltPlugins.h"

namespace tw::test {
namespace {

HostedPluginSpec GateHost(bool alignmentFix) {
  HostedPluginSpec spec;
  spec.inputs = 2;
  spec.outputs = 2;
  spec.alignmentFix = alignmentFix;
  spec.plugin.library = tw::test::BuiltPlugin("vst2test_gate.so");
  return spec;
}

Ctl_VST_Plugin* Hosted(DocPlugin& p) {
  for (CDocOb* d : p.Project()->GetTopModule()->GetChildren())
    if (auto* m = dynamic_cast<Ctl_VST_Plugin*>(d)) return m;
  return nullptr;
}

TEST(HostedPluginLatency, TheAlignmentFixsThirtyTwoSamplesReachTheHost) {
  if (!std::filesystem::exists(GateHost(false).plugin.library)) GTEST_SKIP() << "the fixture plug-in is not built";
  for (bool fix : {false, true}) {
    DocPlugin p(HostedPluginProject(GateHost(fix)));
    ASSERT_NE(p.effect, nullptr);
    ASSERT_TRUE(Hosted(p) && Hosted(p)->IsLoaded());
    p.Resume();
    EXPECT_EQ(p.effect->initialDelay, fix ? 32 : 0) << "fix " << fix;
  }

  // Turned on while resumed: the rebuilt engine lags, and the host hears of it.
  DocPlugin p(HostedPluginProject(GateHost(false)));
  ASSERT_NE(p.effect, nullptr);
  p.Resume();
  Ctl_VST_Plugin* m = Hosted(p);
  ASSERT_TRUE(m && m->IsLoaded());
  CPlug2* fix = m->FindPlugByName("Data Alignment Fix");
  ASSERT_NE(fix, nullptr);
  fix->SetValueText("1");
  IDocumentServices& services = DocumentServices(m);
  services.StopEngine();
  services.RestartEngine();
  EXPECT_EQ(p.effect->initialDelay, 32);
  EXPECT_EQ(p.host.ioChanged, 1);
  // Rebuilt with the same lag: nothing to tell.
  services.StopEngine();
  services.RestartEngine();
  EXPECT_EQ(p.host.ioChanged, 1);
}

}  // namespace
}  // namespace tw::test
