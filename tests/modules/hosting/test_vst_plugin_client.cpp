// The panel of a "VST Plugin" module: a parameter table for a plug-in
// without an editor (Kars, dpf-plugins-vst), drawn headless and saved as a
// PNG; under a real X server (Xvfb) the hosted plug-in's own editor (qn-0,
// built here) opens in a child window of tw_vst's editor window, and a
// second panel while it is open is refused with "Can't open VST Panel
// twice".
#include <gtest/gtest.h>

// The panel's headers before Xlib's macros.
#include "tests/panel/VisualFixture.h"
#include "modules/hosting/Ctl_VST_Plugin.h"
#include "panel/views/CHostWnd.h"
#include "panel/controls/ProgramSelector.h"
#include "panel/views/ScrollDecorator.h"
#include "modules/hosting/VstPluginClient.h"
#include "platform/gfx/CDC.h"
#include "platform/win/MessageSink.h"
#include "tests/kit/XServerTest.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace visual_test;
using xserver_test::XWindow;

namespace {

namespace fs = std::filesystem;

const char* const kKars = "/usr/lib/vst/Kars-vst.so";

// The client inside the program selector strip's scroll frame.
template <class T>
T* FindClient(CVisualOb* view) {
  for (CVisualOb* panel : *view->GetChildList())
    if (auto* strip = dynamic_cast<CPatchSelDecorator*>(panel))
      if (auto* deco = dynamic_cast<ScrollDecorator*>(strip->GetWrappedView()))
        if (auto* client = dynamic_cast<T*>(deco->GetChild())) return client;
  return nullptr;
}

TEST(VstPluginClient, PluginWithoutAnEditorShowsItsParameterTable) {
  if (!fs::exists(kKars)) GTEST_SKIP() << kKars << " is not installed (dpf-plugins-vst)";
  Ctl_VST_Plugin module;
  ASSERT_TRUE(module.ReloadByName(kKars));
  ASSERT_FALSE(module.Wrapper().HasEditor());
  Root root({0, 0, 400, 200});
  module.OpenPanel(&root);
  auto* table = FindClient<CControlClient_vst1>(&root);
  ASSERT_NE(table, nullptr);
  const auto rows = table->GetRows();
  ASSERT_EQ(rows.size(), 4u) << "the header and Kars' three parameters";
  EXPECT_EQ(rows[0][0], "Name");
  EXPECT_EQ(rows[0][1], "Value");
  EXPECT_EQ(rows[0][2], "Units");
  EXPECT_EQ(rows[1][0], "Sustain");
  EXPECT_EQ(rows[3][0], "Volume");
  EXPECT_EQ(rows[3][2], "%");
  EXPECT_EQ(table->GetPreferredSize().y, 4 * CControlClient_vst1::kRowHeight);

  CBitmap surface;
  const CVisualOb::Point size = table->GetPreferredSize();
  ASSERT_TRUE(surface.Create(size.x, size.y));
  CDC dc(surface);
  table->PaintSelf(dc);
  // Text in the header row and in the last row.
  auto dark = [&](int top) {
    int n = 0;
    for (int y = top; y < top + CControlClient_vst1::kRowHeight; ++y)
      for (int x = 0; x < size.x; ++x) n += (surface.GetBits()[y * surface.StridePixels() + x] & 0xFF) < 0x60;
    return n;
  };
  EXPECT_GT(dark(0), 20);
  EXPECT_GT(dark(3 * CControlClient_vst1::kRowHeight), 20);
  EXPECT_TRUE(surface.SavePng(::testing::TempDir() + "/vst_parameter_table.png"));
}

class VstPluginClientX11 : public xserver_test::XServerTest {
protected:
  void TearDown() override {
    if (top) top->Close();
    top.reset();
    module.reset();
    ctx.reset();
    XServerTest::TearDown();
  }
  std::unique_ptr<Ctl_VST_Plugin> module;
  std::unique_ptr<platform::ui::Context> ctx;
  std::unique_ptr<CHostWnd> top;
};

TEST_F(VstPluginClientX11, HostedEditorOpensInAChildWindowOnce) {
  const std::string qn0 = std::string(TW_BINARY_DIR) + "/plugins/qn-0.so";
  if (!fs::exists(qn0)) GTEST_SKIP() << qn0 << " is not built";
#if defined(__SANITIZE_ADDRESS__)
  // qn-0's drawing library keeps per-process caches that its unload leaves
  // behind; what the hosted plug-in allocates here is not this code's to free.
  __lsan::ScopedDisabler hostedPluginAllocations;
#endif
  // The hosted plug-in connects to the display the host names.
  setenv("DISPLAY", ServerName().c_str(), 1);
  module = std::make_unique<Ctl_VST_Plugin>();
  ASSERT_TRUE(module->ReloadByName(qn0));
  ASSERT_TRUE(module->Wrapper().HasEditor());
  ctx = Open(hostWindow);
  ASSERT_NE(ctx, nullptr);
  top = std::make_unique<CHostWnd>();
  top->CVisualOb::SetRect({0, 0, 400, 300});
  ASSERT_TRUE(top->CreateTop(*ctx));
  module->OpenPanel(top.get());
  auto* client = FindClient<CControlClient_vst2>(top.get());
  ASSERT_NE(client, nullptr);
  top->Open();
  ASSERT_TRUE(module->Wrapper().IsEditorOpen());
  for (int i = 0; i < 5; ++i) module->OnIdle();
  XSync(host, False);
  // host window > editor window > ... > client window > the plug-in's window
  ASSERT_NE(client->GetWnd(), nullptr);
  const unsigned long clientWindow = client->GetWnd()->NativeHandle();
  ASSERT_NE(clientWindow, 0u);
  EXPECT_FALSE(ChildrenOf(clientWindow).empty()) << "the plug-in's editor window sits inside the client";
  bool below = false;
  std::vector<XWindow> queue = {hostWindow};
  while (!queue.empty() && !below) {
    const XWindow w = queue.back();
    queue.pop_back();
    below = w == clientWindow;
    for (XWindow c : ChildrenOf(w)) queue.push_back(c);
  }
  EXPECT_TRUE(below) << "the client's window is in the host window's tree";

  platform::MessageSink::Drain();
  const size_t children = top->GetChildList()->size();
  module->OpenPanel(top.get());
  EXPECT_EQ(top->GetChildList()->size(), children);
  const auto messages = platform::MessageSink::Drain();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Can't open VST Panel twice");
  top->Close();
  EXPECT_FALSE(module->Wrapper().IsEditorOpen());
}

}  // namespace
