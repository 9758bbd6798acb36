// A plug-in whose project stores a skin loads, and the skin with its image
// is what the panel finds.
#include <gtest/gtest.h>

#include "panel/skins/SkinRegistry.h"
#include "tests/kit/PngWriter.h"
#include "tests/tw_vst/DocPluginFixture.h"
#include "tests/tw_vst/PassThroughProject.h"

// Puts one skin, holding an image and a font style, into a pass-through project, builds the
// plug-in from it, then looks the skin up by name in the global registry while the plug-in is
// still alive. The image is 90 pixels tall with frames 30 high, so it holds three frames, numbered
// 0 to 2, which is why the last frame is 2. The image is asserted before its size is read, since a
// failed lookup must end the test there.
TEST(DocumentProject, AProjectWithAStoredSkinLoads) {
  tw::test::PassThroughSpec spec;
  tw::kit::SkinSpec skin;
  skin.name = "stored";
  tw::kit::SkinImageSpec knob;
  knob.fileName = "knob_med";
  knob.png = tw::kit::SolidPng(30, 90, 0xFF808080);
  knob.frameWidth = knob.frameHeight = 30;
  knob.lastFrame = 2;
  skin.images.push_back(knob);
  tw::kit::SkinFontSpec label;
  label.name = "control_label";
  label.size = 13;
  skin.styles.push_back(label);
  spec.skins.push_back(skin);

  tw::test::DocPlugin p(tw::test::PassThroughProject(spec));
  ASSERT_NE(p.effect, nullptr);
  EXPECT_EQ(p.effect->numInputs, 2);
  SkinInfo* stored = GetSkinRegistry().FindSkin("stored");
  ASSERT_STREQ(stored->GetName(), "stored");
  tw::SkinImage image = stored->GetImage("knob_med");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetWidth(), 30);
  EXPECT_EQ(image->GetHeight(), 90);
  EXPECT_EQ(image->GetLastFrame(), 2);
  EXPECT_EQ(stored->GetFontInfo("control_label")->size, 13);
}
