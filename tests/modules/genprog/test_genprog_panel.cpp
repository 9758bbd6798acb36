// How the genetic programmer ("GenProg") looks: the four display modes
// painted into its 128 x 100 area (one row more, to see the curve's
// baseline), on a grey ground that tells painted black from the ground.
#include <gtest/gtest.h>

#include <string>

#include "modules/genprog/Ctl_GenProg.h"
#include "modules/genprog/GenProgPanel.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/gfx/CDC.h"

namespace {

constexpr COLORREF kGround = RGB(40, 40, 40);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

struct Painted {
  CBitmap image;
  Painted(Ctl_GenProg& gp, const std::string& name) {
    image.Create(128, 101);
    {
      CDC dc(image);
      dc.FillSolidRect(0, 0, 128, 101, kGround);
      tw::panel::PaintGenProg(gp, SkinOrDefault(nullptr), dc);
    }
    image.SavePng(std::string(TW_BINARY_DIR) + "/tests/panel/" + name);
  }
  COLORREF At(int x, int y) const {
    const uint32_t p = image.GetBits()[y * image.StridePixels() + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  // Pixels in the rectangle that are neither the ground nor black: text.
  int Inked(int l, int t, int r, int b) const {
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x) n += At(x, y) != kGround && At(x, y) != kBlack;
    return n;
  }
};

void NextMode(Ctl_GenProg& gp) { gp.OnLButtonDown(nullptr, 0, 100, 50); }

float& Value(Ctl_GenProg& gp, int which, int frame, int band) {
  return gp.Spectrogram(which)[size_t(frame) * 256 + size_t(band)];
}

TEST(GenProgPanel, ANewModuleShowsABlackSpectrogramAFlatCurveAlongTheBottomAndItsLabels) {
  Ctl_GenProg gp;
  EXPECT_STREQ(tw::panel::GenProgStatus(gp), "Current test");
  Painted p(gp, "genprog_new.png");
  // Frames 0..99 at x = 1..100, every row black (away from the texts).
  for (int y = 26; y < 88; ++y) {
    for (int x = 1; x <= 100; ++x) ASSERT_EQ(p.At(x, y), kBlack) << x << "," << y;
    EXPECT_EQ(p.At(0, y), kGround) << y;
    EXPECT_EQ(p.At(110, y), kGround) << y;
  }
  // The curve of value 0 lies on y = 100, from x = 0 to the last frame's
  // x = 126 (the last pixel of a line is not drawn).
  for (int x = 0; x <= 125; ++x) ASSERT_EQ(p.At(x, 100), kWhite) << x;
  EXPECT_EQ(p.At(127, 100), kGround);
  EXPECT_GT(p.Inked(50, 2, 128, 16), 20) << "\"Current test\"";
  EXPECT_GT(p.Inked(90, 10, 128, 24), 20) << "\"<NEXT>\"";
  EXPECT_GT(p.Inked(90, 88, 128, 100), 20) << "\"<STOP>\"";
}

TEST(GenProgPanel, TheFourModesShowTheCloneTheOriginalTheirDifferenceAndThePopulation) {
  Ctl_GenProg gp;
  Value(gp, 0, 5, 255) = 1.0f;  // the clone: one loud point, bottom row
  for (int k = 0; k < 100; ++k) {
    Value(gp, 0, k, 128) = 0.5f;                            // the plotted band, half way up
    for (int b = 0; b < 3; ++b) Value(gp, 1, k, b) = 0.5f;  // the original: the bands of the top row
  }

  ASSERT_EQ(gp.DisplayMode(), 1);
  Painted clone(gp, "genprog_current_test.png");
  EXPECT_EQ(clone.At(6, 99), RGB(255, 0, 255));
  EXPECT_EQ(clone.At(7, 99), kBlack);
  // Band 128 at 0.5: its curve runs along y = 50, over the spectrogram.
  for (int x : {0, 30, 100, 125}) EXPECT_EQ(clone.At(x, 50), kWhite) << x;
  EXPECT_EQ(clone.At(0, 70), kWhite) << "the rise from (0, 100)";

  NextMode(gp);
  EXPECT_STREQ(tw::panel::GenProgStatus(gp), "Original");
  Painted original(gp, "genprog_original.png");
  EXPECT_EQ(original.At(1, 0), RGB(127, 63, 63));
  EXPECT_EQ(original.At(6, 99), kBlack);
  EXPECT_EQ(original.At(60, 100), kWhite) << "band 128 of the original is 0: the curve lies on the bottom";

  NextMode(gp);
  EXPECT_STREQ(tw::panel::GenProgStatus(gp), "Error");
  Painted error(gp, "genprog_error.png");
  // Frame k at x = 128 k / 100.
  EXPECT_EQ(error.At(64, 0), RGB(127, 127, 0));
  EXPECT_EQ(error.At(6, 99), RGB(255, 255, 0));
  EXPECT_EQ(error.At(7, 99), kBlack);

  NextMode(gp);
  EXPECT_STREQ(tw::panel::GenProgStatus(gp), "") << "no population yet";
  Painted empty(gp, "genprog_no_population.png");
  EXPECT_EQ(empty.Inked(0, 0, 50, 100), 0);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_EQ(empty.At(x, y), kGround) << x << "," << y;

  gp.SetupPopulation();  // no clone: no parameters, but 100 scored candidates
  EXPECT_STREQ(tw::panel::GenProgStatus(gp), "Progress");
  Painted population(gp, "genprog_population.png");
  // 4-pixel squares from (10, 10): candidate 0 (current) blue, the others
  // in the colour of -10000.
  EXPECT_EQ(population.At(10, 10), RGB(9, 90, 255));
  EXPECT_EQ(population.At(13, 13), RGB(9, 90, 255));
  EXPECT_EQ(population.At(14, 10), RGB(176, 2, 29));
  EXPECT_EQ(population.At(49, 49), RGB(176, 2, 29));
  EXPECT_EQ(population.At(50, 49), kGround);
  // No progress: the light bar on row 2 with a gap every 10 pixels.
  for (int x = 0; x < 48; ++x) EXPECT_EQ(population.At(x, 2), x % 10 ? RGB(100, 100, 255) : kGround) << x;

  NextMode(gp);
  EXPECT_EQ(gp.DisplayMode(), 1) << "four steps come back to the clone";
}

}  // namespace
