// An editor for bitmap-control tests: a headless context, a top window
// that answers a skin, and helpers that write skin images and drive the
// mouse.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "panel/views/CHostWnd.h"
#include "panel/skins/SkinInfo.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/ui/Context.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Input.h"
#include "tests/kit/PngWriter.h"
#include "tests/panel/SkinFixture.h"

namespace bitmap_test {

using platform::ui::Context;
using platform::ui::HeadlessBackend;
using platform::ui::MouseButton;
using platform::ui::Point;
using platform::ui::Rect;

class SkinnedHost : public CHostWnd {
public:
  SkinInfo* skin = nullptr;
  SkinInfo* GetSkin() override { return skin; }
};

struct Editor {
  std::unique_ptr<Context> ctx = Context::CreateHeadless();
  SkinnedHost top;
  uint32_t now = 0;

  explicit Editor(SkinInfo* skin, Rect r = {0, 0, 200, 160}) {
    // Presses a second apart: successive clicks are never double clicks.
    ctx->SetClock([this] { return now += 1000; });
    top.skin = skin;
    top.CVisualOb::SetRect(r);
    EXPECT_TRUE(top.CreateTop(*ctx));
  }
  ~Editor() { top.Close(); }

  // Adds the object at r and opens the tree.
  template <class T>
  T* Add(T* ob, Rect r) {
    ob->SetRect(r);
    top.AddOwnedChild(ob, false);
    top.Open();
    return ob;
  }
  HeadlessBackend& Headless() { return *ctx->Headless(); }
  void Press(Point p, unsigned mods = platform::ui::kModNone) {
    Headless().InjectMouseDown(*ctx, MouseButton::Left, p, mods);
  }
  void Move(Point p, unsigned mods = platform::ui::kModNone) { Headless().InjectMouseMove(*ctx, p, mods); }
  void Release(Point p, unsigned mods = platform::ui::kModNone) {
    Headless().InjectMouseUp(*ctx, MouseButton::Left, p, mods);
  }
  void Drag(Point from, Point to, unsigned mods = platform::ui::kModNone) {
    Press(from, mods);
    Move(to, mods);
    Release(to, mods);
  }
  void Click(Point p) {
    Press(p);
    Release(p);
  }
  // The painted editor as an image (the caller destroys it).
  cairo_surface_t* Snapshot() {
    ctx->PaintPending();
    return Headless().Snapshot(*ctx);
  }
};

// Skin images written by the test into a scratch "default" skin.
class ScratchSkin : public tw::test::SkinTest {
protected:
  SkinInfo* Skin() { return GetSkinRegistry().FindSkin("default"); }
};

// The skin shipped with the plug-in.
class ShippedSkin : public tw::test::SkinTest {
protected:
  void SetUp() override {
    SkinTest::SetUp();
    GetSkinRegistry().SetSkinsFolder(std::string(TW_SOURCE_DIR) + "/assets/skins/");
  }
  SkinInfo* Skin() { return GetSkinRegistry().FindSkin("default"); }
};

// Writes a skin image and its description into the test's "default" skin.
inline void PutImage(const tw::test::SkinFolder& folder, const std::string& name, int w, int h,
                     const std::vector<uint32_t>& argb, const std::string& description) {
  folder.Put("default/" + name + ".png", tw::kit::EncodePngRgba(w, h, argb));
  folder.PutText("default/" + name + ".txt", description);
}

// The pixel of frame n at (col, row): a colour that names all three.
inline uint32_t FramePixel(int n, int col, int row) {
  return 0xFF000000u | static_cast<uint32_t>(n) << 16 | static_cast<uint32_t>(col * 8) << 8 |
         static_cast<uint32_t>(row * 8);
}

// A strip of frames w x h, each frame's pixels given by FramePixel.
inline std::vector<uint32_t> FrameStrip(int w, int h, int frames) {
  std::vector<uint32_t> pixels;
  for (int n = 0; n < frames; ++n)
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col) pixels.push_back(FramePixel(n, col, row));
  return pixels;
}

}  // namespace bitmap_test
