// Skins stored in a project: read through the project's header with the
// installed reader, their images decoded from the stored PNG data, their
// geometry clamped to the image, and damaged records refused.
#include <gtest/gtest.h>

#include <vector>

#include "panel/skins/SkinRegistry.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"
#include "platform/classlib/CMemFile.h"
#include "project/app/ProjectHeader.h"
#include "project/ui/SkinCatalogue.h"
#include "project/app/imbedded_file.h"
#include "tests/kit/PngWriter.h"
#include "tests/kit/ProjectStreamWriter.h"
#include "tests/panel/SkinFixture.h"

namespace {

using tw::kit::SkinFontSpec;
using tw::kit::SkinImageSpec;
using tw::kit::SkinSpec;

constexpr int32_t kSentinel = 0x5EED;

// A 40 x 400 knob strip of ten 40 x 40 frames.
SkinImageSpec Knob() {
  SkinImageSpec knob;
  knob.fileName = "knob";
  knob.width = 40;
  knob.height = 400;
  knob.png = tw::kit::SolidPng(40, 400, 0xFF336699);
  knob.frameWidth = 40;
  knob.frameHeight = 40;
  knob.lastFrame = 9;
  knob.mouseResponse = 3;
  knob.padding[0] = 3;  // left
  knob.padding[2] = 1;  // top
  return knob;
}

SkinSpec MySkin() {
  SkinSpec skin;
  skin.name = "myskin";
  skin.images.push_back(Knob());
  SkinFontSpec title;
  title.name = "title";
  title.face = "Arial";
  title.size = 17;
  title.colour = 0x0000FF;
  title.background = 0x102030;
  title.flags = SkinFontInfo::kBold;
  skin.styles.push_back(title);
  return skin;
}

// A project header carrying the skins, then a marker that must be read
// next (so the skins were read to their exact end).
std::vector<uint8_t> ProjectWithSkins(int32_t version, const std::vector<SkinSpec>& skins) {
  tw::kit::ProjectStreamWriter w(version);
  if (version >= 94960) {
    w.ProjectHeader("skin", false, 0, 1, skins);
  } else {
    // The header of a version 57..61 file: no flags, program count or
    // product texts.
    w.I32(version);
    w.Text("");
    w.I32(0);
    w.I32(0);
    w.I32(0);
    w.Text("skin");
    w.I32(0);
    w.Text("");
    w.I32(400);
    w.I32(300);
    w.I32(static_cast<int32_t>(skins.size()));
    w.Skins(skins);
  }
  w.I32(kSentinel);
  return w.Bytes();
}

// Reads the header (the skins with it) and the marker behind it.
int32_t ReadProject(std::vector<uint8_t> bytes) {
  tw::RegisterEmbeddedFileClass();
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  tw::ProjectHeader header;
  std::vector<imbedded_file*> files;
  std::string message;
  EXPECT_EQ(tw::ReadProjectHeader(ar, header, false, files, message, &tw::SkinCatalogue()), tw::HeaderResult::Ok);
  int32_t marker = 0;
  ar >> marker;
  return marker;
}

class ProjectSkinsTest : public tw::test::SkinTest {};

}  // namespace

TEST_F(ProjectSkinsTest, AStoredSkinLoadsWithItsImageAndStyles) {
  ASSERT_EQ(ReadProject(ProjectWithSkins(95710, {MySkin()})), kSentinel);
  SkinRegistry& registry = GetSkinRegistry();
  ASSERT_EQ(registry.GetSkinCount(), 1);
  SkinInfo* skin = registry.FindSkin("MYSKIN");
  ASSERT_STREQ(skin->GetName(), "myskin");

  // The image comes from the project: no file exists anywhere.
  tw::SkinImage knob = skin->GetImage("knob.png");
  ASSERT_TRUE(knob);
  EXPECT_EQ(knob->GetWidth(), 40);
  EXPECT_EQ(knob->GetHeight(), 400);
  EXPECT_EQ(knob->GetPixel(5, 399), 0x00336699u);
  EXPECT_EQ(knob->GetLastFrame(), 9);
  EXPECT_EQ(knob->GetMouseResponse(), 3);
  int32_t w = 0, h = 0;
  knob->GetPaddedSize(w, h);
  EXPECT_EQ(w, 43);
  EXPECT_EQ(h, 41);
  EXPECT_EQ(MessagesShown(), 0u);

  SkinFontInfo* title = skin->GetFontInfo("title");
  EXPECT_EQ(title->size, 17);
  EXPECT_EQ(title->colour, 0x0000FF);
  EXPECT_EQ(title->background, 0x102030);
  EXPECT_EQ(title->flags, SkinFontInfo::kBold);

  // The container's "Skin" list sees the project's skin.
  EXPECT_EQ(tw::SkinCatalogue().Count(), 1);
  EXPECT_STREQ(tw::SkinCatalogue().NameAt(0), "myskin");
}

