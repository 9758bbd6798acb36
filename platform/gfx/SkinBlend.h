// Per-pixel blending of skin images, in plain integer arithmetic.
//
// Skin pixels are 0xTTRRGGBB with a transparency TT (0 opaque, 0xFF fully
// transparent); destination pixels are 0x00RRGGBB. Three ways of putting a
// skin pixel on a destination pixel:
// - plain: c = s + floor((d - s) * TT / 256) per component;
// - gamma: the same mix done in linear light: both components go through
//   the gamma table G (8-bit value -> linear light 0..16384), are mixed
//   with the weight (TT * 16384 + 127) / 255 and come back through
//   InverseGamma;
// - tinted: a colour painted through an 8-bit coverage value (255 the
//   colour, 0 the destination), mixed in linear light.
//
// G[i] = floor((i/255)^2.2 * 16384 + 0.5) with 1/255 and 2.2 held in single
// precision; M[j] = (G[j-1] + G[j]) / 2 are the midpoints between
// neighbouring entries, so InverseGamma(v), the count of midpoints below v,
// is the 8-bit value whose G lies nearest to v. The tables are built once
// (InitGammaTables, or on first use) and never change; reading them is
// thread-safe.
#pragma once

#include <array>
#include <cstdint>

struct GammaTables {
  std::array<std::int32_t, 256> G;  // 8-bit component -> linear light 0..16384
  std::array<std::int32_t, 256> M;  // M[0] = 0, M[j] = (G[j-1] + G[j]) / 2
};

// Builds the tables (once; later calls do nothing).
void InitGammaTables();
const GammaTables& GetGammaTables();

// The 8-bit value whose linear light is nearest to v (binary search of M).
int InverseGamma(std::int32_t v);

namespace platform {

// One skin pixel src (0xTTRRGGBB) over one destination pixel dst
// (0x00RRGGBB); the results are 0x00RRGGBB.
std::uint32_t BlendPlain(std::uint32_t src, std::uint32_t dst);
std::uint32_t BlendGamma(std::uint32_t src, std::uint32_t dst);
// colour is 0x00RRGGBB; coverage 0..255.
std::uint32_t BlendTinted(std::uint32_t colour, std::uint8_t coverage, std::uint32_t dst);

}  // namespace platform
