// The scrolling frame inside a panel: the space bar starts and stops the
// audio engine of the document it shows, other characters reach the
// focused object, and the nearest sub-panel window above the frame decides
// how the frame measures its content.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/views/CHostWnd.h"
#include "panel/views/CMyView.h"
#include "panel/views/ScrollDecorator.h"
#include "platform/ui/Context.h"
#include "project/app/doc/CContainer.h"
#include "tests/panel/VisualFixture.h"

namespace {

using platform::ui::Context;
using platform::ui::Point;
using platform::ui::Rect;

class EngineServices : public tw::IDocumentServices {
public:
  bool running = true;
  std::vector<std::string> calls;
  bool IsEngineRunning() override { return running; }
  void StopEngine() override {
    calls.push_back("stop");
    running = false;
  }
  void RestartEngine() override {
    calls.push_back("start");
    running = true;
  }
};

// A windowless stand-in for a sub-panel window with a scroll mode.
class Portal : public WithChildren<CPaintObject>, public tw::panel::ScrollModeSource {
public:
  explicit Portal(int mode) : mode_(mode) {}
  int GetScrollMode() override { return mode_; }

private:
  int mode_;
};

struct Editor {
  std::unique_ptr<Context> ctx = Context::CreateHeadless();
  CHostWnd top;
  Editor() {
    top.CVisualOb::SetRect({0, 0, 400, 300});
    EXPECT_TRUE(top.CreateTop(*ctx));
  }
  ~Editor() { top.Close(); }
};

TEST(ScrollFrameKeys, TheSpaceBarTogglesTheEngineOfTheDocumentShownAndOtherKeysReachTheFocus) {
  EngineServices services;
  CContainer container;
  container.SetDocumentServices(&services);
  Editor ed;
  auto* frame = new ScrollDecorator;
  auto* view = new CMyView(&container);
  frame->AddOwnedChild(view, true);
  ed.top.AddOwnedChild(frame, false);
  ed.top.Open();
  frame->SetRect({0, 0, 300, 200});

  frame->OnChar(' ', 1, 0);
  frame->OnChar(' ', 1, 0);
  EXPECT_EQ(services.calls, (std::vector<std::string>{"stop", "start"}));

  // Other characters go to the focused object, never to the engine.
  struct Sink : visual_test::Ob {
    std::string typed;
    void OnChar(unsigned ch, unsigned, unsigned) override { typed += static_cast<char>(ch); }
  };
  auto* sink = new Sink;
  view->AddOwnedChild(sink, false);
  sink->Open();
  sink->SetFocus();
  frame->OnChar('a', 1, 0);
  EXPECT_EQ(sink->typed, "a");
  EXPECT_EQ(services.calls.size(), 2u);
  ed.top.Close();
  container.SetDocumentServices(nullptr);
}

TEST(ScrollFrameKeys, TheNearestSubPanelAboveTheFrameSetsItsScrollMode) {
  Editor ed;
  auto* outer = new Portal(1);
  auto* inner = new Portal(3);
  auto* frame = new ScrollDecorator;
  auto* content = new visual_test::Ob;
  content->preferred = {1500, 400};
  frame->SetScrollMode(0);
  frame->AddOwnedChild(content, true);
  inner->AddOwnedChild(frame, false);
  outer->AddOwnedChild(inner, false);
  ed.top.AddOwnedChild(outer, false);
  ed.top.Open();
  // Size to content: at most the largest frame, plus the bar it then needs.
  EXPECT_EQ(frame->GetPreferredSize(), (Point{1000, 400 + ScrollDecorator::kBarSize}));
  EXPECT_EQ(frame->GetScrollMode(), 3);
  // Without a sub-panel above it the frame keeps its own mode.
  auto* alone = new ScrollDecorator;
  alone->SetScrollMode(0);
  ed.top.AddOwnedChild(alone, false);
  EXPECT_EQ(alone->GetPreferredSize(), (Point{ScrollDecorator::kBarSize, ScrollDecorator::kBarSize}));
  EXPECT_EQ(alone->GetScrollMode(), 0);
}

}  // namespace
