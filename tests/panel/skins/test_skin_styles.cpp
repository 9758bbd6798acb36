// "global.txt" font styles: keys, colours as the panel reads them, weights,
// families and the style names widgets use by number.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panel/skins/SkinStyleFile.h"

namespace {

// Feeds small style texts through the parser and checks the records that come out, with a stub
// font lookup in place of the machine's real fonts. Read passes Installed to the parser, which
// calls on it to settle font-family lists; an empty result means the family is not there. The last
// test skips both helpers and checks the line splitter alone.
std::string Installed(const std::string& family) {
  if (family == "Arial" || family == "arial") return "Arial";
  if (family == "Liberation Mono") return "Liberation Mono";
  return {};
}

std::vector<std::unique_ptr<SkinFontInfo>> Read(const std::string& text) {
  std::vector<std::unique_ptr<SkinFontInfo>> styles;
  tw::ReadSkinStyleText(text, Installed, styles);
  return styles;
}

}  // namespace

TEST(SkinStyleFile, WeightsColoursAndFlags) {
  struct Case {
    const char* lines;
    uint32_t flags;
  };
  // The weight rows pin both sides of each limit: 300 is light but 301 is plain, 550 is plain but
  // 551 is bold. Zero sets no flag, though -4 counts as light.
  const Case cases[] = {
      {"font-weight 300", SkinFontInfo::kLight},
      {"font-weight 301", 0},
      {"font-weight 550", 0},
      {"font-weight 551", SkinFontInfo::kBold},
      {"font-weight bold", SkinFontInfo::kBold},
      {"font-weight light", SkinFontInfo::kLight},
      {"font-weight -4", SkinFontInfo::kLight},
      {"font-weight 0", 0},
      {"text-align Right", SkinFontInfo::kRight},
      {"text-align centre", SkinFontInfo::kCentre},
      {"text-decoration underline", SkinFontInfo::kUnderline},
      {"font-style italic", SkinFontInfo::kItalic},
      {"font-weight bold\nfont-style italic", SkinFontInfo::kBold | SkinFontInfo::kItalic},
  };
  for (const Case& c : cases) {
    // The category line has to come first, since settings ahead of any category are dropped.
    auto styles = Read(std::string("FONT_CATEGORY x\n") + c.lines);
    ASSERT_EQ(styles.size(), 1u);
    // Compares the whole flag word, so a stray extra flag fails too.
    EXPECT_EQ(styles[0]->flags, c.flags) << c.lines;
  }

  auto colours = Read(
      "FONT_CATEGORY blue\nfont-color #FF0000\n"
      "FONT_CATEGORY red\nfont-color 255\nbackground-color #00FF00\n");
  ASSERT_EQ(colours.size(), 2u);
  // The hex digits are taken as one number without swapping bytes, and red is the low byte, so
  // #FF0000 shows as blue and decimal 255 as red.
  EXPECT_EQ(colours[0]->colour, 0xFF0000);  // blue in a Windows colour value
  // -1 marks a style that set no background.
  EXPECT_EQ(colours[0]->background, -1);
  EXPECT_EQ(colours[1]->colour, 0x0000FF);  // red
  EXPECT_EQ(colours[1]->background, 0x00FF00);
}

TEST(SkinStyleFile, StylesNamesFamiliesAndDefaults) {
  auto styles = Read(
      "font-size 99 ; before any category: thrown away\n"
      "FONT_CATEGORY \"Heading 1\"\n"
      "font-family NoSuchFont, arial\n"
      "font-size 18\n"
      "FONT_CATEGORY tty ; a comment\n"
      "font-family 'Liberation Mono'\n"
      "font-size\n"
      "unknown-key 3\n"
      "FONT_CATEGORY other\n"
      "font-family NoSuchFont\n");
  ASSERT_EQ(styles.size(), 3u);
  // Style names are stored in lower case, quotes removed.
  EXPECT_STREQ(styles[0]->styleName, "heading 1");
  EXPECT_STREQ(styles[0]->face, "Arial");  // the installed spelling
  EXPECT_EQ(styles[0]->size, 18);
  EXPECT_STREQ(styles[1]->styleName, "tty");
  EXPECT_STREQ(styles[1]->face, "Liberation Mono");
  EXPECT_EQ(styles[1]->size, 12);          // a key without its value sets nothing
  EXPECT_STREQ(styles[2]->face, "Arial");  // nothing installed: the default face stays
  EXPECT_EQ(styles[2]->colour, 0xFFFFFF);
  EXPECT_EQ(styles[2]->background, -1);
  EXPECT_EQ(styles[2]->flags, 0u);
}

TEST(SkinStyleFile, QuotedTokensKeepBlanksAndCommas) {
  // Outside quotes a comma only separates and a semicolon ends the line; inside either kind of
  // quote, blanks and commas stay in the token.
  EXPECT_EQ(tw::SplitStyleLine("font-family \"Times New Roman\", 'A, B' ;x y"),
            (std::vector<std::string>{"font-family", "Times New Roman", "A, B"}));
  // Leading and repeated blanks yield no empty tokens.
  EXPECT_EQ(tw::SplitStyleLine("\tfont-size   12"), (std::vector<std::string>{"font-size", "12"}));
}
