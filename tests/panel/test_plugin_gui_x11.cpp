// An add-on's GUI part under a real X server (a private Xvfb, see
// tests/kit/XServerTest.h): a part that asks for a windowed drawing area
// gets, when it asks for its area's window while painting, the X11 window
// that the panel made for the area, inside the host's window.
#include <gtest/gtest.h>

// The panel's headers before Xlib's macros.
#include "engine/addon/AddOnHost.h"
#include "engine/addon/Module_Info_Plugin.h"
#include "engine/registry/ModuleRegistry.h"
#include "panel/views/CHostWnd.h"
#include "panel/views/CWndOb.h"
#include "panel/PanelFactories.h"
#include "platform/win/MessageSink.h"
#include "project/ProjectClasses.h"
#include "project/ui/VisualFactory.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CPlugin.h"
#include "project/app/doc/CTonewrightDocBase.h"
#include "tests/kit/BuiltPlugins.h"
#include "tests/kit/XServerTest.h"
#include "tests/panel/addon/PaintProbeState.h"

#include <dlfcn.h>

#include <memory>
#include <string>

namespace {

using xserver_test::XWindow;

std::string ProbeFile() { return tw::test::BuiltPlugin("tw_paint_probe.twm"); }

class PluginGuiX11 : public xserver_test::XServerTest {
protected:
  void SetUp() override {
    XServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ModuleRegistry::ResetForTests();
    tw::RegisterProjectClasses();
    tw::RegisterAppClasses();
    tw::RegisterAddOnDocumentClasses();
    platform::MessageSink::SetEchoToStderr(false);
  }
  void TearDown() override {
    if (top) top->Close();
    top.reset();
    root.reset();
    ctx.reset();
    ModuleRegistry::ResetForTests();
    platform::MessageSink::Drain();
    platform::MessageSink::SetEchoToStderr(true);
    XServerTest::TearDown();
  }
  // A new module of the probe add-on.
  CPlugin2* MakeProbe() {
    auto find = []() -> Module_Info* {
      for (const auto& t : ModuleRegistry::Instance().GetTypes())
        if (auto* a = dynamic_cast<Module_Info_Plugin*>(t.second.get()); a && a->GetFilePath() == CString(ProbeFile()))
          return a;
      return nullptr;
    };
    if (!find()) tw::RegisterAddOnFile(CString("Test"), CString("tw_paint_probe.twm"), CString(ProbeFile()));
    Module_Info* type = find();
    return type ? dynamic_cast<CPlugin2*>(type->CreateDocumentObject()) : nullptr;
  }
  // The test document's services: only the panel's.
  struct PanelDocument : tw::IDocumentServices {
    tw::panel::PanelServices panel;
    tw::IPanelServices* GetPanelServices() override { return &panel; }
  } panelDocument;
  // The probe's record of what its parts saw (once the registry has loaded
  // the library; a library loaded here alone could go again at once).
  PaintProbeState* ProbeState() {
    void* lib = dlopen(ProbeFile().c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto* get = lib ? reinterpret_cast<PaintProbeState* (*)()>(dlsym(lib, "twPaintProbeState")) : nullptr;
    PaintProbeState* s = get ? get() : nullptr;
    if (lib) dlclose(lib);
    return s;
  }

  std::unique_ptr<platform::ui::Context> ctx;
  std::unique_ptr<CHostWnd> top;
  std::unique_ptr<CContainer> root;
  PaintProbeState* state = nullptr;
};

TEST_F(PluginGuiX11, AWindowedAreaGivesThePartItsX11Window) {
  root = std::make_unique<CContainer>();
  root->SetDocumentServices(&panelDocument);
  CPlugin2* m = MakeProbe();
  ASSERT_NE(m, nullptr) << ProbeFile() << " is built with the tree";
  m->SetDocumentServices(&panelDocument);
  root->AddChild(m);
  m->Init(false);
  ASSERT_TRUE(m->HasGuiPart());
  state = ProbeState();
  ASSERT_NE(state, nullptr);
  state->window = -1;
  // What the part asks when it wants a window of its own: the views opened
  // from now on give it one.
  m->HostCallback(GUIHOST_SET_WINDOWED, 1, 0, nullptr, 0);
  EXPECT_TRUE(m->IsWindowed());
  m->SetRect(tw::VK_PANEL, tw::Rect{20, 30, 100, 80});

  ctx = Open(hostWindow);
  ASSERT_NE(ctx, nullptr);
  top = std::make_unique<CHostWnd>();
  top->CVisualOb::SetRect({0, 0, 300, 200});
  ASSERT_TRUE(top->CreateTop(*ctx));
  root->AddChildVisualObjects(top.get(), tw::VK_PANEL);
  top->Open();
  ASSERT_TRUE(PumpUntil(*ctx, [&] { return state->window != -1; })) << "the area was painted";

  // The area is a window of its own, in the host window's tree.
  ASSERT_NE(state->window, 0);
  const auto area = static_cast<XWindow>(state->window);
  // The panel made the area on its own connection to the server, which may
  // answer this connection's question before it has read that one's
  // requests (flushed, not yet taken): ask until it knows the window at
  // its size.
  XWindowAttributes a{};
  EXPECT_TRUE(PumpUntil(*ctx, [&] { return XGetWindowAttributes(host, area, &a) && a.width >= 60 && a.height == 30; }));
  EXPECT_GE(a.width, 60);
  EXPECT_EQ(a.height, 30);
  bool below = false;
  std::vector<XWindow> queue = {hostWindow};
  while (!queue.empty() && !below) {
    const XWindow w = queue.back();
    queue.pop_back();
    below = w == area;
    for (XWindow c : ChildrenOf(w)) queue.push_back(c);
  }
  EXPECT_TRUE(below);
}

}  // namespace
