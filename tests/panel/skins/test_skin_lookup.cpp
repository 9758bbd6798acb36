// Skins from the skins folder: image lookup with its fallbacks and paths,
// global.txt styles, finding skins by name, fonts and their cache.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "panel/skins/FontCache.h"
#include "panel/skins/FontSelection.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/gfx/CDC.h"
#include "tests/kit/PngWriter.h"
#include "tests/panel/SkinFixture.h"

namespace {

class SkinLookupTest : public tw::test::SkinTest {
protected:
  // Adds an empty skin of this name and returns a plain pointer to it, read before the move gives
  // the object up. The registry is the owner, so the pointer must not be used after a Clear. The
  // name must be new to the registry, without regard to case, since AddSkin refuses one it already
  // holds.
  SkinInfo* Skin(const char* name) {
    auto skin = std::make_unique<SkinInfo>(&GetSkinRegistry(), CString(name), 0);
    SkinInfo* p = skin.get();
    GetSkinRegistry().AddSkin(std::move(skin));
    return p;
  }
};

}  // namespace

TEST_F(SkinLookupTest, ImagesComeFromTheSkinThenDefaultWithTheirDescriptions) {
  folder.Put("blue/knob.png", tw::kit::SolidPng(40, 400, 0xFF0000FF));
  folder.PutText("blue/knob.txt", "frame_size 40 40\nmouse_response rotary\n");
  folder.Put("default/knob.png", tw::kit::SolidPng(8, 8, 0xFFFFFFFF));
  folder.Put("default/Button.PNG", tw::kit::SolidPng(16, 32, 0xFF00FF00));
  folder.PutText("default/Button.txt", "frame_size 16,16\n");
  SkinInfo* blue = Skin("blue");

  // Both folders hold a knob, and the height of 400 tells that the skin's own file won over the 8
  // x 8 one in "default". Its description cuts the strip into ten frames, so the last index is 9.
  tw::SkinImage knob = blue->GetImage("knob");
  ASSERT_TRUE(knob);
  EXPECT_EQ(knob->GetHeight(), 400);
  EXPECT_EQ(knob->GetLastFrame(), 9);
  EXPECT_EQ(knob->GetMouseResponse(), 3);
  EXPECT_STREQ(knob->GetFileName(), "knob");
  // The same key is served from the skin's list, whatever the extension.
  EXPECT_EQ(blue->GetImage("knob.bmp"), knob);
  // A mask (kind 1) is another image.
  tw::SkinImage mask = blue->GetImage("knob", 1);
  ASSERT_TRUE(mask);
  EXPECT_NE(mask, knob);
  EXPECT_TRUE(mask->IsMask());

  // Not in "blue": from "default", found without regard to case.
  tw::SkinImage button = blue->GetImage("button");
  ASSERT_TRUE(button);
  // The description beside the fallback image is used too: 32 rows in frames of 16 give two
  // frames.
  EXPECT_EQ(button->GetLastFrame(), 1);
  // Without a description: one frame, the whole image.
  tw::SkinImage plain = Skin("other")->GetImage("knob");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GetFrameWidth(), 8);
  EXPECT_EQ(plain->GetFrameHeight(), 8);
  EXPECT_EQ(plain->GetLastFrame(), 0);
  EXPECT_EQ(plain->GetMouseResponse(), -1);
  EXPECT_EQ(MessagesShown(), 0u);
}

TEST_F(SkinLookupTest, StoredPathsUseEitherSeparatorAndAbsoluteNames) {
  const std::string absolute = folder.Put("elsewhere/pad.png", tw::kit::SolidPng(5, 6, 0xFF000000));
  folder.Put("blue/sub/led.png", tw::kit::SolidPng(7, 7, 0xFF000000));
  SkinInfo* blue = Skin("blue");
  // The two images differ in size, so the width or height tells which file was opened. The second
  // lies in a folder that belongs to no skin here and is reached only by its full path.
  tw::SkinImage led = blue->GetImage("sub\\led.png");
  ASSERT_TRUE(led);
  EXPECT_EQ(led->GetWidth(), 7);
  tw::SkinImage pad = blue->GetImage(CString(absolute));
  ASSERT_TRUE(pad);
  EXPECT_EQ(pad->GetHeight(), 6);
  EXPECT_EQ(MessagesShown(), 0u);
}

