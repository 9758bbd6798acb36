// The SoundFont control's value text, its plug lists and command ids, and
// the list that keeps released files until the DSP side let go of them.
#include <gtest/gtest.h>

#include <fstream>

#include "modules/soundfont/SoundFontChannels.h"
#include <cmath>
#include <cstdlib>

namespace {

using tw::SoundFontChannels;

void Fill(SoundFontChannels& c, int bank, int patch, int flag) {
  for (auto& r : c) {
    r.bank = uint8_t(bank);
    r.patch = int8_t(patch);
    r.flag = uint8_t(flag);
  }
}

TEST(SoundFontValueText, SplitsAtTheFirstCommaAfterTheName) {
  struct Case {
    const char* text;
    const char* file;
    const char* channels;
  } cases[] = {
      {"a.sf2", "a.sf2", ""},
      {"a.sf2,  0   5 1,", "a.sf2", ",  0   5 1,"},
      {",x", ",x", ""},  // a comma first is part of the name
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string f, ch;
    tw::SplitSoundFontValue(c.text, f, ch);
    EXPECT_EQ(f, c.file) << c.text;
    EXPECT_EQ(ch, c.channels) << c.text;
  }
}

TEST(SoundFontValueText, SixteenGroupsRoundTrip) {
  SoundFontChannels c;
  Fill(c, 0, 0, 1);
  c[0].patch = 5;
  c[9].bank = 128;
  c[3].patch = -1;  // none chosen
  c[4].flag = 0;
  const std::string text = tw::FormatSoundFontChannels(c);
  EXPECT_EQ(text.size(), 16u * 10 + 1);
  EXPECT_EQ(text.substr(0, 10), ",  0   5 1");
  EXPECT_EQ(text.substr(30, 10), ",  0  -1 1");
  EXPECT_EQ(text.back(), ',');
  SoundFontChannels back;
  Fill(back, 7, 7, 0);
  ASSERT_TRUE(tw::ParseSoundFontChannels(text, back));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(back[i].bank, c[i].bank) << i;
    EXPECT_EQ(back[i].patch, c[i].patch) << i;
    EXPECT_EQ(back[i].flag, c[i].flag) << i;
  }
}

TEST(SoundFontValueText, ShortTextsHoldNoSettingsAndBadGroupsKeepDefaults) {
  SoundFontChannels c;
  Fill(c, 7, 7, 0);
  EXPECT_FALSE(tw::ParseSoundFontChannels(",  1   2 1,", c));
  EXPECT_EQ(c[0].bank, 7);  // untouched

  SoundFontChannels good;
  Fill(good, 3, 4, 0);
  std::string text = tw::FormatSoundFontChannels(good);
  text.replace(11, 9, "abc def g");  // channel 2 unreadable
  text.replace(21, 9, "999 300 1");  // channel 3 out of range
  ASSERT_TRUE(tw::ParseSoundFontChannels(text, c));
  EXPECT_EQ(c[0].bank, 3);
  EXPECT_EQ(c[1].bank, 0);
  EXPECT_EQ(c[1].patch, 0);
  EXPECT_EQ(c[1].flag, 1);
  EXPECT_EQ(c[2].bank, 0);
  EXPECT_EQ(c[3].bank, 3);

  // Commas missing from the middle on: the reader neither runs past the
  // text nor starts again at the front; what it cannot read is default.
  std::string noCommas = tw::FormatSoundFontChannels(good).substr(0, 41);
  noCommas += std::string(100, ' ');
  ASSERT_TRUE(tw::ParseSoundFontChannels(noCommas, c));
  EXPECT_EQ(c[3].patch, 4);
  EXPECT_EQ(c[4].patch, 0);
  EXPECT_EQ(c[15].patch, 0);
}

TEST(SoundFontCommands, PlugValuesOutsideTheListsFormNoCommand) {
  struct Case {
    bool bank;
    double value;
    int id;
  } cases[] = {
      {true, 0, 34927},    {true, 128, 35055}, {true, 199, 35126}, {true, 200, 0},    {true, -9, 0},
      {false, 127, 35054}, {false, 128, 0},    {false, -1, 0},     {false, 1e300, 0}, {true, std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(tw::SoundFontChoiceCommand(c.bank, c.value), c.id) << c.value;
}

TEST(SoundFontLists, NoFileOffersNone) {
  EXPECT_EQ(tw::SoundFontBankList(nullptr), "<none>");
  EXPECT_EQ(tw::SoundFontPatchList(nullptr, 0), "<none>");
}

TEST(SoundFontLists, TimGm6mbOffersOnlyUsablePresets) {
  const char* path = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!std::ifstream(path)) GTEST_SKIP() << "timgm6mb-soundfont is not installed (" << path << ")";
  auto* sf = new SoundFontData;
  sf->AddRef();
  ASSERT_EQ(sf->LoadFile(path), 0);
  const std::string banks = tw::SoundFontBankList(sf);
  EXPECT_EQ(banks.rfind("Bank   0=0", 0), 0u) << banks;
  EXPECT_NE(banks.find("Bank 128=128"), std::string::npos) << banks;
  const std::string patches = tw::SoundFontPatchList(sf, 0);
  EXPECT_EQ(patches.rfind("  1 - ", 0), 0u) << patches;
  EXPECT_NE(patches.find("=127"), std::string::npos);
  // Every entry names a preset that plays.
  size_t pos = 0;
  while ((pos = patches.find('=', pos)) != std::string::npos) {
    const int p = std::atoi(patches.c_str() + pos + 1);
    EXPECT_EQ(sf->GetPresetState(0, p), 0) << p;
    ++pos;
  }
  EXPECT_EQ(tw::SoundFontPatchList(sf, 77), "<none>");
  sf->Release();
}

TEST(SoundFontRetireList, TheLastReleaseHappensAtIdleNotOnTheDspSide) {
  auto* sf = new SoundFontData;
  sf->AddRef();  // the panel's reference
  sf->AddRef();  // the DSP module's reference
  tw::SoundFontRetireList retired;
  retired.Retire(sf);  // the panel's reference, handed over
  EXPECT_EQ(retired.Collect(), 0);
  sf->Release();  // the DSP module switches to a new file: not the last one
  EXPECT_EQ(sf->RefCount(), 1);
  EXPECT_EQ(retired.Collect(), 1);
  EXPECT_EQ(retired.Size(), 0u);
}

}  // namespace