TEST_F(ProjectSkinsTest, FieldsFollowTheFileVersion) {
  // 95060: no paddings; 95100: no kind; 95129: no background and flags.
  for (int32_t version : {95060, 95100, 95129, 95163}) {
    GetSkinRegistry().Clear();
    SkinSpec skin = MySkin();
    skin.images[0].kind = 0;
    ASSERT_EQ(ReadProject(ProjectWithSkins(version, {skin})), kSentinel) << version;
    SkinInfo* read = GetSkinRegistry().FindSkin("myskin");
    tw::SkinImage knob = read->GetImage("knob");
    ASSERT_TRUE(knob) << version;
    int32_t x = 0, y = 0;
    knob->GetFrameOrigin(x, y);
    EXPECT_EQ(x, version >= 95061 ? 3 : 0) << version;
    EXPECT_EQ(y, version >= 95061 ? 1 : 0) << version;
    EXPECT_EQ(read->GetFontInfo("title")->background, version > 95129 ? 0x102030 : -1) << version;
  }
}

TEST_F(ProjectSkinsTest, StoredGeometryIsClampedToTheImage) {
  SkinSpec skin;
  skin.name = "odd";
  SkinImageSpec tall = Knob();
  tall.fileName = "tall";
  tall.frameHeight = 0;
  tall.lastFrame = 50;
  SkinImageSpec shortImage = Knob();
  shortImage.fileName = "short";
  shortImage.png = tw::kit::SolidPng(40, 30, 0xFF000000);
  shortImage.lastFrame = -1;
  shortImage.handleRect[2] = 900;
  skin.images = {tall, shortImage};
  ASSERT_EQ(ReadProject(ProjectWithSkins(95710, {skin})), kSentinel);
  SkinInfo* read = GetSkinRegistry().FindSkin("odd");
  tw::SkinImage t = read->GetImage("tall");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetFrameHeight(), 400);
  EXPECT_EQ(t->GetLastFrame(), 0);
  tw::SkinImage s = read->GetImage("short");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetFrameHeight(), 30);
  EXPECT_EQ(s->GetLastFrame(), 0);
  EXPECT_EQ(s->GetHandleRect()[2], 40);
}

TEST_F(ProjectSkinsTest, DamagedRecordsRaiseTheArchiveExceptionAndLeaveTheRegistry) {
  ASSERT_EQ(ReadProject(ProjectWithSkins(95710, {MySkin()})), kSentinel);

  SkinSpec longPng = MySkin();
  longPng.name = "second";
  longPng.images[0].pngLength = 1 << 20;  // runs past the stream
  SkinSpec negative = longPng;
  negative.images[0].pngLength = 0xFFFFFFF0;
  std::vector<uint8_t> truncated = ProjectWithSkins(95710, {longPng});
  truncated.resize(truncated.size() / 2);

  const std::vector<std::vector<uint8_t>> hostile = {
      ProjectWithSkins(95710, {longPng}),
      ProjectWithSkins(95710, {negative}),
      truncated,
  };
  for (size_t i = 0; i < hostile.size(); ++i) {
    EXPECT_THROW(ReadProject(hostile[i]), CArchiveException) << "case " << i;
    EXPECT_EQ(GetSkinRegistry().GetSkinCount(), 1) << "case " << i;
  }

  // Data that is no PNG, in a record that is whole: the stream reads on,
  // the image has no pixels and is not handed out.
  SkinSpec notPng = MySkin();
  notPng.name = "third";
  notPng.images[0].png = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(ReadProject(ProjectWithSkins(95710, {notPng})), kSentinel);
  EXPECT_FALSE(GetSkinRegistry().FindSkin("third")->GetImage("knob"));
  EXPECT_EQ(MessagesShown(), 0u);
}

TEST_F(ProjectSkinsTest, OldProjectsHoldOneSkinAndDuplicatesAreDropped) {
  // Before version 59 the header's count is followed by exactly one skin.
  SkinSpec old = MySkin();
  old.images.clear();
  old.styles[0].size = 9;
  ASSERT_EQ(ReadProject(ProjectWithSkins(58, {old})), kSentinel);
  ASSERT_EQ(GetSkinRegistry().GetSkinCount(), 1);

  // A skin of a known name is read past and dropped.
  SkinSpec again = MySkin();
  again.name = "MySkin";
  SkinSpec other = MySkin();
  other.name = "other";
  ASSERT_EQ(ReadProject(ProjectWithSkins(95710, {again, other})), kSentinel);
  ASSERT_EQ(GetSkinRegistry().GetSkinCount(), 2);
  EXPECT_EQ(GetSkinRegistry().FindSkin("myskin")->GetFontInfo("title")->size, 9);
  EXPECT_FALSE(GetSkinRegistry().FindSkin("myskin")->GetImage("knob"));
}
