/*
 * Orders the host's parameter list by inserting each entry into a second vector that then replaces
 * it.
 */
#include "tw_vst/vst_parameter.h"

#include <cstring>

namespace tw {

void SortHostParameters(std::vector<std::unique_ptr<vst_parameter>>& list) {
  std::vector<std::unique_ptr<vst_parameter>> sorted;
  sorted.reserve(list.size());
  for (auto& p : list) {
    const bool excluded = p->IsExcludedFromAutomation();
    const CString name = p->GetName();
    auto pos = sorted.end();
    for (auto it = sorted.begin(); it != sorted.end(); ++it) {
      const bool e = (*it)->IsExcludedFromAutomation();
      const CString n = (*it)->GetName();
      // Only a strictly greater name is passed, so equals keep their order: from b, a, a the
      // second a lands between the first and b.
      if (e != excluded ? e : std::strcmp(n, name) > 0) {
        pos = it;
        break;
      }
    }
    sorted.insert(pos, std::move(p));
  }
  list = std::move(sorted);
}

}  // namespace tw
