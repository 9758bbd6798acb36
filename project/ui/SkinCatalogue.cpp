/*
 * Picks the skin catalogue for a document object, falling back to a fixed one-entry list, so
 * callers always get a reference and need no null check.
 */
#include "project/ui/SkinCatalogue.h"

#include <strings.h>

#include "project/CDocOb.h"
#include "project/ui/PanelServices.h"

namespace tw {
namespace {

class DefaultSkinCatalogue : public ISkinCatalogue {
public:
  int Count() override { return 1; }
  CString NameAt(int index) override { return index == 0 ? CString("default") : CString(); }
  // The comparison ignores case, so "DEFAULT" gives 0 and "blue" gives -1.
  int IndexOf(const CString& name) override { return strcasecmp(name.GetString(), "default") == 0 ? 0 : -1; }
};

}  // namespace

ISkinCatalogue& SkinCatalogueOf(CDocOb* object) {
  IPanelServices* panel = PanelServicesOf(object);
  if (ISkinCatalogue* skins = panel ? panel->GetSkinCatalogue() : nullptr) return *skins;
  // Stateless: sharing it between documents shares nothing.
  static DefaultSkinCatalogue builtIn;
  return builtIn;
}

}  // namespace tw