TEST_F(SkinLookupTest, AMissingImageIsReportedOnceAndNullFromThenOn) {
  SkinInfo* blue = Skin("blue");
  EXPECT_FALSE(blue->GetImage("nothing"));
  // The extension does not make this a new request, so the failure already noted for "nothing"
  // answers it without a second message.
  EXPECT_FALSE(blue->GetImage("nothing.png"));
  const auto shown = platform::MessageSink::Drain();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text.rfind("Error Loading Image.  Check this file exists: ", 0), 0u) << shown[0].text;
}

TEST_F(SkinLookupTest, ImagesLiveAsLongAsAnyHolder) {
  folder.Put("default/knob.png", tw::kit::SolidPng(4, 4, 0xFF000000));
  tw::SkinImage held;
  {
    // This skin stays out of the registry, so the end of the block destroys it and with it the
    // list's share of the image.
    auto skin = std::make_unique<SkinInfo>(&GetSkinRegistry(), CString("default"), 0);
    held = skin->GetImage("knob");
    ASSERT_TRUE(held);
    EXPECT_EQ(held.use_count(), 2);  // the skin's list and the holder
  }
  EXPECT_EQ(held.use_count(), 1);  // the skin is gone, the holder still draws
  // Pixels keep transparency in the top byte, not opacity: the PNG's opaque black 0xFF000000 reads
  // as 0.
  EXPECT_EQ(held->GetPixel(1, 1), 0u);
}

TEST_F(SkinLookupTest, FindSkinFallsBackToDefaultElseTheFirst) {
  SkinRegistry& registry = GetSkinRegistry();
  // No skin yet: "default" is made from the folder.
  EXPECT_STREQ(registry.FindSkin("anything")->GetName(), "default");
  // The skin just made has to go, or it would be the fallback in the next lookup. With "first"
  // alone in the registry, an unknown name yields that skin and no default is created; once
  // "Default" is added it takes precedence, although it comes second.
  registry.Clear();
  Skin("first");
  EXPECT_STREQ(registry.FindSkin("unknown")->GetName(), "first");
  EXPECT_STREQ(registry.GetLastMissingSkin(), "unknown");
  Skin("Default");
  EXPECT_STREQ(registry.FindSkin("unknown")->GetName(), "Default");
  EXPECT_STREQ(registry.FindSkin("FIRST")->GetName(), "first");
  EXPECT_STREQ(registry.GetSkinAt(1)->GetName(), "Default");
  EXPECT_STREQ(registry.GetSkinAt(7)->GetName(), "Default");
  EXPECT_FALSE(registry.AddSkin(std::make_unique<SkinInfo>(&registry, CString("FIRST"), 0)));
  EXPECT_EQ(registry.GetSkinCount(), 2);
}

TEST_F(SkinLookupTest, StylesComeFromTheSkinsGlobalTxtElseDefaults) {
  folder.PutText("default/global.txt",
                 "FONT_CATEGORY \"Heading 1\"\nfont-family NoSuchFamily, Arial\nfont-size 18\n"
                 "font-color #FF0000\n");
  folder.PutText("red/global.txt", "FONT_CATEGORY tty\nfont-size 9\n");
  SkinInfo* blue = Skin("blue");  // no global.txt of its own: default's
  SkinFontInfo* heading = blue->GetFontInfo("heading 1");
  EXPECT_STREQ(heading->styleName, "heading 1");
  EXPECT_STREQ(heading->face, "Arial");
  EXPECT_EQ(heading->size, 18);
  // The number is used as a COLORREF, whose low byte is red and whose third byte is blue, so
  // #FF0000 does not mean red as it would in HTML.
  EXPECT_EQ(heading->colour, 0xFF0000);  // blue text
  EXPECT_EQ(blue->GetFontInfoByIndex(1), heading);
  // The style name is stored in lower case and the lookup is exact, so the spelling used in
  // global.txt itself finds nothing and gives the shared default style.
  EXPECT_EQ(blue->GetFontInfo("Heading 1"), &SkinInfo::DefaultStyle());
  EXPECT_STREQ(SkinInfo::DefaultStyle().face, "Arial");
  EXPECT_EQ(SkinInfo::DefaultStyle().size, 12);

  SkinInfo* red = Skin("red");
  EXPECT_EQ(red->GetFontInfo("tty")->size, 9);
  // The two files are not merged: "red" has a global.txt of its own, so the heading defined in
  // default's file is not seen through it.
  EXPECT_EQ(red->GetFontInfo("heading 1"), &SkinInfo::DefaultStyle());
  EXPECT_STREQ(SkinInfo::StyleNameForIndex(6), "user 3");
  EXPECT_STREQ(SkinInfo::StyleNameForIndex(9), "normal");
}

