// A container's programs as the chunk code sees them: 128 patch names,
// chunk parameters (panel controls keep a value per patch, others one
// current value) and patch parameters with a value per patch.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "project/app/doc/ProgramChunk.h"

namespace tw::test {

struct ChunkParam {
  int32_t id;
  std::string name;
  bool panelControl;
  std::vector<std::string> perPatch = std::vector<std::string>(kChunkPatchCount);
  std::string current = {};
};

struct PatchParam {
  PatchValueType type;
  std::vector<PatchValue> values = std::vector<PatchValue>(kChunkPatchCount);
  int selects = 0;
};

class ChunkOwner : public IProgramChunkOwner {
public:
  ChunkOwner() {
    for (int i = 0; i < kChunkPatchCount; ++i) names[i] = "Patch " + std::to_string(i);
  }
  int GetCurrentPatch() override { return current; }
  CString GetPatchName(int patch) override { return CString(names[patch]); }
  void SetPatchName(const CString& name, int patch) override { names[patch] = name.str(); }
  int GetChunkParameterCount() override { return static_cast<int>(params.size()); }
  int32_t GetChunkParameterId(int i) override { return params[i].id; }
  CString GetChunkParameterName(int i) override { return CString(params[i].name); }
  // For a plain parameter the patch is ignored: reading gives the same text for each patch, and
  // after writes for several patches the last one stays.
  CString GetChunkParameterText(int i, int patch) override {
    return CString(params[i].panelControl ? params[i].perPatch[patch] : params[i].current);
  }
  void SetChunkParameterText(int i, int patch, const CString& text) override {
    if (params[i].panelControl)
      params[i].perPatch[patch] = text.str();
    else
      params[i].current = text.str();
  }
  // The ids come out in ascending order, the map's own, whatever order they were added in.
  std::vector<int32_t> GetPatchParameterIds() override {
    std::vector<int32_t> ids;
    for (auto& [id, p] : patchParams) ids.push_back(id);
    return ids;
  }
  // An unknown id gives false and leaves type untouched; the value calls and SelectPatch use at(),
  // which throws for such an id.
  bool GetPatchParameterType(int32_t id, PatchValueType& type) override {
    auto it = patchParams.find(id);
    if (it == patchParams.end()) return false;
    type = it->second.type;
    return true;
  }
  PatchValue GetPatchValue(int32_t id, int patch) override { return patchParams.at(id).values[patch]; }
  void SetPatchValue(int32_t id, int patch, const PatchValue& v) override { patchParams.at(id).values[patch] = v; }
  // Only counts the call, so a test can tell whether a parameter was told to select; current stays
  // as it was.
  void SelectPatch(int32_t id, int patch) override {
    ++patchParams.at(id).selects;
    (void)patch;
  }
  void ShowMessage(const char* text) override { messages.emplace_back(text); }

  // Everything a chunk may change, for before/after comparisons.
  std::string Snapshot() const {
    std::string s;
    for (auto& n : names) s += n + "|";
    for (auto& p : params) {
      s += p.current + "|";
      for (auto& t : p.perPatch) s += t + ",";
    }
    // Writes all three value fields whatever the type, so a change to the wrong field shows too.
    // Floats are printed with six decimals, and smaller differences do not show.
    for (auto& [id, p] : patchParams)
      for (auto& v : p.values) s += std::to_string(v.f) + ":" + std::to_string(v.list) + ":" + v.text.str() + ",";
    return s;
  }

  int current = 0;
  std::string names[kChunkPatchCount];
  std::vector<ChunkParam> params;
  std::map<int32_t, PatchParam> patchParams;
  std::vector<std::string> messages;
};

// Two container parameters (a panel control and a plain one) and three
// patch parameters (float, list, text), every patch with its own values.
inline void FillExample(ChunkOwner& o, int seed) {
  o.params = {{11, "Volume", true, std::vector<std::string>(kChunkPatchCount), {}},
              {12, "Skin", false, std::vector<std::string>(kChunkPatchCount), {}}};
  o.params[1].current = "skin" + std::to_string(seed);
  o.patchParams = {{3, {PatchValueType::Float}}, {7, {PatchValueType::List}}, {9, {PatchValueType::Text}}};
  // With seed 2, patch 5 gets the name "P2-5", volume "2005", float 3.25, list 7 and text "t7".
  // The quarter steps are exact in binary, so floats can be compared for equality at small seeds.
  for (int k = 0; k < kChunkPatchCount; ++k) {
    o.names[k] = "P" + std::to_string(seed) + "-" + std::to_string(k);
    o.params[0].perPatch[k] = std::to_string(seed * 1000 + k);
    o.patchParams[3].values[k].f = static_cast<float>(seed) + static_cast<float>(k) * 0.25f;
    o.patchParams[7].values[k].list = static_cast<int16_t>(seed + k);
    o.patchParams[9].values[k].text = CString("t" + std::to_string(seed + k));
  }
}

// The same parameters with default values: a fresh instance.
inline void FillFresh(ChunkOwner& o) {
  o.params = {{11, "Volume", true, std::vector<std::string>(kChunkPatchCount), {}},
              {12, "Skin", false, std::vector<std::string>(kChunkPatchCount), {}}};
  // Names, current and messages are left alone, so the patch names are the defaults only on a
  // newly constructed owner.
  o.patchParams = {{3, {PatchValueType::Float}}, {7, {PatchValueType::List}}, {9, {PatchValueType::Text}}};
}

}  // namespace tw::test
