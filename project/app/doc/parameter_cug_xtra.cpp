/*
 * Presents a container's skin, program number and program name as text parameters, with m_kind
 * choosing the branch in each method. No value is stored here: reads and writes go straight to the
 * owner, so there is no copy to keep in step.
 */
#include "project/app/doc/parameter_cug_xtra.h"

#include <string>

#include "base/Conversion.h"
#include "project/ui/SkinCatalogue.h"
#include "project/app/doc/CContainer.h"
#include "project/app/doc/CPatchManager.h"

namespace {
constexpr int32_t kPrograms = PatchParameter_base::kPatches;
}

CString parameter_cug_xtra::GetName() {
  switch (m_kind) {
    case kSkin: return "Skin";
    case kProgram: return "Program";
    case kProgramName: return "Program Name";
    default: return "error";
  }
}

CString parameter_cug_xtra::GetValueAsText() {
  switch (m_kind) {
    case kSkin: {
      tw::ISkinCatalogue& skins = tw::SkinCatalogueOf(m_owner);
      // The container keeps the skin by name, so the index is worked out on each read and follows
      // the catalogue's order. If "default" is missing too, the result is 0.
      int index = skins.IndexOf(m_owner->GetSkinName());
      if (index < 0) index = skins.IndexOf("default");  // an unknown name stands for the default skin
      return IntToString(index < 0 ? 0 : index);
    }
    case kProgram: return IntToString(m_owner->GetCurrentProgram());
    case kProgramName: return m_owner->GetProgramName();
    default: return "error";
  }
}

void parameter_cug_xtra::SetValueFromText(const CString& text) {
  switch (m_kind) {
    case kSkin: {
      tw::ISkinCatalogue& skins = tw::SkinCatalogueOf(m_owner);
      const int32_t index = StringToInt(text, 10);
      // The index is turned back into a name before it is stored. With three skins, "2" is the
      // last accepted text and "3" changes nothing.
      if (index >= 0 && index < skins.Count()) m_owner->SetSkin(skins.NameAt(index));
      break;
    }
    case kProgram: {
      const int32_t program = StringToInt(text, 10);
      if (program >= 0 && program < kPrograms) m_owner->SetProgram(program);
      break;
    }
    case kProgramName: m_owner->SetProgramName(text); break;
    default: break;
  }
}

CString parameter_cug_xtra::GetEnumList() {
  std::string list;
  switch (m_kind) {
    case kSkin: {
      tw::ISkinCatalogue& skins = tw::SkinCatalogueOf(m_owner);
      for (int i = 0; i < skins.Count(); ++i) {
        if (i) list += ',';
        list += skins.NameAt(i).str();
      }
      break;
    }
    case kProgramName: {
      // Without a patch manager the names stay empty but the commas are still written, so the
      // number of entries and their positions hold.
      CPatchManager* pm = m_owner->GetPatchManager();
      for (int32_t i = 0; i < kPrograms; ++i) {
        if (i) list += ',';
        if (pm) list += pm->GetPatchName(i).str();
        // Only the first entry carries a number, and the rest count on from it: names A, B and C
        // give "A=0,B,C".
        if (i == 0) list += "=0";
      }
      break;
    }
    default: break;
  }
  return CString(list);
}

int32_t parameter_cug_xtra::GetMaxValue() {
  switch (m_kind) {
    // Highest valid index, one below the count, matching the bounds tested in SetValueFromText.
    case kSkin: return tw::SkinCatalogueOf(m_owner).Count() - 1;
    case kProgram:
    case kProgramName: return kPrograms - 1;
    default: return 0;
  }
}