TEST_F(SkinLookupTest, ArialResolvesToAMetricCompatibleFace) {
  SkinFontInfo style;
  style.face = "Arial";
  std::shared_ptr<CFont> font = style.GetFont();
  ASSERT_TRUE(font && font->Face());
  const std::string& family = font->Face()->resolvedFamily;
  if (family.rfind("Liberation", 0) != 0) GTEST_SKIP() << "fonts-liberation2 is not installed (got " << family << ")";
  EXPECT_EQ(family, "Liberation Sans");
  // A name that resolves to a substitute comes back as asked, while a family that is really
  // installed comes back in its own spelling. An empty string means neither.
  EXPECT_EQ(GetSkinRegistry().InstalledFontFamily("arial"), "arial");
  EXPECT_EQ(GetSkinRegistry().InstalledFontFamily("liberation sans"), "Liberation Sans");
  EXPECT_EQ(GetSkinRegistry().InstalledFontFamily("No Such Family 12"), "");
  int32_t w = 0, h = 0;
  style.GetCharSize(w, h);
  EXPECT_GT(w, 3);
  EXPECT_GT(h, 8);
  EXPECT_LT(h, 24);
}

TEST_F(SkinLookupTest, TheTwelfthFontEvictsTheFirstWhileItsHolderStillDraws) {
  SkinRegistry& registry = GetSkinRegistry();
  SkinFontInfo style;
  style.size = 10;
  std::shared_ptr<CFont> first = style.GetFont();
  // A cached font is shared; the flags are not part of the key.
  SkinFontInfo bold = style;
  bold.flags = SkinFontInfo::kBold;
  EXPECT_EQ(bold.GetFont(), first);
  // Sizes 11 to 20 join size 10, which makes eleven entries and fills the cache. Eviction goes by
  // the order of insertion and not of last use, so size 30 pushes out size 10 despite the hit in
  // between.
  for (int i = 1; i <= 10; ++i) {
    style.size = 10 + i;
    style.GetFont();
  }
  EXPECT_EQ(registry.GetFontCacheSize(), 11u);
  style.size = 10;
  EXPECT_EQ(style.GetFont(), first);  // a hit does not protect it ...
  style.size = 30;
  style.GetFont();  // ... from the twelfth
  EXPECT_EQ(registry.GetFontCacheSize(), 11u);
  style.size = 10;
  std::shared_ptr<CFont> again = style.GetFont();
  // The comparison is sound because the old font is still held, so the new one cannot have been
  // given the same address.
  EXPECT_NE(again, first);

  // The holder of the evicted font still draws with it.
  registry.Clear();
  CBitmap surface;
  ASSERT_TRUE(surface.Create(64, 20));
  CDC dc(surface);
  dc.SelectObject(first.get());
  dc.SetTextColor(RGB(255, 255, 255));
  // Without a filled background, the pixels counted below come from the glyphs.
  dc.SetBkMode(TRANSPARENT);
  EXPECT_TRUE(dc.TextOut(1, 1, "Abc"));
  int lit = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 64; ++x) lit += (surface.GetBits()[y * surface.StridePixels() + x] & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 10);
}

