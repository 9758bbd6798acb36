// Cost of putting a skin image on a 128 x 128 tile: a plain copy of the
// same pixels (the floor), plain transparency, linear-light transparency
// and a tint through a mask. Half of the image's pixels are partly
// transparent, the rest opaque or fully transparent, as in a knob image.
#include <benchmark/benchmark.h>

#include "panel/skins/CSkinBitmap.h"
#include "platform/gfx/SkinBlend.h"

namespace {

constexpr int kSide = 128;

struct Tile {
  CBitmap bitmap;
  CDC dc;
  Tile() {
    bitmap.Create(kSide, kSide);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, kSide, kSide, RGB(40, 60, 200));
  }
};

CSkinBitmap& Image(bool mask) {
  static CSkinBitmap colour("knob", 0), coverage("knob", 1);
  static const bool filled = [] {
    platform::DecodedImage c, m;
    c.width = m.width = kSide;
    c.height = m.height = kSide;
    m.mask = true;
    for (int i = 0; i < kSide * kSide; ++i) {
      const std::uint32_t tt = i % 4 == 0 ? 0 : i % 4 == 1 ? 0xFF : static_cast<std::uint32_t>(i * 7 % 254 + 1);
      c.colour.push_back((tt << 24) | static_cast<std::uint32_t>(i * 2654435761u & 0xFFFFFF));
      m.coverage.push_back(static_cast<std::uint8_t>(i * 13));
    }
    colour.SetPixels(std::move(c));
    coverage.SetPixels(std::move(m));
    return true;
  }();
  (void)filled;
  return mask ? coverage : colour;
}

void BM_CopyFloor(benchmark::State& state) {
  Tile tile;
  CBitmap source;
  source.Create(kSide, kSide);
  for (auto _ : state) tile.dc.BitBlt(0, 0, kSide, kSide, &source, 0, 0, SRCCOPY);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_Draw(benchmark::State& state) {
  Tile tile;
  const CSkinBitmap& image = Image(false);
  for (auto _ : state) image.Draw(tile.dc, 0, 0, kSide, kSide, 0, 0);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_DrawGamma(benchmark::State& state) {
  Tile tile;
  InitGammaTables();
  const CSkinBitmap& image = Image(false);
  for (auto _ : state) image.DrawGamma(tile.dc, 0, 0, kSide, kSide, 0, 0);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_DrawTinted(benchmark::State& state) {
  Tile tile;
  InitGammaTables();
  const CSkinBitmap& image = Image(true);
  for (auto _ : state) image.DrawTinted(tile.dc, 0, 0, kSide, kSide, 0, 0, RGB(255, 200, 0));
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

}  // namespace

BENCHMARK(BM_CopyFloor);
BENCHMARK(BM_Draw);
BENCHMARK(BM_DrawGamma);
BENCHMARK(BM_DrawTinted);
