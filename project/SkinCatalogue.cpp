/*
 * Answers skin queries from an installed catalogue or, without one, from a built-in catalogue that
 * holds the single name "default".
 */
#include "project/SkinCatalogue.h"

#include <strings.h>

namespace tw {
namespace {

class DefaultSkinCatalogue : public ISkinCatalogue {
public:
  int Count() override { return 1; }
  CString NameAt(int index) override { return index == 0 ? CString("default") : CString(); }
  // Any letter case matches, so "Default" gives 0; other names give -1.
  int IndexOf(const CString& name) override { return strcasecmp(name.GetString(), "default") == 0 ? 0 : -1; }
};

DefaultSkinCatalogue g_default;
ISkinCatalogue* g_installed = nullptr;

}  // namespace

ISkinCatalogue& SkinCatalogue() { return g_installed ? *g_installed : g_default; }

void SetSkinCatalogue(ISkinCatalogue* catalogue) { g_installed = catalogue; }

}  // namespace tw