TEST_F(SkinLookupTest, FontSelectionSetsAndRestoresTheContext) {
  folder.PutText("default/global.txt",
                 "FONT_CATEGORY \"user 1\"\nfont-color #00FF00\nbackground-color 255\ntext-align right\n"
                 "FONT_CATEGORY normal\nfont-color 255\ntext-align centre\n");
  SkinInfo* skin = Skin("default");
  CBitmap surface;
  ASSERT_TRUE(surface.Create(8, 8));
  CDC dc(surface);
  // These values differ from those of both styles, so a setting that was not put back would show.
  dc.SetTextColor(RGB(1, 2, 3));
  dc.SetBkColor(RGB(4, 5, 6));
  dc.SetBkMode(OPAQUE);
  dc.SetTextAlign(TA_BASELINE);
  {
    FontSelection byIndex(skin, dc, 4);
    EXPECT_EQ(dc.GetTextAlign(), static_cast<unsigned>(TA_RIGHT));
    EXPECT_EQ(dc.GetTextColor(), 0x00FF00u);
    EXPECT_EQ(dc.GetBkColor(), 0x0000FFu);
    // A style with a background colour draws opaque; "normal" has none and switches the context to
    // transparent.
    EXPECT_EQ(dc.GetBkMode(), OPAQUE);
    byIndex.Restore();
  }
  EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
  EXPECT_EQ(dc.GetBkColor(), RGB(4, 5, 6));
  EXPECT_EQ(dc.GetBkMode(), OPAQUE);
  EXPECT_EQ(dc.GetTextAlign(), static_cast<unsigned>(TA_BASELINE));
  {
    FontSelection byName(skin, dc, CString("normal"));
    EXPECT_EQ(dc.GetTextAlign(), static_cast<unsigned>(TA_LEFT));  // by name: left unless asked
    EXPECT_EQ(dc.GetTextColor(), 0x0000FFu);
    EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
    // The inner selection saves what the outer one has set. They end in reverse order, so the
    // outer one restores last and brings back the original values.
    FontSelection byNumber(skin, dc, 0);
    EXPECT_EQ(dc.GetTextAlign(), static_cast<unsigned>(TA_CENTER));  // by number: the style's
  }
  EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));  // restored when the selections end
}

// A plug-in without a skins folder beside it draws with the default skin
// built into the library: its images and styles are found, and the user
// is told once which folder is missing. The copy is written under the
// user's data folder (here a scratch one).
TEST_F(SkinLookupTest, WithoutASkinsFolderTheBuiltInDefaultSkinIsUsedAndNamedOnce) {
  TempDir data;
  const char* had = std::getenv("XDG_DATA_HOME");
  // The value is copied because setenv may invalidate the pointer that getenv returned; from here
  // on the pointer only tells whether the variable was set. An unset variable and an empty one are
  // thus put back differently at the end.
  const std::string previous = had ? had : "";
  setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  const std::string missing = folder.root + "nowhere/skins/";
  GetSkinRegistry().SetSkinsFolder(missing);

  SkinInfo* skin = Skin("default");
  tw::SkinImage knob = skin->GetImage("knob_med");
  ASSERT_TRUE(knob);
  EXPECT_GT(knob->GetLastFrame(), 0) << "the knob's description came along";
  EXPECT_TRUE(skin->GetImage("background"));
  // This lookup goes through a second skin, yet the message count below stays at one: the notice
  // is given once for the folder, not for each skin or image.
  EXPECT_TRUE(Skin("blue")->GetImage("led")) << "another skin falls back to the built-in default";
  const auto shown = platform::MessageSink::Drain();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find(missing + " is missing"), std::string::npos) << shown[0].text;
  EXPECT_EQ(shown[0].text.find(".bmp"), std::string::npos) << shown[0].text;

  if (had)
    setenv("XDG_DATA_HOME", previous.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

TEST_F(SkinLookupTest, AMissingImageIsNamedAsTheSkinWouldShipIt) {
  // The empty file makes the default skin's folder exist without the image in it, so the message
  // names the image and not a missing folder.
  folder.PutText("default/global.txt", "");
  EXPECT_FALSE(Skin("default")->GetImage("knob_big"));
  const auto shown = platform::MessageSink::Drain();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find(folder.root + "default/knob_big.png"), std::string::npos) << shown[0].text;
}
