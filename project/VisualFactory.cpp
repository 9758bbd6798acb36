#include "project/VisualFactory.h"

namespace tw {

namespace {
IVisualFactory* g_factory = nullptr;
}

IVisualFactory* GetVisualFactory() { return g_factory; }
void SetVisualFactory(IVisualFactory* factory) { g_factory = factory; }

}  // namespace tw
