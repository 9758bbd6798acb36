// Projects that once crashed the plug-in or its panel, built small by the
// test kit's writers, for the tests and as seeds of the fuzz corpora.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "tests/tw_vst/PassThroughProject.h"
#include "tests/tw_vst/StructureProject.h"

namespace tw::test {

// The pass-through project with a stored skin ("Damaged Styles") whose
// font-style list holds an empty entry between "normal" and "heading 1"
// (size 18). Skins stay registered for the process: the name is its own.
inline std::vector<uint8_t> EmptyFontStyleProject() {
  PassThroughSpec spec;
  kit::SkinFontSpec empty;
  empty.null = true;
  spec.skins = {{"Damaged Styles", {}, {{"normal"}, empty, {"heading 1", "Arial", 18}}}};
  return PassThroughProject(spec);
}

// Panel places of "Text Entry" controls, one control each: a width across
// the whole int range, a place at the range's end (the control grows to its
// least size from there), and one within reach.
inline const std::vector<tw::Rect>& PlacesBeyondReach() {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  static const std::vector<tw::Rect> places = {
      {kMin, 0, kMax, 30}, {kMax - 2, kMax - 2, kMax, kMax}, {-100000, 5, 100000, 20}};
  return places;
}

// The pass-through project with a "Text Entry" control at each of those
// places. Needs the module registry filled (a plug-in loaded once).
inline std::vector<uint8_t> PlacesBeyondReachProject() {
  StructureContainer top;
  for (const tw::Rect& r : PlacesBeyondReach()) {
    StructureModule m = ModuleOf("Text Entry", TablePins("Text Entry"));
    const int32_t place[4] = {r.left, r.top, r.right, r.bottom};
    std::copy(std::begin(place), std::end(place), m.panelRect);
    top.modules.push_back(m);
  }
  return StructureProject(top);
}

}  // namespace tw::test
