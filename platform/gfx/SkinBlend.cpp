#include "platform/gfx/SkinBlend.h"

#include <cmath>

namespace {

GammaTables BuildGammaTables() {
  GammaTables t{};
  // Both constants are single precision, as the tables were always built;
  // the goldens (G[3] = 1, G[128] = 3597) depend on it.
  const float k = 1.0f / 255.0f;
  const float p = 2.2f;
  for (int i = 0; i < 256; ++i) {
    const float base = static_cast<float>(i) * k;
    const double v = std::pow(static_cast<double>(base), static_cast<double>(p)) * 16384.0 + 0.5;
    t.G[static_cast<size_t>(i)] = static_cast<std::int32_t>(std::floor(v));
  }
  t.M[0] = 0;
  for (int j = 1; j < 256; ++j)
    t.M[static_cast<size_t>(j)] = (t.G[static_cast<size_t>(j - 1)] + t.G[static_cast<size_t>(j)]) / 2;
  return t;
}

// Components of 0x00RRGGBB, shifts 16, 8, 0.
constexpr int kShifts[3] = {16, 8, 0};

inline int Component(std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// Mixes a and b in linear light: weight 0..16384 is the share of b.
inline int MixLinear(const GammaTables& t, int a, int b, int weight) {
  const std::int32_t ga = t.G[static_cast<size_t>(a)];
  const std::int32_t gb = t.G[static_cast<size_t>(b)];
  return InverseGamma(ga + ((gb - ga) * weight) / 16384);  // '/' truncates toward zero
}

}  // namespace

const GammaTables& GetGammaTables() {
  static const GammaTables tables = BuildGammaTables();
  return tables;
}

void InitGammaTables() { (void)GetGammaTables(); }

int InverseGamma(std::int32_t v) {
  const GammaTables& t = GetGammaTables();
  // The number of entries M[1..255] below v: M is ascending, so search for
  // the last index whose entry is below v, bit by bit.
  int index = 0;
  for (int bit = 128; bit >= 1; bit >>= 1) {
    const int probe = index + bit;
    if (probe <= 255 && t.M[static_cast<size_t>(probe)] < v) index = probe;
  }
  return index;
}

namespace platform {

std::uint32_t BlendPlain(std::uint32_t src, std::uint32_t dst) {
  const int tt = static_cast<int>(src >> 24);
  if (tt == 0) return src & 0xFFFFFFu;
  if (tt == 0xFF) return dst & 0xFFFFFFu;
  std::uint32_t out = 0;
  for (int shift : kShifts) {
    const int s = Component(src, shift);
    const int d = Component(dst, shift);
    const int c = s + (((d - s) * tt) >> 8);  // arithmetic shift: floor
    out |= static_cast<std::uint32_t>(c & 0xFF) << shift;
  }
  return out;
}

std::uint32_t BlendGamma(std::uint32_t src, std::uint32_t dst) {
  const int tt = static_cast<int>(src >> 24);
  if (tt == 0) return src & 0xFFFFFFu;
  if (tt == 0xFF) return dst & 0xFFFFFFu;
  const GammaTables& t = GetGammaTables();
  const int weight = (tt * 16384 + 127) / 255;
  std::uint32_t out = 0;
  for (int shift : kShifts)
    out |= static_cast<std::uint32_t>(MixLinear(t, Component(src, shift), Component(dst, shift), weight)) << shift;
  return out;
}

std::uint32_t BlendTinted(std::uint32_t colour, std::uint8_t coverage, std::uint32_t dst) {
  if (coverage == 255) return colour & 0xFFFFFFu;
  if (coverage == 0) return dst & 0xFFFFFFu;
  const GammaTables& t = GetGammaTables();
  const int weight = ((255 - coverage) * 16384 + 127) / 255;
  std::uint32_t out = 0;
  for (int shift : kShifts)
    out |= static_cast<std::uint32_t>(MixLinear(t, Component(colour, shift), Component(dst, shift), weight)) << shift;
  return out;
}

}  // namespace platform
